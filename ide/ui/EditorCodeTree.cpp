/*
 * Keeps a tree of the declarations in an editor page up to date. When the timer fires, assembler
 * text is scanned for labels at once, while other text is parsed in a worker thread and its result
 * handed back to the window's thread. The tree is then updated from that result, and
 * double-clicking a node moves the caret to its declaration. At most one parse is current at a
 * time; a request made meanwhile is remembered and restarts the timer afterwards.
 */
#include "EditorCodeTree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <Qsci/qsciscintilla.h>
#include <algorithm>

#include "CodeAssist.h"
#include "EditorAssistant.h"
#include "EditorPage.h"
#include "IdeShell.h"

namespace {

// Element data kept on a tree node: a copy, so no node points into a parse result.
enum TreeRole { RoleMarker = Qt::UserRole, RoleLine, RoleColumn, RoleKind, RoleHasElement };

}  // namespace

TEditorCodeTree::TEditorCodeTree(QsciScintilla* editor, IEditorPage& page, QWidget* owner, IIdeShell* shell)
    : SynEdit1(editor), page_(page), owner_(owner), shell_(shell) {
  TreeView1 = new QTreeWidget(owner_);
  TreeView1->setObjectName("TreeView1");
  tree_ = TreeView1;
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->hide();
  TreeView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction("Copy to clipboard", TreeView1);
  copy->setObjectName("Copytoclipboard1");
  TreeView1->addAction(copy);
  connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(CodeTreeText()); });
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { GotoTreeElement(); });

  Timer1 = new QTimer(owner_);
  Timer1->setObjectName("Timer1");
  // One start gives one run, 700 ms later.
  Timer1->setSingleShot(true);
  Timer1->setInterval(700);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TEditorCodeTree::~TEditorCodeTree() {
  // A parse still running keeps its own parser; its result is dropped with the watcher.
  if (watcher_) watcher_->disconnect(this);
  // The code tree may be shown in the code explorer; it goes with its page.
  if (tree_ && tree_->parent() != owner_) delete tree_.data();
}

// The list belongs to the current scan or parse and may go when the next result replaces it, so
// callers should not keep the pointer.
const TElementList* TEditorCodeTree::Elements() const {
  if (labels_) return labels_.get();
  return parser_ ? &parser_->ElementList() : nullptr;
}

// Running until its result reached this window.
bool TEditorCodeTree::ParseRunning() const { return !watcher_.isNull(); }

void TEditorCodeTree::Timer1Timer() {
  Timer1->stop();
  const QString ext = QFileInfo(page_.FileName()).suffix().toLower();
  if (ext == "asm" || ext == "qil") {
    auto labels = std::make_unique<TElementList>();
    ScanAsmLabels(JoinCrLf(SynEdit1->text()), *labels);
    labels_ = std::move(labels);
    FillLabelTree();
    return;
  }
  if (ParseRunning()) {
    // An edit made during a parse gets a parse of its own when this one ends.
    reparse_ = true;
    return;
  }
  auto parser = std::make_shared<TPascalParser30>();
  // The text is taken here because the editor widget may be used only in the window's thread. The
  // worker touches nothing but its parser.
  parser->SourceStream = JoinCrLf(SynEdit1->text());
  auto* watcher = new QFutureWatcher<std::shared_ptr<TPascalParser30>>(owner_);
  watcher_ = watcher;
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    // Only the current watcher's result is taken over.
    if (watcher == watcher_) {
      parser_ = watcher->result();
      ParseDone();
    }
    // Deleted later, since this runs inside the watcher's own signal.
    watcher->deleteLater();
  });
  // The future is set after connecting, so that even a very quick parse cannot finish unnoticed.
  // The captured shared pointer keeps the parser alive if the page closes first.
  watcher->setFuture(QtConcurrent::run([parser] {
    parser->Parse();
    return parser;
  }));
}

void TEditorCodeTree::ParseDone() {
  // Cleared first, so ParseRunning() already answers false in the callback and signal handlers
  // below.
  watcher_ = nullptr;
  // A batch build skips the tree update, but listeners still hear of the parse.
  if (!shell_ || !shell_->BatchBuilding()) UpdateCodeTree();
  if (OnParsed) OnParsed();
  emit ParseFinished();
  if (reparse_) {
    reparse_ = false;
    // The new parse waits for the timer interval again and reads the text as it is then.
    Timer1->start();
  }
}

namespace {

// Fills a new or reused node. Marker -1 and the element flag tell a declaration from a heading,
// whose marker is 0 to 3 and which has no position to go to.
void SetElementData(QTreeWidgetItem* item, const TElement& e, const QString& text) {
  item->setText(0, text);
  item->setData(0, RoleMarker, -1);
  item->setData(0, RoleHasElement, true);
  item->setData(0, RoleLine, e.Line);
  item->setData(0, RoleColumn, e.Column);
  item->setData(0, RoleKind, e.Kind);
  QColor colour;
  switch (e.Kind) {
    case ekFunction: colour = e.TypeText.empty() ? QColor(0, 0, 128) : QColor(128, 0, 0); break;
    case ekVariable:
      colour = e.ParamMode == pmVar ? QColor(255, 0, 0) : e.ParamMode == pmValue ? QColor(128, 0, 128) : QColor(0, 0, 255);
      break;
    case ekConstant: colour = QColor(255, 0, 255); break;
    default: break;
  }
  // A reused node may carry the colour of its former element, so a kind without a colour must
  // clear it.
  if (colour.isValid()) item->setForeground(0, colour);
  else item->setData(0, Qt::ForegroundRole, QVariant());
}

// Returns the child at this index, adding empty nodes up to it. Together with TrimChildren() it
// lets an update overwrite nodes in place, so that those still in use stay expanded.
QTreeWidgetItem* ChildAt(QTreeWidgetItem* parent, int index) {
  while (parent->childCount() <= index) new QTreeWidgetItem(parent);
  return parent->child(index);
}

void TrimChildren(QTreeWidgetItem* parent, int count) {
  while (parent->childCount() > count) delete parent->takeChild(parent->childCount() - 1);
}

// Finds or creates a heading among the first three children. Asked for in the order 0, 1, 2, the
// headings take those positions: with only "types" present, "variables" goes in at 0 and
// "constants" at 1, which moves "types" to 2.
QTreeWidgetItem* Group(QTreeWidgetItem* node, int marker, const char* text) {
  for (int i = 0; i < std::min(3, node->childCount()); ++i)
    if (node->child(i)->data(0, RoleMarker).toInt() == marker && !node->child(i)->data(0, RoleHasElement).toBool())
      return node->child(i);
  auto* g = new QTreeWidgetItem();
  g->setText(0, text);
  g->setData(0, RoleMarker, marker);
  node->insertChild(std::min(marker, node->childCount()), g);
  return g;
}

}  // namespace

// Overwrites the existing nodes with the new parse result, adds what is lacking and removes what
// is left over. Nodes are matched by position, not by name, so a routine inserted at the top
// shifts the names below it by one node.
void TEditorCodeTree::UpdateCodeTree() {
  if (!parser_) return;
  const TElementList& list = parser_->ElementList();
  TreeView1->setUpdatesEnabled(false);
  const bool hasRoutine = std::any_of(list.begin(), list.end(), [](const auto& e) {
    return e->Kind == ekProcedure || e->Kind == ekFunction;
  });
  if (TreeView1->topLevelItemCount() == 0 && hasRoutine) {
    auto* uses = new QTreeWidgetItem(TreeView1);
    uses->setText(0, "uses");
    uses->setData(0, RoleMarker, 3);
  }
  QTreeWidgetItem* usesNode = TreeView1->topLevelItemCount() > 0 ? TreeView1->topLevelItem(0) : nullptr;
  // The first root counts as the "uses" heading only if it has marker 3 and no element; otherwise
  // it is an ordinary declaration node.
  const bool haveUses = usesNode && usesNode->data(0, RoleMarker).toInt() == 3 &&
                        !usesNode->data(0, RoleHasElement).toBool();
  for (const auto& e : list) {
    // The used units are taken from the first procedure named "main".
    if (e->Kind != ekProcedure || e->Name != "main") continue;
    if (haveUses) {
      int n = 0;
      for (const auto& c : e->Children)
        if (c->Kind == ekUsedUnit) SetElementData(ChildAt(usesNode, n++), *c, QString::fromStdString(c->Name));
      TrimChildren(usesNode, n);
    }
    break;
  }
  const int firstRoot = haveUses ? 1 : 0;
  int root = firstRoot;
  for (const auto& e : list) {
    QTreeWidgetItem* node = root < TreeView1->topLevelItemCount() ? TreeView1->topLevelItem(root) : nullptr;
    if (!node) node = new QTreeWidgetItem(TreeView1);
    ++root;
    SetElementData(node, *e, QString::fromStdString(e->Name));
    // All three headings exist while the children are sorted into them; those that stay empty are
    // deleted after the loop.
    QTreeWidgetItem* groups[3] = {Group(node, 0, "variables"), Group(node, 1, "constants"), Group(node, 2, "types")};
    int counts[3] = {0, 0, 0};
    for (const auto& c : e->Children) {
      const QString name = QString::fromStdString(c->Name);
      if (c->Kind == ekVariable) {
        SetElementData(ChildAt(groups[0], counts[0]++), *c, name);
      } else if (c->Kind == ekConstant) {
        SetElementData(ChildAt(groups[1], counts[1]++), *c, name + " = " + QString::fromStdString(c->TypeText));
      } else if (c->Kind == ekType) {
        QTreeWidgetItem* t = ChildAt(groups[2], counts[2]++);
        SetElementData(t, *c, name);
        int fields = 0;
        for (const auto& f : c->Children) SetElementData(ChildAt(t, fields++), *f, QString::fromStdString(f->Name));
        // Removes fields that the type had at the last update but has no longer.
        TrimChildren(t, fields);
      }
    }
    for (int g = 2; g >= 0; --g) {
      TrimChildren(groups[g], counts[g]);
      // Deleting an item also takes it out of its parent.
      if (counts[g] == 0) delete groups[g];
    }
  }
  while (TreeView1->topLevelItemCount() > std::max(root, firstRoot))
    delete TreeView1->takeTopLevelItem(TreeView1->topLevelItemCount() - 1);
  TreeView1->setUpdatesEnabled(true);
  emit TreeChanged();
}

// Builds the label tree anew. A function entry becomes a root and collects the entries after it:
// function A followed by labels B and C gives A with two children. Entries before the first
// function are roots themselves.
void TEditorCodeTree::FillLabelTree() {
  TreeView1->setUpdatesEnabled(false);
  TreeView1->clear();
  QTreeWidgetItem* parent = nullptr;
  for (const auto& e : *labels_) {
    QTreeWidgetItem* node = e->Kind == ekFunction || !parent ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(parent);
    if (e->Kind == ekFunction) parent = node;
    SetElementData(node, *e, QString::fromStdString(e->Name));
  }
  TreeView1->setUpdatesEnabled(true);
  emit TreeChanged();
}

void TEditorCodeTree::GotoTreeElement() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node || !node->data(0, RoleHasElement).toBool()) return;
  // The tree view itself toggles a node with children on a double-click; this toggle cancels that,
  // so the jump leaves the node as it was.
  node->setExpanded(!node->isExpanded());
  const int kind = node->data(0, RoleKind).toInt();
  const int line = kind <= ekType ? node->data(0, RoleLine).toInt() : 0;
  const int column = kind <= ekType ? node->data(0, RoleColumn).toInt() : 0;
  page_.GotoLineColumn(std::max(1, line), std::max(1, column));
  SynEdit1->setFocus();
}

QString TEditorCodeTree::CodeTreeText() const {
  QString out;
  // A std::function, because the lambda has to call itself for the children. Each level adds one
  // tab: a unit under "uses" gives "uses", then a tab and its name on the next line.
  std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* item, int level) {
    out += QString(level, '\t') + item->text(0) + "\r\n";
    for (int i = 0; i < item->childCount(); ++i) add(item->child(i), level + 1);
  };
  for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) add(TreeView1->topLevelItem(i), 0);
  return out;
}

