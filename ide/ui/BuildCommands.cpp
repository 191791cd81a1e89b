/*
 * Connects the main window's commands to builds and to outside programs. A build command goes
 * through BuildProject, which returns only when the driver has finished, then shows the first
 * error and hands the result to the debugger, in that order. Commands that start a program make a
 * TLaunch and pass it to Launch, which runs it through the replaceable Launcher and reports a
 * failure. Compiled is taken from the driver after a build; Programmed is cleared then and set
 * once the programmer has started.
 */
#include "BuildCommands.h"

#include <QAction>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <cstdlib>

#include "BuildDriver.h"
#include "EditorPage.h"
#include "IdeShell.h"
#include "MainCommon.h"
#include "Paths.h"
#include "ProgrammerKey.h"
#include "Registry.h"
#include "frmMessage.h"
#include "frmProgress.h"

using namespace main_window;

TBuildCommands::TBuildCommands(IIdeShell& shell, TfrmProgress& progress, std::function<void()> updateActions)
    : shell_(shell), progress_(progress), updateActions_(std::move(updateActions)) {
  Launcher = [](const TLaunch& l, QString& error) {
    QStringList args;
    for (const std::string& a : l.Arguments) args << Q(a);
    // A bare name is looked for on PATH as the system would, so the message can say where.
    const char* path = std::getenv("PATH");
    // getenv gives null when PATH is unset; the two standard folders then stand in for it.
    const TProgramLookup found = FindProgram(l.Program, path ? path : "/bin:/usr/bin");
    if (found.Path.empty()) {
      error = Q(ProgramNotFoundText(l.Program, found));
      return false;
    }
    QProcess p;
    p.setProgram(Q(found.Path));
    p.setArguments(args);
    // The program runs detached, so it outlives this local QProcess, and only a failure to start
    // is reported, not its exit code.
    if (!p.startDetached()) {
      error = "Cannot run \"" + Q(l.Program) + "\": " + p.errorString();
      return false;
    }
    return true;
  };
  Register();
}

void TBuildCommands::Register() {
  IIdeShell& s = shell_;
  s.SetActionHandler("actPrepareOperands", [this] {
    PrepareOperands = !PrepareOperands;
    shell_.Action("actPrepareOperands")->setChecked(PrepareOperands);
  });
  s.SetActionHandler("actBuild", [this] { Build(); });
  s.SetActionHandler("actBuildAll", [this] { BuildAll(); });
  s.SetActionHandler("actBuildAndProgram", [this] { BuildAndProgram(); });
  s.SetActionHandler("actKittiwakeProgrammer", [this] { RunProgrammer(); });
  s.SetActionHandler("actOriole", [this] { RunSiblingTool("Oriole"); });
  s.SetActionHandler("Pardalote", [this] { RunSiblingTool("Pardalote"); });
  s.SetActionHandler("actSiskin", [this] { RunSiblingTool("Siskin"); });
  // The index is captured by value because the handlers run after the loop has ended: actTool1
  // calls RunUserTool(0), actTool5 calls RunUserTool(4).
  for (int i = 0; i < 5; ++i) s.SetActionHandler(QString("actTool%1").arg(i + 1), [this, i] { RunUserTool(i); });

  auto buildable = [this] { return !shell_.ProjectInfo().ProjectFile.empty() && !shell_.Building(); };
  for (const char* n : {"actBuild", "actBuildAll", "actBuildAndProgram"}) s.SetActionEnabledRule(n, buildable);
}

// Runs one build to its end and returns the driver's result. A call that comes in while a build
// runs gets 1 and leaves Compiled and Programmed as they were.
int TBuildCommands::BuildProject(bool buildAll) {
  if (shell_.Building()) return 1;
  TBuildDriver& driver = shell_.Driver();
  driver.PrepareOperands = PrepareOperands;
  driver.InsertSourceLines = shell_.Options().InsertSourceLines;
  // The refused commands are disabled for the whole build; the update routine does not run.
  for (const char* n : {"actBuild", "actBuildAll", "actBuildAndProgram", "actStartDebugger", "actFileOpen",
                        "actOpenProject", "actNewProject", "actCloseProject", "actClose", "actCloseAll",
                        "actEditProject", "actSaveProjectAs", "actOptions", "actExit"})
    shell_.Action(n)->setEnabled(false);
  const int result = driver.BuildProject(shell_.ProjectInfo(), buildAll);
  Compiled = driver.Compiled;
  Programmed = false;
  if (progress_.isVisible()) progress_.hide();
  // Both fields are set before this call, so the update routine can go by the new values.
  updateActions_();
  if (closeAfterBuild_) {
    closeAfterBuild_ = false;
    // The zero timer leaves the close to the event loop, so the window is not closed from inside
    // this call while the caller still has the result to handle.
    QTimer::singleShot(0, &shell_.Window(), &QWidget::close);
  }
  return result;
}

void TBuildCommands::Build() {
  if (shell_.Building() || shell_.ProjectInfo().ProjectFile.empty()) return;
  // Read before the build, so that BuildEnded learns the state in which the command was given.
  const bool wasDebugging = shell_.Debug().Debugging();
  const int r = BuildProject(false);
  SelectFirstError();
  shell_.Debug().BuildEnded(r, wasDebugging);
}

void TBuildCommands::BuildAll() {
  if (shell_.Building() || shell_.ProjectInfo().ProjectFile.empty()) return;
  const int r = BuildProject(true);
  SelectFirstError();
  shell_.Debug().BuildEnded(r, false);
}

void TBuildCommands::BuildAndProgram() {
  if (shell_.Building() || shell_.ProjectInfo().ProjectFile.empty()) return;
  const int r = BuildProject(false);
  // The programmer starts only after a result of 0; the messages are gone through either way.
  if (r == 0) RunProgrammer();
  SelectFirstError();
  shell_.Debug().BuildEnded(r, false);
}

// Walks the rows from the top until one of kind 0 or 3 decides; other kinds are passed over and a
// row without a message ends the walk. Kinds 1, 0, 3 select and open row 1, while kinds 1, 3, 0
// only scroll to the last row.
void TBuildCommands::SelectFirstError() {
  TfrmMessage* messages = shell_.Messages();
  for (int row = 0; row < messages->RowCount(); ++row) {
    const TErrorStructure* m = messages->RowMessage(row);
    if (!m) return;
    if (m->Kind == 0) {
      messages->SelectRow(row);
      OpenMessageRow(row);
      return;
    }
    if (m->Kind == 3) {
      messages->ScrollToRow(messages->RowCount() - 1);
      return;
    }
  }
}

void TBuildCommands::OpenMessageRow(int row) {
  TfrmMessage* messages = shell_.Messages();
  const TErrorStructure* m = messages->RowMessage(row);
  if (!m || platform::Trim(m->FileName).empty()) return;
  // The project's search path comes first; the name as it stands in the message is tried only when
  // that finds nothing.
  std::string path = shell_.ProjectInfo().FindInSearchPath(m->FileName);
  if (path.empty() && platform::FileExists(m->FileName)) path = m->FileName;
  if (path.empty()) return;
  // Copied out before the file is opened, so the message pointer is not needed afterwards.
  const TSourcePos position = m->Position;
  shell_.OpenFile(Q(path));
  IEditorPage* e = shell_.ActiveEditor();
  // A message with position 0 still opens its file but leaves the caret and the row caption alone.
  if (!e || position == 0) return;
  const int line = PositionLine(position), column = PositionColumn(position);
  messages->SetRowCaption(row, QString("%1:%2").arg(line).arg(column));
  e->GotoLineColumn(line, column);
  shell_.FocusActivePage();
  e->SetErrorLine(line);
}

// ---------------------------------------------------------------- programs

void TBuildCommands::Launch(const TLaunch& launch, bool& started) {
  QString error;
  // An empty Launcher counts as a failure and leaves the error text empty, which the general
  // message below then covers.
  started = Launcher && Launcher(launch, error);
  if (!started) Prompter().Error(error.isEmpty() ? "Cannot run \"" + Q(launch.Program) + "\"." : error);
}

void TBuildCommands::RunProgrammer() {
  bool warned = false;
  // chipburn records its folder in its own per-user store, where its other keys live.
  const platform::Registry programmerStore(platform::kProgrammerStore);
  const std::string programmer = FindProgrammer(programmerStore, shell_.ExeDir(), warned);
  // The warning does not end the command: the launch is still tried with the path that
  // FindProgrammer returned.
  if (warned) Prompter().Warning(kProgrammerNotFound);
  bool started = false;
  Launch(ProgrammerLaunch(programmer, shell_.ProjectInfo().HexFile, shell_.ProjectInfo().DeviceName), started);
  if (started) Programmed = true;
}

void TBuildCommands::RunSiblingTool(const std::string& name) {
  bool started = false;
  Launch(SiblingToolLaunch(shell_.ExeDir(), name), started);
}

void TBuildCommands::RunUserTool(int index) {
  const TShellOptions& options = shell_.Options();
  // The range is checked before Tools is indexed, and a tool without a file name is silently
  // ignored.
  if (index < 0 || index >= 5 || platform::Trim(options.Tools[index].FileName).empty()) return;
  TToolContext c;
  c.ProjectFile = shell_.ProjectInfo().ProjectFile;
  c.DeviceName = shell_.ProjectInfo().DeviceName;
  c.Clock = shell_.ProjectInfo().Clock;
  // The caret, the word and the file name are filled in only when an editor page is active;
  // HasEditor tells UserToolLaunch whether they are.
  if (IEditorPage* e = shell_.ActiveEditor()) {
    c.HasEditor = true;
    c.UnitFileName = S(e->FileName());
    c.Line = e->CaretLine();
    c.Column = e->CaretColumn();
    c.WordAtCursor = S(e->WordAtCursor());
  }
  bool started = false;
  Launch(UserToolLaunch(options.Tools[index], c), started);
}
