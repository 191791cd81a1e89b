#pragma once
// The build driver: what the main window's Build, Build All and Build And Program commands
// run, without a window. It checks the clock, prepares the symbol table (kept across builds
// of one project while its device stays the same), compiles the device's "def" unit and the
// main unit, hands the device constants to the linker and links, writes the HEX file and the
// listings, and reports "Success" with the memory summary. Every message and every progress
// step comes back through the callbacks below; the main window or the command line shows
// them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BuildFrontEnd.h"
#include "IdeClasses.h"
#include "Pump.h"
#include "unAVRLinker.h"
#include "unMessages.h"

// Why a build refuses a project's clock ("Device clock cannot be zero.", over 20 MHz, not a
// positive number); "" for a clock it takes. The clock boxes refuse the same values.
std::string BuildClockRefusal(double mhz);

class TBuildDriver {
public:
  explicit TBuildDriver(std::unique_ptr<IBuildFrontEnd> frontEnd);
  ~TBuildDriver();
  TBuildDriver(const TBuildDriver&) = delete;
  TBuildDriver& operator=(const TBuildDriver&) = delete;

  // Settings.
  std::string ExeDir;  // the program folder, with a trailing separator
  std::vector<std::string> OptionSearchPaths;  // the options' extra search folders
  bool InsertSourceLines = false;              // the options' "Insert source line code"
  bool PrepareOperands = true;                 // the "Prepare Operands" setting
  bool Optimize = true;                        // off: compile without the optimizing passes
  // On: a build (not Build All) whose project, settings and files are all as they were after
  // the last successful build shows that build's messages again instead of compiling and
  // linking (see BuildStamp.h), when the front end compiles from files alone. The command
  // line sets it.
  bool SkipUnchangedBuilds = false;

  // The message window: a row per message, and clearing it at the start of a build.
  TBuildMessageEvent OnMessage;
  std::function<void()> OnClearMessages;
  // The progress window: show the text and percentage, close it.
  std::function<void(const std::string& text, int percent)> OnShowProgress;
  std::function<void()> OnCloseProgress;
  // An error message box ("Device clock cannot be zero.").
  std::function<void(const std::string& text)> OnErrorBox;
  // Saves every editor page; false when one stayed modified. Unset: nothing to save.
  std::function<bool()> SaveAllEditors;
  // Lets the user interface run between steps; null for a headless build.
  platform::IPump* Pump = nullptr;
  // The progress window's Cancel button.
  platform::CancelFlag Cancelled;

  // State the main window reads.
  bool Building = false;
  bool Compiled = false;
  bool Programmed = false;
  std::string LastDevice;
  std::string LastProjectFile;  // the project of the last build: another one starts a new table
  int DeviceUnitMark = -1;
  TAVRLinker Linker;  // lives as long as the driver
  IBuildFrontEnd& FrontEnd() { return *frontEnd_; }

  // Builds the project; 0 when everything up to the listing succeeded.
  int BuildProject(TProjectInfo& project, bool buildAll);

  // The steps, in the order BuildProject runs them. The device layout is read once, after
  // the device unit, and handed to the main unit's compile and to the link.
  int CompileDeviceUnit(TProjectInfo& project, const std::string& unitName);
  TDeviceLayout ReadDeviceLayout() const;
  int CompileMainUnit(TProjectInfo& project, const std::string& path, const TDeviceLayout& layout);
  int LinkProject(const TProjectInfo& project, const std::string& mainLibrary, const TDeviceLayout& layout);
  int GenerateHex(const TProjectInfo& project, TULBFile& linked);
  void ReportMemoryUsage(const TULBFile& linked);
  // The first search-path entry of the project under which Name exists replaces Name.
  static bool FindOnProjectPath(const TProjectInfo& project, std::string& name);
  // Name as it stands when it exists, else the first entry of the compiler's search path
  // under which Name with the extension ".apas" exists.
  bool ResolveUnitFile(std::string& name) const;

  // The callbacks handed to the compiler, the linker and the HEX writer.
  void OnBuildProgress(const std::string& text, int position, bool& abort, int total);
  void OnBuildMessage(std::unique_ptr<TErrorStructure> message);

private:
  // Which step a message comes from, for the messages an unchanged build shows again.
  enum class Step { None, DeviceUnit, MainUnit, Rest };
  int RunBuild(TProjectInfo& project);
  int RunSteps(TProjectInfo& project);
  std::string StampSettings(const TProjectInfo& project) const;
  void PrepareSymbolTable(TProjectInfo& project);
  TCompileJob NewJob(TProjectInfo& project);
  void Send(int code, uint8_t kind, const std::string& text, const std::string& fileName);

  std::unique_ptr<IBuildFrontEnd> frontEnd_;
  bool buildAll_ = false;
  Step step_ = Step::None;
  std::string stepFile_;  // the unit the step compiles, without folder
  std::vector<TErrorStructure> stampMessages_;
};
