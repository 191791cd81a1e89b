#pragma once
// The IDE's main window: every command as a QAction (menus, File tool bar, shortcuts, one
// update routine run after the events that change the commands' states), the editor pages
// with their tab bar, the status bar, the build windows on the build driver, the project
// commands, the tools and external programs, the start-up sequence and the single-instance
// hand-over.
//
// Windows built elsewhere join through its narrow face, IIdeShell (IdeShell.h), handed to
// their join functions (ShellExtensions.h); only the composing program and tests see TfrmMain. Tests drive the public operations directly; every
// message box and file dialog goes through Prompter().
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "EditorPage.h"
#include "ExternalTools.h"
#include "IdeClasses.h"
#include "IdeShell.h"
#include "ShellSeams.h"
#include "unDebugger.h"

class QAction;
class QDockWidget;
class QFileSystemWatcher;
class QLabel;
class QLocalServer;
class QMenu;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;
class TBuildDriver;
class TProjectSession;
class TfrmMessage;
class TfrmProgress;
class TfrmProjectSetup;
class TfrmWizard;
class TRecentMenus;
class QtPump;
namespace platform {
class Registry;
}

// One page: its editor, caption and tab.
class TEditorTabSheet : public QWidget {
  Q_OBJECT
public:
  explicit TEditorTabSheet(QWidget* parent);
  ~TEditorTabSheet() override;
  IEditorPage* Editor() const { return editor_.get(); }
  void SetEditor(std::unique_ptr<IEditorPage> editor);
  QString Caption;

private:
  std::unique_ptr<IEditorPage> editor_;
};

class TfrmMain : public QMainWindow, public IIdeShell {
  Q_OBJECT
public:
  explicit TfrmMain(const TStartOptions& start = {}, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // ---- joining ----
  QMainWindow& Window() override { return *this; }
  TShellEvents& Events() override { return *events_; }
  QAction* Action(const QString& name) const override;
  QList<QAction*> Actions() const;
  QMenu* Menu(const QString& title) const;      // "File", "Edit", "View", "Project", "Run", "Tools", "Help"
  QAction* AddAction(const QString& menu, const QString& name, const QString& text, const QKeySequence& key) override;
  // Replaces what a command does, and when it is enabled (joins the update routine).
  void SetActionHandler(const QString& name, std::function<void()> handler) override;
  void SetActionEnabledRule(const QString& name, std::function<bool()> enabled) override;
  // A dockable window; `toggle` (optional) becomes a checkable command that shows and
  // hides it. Its placement is kept in "DockInfo.ini" under its object name.
  QDockWidget* AddDockWindow(QWidget* window, Qt::DockWidgetArea area, QAction* toggle = nullptr) override;
  // A separate window that `toggle` shows and hides (its handler does that); the update routine
  // keeps the command's check mark equal to the window's visibility.
  void AddToggledWindow(QWidget* window, QAction* toggle) override;
  void SetEditorPageFactory(EditorPageFactory factory) override;
  void SetDebugOperations(std::unique_ptr<IDebugOperations> debug) override;
  IDebugOperations& Debug() const { return *debug_; }
  // The options dialog's settings: option bits, auto-save, tools, search paths.
  void ApplyOptions(const TShellOptions& options) override;
  const TShellOptions& Options() const override { return options_; }
  // Runs the registered extensions (once).
  void JoinExtensions();

  // ---- state read by other windows ----
  TMcuInfo McuInfo;
  bool Debugging() const { return debug_->Debugging(); }
  TProjectSession& Session() override { return *session_; }
  const std::string& ExeDir() const override { return exeDir_; }
  bool PrepareOperands = true;
  bool Compiled = false;
  bool Programmed = false;
  bool Building() const override;
  bool BatchBuilding() const override { return batchBuilding_; }
  void SetBatchBuilding(bool on) override { batchBuilding_ = on; }
  int NewUnitCounter = 1;
  TIncrementalSearch& IncrementalSearch() override { return search_; }
  const TDeviceList& DeviceList() const override { return devices_; }
  TfrmMessage* Messages() const override { return messages_; }
  TfrmProgress* Progress() const { return progress_; }
  TfrmProjectSetup* ProjectSetup() const override { return setup_; }
  TfrmWizard* Wizard() const { return wizard_; }
  TBuildDriver& Driver() const override { return *driver_; }
  QtPump& Pump() const override { return *pump_; }

  // ---- start-up ----
  // The device scan (with the splash), then the command-line files or the last project.
  void StartUp();
  bool ScanDone() const { return scanDone_; }
  // Files handed over by a second start.
  void ReceiveFiles(const QStringList& files);

  // ---- pages ----
  IEditorPage* NewEditorPage();
  void NewUnit();
  void OpenFile(const QString& path) override;
  bool SaveActiveEditor();
  bool SaveActiveEditorAs(const QString& path);
  bool SaveActiveEditorAsDialog();
  int CloseActivePage();  // 0 closed, 2 kept (cancelled or not saved)
  int CloseAllPages();
  int SaveAllEditors();   // 0 all saved, 1 a page is still modified
  void AutoSaveTick();
  bool AnyEditorModified() const;
  int PageCount() const override;
  IEditorPage* Page(int index) const override;
  QString PageCaption(int index) const;
  int ActivePageIndex() const;
  void SetActivePage(int index) override;
  // Gives the active page's text the keyboard (SetActivePage alone does not: a build saving
  // its pages must not take the focus from where the user is).
  void FocusActivePage() override;
  IEditorPage* ActiveEditor() const override;
  IEditorPage* FindEditorByPath(const QString& path) const;
  QStringList RecentFiles() const;

  // ---- projects ----
  void OpenProject(const QString& path);
  bool SaveProject();
  int CloseProject() override;
  void NewProject();
  void EditProject();
  void SaveProjectAs();
  void FillProjectWizard();
  void UpdateCaption();
  QStringList RecentProjects() const;

  // ---- build ----
  int BuildProject(bool buildAll) override;
  void SelectFirstError();
  void OpenMessageRow(int row);
  void Build() override;
  void BuildAll() override;
  void BuildAndProgram() override;

  // ---- tools ----
  void RunProgrammer();
  void RunSiblingTool(const std::string& name);
  void RunUserTool(int index);  // 0 ... 4
  // Starts a program detached; tests replace it. Answers false with the reason on failure.
  std::function<bool(const TLaunch& launch, QString& error)> Launcher;
  platform::Registry& Registry() const { return *registry_; }

  // ---- status bar and actions ----
  QString StatusText(int panel) const;
  void ShowStatus(int panel, const QString& text) override;
  // The update routine: enabled and checked states, captions of T1 ... T5, status bar, the
  // watch on the active page's file. Runs after CommandStatesChanged; tests call it directly.
  void UpdateActions();
  // A state that commands depend on changed: UpdateActions runs once the events at hand are
  // handled (many calls, one run).
  void CommandStatesChanged() override;
  // The tab bar above the pages.
  QTabBar* TabBar() const { return tabs_; }
  // Whether the tab of page `index` shows the modified mark.
  bool TabMarked(int index) const;
  void SaveSettings();
  // Whether "DockInfo.ini" gave the docks their places and sizes at start-up.
  bool DockLayoutRestored() const { return layoutRestored_; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  QAction* MakeAction(const QString& name, const QString& text, const QKeySequence& key, QMenu* menu);
  void CreateActions();
  void ConnectAction(const QString& name, std::function<void()> body);
  void ConnectActions();
  void RefreshDeviceLists();
  void AddPage(TEditorTabSheet* sheet);
  void RemovePage(int index);
  void PageChanged();
  void SyncTabs();
  void UpdateTabMark(QWidget* sheet);
  void WatchActiveFile();
  void CreatePopupMenus();
  void ShowEditorMenu(const QPoint& globalPos);
  TEditorTabSheet* Sheet(int index) const;
  bool RefuseWhileBuilding() const;
  void LoadSettings();
  void LoadDockLayout();
  void SaveDockLayout();
  void Launch(const TLaunch& launch, bool& started);
  void RunStartUpFiles();

  std::string exeDir_;
  TStartOptions start_;
  std::unique_ptr<TProjectSession> session_;
  std::unique_ptr<TBuildDriver> driver_;
  std::unique_ptr<QtPump> pump_;
  std::unique_ptr<IDebugOperations> debug_;
  std::unique_ptr<platform::Registry> registry_;
  std::unique_ptr<TRecentMenus> recent_;
  TShellOptions options_;
  EditorPageFactory pageFactory_;
  TDeviceList devices_;
  TRecentDevices recentDevices_;
  bool scanDone_ = false;
  bool autoSaving_ = false;
  bool closeAfterBuild_ = false;
  bool joined_ = false;
  bool batchBuilding_ = false;
  bool layoutRestored_ = false;
  TIncrementalSearch search_;
  TShellEvents* events_ = nullptr;

  std::map<QString, QAction*> actions_;
  std::map<QString, QMenu*> menus_;
  std::map<QString, std::function<bool()>> enabledRules_;
  std::map<QString, std::function<void()>> handlers_;
  QToolBar* fileToolbar_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* panels_[5] = {};
  QTimer* autoSave_ = nullptr;
  QFileSystemWatcher* fileWatch_ = nullptr;
  // What reports a changed state (focus, a toggled window shown or hidden); gone before the
  // window's base classes close it.
  QObject* stateHooks_ = nullptr;
  QMetaObject::Connection focusHook_;
  TfrmMessage* messages_ = nullptr;
  TfrmProgress* progress_ = nullptr;
  TfrmProjectSetup* setup_ = nullptr;
  TfrmWizard* wizard_ = nullptr;
  QDockWidget* messagesDock_ = nullptr;
  QDockWidget* setupDock_ = nullptr;
  QLocalServer* server_ = nullptr;
  bool updatePending_ = false;
  QMenu* editorMenu_ = nullptr;  // the editors' context menu ("PopupActionBar1")
  QMenu* tabMenu_ = nullptr;     // the tab bar's ("PopupActionBar2")
  std::vector<std::pair<QPointer<QAction>, QPointer<QWidget>>> toggledWindows_;
  QPointer<QWidget> splash_;
};
