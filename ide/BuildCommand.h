#pragma once
// The command-line build: "kestrel --build PROJECT.app" and "kestrel --build-all
// PROJECT.app" build without a window and print every message as the messages window shows
// it ("E-3 10:3 unit.apas: text"), then the memory summary. Several projects may follow the
// option; they are built one after another by one driver, as the IDE would. Before the
// projects, "--no-prepare-operands" turns the optimizer's "Prepare Operands" setting off and
// "--no-optimize" leaves out the optimizing passes (for comparing a program's results).
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "BuildFrontEnd.h"

// True when the arguments ask for a command-line build (the first is "--build" or
// "--build-all").
bool IsBuildCommand(const std::vector<std::string>& args);
// Runs the build the arguments ask for, with `exeDir` as the program folder. Messages go to
// `out`, message boxes and usage errors to `err`. Answers the exit code: 0 when every project
// was built, 1 when a build failed or a project could not be read, 2 for wrong arguments or
// when there is no compiler.
int RunBuildCommand(const std::vector<std::string>& args, const std::string& exeDir, std::ostream& out,
                    std::ostream& err, std::unique_ptr<IBuildFrontEnd> frontEnd);
// The folder of the running executable, with a trailing separator.
std::string ExecutableFolder();
