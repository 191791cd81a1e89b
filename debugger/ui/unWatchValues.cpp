/*
 * Shows chosen simulator variables as a tree of name, value and address, with in-place editing, a
 * Properties dialog, a search field and a status line. SetVariables fills the drop-down list from
 * the simulator's variables; AddWatch turns the current entry into a node of the tree model, which
 * formats its text from the simulator on demand. An edit travels from the value delegate through
 * setData to ApplyWatchText, and a repaint follows. Nodes and list entries hold raw pointers to
 * the simulator's watches, so detaching clears both before the simulator goes. BeginRun and EndRun
 * bracket a run and switch the Live flag, the timer and the status colour.
 */
#include "unWatchValues.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "ActionIcons.h"
#include "Cp1252Text.h"
#include "Paths.h"
#include "Prompter.h"
#include "unAVRSimulator.h"
#include "unEditWatch.h"

namespace {

// fromStdString reads the bytes as UTF-8. Text held in code page 1252, such as formatted values
// and error messages, goes through Cp1252ToQString instead.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// SetVariables stores each watch's address as the item's data. A row without data, including one
// out of range, yields 0 and so a null pointer; callers test for that.
TWatchClass* ItemWatch(const QComboBox* box, int i) {
  return reinterpret_cast<TWatchClass*>(box->itemData(i).value<quintptr>());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The tree model

TWatchNode* TWatchTreeModel::Node(const QModelIndex& index) const {
  // Every index carries the address of its own node. Nodes are held through pointers, so that
  // address stays the same when Roots grows or is sorted.
  return index.isValid() ? static_cast<TWatchNode*>(index.internalPointer()) : nullptr;
}

// The index stores the node itself, not its parent, which is why parent() needs the Parents map.
// Rows and columns out of range give an invalid index, as views expect.
QModelIndex TWatchTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column > 2) return {};
  if (!parent.isValid()) {
    if (row >= TopCount()) return {};
    return createIndex(row, column, Roots[size_t(row)].get());
  }
  TWatchNode* p = Node(parent);
  if (!p || row >= static_cast<int>(p->Children.size())) return {};
  return createIndex(row, column, p->Children[size_t(row)].get());
}

// Finds the node's row by searching its siblings. The node is only compared, never dereferenced,
// so Remove can ask about one that has already been destroyed and get an invalid index.
QModelIndex TWatchTreeModel::IndexOf(const TWatchNode* node, int column) const {
  if (!node) return {};
  auto it = Parents.find(node);
  const TWatchNode* parent = it == Parents.end() ? nullptr : it->second;
  // A null parent means either a top-level node or one the map no longer knows; the search through
  // Roots tells them apart.
  if (!parent) {
    for (int i = 0; i < TopCount(); ++i)
      if (Roots[size_t(i)].get() == node) return createIndex(i, column, const_cast<TWatchNode*>(node));
    return {};
  }
  for (size_t i = 0; i < parent->Children.size(); ++i)
    if (parent->Children[i].get() == node) return createIndex(int(i), column, const_cast<TWatchNode*>(node));
  return {};
}

QModelIndex TWatchTreeModel::parent(const QModelIndex& child) const {
  TWatchNode* n = Node(child);
  if (!n) return {};
  auto it = Parents.find(n);
  if (it == Parents.end() || !it->second) return {};
  // Parents are reported in column 0, because Qt's convention is that only the first column has
  // children.
  return IndexOf(it->second, 0);
}

int TWatchTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return TopCount();
  // Without this, the Value and Address cells would claim the same children as the Name cell.
  if (parent.column() != 0) return 0;
  TWatchNode* p = Node(parent);
  return p ? static_cast<int>(p->Children.size()) : 0;
}

int TWatchTreeModel::columnCount(const QModelIndex&) const { return 3; }

// Nothing is cached: the value, address and colour are worked out from the simulator at each
// request, so a repaint is enough to show new memory.
QVariant TWatchTreeModel::data(const QModelIndex& index, int role) const {
  TWatchNode* n = Node(index);
  if (!n || !n->Watch) return {};
  const TWatchClass& w = *n->Watch;
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    if (index.column() == 0) return Q(w.Name);
    // Without a simulator the name still shows, while the value and address stay blank.
    if (!Sim) return QString();
    if (index.column() == 1) return Cp1252ToQString(FormatWatchValue(w, *Sim));
    return Q(WatchAddressText(w, *Sim));
  }
  // Only the Value column turns red, and only while a simulator is attached to tell whether the
  // value changed.
  if (role == Qt::ForegroundRole && index.column() == 1 && Sim && WatchValueChanged(w, *Sim))
    return QColor(Qt::red);
  // Only watches with type information get this hint. It is withheld while Live is false, so
  // hovering during a run does not walk a whole structure. The text is wrapped with a limit of 50.
  if (role == Qt::ToolTipRole && index.column() == 1 && Sim && Live && w.TypeInfo)
    return Cp1252ToQString(WrapHintText(StructuredValueText(*n, *Sim), 50));
  return {};
}

QVariant TWatchTreeModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole) {
    static const char* names[3] = {"Name", "Value", "Address"};
    if (section >= 0 && section < 3) return QString(names[section]);
  }
  // A negative image number means no arrow, 0 the descending one and 1 the ascending one, the same
  // coding as SortState in the window.
  if (o == Qt::Horizontal && role == Qt::DecorationRole && HeaderImage(section) >= 0)
    return WatchImage(HeaderImage(section) == 0 ? TWatchImage::SortDescending : TWatchImage::SortAscending);
  return QAbstractItemModel::headerData(section, o, role);
}

// Plain values and arrays of scalars get an editor; other structured nodes do not. flags(), the
// delegate and the selection handler share this test, so they agree on which cells open.
bool TWatchTreeModel::HasEditor(const TWatchNode& node) {
  return node.Watch && (!node.Watch->TypeInfo || IsScalarArray(node.Watch->TypeInfo));
}

Qt::ItemFlags TWatchTreeModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractItemModel::flags(index);
  TWatchNode* n = Node(index);
  // An array of scalars opens a read-only editor too: its button reaches Properties.
  if (n && index.column() == 1 && Sim && HasEditor(*n)) f |= Qt::ItemIsEditable;
  return f;
}

// Refuses any node with type information, so an array's editor can open but can't write. An error
// and a write are handled independently: the message is reported if there is one, and the result
// says only whether memory was written.
bool TWatchTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TWatchNode* n = Node(index);
  if (role != Qt::EditRole || !n || !Sim || index.column() != 1 || !n->Watch || n->Watch->TypeInfo) return false;
  const TWatchEditResult r = ApplyWatchText(*n->Watch, *Sim, QStringToCp1252(value.toString()));
  if (!r.Error.empty() && OnEditError) OnEditError(r.Error);
  if (r.Written) Repaint();
  return r.Written;
}

// Records the whole subtree. A top-level node gets an entry with a null parent, while a node
// absent from the map is not in the tree.
void TWatchTreeModel::IndexParents(TWatchNode* node, TWatchNode* parent) {
  Parents[node] = parent;
  for (auto& c : node->Children) IndexParents(c.get(), node);
}

// Appends at the end. There is no check for duplicates, so adding the same watch twice gives two
// rows. A null watch is ignored and returns null.
TWatchNode* TWatchTreeModel::Add(TWatchClass* watch) {
  if (!watch) return nullptr;
  const int row = TopCount();
  // The view must hear of the new row before Roots changes and again after it; the parent map is
  // filled in between, because the view may ask for parents as soon as endInsertRows runs.
  beginInsertRows({}, row, row);
  Roots.push_back(MakeWatchNode(watch));
  IndexParents(Roots.back().get(), nullptr);
  endInsertRows();
  return Roots.back().get();
}

// Takes nodes rather than indexes, because each removal shifts the rows behind it. With a
// structure and one of its members both selected, removing the structure first drops the member
// from Parents, and the member's turn is then skipped.
void TWatchTreeModel::Remove(const std::vector<TWatchNode*>& nodes) {
  for (TWatchNode* n : nodes) {
    const QModelIndex i = IndexOf(n);
    if (!i.isValid()) continue;  // already gone with a removed parent
    // Read before forget erases the entry, since the list to remove from depends on it.
    TWatchNode* parent = Parents[n];
    beginRemoveRows(i.parent(), i.row(), i.row());
    // Drops the node and all its descendants from the map. It walks the children, so it has to run
    // before the erase below destroys them.
    std::function<void(TWatchNode*)> forget = [&](TWatchNode* x) {
      for (auto& c : x->Children) forget(c.get());
      Parents.erase(x);
    };
    forget(n);
    auto& list = parent ? parent->Children : Roots;
    list.erase(list.begin() + i.row());
    endRemoveRows();
  }
}

void TWatchTreeModel::Clear() {
  // A reset tells the view to drop every index it holds, which is needed because all nodes are
  // about to be destroyed.
  beginResetModel();
  Roots.clear();
  Parents.clear();
  endResetModel();
}

// Sorts the top-level rows by name or address; the members of a structure keep their order. The
// Value column is not sortable.
void TWatchTreeModel::SortTop(int column, bool descending) {
  if (column != 0 && column != 2) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // Persistent indexes, such as the selection and the expanded rows, are remembered by node,
  // because their row numbers mean nothing once Roots is reordered.
  std::vector<TWatchNode*> nodes;
  for (const QModelIndex& i : before) nodes.push_back(Node(i));
  // With a simulator the key comes from the address text the column shows; without one, that text
  // can't be made and the stored address stands in.
  auto key = [&](const TWatchNode* n) -> int64_t {
    return Sim ? WatchAddressSortKey(WatchAddressText(*n->Watch, *Sim)) : n->Watch->DisplayAddress;
  };
  // A stable sort leaves equal rows in their present order in both directions, since equal keys
  // give c = 0 and neither test holds.
  std::stable_sort(Roots.begin(), Roots.end(), [&](const auto& a, const auto& b) {
    int c = 0;
    if (column == 0) {
      const std::string x = platform::LowerCase(a->Watch->Name), y = platform::LowerCase(b->Watch->Name);
      c = x < y ? -1 : x > y ? 1 : 0;
    } else {
      // For example, keys 96 and 128 give d = -32 and c = -1, so the first row goes ahead when
      // ascending and behind when descending.
      const int64_t d = key(a.get()) - key(b.get());
      c = d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    return descending ? c > 0 : c < 0;
  });
  QModelIndexList after;
  // Each remembered node is looked up at its new row, in its old column, so selection and
  // expansion follow the watch rather than the position.
  for (size_t k = 0; k < nodes.size(); ++k) after << IndexOf(nodes[k], before[int(k)].column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TWatchTreeModel::SetHeaderImages(const int (&images)[3]) {
  std::copy(std::begin(images), std::end(images), HeaderImages);
  emit headerDataChanged(Qt::Horizontal, 0, 2);
}

void TWatchTreeModel::Repaint() {
  // With no rows, the last row would be -1 and both corners would be invalid indexes.
  if (TopCount() == 0) return;
  emit dataChanged(index(0, 0), index(TopCount() - 1, 2));
}

// ---------------------------------------------------------------------------------------
// The in-place editor of the Value column: the field and a button that opens Properties.

namespace {

// The view sees this as one widget, while the delegate filters the events of the field inside it.
class TVTValuesEditor : public QWidget {
public:
  TVTValuesEditor(QWidget* parent, std::function<void()> properties) : QWidget(parent) {
    setObjectName("ValueEditor");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Edit = new QLineEdit(this);
    Edit->setObjectName("Edit");
    Edit->setFrame(false);
    auto* button = new QToolButton(this);
    button->setObjectName("Button");
    button->setIcon(WatchImage(TWatchImage::Properties));
    button->setToolTip("Properties");
    // The button leaves the focus in the field, so pressing it doesn't commit by itself; the
    // Properties callback decides when that happens.
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QToolButton::clicked, this, [properties] { properties(); });
    row->addWidget(Edit, 1);
    row->addWidget(button);
    // When the view focuses the editor, the focus lands in the field.
    setFocusProxy(Edit);
  }
  QLineEdit* Edit;
  // Follows the row through insertions, removals and sorting, so Esc re-reads the right value.
  QPersistentModelIndex Index;
  // False while a commit is under way or while the delegate moves the focus itself, so the
  // resulting FocusOut does not commit.
  bool CommitOnExit = true;
};

// The view knows the editor as a whole; the keys and the focus of its field are handled
// here, so that Enter, Tab and leaving the field commit the editor the view opened.
class TValueDelegate : public QStyledItemDelegate {
public:
  TValueDelegate(QObject* parent, TWatchTreeModel* model, std::function<void()> properties,
                 std::function<void()> committed)
      : QStyledItemDelegate(parent), Model(model), Properties(std::move(properties)), Committed(std::move(committed)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    TWatchNode* n = Model->Node(index);
    if (!n || !TWatchTreeModel::HasEditor(*n)) return nullptr;
    auto* e = new TVTValuesEditor(parent, Properties);
    e->Index = index;
    // Arrays have type information and can't be written as text, so their field only shows the
    // value and leads to the button.
    e->Edit->setReadOnly(n->Watch->TypeInfo != nullptr);
    // The function is const by Qt's signature, but installing a filter needs a non-const object.
    e->Edit->installEventFilter(const_cast<TValueDelegate*>(this));
    Open = e;
    return e;
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    // The base class deletes the editor later, not at once, so the pointer is cleared here to keep
    // a dying editor from counting as open.
    if (Open == editor) Open = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<TVTValuesEditor*>(editor)->Edit->setText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* e = static_cast<TVTValuesEditor*>(editor);
    // A commit of a read-only field just closes it.
    if (!e->Edit->isReadOnly()) model->setData(index, e->Edit->text(), Qt::EditRole);
  }
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // Grows the editor one pixel up and one to the right: a cell with top 20 and height 18 gets an
    // editor with top 19 and height 19.
    editor->setGeometry(option.rect.adjusted(0, -1, 1, 0));
  }

  // Writes the field (nothing when it still shows the value) and closes the editor.
  void Commit(TVTValuesEditor* e, bool deselect) {
    if (!e || !e->CommitOnExit) return;
    // Cleared before the signals, because closing the editor moves the focus and the FocusOut
    // would otherwise commit a second time.
    e->CommitOnExit = false;
    emit commitData(e);
    emit closeEditor(e, QAbstractItemDelegate::NoHint);
    // Only the commit keys ask for this; leaving the field or opening another node must not
    // disturb the selection the user just made.
    if (deselect && Committed) Committed();
  }
  // The open editor, if any, before another node's opens.
  void CommitOpen() { Commit(Open, false); }
  // An editor opened by a selection stays open, but the focus goes to `to`: the field takes
  // it when the user clicks into it or types.
  void ReturnFocus(QWidget* to) {
    if (!Open || !to) return;
    const QWidget* now = QApplication::focusWidget();
    // If the focus is already outside the editor there is nothing to give back.
    if (!now || !Open->isAncestorOf(now)) return;
    // The focus change delivers FocusOut during setFocus, so the flag is lowered just for that
    // call and the editor stays open.
    Open->CommitOnExit = false;
    to->setFocus(Qt::OtherFocusReason);
    Open->CommitOnExit = true;
  }
  // The field of the open editor (null when none is open).
  QLineEdit* OpenField() const { return Open ? Open->Edit : nullptr; }

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* edit = qobject_cast<QLineEdit*>(o);
    auto* editor = edit ? dynamic_cast<TVTValuesEditor*>(edit->parentWidget()) : nullptr;
    // Events from other widgets, such as the editor as a whole, get Qt's standard handling.
    if (!editor) return QStyledItemDelegate::eventFilter(o, e);
    if (e->type() == QEvent::KeyPress) {
      switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Up:  // Up and Down move the caret like Left and Right
          edit->cursorBackward(false);
          return true;
        case Qt::Key_Down:
          edit->cursorForward(false);
          return true;
        // These keys are consumed here, so Tab commits instead of moving on to the next cell or
        // widget.
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
          Commit(editor, true);
          return true;
        case Qt::Key_Escape:
          Cancel(editor);
          return true;
        default:
          // The field handles other keys itself; the base delegate is not asked.
          return false;
      }
    }
    if (e->type() == QEvent::FocusOut) {
      QWidget* now = QApplication::focusWidget();
      // Focus moving within the editor is not leaving it. No focus widget at all, as when the
      // application loses activation, does count as leaving.
      if (!now || !editor->isAncestorOf(now)) Commit(editor, false);
    }
    return false;
  }

private:
  // Esc: the field shows the value again and the focus returns to the tree; the editor stays.
  void Cancel(TVTValuesEditor* e) {
    e->CommitOnExit = false;
    // The editor's parent is the tree's viewport, and the viewport's parent is the tree. The focus
    // moves while CommitOnExit is false, so the rejected text is not written.
    if (QWidget* viewport = e->parentWidget(); viewport && viewport->parentWidget()) viewport->parentWidget()->setFocus();
    e->Edit->setText(e->Index.data(Qt::EditRole).toString());
    e->CommitOnExit = true;
  }

  TWatchTreeModel* Model;
  std::function<void()> Properties;
  std::function<void()> Committed;
  // Mutable because createEditor and destroyEditor are const. The guarded pointer also becomes
  // null if the editor is deleted some other way.
  mutable QPointer<TVTValuesEditor> Open;
};

// The variable list: while dropped down, "[0x0060]  name   (decorated)"; red when the
// variable's first byte changed, purple when both names are the same.
class TVariableDelegate : public QStyledItemDelegate {
public:
  // The simulator is fetched through a function at each paint, because it can be attached,
  // replaced or removed after the delegate is made.
  TVariableDelegate(QObject* parent, QComboBox* box, std::function<TAbstractDebuger*()> sim)
      : QStyledItemDelegate(parent), Box(box), Sim(std::move(sim)) {}
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const TWatchClass* w = ItemWatch(Box, index.row());
    if (!w) return;
    // An address of -1 means none and shows as FFFFFFFF. Others get at least four hex digits: 96
    // gives 0060, so the row starts with [0x0060].
    const QString address = w->Address == -1 ? QString("FFFFFFFF") : QString::asprintf("%04X", unsigned(w->Address));
    QString text = "[0x" + address + "]  " + Q(w->Name);
    if (!platform::SameText(w->Name, w->DecoratedName)) {
      // Short entries are padded with spaces to at least 120 pixels so that the decorated names
      // line up; longer ones are not cut.
      const QFontMetrics fm(option->font);
      while (fm.horizontalAdvance(text) < 120) text += ' ';
      text += " (" + Q(w->DecoratedName) + ")";
    } else {
      option->palette.setColor(QPalette::Text, QColor(0x80, 0x00, 0x80));
    }
    TAbstractDebuger* sim = Sim();
    // The mask keeps the index within 0 to 65535, so address 0x10060 looks at entry 0x0060. Red is
    // set after purple and therefore wins when both apply.
    if (sim && w->Address != -1 && sim->Changed[size_t(w->Address) & 0xFFFF] == 1)
      option->palette.setColor(QPalette::Text, Qt::red);
    option->text = text;
  }

private:
  QComboBox* Box;
  std::function<TAbstractDebuger*()> Sim;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The window

TfrmWatchValues::TfrmWatchValues(QWidget* parent) : QWidget(parent) {
  setObjectName("frmWatchValues");
  setWindowTitle("Watch");
  Model = new TWatchTreeModel(this);
  Model->OnEditError = [](const std::string& message) { Prompter().Error(Cp1252ToQString(message)); };
  EditWatch = new TfrmEditWatch(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);

  auto* buttons = new QHBoxLayout;
  // Builds one command as an action and a button that mirrors its text and enabled state. The
  // action joins Actions, where WindowAction finds it by object name.
  auto action = [&](const char* name, const char* text, const QKeySequence& key, void (TfrmWatchValues::*slot)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      // The shortcut works only while the focus is in this window or its children, so Insert and
      // Delete keep their meaning elsewhere.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(a);
    connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    auto* b = new QToolButton(this);
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    buttons->addWidget(b);
    Actions.push_back(a);
  };
  action("actAddWatch", "Add", QKeySequence(Qt::Key_Insert), &TfrmWatchValues::AddWatch);
  action("actRemoveWatch", "Remove", QKeySequence(Qt::Key_Delete), &TfrmWatchValues::RemoveWatch);
  action("actWatchProperties", "Properties", {}, &TfrmWatchValues::EditWatchValue);
  action("actAddAll", "Add All", {}, &TfrmWatchValues::AddAll);
  action("actRemoveAll", "Remove All", {}, &TfrmWatchValues::actRemoveAllExecute);
  buttons->addStretch();
  layout->addLayout(buttons);

  layout->addWidget(new QLabel("Select variable from list:", this));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setFont(QFont("Courier New", 9));
  ComboBox1->setMaxVisibleItems(16);
  // The lambda asks the model for its current simulator, so this line doesn't depend on one being
  // attached yet.
  ComboBox1->setItemDelegate(new TVariableDelegate(ComboBox1, ComboBox1, [this] { return Model->Simulator(); }));
  ComboBox1->installEventFilter(this);
  // activated fires only for a choice by the user, not for setCurrentIndex. SearchChanged can
  // therefore move the list without this handler rewriting the search text.
  connect(ComboBox1, &QComboBox::activated, this, [this](int i) {
    if (const TWatchClass* w = ItemWatch(ComboBox1, i)) JvComboEdit1->setText(Q(w->DecoratedName));
  });
  layout->addWidget(ComboBox1);

  layout->addWidget(new QLabel("Search for variable by assembly name:", this));
  auto* searchRow = new QHBoxLayout;
  JvComboEdit1 = new QLineEdit(this);
  JvComboEdit1->setObjectName("JvComboEdit1");
  auto* completer = new QCompleter(this);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchStartsWith);
  // RebuildSearchList casts the completer's model to QStringListModel, so the two must change
  // together.
  completer->setModel(new QStringListModel(completer));
  JvComboEdit1->setCompleter(completer);
  SearchBtn = new QToolButton(this);
  SearchBtn->setObjectName("JvComboEdit1Button");
  SearchBtn->setText("+");
  SearchBtn->setToolTip("Add");
  SearchBtn->setEnabled(false);
  connect(JvComboEdit1, &QLineEdit::textChanged, this, [this] { SearchChanged(); });
  // Typing completes inline too: the rest of the first name with the typed prefix is appended
  // selected, so the next key replaces it and Enter or Insert takes it.
  connect(JvComboEdit1, &QLineEdit::textEdited, this, [this](const QString& typed) {
    // Completes only when the typed text got longer. After "tem" is completed to "temp", Backspace
    // deletes the selected "p" and leaves "tem", which is no longer than LastTyped, so the ending
    // is not put back.
    const bool grew = typed.size() > LastTyped.size() && typed.startsWith(LastTyped, Qt::CaseInsensitive);
    LastTyped = typed;
    if (!grew || typed.isEmpty() || JvComboEdit1->cursorPosition() != typed.size()) return;
    for (const QString& name : SearchNames)
      if (name.size() > typed.size() && name.startsWith(typed, Qt::CaseInsensitive)) {
        // Keeps the letters as typed and appends the rest of the name. setText does not emit
        // textEdited, so LastTyped still holds only what the user typed.
        JvComboEdit1->setText(typed + name.mid(typed.size()));
        JvComboEdit1->setSelection(int(typed.size()), int(name.size() - typed.size()));
        return;
      }
  });
  connect(JvComboEdit1, &QLineEdit::returnPressed, this, [this] { SearchButtonClicked(); });
  connect(SearchBtn, &QToolButton::clicked, this, [this] { SearchButtonClicked(); });
  JvComboEdit1->installEventFilter(this);  // Insert presses the field's button
  searchRow->addWidget(JvComboEdit1, 1);
  searchRow->addWidget(SearchBtn);
  layout->addLayout(searchRow);

  WatchWindowToolBar = new QToolBar("Watch Window Toolbar", this);
  WatchWindowToolBar->setObjectName("WatchWindowToolBar");
  WatchWindowToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  WatchWindowToolBar->setIconSize(QSize(16, 16));
  layout->addWidget(WatchWindowToolBar);

  VirtualStringTree1 = new QTreeView(this);
  VirtualStringTree1->setObjectName("VirtualStringTree1");
  VirtualStringTree1->setModel(Model);
  VirtualStringTree1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Double-click is left out of the triggers because it opens Properties instead.
  VirtualStringTree1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  auto* valueDelegate = new TValueDelegate(
      VirtualStringTree1, Model,
      [this] {
        // Taking the focus away makes the field commit, so the dialog starts from what was just
        // typed.
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        EditWatchValue();
      },
      [this] { VirtualStringTree1->clearSelection(); });
  VirtualStringTree1->setItemDelegateForColumn(1, valueDelegate);
  // The delegate's class is local to this source file, so the window's other methods reach it
  // through these two functions.
  CommitValueEditor = [valueDelegate] { valueDelegate->CommitOpen(); };
  ValueField = [valueDelegate] { return valueDelegate->OpenField(); };
  VirtualStringTree1->installEventFilter(this);
  VirtualStringTree1->header()->setSectionsMovable(true);
  VirtualStringTree1->header()->setSectionsClickable(true);
  VirtualStringTree1->header()->setStretchLastSection(true);
  VirtualStringTree1->setColumnWidth(0, 100);
  // Wide enough for a 32-digit binary value or a 30-character text.
  VirtualStringTree1->setColumnWidth(1, 240);
  VirtualStringTree1->setColumnWidth(2, 80);
  connect(VirtualStringTree1->header(), &QHeaderView::sectionClicked, this, &TfrmWatchValues::HeaderClicked);
  connect(VirtualStringTree1, &QTreeView::doubleClicked, this, [this] {
    EditWatchValue();
    VirtualStringTree1->clearSelection();
  });
  connect(VirtualStringTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, valueDelegate](const QModelIndex& current) {
            // Selecting a scalar (or an array of scalars, read-only) opens its value in place.
            // The focus stays where the selection left it: with the tree, Delete removes the
            // watch; a click into the field or typing edits the value.
            TWatchNode* n = Model->Node(current);
            // A guarded pointer, because the widget may be the field of the old editor, which the
            // commit below closes.
            QPointer<QWidget> before = QApplication::focusWidget();
            // The previous node's text is written before another editor opens, since the delegate
            // tracks a single open one.
            CommitValueEditor();
            if (n && TWatchTreeModel::HasEditor(*n) && Model->Simulator()) {
              VirtualStringTree1->edit(Model->IndexOf(n, 1));
              // Focus that was nowhere or inside the tree, including in the old editor's field,
              // goes to the tree. Focus elsewhere, such as in the search field, goes back where it
              // was.
              const bool inTree = !before || before == VirtualStringTree1 || VirtualStringTree1->isAncestorOf(before);
              valueDelegate->ReturnFocus(inTree ? VirtualStringTree1 : before.data());
            }
          });
  // Remove and Properties follow the selection at once, not only at the next tick.
  connect(VirtualStringTree1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateWindowActions(); });
  layout->addWidget(VirtualStringTree1, 1);

  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  status->setSizeGripEnabled(false);
  for (int i = 0; i < 2; ++i) {
    Panels[i] = new QLabel(this);
    // A label doesn't paint its background by default, and the yellow of a running simulator would
    // not show without this.
    Panels[i]->setAutoFillBackground(true);
    Panels[i]->setMinimumWidth(i == 0 ? 100 : 200);
    Panels[i]->setContentsMargins(2, 2, 2, 2);
    status->addWidget(Panels[i]);
  }
  layout->addWidget(status);

  // The status bar's program counter and time tick while the simulator runs; at rest they
  // change only with a run or step, so nothing ticks then.
  Timer1 = new QTimer(this);
  // Only the interval is set here; BeginRun starts the timer and EndRun stops it.
  Timer1->setInterval(300);
  connect(Timer1, &QTimer::timeout, this, [this] {
    UpdateStatus();
    UpdateWindowActions();
  });
  // The status bar and the commands' states also follow at idle (whenever the event loop is
  // about to wait), so a step or an edit shows at once, not only at the next tick. Both
  // change their widgets only when a text, colour or state differs, so this never feeds itself.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      // A hidden window does no work at idle.
      if (!isVisible()) return;
      UpdateStatus();
      UpdateWindowActions();
    });
  // Remove depends on where the focus is: follow it at once.
  FocusHook = connect(qApp, &QApplication::focusChanged, this, [this] { UpdateWindowActions(); });
  UpdateStatus();
  UpdateWindowActions();
  resize(460, 420);
}

// The children go after this body; the focus moving among them must not reach the window.
TfrmWatchValues::~TfrmWatchValues() { disconnect(FocusHook); }

// Returns null for an unknown name. UpdateWindowActions uses the result unchecked, so the names
// there must match those given in the constructor.
QAction* TfrmWatchValues::WindowAction(const QString& name) const {
  for (QAction* a : Actions)
    if (a->objectName() == name) return a;
  return nullptr;
}

TDebugViewCommand TfrmWatchValues::Command() const {
  return {"actViewWatchValues", "mnuDebugWindows", "View &Watch", "", 1, Qt::RightDockWidgetArea};
}

// The host is only remembered. AttachSimulator takes the clock rate from it, so joining has to
// come before attaching for the clock to be set.
void TfrmWatchValues::JoinSession(IDebugViewHost& host) { Host = &host; }

void TfrmWatchValues::AttachSimulator(TAVRSimulator* sim) {
  if (!sim) {
    // The nodes and then the list entries point at watches from the simulator's variables, so both
    // go while those variables still exist.
    actRemoveAllExecute();
    SetVariables(nullptr);
    SetSimulator(nullptr);
    return;
  }
  SetSimulator(sim);
  if (Host) SetClock(Host->ClockMHz());
  EnableTimer(true);
  SetVariables(&sim->Variables());
}

void TfrmWatchValues::RunEnded() {
  // Live is restored before the repaint.
  EndRun();
  Repaint();
}

void TfrmWatchValues::SetSimulator(TAbstractDebuger* sim) {
  Model->SetSimulator(sim);
  UpdateStatus();
}

// List entries keep raw pointers to the watches in vars, so vars must outlive them; passing null
// empties the list.
void TfrmWatchValues::SetVariables(TVarStringList* vars) {
  Vars = vars;
  ComboBox1->clear();
  if (vars)
    for (int i = 0; i < vars->Count(); ++i)
      ComboBox1->addItem(Q(vars->Objects(i)->Name), QVariant::fromValue(quintptr(vars->Objects(i))));
  // A combo box selects its first item once filled. Clearing that keeps Add disabled until a
  // variable is picked or the search text matches one.
  ComboBox1->setCurrentIndex(-1);
  RebuildSearchList();
  UpdateWindowActions();
}

// Only permits or forbids ticking. Turning it on does not start the timer until the next BeginRun;
// turning it off stops it at once.
void TfrmWatchValues::EnableTimer(bool on) {
  TimerEnabled = on;
  if (!on) Timer1->stop();
  UpdateStatus();
}

void TfrmWatchValues::BeginRun() {
  Model->SetLive(false);
  if (TimerEnabled) Timer1->start();
  UpdateStatus();
}

void TfrmWatchValues::EndRun() {
  Model->SetLive(true);
  Timer1->stop();
  UpdateStatus();
}

void TfrmWatchValues::Repaint() {
  Model->Repaint();
  VirtualStringTree1->viewport()->update();
  // The drop-down colours depend on the simulator's change flags, not on the tree model's signals,
  // so the list needs its own update.
  ComboBox1->view()->viewport()->update();
  UpdateStatus();
  UpdateWindowActions();
}

// The list's current entry is the only source of a new watch. The search field, AddAll and
// LoadWatches all select an entry first and then call this.
void TfrmWatchValues::AddWatch() {
  const int i = ComboBox1->currentIndex();
  if (i < 0) return;
  TWatchNode* n = Model->Add(ItemWatch(ComboBox1, i));
  if (n) VirtualStringTree1->expand(Model->IndexOf(n));
  UpdateWindowActions();
}

// Compares with the plain name shown in the list, not the decorated one, and ignores case. The
// first match is added and stays current; an empty or unknown name adds nothing and returns false.
bool TfrmWatchValues::AddWatchByName(const QString& name) {
  if (name.isEmpty()) return false;
  for (int i = 0; i < ComboBox1->count(); ++i)
    if (ComboBox1->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
      ComboBox1->setCurrentIndex(i);
      AddWatch();
      return true;
    }
  return false;
}

// Replaces the tree's contents, so watches already present do not appear twice. Painting is held
// back until the end, and the last variable stays current in the list.
void TfrmWatchValues::AddAll() {
  VirtualStringTree1->setUpdatesEnabled(false);
  Model->Clear();
  for (int i = 0; i < ComboBox1->count(); ++i) {
    ComboBox1->setCurrentIndex(i);
    AddWatch();
  }
  VirtualStringTree1->setUpdatesEnabled(true);
  UpdateWindowActions();
}

void TfrmWatchValues::RemoveWatch() {
  if (JvComboEdit1->hasFocus()) return;
  std::vector<TWatchNode*> nodes;
  for (const QModelIndex& i : VirtualStringTree1->selectionModel()->selectedRows()) nodes.push_back(Model->Node(i));
  // With nothing selected, the current row is removed instead, matching how FirstSelected decides
  // whether Remove is enabled.
  if (nodes.empty())
    if (TWatchNode* n = Model->Node(VirtualStringTree1->currentIndex())) nodes.push_back(n);
  Model->Remove(nodes);
  UpdateWindowActions();
}

void TfrmWatchValues::actRemoveAllExecute() {
  Model->Clear();
  UpdateWindowActions();
}

// Falls back to the current row when nothing is selected, and returns null when there is neither.
TWatchNode* TfrmWatchValues::FirstSelected() const {
  const QModelIndexList rows = VirtualStringTree1->selectionModel()->selectedRows();
  if (!rows.isEmpty()) return Model->Node(rows.first());
  return Model->Node(VirtualStringTree1->currentIndex());
}

void TfrmWatchValues::EditWatchValue() {
  TWatchNode* n = FirstSelected();
  TAbstractDebuger* sim = Model->Simulator();
  if (!n || !sim) return;
  // The in-place editor goes first so that it writes nothing over the dialog's result.
  if (QWidget* editor = VirtualStringTree1->indexWidget(Model->IndexOf(n, 1))) editor->hide();
  // Clearing the current index fires currentChanged, which commits an editor still open before the
  // dialog reads the watch. The node pointer fetched above is unaffected.
  VirtualStringTree1->setCurrentIndex(QModelIndex());
  EditWatch->Open(n->Watch, *sim);
  EditWatch->exec();
  // The return value of exec is not consulted; ApplyEditValue works from the state the dialog
  // leaves in its model.
  ApplyEditValue(*n, *sim, EditWatch->Model());
  Repaint();
}

QString TfrmWatchValues::FormatWatchValue(const TWatchClass& w) const {
  TAbstractDebuger* sim = Model->Simulator();
  // The leading :: is needed because this method hides the free function of the same name.
  return sim ? Cp1252ToQString(::FormatWatchValue(w, *sim)) : QString();
}

// Adds the stored watches to those already in the tree. Without variables or a readable file
// nothing is added, but the name is still kept for RestoreLayout.
void TfrmWatchValues::LoadWatches(const std::string& fileName) {
  Storage = fileName;
  if (!Vars) return;
  const auto data = ReadWatchFile(fileName);
  if (!data) return;
  for (const auto& [watch, entry] : MatchWatchEntries(*Vars, *data)) {
    // Finds the list row by the watch's address, because AddWatch works from the current row.
    const int i = ComboBox1->findData(QVariant::fromValue(quintptr(watch)));
    if (i < 0) continue;
    ComboBox1->setCurrentIndex(i);
    AddWatch();
    // The display settings belong to the watch itself, so setting them after the node exists is
    // enough; the repaint at the end shows them.
    watch->Representation = static_cast<uint8_t>(entry.ShowType);
    watch->Signed = entry.Signed;
  }
  // The layout is restored when the window is shown, or now when it already shows.
  RestorePending = true;
  if (isVisible()) RestoreLayout();
  Repaint();
}

// When docked, the dock widget carries the position on screen, so its frame is the one saved and
// restored.
QWidget* TfrmWatchValues::PlacementHost() {
  QWidget* p = parentWidget();
  return qobject_cast<QDockWidget*>(p) ? p : this;
}

void TfrmWatchValues::RestoreLayout() {
  // Cleared first, so a missing or unreadable file is not tried again at each show.
  RestorePending = false;
  const auto data = Storage.empty() ? std::nullopt : ReadWatchFile(Storage);
  if (!data) return;
  // A stored width of zero or less leaves the column as it is.
  for (int c = 0; c < 3; ++c)
    if (data->Columns[size_t(c)] > 0) VirtualStringTree1->setColumnWidth(c, data->Columns[size_t(c)]);
  // A docked window stays where the main window's layout puts it; a free-standing one takes
  // its stored frame when that frame lies on a screen.
  QWidget* host = PlacementHost();
  if (!data->Placement || !host->isWindow()) return;
  const auto& n = data->Placement->NormPos;
  // The stored right and bottom edges lie just outside the frame, while QRect takes inclusive
  // corners. Edges 100, 50, 560, 470 give a corner at 559, 469 and a size of 460 by 420.
  const QRect frame(QPoint(n[0], n[1]), QPoint(n[2] - 1, n[3] - 1));
  if (QGuiApplication::screenAt(frame.center())) host->setGeometry(frame);
}

// Stores the top-level watches in their present order, which sorting may have changed, by
// decorated name; members come back with their parent.
void TfrmWatchValues::SaveWatches(const std::string& fileName) {
  Storage = fileName;
  TWatchFileData data;
  for (int i = 0; i < Model->TopCount(); ++i) {
    const TWatchClass* w = Model->Top(i)->Watch;
    data.Watches.push_back({w->DecoratedName, w->Representation, w->Signed});
  }
  for (int c = 0; c < 3; ++c) data.Columns[size_t(c)] = VirtualStringTree1->columnWidth(c);
  QWidget* host = PlacementHost();
  TWindowPlacement placement;
  placement.ShowCmd = host->isMaximized() ? 3 : host->isMinimized() ? 2 : 1;
  placement.PixelsPerInch = host->logicalDpiY();
  // For a maximized or minimized window the normal geometry is its frame before that change. A
  // docked window has none of use, so its current geometry is stored.
  const QRect frame = host->isWindow() && !host->normalGeometry().isEmpty() ? host->normalGeometry() : host->geometry();
  // Adds back the 1 that RestoreLayout subtracts, so a saved frame returns unchanged.
  placement.NormPos = {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
  data.Placement = placement;
  WriteWatchFile(fileName, data);  // a failed save changes nothing and asks nothing
}

QString TfrmWatchValues::StatusText(int panel) const { return panel >= 0 && panel < 2 ? Panels[panel]->text() : QString(); }

void TfrmWatchValues::UpdateStatus() {
  TAbstractDebuger* sim = Model->Simulator();
  const int pc = sim ? sim->PC : 0;
  const int64_t cycles = sim ? sim->CycleCount : 0;
  Panels[0]->setText("PC= 0x" + QString::asprintf("%06X", unsigned(pc)));
  // Cycles divided by megahertz give microseconds: 16000 cycles at 16 MHz are 1000. A clock of
  // zero or less shows zero time instead of dividing.
  Panels[1]->setText("Time= " + Q(MicrosecondsText(Clock > 0 ? double(cycles) / Clock : 0.0)));
  const QColor back = Model->IsLive() ? palette().color(QPalette::Button) : QColor(Qt::yellow);
  for (QLabel* p : Panels) {
    // Setting a palette triggers a repaint and so another idle pass; skipping equal colours keeps
    // the idle handler from running in circles.
    if (p->palette().color(QPalette::Window) == back) continue;
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, back);
    p->setPalette(pal);
  }
}

// A null entry stands for a separator. clear() takes the old actions off the bar without deleting
// them.
void TfrmWatchValues::SetToolbarActions(const QList<QAction*>& actions) {
  WatchWindowToolBar->clear();
  for (QAction* a : actions) {
    if (a) WatchWindowToolBar->addAction(a);
    else WatchWindowToolBar->addSeparator();
  }
}

void TfrmWatchValues::UpdateWindowActions() {
  const bool selected = FirstSelected() != nullptr;
  WindowAction("actAddWatch")->setEnabled(ComboBox1->count() > 0 && ComboBox1->currentIndex() >= 0);
  // Delete in the search field or in the value editor's field edits that field.
  const QWidget* focus = QApplication::focusWidget();
  const bool valueEditorFocused =
      focus && focus != VirtualStringTree1 && VirtualStringTree1->isAncestorOf(focus);
  // A disabled action gives up its shortcut, so Delete then reaches the focused field instead of
  // removing the watch.
  WindowAction("actRemoveWatch")->setEnabled(selected && !JvComboEdit1->hasFocus() && !valueEditorFocused);
  WindowAction("actWatchProperties")->setEnabled(selected);
  WindowAction("actAddAll")->setEnabled(true);
  WindowAction("actRemoveAll")->setEnabled(Model->TopCount() > 0);
}

void TfrmWatchValues::RebuildSearchList() {
  SearchNames.clear();
  for (int i = 0; i < ComboBox1->count(); ++i) {
    const TWatchClass* w = ItemWatch(ComboBox1, i);
    // Positions must match the list's rows, because SearchChanged uses its find as a row number.
    // An entry without a watch therefore gets an empty name instead of being skipped.
    SearchNames << (w ? Q(w->DecoratedName) : QString());
  }
  static_cast<QStringListModel*>(JvComboEdit1->completer()->model())->setStringList(SearchNames);
  SearchChanged();
}

// Looks for a whole name, ignoring case; the first of several equal names wins. Without a match
// the button is disabled, but the list keeps its current entry.
void TfrmWatchValues::SearchChanged() {
  const QString text = JvComboEdit1->text();
  int found = -1;
  for (int i = 0; i < SearchNames.size() && found < 0; ++i)
    if (!text.isEmpty() && SearchNames[i].compare(text, Qt::CaseInsensitive) == 0) found = i;
  if (found >= 0) ComboBox1->setCurrentIndex(found);
  SearchBtn->setEnabled(found >= 0);
  UpdateWindowActions();
}

// Enter, Insert and the button all come here: a complete name is added, anything else is cleared.
void TfrmWatchValues::SearchButtonClicked() {
  if (SearchBtn->isEnabled()) AddWatch();
  else JvComboEdit1->clear();
}

void TfrmWatchValues::HeaderClicked(int column) {
  if (column == 1) return;
  // Moving the focus out of an open editor commits its text before the rows change places.
  if (QWidget* f = VirtualStringTree1->focusWidget(); f && f != VirtualStringTree1) VirtualStringTree1->setFocus();
  // Taken before the loop below resets all three columns, as only one column shows an arrow at a
  // time.
  const int state = SortState[column];
  for (int& s : SortState) s = -1;
  // No image -> descending (image 0); descending -> ascending (image 1); ascending -> descending.
  SortState[column] = state == 0 ? 1 : 0;
  Model->SortTop(column, SortState[column] == 0);
  Model->SetHeaderImages(SortState);
}

void TfrmWatchValues::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (RestorePending) RestoreLayout();
  RebuildSearchList();
  // The arrows disappear at each show while the rows keep their order, so the next click on a
  // sortable header starts with descending.
  for (int& s : SortState) s = -1;
  Model->SetHeaderImages(SortState);
}

bool TfrmWatchValues::eventFilter(QObject* o, QEvent* e) {
  // Typing on the tree goes into the open value editor, starting a new value.
  if (o == VirtualStringTree1 && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    const QString typed = key->text();
    QLineEdit* field = ValueField ? ValueField() : nullptr;
    // Read-only array fields and combinations with Ctrl, Alt or Meta are left to the tree, so its
    // shortcuts and navigation keep working.
    if (field && field->isVisible() && !field->isReadOnly() && !typed.isEmpty() && typed[0].isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      field->setFocus(Qt::OtherFocusReason);
      // With the old value selected, the forwarded key replaces it.
      field->selectAll();
      QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
      QApplication::sendEvent(field, &copy);
      // Consumed, so the tree's own keyboard search doesn't also jump to another row.
      return true;
    }
  }
  // Enter in the variable list adds the variable.
  if (o == ComboBox1 && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Typing a name drops the list down; the box's own search moves to the item first.
    const QString typed = static_cast<QKeyEvent*>(e)->text();
    if (!typed.isEmpty() && typed[0].isPrint() && !typed[0].isSpace() && ComboBox1->count() > 0) {
      // Deferred until the box has handled this key. With the box as context, the call is dropped
      // if the box is destroyed first.
      QTimer::singleShot(0, ComboBox1, [box = ComboBox1] {
        if (box->view() && !box->view()->isVisible()) box->showPopup();
      });
      return false;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      AddWatch();
      return true;
    }
  }
  // Qt first offers the key as ShortcutOverride; accepting it keeps the window's shortcut from
  // firing, and the key then arrives as a normal KeyPress, the only one of the two that acts.
  if (o == JvComboEdit1 && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Insert) {
    // The field's own Insert, not the window's "Add".
    e->accept();
    if (e->type() == QEvent::KeyPress) SearchButtonClicked();
    return true;
  }
  return QWidget::eventFilter(o, e);
}

void TfrmWatchValues::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  if (OnClosed) OnClosed();
}
