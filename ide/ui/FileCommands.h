#pragma once
// The File menu's commands and the page commands of the main window: new, open, save, save
// as, save all, close, close all, exit, the next and previous page, and the auto-save that
// saves modified pages an interval after a change. They register their handlers and enabled
// rules through the main window's narrow face (IIdeShell) and reach its page area through
// IMainPages; the widgets stay the window's.
#include <QStringList>
#include <functional>

class IEditorPage;
class IIdeShell;
class IMainPages;
class QTimer;
class TRecentMenus;

class TFileCommands {
public:
  // `openProject` opens a project file (".app") once the pages have closed.
  TFileCommands(IIdeShell& shell, IMainPages& pages, TRecentMenus& recent,
                std::function<void(const QString& path)> openProject);
  ~TFileCommands();
  TFileCommands(const TFileCommands&) = delete;
  TFileCommands& operator=(const TFileCommands&) = delete;

  void NewUnit();
  // A project file opens the project; any other file gets a page, or its page becomes the
  // active one.
  void OpenFile(const QString& path);
  // The open dialog of File > Open and Project > Open Project; every chosen file opens.
  void OpenWithDialog(const QString& caption, const QString& filter);
  bool SaveActiveEditor();
  bool SaveActiveEditorAs(const QString& path);
  bool SaveActiveEditorAsDialog();
  int CloseActivePage();  // 0 closed, 2 kept (cancelled or not saved)
  int CloseAllPages();
  int SaveAllEditors();   // 0 all saved, 1 a page is still modified
  void AutoSaveTick();
  bool AnyEditorModified() const;
  IEditorPage* FindEditorByPath(const QString& path) const;
  QStringList RecentFiles() const;

  // The auto-save interval and switch follow the options.
  void ApplyOptions();
  // A modified page starts the auto-save interval (the window's update routine asks).
  void StartAutoSave();

private:
  void Register();

  IIdeShell& shell_;
  IMainPages& pages_;
  TRecentMenus& recent_;
  std::function<void(const QString&)> openProject_;
  QTimer* autoSave_ = nullptr;
  bool autoSaving_ = false;
};
