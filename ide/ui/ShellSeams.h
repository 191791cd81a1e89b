#pragma once
// Seams between the main window and the windows that join it later, so each can be built
// and tested alone.
//
// - Pages: IEditorPage (EditorPage.h) is what the main window needs of an editor; a page
//   factory makes them (IIdeShell::SetEditorPageFactory).
// - Debugging: IDebugOperations is what the main window calls for the Run menu, before a
//   project closes, after a build and when the active page changes. Until the debug
//   commands join (IIdeShell::SetDebugOperations) an inert one answers "not debugging".
// - Options: TShellOptions is what the options dialog hands the main window
//   (IIdeShell::ApplyOptions); the main window keeps a copy.
// - Joining: a window joins the main window through one registration point,
//   AddShellExtension (ShellExtensions.h), whose function receives the main window's narrow
//   face, IIdeShell (IdeShell.h): Action(name) and SetActionHandler/SetActionEnabledRule for
//   the commands it serves, AddDockWindow for a dockable window, the page, project and build
//   operations for what it does.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IdeClasses.h"
#include "IdeOptions.h"  // the option bits

class IEditorPage;
class QWidget;

// Makes the editor of a new page, parented to `parent`.
using EditorPageFactory = std::function<std::unique_ptr<IEditorPage>(QWidget* parent)>;

struct TShellOptions {
  uint32_t Flags = ofRestoreLastProject;
  int AutoSaveMinutes = 5;
  std::vector<std::string> SearchPaths;  // extra search folders (empty entries are ignored)
  std::array<TTool, 5> Tools;            // T1 ... T5
  bool InsertSourceLines = false;        // the listing's "Insert source line code"
  // Web addresses of the Help menu (settings, see LoadWebAddresses); an empty one hides its
  // command.
  std::string WebHome, WebForum, WebUpdate;
};

class IDebugOperations {
public:
  virtual ~IDebugOperations() = default;
  virtual bool Debugging() const = 0;
  // The Run menu.
  virtual void StartDebugger() = 0;
  virtual void RunOrPause() = 0;
  virtual void StopDebugger() = 0;
  virtual void StepInto() = 0;
  virtual void StepOver() = 0;
  virtual void StepOut() = 0;
  virtual void RunToCursor() = 0;
  virtual void ToggleBreakpoint() = 0;
  virtual void ClearBreakpoints() = 0;
  virtual void AddWatch() = 0;
  // A breakpoint toggled by a click in a page's gutter.
  virtual void GutterClicked(IEditorPage* page, int line) = 0;
  // The value hint over a word while debugging ("" for none).
  virtual QString ValueHint(const QString& word) = 0;
  // The active page changed (marks of executable lines while debugging).
  virtual void PageChanged(IEditorPage* page) = 0;
  // The project is about to close: stop debugging, save the watches beside `dbgFile`.
  virtual void ProjectClosing(const std::string& dbgFile) = 0;
  // A build command ended; `restart` is true after Build while debugging.
  virtual void BuildEnded(int result, bool restart) = 0;
};

// Not debugging, nothing to do.
class TInertDebugOperations : public IDebugOperations {
public:
  bool Debugging() const override { return false; }
  void StartDebugger() override {}
  void RunOrPause() override {}
  void StopDebugger() override {}
  void StepInto() override {}
  void StepOver() override {}
  void StepOut() override {}
  void RunToCursor() override {}
  void ToggleBreakpoint() override {}
  void ClearBreakpoints() override {}
  void AddWatch() override {}
  void GutterClicked(IEditorPage*, int) override {}
  QString ValueHint(const QString&) override { return {}; }
  void PageChanged(IEditorPage*) override {}
  void ProjectClosing(const std::string&) override {}
  void BuildEnded(int, bool) override {}
};
