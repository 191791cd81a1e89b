/*
 * Edits up to kMaxTools tools held in tools_, where entry i belongs to row i of the list.
 * Selecting a row copies its tool into the edit fields through SelectTool(), and typing in a field
 * writes back to the tool and its row. filling_ tells the two directions apart: while it is set,
 * changes to the path, parameters and name fields are not taken as edits. Shortcuts go through
 * SetToolShortcut(), which also sets them on the main window's action at once, while Tools() hands
 * out the edited tools.
 */
#include "OptionsToolsPage.h"

#include <QAction>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "OptionsPageKit.h"
#include "OptionsStore.h"
#include "Prompter.h"
#include "ToolsFile.h"

using namespace options_kit;

namespace {

const char* const kMacros[] = {"%HEX_FILE_NAME", "%UNIT_FILE_NAME", "%PROJECT_FILE_NAME", "%ASM_FILE_NAME",
                               "%LIST_FILE_NAME", "%CHIP_NAME", "%CLOCK", "%ROW", "%COLUMN", "%WORD_AT_CURSOR"};

}  // namespace

// Both `store` and `toolAction` are kept as references, so they must outlive the page. A temporary
// or a lambda passed directly as `toolAction` would dangle; in return, the owner may assign the
// function after the page is built.
TOptionsToolsPage::TOptionsToolsPage(const TOptionsStore& store, const std::function<QAction*(int row)>& toolAction,
                                     QWidget* parent)
    : QWidget(parent), store_(store), ToolAction(toolAction) {
  QWidget* page = this;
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

  connect(ToolsListView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // With no current item the row is -1, which SelectTool() ignores, so the fields keep their
    // text.
    SelectTool(item ? ToolsListView->indexOfTopLevelItem(item) : -1);
    Changed();
  });
  auto selected = [this] { return ToolsListView->currentItem() ? ToolsListView->indexOfTopLevelItem(ToolsListView->currentItem()) : -1; };
  connect(Edit2, &QLineEdit::textChanged, this, [this, selected](const QString& text) {
    if (filling_) return;
    // A new path also renames the tool: "/opt/flash.v2.sh" gives "flash.v2", as only the last
    // suffix is cut. Setting Edit4 runs its own handler, which stores the name and updates column
    // 0.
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
  connect(Edit5, &QLineEdit::textEdited, this, [this, selected](const QString& text) {
    const int pos = Edit5->cursorPosition();
    // setText() moves the cursor to the end, so its position is put back. It does not emit
    // textEdited, so this handler does not call itself.
    Edit5->setText(text.toUpper());
    Edit5->setCursorPosition(pos);
    if (const int r = selected(); r >= 0) SetToolShortcut(r, false);
  });
  connect(Edit5, &QLineEdit::editingFinished, this, [this, selected] {
    if (const int r = selected(); r >= 0) SetToolShortcut(r, true);
  });
  connect(JvXPButton5, &QPushButton::clicked, this, [this] { InsertMacro(); });
  connect(btnAddTool, &QPushButton::clicked, this, [this] { AddTool(); });
  connect(btnRemoveTool, &QPushButton::clicked, this, [this] { RemoveTool(); });
}

void TOptionsToolsPage::ReadToolsIni() {
  filling_ = true;
  ToolsListView->clear();
  filling_ = false;
  tools_ = {};
  const std::vector<TTool> tools = ReadToolsFile(store_.UserFile("Tools.ini"));
  for (size_t i = 0; i < tools.size(); ++i) {
    tools_[i] = tools[i];
    AddToolRow(tools_[i]);
    const int row = static_cast<int>(i);
    filling_ = true;
    ToolsListView->setCurrentItem(ToolsListView->topLevelItem(row));
    filling_ = false;
    // Each row is selected as it is read, so the last tool ends up current and shown in the
    // fields.
    SelectTool(row);
    for (int a = 0; a <= row; ++a)
      if (QAction* act = ToolAction ? ToolAction(a) : nullptr) act->setVisible(true);
    if (QAction* act = ToolAction ? ToolAction(row) : nullptr)
      act->setShortcut(QKeySequence(Q(ShortCutToText(tools_[row].ShortCut))));
  }
  Changed();
}

void TOptionsToolsPage::AddToolRow(const TTool& tool) {
  auto* item = new QTreeWidgetItem(ToolsListView, QStringList{Q(tool.Name), Q(tool.FileName), Q(ShortCutToText(tool.ShortCut))});
  const QFileInfo info(Q(tool.FileName));
  item->setIcon(0, info.exists() ? QFileIconProvider().icon(info) : QFileIconProvider().icon(QFileIconProvider::File));
}

void TOptionsToolsPage::SelectTool(int row) {
  if (row < 0 || row >= kMaxTools) return;
  const TTool& t = tools_[row];
  // Without the flag, filling Edit2 would run its handler, which derives a name from the path and
  // stores it in the selected tool. As t refers to that same entry, the saved name would be lost
  // before Edit4 is filled.
  filling_ = true;
  auto set = [](QLineEdit* e, const QString& text) {
    // Equal text is left alone, since setText() would move the cursor.
    if (e->text() != text) e->setText(text);
  };
  set(Edit2, Q(t.FileName));
  set(Edit3, Q(t.Parameters));
  set(Edit4, Q(t.Name));
  set(Edit5, Q(ShortCutToText(t.ShortCut)).toUpper());
  filling_ = false;
}

// Turns the text of Edit5 into a code and stores it in the tool, the list and the action. Text
// that gives no code, or a key already taken, changes nothing while `report` is false; with
// `report` it shows an error and clears the shortcut. Empty text is no error and simply removes
// the shortcut.
void TOptionsToolsPage::SetToolShortcut(int row, bool report) {
  const QString text = Edit5->text().trimmed();
  uint16_t code = TextToShortCut(S(text));
  QAction* action = ToolAction ? ToolAction(row) : nullptr;
  const QKeySequence key(Q(ShortCutToText(code)));
  // A shortcut that another command of the main window already has cannot be set.
  bool clash = false;
  // The commands compared are the actions below the same parent as this one; the tool's own action
  // is skipped, or its present shortcut would clash with itself.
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
  if (action) action->setShortcut(code ? key : QKeySequence());
}

void TOptionsToolsPage::AddTool() {
  if (ToolsListView->topLevelItemCount() >= kMaxTools) {
    Prompter().Warning("Only five tools are currently supported");
    return;
  }
  const QString file = Prompter().OpenFileName("Open", QString(), "Application (*)");
  if (file.isEmpty()) return;
  {
    // The old row is deselected and the fields emptied with signals blocked; otherwise clearing
    // them would write blanks into the tool selected before.
    const QSignalBlocker b(ToolsListView);
    ToolsListView->setCurrentItem(nullptr);
  }
  for (QLineEdit* e : {Edit2, Edit3, Edit4, Edit5}) {
    const QSignalBlocker b(e);
    e->clear();
  }
  const int row = ToolsListView->topLevelItemCount();
  tools_[row] = TTool();
  AddToolRow(tools_[row]);
  // The new row must be current before the path is set, because the handler of Edit2 writes to the
  // selected row. For "/usr/bin/gedit" it then fills in the path and the name "gedit".
  ToolsListView->setCurrentItem(ToolsListView->topLevelItem(row));
  Edit2->setText(file);  // fills the name too
  for (int a = 0; a <= row; ++a)
    if (QAction* act = ToolAction ? ToolAction(a) : nullptr) act->setVisible(true);
  tools_[row].FileName = S(Edit2->text());
  tools_[row].Parameters = S(Edit3->text());
  tools_[row].Name = S(Edit4->text());
  SetToolShortcut(row, true);
  Changed();
}

void TOptionsToolsPage::RemoveTool() {
  QTreeWidgetItem* item = ToolsListView->currentItem();
  if (!item) return;
  const int row = ToolsListView->indexOfTopLevelItem(item);
  // Closes the gap so that entries still match rows: removing row 1 of four moves entries 2 and 3
  // to 1 and 2, and the last slot is blanked.
  for (int i = row; i + 1 < kMaxTools; ++i) tools_[i] = tools_[i + 1];
  tools_[kMaxTools - 1] = TTool();
  {
    // tools_ is already shifted while the row still exists, so a selection change during the
    // delete would load the wrong tool.
    const QSignalBlocker b(ToolsListView);
    delete item;
  }
  if (ToolsListView->topLevelItemCount() > 0) {
    // The delete may have moved the current row unseen by the handler. Going through null makes
    // the next call a real change, so the fields are filled again.
    ToolsListView->setCurrentItem(nullptr);
    ToolsListView->setCurrentItem(ToolsListView->topLevelItem(ToolsListView->topLevelItemCount() - 1));
  } else {
    filling_ = true;
    for (QLineEdit* e : {Edit2, Edit3, Edit4, Edit5}) e->clear();
    filling_ = false;
  }
  Changed();
}

void TOptionsToolsPage::InsertMacro() {
  // Appends at the end, not at the cursor: "-v" becomes "-v %ROW". The handler of Edit3 stores the
  // result in the selected tool.
  Edit3->setText(Edit3->text() + " " + JvComboBox1->currentText());
  Edit3->setFocus();
}

std::vector<TTool> TOptionsToolsPage::Tools() const {
  const int n = std::min(ToolsListView->topLevelItemCount(), kMaxTools);
  return std::vector<TTool>(tools_.begin(), tools_.begin() + n);
}

void TOptionsToolsPage::UpdateEnabled() { btnRemoveTool->setEnabled(ToolsListView->currentItem() != nullptr); }

void TOptionsToolsPage::Changed() {
  if (OnChanged) OnChanged();
}
