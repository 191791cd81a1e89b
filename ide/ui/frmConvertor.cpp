/*
 * Keeps eight one-line boxes in step: an edit in one is passed to convertor::Convert, and the
 * results are written to the boxes. The index in boxes_ is the convertor::Box value, so titles,
 * object names and conversion depend on one order. The event filter refuses unwanted characters on
 * key press, before the box sees them, and converts on key release, when the box already holds the
 * new text. Cut and paste come in as actions and call Convert themselves.
 */
#include "frmConvertor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "Convertor.h"
#include "Cp1252Text.h"

using namespace convertor;

TfrmConvertor::TfrmConvertor(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("frmConvertor");
  setWindowTitle("Convertor");
  static const char* titles[BoxCount] = {"DECIMAL", "HEXADECIMAL",           "BINARY",     "CHARACTER",
                                         "FLOAT",   "FLOAT HEX (MICROCHIP)", "RADIX 1.15", "FLOAT HEX (IEEE)"};
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < BoxCount; ++i) {
    auto* group = new QGroupBox(titles[i], this);
    auto* lay = new QVBoxLayout(group);
    auto* edit = new QLineEdit("0", group);
    edit->setObjectName(QString("JvEdit%1").arg(i + 1));
    edit->installEventFilter(this);
    edit->setMinimumWidth(i == Binary || i == Radix115 ? 300 : 160);
    lay->addWidget(edit);
    boxes_[i] = edit;
    grid->addWidget(group, i / 2, i % 2);
  }
  // Letters of the hexadecimal boxes show in upper case.
  for (int i : {int(Hexadecimal), int(FloatMicrochip), int(FloatIeee)}) {
    QLineEdit* e = boxes_[i];
    // setText does not emit textEdited, so this does not call itself. It moves the caret to the
    // end, so the position is put back.
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      if (t == t.toUpper()) return;
      const int pos = e->cursorPosition();
      e->setText(t.toUpper());
      e->setCursorPosition(pos);
    });
  }
  auto makeAction = [this](const char* name, QKeySequence key, void (TfrmConvertor::*slot)()) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    a->setShortcut(key);
    // The keys work while the focus is inside this window and leave the same keys of other windows
    // alone.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
  };
  makeAction("actCopy", QKeySequence::Copy, &TfrmConvertor::actCopyExecute);
  makeAction("actCut", QKeySequence::Cut, &TfrmConvertor::actCutExecute);
  makeAction("actPaste", QKeySequence::Paste, &TfrmConvertor::actPasteExecute);
}

QLineEdit* TfrmConvertor::FocusedNumberBox() const {
  for (int i : {int(Decimal), int(Hexadecimal), int(Binary)})
    if (boxes_[i]->hasFocus()) return boxes_[i];
  return nullptr;
}

void TfrmConvertor::actCopyExecute() {
  if (QLineEdit* e = FocusedNumberBox()) e->copy();
}

void TfrmConvertor::actCutExecute() {
  if (QLineEdit* e = FocusedNumberBox()) {
    e->cut();
    Convert(static_cast<int>(std::find(boxes_.begin(), boxes_.end(), e) - boxes_.begin()));
  }
}

void TfrmConvertor::actPasteExecute() {
  QLineEdit* e = FocusedNumberBox();
  if (!e) return;
  const int index = static_cast<int>(std::find(boxes_.begin(), boxes_.end(), e) - boxes_.begin());
  // Pasted text goes through the box's key filter, like typed text.
  QString kept;
  // Characters below 32, such as line breaks, are dropped even when KeyAccepted lets them pass.
  for (QChar ch : QApplication::clipboard()->text())
    if (KeyAccepted(static_cast<convertor::Box>(index), ch.unicode()) && ch.unicode() >= 32) kept += ch;
  e->insert(kept);
  Convert(index);
}

bool TfrmConvertor::eventFilter(QObject* watched, QEvent* event) {
  const auto it = std::find(boxes_.begin(), boxes_.end(), watched);
  if (it == boxes_.end()) return QWidget::eventFilter(watched, event);
  const int index = static_cast<int>(it - boxes_.begin());
  try {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      // Keys without text, such as the arrows, and Ctrl combinations are not filtered.
      if (!text.isEmpty() && !(key->modifiers() & Qt::ControlModifier)) {
        for (QChar ch : text)
          if (!KeyAccepted(static_cast<convertor::Box>(index), ch.unicode())) return true;
      }
    } else if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Tab is pressed in one box and released in the next; without this test, moving into a box
      // would start a conversion from it. A held key converts once, at its final release.
      if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab && !key->isAutoRepeat() &&
          Converts(static_cast<convertor::Box>(index)))
        Convert(index);
    } else if (event->type() == QEvent::MouseButtonRelease &&
               (index == Decimal || index == Hexadecimal || index == Binary || index == Float)) {
      // The next character typed then replaces the whole number.
      boxes_[index]->selectAll();
    }
  } catch (const std::exception&) {
    // A conversion never throws out of its own reading; keep the event loop safe regardless.
  }
  return QWidget::eventFilter(watched, event);
}

// All eight texts go in together, the CHARACTER box as code page 1252 bytes and the rest as UTF-8.
// Boxes without a result in u.text keep what they show.
void TfrmConvertor::Convert(int source) {
  std::array<std::string, BoxCount> texts;
  for (int i = 0; i < BoxCount; ++i)
    texts[i] = i == Character ? QStringToCp1252(boxes_[i]->text()) : boxes_[i]->text().toStdString();
  // Read before setText below moves the caret.
  const int caret = boxes_[source]->cursorPosition();
  const Update u = convertor::Convert(static_cast<convertor::Box>(source), texts);
  for (int i = 0; i < BoxCount; ++i) {
    if (!u.text[i]) continue;
    const QString t = i == Character ? Cp1252ToQString(*u.text[i]) : QString::fromStdString(*u.text[i]);
    if (boxes_[i]->text() != t) boxes_[i]->setText(t);
    // The caret follows the source box but stops at the end of the text: caret 4 with shift 1 in a
    // text of 3 characters gives min(5, 3) = 3.
    boxes_[i]->setCursorPosition(std::min<int>(caret + u.caretShift[i], t.size()));
  }
}
