#pragma once
// What a window that joins the main window may use of it: the narrow face of the main window
// (TfrmMain implements it). A window library includes this header, never the main window's
// own; its join function receives an IIdeShell& (see ShellExtensions.h), and so do tests that
// give a window a shell of their own.
//
// Nothing here is a widget: the window itself is reached through Window() (the parent of
// joined windows, the host of docks), the main window's news through Events().
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "ProjectSession.h"
#include "ShellSeams.h"

class QAction;
class QDockWidget;
class QMainWindow;
class QWidget;
class QtPump;
class TBuildDriver;
class TDeviceList;
class TfrmMessage;
class TfrmProjectSetup;

// How the main window starts; the program fills it from its command line, tests as they need.
struct TStartOptions {
  std::string ExeDir;       // program folder with "/" (Defs/, Uses/, Tools/); "" = the executable's
  QStringList Files;        // command-line files, absolute
  QString InstanceName;     // single-instance server name; "" = no server
  bool ShowSplash = true;   // the splash while the device units are scanned
  bool JoinExtensions = true;  // call the registered extensions
};

// What the main window tells the windows that joined it.
class TShellEvents : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

signals:
  // The active page changed (or the last one closed).
  void ActivePageChanged();
  // A project was opened or created: ProjectInfo() names its file.
  void ProjectOpened();
  // The project file is about to be written: windows put their part into ProjectInfo().
  void ProjectSaving();
  // The project was closed; ProjectInfo() is empty again.
  void ProjectClosed();
};

// The incremental search of the editor pages (Ctrl+E): on while the user types the text.
struct TIncrementalSearch {
  bool Active = false;
  QString Text;
};

class IIdeShell {
public:
  virtual ~IIdeShell() = default;

  // ---- the window ----
  virtual QMainWindow& Window() = 0;
  virtual TShellEvents& Events() = 0;

  // ---- commands and windows that join ----
  // A command by object name ("actBuild"); null when unknown.
  virtual QAction* Action(const QString& name) const = 0;
  // A command a joining window brings, at the end of the menu `menu` ("Run", a submenu by its
  // object name such as "mnuDebugWindows", or "" for none), served like the main window's
  // own: by name, with its image, handler and enabled rule. The command of that name when it
  // is known already.
  virtual QAction* AddAction(const QString& menu, const QString& name, const QString& text,
                             const QKeySequence& key) = 0;
  // Replaces what a command does, and when it is enabled (joins the update routine).
  virtual void SetActionHandler(const QString& name, std::function<void()> handler) = 0;
  virtual void SetActionEnabledRule(const QString& name, std::function<bool()> enabled) = 0;
  // A state that an enabled rule reads changed (debugging started, a window shown): the
  // commands' states follow. Nothing polls them.
  virtual void CommandStatesChanged() = 0;
  // A dockable window; `toggle` (optional) becomes a checkable command that shows and hides
  // it. Its placement is kept in "DockInfo.ini" under its object name.
  virtual QDockWidget* AddDockWindow(QWidget* window, Qt::DockWidgetArea area, QAction* toggle = nullptr) = 0;
  // A separate window that `toggle` shows and hides (its handler does that); the update routine
  // keeps the command's check mark equal to the window's visibility.
  virtual void AddToggledWindow(QWidget* window, QAction* toggle) = 0;
  virtual void SetEditorPageFactory(EditorPageFactory factory) = 0;
  virtual void SetDebugOperations(std::unique_ptr<IDebugOperations> debug) = 0;
  // The options dialog's settings: option bits, auto-save, tools, search paths.
  virtual void ApplyOptions(const TShellOptions& options) = 0;
  virtual const TShellOptions& Options() const = 0;

  // ---- state ----
  // The open project: its model, and the occasions that change it (ProjectSession.h).
  virtual TProjectSession& Session() = 0;
  TProjectInfo& ProjectInfo() { return Session().Project(); }
  virtual const std::string& ExeDir() const = 0;
  virtual const TDeviceList& DeviceList() const = 0;
  virtual TfrmMessage* Messages() const = 0;
  virtual TfrmProjectSetup* ProjectSetup() const = 0;
  virtual TBuildDriver& Driver() const = 0;
  virtual QtPump& Pump() const = 0;
  virtual TIncrementalSearch& IncrementalSearch() = 0;
  virtual void ShowStatus(int panel, const QString& text) = 0;

  // ---- pages ----
  virtual int PageCount() const = 0;
  virtual IEditorPage* Page(int index) const = 0;
  virtual IEditorPage* ActiveEditor() const = 0;
  virtual void SetActivePage(int index) = 0;
  // Gives the active page's text the keyboard, at once or when the window is next active.
  virtual void FocusActivePage() = 0;
  virtual void OpenFile(const QString& path) = 0;

  // ---- project and build ----
  virtual int CloseProject() = 0;  // 0 closed, 2 cancelled, else pages left open
  virtual int BuildProject(bool buildAll) = 0;
  virtual void Build() = 0;
  virtual void BuildAll() = 0;
  virtual void BuildAndProgram() = 0;
  virtual bool Building() const = 0;
  // A batch of builds runs (the recursive build): the pages skip their code trees.
  virtual bool BatchBuilding() const = 0;
  virtual void SetBatchBuilding(bool on) = 0;
};
