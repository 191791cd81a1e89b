/*
 * Runs the line number dialog: a key filter limits what can be typed, OK checks the whole text
 * against the line count, and the stored result changes only when the dialog is accepted or
 * rejected.
 */
#include "DlgGotoLn.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Prompter.h"
#include "ToolTexts.h"

TfrmGotoLine::TfrmGotoLine(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGotoLine");
  setWindowTitle("GotoLine");
  JvEdit1 = new QLineEdit("0", this);
  JvEdit1->setObjectName("JvEdit1");
  JvEdit1->installEventFilter(this);
  auto* label = new QLabel("Goto Line:", this);
  label->setBuddy(JvEdit1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmGotoLine::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TfrmGotoLine::reject);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(label);
  lay->addWidget(JvEdit1);
  lay->addWidget(buttons);
  setMinimumWidth(240);
}

void TfrmGotoLine::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // With everything selected, the first digit typed replaces the old number.
  JvEdit1->setFocus();
  JvEdit1->selectAll();
}

bool TfrmGotoLine::eventFilter(QObject* watched, QEvent* event) {
  if (watched == JvEdit1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backspace) return true;
    const QString t = key->text();
    // Enter, Tab and Escape have texts below code 32 and pass, as do Ctrl shortcuts. A paste can
    // therefore still bring in other characters, which is why accept() checks the text again.
    if (!t.isEmpty() && t[0].unicode() >= 32 && !(key->modifiers() & Qt::ControlModifier)) {
      for (QChar ch : t)
        if (ch < '0' || ch > '9') return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmGotoLine::accept() {
  const auto r = tooltexts::ReadLineNumber(JvEdit1->text().toStdString(), lineCount_);
  if (r.line < 0) {
    // The dialog stays open so the number can be corrected.
    Prompter().Error(QString::fromStdString(r.error));
    JvEdit1->setFocus();
    JvEdit1->selectAll();
    return;
  }
  // Stored before the base call, which closes the dialog and emits its signals.
  result_ = r.line;
  QDialog::accept();
}

void TfrmGotoLine::reject() {
  // Esc also ends here, so a line accepted at an earlier showing is not reported again.
  result_ = -1;
  QDialog::reject();
}
