#pragma once
// The main window's build and program commands: Build, Build All, Build And Program, Prepare
// Operands, the programmer, the sibling programs and the user tools T1 ... T5, and what
// follows a build (the first error shown, a message row opened at its place). They register
// their handlers and enabled rules through the main window's narrow face (IIdeShell); the
// build itself runs on the window's build driver (TBuildDriver).
#include <QString>
#include <functional>
#include <string>

#include "ExternalTools.h"

class IIdeShell;
class TfrmProgress;

class TBuildCommands {
public:
  // `updateActions` runs the window's update routine once a build has ended.
  TBuildCommands(IIdeShell& shell, TfrmProgress& progress, std::function<void()> updateActions);
  TBuildCommands(const TBuildCommands&) = delete;
  TBuildCommands& operator=(const TBuildCommands&) = delete;

  // 0 when the build succeeded; 1 while another build runs.
  int BuildProject(bool buildAll);
  void Build();
  void BuildAll();
  void BuildAndProgram();
  void SelectFirstError();
  void OpenMessageRow(int row);

  void RunProgrammer();
  void RunSiblingTool(const std::string& name);
  void RunUserTool(int index);  // 0 ... 4
  // Starts a program detached; tests replace it. Answers false with the reason on failure.
  std::function<bool(const TLaunch& launch, QString& error)> Launcher;

  bool PrepareOperands = true;
  bool Compiled = false;
  bool Programmed = false;
  // A close request cancelled the running build: the window closes once it has ended.
  void CloseAfterBuild() { closeAfterBuild_ = true; }

private:
  void Register();
  void Launch(const TLaunch& launch, bool& started);

  IIdeShell& shell_;
  TfrmProgress& progress_;
  std::function<void()> updateActions_;
  bool closeAfterBuild_ = false;
};
