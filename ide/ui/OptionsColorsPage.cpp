/*
 * Edits the colour schemes of the highlighter, with a sample that shows the result. The state
 * being edited is the highlighter pas_ itself: SchemeChanged loads a scheme file into it,
 * AttributeSelected shows one attribute in the controls, AttributeEdited writes the controls back,
 * and WriteScheme saves it. The preview's lexer works on the same object. The scheme box is filled
 * meanwhile by file scans, whose callbacks must leave the chosen name as it is. StopSchemeScans
 * drops the scanners.
 */
#include "OptionsColorsPage.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ColorScheme.h"
#include "FindFiles.h"
#include "OptionsPageKit.h"
#include "OptionsStore.h"
#include "Paths.h"
#include "Prompter.h"
#include "QtMainThread.h"
#include "SynHighlighterPas.h"
#include "SynLexerAdapter.h"

using namespace options_kit;

namespace {

// The sample shown in the preview: the dialect's constructs that the highlighter colours.
const char* const kSample =
    "{$define DEBUG}\n"
    "procedure Blink; // toggles the LED\n"
    "label again;\n"
    "var\n"
    "  ratio: real;\n"
    "  count: word;\n"
    "  delta: integer;\n"
    "  mask: byte;\n"
    "begin\n"
    "  { brace comment }\n"
    "  count := 1000; ratio := 2.5;\n"
    "  mask := 0x3F or %10100000;\n"
    "  delta := -12;\n"
    "again:\n"
    "  Write('Hello'); Write(#13);\n"
    "  asm\n"
    "    sbi PORTB, 0\n"
    "    cbi PORTB, 0\n"
    "  end;\n"
    "  goto again;\n"
    "end;\n";

}  // namespace

TOptionsColorsPage::TOptionsColorsPage(const TOptionsStore& store, std::shared_ptr<TSynPasSyn> pas, QWidget* parent)
    : QWidget(parent), store_(store), pas_(std::move(pas)) {
  // The colours are in place before the controls and the preview read them.
  ResetHighlighter();
  QWidget* page = this;
  cbColorScheme = new QComboBox(page);
  cbColorScheme->setObjectName("cbColorScheme");
  cbColorScheme->setEditable(true);
  // Pressing Enter on a typed name does not add it to the list; names join through the scans or
  // SchemeFocusLost.
  cbColorScheme->setInsertPolicy(QComboBox::NoInsert);
  cbColorScheme->setMinimumWidth(180);
  // Leaving the field is noticed through its FocusOut event, which eventFilter passes to
  // SchemeFocusLost.
  cbColorScheme->lineEdit()->installEventFilter(this);
  JvXPButton11 = new QPushButton("&New Scheme", page);
  JvXPButton11->setObjectName("JvXPButton11");
  JvXPButton12 = new QPushButton("&Delete", page);
  JvXPButton12->setObjectName("JvXPButton12");
  lvAttributes = new QListWidget(page);
  lvAttributes->setObjectName("lvAttributes");
  // A sorted list means that a row is not an attribute index, so attributes are looked up by the
  // item's text.
  lvAttributes->setSortingEnabled(true);
  lvAttributes->setFixedWidth(160);
  cbForeCombo = new QComboBox(page);
  cbForeCombo->setObjectName("cbForeCombo");
  cbBackColor = new QComboBox(page);
  cbBackColor->setObjectName("cbBackColor");
  FillColourBox(cbForeCombo);
  FillColourBox(cbBackColor);
  auto* style = new QGroupBox("Text Attributes", page);
  auto* sv = new QGridLayout(style);
  auto box = [&](const char* name, const char* text) {
    auto* c = new QCheckBox(text, style);
    c->setObjectName(name);
    return c;
  };
  CheckBoxBold = box("CheckBoxBold", "Bold");
  CheckBoxItalic = box("CheckBoxItalic", "Italic");
  CheckBoxUnderline = box("CheckBoxUnderline", "Underline");
  CheckBoxStrikeOut = box("CheckBoxStrikeOut", "Strikeout");
  sv->addWidget(CheckBoxBold, 0, 0);
  sv->addWidget(CheckBoxItalic, 0, 1);
  sv->addWidget(CheckBoxUnderline, 1, 0);
  sv->addWidget(CheckBoxStrikeOut, 1, 1);
  SynEdit1 = new QsciScintilla(page);
  SynEdit1->setObjectName("SynEdit1");
  SynEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SynEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SynEdit1->setMinimumHeight(200);

  auto* top = new QHBoxLayout;
  auto* sl = new QLabel("Scheme:", page);
  sl->setBuddy(cbColorScheme);
  top->addWidget(sl);
  top->addWidget(cbColorScheme, 1);
  top->addWidget(JvXPButton11);
  top->addWidget(JvXPButton12);
  auto* form = new QFormLayout;
  form->addRow("Foreground:", cbForeCombo);
  form->addRow("Background:", cbBackColor);
  auto* right = new QVBoxLayout;
  right->addLayout(form);
  right->addWidget(style);
  right->addStretch();
  auto* mid = new QHBoxLayout;
  mid->addWidget(lvAttributes);
  mid->addLayout(right, 1);
  auto* v = new QVBoxLayout(page);
  v->addLayout(top);
  v->addLayout(mid);
  v->addWidget(SynEdit1, 1);

  connect(cbColorScheme, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // A scheme name is an identifier, typed or pasted: anything else is dropped.
    const QString clean = Q(FilterSchemeName(S(text)));
    if (clean != text) {
      // The cursor moves back by the number of characters dropped: with one dropped and the cursor
      // at 3, it goes to 2. The maximum keeps it from going below 0.
      const int pos = cbColorScheme->lineEdit()->cursorPosition() - static_cast<int>(text.size() - clean.size());
      // This emits editTextChanged again, and that inner call runs SchemeChanged with the filtered
      // name; hence the return below.
      cbColorScheme->setEditText(clean);
      cbColorScheme->lineEdit()->setCursorPosition(std::max(0, pos));
      return;
    }
    SchemeChanged(clean);
  });
  // Picking the name already shown changes no text, so editTextChanged stays silent; this signal
  // still loads the scheme again and so drops unsaved edits.
  connect(cbColorScheme, &QComboBox::activated, this, [this](int) { SchemeChanged(cbColorScheme->currentText()); });
  connect(JvXPButton11, &QPushButton::clicked, this, [this] { NewScheme(); });
  connect(JvXPButton12, &QPushButton::clicked, this, [this] { DeleteScheme(); });
  connect(lvAttributes, &QListWidget::currentRowChanged, this, [this] { AttributeSelected(); });
  // Filling the controls from code fires these signals as well, and AttributeEdited tells the two
  // cases apart by filling_.
  for (QComboBox* c : {cbForeCombo, cbBackColor})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { AttributeEdited(); });
  for (QCheckBox* c : {CheckBoxBold, CheckBoxItalic, CheckBoxUnderline, CheckBoxStrikeOut})
    connect(c, &QCheckBox::toggled, this, [this] { AttributeEdited(); });
}

bool TOptionsColorsPage::eventFilter(QObject* watched, QEvent* event) {
  // The event is only watched and goes on to the normal handling, so the field still loses its
  // focus as usual.
  if (watched == cbColorScheme->lineEdit() && event->type() == QEvent::FocusOut) SchemeFocusLost();
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- colour schemes

void TOptionsColorsPage::StartSchemeScan() {
  // The shipped schemes and the user's own.
  std::vector<std::string> roots = {store_.ExeDir};
  // With both folders the same, a second scan would list each name twice. The trailing separator
  // is added to both sides so that "/a" and "/a/" count as equal.
  if (platform::IncludeTrailingSeparator(store_.ConfigDir) != platform::IncludeTrailingSeparator(store_.ExeDir))
    roots.push_back(store_.ConfigDir);
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    // The callbacks below change a combo box and a plain counter, so they have to run on the GUI
    // thread.
    auto scanner = std::make_unique<TFindFiles>(QtMainThreadPost());
    scanner->FileTypes = "*.col";
    scanner->SearchFolder = root;
    scanner->FileFound = [this](const std::string& path) {
      const QString name = QFileInfo(Q(path)).completeBaseName();
      // Adding the first item to an empty box makes it current and overwrites the edit text. The
      // text is therefore put back, with signals blocked so that a found file does not switch the
      // scheme.
      const QSignalBlocker b(cbColorScheme);
      const QString text = cbColorScheme->currentText();
      cbColorScheme->addItem(name);
      cbColorScheme->setEditText(text);
    };
    scanner->Finished = [this](TFindFiles*) { --schemeScans_; };
    // Counted before the start, so that a scan which ends quickly cannot lower the counter first.
    ++schemeScans_;
    scanner->StartScan();
    scanners_.push_back(std::move(scanner));
  }
}

QStringList TOptionsColorsPage::SchemeNames() const {
  QStringList out;
  for (int i = 0; i < cbColorScheme->count(); ++i) out << cbColorScheme->itemText(i);
  return out;
}

// Copies the attributes of a newly made highlighter into pas_ and then sets the page's own look
// for "Assembler". The object stays the same, so lexers that share it remain valid. An attribute
// of that name must exist, as the result of the search is used directly.
void TOptionsColorsPage::ResetHighlighter() {
  CopyAttributes(TSynPasSyn(), *pas_);
  TSynHighlighterAttributes* assembler = pas_->FindAttribute("Assembler");
  // Red, as the lowest byte of an attribute colour is the red one.
  assembler->SetForeground(0x0000FF);
  assembler->SetStyle(fsBold);
}

// Runs at each change of the name, so also for half-typed ones. A name without a file leaves the
// colours as they are: if only "Dark" exists, "Dar" changes nothing and the final "k" loads the
// scheme. In the same way a new scheme starts from the colours shown.
void TOptionsColorsPage::SchemeChanged(const QString& name) {
  // A scheme shows over the plain colours, not over the one shown before: what it does not
  // name must not be written into it on Apply.
  const std::string file = FindSchemeFile(store_.ConfigDir, store_.ExeDir, S(name));
  if (!file.empty()) {
    ResetHighlighter();
    ReadColorScheme(file, *pas_);
  }
  FillAttributes();
  // Remembered for SchemeFocusLost, which may add this name to the list.
  currentScheme_ = name;
}

// Puts a name begun with NewScheme into the list once the user has finished typing it. Before that
// the name may still change with each key.
void TOptionsColorsPage::SchemeFocusLost() {
  if (!newSchemePending_) return;
  // MatchFixedString ignores case, so "dark" is not added beside "Dark". An invalid name, such as
  // one left empty, is not added either, and the pending state ends all the same.
  if (cbColorScheme->findText(currentScheme_, Qt::MatchFixedString) < 0 && IsValidSchemeName(S(currentScheme_))) {
    const QSignalBlocker b(cbColorScheme);
    cbColorScheme->addItem(currentScheme_);
    cbColorScheme->setEditText(currentScheme_);
  }
  newSchemePending_ = false;
}

void TOptionsColorsPage::NewScheme() {
  std::vector<std::string> names;
  for (const QString& n : SchemeNames()) names.push_back(S(n));
  const std::string name = NextNewSchemeName(names);
  // An empty result means that no free name was found.
  if (name.empty()) {
    Prompter().Error("Too many schemes(100)");
    return;
  }
  // Goes through editTextChanged to SchemeChanged, which makes the name the current scheme.
  cbColorScheme->setEditText(Q(name));
  cbColorScheme->setFocus();
  newSchemePending_ = true;
}

void TOptionsColorsPage::DeleteScheme() {
  const QString name = cbColorScheme->currentText();
  if (IsSystemScheme(S(name))) {
    Prompter().Warning("Cannot erase system section.");
    return;
  }
  if (!IsValidSchemeName(S(name))) return;  // never a path
  if (!Prompter().YesNo("Are you sure that you want to delete " + name + "?")) return;
  // The path is in the user's configuration folder, so a shipped scheme in a separate program
  // folder keeps its file.
  const std::string file = SchemeFilePath(store_.ConfigDir, S(name));
  if (platform::FileExists(file)) QFile::remove(Q(file));
  // The name leaves the list, and the default scheme takes its place, so the next apply
  // does not write the deleted scheme again.
  for (int i = cbColorScheme->count() - 1; i >= 0; --i)
    if (cbColorScheme->itemText(i).compare(name, Qt::CaseInsensitive) == 0) cbColorScheme->removeItem(i);
  // The text change makes SchemeChanged load the default scheme's colours.
  cbColorScheme->setEditText(Q(kDefaultScheme));
}

void TOptionsColorsPage::FillAttributes() {
  // The selection is kept by name, since clear() loses it and sorting may place the item in
  // another row.
  const QString current = lvAttributes->currentItem() ? lvAttributes->currentItem()->text() : QString();
  // Keeps the handler from running while the list is emptied and filled; AttributeSelected is
  // called once by hand at the end instead.
  const QSignalBlocker b(lvAttributes);
  lvAttributes->clear();
  for (int i = 0; i < pas_->AttrCount(); ++i) lvAttributes->addItem(Q(pas_->Attribute(i)->Name()));
  const auto found = lvAttributes->findItems(current, Qt::MatchExactly);
  // Falls back to the first row when nothing was selected before, as on the first filling.
  lvAttributes->setCurrentRow(found.isEmpty() ? 0 : lvAttributes->row(found.first()));
  AttributeSelected();
}

void TOptionsColorsPage::AttributeSelected() {
  QListWidgetItem* item = lvAttributes->currentItem();
  TSynHighlighterAttributes* a = item ? pas_->FindAttribute(S(item->text())) : nullptr;
  if (!a) return;
  // Each control set here fires AttributeEdited. Without the flag, the first colour change would
  // write the remaining controls, still showing the previous attribute, into this one.
  filling_ = true;
  SelectColour(cbForeCombo, a->Foreground());
  SelectColour(cbBackColor, a->Background());
  CheckBoxBold->setChecked(a->Style() & fsBold);
  CheckBoxItalic->setChecked(a->Style() & fsItalic);
  CheckBoxUnderline->setChecked(a->Style() & fsUnderline);
  CheckBoxStrikeOut->setChecked(a->Style() & fsStrikeOut);
  filling_ = false;
}

// Writes both colours and the four style bits together, whichever control changed. The edit goes
// straight into pas_, so loading a scheme afterwards discards it unless WriteScheme was called.
void TOptionsColorsPage::AttributeEdited() {
  if (filling_) return;
  QListWidgetItem* item = lvAttributes->currentItem();
  TSynHighlighterAttributes* a = item ? pas_->FindAttribute(S(item->text())) : nullptr;
  if (!a) return;
  a->SetForeground(cbForeCombo->currentData().toInt());
  a->SetBackground(cbBackColor->currentData().toInt());
  // The boxes become one bit set: Bold and Underline ticked give fsBold | fsUnderline.
  a->SetStyle(static_cast<uint8_t>((CheckBoxBold->isChecked() ? fsBold : 0) | (CheckBoxItalic->isChecked() ? fsItalic : 0) |
                                   (CheckBoxUnderline->isChecked() ? fsUnderline : 0) |
                                   (CheckBoxStrikeOut->isChecked() ? fsStrikeOut : 0)));
}

void TOptionsColorsPage::Load(const TIdeOptions& o) {
  {
    // The signal is blocked so that the scheme is loaded once, by the call below. That call is
    // needed anyway when the box already holds this name and no signal would come.
    const QSignalBlocker b(cbColorScheme);
    cbColorScheme->setEditText(Q(FilterSchemeName(o.ColorScheme)));
  }
  SchemeChanged(cbColorScheme->currentText());
}

// Passes on the name only; the colours are saved by WriteScheme.
void TOptionsColorsPage::Store(TIdeOptions& o) const { o.ColorScheme = S(cbColorScheme->currentText()); }

// Saves the edited colours under the current name in the user's folder, so changes to a shipped
// scheme from a separate program folder become the user's own copy. Nothing is written for an
// invalid name.
void TOptionsColorsPage::WriteScheme() const {
  const std::string scheme = S(cbColorScheme->currentText());
  // Only a scheme name that is an identifier becomes a file name.
  if (IsValidSchemeName(scheme)) WriteColorScheme(SchemeFilePath(store_.ConfigDir, scheme), *pas_);
}

void TOptionsColorsPage::TakeHighlighter() {
  // The adapter shares pas_ with this page, so the sample is drawn from the attributes being
  // edited.
  lexer_ = new TSynLexerAdapter(std::shared_ptr<TSynCustomHighlighter>(pas_), SynEdit1);
  SynEdit1->setLexer(lexer_);
}

void TOptionsColorsPage::ShowEditorSettings(const TEditorSettings& settings) {
  // Must come before the margins are set to 0, because it can give margin 0 a width for line
  // numbers.
  ApplyEditorSettings(*SynEdit1, settings);
  // The sample shows text only: no numbers, no marks.
  SynEdit1->setMarginWidth(0, 0);
  // Margin 1 is the symbol margin, which QScintilla shows by default.
  SynEdit1->setMarginWidth(1, 0);
}

void TOptionsColorsPage::ShowSample() {
  SynEdit1->setText(kSample);
  SynEdit1->setReadOnly(true);
}

// The scanners' callbacks capture this page, so they must be dropped while it still exists.
void TOptionsColorsPage::StopSchemeScans() { scanners_.clear(); }
