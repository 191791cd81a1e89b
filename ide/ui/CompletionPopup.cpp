/*
 * Shows a list of completions under the caret and puts the chosen one into the editor. Show keeps
 * all entries, and Refill lists those that begin with the word before the caret, with their
 * display markup turned into HTML columns for the delegate to draw. The list holds the keyboard
 * focus while the popup is open, so eventFilter decides whether a key moves the list, accepts,
 * closes or goes on to the editor. After a key is passed on, the list is filled again from the
 * editor's text, which is the only record of what was typed.
 */
#include "CompletionPopup.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace {

// Item data under this role is the list of HTML columns; the item's own text is what gets
// inserted.
constexpr int kRoleColumns = Qt::UserRole + 1;
const QColor kSelection(0, 0, 128);           // navy
const QColor kSelectedText(0xFF, 0xFF, 0xE1);  // light yellow (BGR 14811135)

// Draws the two columns of an entry; the first as wide as "PROCEDURE".
class TCompletionDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    p->save();
    p->fillRect(option.rect, selected ? kSelection : Qt::white);
    const QStringList columns = index.data(kRoleColumns).toStringList();
    // The kind column fits "PROCEDURE" and the longest kind text, "var parameter".
    const QFontMetrics fm(option.font);
    const int first = std::max(fm.horizontalAdvance("PROCEDURE"), fm.horizontalAdvance("var parameter")) + 10;
    int x = option.rect.left() + 2;
    for (int c = 0; c < columns.size(); ++c) {
      QTextDocument doc;
      doc.setDefaultFont(option.font);
      doc.setDocumentMargin(0);
      QString html = columns[c];
      // Colours inside the entry's own spans would override the outer span, so they are stripped
      // from a selected row; bold stays. The pattern expects lower-case hex digits, as
      // QColor::name() writes them.
      if (selected) html = "<span style=\"color:" + kSelectedText.name() + "\">" + QString(html).remove(QRegularExpression("color:#[0-9a-f]{6};?")) + "</span>";
      doc.setHtml(html);
      p->save();
      // Centres the text in the row: a document 16 pixels high in a row of 20 starts 2 pixels
      // down.
      p->translate(x, option.rect.top() + (option.rect.height() - doc.size().height()) / 2);
      doc.drawContents(p);
      p->restore();
      // The first column has a fixed width so that the second lines up in every row; later ones
      // advance by their own width plus 8.
      x += c == 0 ? first : static_cast<int>(doc.idealWidth()) + 8;
    }
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(QFontMetrics(option.font).height() + 4);
    return s;
  }
};

// Takes the red part from the lowest byte: 255 gives #ff0000 and 16711680 gives #0000ff.
QString HtmlColour(long bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF).name();
}

}  // namespace

// Splits the display markup into HTML columns. Text collects in a run until a command changes the
// style or ends the column. Colour and bold carry over into the next column, and an empty string
// still gives one empty column.
QStringList CompletionColumnsHtml(const QString& display) {
  QStringList columns;
  QString html;
  bool bold = false;
  QString colour;
  auto open = [&] {
    QString style;
    if (!colour.isEmpty()) style += "color:" + colour + ";";
    if (bold) style += "font-weight:bold;";
    return style.isEmpty() ? QString() : "<span style=\"" + style + "\">";
  };
  QString run;
  // Has to run before colour or bold changes, since the run is wrapped in the style in force at
  // this moment. Escaping keeps characters such as an ampersand in an entry from being read as
  // HTML.
  auto flush = [&] {
    if (run.isEmpty()) return;
    const QString span = open();
    html += span + run.toHtmlEscaped() + (span.isEmpty() ? "" : "</span>");
    run.clear();
  };
  for (int i = 0; i < display.size();) {
    if (display[i] == '\\') {
      // Without a closing brace the command stays empty, and the backslash is then kept as plain
      // text, as is an unknown command.
      const int close = display.indexOf('}', i);
      const QString command = close > 0 ? display.mid(i, close - i + 1) : QString();
      if (command.startsWith("\\color{")) {
        flush();
        bool ok = false;
        // Cuts out the number between the braces: "\color{255}" has 11 characters, so 3 are taken
        // from index 7. A negative or unreadable number goes back to the default colour.
        const long n = command.mid(7, command.size() - 8).toLong(&ok);
        colour = ok && n >= 0 ? HtmlColour(n) : QString();
        i = close + 1;
        continue;
      }
      if (command == "\\column{}") {
        flush();
        columns << html.trimmed();
        html.clear();
        i = close + 1;
        continue;
      }
      if (command == "\\style{+B}" || command == "\\style{-B}") {
        flush();
        bold = command[7] == '+';
        i = close + 1;
        continue;
      }
    }
    run += display[i++];
  }
  flush();
  columns << html.trimmed();
  return columns;
}

TCompletionPopup::TCompletionPopup(QsciScintilla* editor)
    : QFrame(editor, Qt::Popup), editor_(editor), list_(new QListWidget(this)) {
  setObjectName("SynCompletionProposal1");
  setFrameShape(QFrame::Box);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(list_);
  list_->setItemDelegate(new TCompletionDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->installEventFilter(this);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Accept(); });
  resize(400, 240);
}

// Returns the part of the word left of the caret and, if asked, the position where it starts,
// which is set even when the word is empty. Positions count bytes, so the buffer takes their
// difference plus one for the closing zero, and the bytes are decoded as UTF-8.
QString TCompletionPopup::TypedWord(long* start) const {
  const long pos = editor_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
  const long from = editor_->SendScintilla(QsciScintilla::SCI_WORDSTARTPOSITION, pos, 1L);
  if (start) *start = from;
  if (from >= pos) return {};
  QByteArray buf(static_cast<int>(pos - from) + 1, '\0');
  editor_->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, from, pos, buf.data());
  return QString::fromUtf8(buf.constData());
}

// Filters the full set again each time, so rows come back when the typed word gets shorter. The
// match is on the inserted text and ignores case; an empty word lists everything. Selecting the
// first row gives Accept an item to insert.
void TCompletionPopup::Refill() {
  const QString typed = TypedWord();
  list_->clear();
  for (const Entry& e : entries_) {
    if (!typed.isEmpty() && !e.insert.startsWith(typed, Qt::CaseInsensitive)) continue;
    auto* item = new QListWidgetItem(e.insert, list_);
    item->setData(kRoleColumns, CompletionColumnsHtml(e.display));
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
}

void TCompletionPopup::Show(std::vector<Entry> entries) {
  entries_ = std::move(entries);
  Refill();
  if (list_->count() == 0) return;
  const long pos = editor_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
  const int x = static_cast<int>(editor_->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0L, pos));
  const int y = static_cast<int>(editor_->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0L, pos));
  const int h = static_cast<int>(editor_->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0L));
  // The point is in viewport coordinates; adding the line height puts the popup below the caret's
  // line instead of over it.
  move(editor_->viewport()->mapToGlobal(QPoint(x, y + h)));
  show();
  list_->setFocus();
}

QStringList TCompletionPopup::Listed() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
  return out;
}

// Replaces the typed part with the entry, so "wri" becomes "WriteLn" in the entry's own case; text
// right of the caret stays. With nothing typed the selection is empty and the entry is simply
// inserted.
void TCompletionPopup::Accept() {
  QListWidgetItem* item = list_->currentItem();
  if (item) {
    long start = 0;
    TypedWord(&start);
    const long pos = editor_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    editor_->SendScintilla(QsciScintilla::SCI_SETSEL, start, pos);
    editor_->replaceSelectedText(item->text());
  }
  hide();
}

// Returning false lets the list handle the key itself; true means that it has been dealt with
// here.
bool TCompletionPopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_ || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home:
    case Qt::Key_End:
      return false;  // the list moves
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Tab:
      Accept();
      return true;
    case Qt::Key_Escape:
      hide();
      return true;
    default: break;
  }
  const QString text = key->text();
  // An end-of-token character inserts the entry and then itself.
  if (text.size() == 1 && QString("()[]. ").contains(text[0])) {
    Accept();
    // One byte is enough, as all the characters tested above are ASCII. The caret is behind the
    // entry by now, so "." gives "WriteLn.".
    editor_->SendScintilla(QsciScintilla::SCI_ADDTEXT, 1L, text.toUtf8().constData());
    return true;
  }
  // Anything else goes to the text; the list follows the word typed.
  QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
  // sendEvent delivers at once, so the editor's text has already changed when Refill reads the
  // word, and the local copy is no longer needed after the call.
  QApplication::sendEvent(editor_, &copy);
  Refill();
  if (list_->count() == 0) hide();
  return true;
}
