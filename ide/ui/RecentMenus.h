#pragma once
// The recent files and projects of the main window: two lists in the registry, each shown in
// a File submenu ("RecentFilesItem", "RecentProjectsItem") and in the drop-down of its tool
// button; choosing an entry hands its path to `open`.
#include <QStringList>
#include <functional>
#include <memory>

class QMenu;
class QObject;
class TRecentList;
namespace platform {
class Registry;
}

class TRecentMenus {
public:
  TRecentMenus(platform::Registry& registry, QObject* context, std::function<void(const QString& path)> open);
  ~TRecentMenus();
  // The menus that show the lists (set once, before the first Refresh).
  void SetMenus(QMenu* files, QMenu* filesDropDown, QMenu* projects, QMenu* projectsDropDown);
  // Puts a path on top of its list, stores the list and refreshes the menus.
  void AddFile(const QString& path);
  void AddProject(const QString& path);
  QStringList Files() const;
  QStringList Projects() const;
  void Refresh();

private:
  QObject* context_;
  std::function<void(const QString&)> open_;
  std::unique_ptr<TRecentList> files_, projects_;
  QMenu* filesMenu_ = nullptr;
  QMenu* filesDropDown_ = nullptr;
  QMenu* projectsMenu_ = nullptr;
  QMenu* projectsDropDown_ = nullptr;
};
