/*
 * Builds the page of editor preferences and the modal box for the advanced settings, and moves
 * their values between widgets and options. The page keeps a working copy of the editor settings
 * in editor_: Load fills it, the modal box edits a further copy that replaces it only on OK, and
 * Store hands it back. The tick boxes come from the shared TOptionChecks, so Load and Store here
 * leave their state alone. UpdateEnabled finds the auto-save box there by name and greys the
 * interval controls to match it.
 */
#include "OptionsEditorPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "OptionsPageKit.h"

using namespace options_kit;

namespace {

// The dialog of editor settings behind "&Open options dialog...": every setting of the
// sample editor on the page "Options", the key map on the page "Keystrokes".
bool EditEditorSettings(QWidget* parent, TEditorSettings& s) {
  // The box and its widgets live only for this call, and `s` is written only after OK, so Cancel
  // leaves the caller's settings as they were.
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
  auto spin = [&](const char* name, int lo, int hi, int value) {
    auto* b = new QSpinBox(&d);
    b->setObjectName(name);
    // The range has to come before the value: a new QSpinBox stops at 99, so a right edge of 120
    // set first would be cut to 99. A stored value outside the range is pulled to the nearest end,
    // such as a font size of 4 to 6.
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
  // A stored colour that is not in the list is added as an entry of its own, so opening the box
  // and pressing OK keeps it.
  SelectColour(edgeColour, s.RightEdgeColor);
  auto* undo = spin("MaxUndo", 0, 100000, s.MaxUndo);
  auto* scroll = spin("MaxScrollWidth", 1, 100000, s.MaxScrollWidth);
  auto* spacing = spin("ExtraLineSpacing", 0, 40, s.ExtraLineSpacing);
  const QStringList carets = {"Vertical line", "Horizontal line", "Half block", "Block"};
  // The clamp keeps a stored index on a real entry: 7 becomes 3 and -1 becomes 0. An index out of
  // range would leave the combo without a choice, and OK would then store -1.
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
  // The box is ticked only if both switches are on. With the gutter visible but its numbers off it
  // starts clear, and this starting state is kept so that OK can tell whether the user changed it.
  const bool gutterShown = s.GutterVisible && s.GutterShowLineNumbers;
  auto* gutter = check("Gutter", "&Line numbers in the gutter", gutterShown);
  auto* wantTabs = check("WantTabs", "Tab &key inserts a tab", s.WantTabs);
  auto* wantReturns = check("WantReturns", "Enter key &breaks the line", s.WantReturns);
  auto* options = new QGroupBox("&Options", &d);
  auto* grid = new QGridLayout(options);
  std::vector<std::pair<QCheckBox*, uint32_t>> boxes;
  int n = 0;
  // Each option bit gets one box, laid out in two columns: the sixth (n = 5) goes to row 2, column
  // 1. The caption drops the first two characters of the name, while the object name keeps them.
  // The pairs in `boxes` let OK turn the ticks back into bits.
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
  // `keys` is captured by value because copies of this lambda are stored in the button handlers
  // below.
  auto addRow = [keys](const TEditorKeystroke& k) {
    const int row = keys->rowCount();
    keys->insertRow(row);
    auto* command = new QComboBox(keys);
    for (const auto& [name, text] : EditorCommands()) command->addItem(Q(text), Q(name));
    // The combo shows the command's text and carries its name as data, which is what gets saved.
    // findData gives -1 for an unknown name, and max turns that into the first command.
    command->setCurrentIndex(std::max(0, command->findData(Q(k.Command))));
    keys->setCellWidget(row, 0, command);
    keys->setItem(row, 1, new QTableWidgetItem(Q(k.Keys)));
  };
  auto fill = [keys, addRow](const std::vector<TEditorKeystroke>& list) {
    // Emptying the table first makes "Default keys" replace the rows on show instead of adding to
    // them.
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
  QObject::connect(addKey, &QPushButton::clicked, keys, [keys, addRow] {
    // A new row starts with the first command and no key, and its key cell opens for typing at
    // once. If it stays empty, it is up to the parser on OK whether the row is kept.
    addRow({EditorCommands().front().first, ""});
    keys->setCurrentCell(keys->rowCount() - 1, 1);
    keys->editItem(keys->item(keys->rowCount() - 1, 1));
  });
  QObject::connect(removeKey, &QPushButton::clicked, keys, [keys] {
    // currentRow is -1 when no cell is current, as in an empty table.
    if (keys->currentRow() >= 0) keys->removeRow(keys->currentRow());
  });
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
  // exec blocks until the box closes. Everything below reads widgets that are still alive, since
  // `d` is destroyed only on return.
  if (d.exec() != QDialog::Accepted) return false;
  if (font->currentFont().family() != shownFamily) s.FontName = S(font->currentFont().family());
  s.FontSize = size->value();
  s.TabWidth = tab->value();
  s.RightEdge = edge->value();
  // The colour comes from the entry's data and not its caption, so listed and added colours are
  // read the same way.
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
  // The mask is rebuilt from zero, so it ends up holding just the bits whose boxes are ticked:
  // bits 1 and 4 ticked give 5.
  s.Options = 0;
  for (const auto& [c, bit] : boxes)
    if (c->isChecked()) s.Options |= bit;
  // Rows whose key names no shortcut are left out.
  s.Keystrokes.clear();
  // The list is rebuilt in row order. Two rows with the same key are both kept, as nothing here
  // compares rows.
  for (int row = 0; row < keys->rowCount(); ++row) {
    const auto* command = qobject_cast<QComboBox*>(keys->cellWidget(row, 0));
    const QTableWidgetItem* key = keys->item(row, 1);
    TEditorKeystroke k;
    // The command's name and the typed key are joined as "name=key", the form the parser takes,
    // and `k` is used only if parsing succeeds.
    if (command && key && ParseEditorKeystroke(S(command->currentData().toString() + "=" + key->text()), k))
      s.Keystrokes.push_back(k);
  }
  return true;
}

}  // namespace

// `checks` is kept by reference and must outlive the page. Boxes made through it are registered
// under their component names, which is how UpdateEnabled reaches one without a member for it.
TOptionsEditorPage::TOptionsEditorPage(TOptionChecks& checks, QWidget* parent) : QWidget(parent), checks_(checks) {
  QWidget* page = this;
  auto* reload = new QGroupBox("&Reload modified files", page);
  reload->setObjectName("RadioGroup1");
  auto* rl = new QHBoxLayout(reload);
  const char* items[] = {"A&sk", "&Always", "&Never"};
  // The buttons share a parent, so Qt lets only one be checked at a time. The position in the
  // array is the stored ReloadIndex.
  for (int i = 0; i < 3; ++i) {
    RadioGroup1[i] = new QRadioButton(items[i], reload);
    RadioGroup1[i]->setObjectName(QString("RadioGroup1_%1").arg(i));
    rl->addWidget(RadioGroup1[i]);
  }
  auto* save = new QGroupBox("&Auto Save", page);
  auto* sg = new QGridLayout(save);
  QCheckBox* autoSave = checks_.Make("CheckBox11", save);
  JvSpinEdit1 = new QSpinBox(save);
  JvSpinEdit1->setObjectName("JvSpinEdit1");
  JvSpinEdit1->setRange(1, 60);
  intervalLabel_ = new QLabel("&Timeout Interval:", save);
  intervalLabel_->setBuddy(JvSpinEdit1);
  minutesLabel_ = new QLabel("minutes", save);
  QCheckBox* backup = checks_.Make("CheckBox15", save);
  // A greyed box is still registered, so Find returns it like the others.
  backup->setEnabled(false);
  sg->addWidget(autoSave, 0, 0, 1, 3);
  sg->addWidget(intervalLabel_, 1, 0);
  sg->addWidget(JvSpinEdit1, 1, 1);
  sg->addWidget(minutesLabel_, 1, 2);
  sg->addWidget(backup, 2, 0, 1, 3);
  // OnChanged is looked up at each toggle, so it may be set after construction, and an empty one
  // is skipped. A toggle made by code reports here too, unless signals are blocked.
  connect(autoSave, &QCheckBox::toggled, this, [this] {
    if (OnChanged) OnChanged();
  });
  auto* hl = new QGroupBox("&Highlighter", page);
  auto* hv = new QVBoxLayout(hl);
  hv->addWidget(checks_.Make("CheckBox12", hl));
  hv->addWidget(checks_.Make("CheckBox14", hl));
  auto* proj = new QGroupBox("Proje&ct Files", page);
  auto* pv = new QVBoxLayout(proj);
  pv->addWidget(checks_.Make("CheckBox2", proj));
  pv->addWidget(checks_.Make("CheckBox3", proj));
  QCheckBox* bp = checks_.Make("CheckBox4", proj);
  QCheckBox* bm = checks_.Make("CheckBox16", proj);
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
  // The empty row 4 takes the spare height and keeps the groups together at the top.
  grid->setRowStretch(4, 1);
}

void TOptionsEditorPage::Load(const TIdeOptions& o) {
  // Qt will not uncheck the checked button of an exclusive group, so the change happens when the
  // new one is checked: going from 0 to 2, button 0 clears at i = 2. An index outside 0 to 2
  // checks nothing.
  for (int i = 0; i < 3; ++i) RadioGroup1[i]->setChecked(o.ReloadIndex == i);
  // Taking over the settings does not call OnEditorSettings. A caller that needs them after
  // loading reads EditorSettings().
  editor_ = o.Editor;
  JvSpinEdit1->setValue(o.AutoSaveMinutes);
}

void TOptionsEditorPage::Store(TIdeOptions& o) const {
  // -1 stands for no button checked.
  o.ReloadIndex = -1;
  for (int i = 0; i < 3; ++i)
    if (RadioGroup1[i]->isChecked()) o.ReloadIndex = i;
  o.Editor = editor_;
  o.AutoSaveMinutes = JvSpinEdit1->value();
}

void TOptionsEditorPage::UpdateEnabled() {
  // The result of Find is used without a null test, which relies on the constructor having made
  // "CheckBox11" through the same `checks_`.
  const bool autoSave = checks_.Find("CheckBox11")->isChecked();
  intervalLabel_->setEnabled(autoSave);
  JvSpinEdit1->setEnabled(autoSave);
  minutesLabel_->setEnabled(autoSave);
}

void TOptionsEditorPage::OpenEditorOptions() {
  // Editing a copy means Cancel changes nothing and sends no report. On OK editor_ is updated
  // before the callback, so a handler that calls EditorSettings() already sees the new values.
  TEditorSettings s = editor_;
  if (!EditEditorSettings(window(), s)) return;  // over the dialog, as its own box
  editor_ = s;
  if (OnEditorSettings) OnEditorSettings(editor_);
}
