#pragma once
// The "Search Path" page of the "Preferences" dialog (under "Project"): the folders searched
// for units and included files; folders that do not exist are drawn grey and can be purged.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

class TOptionsSearchPathPage : public QWidget {
public:
  explicit TOptionsSearchPathPage(QWidget* parent);

  // The dialog's enabled states are due.
  std::function<void()> OnChanged;

  void SetSearchPaths(const std::vector<std::string>& paths);
  std::vector<std::string> SearchPaths() const;
  void UpdateEnabled();

  void AddSearchPath();
  void RemoveSearchPath();
  void PurgeInvalidPaths();

  QTreeWidget* SearchPathListView;
  QPushButton *btnAddSearchPath, *btnRemoveSearchPath, *btnPurgeInvalidPaths;

private:
  void PaintSearchRows();
  void Changed();
};
