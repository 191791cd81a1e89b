/*
 * Collects the texts and options of a search or a replace and hands them back through a
 * TSearchSettings. One base dialog builds both forms, and the replace dialog adds only the
 * transfer of its second text. Execute drives the sequence: SetSettings fills the controls, exec
 * runs the dialog, done reorders the histories on acceptance, and GetSettings copies the controls
 * back. A history is a list of lines in one string in the settings and the item list of a combo
 * box while the dialog is open.
 */
#include "dlgSearchText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "TextSearch.h"

namespace {

QStringList HistoryLines(const QString& text) {
  // Works on a copy because replace changes the string in place. Both line endings are accepted
  // and blank lines dropped: "a\r\n\r\nb\n" gives "a", "b". Of twelve lines the first ten stay,
  // which are the latest since new texts go to the top.
  QStringList lines = QString(text).replace("\r\n", "\n").split('\n', Qt::SkipEmptyParts);
  while (lines.size() > 10) lines.removeLast();
  return lines;
}

QString HistoryText(const QComboBox* box) {
  QStringList items;
  // The cap is needed here as well, because MoveToTop may add an entry to a list that was already
  // full.
  for (int i = 0; i < box->count() && i < 10; ++i) items << box->itemText(i);
  return items.join("\r\n");
}

void FillHistory(QComboBox* box, const QString& history, const QString& text) {
  box->clear();
  box->addItems(HistoryLines(history));
  // Must come last: filling an empty editable box makes its first item current and shows it in the
  // edit field, which would replace the text from the settings.
  box->setEditText(text);
}

// The text goes to the top of the box's list, the box keeping it.
void MoveToTop(QComboBox* box) {
  // Taken before the box is cleared, since clear() empties the edit field too. An empty text
  // leaves the history as it is.
  const QString text = box->currentText();
  if (text.isEmpty()) return;
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  MoveToHistoryTop(items, text.toStdString());
  box->clear();
  for (const std::string& i : items) box->addItem(QString::fromStdString(i));
  box->setEditText(text);
}

QComboBox* HistoryBox(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(true);
  // Pressing Enter in the field must not add an item by itself; the list changes only through
  // FillHistory and MoveToTop.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMinimumWidth(260);
  return box;
}

}  // namespace

TTextSearchDialog::TTextSearchDialog(QWidget* parent, bool replace) : QDialog(parent) {
  setObjectName(replace ? "TextReplaceDialog" : "TextSearchDialog");
  setWindowTitle(replace ? "Replace text" : "Search Text");
  cbSearchText = HistoryBox(this, "cbSearchText");
  auto* form = new QFormLayout;
  auto* sl = new QLabel("&Search for:", this);
  sl->setBuddy(cbSearchText);
  form->addRow(sl, cbSearchText);
  // In a plain search dialog replaceBox_ stays null, and done() relies on that to tell whether
  // there is a second history.
  if (replace) {
    replaceBox_ = HistoryBox(this, "cbReplaceText");
    auto* rl = new QLabel("&Replace with:", this);
    rl->setBuddy(replaceBox_);
    form->addRow(rl, replaceBox_);
  }
  auto* options = new QGroupBox("Options", this);
  auto* ov = new QVBoxLayout(options);
  auto check = [&](const char* name, const char* text) {
    auto* c = new QCheckBox(text, options);
    c->setObjectName(name);
    ov->addWidget(c);
    return c;
  };
  cbSearchCaseSensitive = check("cbSearchCaseSensitive", "C&ase sensitivity");
  cbSearchWholeWords = check("cbSearchWholeWords", "&Whole words only");
  cbSearchFromCursor = check("cbSearchFromCursor", "Search from &caret");
  cbSearchSelectedOnly = check("cbSearchSelectedOnly", "&Selected text only");
  cbRegularExpression = check("cbRegularExpression", "&Regular expression");
  auto* direction = new QGroupBox("Direction", this);
  direction->setObjectName("rgSearchDirection");
  auto* dv = new QVBoxLayout(direction);
  rbForward = new QRadioButton("&Forward", direction);
  rbBackward = new QRadioButton("&Backward", direction);
  rbForward->setChecked(true);
  dv->addWidget(rbForward);
  dv->addWidget(rbBackward);
  dv->addStretch();
  btnOK = new QPushButton("OK", this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* groups = new QHBoxLayout;
  groups->addWidget(options);
  groups->addWidget(direction);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addLayout(groups);
  v->addLayout(buttons);
}

// Checking one radio button clears the other, as both share a parent, so only the wanted direction
// is set.
void TTextSearchDialog::SetSettings(const TSearchSettings& s) {
  (s.Backwards ? rbBackward : rbForward)->setChecked(true);
  cbSearchCaseSensitive->setChecked(s.CaseSensitive);
  cbSearchFromCursor->setChecked(s.FromCursor);
  cbSearchSelectedOnly->setChecked(s.SelectedOnly);
  cbSearchWholeWords->setChecked(s.WholeWords);
  FillHistory(cbSearchText, s.TextHistory, s.Text);
  // Selected after the box is filled, because setting the edit text drops a selection; typing then
  // replaces the proposed text at once.
  cbSearchText->lineEdit()->selectAll();
}

// Overwrites only the fields assigned here, so after a plain search the replace text and its
// history in s keep their earlier values.
void TTextSearchDialog::GetSettings(TSearchSettings& s) const {
  s.Backwards = rbBackward->isChecked();
  s.CaseSensitive = cbSearchCaseSensitive->isChecked();
  s.FromCursor = cbSearchFromCursor->isChecked();
  s.SelectedOnly = cbSearchSelectedOnly->isChecked();
  s.WholeWords = cbSearchWholeWords->isChecked();
  s.Text = cbSearchText->currentText();
  s.TextHistory = HistoryText(cbSearchText);
}

void TTextSearchDialog::done(int result) {
  // OK and Cancel both arrive here through accept() and reject(). The histories change only on
  // acceptance, and before exec() returns, so that GetSettings reads the new order.
  if (result == QDialog::Accepted) {
    MoveToTop(cbSearchText);
    if (replaceBox_) MoveToTop(replaceBox_);
  }
  QDialog::done(result);
}

// Passing true makes the base constructor create replaceBox_; cbReplaceText is a second pointer to
// that same box, not another control.
TTextReplaceDialog::TTextReplaceDialog(QWidget* parent) : TTextSearchDialog(parent, true) { cbReplaceText = replaceBox_; }

void TTextReplaceDialog::SetSettings(const TSearchSettings& s) {
  // The base fills the shared controls first; this override adds only the replace text. Execute
  // reaches it through a base pointer, so the method must stay virtual.
  TTextSearchDialog::SetSettings(s);
  FillHistory(cbReplaceText, s.ReplaceTextHistory, s.ReplaceText);
}

void TTextReplaceDialog::GetSettings(TSearchSettings& s) const {
  TTextSearchDialog::GetSettings(s);
  s.ReplaceText = cbReplaceText->currentText();
  s.ReplaceTextHistory = HistoryText(cbReplaceText);
}

namespace {

class TDialogSearchDialogs final : public ISearchDialogs {
public:
  // Runs one dialog to its end and returns true only on acceptance. On Cancel it returns before
  // GetSettings, leaving the caller's settings untouched.
  bool Execute(bool replace, TSearchSettings& settings, QWidget* parent) override {
    // The dialog waits over the page's window, which outlives it; the page need not.
    QWidget* owner = parent ? parent->window() : nullptr;
    // Held by unique_ptr, so the dialog is destroyed on either return although it may also have a
    // Qt parent; its destructor removes it from that parent's children.
    std::unique_ptr<TTextSearchDialog> d =
        replace ? std::make_unique<TTextReplaceDialog>(owner) : std::make_unique<TTextSearchDialog>(owner);
    d->SetSettings(settings);
    if (d->exec() != QDialog::Accepted) return false;
    d->GetSettings(settings);
    return true;
  }
};

}  // namespace

// Passes ownership of the implementation to SetSearchDialogs. The object keeps no state between
// calls, since each Execute builds a new dialog from the settings it is given.
void InstallSearchDialogs() { SetSearchDialogs(std::make_unique<TDialogSearchDialogs>()); }
