#pragma once
// The dockable "Code Explorer": the code tree of the active editor page, a tree of the
// dialect's built-in words for the help ("QHelp", from "built_in.txt") and a tree of the
// keyboard shortcuts ("Keyboard", from "shortcuts.txt").
#include <QPointer>
#include <QWidget>
#include <functional>

#include <QTreeWidget>
class QToolButton;
class QTabWidget;
class QVBoxLayout;

class TfrmCodeExplorer : public QWidget {
  Q_OBJECT
public:
  // `programDir` holds "shortcuts.txt" and "built_in.txt".
  explicit TfrmCodeExplorer(const QString& programDir, QWidget* parent = nullptr);

  // Shows a page's code tree (null: the placeholder).
  void ShowCodeTree(QTreeWidget* tree);
  QTreeWidget* ShownCodeTree() const { return shown_; }
  // "Expand all / Collapse all" on the shown tree.
  void ExpandOrCollapseAll();
  // Loads a tree text file; a missing or invalid file leaves what was read.
  static void LoadTree(QTreeWidget* tree, const QString& path);

  QTabWidget* PageControl1 = nullptr;
  QTreeWidget* CodeExplorer = nullptr;  // the placeholder
  QTreeWidget* TreeView1 = nullptr;     // keyboard shortcuts
  QTreeWidget* TreeView2 = nullptr;     // built-in words
  QToolButton* SpeedButton1 = nullptr;  // expand all / collapse all
  QToolButton* SpeedButton2 = nullptr;  // find in code
  QToolButton* SpeedButton3 = nullptr;  // help
  // "Find in code", and the help on a word; the main window binds them.
  std::function<void()> OnFindInCode;
  std::function<void(const QString& keyword)> OnHelp;

private:
  QVBoxLayout* panel1_ = nullptr;
  QPointer<QTreeWidget> shown_;
};
