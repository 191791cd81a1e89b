/*
 * Builds the preferences dialog, loads the stored options into its controls and writes them back
 * on Apply or OK. A tree on the left picks one of eight stacked pages; LoadControls fills them,
 * and Options, Templates and Tools read the controls back for Apply, which writes the files. One
 * Pascal scanner, pas_, is shared by the sample editor and the template editor, so an attribute
 * edited on the colours page shows in both. The flag filling_ is set while code fills controls, so
 * that their change handlers do not take it for input by the user. The pages have to exist before
 * LoadControls runs, and the scheme scanners must be gone before the dialog's controls are.
 */
#include "dlgOptons.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ColorScheme.h"
#include "FindFiles.h"
#include "SynLexerAdapter.h"
#include "OptionsStore.h"
#include "Paths.h"
#include "Prompter.h"
#include "QtMainThread.h"
#include "SynHighlighterPas.h"
#include "ToolsFile.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The index of a caption is also the index of its page in the stack, so this order has to match
// the list of pages made in the constructor. The texts matter as well: the constructor,
// HelpKeyword and ShowPage compare them.
const char* const kPageCaptions[] = {"Editor", "Colors", "Alpha Blending", "AutoCorrect", "AutoComplete",
                                     "Tools", "Search Path", "Output"};

const char* const kMacros[] = {"%HEX_FILE_NAME", "%UNIT_FILE_NAME", "%PROJECT_FILE_NAME", "%ASM_FILE_NAME",
                               "%LIST_FILE_NAME", "%CHIP_NAME", "%CLOCK", "%ROW", "%COLUMN", "%WORD_AT_CURSOR"};

// Values are stored as 0x00BBGGRR, with red in the lowest byte: Maroon is 0x000080 and Navy
// 0x800000. "Default" has to stay first, because the editor settings dialog drops entry 0 from its
// edge colour box to get rid of it.
const std::pair<const char*, int32_t> kColours[] = {
    {"Default", clNone},     {"Black", 0x000000},   {"Maroon", 0x000080}, {"Green", 0x008000},
    {"Olive", 0x008080},     {"Navy", 0x800000},    {"Purple", 0x800080}, {"Teal", 0x808000},
    {"Gray", 0x808080},      {"Silver", 0xC0C0C0},  {"Red", 0x0000FF},    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},    {"Blue", 0xFF0000},    {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},     {"Cream", 0xF0FBFF},   {"Sky Blue", 0xF0CAA6}};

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

// Each entry carries its colour value as item data, which is what SelectColour searches and what
// the handlers read back; the name is for display. The entry for clNone gets a transparent swatch,
// since it stands for no colour of its own.
void FillColourBox(QComboBox* box) {
  for (const auto& [name, value] : kColours) {
    QPixmap swatch(14, 14);
    swatch.fill(value == clNone ? QColor(Qt::transparent) : ColorFromBgr(value, Qt::white));
    box->addItem(QIcon(swatch), name, value);
  }
}

// Makes the box show any value, also one outside the fixed list: such a value is appended as an
// entry named by its hexadecimal digits, padded to six. For example 0x00A0FF is not found, so
// "$00A0FF" is added at the end and selected. The entry stays in the box, so the same value is
// found the next time.
void SelectColour(QComboBox* box, int32_t value) {
  int i = box->findData(value);
  if (i < 0) {
    box->addItem(QString("$%1").arg(static_cast<uint32_t>(value), 6, 16, QChar('0')).toUpper(), value);
    i = box->count() - 1;
  }
  box->setCurrentIndex(i);
}

QTableWidgetItem* Cell(const QString& text) { return new QTableWidgetItem(text); }

// The dialog of editor settings behind "&Open options dialog...": every setting of the
// sample editor on the page "Options", the key map on the page "Keystrokes".
bool EditEditorSettings(QWidget* parent, TEditorSettings& s) {
  // The controls are filled from `s` and read back after OK, so Cancel returns false with `s`
  // untouched. The dialog lives on the stack and owns its controls, and the lambdas below may
  // therefore use them for as long as exec runs.
  QDialog d(parent);
  d.setObjectName("dlgEditorSettings");
  d.setWindowTitle("Editor Options");
  auto* tabs = new QTabWidget(&d);
  tabs->setObjectName("EditorOptionsTabs");
  auto* general = new QWidget(tabs);
  general->setObjectName("PageOptions");
  auto* form = new QFormLayout;
  auto* font = new QFontComboBox(&d);
  font->setObjectName("FontName");
  font->setCurrentFont(QFont(Q(s.FontName)));
  // The box shows the family the system draws the stored name with ("Courier New" may show
  // as another family): the stored name stays unless the user picks another font.
  const QString shownFamily = font->currentFont().family();
  // The range is set before the value, because a spin box clamps to the range it has at that
  // moment, by default 0 to 99: an undo depth of 1000 set first would end up as 99. A stored value
  // outside the range is clamped too, so a font size of 4 shows as 6 and OK stores 6.
  auto spin = [&](const char* name, int lo, int hi, int value) {
    auto* b = new QSpinBox(&d);
    b->setObjectName(name);
    b->setRange(lo, hi);
    b->setValue(value);
    return b;
  };
  auto combo = [&](const char* name, const QStringList& items, int index) {
    auto* c = new QComboBox(&d);
    c->setObjectName(name);
    c->addItems(items);
    c->setCurrentIndex(index);
    return c;
  };
  auto* size = spin("FontSize", 6, 72, s.FontSize);
  auto* tab = spin("TabWidth", 1, 64, s.TabWidth);
  auto* edge = spin("RightEdge", 0, 1000, s.RightEdge);
  auto* edgeColour = new QComboBox(&d);
  edgeColour->setObjectName("RightEdgeColor");
  FillColourBox(edgeColour);
  edgeColour->removeItem(0);  // "Default": the edge always has a colour
  SelectColour(edgeColour, s.RightEdgeColor);
  auto* undo = spin("MaxUndo", 0, 100000, s.MaxUndo);
  auto* scroll = spin("MaxScrollWidth", 1, 100000, s.MaxScrollWidth);
  auto* spacing = spin("ExtraLineSpacing", 0, 40, s.ExtraLineSpacing);
  const QStringList carets = {"Vertical line", "Horizontal line", "Half block", "Block"};
  // The clamp keeps a stored number outside the list from leaving the box with no selection, which
  // would read back as -1. A stored 7 shows as entry 3, "Block", and a stored -2 as entry 0.
  auto* insertCaret = combo("InsertCaret", carets, std::clamp(s.InsertCaret, 0, 3));
  auto* overwriteCaret = combo("OverwriteCaret", carets, std::clamp(s.OverwriteCaret, 0, 3));
  auto* selection = combo("SelectionMode", {"Normal", "Columns", "Lines"}, std::clamp(s.SelectionMode, 0, 2));
  form->addRow("&Font:", font);
  form->addRow("Font &size:", size);
  form->addRow("&Tab width:", tab);
  form->addRow("&Right edge:", edge);
  form->addRow("Right edge &colour:", edgeColour);
  form->addRow("&Undo depth:", undo);
  form->addRow("Scroll &width (columns):", scroll);
  form->addRow("&Extra line spacing:", spacing);
  form->addRow("Insert &caret:", insertCaret);
  form->addRow("&Overwrite caret:", overwriteCaret);
  form->addRow("Se&lection mode:", selection);
  auto check = [&](const char* name, const QString& text, bool on) {
    auto* c = new QCheckBox(text, &d);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
  };
  auto* insert = check("InsertMode", "&Insert mode", s.InsertMode);
  auto* wrap = check("WordWrap", "&Word wrap", s.WordWrap);
  // The box is ticked when both switches are on, and this starting state is kept for the
  // comparison after OK. With the gutter visible but its numbers off the box starts unticked, and
  // leaving it so keeps that pair as it was stored.
  const bool gutterShown = s.GutterVisible && s.GutterShowLineNumbers;
  auto* gutter = check("Gutter", "&Line numbers in the gutter", gutterShown);
  auto* wantTabs = check("WantTabs", "Tab &key inserts a tab", s.WantTabs);
  auto* wantReturns = check("WantReturns", "Enter key &breaks the line", s.WantReturns);
  auto* options = new QGroupBox("&Options", &d);
  auto* grid = new QGridLayout(options);
  std::vector<std::pair<QCheckBox*, uint32_t>> boxes;
  int n = 0;
  // Makes one box per named option and remembers its bit, so that OK can rebuild the bit set. The
  // caption is the name without its first two characters, so a name needs at least two. The boxes
  // fill two columns: the fifth one, n = 4, lands in row 2, column 0.
  for (const auto& [name, bit] : EditorOptionNames()) {
    auto* c = check(name.c_str(), Q(name.substr(2)), s.Options & bit);
    grid->addWidget(c, n / 2, n % 2);
    boxes.emplace_back(c, bit);
    ++n;
  }
  auto* switches = new QGridLayout;
  switches->addWidget(insert, 0, 0);
  switches->addWidget(wrap, 0, 1);
  switches->addWidget(gutter, 1, 0);
  switches->addWidget(wantTabs, 1, 1);
  switches->addWidget(wantReturns, 2, 0);
  auto* gv = new QVBoxLayout(general);
  gv->addLayout(form);
  gv->addLayout(switches);
  gv->addWidget(options);
  tabs->addTab(general, "Options");

  // The key map: a command and its key per row.
  auto* keysPage = new QWidget(tabs);
  keysPage->setObjectName("PageKeystrokes");
  auto* keys = new QTableWidget(0, 2, keysPage);
  keys->setObjectName("Keystrokes");
  keys->setHorizontalHeaderLabels({"Command", "Keys"});
  keys->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  keys->verticalHeader()->hide();
  keys->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The combo box shows the command's text but carries its name as data, and the name is what OK
  // reads. findData gives -1 for a command that is not in the list, and the max turns that into
  // row 0, so the box has a selection in any case.
  auto addRow = [keys](const TEditorKeystroke& k) {
    const int row = keys->rowCount();
    keys->insertRow(row);
    auto* command = new QComboBox(keys);
    for (const auto& [name, text] : EditorCommands()) command->addItem(Q(text), Q(name));
    command->setCurrentIndex(std::max(0, command->findData(Q(k.Command))));
    keys->setCellWidget(row, 0, command);
    keys->setItem(row, 1, new QTableWidgetItem(Q(k.Keys)));
  };
  // Replaces the whole table. Setting the row count to 0 also deletes the combo boxes placed in
  // the cells, so nothing is left over from the previous list.
  auto fill = [keys, addRow](const std::vector<TEditorKeystroke>& list) {
    keys->setRowCount(0);
    for (const TEditorKeystroke& k : list) addRow(k);
  };
  fill(s.Keystrokes);
  auto* addKey = new QPushButton("&Add", keysPage);
  addKey->setObjectName("AddKeystroke");
  auto* removeKey = new QPushButton("&Remove", keysPage);
  removeKey->setObjectName("RemoveKeystroke");
  auto* resetKeys = new QPushButton("&Default keys", keysPage);
  resetKeys->setObjectName("DefaultKeystrokes");
  // The new row starts with the first command and an empty key, and the key cell opens for typing
  // at once. A row left with an empty key is still passed through ParseEditorKeystroke on OK,
  // which decides whether it is kept.
  QObject::connect(addKey, &QPushButton::clicked, keys, [keys, addRow] {
    addRow({EditorCommands().front().first, ""});
    keys->setCurrentCell(keys->rowCount() - 1, 1);
    keys->editItem(keys->item(keys->rowCount() - 1, 1));
  });
  QObject::connect(removeKey, &QPushButton::clicked, keys, [keys] {
    if (keys->currentRow() >= 0) keys->removeRow(keys->currentRow());
  });
  // Changes the table alone; the default keys reach the settings when the dialog is accepted.
  QObject::connect(resetKeys, &QPushButton::clicked, keys, [fill] { fill(DefaultEditorKeystrokes()); });
  auto* keyButtons = new QHBoxLayout;
  keyButtons->addWidget(addKey);
  keyButtons->addWidget(removeKey);
  keyButtons->addStretch();
  keyButtons->addWidget(resetKeys);
  auto* kv = new QVBoxLayout(keysPage);
  kv->addWidget(new QLabel("Keys are written as \"Ctrl+Z\", \"Shift+Alt+Backspace\", \"F3\".", keysPage));
  kv->addWidget(keys, 1);
  kv->addLayout(keyButtons);
  tabs->addTab(keysPage, "Keystrokes");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  auto* v = new QVBoxLayout(&d);
  v->addWidget(tabs, 1);
  v->addWidget(buttons);
  if (d.exec() != QDialog::Accepted) return false;
  if (font->currentFont().family() != shownFamily) s.FontName = S(font->currentFont().family());
  s.FontSize = size->value();
  s.TabWidth = tab->value();
  s.RightEdge = edge->value();
  s.RightEdgeColor = edgeColour->currentData().toInt();
  s.MaxUndo = undo->value();
  s.MaxScrollWidth = scroll->value();
  s.ExtraLineSpacing = spacing->value();
  s.InsertCaret = insertCaret->currentIndex();
  s.OverwriteCaret = overwriteCaret->currentIndex();
  s.SelectionMode = selection->currentIndex();
  s.InsertMode = insert->isChecked();
  s.WordWrap = wrap->isChecked();
  // One box stands for two stored switches: they change only when the box does.
  if (gutter->isChecked() != gutterShown) s.GutterVisible = s.GutterShowLineNumbers = gutter->isChecked();
  s.WantTabs = wantTabs->isChecked();
  s.WantReturns = wantReturns->isChecked();
  // Starts from zero because the loop can only add bits: without this line an option that the user
  // has just switched off would stay on.
  s.Options = 0;
  for (const auto& [c, bit] : boxes)
    if (c->isChecked()) s.Options |= bit;
  // Rows whose key names no shortcut are left out.
  s.Keystrokes.clear();
  for (int row = 0; row < keys->rowCount(); ++row) {
    const auto* command = qobject_cast<QComboBox*>(keys->cellWidget(row, 0));
    const QTableWidgetItem* key = keys->item(row, 1);
    TEditorKeystroke k;
    // The parser takes one text of the form name=keys, so the two cells are joined first: a
    // command name and "Ctrl+Z" become the name followed by "=Ctrl+Z". `k` is fresh for each row,
    // so nothing carries over from the row before.
    if (command && key && ParseEditorKeystroke(S(command->currentData().toString() + "=" + key->text()), k))
      s.Keystrokes.push_back(k);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- creation

TfrmOptionsDlg::TfrmOptionsDlg(TOptionsStore& store, QWidget* parent)
    : QDialog(parent), store_(store), pas_(std::make_shared<TSynPasSyn>()) {
  setObjectName("frmOptionsDlg");
  setWindowTitle("Preferences");
  // Gives the shared scanner its starting colours before any page or lexer uses it. LoadControls
  // later reads the stored scheme over them.
  ResetHighlighter();

  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setFixedWidth(150);
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");
  // A braced list is evaluated from left to right, so the pages are created in the order written.
  // They must stand in the order of kPageCaptions, since the loop below names page i after caption
  // i and the tree opens pages by that index.
  const std::vector<QWidget*> pages = {MakeEditorPage(),       MakeColorsPage(), MakeAlphaPage(),
                                       MakeAutoCorrectPage(),  MakeAutoCompletePage(),
                                       MakeToolsPage(),        MakeSearchPathPage(), MakeOutputPage()};
  for (size_t i = 0; i < pages.size(); ++i) {
    // The object name is "Page" and the caption without its spaces, so "Alpha Blending" gives
    // "PageAlphaBlending".
    pages[i]->setObjectName(QString("Page%1").arg(kPageCaptions[i]).remove(' '));
    // F1 on these pages asks for the colours' help, wherever the key is handled.
    if (QString(kPageCaptions[i]) == "Colors" || QString(kPageCaptions[i]) == "AutoCorrect" ||
        QString(kPageCaptions[i]) == "AutoComplete")
      pages[i]->setProperty("HelpKeyword", "Colors");
    PageControl1->addWidget(pages[i]);
  }
  // "Search Path" is the one caption that gets a parent item. Both the parent "Project" and its
  // child carry the same page index, 6, so that clicking either of them opens the search path
  // page.
  QTreeWidgetItem* project = nullptr;
  for (int i = 0; i < 8; ++i) {
    const QString caption = kPageCaptions[i];
    if (caption == "Search Path") {
      project = new QTreeWidgetItem(TreeView1, QStringList{"Project"});
      project->setData(0, Qt::UserRole, i);
      new QTreeWidgetItem(project, QStringList{caption});
      project->child(0)->setData(0, Qt::UserRole, i);
    } else {
      (new QTreeWidgetItem(TreeView1, QStringList{caption}))->setData(0, Qt::UserRole, i);
    }
  }
  // The stack follows the tree through the index stored in the item. The item is null when the
  // tree loses its current item, and then the page stays as it is.
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) PageControl1->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
  });
  // The dialog's own keyword follows its page, for F1 on a control without one of its own.
  connect(PageControl1, &QStackedWidget::currentChanged, this, [this] { setProperty("HelpKeyword", HelpKeyword()); });

  JvXPButton1 = new QPushButton("OK", this);
  JvXPButton1->setObjectName("JvXPButton1");
  JvXPButton1->setDefault(true);
  JvXPButton2 = new QPushButton("Cancel", this);
  JvXPButton2->setObjectName("JvXPButton2");
  JvXPButton3 = new QPushButton("A&pply", this);
  JvXPButton3->setObjectName("JvXPButton3");
  connect(JvXPButton1, &QPushButton::clicked, this, &QDialog::accept);
  connect(JvXPButton2, &QPushButton::clicked, this, &QDialog::reject);
  // Writes everything and leaves the dialog open. OK reaches the same method through done, which
  // also catches and reports an exception.
  connect(JvXPButton3, &QPushButton::clicked, this, [this] { Apply(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(JvXPButton1);
  buttons->addWidget(JvXPButton2);
  buttons->addWidget(JvXPButton3);
  auto* body = new QHBoxLayout;
  body->addWidget(TreeView1);
  body->addWidget(PageControl1, 1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(body, 1);
  v->addLayout(buttons);

  // Creation: the stored state, the highlighter on both editors, the scheme scan, the
  // option bits, the tools.
  LoadControls(store_.Options);
  // Each lexer is a child of its editor and shares ownership of the scanner, so the scanner lives
  // as long as the last of the dialog and the two lexers. Both editors therefore colour their text
  // from one set of attributes.
  lexer_ = new TSynLexerAdapter(std::shared_ptr<TSynCustomHighlighter>(pas_), SynEdit1);
  SynEdit1->setLexer(lexer_);
  lexer2_ = new TSynLexerAdapter(std::shared_ptr<TSynCustomHighlighter>(pas_), SynEdit2);
  SynEdit2->setLexer(lexer2_);
  // Comes after setLexer, because the settings' font also becomes the base font of the lexer's
  // styles. It comes before the margin widths are set, because the settings deal with margin 0
  // themselves and would otherwise have the last word.
  ApplyEditorSettings(*SynEdit1, editor_);
  // The sample shows text only: no numbers, no marks.
  SynEdit1->setMarginWidth(0, 0);
  SynEdit1->setMarginWidth(1, 0);
  SynEdit1->setText(kSample);
  SynEdit1->setReadOnly(true);
  StartSchemeScan();
  flags_ = ComputeOptionFlags(Options());
  ReadToolsIni();
  // Selecting the first item runs the handler connected above and so puts the tree and the stack
  // on the same page.
  TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
  UpdateEnabled();
  // Enter presses OK wherever the focus is: a button that keeps the focus after its own
  // dialog closed ("Open options dialog...", "Browse...") must not take over as the default.
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b != JvXPButton1) b->setAutoDefault(false);
  resize(760, 520);
}

TfrmOptionsDlg::~TfrmOptionsDlg() {
  // The scanners go first: none may report into a half-destroyed dialog.
  scanners_.clear();
  // Both editors let go of their lexers while all of these objects still exist, before the child
  // widgets are destroyed.
  SynEdit1->setLexer(nullptr);
  SynEdit2->setLexer(nullptr);
}

// Creates a box whose object name is the key of a stored option and records it in checks_. That
// list is what LoadControls and Options walk, so a box made here is loaded and saved without
// further code, while one made directly, such as "Bold" on the colours page, is not. A component
// that OptionCheckBoxes does not list gets an empty caption.
QCheckBox* TfrmOptionsDlg::MakeCheck(const char* component, QWidget* parent) {
  QString caption;
  for (const TOptionCheckBox& b : OptionCheckBoxes())
    if (QString(b.Component) == component) caption = b.Caption;
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(component);
  checks_.push_back(c);
  return c;
}

// Finds a box by its option key, or gives null for a name that MakeCheck was not called with.
// UpdateEnabled and LoadControls use the result without a test, so the boxes they ask for,
// "CheckBox11" and "CheckBox5", have to be made by the pages.
QCheckBox* TfrmOptionsDlg::Check(const QString& component) const {
  for (QCheckBox* c : checks_)
    if (c->objectName() == component) return c;
  return nullptr;
}

QWidget* TfrmOptionsDlg::MakeEditorPage() {
  auto* page = new QWidget(this);
  auto* reload = new QGroupBox("&Reload modified files", page);
  reload->setObjectName("RadioGroup1");
  auto* rl = new QHBoxLayout(reload);
  const char* items[] = {"A&sk", "&Always", "&Never"};
  for (int i = 0; i < 3; ++i) {
    // Radio buttons with the same parent exclude one another, so no button group is needed. The
    // index i is the stored ReloadIndex: 0 asks, 1 reloads and 2 does not.
    RadioGroup1[i] = new QRadioButton(items[i], reload);
    RadioGroup1[i]->setObjectName(QString("RadioGroup1_%1").arg(i));
    rl->addWidget(RadioGroup1[i]);
  }
  auto* save = new QGroupBox("&Auto Save", page);
  auto* sg = new QGridLayout(save);
  QCheckBox* autoSave = MakeCheck("CheckBox11", save);
  JvSpinEdit1 = new QSpinBox(save);
  JvSpinEdit1->setObjectName("JvSpinEdit1");
  // A stored interval outside 1 to 60 is clamped as it is loaded, so 0 minutes becomes 1, and
  // Options returns the clamped number.
  JvSpinEdit1->setRange(1, 60);
  intervalLabel_ = new QLabel("&Timeout Interval:", save);
  intervalLabel_->setBuddy(JvSpinEdit1);
  minutesLabel_ = new QLabel("minutes", save);
  QCheckBox* backup = MakeCheck("CheckBox15", save);
  // The box cannot be clicked but is still in checks_, so its stored value is loaded and written
  // back unchanged. The same holds for the other boxes that are disabled on this page and on the
  // output page.
  backup->setEnabled(false);
  sg->addWidget(autoSave, 0, 0, 1, 3);
  sg->addWidget(intervalLabel_, 1, 0);
  sg->addWidget(JvSpinEdit1, 1, 1);
  sg->addWidget(minutesLabel_, 1, 2);
  sg->addWidget(backup, 2, 0, 1, 3);
  connect(autoSave, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  auto* hl = new QGroupBox("&Highlighter", page);
  auto* hv = new QVBoxLayout(hl);
  hv->addWidget(MakeCheck("CheckBox12", hl));
  hv->addWidget(MakeCheck("CheckBox14", hl));
  auto* proj = new QGroupBox("Proje&ct Files", page);
  auto* pv = new QVBoxLayout(proj);
  pv->addWidget(MakeCheck("CheckBox2", proj));
  pv->addWidget(MakeCheck("CheckBox3", proj));
  QCheckBox* bp = MakeCheck("CheckBox4", proj);
  QCheckBox* bm = MakeCheck("CheckBox16", proj);
  bp->setEnabled(false);
  bm->setEnabled(false);
  pv->addWidget(bp);
  pv->addWidget(bm);
  auto* ed = new QGroupBox("&Editor Options", page);
  auto* ev = new QHBoxLayout(ed);
  ev->addWidget(new QLabel("Use options dialog to set advanced editor options", ed), 1);
  JvXPButton4 = new QPushButton("&Open options dialog...", ed);
  JvXPButton4->setObjectName("JvXPButton4");
  ev->addWidget(JvXPButton4);
  connect(JvXPButton4, &QPushButton::clicked, this, [this] { OpenEditorOptions(); });
  auto* grid = new QGridLayout(page);
  grid->addWidget(reload, 0, 0, 1, 2);
  grid->addWidget(save, 1, 0);
  grid->addWidget(hl, 1, 1);
  grid->addWidget(proj, 2, 0, 1, 2);
  grid->addWidget(ed, 3, 0, 1, 2);
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* TfrmOptionsDlg::MakeToolsPage() {
  auto* page = new QWidget(this);
  ToolsListView = new QTreeWidget(page);
  ToolsListView->setObjectName("ToolsListView");
  ToolsListView->setHeaderLabels({"Name", "Path", "ShortCut"});
  ToolsListView->setRootIsDecorated(false);
  ToolsListView->setColumnWidth(0, 140);
  ToolsListView->setColumnWidth(1, 260);
  auto edit = [page](const char* name) {
    auto* e = new QLineEdit(page);
    e->setObjectName(name);
    return e;
  };
  Edit2 = edit("Edit2");
  Edit3 = edit("Edit3");
  Edit4 = edit("Edit4");
  Edit5 = edit("Edit5");
  JvComboBox1 = new QComboBox(page);
  JvComboBox1->setObjectName("JvComboBox1");
  for (const char* m : kMacros) JvComboBox1->addItem(m);
  JvXPButton5 = new QPushButton("&Insert", page);
  JvXPButton5->setObjectName("JvXPButton5");
  btnAddTool = new QPushButton("&Add...", page);
  btnAddTool->setObjectName("actAddTool");
  btnRemoveTool = new QPushButton("&Remove", page);
  btnRemoveTool->setObjectName("actRemoveTool");
  auto* form = new QFormLayout;
  auto row = [&](const char* label, QWidget* w) {
    auto* l = new QLabel(label, page);
    l->setBuddy(w);
    form->addRow(l, w);
  };
  row("&Path:", Edit2);
  auto* params = new QHBoxLayout;
  params->addWidget(Edit3, 1);
  params->addWidget(JvComboBox1);
  params->addWidget(JvXPButton5);
  auto* pl = new QLabel("Para&meters:", page);
  pl->setBuddy(Edit3);
  form->addRow(pl, params);
  row("&Name:", Edit4);
  row("&Shortcut:", Edit5);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnAddTool);
  buttons->addWidget(btnRemoveTool);
  auto* v = new QVBoxLayout(page);
  v->addWidget(ToolsListView, 1);
  v->addLayout(form);
  v->addLayout(buttons);

  // A row of this list is also the index of the tool in tools_, so rows must not be sorted or
  // moved without moving the entries too. Without a current item SelectTool gets -1 and leaves the
  // edits alone.
  connect(ToolsListView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    SelectTool(item ? ToolsListView->indexOfTopLevelItem(item) : -1);
    UpdateEnabled();
  });
  auto selected = [this] { return ToolsListView->currentItem() ? ToolsListView->indexOfTopLevelItem(ToolsListView->currentItem()) : -1; };
  // A path typed by the user also proposes the tool's name: "/opt/flash.tool.sh" gives
  // "flash.tool", as the base name runs up to the last dot. Setting Edit4 runs its own handler,
  // which stores the name and updates the first column. While filling_ is set nothing happens, so
  // showing a tool does not replace its stored name.
  connect(Edit2, &QLineEdit::textChanged, this, [this, selected](const QString& text) {
    if (filling_) return;
    Edit4->setText(QFileInfo(text).completeBaseName());
    if (const int r = selected(); r >= 0) {
      tools_[r].FileName = S(text);
      ToolsListView->topLevelItem(r)->setText(1, text);
    }
  });
  connect(Edit3, &QLineEdit::textChanged, this, [this, selected](const QString& text) {
    if (const int r = selected(); r >= 0 && !filling_) tools_[r].Parameters = S(text);
  });
  connect(Edit4, &QLineEdit::textChanged, this, [this, selected](const QString& text) {
    if (const int r = selected(); r >= 0 && !filling_) {
      tools_[r].Name = S(text);
      ToolsListView->topLevelItem(r)->setText(0, text);
    }
  });
  // textEdited comes from typing and not from setText, so turning the text into capitals here does
  // not call the handler again. setText moves the cursor to the end, so its position is saved and
  // put back; otherwise a change in the middle of the text would jump. The shortcut is tried
  // without a message, since it may be half typed.
  connect(Edit5, &QLineEdit::textEdited, this, [this, selected](const QString& text) {
    const int pos = Edit5->cursorPosition();
    Edit5->setText(text.toUpper());
    Edit5->setCursorPosition(pos);
    if (const int r = selected(); r >= 0) SetToolShortcut(r, false);
  });
  // Leaving the field or pressing Enter ends the typing, and an unusable shortcut is now reported
  // and cleared.
  connect(Edit5, &QLineEdit::editingFinished, this, [this, selected] {
    if (const int r = selected(); r >= 0) SetToolShortcut(r, true);
  });
  connect(JvXPButton5, &QPushButton::clicked, this, [this] { InsertMacro(); });
  connect(btnAddTool, &QPushButton::clicked, this, [this] { AddTool(); });
  connect(btnRemoveTool, &QPushButton::clicked, this, [this] { RemoveTool(); });
  return page;
}

QWidget* TfrmOptionsDlg::MakeSearchPathPage() {
  auto* page = new QWidget(this);
  SearchPathListView = new QTreeWidget(page);
  SearchPathListView->setObjectName("SearchPathListView");
  SearchPathListView->setHeaderLabels({"Path"});
  SearchPathListView->setRootIsDecorated(false);
  // New rows slot into the sort order, and SearchPaths reads them as shown, so the order in which
  // paths were added is not kept.
  SearchPathListView->setSortingEnabled(true);
  SearchPathListView->sortByColumn(0, Qt::AscendingOrder);
  btnAddSearchPath = new QPushButton("&Add...", page);
  btnAddSearchPath->setObjectName("actAddSearchPath");
  btnRemoveSearchPath = new QPushButton("&Remove", page);
  btnRemoveSearchPath->setObjectName("actRemoveSearchPath");
  btnPurgeInvalidPaths = new QPushButton("P&urge Invalid Paths", page);
  btnPurgeInvalidPaths->setObjectName("actPurgeInvalidPaths");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QLabel("NOTE: Search path is specific for each project.", page), 1);
  buttons->addWidget(btnAddSearchPath);
  buttons->addWidget(btnRemoveSearchPath);
  buttons->addWidget(btnPurgeInvalidPaths);
  auto* v = new QVBoxLayout(page);
  v->addWidget(SearchPathListView, 1);
  v->addLayout(buttons);
  connect(SearchPathListView, &QTreeWidget::currentItemChanged, this, [this] { UpdateEnabled(); });
  connect(btnAddSearchPath, &QPushButton::clicked, this, [this] { AddSearchPath(); });
  connect(btnRemoveSearchPath, &QPushButton::clicked, this, [this] { RemoveSearchPath(); });
  connect(btnPurgeInvalidPaths, &QPushButton::clicked, this, [this] { PurgeInvalidPaths(); });
  return page;
}

QWidget* TfrmOptionsDlg::MakeColorsPage() {
  auto* page = new QWidget(this);
  cbColorScheme = new QComboBox(page);
  cbColorScheme->setObjectName("cbColorScheme");
  cbColorScheme->setEditable(true);
  cbColorScheme->setInsertPolicy(QComboBox::NoInsert);
  cbColorScheme->setMinimumWidth(180);
  // The dialog has to notice when the scheme name loses the focus, because a new scheme joins the
  // list at that moment. The inner line edit gets the focus events, so the filter goes on it and
  // not on the combo box.
  cbColorScheme->lineEdit()->installEventFilter(this);
  JvXPButton11 = new QPushButton("&New Scheme", page);
  JvXPButton11->setObjectName("JvXPButton11");
  JvXPButton12 = new QPushButton("&Delete", page);
  JvXPButton12->setObjectName("JvXPButton12");
  lvAttributes = new QListWidget(page);
  lvAttributes->setObjectName("lvAttributes");
  // The list is sorted by name, so a row number is not the scanner's attribute index. The
  // attribute is therefore looked up by the item's text.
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
      // Moves the cursor back by the number of characters dropped. If "my-scheme" is filtered to
      // "myscheme" with the cursor at 3, just after the dash, the text shrinks from 9 to 8 and the
      // cursor goes to 2. setEditText raises this signal again with the filtered text, and that
      // inner call runs SchemeChanged, hence the return.
      const int pos = cbColorScheme->lineEdit()->cursorPosition() - static_cast<int>(text.size() - clean.size());
      cbColorScheme->setEditText(clean);
      cbColorScheme->lineEdit()->setCursorPosition(std::max(0, pos));
      return;
    }
    SchemeChanged(clean);
  });
  // Picking the entry that is already shown changes no text, so editTextChanged stays silent; this
  // signal still comes and reads the scheme again.
  connect(cbColorScheme, &QComboBox::activated, this, [this](int) { SchemeChanged(cbColorScheme->currentText()); });
  connect(JvXPButton11, &QPushButton::clicked, this, [this] { NewScheme(); });
  connect(JvXPButton12, &QPushButton::clicked, this, [this] { DeleteScheme(); });
  connect(lvAttributes, &QListWidget::currentRowChanged, this, [this] { AttributeSelected(); });
  // Both kinds of control share one handler, which writes all the properties of the attribute
  // together. Filling the controls from code raises the same signals, and filling_ tells the two
  // cases apart.
  for (QComboBox* c : {cbForeCombo, cbBackColor})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { AttributeEdited(); });
  for (QCheckBox* c : {CheckBoxBold, CheckBoxItalic, CheckBoxUnderline, CheckBoxStrikeOut})
    connect(c, &QCheckBox::toggled, this, [this] { AttributeEdited(); });
  return page;
}

QWidget* TfrmOptionsDlg::MakeAutoCorrectPage() {
  auto* page = new QWidget(this);
  QCheckBox* enable = MakeCheck("CheckBox5", page);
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
  connect(enable, &QCheckBox::toggled, this, [this](bool on) {
    CorrectValuesListEditor->setEnabled(on);
    CorrectValuesListEditor->setStyleSheet(on ? "" : "QTableWidget { background: #D4D0C8; }");
  });
  // Shows the current row in the two edits below the table. A cell may have no item, and the row
  // is -1 when nothing is current; both give empty edits.
  connect(CorrectValuesListEditor, &QTableWidget::currentCellChanged, this, [this](int row) {
    const QSignalBlocker b1(LabeledEdit1), b2(LabeledEdit2);
    auto text = [&](int c) { auto* i = CorrectValuesListEditor->item(row, c); return i ? i->text() : QString(); };
    LabeledEdit1->setText(row >= 0 ? text(0) : QString());
    LabeledEdit2->setText(row >= 0 ? text(1) : QString());
  });
  for (int c = 0; c < 2; ++c) {
    QLineEdit* e = c == 0 ? LabeledEdit1 : LabeledEdit2;
    connect(e, &QLineEdit::textEdited, this, [this, c](const QString& text) {
      const int row = CorrectValuesListEditor->currentRow();
      // The table owns its items: setItem deletes the old cell and takes over the new one. Without
      // a current row the typed text goes nowhere.
      if (row >= 0) CorrectValuesListEditor->setItem(row, c, Cell(text));
    });
  }
  connect(JvXPButton13, &QPushButton::clicked, this, [this] { AddCorrection(); });
  connect(JvXPButton14, &QPushButton::clicked, this, [this] { RemoveCorrection(); });
  return page;
}

QWidget* TfrmOptionsDlg::MakeAutoCompletePage() {
  auto* page = new QWidget(this);
  AutoCompleteListEditor = new QTableWidget(0, 2, page);
  AutoCompleteListEditor->setObjectName("AutoCompleteListEditor");
  AutoCompleteListEditor->setHorizontalHeaderLabels({"key word", "description"});
  AutoCompleteListEditor->horizontalHeader()->setStretchLastSection(true);
  AutoCompleteListEditor->setColumnWidth(0, 150);
  AutoCompleteListEditor->setSelectionBehavior(QAbstractItemView::SelectRows);
  AutoCompleteListEditor->setSelectionMode(QAbstractItemView::SingleSelection);
  // The table is changed through the fields below it and not in place, so the text of a row is
  // written by the handlers of those fields.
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
  QCheckBox* enable = MakeCheck("CheckBox1", page);
  // The hidden box stays in checks_, so the stored option still passes through the dialog
  // unchanged.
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
  connect(AutoCompleteListEditor, &QTableWidget::currentCellChanged, this, [this] { TemplateSelected(); });
  for (int c = 0; c < 2; ++c) {
    QLineEdit* e = c == 0 ? LabeledEdit3 : LabeledEdit4;
    connect(e, &QLineEdit::textEdited, this, [this, c](const QString& text) {
      const int row = AutoCompleteListEditor->currentRow();
      if (row >= 0) AutoCompleteListEditor->setItem(row, c, Cell(text));
    });
  }
  connect(SynEdit2, &QsciScintilla::textChanged, this, [this] { TemplateCodeChanged(); });
  connect(JvXPButton15, &QPushButton::clicked, this, [this] { AddTemplate(); });
  connect(JvXPButton16, &QPushButton::clicked, this, [this] { RemoveTemplate(); });
  return page;
}

QWidget* TfrmOptionsDlg::MakeOutputPage() {
  auto* page = new QWidget(this);
  auto* as = new QGroupBox("&Assembly output", page);
  auto* av = new QVBoxLayout(as);
  for (const char* c : {"CheckBox6", "CheckBox8", "CheckBox9", "CheckBox10", "CheckBox13"}) {
    QCheckBox* b = MakeCheck(c, as);
    b->setEnabled(false);
    av->addWidget(b);
  }
  auto* ls = new QGroupBox("&List output", page);
  auto* lv = new QVBoxLayout(ls);
  QCheckBox* list = MakeCheck("CheckBox7", ls);
  list->setEnabled(false);
  lv->addWidget(list);
  lv->addWidget(MakeCheck("CBSourceLines", ls));
  auto* v = new QVBoxLayout(page);
  v->addWidget(as);
  v->addWidget(ls);
  v->addStretch();
  return page;
}

QWidget* TfrmOptionsDlg::MakeAlphaPage() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  // A panel docked in the main window is part of that window, which no platform draws
  // see-through in parts: say so rather than seem to do nothing.
  auto* note = new QLabel(
      "Transparency applies to a panel while it floats as a window of its own (and needs a desktop "
      "that composes windows). A panel docked in the main window stays opaque.",
      page);
  note->setObjectName("AlphaNote");
  note->setWordWrap(true);
  v->addWidget(note);
  const char* groups[3] = {"Project Setup", "Messages", "Code Explorer"};
  const char* boxes[3] = {"CheckBoxProjectSetup", "CheckBoxMessages", "CheckBoxCodeExplorer"};
  const char* sliders[3] = {"JvSliderProjectSetup", "JvSliderMessages", "JvSliderCodeExplorer"};
  for (int i = 0; i < 3; ++i) {
    auto* g = new QGroupBox(groups[i], page);
    auto* h = new QHBoxLayout;
    QCheckBox* c = MakeCheck(boxes[i], g);
    Sliders[i] = new QSlider(Qt::Horizontal, g);
    Sliders[i]->setObjectName(sliders[i]);
    Sliders[i]->setRange(0, 100);
    auto* gv = new QVBoxLayout(g);
    gv->addLayout(h);
    AlphaDocked[i] = new QLabel(g);
    AlphaDocked[i]->setObjectName(QString("AlphaDocked%1").arg(QString(groups[i]).remove(' ')));
    AlphaDocked[i]->setWordWrap(true);
    AlphaDocked[i]->setStyleSheet("color: #7a4b00;");
    gv->addWidget(AlphaDocked[i]);
    h->addWidget(c);
    h->addWidget(Sliders[i], 1);
    // Runs while the slider moves or the box is toggled, so the panel's opacity is shown live and
    // not first on Apply. The index i is captured by value and doubles as the TAlphaWindow value,
    // so the three names above have to stand in the order of that enum. Without an OnAlpha
    // callback the controls still keep their values.
    auto apply = [this, i, c] {
      if (OnAlpha) OnAlpha(static_cast<TAlphaWindow>(i), AlphaOpacity(c->isChecked(), Sliders[i]->value()));
    };
    connect(Sliders[i], &QSlider::valueChanged, this, apply);
    connect(c, &QCheckBox::toggled, this, apply);
    v->addWidget(g);
  }
  v->addStretch();
  return page;
}

// ---------------------------------------------------------------- values

void TfrmOptionsDlg::LoadControls(const TIdeOptions& o) {
  // Each button is checked when its index equals the stored one.
  for (int i = 0; i < 3; ++i) RadioGroup1[i]->setChecked(o.ReloadIndex == i);
  // The editor settings have no controls on the pages. They are held in editor_, changed by
  // OpenEditorOptions and handed back by Options.
  editor_ = o.Editor;
  JvSpinEdit1->setValue(o.AutoSaveMinutes);
  CorrectValuesListEditor->setRowCount(0);
  for (const auto& [from, to] : o.AutoCorrect) {
    const int r = CorrectValuesListEditor->rowCount();
    CorrectValuesListEditor->insertRow(r);
    CorrectValuesListEditor->setItem(r, 0, Cell(Q(from)));
    CorrectValuesListEditor->setItem(r, 1, Cell(Q(to)));
  }
  {
    // The blocker keeps the edit from calling SchemeChanged itself; the explicit call below loads
    // the scheme once, also when the text was the same as before.
    const QSignalBlocker b(cbColorScheme);
    cbColorScheme->setEditText(Q(FilterSchemeName(o.ColorScheme)));
  }
  SchemeChanged(cbColorScheme->currentText());
  for (QCheckBox* c : checks_) {
    // With signals blocked, loading does not change a panel's opacity or enable controls halfway
    // through. What the handlers would have enabled is done by hand: the correction table just
    // below, and the auto-save controls by UpdateEnabled at the end of SetSearchPaths.
    const QSignalBlocker b(c);
    c->setChecked(o.Checked(S(c->objectName())));
  }
  CorrectValuesListEditor->setEnabled(Check("CheckBox5")->isChecked());
  for (int i = 0; i < 3; ++i) {
    const QSignalBlocker b(Sliders[i]);
    Sliders[i]->setValue(o.AlphaPosition[i]);
  }
  SetSearchPaths(o.SearchPaths);
}

TIdeOptions TfrmOptionsDlg::Options() const {
  TIdeOptions o;
  // Stays -1 when none of the three buttons is checked.
  o.ReloadIndex = -1;
  for (int i = 0; i < 3; ++i)
    if (RadioGroup1[i]->isChecked()) o.ReloadIndex = i;
  o.Editor = editor_;
  o.AutoSaveMinutes = JvSpinEdit1->value();
  for (int r = 0; r < CorrectValuesListEditor->rowCount(); ++r) {
    auto text = [&](int c) { auto* i = CorrectValuesListEditor->item(r, c); return i ? S(i->text()) : std::string(); };
    o.AutoCorrect.emplace_back(text(0), text(1));
  }
  o.ColorScheme = S(cbColorScheme->currentText());
  for (QCheckBox* c : checks_) o.SetChecked(S(c->objectName()), c->isChecked());
  for (int i = 0; i < 3; ++i) o.AlphaPosition[i] = Sliders[i]->value();
  // When KeptSearchPaths is set, its paths are returned as they are and the rows of the list are
  // ignored, including the filtering of standard paths below.
  if (KeptSearchPaths) {
    o.SearchPaths = *KeptSearchPaths;
    return o;
  }
  // Paths that belong to the standard set are left out, so they are not stored as the project's
  // own. Both sides get a trailing separator before they are compared, so "/lib/avr" and
  // "/lib/avr/" count as the same folder.
  for (const std::string& p : SearchPaths()) {
    bool standard = false;
    for (const std::string& s : StandardSearchPaths)
      if (platform::SameText(platform::IncludeTrailingSeparator(s), platform::IncludeTrailingSeparator(p))) standard = true;
    if (!standard) o.SearchPaths.push_back(p);
  }
  return o;
}

// Joins each row's two cells with the code kept beside the table: entry r of templateCode_ belongs
// to row r. A row without an entry gets empty code.
std::vector<TCodeTemplate> TfrmOptionsDlg::Templates() const {
  std::vector<TCodeTemplate> out;
  for (int r = 0; r < AutoCompleteListEditor->rowCount(); ++r) {
    auto text = [&](int c) { auto* i = AutoCompleteListEditor->item(r, c); return i ? S(i->text()) : std::string(); };
    out.push_back({text(0), text(1), r < static_cast<int>(templateCode_.size()) ? templateCode_[r] : std::string()});
  }
  return out;
}

std::vector<TTool> TfrmOptionsDlg::Tools() const {
  // Rows fill tools_ from index 0 without gaps, so the first n entries are exactly the ones on
  // show. The limit keeps the copy within kMaxTools entries.
  const int n = std::min(ToolsListView->topLevelItemCount(), kMaxTools);
  return std::vector<TTool>(tools_.begin(), tools_.begin() + n);
}

std::vector<std::string> TfrmOptionsDlg::SearchPaths() const {
  std::vector<std::string> out;
  for (int i = 0; i < SearchPathListView->topLevelItemCount(); ++i) out.push_back(S(SearchPathListView->topLevelItem(i)->text(0)));
  return out;
}

// Replaces all templates and rebuilds templateCode_ alongside the rows, one entry for each, which
// the other template methods rely on. No row is made current here; PrepareShow picks the first one
// and so fills the fields.
void TfrmOptionsDlg::SetTemplates(const std::vector<TCodeTemplate>& templates) {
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

void TfrmOptionsDlg::SetSearchPaths(const std::vector<std::string>& paths) {
  // Blank entries are skipped, though a path that is kept goes in untrimmed. The colours come
  // after the rows, since new items start with the default colour, and UpdateEnabled then counts
  // the rows for the purge button.
  SearchPathListView->clear();
  for (const std::string& p : paths)
    if (!platform::Trim(p).empty()) new QTreeWidgetItem(SearchPathListView, QStringList{Q(p)});
  PaintSearchRows();
  UpdateEnabled();
}

void TfrmOptionsDlg::UpdateAlphaNotes() {
  for (int i = 0; i < 3; ++i) {
    // Without an IsDocked callback no panel counts as docked, and the notes stay hidden.
    const bool docked = IsDocked && IsDocked(static_cast<TAlphaWindow>(i));
    AlphaDocked[i]->setText(docked ? "Docked now: this panel stays opaque until it floats." : QString());
    AlphaDocked[i]->setVisible(docked);
  }
}

void TfrmOptionsDlg::PrepareShow() {
  // Brings the dialog up to date before it is shown, for what can change between two showings:
  // which panels are docked and what Tools.ini holds. The tools are read again from the file and
  // replace the rows the page had.
  UpdateAlphaNotes();
  TreeView1->expandAll();
  if (AutoCompleteListEditor->rowCount() > 0) AutoCompleteListEditor->setCurrentCell(0, 0);
  FillAttributes();
  ReadToolsIni();
  UpdateEnabled();
}

// Run after each change of a selection, of the auto-save box or of the number of rows, as Qt does
// not tie these controls together itself.
void TfrmOptionsDlg::UpdateEnabled() {
  const bool autoSave = Check("CheckBox11")->isChecked();
  intervalLabel_->setEnabled(autoSave);
  JvSpinEdit1->setEnabled(autoSave);
  minutesLabel_->setEnabled(autoSave);
  btnRemoveTool->setEnabled(ToolsListView->currentItem() != nullptr);
  btnRemoveSearchPath->setEnabled(SearchPathListView->currentItem() != nullptr);
  btnPurgeInvalidPaths->setEnabled(SearchPathListView->topLevelItemCount() > 0);
}

// ---------------------------------------------------------------- apply

void TfrmOptionsDlg::Apply() {
  // Override cursors form a stack, so each way out must take off exactly one. The catch block does
  // it before it throws on, so the normal cursor is back when done shows the error.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    const std::string scheme = S(cbColorScheme->currentText());
    // Only a scheme name that is an identifier becomes a file name.
    if (IsValidSchemeName(scheme)) WriteColorScheme(SchemeFilePath(store_.ConfigDir, scheme), *pas_);
    WriteToolsFile(store_.UserFile("Tools.ini"), Tools());
    SaveCodeTemplates(store_.UserFile("AutoComplete.act"), Templates());  // a failure does not stop the apply
    // Taken from the controls once, so the panels, the flags and the stored file all get the same
    // values. The opacity is sent again for all three panels, which covers one whose controls were
    // not touched.
    const TIdeOptions o = Options();
    for (int i = 0; i < 3; ++i)
      if (OnAlpha) OnAlpha(static_cast<TAlphaWindow>(i), AlphaOpacity(o.AlphaEnabled(static_cast<TAlphaWindow>(i)), o.AlphaPosition[i]));
    flags_ = ComputeOptionFlags(o);
    SaveIdeOptions(store_.UserFile("options.ini"), o);
    // Set last, so it stays as it was when one of the steps above throws. Files written before the
    // exception keep their new contents.
    applied_ = true;
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

void TfrmOptionsDlg::done(int result) {
  // OK and Cancel both end here, through accept and reject. Only an accepted result applies the
  // options. An exception derived from std::exception is shown to the user, and the dialog closes
  // with the accepted result all the same.
  if (result == QDialog::Accepted) {
    try {
      Apply();
    } catch (const std::exception& e) {
      Prompter().Error(e.what());
    }
  }
  QDialog::done(result);
}

// ---------------------------------------------------------------- pages and help

void TfrmOptionsDlg::ShowPage(const QString& caption) {
  // Walks the whole tree, children included, so "Search Path" is found below "Project". Making the
  // item current switches the stack through the tree's handler; a caption that is not there
  // changes nothing.
  QTreeWidgetItemIterator it(TreeView1);
  for (; *it; ++it)
    if ((*it)->text(0) == caption) {
      TreeView1->setCurrentItem(*it);
      return;
    }
}

// Goes by the page and not by the tree item, so the answer is "Search Path" also when "Project" is
// selected.
QString TfrmOptionsDlg::CurrentPage() const { return kPageCaptions[PageControl1->currentIndex()]; }

// Gives an empty keyword for a page without help of its own. The three names must agree with those
// in the constructor, which marks the pages themselves in the same way.
QString TfrmOptionsDlg::HelpKeyword() const {
  const QString page = CurrentPage();
  return page == "Colors" || page == "AutoCorrect" || page == "AutoComplete" ? "Colors" : QString();
}

void TfrmOptionsDlg::keyPressEvent(QKeyEvent* event) {
  // F1 with a modifier goes on to the base class. Plain F1 ends here even when no OnHelp callback
  // is set.
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    if (OnHelp) OnHelp(HelpKeyword());
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TfrmOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
  // The event is only watched: it still goes on to the line edit, which needs it for its own loss
  // of focus.
  if (watched == cbColorScheme->lineEdit() && event->type() == QEvent::FocusOut) SchemeFocusLost();
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- colour schemes

void TfrmOptionsDlg::StartSchemeScan() {
  // The shipped schemes and the user's own.
  std::vector<std::string> roots = {store_.ExeDir};
  // The second folder is scanned when it differs from the first, otherwise each scheme would be
  // listed twice. The trailing separators make two spellings of one folder compare equal.
  if (platform::IncludeTrailingSeparator(store_.ConfigDir) != platform::IncludeTrailingSeparator(store_.ExeDir))
    roots.push_back(store_.ConfigDir);
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    auto scanner = std::make_unique<TFindFiles>(QtMainThreadPost());
    scanner->FileTypes = "*.col";
    scanner->SearchFolder = root;
    scanner->FileFound = [this](const std::string& path) {
      const QString name = QFileInfo(Q(path)).completeBaseName();
      // Adding the first item to an empty combo box makes it current and puts its name in the
      // edit, so the text is saved and put back. The blocker keeps both changes from loading a
      // scheme while the user may be typing.
      const QSignalBlocker b(cbColorScheme);
      const QString text = cbColorScheme->currentText();
      cbColorScheme->addItem(name);
      cbColorScheme->setEditText(text);
    };
    scanner->Finished = [this](TFindFiles*) { --schemeScans_; };
    // Counted before the scan starts, so a scan that finishes quickly cannot lower the counter
    // before it was raised.
    ++schemeScans_;
    scanner->StartScan();
    // The vector owns the scanner. The callbacks hold a plain pointer to the dialog, which is why
    // the destructor empties the vector first.
    scanners_.push_back(std::move(scanner));
  }
}

QStringList TfrmOptionsDlg::SchemeNames() const {
  QStringList out;
  for (int i = 0; i < cbColorScheme->count(); ++i) out << cbColorScheme->itemText(i);
  return out;
}

void TfrmOptionsDlg::ResetHighlighter() {
  // Copies the attributes of a newly made scanner over the shared one instead of replacing it,
  // since both lexers hold on to that object. On top of that "Assembler" becomes bold red:
  // 0x0000FF is red in this byte order. The attribute is used without a test, so the scanner must
  // have one of that name.
  CopyAttributes(TSynPasSyn(), *pas_);
  TSynHighlighterAttributes* assembler = pas_->FindAttribute("Assembler");
  assembler->SetForeground(0x0000FF);
  assembler->SetStyle(fsBold);
}

void TfrmOptionsDlg::SchemeChanged(const QString& name) {
  // A scheme shows over the plain colours, not over the one shown before: what it does not
  // name must not be written into it on Apply.
  const std::string file = FindSchemeFile(store_.ConfigDir, store_.ExeDir, S(name));
  // A name without a file leaves the colours as they are, so a new scheme starts out from the one
  // on show. This also runs for each character typed, and a half-typed name does not wipe the
  // colours.
  if (!file.empty()) {
    ResetHighlighter();
    ReadColorScheme(file, *pas_);
  }
  FillAttributes();
  // Remembered for SchemeFocusLost, which adds this name to the list.
  currentScheme_ = name;
}

void TfrmOptionsDlg::SchemeFocusLost() {
  if (!newSchemePending_) return;
  // MatchFixedString ignores case, so a name that differs from a listed one in capitals alone is
  // not added again. An invalid name, such as an empty one, is not added either; the pending flag
  // is cleared in each case.
  if (cbColorScheme->findText(currentScheme_, Qt::MatchFixedString) < 0 && IsValidSchemeName(S(currentScheme_))) {
    const QSignalBlocker b(cbColorScheme);
    cbColorScheme->addItem(currentScheme_);
    cbColorScheme->setEditText(currentScheme_);
  }
  newSchemePending_ = false;
}

void TfrmOptionsDlg::NewScheme() {
  std::vector<std::string> names;
  for (const QString& n : SchemeNames()) names.push_back(S(n));
  const std::string name = NextNewSchemeName(names);
  if (name.empty()) {
    Prompter().Error("Too many schemes(100)");
    return;
  }
  // Changing the text runs SchemeChanged, which records the proposed name as the current one. It
  // is not in the list yet: the user can still edit it, and SchemeFocusLost adds whatever it has
  // become. The file is written on Apply.
  cbColorScheme->setEditText(Q(name));
  cbColorScheme->setFocus();
  newSchemePending_ = true;
}

void TfrmOptionsDlg::DeleteScheme() {
  const QString name = cbColorScheme->currentText();
  if (IsSystemScheme(S(name))) {
    Prompter().Warning("Cannot erase system section.");
    return;
  }
  if (!IsValidSchemeName(S(name))) return;  // never a path
  if (!Prompter().YesNo("Are you sure that you want to delete " + name + "?")) return;
  // The path is built from the configuration folder, so when the program folder is a different
  // one, a scheme shipped there keeps its file.
  const std::string file = SchemeFilePath(store_.ConfigDir, S(name));
  if (platform::FileExists(file)) QFile::remove(Q(file));
  // The name leaves the list, and the default scheme takes its place, so the next apply
  // does not write the deleted scheme again.
  for (int i = cbColorScheme->count() - 1; i >= 0; --i)
    if (cbColorScheme->itemText(i).compare(name, Qt::CaseInsensitive) == 0) cbColorScheme->removeItem(i);
  // Setting the text runs SchemeChanged, which loads the default scheme's colours when its file is
  // found.
  cbColorScheme->setEditText(Q(kDefaultScheme));
}

void TfrmOptionsDlg::FillAttributes() {
  // Rebuilds the list and keeps the selection by name, since clear drops the items; a name that is
  // gone falls back to row 0. Clearing and selecting would each raise the row signal, so it is
  // blocked, and AttributeSelected is called once when the list is complete.
  const QString current = lvAttributes->currentItem() ? lvAttributes->currentItem()->text() : QString();
  const QSignalBlocker b(lvAttributes);
  lvAttributes->clear();
  for (int i = 0; i < pas_->AttrCount(); ++i) lvAttributes->addItem(Q(pas_->Attribute(i)->Name()));
  const auto found = lvAttributes->findItems(current, Qt::MatchExactly);
  lvAttributes->setCurrentRow(found.isEmpty() ? 0 : lvAttributes->row(found.first()));
  AttributeSelected();
}

void TfrmOptionsDlg::AttributeSelected() {
  QListWidgetItem* item = lvAttributes->currentItem();
  TSynHighlighterAttributes* a = item ? pas_->FindAttribute(S(item->text())) : nullptr;
  if (!a) return;
  // Without the flag each control set here would run AttributeEdited, which writes all the
  // controls back. The first SelectColour would then store the new foreground together with the
  // background and style of the attribute shown before.
  filling_ = true;
  SelectColour(cbForeCombo, a->Foreground());
  SelectColour(cbBackColor, a->Background());
  CheckBoxBold->setChecked(a->Style() & fsBold);
  CheckBoxItalic->setChecked(a->Style() & fsItalic);
  CheckBoxUnderline->setChecked(a->Style() & fsUnderline);
  CheckBoxStrikeOut->setChecked(a->Style() & fsStrikeOut);
  filling_ = false;
}

void TfrmOptionsDlg::AttributeEdited() {
  if (filling_) return;
  QListWidgetItem* item = lvAttributes->currentItem();
  TSynHighlighterAttributes* a = item ? pas_->FindAttribute(S(item->text())) : nullptr;
  if (!a) return;
  // Writes into the shared scanner, so the sample is recoloured at once, while the scheme file
  // waits for Apply. With "Bold" and "Underline" ticked the style is fsBold | fsUnderline, and the
  // two other terms add 0.
  a->SetForeground(cbForeCombo->currentData().toInt());
  a->SetBackground(cbBackColor->currentData().toInt());
  a->SetStyle(static_cast<uint8_t>((CheckBoxBold->isChecked() ? fsBold : 0) | (CheckBoxItalic->isChecked() ? fsItalic : 0) |
                                   (CheckBoxUnderline->isChecked() ? fsUnderline : 0) |
                                   (CheckBoxStrikeOut->isChecked() ? fsStrikeOut : 0)));
}

// ---------------------------------------------------------------- tools

void TfrmOptionsDlg::ReadToolsIni() {
  filling_ = true;
  ToolsListView->clear();
  filling_ = false;
  // The array is emptied together with the list, so slots beyond the tools read from the file do
  // not keep old entries.
  tools_ = {};
  const std::vector<TTool> tools = ReadToolsFile(store_.UserFile("Tools.ini"));
  for (size_t i = 0; i < tools.size(); ++i) {
    // The entry goes into tools_ before its row is selected, because the selection handler reads
    // it from there to fill the edits. Each tool is selected in turn, so the last one is left
    // current with its values in the fields.
    tools_[i] = tools[i];
    AddToolRow(tools_[i]);
    const int row = static_cast<int>(i);
    filling_ = true;
    ToolsListView->setCurrentItem(ToolsListView->topLevelItem(row));
    filling_ = false;
    SelectTool(row);
    for (int a = 0; a <= row; ++a)
      if (QAction* act = ToolAction ? ToolAction(a) : nullptr) act->setVisible(true);
    // ToolAction is optional, and it may give null for a slot. With an action, the stored shortcut
    // starts working in the main window at once.
    if (QAction* act = ToolAction ? ToolAction(row) : nullptr)
      act->setShortcut(QKeySequence(Q(ShortCutToText(tools_[row].ShortCut))));
  }
  UpdateEnabled();
}

// Adds the row and nothing else: the caller has to have stored the tool under the same index in
// tools_. A file that exists shows its own icon, any other path the general file icon.
void TfrmOptionsDlg::AddToolRow(const TTool& tool) {
  auto* item = new QTreeWidgetItem(ToolsListView, QStringList{Q(tool.Name), Q(tool.FileName), Q(ShortCutToText(tool.ShortCut))});
  const QFileInfo info(Q(tool.FileName));
  item->setIcon(0, info.exists() ? QFileIconProvider().icon(info) : QFileIconProvider().icon(QFileIconProvider::File));
}

void TfrmOptionsDlg::SelectTool(int row) {
  // Also takes the -1 that the list gives for no selection, and then leaves the fields as they
  // are.
  if (row < 0 || row >= kMaxTools) return;
  const TTool& t = tools_[row];
  // Stops the handler of the path field from proposing a name and overwriting the stored one while
  // the fields are filled. A field that already shows the right text is skipped, since setText
  // would move its cursor to the end.
  filling_ = true;
  auto set = [](QLineEdit* e, const QString& text) {
    if (e->text() != text) e->setText(text);
  };
  set(Edit2, Q(t.FileName));
  set(Edit3, Q(t.Parameters));
  set(Edit4, Q(t.Name));
  set(Edit5, Q(ShortCutToText(t.ShortCut)).toUpper());
  filling_ = false;
}

void TfrmOptionsDlg::SetToolShortcut(int row, bool report) {
  // Reads the shortcut from the field, checks it and gives it to both the tool and its action. An
  // empty field gives code 0 without an error and so removes the shortcut. With `report` false an
  // unusable text changes nothing and the earlier shortcut stays; with `report` true it is
  // announced and the shortcut is cleared.
  const QString text = Edit5->text().trimmed();
  uint16_t code = TextToShortCut(S(text));
  QAction* action = ToolAction ? ToolAction(row) : nullptr;
  const QKeySequence key(Q(ShortCutToText(code)));
  // A shortcut that another command of the main window already has cannot be set.
  bool clash = false;
  // Looks through all actions below the same parent, leaving out the tool's own, which would
  // otherwise clash with itself. Without an action or a code there is nothing to compare.
  if (action && code)
    for (QAction* other : action->parent() ? action->parent()->findChildren<QAction*>() : QList<QAction*>())
      if (other != action && other->shortcut() == key) clash = true;
  if (clash || (!code && !text.isEmpty())) {
    if (!report) return;  // still being typed
    code = 0;
    Prompter().Error("Invalid shortcut.");
  }
  tools_[row].ShortCut = code;
  ToolsListView->topLevelItem(row)->setText(2, Q(ShortCutToText(code)));
  // `key` was made before the code could be set to 0, so the code decides here whether the action
  // gets it or an empty sequence.
  if (action) action->setShortcut(code ? key : QKeySequence());
}

void TfrmOptionsDlg::AddTool() {
  if (ToolsListView->topLevelItemCount() >= kMaxTools) {
    Prompter().Warning("Only five tools are currently supported");
    return;
  }
  // Asked before anything is changed: a cancelled file dialog gives an empty name, and the
  // selected tool stays as it was.
  const QString file = Prompter().OpenFileName("Open", QString(), "Application (*)");
  if (file.isEmpty()) return;
  {
    // Drops the selection without running its handler. From here until the new row is selected the
    // field handlers find no row, so nothing can be written into the tool that was current.
    const QSignalBlocker b(ToolsListView);
    ToolsListView->setCurrentItem(nullptr);
  }
  for (QLineEdit* e : {Edit2, Edit3, Edit4, Edit5}) {
    const QSignalBlocker b(e);
    e->clear();
  }
  // The number of rows before the insertion is the next free slot; with two tools on show the new
  // one gets index 2. The slot is reset before its row is made and selected, as SelectTool reads
  // it.
  const int row = ToolsListView->topLevelItemCount();
  tools_[row] = TTool();
  AddToolRow(tools_[row]);
  ToolsListView->setCurrentItem(ToolsListView->topLevelItem(row));
  Edit2->setText(file);  // fills the name too
  for (int a = 0; a <= row; ++a)
    if (QAction* act = ToolAction ? ToolAction(a) : nullptr) act->setVisible(true);
  tools_[row].FileName = S(Edit2->text());
  tools_[row].Parameters = S(Edit3->text());
  tools_[row].Name = S(Edit4->text());
  // The shortcut field is empty at this point, so this clears the shortcut of the tool and of its
  // action without a message.
  SetToolShortcut(row, true);
  UpdateEnabled();
}

void TfrmOptionsDlg::RemoveTool() {
  QTreeWidgetItem* item = ToolsListView->currentItem();
  if (!item) return;
  const int row = ToolsListView->indexOfTopLevelItem(item);
  // Closes the gap so that row and index keep matching: with five slots, removing row 1 copies 2
  // to 1, 3 to 2 and 4 to 3, and the line below empties slot 4. This comes before the row is
  // deleted, and the selection handler then reads entries that are already in place.
  for (int i = row; i + 1 < kMaxTools; ++i) tools_[i] = tools_[i + 1];
  tools_[kMaxTools - 1] = TTool();
  {
    // Deleting the current item makes another one current, which would run the selection handler
    // in the middle of the removal.
    const QSignalBlocker b(ToolsListView);
    delete item;
  }
  if (ToolsListView->topLevelItemCount() > 0) {
    // The deletion may have left the last row current already, and selecting it again would raise
    // no signal. Going through null first makes it a change, so the fields are filled from the
    // moved entries.
    ToolsListView->setCurrentItem(nullptr);
    ToolsListView->setCurrentItem(ToolsListView->topLevelItem(ToolsListView->topLevelItemCount() - 1));
  } else {
    filling_ = true;
    for (QLineEdit* e : {Edit2, Edit3, Edit4, Edit5}) e->clear();
    filling_ = false;
  }
  UpdateEnabled();
}

void TfrmOptionsDlg::InsertMacro() {
  // Appends to the end of the parameters, wherever the cursor is, with a space in between: "-v"
  // becomes "-v %ROW". setText raises textChanged, so the handler of Edit3 stores the new text in
  // the selected tool.
  Edit3->setText(Edit3->text() + " " + JvComboBox1->currentText());
  Edit3->setFocus();
}

// ---------------------------------------------------------------- search path

void TfrmOptionsDlg::PaintSearchRows() {
  // Shows folders that do not exist in grey. The disk is asked for each row on each call, so a
  // folder created in the meantime turns to the normal colour the next time a path is added or the
  // list is set.
  for (int i = 0; i < SearchPathListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = SearchPathListView->topLevelItem(i);
    const bool exists = QFileInfo(item->text(0)).isDir();
    item->setForeground(0, exists ? palette().color(QPalette::WindowText) : QColor(0xC0, 0xC0, 0xC0));
  }
}

void TfrmOptionsDlg::AddSearchPath() {
  QTreeWidgetItem* item = SearchPathListView->currentItem();
  const QString folder = Prompter().FolderName("Browse for folder", item ? item->text(0) : QString());
  if (folder.isEmpty()) return;
  // The tree view takes ownership of the new item. The separator at the end gives folders added
  // here one common form.
  new QTreeWidgetItem(SearchPathListView, QStringList{Q(platform::IncludeTrailingSeparator(S(folder)))});
  PaintSearchRows();
  UpdateEnabled();
}

void TfrmOptionsDlg::RemoveSearchPath() {
  // Deleting an item takes it out of the tree, and deleting null does nothing, so an empty
  // selection needs no test.
  delete SearchPathListView->currentItem();
  UpdateEnabled();
}

void TfrmOptionsDlg::PurgeInvalidPaths() {
  // Goes from the last row to the first, because a deletion moves the later rows down by one:
  // going upwards, the row after each deleted one would be skipped.
  for (int i = SearchPathListView->topLevelItemCount() - 1; i >= 0; --i)
    if (!QFileInfo(SearchPathListView->topLevelItem(i)->text(0)).isDir()) delete SearchPathListView->topLevelItem(i);
  UpdateEnabled();
}

// ---------------------------------------------------------------- auto-correct

void TfrmOptionsDlg::AddCorrection() {
  const int r = CorrectValuesListEditor->rowCount();
  CorrectValuesListEditor->insertRow(r);
  CorrectValuesListEditor->setItem(r, 0, Cell(""));
  CorrectValuesListEditor->setItem(r, 1, Cell(""));
  // Making the new row current empties both edits, and with the focus on "Original" the user can
  // type at once; each key stroke goes into the row through the edit's handler.
  CorrectValuesListEditor->setCurrentCell(r, 0);
  LabeledEdit1->setFocus();
}

void TfrmOptionsDlg::RemoveCorrection() {
  const int row = CorrectValuesListEditor->currentRow();
  // Without a row to remove, the user is not asked.
  if (CorrectValuesListEditor->rowCount() == 0 || row < 0) return;
  if (!Prompter().YesNo("Remove selected item?")) return;
  CorrectValuesListEditor->removeRow(row);
}

// ---------------------------------------------------------------- templates

void TfrmOptionsDlg::TemplateSelected() {
  const int row = AutoCompleteListEditor->currentRow();
  // Setting the editor's text raises textChanged, and TemplateCodeChanged would write the text
  // straight back into the row; the flag prevents that. A row of -1 empties all three fields.
  filling_ = true;
  auto text = [&](int c) { auto* i = AutoCompleteListEditor->item(row, c); return i ? i->text() : QString(); };
  LabeledEdit3->setText(row >= 0 ? text(0) : QString());
  LabeledEdit4->setText(row >= 0 ? text(1) : QString());
  const std::string code = row >= 0 && row < static_cast<int>(templateCode_.size()) ? templateCode_[row] : std::string();
  // The editor gets plain line feeds, while the kept code goes through NormaliseTemplateCode on
  // its way back in TemplateCodeChanged.
  SynEdit2->setText(Q(code).replace("\r\n", "\n"));
  filling_ = false;
}

void TfrmOptionsDlg::TemplateCodeChanged() {
  const int row = AutoCompleteListEditor->currentRow();
  // Ignores text set by TemplateSelected and typing while no template is selected. The last test
  // keeps the index inside the vector.
  if (filling_ || row < 0 || row >= static_cast<int>(templateCode_.size())) return;
  templateCode_[row] = NormaliseTemplateCode(S(SynEdit2->text()));
}

void TfrmOptionsDlg::AddTemplate() {
  const int r = AutoCompleteListEditor->rowCount();
  AutoCompleteListEditor->insertRow(r);
  AutoCompleteListEditor->setItem(r, 0, Cell(""));
  AutoCompleteListEditor->setItem(r, 1, Cell(""));
  // The code has to be there before the row becomes current, because that signal runs
  // TemplateSelected, which reads entry r. In the other order the editor would come up empty
  // instead of with this text.
  templateCode_.push_back("{put your code here|}");
  AutoCompleteListEditor->setCurrentCell(r, 0);
}

void TfrmOptionsDlg::RemoveTemplate() {
  const int row = AutoCompleteListEditor->currentRow();
  if (row < 0 || row >= AutoCompleteListEditor->rowCount()) return;  // no template row: nothing
  if (!Prompter().YesNo("Remove selected item?")) return;
  // The entry goes before the row, so vector and table match again once the row is gone: removing
  // row 1 of three makes the old entry 2 the new entry 1, just as its row moves up. The call at
  // the end fills the fields from whichever row is current after that.
  if (row < static_cast<int>(templateCode_.size())) templateCode_.erase(templateCode_.begin() + row);
  AutoCompleteListEditor->removeRow(row);
  TemplateSelected();
}

// ---------------------------------------------------------------- editor settings

void TfrmOptionsDlg::OpenEditorOptions() {
  // The dialog works on a copy, so Cancel leaves editor_ as it was. After OK the new settings show
  // in the sample at once but are stored only by Apply, which gets them through Options.
  TEditorSettings s = editor_;
  if (!EditEditorSettings(this, s)) return;
  editor_ = s;
  ApplyEditorSettings(*SynEdit1, editor_);
  // The sample shows text only: no numbers, no marks.
  SynEdit1->setMarginWidth(0, 0);
  SynEdit1->setMarginWidth(1, 0);
}
