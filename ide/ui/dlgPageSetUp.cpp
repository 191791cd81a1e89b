/*
 * Builds a modal form for the page header texts and three print switches, and converts between its
 * controls and a TPageSetup. The controls are the only storage: SetSetup writes a setup into them
 * and Setup reads a new one back. A caller fills the form, runs it, and takes the result if it was
 * accepted.
 */
#include "dlgPageSetUp.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPageSetupDlg::TPageSetupDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("PageSetupDlg");
  setWindowTitle("Page Setup");
  auto* header = new QGroupBox("Header text", this);
  auto* form = new QFormLayout(header);
  Edit1 = new QLineEdit(header);
  Edit1->setObjectName("Edit1");
  Edit1->setMinimumWidth(360);
  Edit2 = new QLineEdit(header);
  Edit2->setObjectName("Edit2");
  form->addRow("Left:", Edit1);
  form->addRow("Right:", Edit2);
  auto check = [this](const char* name, const char* text) {
    auto* c = new QCheckBox(text, this);
    c->setObjectName(name);
    // All three boxes start ticked, so without a SetSetup call Setup() returns these options on
    // and both header texts empty.
    c->setChecked(true);
    return c;
  };
  checkHead = check("checkHead", "Print Header and Footer");
  CheckBoxLnN = check("CheckBoxLnN", "Print line numbers");
  JvXPCheckbox1 = check("JvXPCheckbox1", "Print in &color");
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  // Both buttons only close the dialog with a result code. The edits stay in the controls after
  // Cancel too, so the caller must check the result before using Setup().
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* v = new QVBoxLayout(this);
  v->addWidget(header);
  v->addWidget(checkHead);
  v->addWidget(CheckBoxLnN);
  v->addWidget(JvXPCheckbox1);
  v->addLayout(buttons);
}

void TPageSetupDlg::SetSetup(const TPageSetup& s) {
  Edit1->setText(QString::fromStdString(s.HeaderLeft));
  Edit2->setText(QString::fromStdString(s.HeaderRight));
  checkHead->setChecked(s.PrintHeaderFooter);
  CheckBoxLnN->setChecked(s.LineNumbers);
  JvXPCheckbox1->setChecked(s.Color);
}

TPageSetup TPageSetupDlg::Setup() const {
  // Starts from a fresh value, not the one given to SetSetup: a field added to TPageSetup must be
  // handled in both methods or it is lost on the way.
  TPageSetup s;
  s.HeaderLeft = Edit1->text().toStdString();
  s.HeaderRight = Edit2->text().toStdString();
  s.PrintHeaderFooter = checkHead->isChecked();
  s.LineNumbers = CheckBoxLnN->isChecked();
  s.Color = JvXPCheckbox1->isChecked();
  return s;
}
