/*
 * Builds a widget with three tabs and, while it is being constructed, fills two of them from text
 * files through LoadTree. The first tab starts with the placeholder CodeExplorer; ShowCodeTree
 * puts a tree from outside in its place and remembers it in shown_, which is the tree
 * ExpandOrCollapseAll works on. Button clicks and double clicks on a word leave through
 * OnFindInCode and OnHelp, so the widget needs no knowledge of who answers them.
 */
#include "unCodeExplorer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

#include "FileBytes.h"
#include "TreeText.h"

namespace {

QTreeWidget* MakeHelpTree(QWidget* parent, const char* name) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Both trees stay fully expanded.
  QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [](QTreeWidgetItem* item) { item->setExpanded(true); });
  return tree;
}

}  // namespace

TfrmCodeExplorer::TfrmCodeExplorer(const QString& programDir, QWidget* parent) : QWidget(parent) {
  setObjectName("frmCodeExplorer");
  setWindowTitle("Code Explorer");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1);

  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  pageLayout->setSpacing(0);
  auto* panel2 = new QWidget(page);
  panel2->setObjectName("Panel2");
  auto* buttons = new QHBoxLayout(panel2);
  buttons->setContentsMargins(2, 2, 2, 2);
  auto button = [&](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(panel2);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    buttons->addWidget(b);
    return b;
  };
  SpeedButton1 = button("SpeedButton1", "+/-", "Expand all / Collapse all");
  SpeedButton2 = button("SpeedButton2", "Find", "Find in code");
  SpeedButton3 = button("SpeedButton3", "?", "Help");
  buttons->addStretch();
  pageLayout->addWidget(panel2);
  auto* panel1 = new QWidget(page);
  panel1->setObjectName("Panel1");
  panel1_ = new QVBoxLayout(panel1);
  panel1_->setContentsMargins(0, 0, 0, 0);
  CodeExplorer = new QTreeWidget(panel1);
  CodeExplorer->setObjectName("CodeExplorer");
  CodeExplorer->setHeaderHidden(true);
  panel1_->addWidget(CodeExplorer);
  pageLayout->addWidget(panel1, 1);
  PageControl1->addTab(page, "Code Explorer");

  TreeView2 = MakeHelpTree(this, "TreeView2");
  PageControl1->addTab(TreeView2, "QHelp");
  TreeView1 = MakeHelpTree(this, "TreeView1");
  TreeView1->setProperty("HelpKeyword", "Keyboard Shortcuts");
  PageControl1->addTab(TreeView1, "Keyboard");

  LoadTree(TreeView1, programDir + "/shortcuts.txt");
  LoadTree(TreeView2, programDir + "/built_in.txt");

  connect(SpeedButton1, &QToolButton::clicked, this, [this] { ExpandOrCollapseAll(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] {
    // The callbacks are bound after construction and may be empty; calling an empty std::function
    // would throw.
    if (OnFindInCode) OnFindInCode();
  });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] {
    if (OnHelp) OnHelp(QString());
  });
  connect(TreeView2, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (!item) return;
    TreeView2->setProperty("HelpKeyword", item->text(0));
    if (OnHelp) OnHelp(item->text(0));
  });
  connect(TreeView2, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) TreeView2->setProperty("HelpKeyword", item->text(0));
  });
}

void TfrmCodeExplorer::LoadTree(QTreeWidget* tree, const QString& path) {
  QByteArray bytes;
  QString unread;
  if (!platform::ReadFileBytes(path, bytes, unread)) return;
  std::string error;
  const auto nodes = ReadTreeText(bytes.toStdString(), error);
  // Holds the path from the root to the item added last, so stack[k] is the newest item at level
  // k.
  std::vector<QTreeWidgetItem*> stack;
  for (const TTreeTextNode& n : nodes) {
    // Cutting the path to Level entries leaves the new item's ancestors. For levels 0, 1, 1 the
    // third node cuts the stack from 2 to 1 and becomes a sibling of the second. A level may be at
    // most one deeper than the node before it, because resize would fill a gap with null parents.
    stack.resize(static_cast<std::size_t>(n.Level));
    auto* item = stack.empty() ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(stack.back());
    item->setText(0, QString::fromUtf8(n.Text.c_str()));
    if (n.Level == 0) {
      QFont bold = item->font(0);
      bold.setBold(true);
      item->setFont(0, bold);
    }
    stack.push_back(item);
  }
  tree->expandAll();
}

void TfrmCodeExplorer::ShowCodeTree(QTreeWidget* tree) {
  // Showing the same tree again changes nothing, but null goes on, so the placeholder also comes
  // back when the shown tree was destroyed and the QPointer went null by itself.
  if (shown_ == tree && tree) return;
  if (shown_) {
    // removeWidget takes the tree out of the layout but leaves its parent, so it must be hidden as
    // well.
    panel1_->removeWidget(shown_);
    shown_->hide();
  }
  shown_ = tree;
  CodeExplorer->setVisible(!tree);
  if (tree) {
    panel1_->addWidget(tree);
    tree->show();
  }
}

void TfrmCodeExplorer::ExpandOrCollapseAll() {
  QTreeWidget* tree = shown_;
  if (!tree) return;
  // One open branch at any depth, even below a closed parent, makes the button collapse; with none
  // open it expands.
  bool anyExpanded = false;
  std::function<void(QTreeWidgetItem*)> look = [&](QTreeWidgetItem* item) {
    // A leaf can carry the expanded flag with nothing to show for it, so items without children
    // don't count.
    if (item->childCount() > 0 && item->isExpanded()) anyExpanded = true;
    for (int i = 0; i < item->childCount() && !anyExpanded; ++i) look(item->child(i));
  };
  for (int i = 0; i < tree->topLevelItemCount() && !anyExpanded; ++i) look(tree->topLevelItem(i));
  tree->setUpdatesEnabled(false);
  if (anyExpanded) tree->collapseAll();
  else tree->expandAll();
  tree->setProperty("Tag", anyExpanded ? 0 : 1);
  tree->setUpdatesEnabled(true);
}
