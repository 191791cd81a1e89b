/*
 * Edits one watched value through Values, which holds the value, its representation and its
 * signedness. Open loads it and sets the controls, Choose shows the same value in another
 * representation, and ParseField hands the typed text back and reports an error. The field is
 * parsed when it loses the focus and again on OK. Showing switches the first of these on once the
 * dialog is visible and off before either button closes it.
 */
#include "unEditWatch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Prompter.h"

TLimitedEdit::TLimitedEdit(int maxTyped, QWidget* parent) : QLineEdit(parent), MaxTyped(maxTyped) {}

// Lets the edit happen and then judges the result. With a limit of 12, a 40-character text may
// shrink to 39, but an edit that makes it 41 is taken back together with the cursor move.
void TLimitedEdit::Guard(const std::function<void()>& edit) {
  const QString before = text();
  const int cursor = cursorPosition();
  edit();
  const QString after = text();
  if (after.size() > MaxTyped && after.size() > before.size()) {
    // Typing never makes the text longer than the limit; a longer shown text may shrink.
    setText(before);
    setCursorPosition(cursor);
    return;
  }
  const QString upper = after.toUpper();
  if (upper != after) {
    // setText puts the cursor at the end, so its place is kept; otherwise typing in the middle of
    // the text would jump.
    const int at = cursorPosition();
    setText(upper);
    setCursorPosition(at);
  }
}

void TLimitedEdit::keyPressEvent(QKeyEvent* e) {
  Guard([&] { QLineEdit::keyPressEvent(e); });
}

void TLimitedEdit::inputMethodEvent(QInputMethodEvent* e) {
  Guard([&] { QLineEdit::inputMethodEvent(e); });
}

TfrmEditWatch::TfrmEditWatch(QWidget* parent) : QDialog(parent) {
  setObjectName("frmEditWatch");
  setWindowTitle("Edit Value");
  auto* layout = new QVBoxLayout(this);
  Field = new TLimitedEdit(TEditValueModel::MaxTypedLength, this);
  Field->setObjectName("JvEdit1");
  Field->setAlignment(Qt::AlignRight);
  Field->setText("0");
  Field->setFont(QFont("Courier New", 10));
  Field->setMinimumWidth(Field->fontMetrics().horizontalAdvance(QString(42, '0')));
  Field->installEventFilter(this);
  layout->addWidget(Field);

  auto* group = new QGroupBox("Representation", this);
  group->setObjectName("RadioGroup1");
  auto* row = new QHBoxLayout(group);
  auto* buttons = new QButtonGroup(this);
  const char* names[5] = {"Dec", "Hex", "Bin", "Float", "Char"};
  for (int i = 0; i < 5; ++i) {
    Choices[i] = new QRadioButton(names[i], group);
    // The button's id is its index in Choices, so Choose receives the number that Open uses to
    // check a button.
    buttons->addButton(Choices[i], i);
    row->addWidget(Choices[i]);
  }
  // idClicked follows a user's click only; the setChecked in Open does not run Choose.
  connect(buttons, &QButtonGroup::idClicked, this, [this](int id) { Choose(id); });
  layout->addWidget(group);

  auto* bottom = new QHBoxLayout;
  SignedCheck = new QCheckBox("Signed", this);
  SignedCheck->setObjectName("JvXPCheckbox1");
  connect(SignedCheck, &QCheckBox::clicked, this, [this](bool on) { Values.Signed = on; });
  bottom->addWidget(SignedCheck);
  bottom->addStretch();
  Button2 = new QPushButton("OK", this);
  Button2->setObjectName("Button2");
  Button2->setDefault(true);
  Button3 = new QPushButton("Cancel", this);
  Button3->setObjectName("Button3");
  bottom->addWidget(Button2);
  bottom->addWidget(Button3);
  layout->addLayout(bottom);

  connect(Button2, &QPushButton::clicked, this, [this] {
    // Cleared before parsing, because an error box takes the focus from the field and the event
    // filter would parse the same text again. The dialog closes as accepted even when the parse
    // fails.
    Showing = false;
    ParseField();
    accept();
  });
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  // Escape and the window's close button also end in rejected, so they cancel the values just as
  // the Cancel button does.
  connect(this, &QDialog::rejected, this, [this] {
    Showing = false;
    Values.Cancel();
  });
}

void TfrmEditWatch::Open(const TWatchClass* watch, const TAbstractDebuger& sim) {
  Values.Open(watch, sim);
  Choices[Values.Choice()]->setChecked(true);
  SignedCheck->setChecked(Values.Signed);
  ShowValue();
}

void TfrmEditWatch::ShowValue() {
  Field->setReadOnly(Values.ReadOnly());
  Field->setText(QString::fromStdString(Values.ShowValue()));
}

void TfrmEditWatch::Choose(int choice) {
  Values.SetChoice(choice);
  // Read back after SetChoice, so the box follows what the model holds for the new representation.
  SignedCheck->setChecked(Values.Signed);
  ShowValue();
}

bool TfrmEditWatch::ParseField() {
  const std::string error = Values.ParseValue(Field->text().toStdString());
  // An empty message means that the text was accepted.
  if (error.empty()) return true;
  Prompter().Error(QString::fromStdString(error));
  return false;
}

void TfrmEditWatch::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Showing = true;
  Field->setFocus();
  Field->selectAll();
}

bool TfrmEditWatch::eventFilter(QObject* o, QEvent* e) {
  // Leaving the field parses it, except on the way to Cancel (which changes nothing) or
  // while the dialog closes; an invalid text keeps the focus in the field.
  if (o == Field && e->type() == QEvent::FocusOut && Showing && isVisible()) {
    // Qt has already moved the focus when this event arrives, so this is the widget that gains it,
    // or null when the focus leaves the application. OK is left out because its own handler
    // parses.
    QWidget* next = QApplication::focusWidget();
    if (next != Button3 && next != Button2 && !Field->isReadOnly() && !ParseField())
      Field->setFocus();
  }
  return QDialog::eventFilter(o, e);
}
