#pragma once
// The "Tools" page of the "Preferences" dialog: up to five user tools ("Tools.ini"), each with
// a program, parameters with macros, a name and a shortcut, shown on the main window's
// actions actTool1 ... actTool5 as they are edited.
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "IdeClasses.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TOptionsStore;

class TOptionsToolsPage : public QWidget {
public:
  // `toolAction` answers the main window's action of a row (the dialog's ToolAction).
  TOptionsToolsPage(const TOptionsStore& store, const std::function<QAction*(int row)>& toolAction, QWidget* parent);

  // The dialog's enabled states are due.
  std::function<void()> OnChanged;

  // Re-reads "Tools.ini" into the list and the actions.
  void ReadToolsIni();
  std::vector<TTool> Tools() const;
  void UpdateEnabled();

  void AddTool();
  void RemoveTool();
  void InsertMacro();

  QTreeWidget* ToolsListView;
  QLineEdit *Edit2, *Edit3, *Edit4, *Edit5;
  QComboBox* JvComboBox1;
  QPushButton *JvXPButton5, *btnAddTool, *btnRemoveTool;

private:
  void SelectTool(int row);
  void AddToolRow(const TTool& tool);
  void SetToolShortcut(int row, bool report);
  void Changed();

  const TOptionsStore& store_;
  const std::function<QAction*(int row)>& ToolAction;
  std::array<TTool, 5> tools_;
  bool filling_ = false;
};
