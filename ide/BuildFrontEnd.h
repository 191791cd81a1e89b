#pragma once
// What the build driver needs of the compiler front end: the device's symbol table, which
// lives across builds while the device stays the same, and a fresh compiler for every unit
// it compiles. The IDE and the command line use the Pascal compiler; tests put in their own.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceLayout.h"
#include "IdeClasses.h"
#include "unMessages.h"

// One compile: a new compiler set up with these values compiles one source text.
struct TCompileJob {
  std::string SourcePath;  // full path of the source
  std::string SourceText;  // its text; the first line is line 1
  bool IsUnit = false;     // a unit, or the program
  bool BuildAll = false;   // recompile every used unit
  double Clock = 0;        // project clock, MHz
  bool PrepareOperands = true;  // the optimizer's "Prepare Operands" setting
  bool Optimize = true;         // off: the optimizing passes are left out
  std::string DeviceName;
  std::vector<std::string> SearchPaths;  // folders for used units, in order
  // The device's layout, once the device unit has been compiled; unset for the device unit.
  std::optional<TDeviceLayout> DeviceLayout;
  TProjectInfo* Project = nullptr;
  TBuildMessageEvent OnError;  // errors
  TBuildMessageEvent OnHint;   // hints and warnings
  TBuildProgressEvent OnProgress;
};

class TProcessor;

class IBuildFrontEnd {
public:
  virtual ~IBuildFrontEnd() = default;

  // The symbol table: whether there is one, and making a new one (the old one is freed).
  virtual bool HasSymbolTable() const = 0;
  virtual void NewSymbolTable() = 0;
  // The folders the compiler finds used units in, in order.
  virtual const std::vector<std::string>& SearchPath() const = 0;
  virtual void SetSearchPath(const std::vector<std::string>& folders) = 0;
  // The units loaded into the table, in load order.
  virtual const std::vector<std::string>& LoadedUnits() const = 0;
  // Starts a build: the main unit (its name as the project gives it, and its source path when
  // it was found, else "") is compiled anew, so it loses its place among the kept units and
  // is unloaded with what it uses; then no unit is kept any more and nothing is pending.
  virtual void StartBuild(const std::string& mainUnit, const std::string& mainSourcePath) = 0;
  // The units that came with the device: an unload leaves them in place.
  virtual void KeepDeviceUnits(const std::vector<std::string>& units) = 0;
  // The compiled file of the main unit, the one library the linker is handed.
  virtual void SetMainLibrary(const std::string& path) = 0;
  virtual void SetDevice(const std::string& name) = 0;
  virtual void SetClock(double mhz) = 0;
  // Drops a unit (given by its source path) with the units its compiled file records as
  // used, unless they are kept.
  virtual void UnloadUnit(const std::string& sourcePath) = 0;
  // The value text of a global constant of the table (a device constant such as "RAMEND"),
  // or nothing when the table holds no global of that name.
  virtual std::optional<std::string> GlobalValue(const std::string& name) const = 0;
  // Rebuilds the code-assistant elements from the table.
  virtual void BuildElements() = 0;
  // The table itself for the code assistant (completion, parameter hints, Find
  // Declaration); null when there is none or the front end keeps no such table.
  virtual TProcessor* SymbolTable() { return nullptr; }

  // Compiles one source with a new compiler that shares the symbol table; 0 on success.
  virtual int Compile(const TCompileJob& job) = 0;
  // Whether what Compile produces follows from the files it reads alone (and the job), so
  // that a build whose files did not change may be skipped. Stand-ins for tests say no.
  virtual bool CompilesFilesOnly() const { return false; }
};

// The front end of the shipped Pascal compiler.
std::unique_ptr<IBuildFrontEnd> CreatePascalFrontEnd();
