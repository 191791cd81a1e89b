#pragma once
// The command-line build: "kestrel --build PROJECT.app" and "kestrel --build-all
// PROJECT.app" build without a window and print every message as the messages window shows
// it ("E-3 10:3 unit.apas: text"), then the memory summary. Several projects may follow the
// option; they are built one after another by one driver, as the IDE would. Among the
// projects, "--no-prepare-operands" turns the optimizer's "Prepare Operands" setting off and
// "--no-optimize" leaves out the optimizing passes (for comparing a program's results); they
// hold for every project of the command.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "BuildFrontEnd.h"

// True when the arguments ask for a command-line build (the first is "--build" or
// "--build-all").
bool IsBuildCommand(const std::vector<std::string>& args);
// What the arguments of a command-line build say.
struct TBuildArguments {
  bool BuildAll = false;
  bool Optimize = true;         // off with "--no-optimize"
  bool PrepareOperands = true;  // off with "--no-prepare-operands"
  std::vector<std::string> Projects;
};
// Reads the arguments of a command-line build; false with the reason when they are wrong (not
// a build command, an unknown option, no project).
bool ParseBuildArguments(const std::vector<std::string>& args, TBuildArguments& out, std::string& error);
// The usage text of kestrel, every line ending in a line break.
std::string BuildUsageText();
// Runs the build the arguments ask for, with `exeDir` as the program folder. Messages go to
// `out`, message boxes and usage errors to `err`. Answers the exit code: 0 when every project
// was built, 1 when a build failed or a project could not be read, 2 for wrong arguments or
// when there is no compiler.
int RunBuildCommand(const std::vector<std::string>& args, const std::string& exeDir, std::ostream& out,
                    std::ostream& err, std::unique_ptr<IBuildFrontEnd> frontEnd);
// The two halves of RunBuildCommand, for callers that keep one driver across builds (as the
// IDE keeps its symbol table): the driver set up as the command sets it up, its messages
// written to `out` and its message boxes to `err` (both must outlive the driver's builds),
// and one project read and built; 1 when it could not be read or its build failed.
class TBuildDriver;
void SetUpCommandLineDriver(TBuildDriver& driver, const TBuildArguments& parsed, const std::string& exeDir,
                            std::ostream& out, std::ostream& err);
int BuildOneProject(TBuildDriver& driver, const std::string& name, bool buildAll, std::ostream& err);
// The folder of the running executable, with a trailing separator.
std::string ExecutableFolder();
