/*
 * Edits the code templates in a two-column table with entry fields and a code editor below it. The
 * table holds key word and description, while the code of row r is templateCode_[r], so rows and
 * codes have to be added and removed together. Selecting a row fills the fields, and typing in
 * them writes back to the current row at once. SetTemplates loads the page, SelectFirst then shows
 * the first entry, and Templates reads everything back in table order.
 */
#include "OptionsAutoCompletePage.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "OptionsPageKit.h"
#include "Prompter.h"
#include "SynHighlighterPas.h"
#include "SynLexerAdapter.h"

using namespace options_kit;

TOptionsAutoCompletePage::TOptionsAutoCompletePage(TOptionChecks& checks, QWidget* parent) : QWidget(parent) {
  QWidget* page = this;
  AutoCompleteListEditor = new QTableWidget(0, 2, page);
  AutoCompleteListEditor->setObjectName("AutoCompleteListEditor");
  AutoCompleteListEditor->setHorizontalHeaderLabels({"key word", "description"});
  AutoCompleteListEditor->horizontalHeader()->setStretchLastSection(true);
  AutoCompleteListEditor->setColumnWidth(0, 150);
  AutoCompleteListEditor->setSelectionBehavior(QAbstractItemView::SelectRows);
  AutoCompleteListEditor->setSelectionMode(QAbstractItemView::SingleSelection);
  AutoCompleteListEditor->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AutoCompleteListEditor->verticalHeader()->hide();
  LabeledEdit3 = new QLineEdit(page);
  LabeledEdit3->setObjectName("LabeledEdit3");
  LabeledEdit4 = new QLineEdit(page);
  LabeledEdit4->setObjectName("LabeledEdit4");
  SynEdit2 = new QsciScintilla(page);
  SynEdit2->setObjectName("SynEdit2");
  SynEdit2->setMinimumHeight(110);
  JvXPButton15 = new QPushButton("&Add", page);
  JvXPButton15->setObjectName("JvXPButton15");
  JvXPButton16 = new QPushButton("&Remove", page);
  JvXPButton16->setObjectName("JvXPButton16");
  // The box is made through `checks` but hidden and put in no layout, so the page shows no switch
  // for this option.
  QCheckBox* enable = checks.Make("CheckBox1", page);
  enable->hide();
  auto* form = new QFormLayout;
  form->addRow("Key word:", LabeledEdit3);
  form->addRow("Description:", LabeledEdit4);
  form->addRow("Code:", SynEdit2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(JvXPButton15);
  buttons->addWidget(JvXPButton16);
  auto* v = new QVBoxLayout(page);
  v->addWidget(AutoCompleteListEditor, 1);
  v->addLayout(form, 1);
  v->addLayout(buttons);
  // Connected once all the widgets exist, because TemplateSelected writes to the two fields and
  // the code editor.
  connect(AutoCompleteListEditor, &QTableWidget::currentCellChanged, this, [this] { TemplateSelected(); });
  for (int c = 0; c < 2; ++c) {
    QLineEdit* e = c == 0 ? LabeledEdit3 : LabeledEdit4;
    // textEdited comes from the user's typing and not from setText, so filling the fields in
    // TemplateSelected does not write back into the table. The column is captured by value: 0 is
    // the key word, 1 the description.
    connect(e, &QLineEdit::textEdited, this, [this, c](const QString& text) {
      const int row = AutoCompleteListEditor->currentRow();
      if (row >= 0) AutoCompleteListEditor->setItem(row, c, Cell(text));
    });
  }
  connect(SynEdit2, &QsciScintilla::textChanged, this, [this] { TemplateCodeChanged(); });
  connect(JvXPButton15, &QPushButton::clicked, this, [this] { AddTemplate(); });
  connect(JvXPButton16, &QPushButton::clicked, this, [this] { RemoveTemplate(); });
}

// Shows the current row in the fields and the code editor. Without a current row (-1) all three
// are emptied.
void TOptionsAutoCompletePage::TemplateSelected() {
  const int row = AutoCompleteListEditor->currentRow();
  // Setting the editor's text emits textChanged; the flag keeps TemplateCodeChanged from storing
  // the text just shown as if it had been typed.
  filling_ = true;
  auto text = [&](int c) { auto* i = AutoCompleteListEditor->item(row, c); return i ? i->text() : QString(); };
  LabeledEdit3->setText(row >= 0 ? text(0) : QString());
  LabeledEdit4->setText(row >= 0 ? text(1) : QString());
  const std::string code = row >= 0 && row < static_cast<int>(templateCode_.size()) ? templateCode_[row] : std::string();
  // The editor gets plain line feeds; TemplateCodeChanged passes the text through
  // NormaliseTemplateCode on its way back.
  SynEdit2->setText(Q(code).replace("\r\n", "\n"));
  filling_ = false;
}

void TOptionsAutoCompletePage::TemplateCodeChanged() {
  const int row = AutoCompleteListEditor->currentRow();
  // Without a row that has a code entry there is nowhere to put the text, so it is ignored.
  if (filling_ || row < 0 || row >= static_cast<int>(templateCode_.size())) return;
  templateCode_[row] = NormaliseTemplateCode(S(SynEdit2->text()));
}

void TOptionsAutoCompletePage::AddTemplate() {
  const int r = AutoCompleteListEditor->rowCount();
  AutoCompleteListEditor->insertRow(r);
  AutoCompleteListEditor->setItem(r, 0, Cell(""));
  AutoCompleteListEditor->setItem(r, 1, Cell(""));
  // The code is added before the row is made current, because setCurrentCell runs
  // TemplateSelected, which reads it. With 3 templates the new row is 3 and needs templateCode_ to
  // hold 4 entries by then.
  templateCode_.push_back("{put your code here|}");
  AutoCompleteListEditor->setCurrentCell(r, 0);
}

void TOptionsAutoCompletePage::RemoveTemplate() {
  const int row = AutoCompleteListEditor->currentRow();
  if (row < 0 || row >= AutoCompleteListEditor->rowCount()) return;  // no template row: nothing
  if (!Prompter().YesNo("Remove selected item?")) return;
  // The code goes with its row, otherwise each later row would show the code of the one before it.
  if (row < static_cast<int>(templateCode_.size())) templateCode_.erase(templateCode_.begin() + row);
  AutoCompleteListEditor->removeRow(row);
  // Qt moves the current cell while the old row is still in the table, so the fields may have been
  // filled by an index that no longer fits the shortened templateCode_. Removing row 1 of 3 can
  // select row 2 first, which then becomes row 1. This call fills them again from the final row.
  TemplateSelected();
}

// Rows are returned as they stand, also those with an empty key word; a missing cell or code gives
// an empty string.
std::vector<TCodeTemplate> TOptionsAutoCompletePage::Templates() const {
  std::vector<TCodeTemplate> out;
  for (int r = 0; r < AutoCompleteListEditor->rowCount(); ++r) {
    auto text = [&](int c) { auto* i = AutoCompleteListEditor->item(r, c); return i ? S(i->text()) : std::string(); };
    out.push_back({text(0), text(1), r < static_cast<int>(templateCode_.size()) ? templateCode_[r] : std::string()});
  }
  return out;
}

// Replaces the whole list and selects no row. The codes are normalised here as they are after an
// edit, so templateCode_ holds one form whichever way a code came in.
void TOptionsAutoCompletePage::SetTemplates(const std::vector<TCodeTemplate>& templates) {
  filling_ = true;
  AutoCompleteListEditor->setRowCount(0);
  templateCode_.clear();
  for (const TCodeTemplate& t : templates) {
    const int r = AutoCompleteListEditor->rowCount();
    AutoCompleteListEditor->insertRow(r);
    AutoCompleteListEditor->setItem(r, 0, Cell(Q(t.Keyword)));
    AutoCompleteListEditor->setItem(r, 1, Cell(Q(t.Description)));
    templateCode_.push_back(NormaliseTemplateCode(t.Code));
  }
  filling_ = false;
}

void TOptionsAutoCompletePage::TakeHighlighter(const std::shared_ptr<TSynPasSyn>& pas) {
  // QsciScintilla does not take ownership of a lexer set on it, so the page keeps its own pointer
  // to the adapter.
  lexer2_ = new TSynLexerAdapter(std::shared_ptr<TSynCustomHighlighter>(pas), SynEdit2);
  SynEdit2->setLexer(lexer2_);
}

void TOptionsAutoCompletePage::SelectFirst() {
  // Making the cell current fills the fields through TemplateSelected; an empty table is left
  // alone.
  if (AutoCompleteListEditor->rowCount() > 0) AutoCompleteListEditor->setCurrentCell(0, 0);
}
