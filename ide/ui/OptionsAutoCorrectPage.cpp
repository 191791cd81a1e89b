/*
 * Edits the AutoCorrect pairs in a two-column table with one entry field per column. The table is
 * the only store: selecting a row copies it into the fields, and typing in a field writes the cell
 * of the current row. Load fills the table from the options and Store appends its rows to them, so
 * nothing reaches the options before Store is called.
 */
#include "OptionsAutoCorrectPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "OptionsPageKit.h"
#include "Prompter.h"

using namespace options_kit;

TOptionsAutoCorrectPage::TOptionsAutoCorrectPage(TOptionChecks& checks, QWidget* parent) : QWidget(parent) {
  QWidget* page = this;
  QCheckBox* enable = checks.Make("CheckBox5", page);
  CorrectValuesListEditor = new QTableWidget(0, 2, page);
  CorrectValuesListEditor->setObjectName("CorrectValuesListEditor");
  CorrectValuesListEditor->setHorizontalHeaderLabels({"Original", "Corrected"});
  CorrectValuesListEditor->horizontalHeader()->setStretchLastSection(true);
  CorrectValuesListEditor->setColumnWidth(0, 200);
  CorrectValuesListEditor->setSelectionBehavior(QAbstractItemView::SelectRows);
  CorrectValuesListEditor->setSelectionMode(QAbstractItemView::SingleSelection);
  CorrectValuesListEditor->verticalHeader()->hide();
  LabeledEdit1 = new QLineEdit(page);
  LabeledEdit1->setObjectName("LabeledEdit1");
  LabeledEdit2 = new QLineEdit(page);
  LabeledEdit2->setObjectName("LabeledEdit2");
  JvXPButton13 = new QPushButton("&Add", page);
  JvXPButton13->setObjectName("JvXPButton13");
  JvXPButton14 = new QPushButton("&Remove", page);
  JvXPButton14->setObjectName("JvXPButton14");
  auto* form = new QFormLayout;
  auto* l1 = new QLabel("&Original:", page);
  l1->setBuddy(LabeledEdit1);
  auto* l2 = new QLabel("C&orrected:", page);
  l2->setBuddy(LabeledEdit2);
  form->addRow(l1, LabeledEdit1);
  form->addRow(l2, LabeledEdit2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(JvXPButton13);
  buttons->addWidget(JvXPButton14);
  auto* v = new QVBoxLayout(page);
  v->addWidget(enable);
  v->addWidget(CorrectValuesListEditor, 1);
  v->addLayout(form);
  v->addLayout(buttons);
  // Runs when the box changes state. The table is greyed by a style sheet while the option is off,
  // and the empty sheet brings back the normal look.
  connect(enable, &QCheckBox::toggled, this, [this](bool on) {
    CorrectValuesListEditor->setEnabled(on);
    CorrectValuesListEditor->setStyleSheet(on ? "" : "QTableWidget { background: #D4D0C8; }");
  });
  // Takes the new row alone from the signal's arguments. Row -1 means that no cell is current, and
  // both fields are emptied.
  connect(CorrectValuesListEditor, &QTableWidget::currentCellChanged, this, [this](int row) {
    const QSignalBlocker b1(LabeledEdit1), b2(LabeledEdit2);
    auto text = [&](int c) { auto* i = CorrectValuesListEditor->item(row, c); return i ? i->text() : QString(); };
    LabeledEdit1->setText(row >= 0 ? text(0) : QString());
    LabeledEdit2->setText(row >= 0 ? text(1) : QString());
  });
  for (int c = 0; c < 2; ++c) {
    QLineEdit* e = c == 0 ? LabeledEdit1 : LabeledEdit2;
    // Reacts to typing and not to setText, so showing another row changes no cell. Column 0
    // belongs to the first field and column 1 to the second, and with no current row the text goes
    // nowhere.
    connect(e, &QLineEdit::textEdited, this, [this, c](const QString& text) {
      const int row = CorrectValuesListEditor->currentRow();
      if (row >= 0) CorrectValuesListEditor->setItem(row, c, Cell(text));
    });
  }
  connect(JvXPButton13, &QPushButton::clicked, this, [this] { AddCorrection(); });
  connect(JvXPButton14, &QPushButton::clicked, this, [this] { RemoveCorrection(); });
}

void TOptionsAutoCorrectPage::AddCorrection() {
  const int r = CorrectValuesListEditor->rowCount();
  CorrectValuesListEditor->insertRow(r);
  // Both cells are there before the row becomes current, since setCurrentCell makes the handler
  // above read them. In a table of 4 rows the new one has index 4.
  CorrectValuesListEditor->setItem(r, 0, Cell(""));
  CorrectValuesListEditor->setItem(r, 1, Cell(""));
  CorrectValuesListEditor->setCurrentCell(r, 0);
  // The user can type the word at once; the text goes into the new row because that row is now
  // current.
  LabeledEdit1->setFocus();
}

void TOptionsAutoCorrectPage::RemoveCorrection() {
  const int row = CorrectValuesListEditor->currentRow();
  // Without a selected row it ends before asking.
  if (CorrectValuesListEditor->rowCount() == 0 || row < 0) return;
  if (!Prompter().YesNo("Remove selected item?")) return;
  // The fields need no refresh by hand: they are filled from the table itself when the current
  // cell moves to another row.
  CorrectValuesListEditor->removeRow(row);
}

// Replaces the rows in the order of the options and makes none of them current.
void TOptionsAutoCorrectPage::Load(const TIdeOptions& o) {
  CorrectValuesListEditor->setRowCount(0);
  for (const auto& [from, to] : o.AutoCorrect) {
    const int r = CorrectValuesListEditor->rowCount();
    CorrectValuesListEditor->insertRow(r);
    CorrectValuesListEditor->setItem(r, 0, Cell(Q(from)));
    CorrectValuesListEditor->setItem(r, 1, Cell(Q(to)));
  }
}

// Appends without clearing, so the caller must pass options with an empty AutoCorrect list; pairs
// already there would stay in front and be kept twice. Rows with empty cells are stored as well.
void TOptionsAutoCorrectPage::Store(TIdeOptions& o) const {
  for (int r = 0; r < CorrectValuesListEditor->rowCount(); ++r) {
    auto text = [&](int c) { auto* i = CorrectValuesListEditor->item(r, c); return i ? S(i->text()) : std::string(); };
    o.AutoCorrect.emplace_back(text(0), text(1));
  }
}
