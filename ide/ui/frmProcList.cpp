/*
 * Lists declarations, narrows them as the user types, and passes the chosen one's line to a
 * callback. SetElements stores the entries, the editor and the jump, and Fill rebuilds the rows
 * from the entries and the filter text. The list holds the keyboard focus, and its key presses
 * pass through eventFilter, which edits the filter, jumps or closes. Showing the window reads
 * placement and column widths from the settings file, and closing writes them back.
 */
#include "frmProcList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "IniFile.h"
#include "Registry.h"
#include "WindowFocus.h"

// A tool window of the main window: the window manager keeps it above the main window, and
// never above a dialog or another program as a global "stay on top" would.
TfrmProcsList::TfrmProcsList(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("frmProcsList");
  setWindowTitle("Procedures List");
  settingsFile_ = platform::UserConfigDir("kestrel") + "/settings.ini";
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setReadOnly(true);
  // The field takes no focus: typing lands in the list, and eventFilter writes the text here.
  Edit1->setFocusPolicy(Qt::NoFocus);
  ProcLists = new QTreeWidget(this);
  ProcLists->setObjectName("ProcLists");
  ProcLists->setColumnCount(3);
  ProcLists->setHeaderLabels({"Function", "Type", "Line"});
  ProcLists->setRootIsDecorated(false);
  ProcLists->setSelectionBehavior(QAbstractItemView::SelectRows);
  ProcLists->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ProcLists->installEventFilter(this);
  connect(ProcLists, &QTreeWidget::itemDoubleClicked, this, [this] { JumpToSelected(false); });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Edit1);
  lay->addWidget(ProcLists);
  resize(380, 400);
}

void TfrmProcsList::SetElements(std::vector<tooltexts::ProcEntry> entries, QWidget* editor, JumpToLine jump) {
  entries_ = std::move(entries);
  editor_ = editor;
  jump_ = std::move(jump);
  Fill();
}

void TfrmProcsList::Fill() {
  ProcLists->clear();
  for (int i : tooltexts::FilterProcs(entries_, Edit1->text().toStdString())) {
    auto* item = new QTreeWidgetItem(ProcLists, {QString::fromStdString(entries_[i].name), " ",
                                                 QString::number(entries_[i].line)});
    item->setData(0, Qt::UserRole, entries_[i].line);
  }
  // The first match becomes current, so Enter can jump without an arrow key first.
  if (ProcLists->topLevelItemCount() > 0) ProcLists->setCurrentItem(ProcLists->topLevelItem(0));
}

void TfrmProcsList::JumpToSelected(bool closeAfter) {
  QTreeWidgetItem* item = ProcLists->currentItem();
  // editor_ turns null when the editor is destroyed; then, as with no current row, nothing happens
  // and the window stays open.
  if (!item || !editor_ || !jump_) return;
  jump_(item->data(0, Qt::UserRole).toInt());
  if (closeAfter) close();
}

void TfrmProcsList::showEvent(QShowEvent* e) {
  const platform::IniFile ini(settingsFile_);
  // Without a stored placement the list opens over the right part of the editor's text, near
  // the code it lists; a stored one that lies off the screens now attached is pulled back.
  QRect g = geometry();
  if (editor_ && editor_->isVisible()) {
    const QRect text(editor_->mapToGlobal(QPoint(0, 0)), editor_->size());
    // Example: text from x 300, 1000 wide, ends at 1299; a list 380 wide goes to 1299 - 380 - 24 =
    // 895.
    g.moveTopLeft(QPoint(text.right() - g.width() - 24, text.top() + 24));
  }
  // A missing key falls back to the matching value of g, so a partly stored placement still gives
  // a full rectangle.
  const QRect stored(int(ini.ReadInteger("frmMain", "FuncList_Left", g.x())), int(ini.ReadInteger("frmMain", "FuncList_Top", g.y())),
                     int(ini.ReadInteger("frmMain", "FuncList_Width", g.width())),
                     int(ini.ReadInteger("frmMain", "FuncList_Height", g.height())));
  // A stored width or height of zero or less makes the rectangle invalid, and g is used instead.
  PlaceOnScreen(this, stored.isValid() ? stored : g, parentWidget());
  const int defaults[3] = {150, 100, 100};
  for (int c = 0; c < 3; ++c)
    ProcLists->setColumnWidth(c, int(ini.ReadInteger("frmMain", "FuncList_Columns_C" + std::to_string(c), defaults[c])));
  // Each opening starts with an empty filter, so the rows are refilled to match it.
  Edit1->clear();
  Fill();
  ProcLists->setFocus();
  QWidget::showEvent(e);
}

void TfrmProcsList::closeEvent(QCloseEvent* e) {
  platform::IniFile ini(settingsFile_);
  for (int c = 0; c < 3; ++c) ini.WriteInteger("frmMain", "FuncList_Columns_C" + std::to_string(c), ProcLists->columnWidth(c));
  const QRect g = geometry();
  ini.WriteInteger("frmMain", "FuncList_Left", g.x());
  ini.WriteInteger("frmMain", "FuncList_Top", g.y());
  ini.WriteInteger("frmMain", "FuncList_Width", g.width());
  ini.WriteInteger("frmMain", "FuncList_Height", g.height());
  ini.UpdateFile();
  QWidget::closeEvent(e);
}

bool TfrmProcsList::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ProcLists || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QString t = key->text();
  switch (key->key()) {
    case Qt::Key_Backspace: {
      QString f = Edit1->text();
      // On an empty filter this removes nothing.
      f.chop(1);
      Edit1->setText(f);
      Fill();
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: JumpToSelected(true); return true;
    case Qt::Key_Escape: close(); return true;
    case Qt::Key_Up:
    case Qt::Key_Down: return false;  // the list moves its selection and stops at the ends
    default: break;
  }
  // Takes one ASCII letter, digit or underscore. Other keys change nothing, yet are consumed below
  // so that the tree does not act on them.
  if (t.size() == 1 && (t[0].isLetterOrNumber() || t[0] == '_') && t[0].unicode() < 128) {
    Edit1->setText(Edit1->text() + t);
    Fill();
  }
  return true;
}
