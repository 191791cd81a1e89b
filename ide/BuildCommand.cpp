#include "BuildCommand.h"

#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "BuildDriver.h"
#include "IdeOptions.h"
#include "MessageRows.h"
#include "Paths.h"
#include "ProjectFile.h"
#include "ProjectSession.h"

bool IsBuildCommand(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == "--build" || args[0] == "--build-all");
}

bool ParseBuildArguments(const std::vector<std::string>& args, TBuildArguments& out, std::string& error) {
  out = TBuildArguments();
  if (!IsBuildCommand(args)) {
    error = "no build asked for";
    return false;
  }
  out.BuildAll = args[0] == "--build-all";
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-optimize") {
      out.Optimize = false;
    } else if (a == "--no-prepare-operands") {
      out.PrepareOperands = false;
    } else if (a.size() > 1 && a[0] == '-') {
      // A mistyped option must not be taken for a project file of that name.
      error = "unknown option " + a;
      return false;
    } else {
      out.Projects.push_back(a);
    }
  }
  if (out.Projects.empty()) {
    error = "no project to build";
    return false;
  }
  return true;
}

std::string BuildUsageText() {
  return "usage: kestrel --build [OPTION]... PROJECT.app...\n"
         "       kestrel --build-all [OPTION]... PROJECT.app...\n"
         "Builds the projects without a window: --build compiles what changed, --build-all\n"
         "every unit. Messages and the memory summary go to the standard output.\n"
         "Options (for every project of the command):\n"
         "  --no-optimize          leave out the optimizing passes\n"
         "  --no-prepare-operands  turn the optimizer's \"Prepare Operands\" setting off\n";
}

int RunBuildCommand(const std::vector<std::string>& args, const std::string& exeDir, std::ostream& out,
                    std::ostream& err, std::unique_ptr<IBuildFrontEnd> frontEnd) {
  TBuildArguments parsed;
  std::string why;
  if (!ParseBuildArguments(args, parsed, why)) {
    err << "kestrel: " << why << "\n" << BuildUsageText();
    return 2;
  }
  if (!frontEnd) {
    err << "kestrel: this program was built without the compiler\n";
    return 2;
  }
  TBuildDriver driver(std::move(frontEnd));
  SetUpCommandLineDriver(driver, parsed, exeDir, out, err);
  int exitCode = 0;
  for (const std::string& name : parsed.Projects)
    if (BuildOneProject(driver, name, parsed.BuildAll, err) != 0) exitCode = 1;
  return exitCode;
}

std::string ExecutableFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  return platform::ExtractFilePath(std::string(buf, static_cast<std::size_t>(n)));
}

void SetUpCommandLineDriver(TBuildDriver& driver, const TBuildArguments& parsed, const std::string& exeDir,
                            std::ostream& out, std::ostream& err) {
  driver.ExeDir = platform::IncludeTrailingSeparator(exeDir);
  driver.Optimize = parsed.Optimize;
  driver.PrepareOperands = parsed.PrepareOperands;
  // A build of a project whose files did not change since its last build only reports again.
  driver.SkipUnchangedBuilds = true;
  // The same options as the IDE's builds: its search folders and "Insert source line code".
  const TIdeOptions options = LoadIdeOptions(UserSettingsFile("options.ini"));
  driver.OptionSearchPaths = TProjectSession::NormalizedOptionFolders(options.SearchPaths);
  driver.InsertSourceLines = options.InsertSourceLines();
  driver.OnMessage = [&out](std::unique_ptr<TErrorStructure> m) {
    out << MessageRowLine(MakeMessageRow(*m, true)) << "\n";
    out.flush();
  };
  driver.OnErrorBox = [&err](const std::string& text) { err << text << "\n"; };
}

int BuildOneProject(TBuildDriver& driver, const std::string& name, bool buildAll, std::ostream& err) {
  TProjectInfo project;
  std::string error;
  // A project named without a folder ("blink.app") lies in the current folder; every
  // path the build derives from it must say so.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
  const std::string path = ec ? name : absolute.lexically_normal().string();
  if (!ReadProjectFile(path, driver.ExeDir, project, error)) {
    err << error << "\n";
    return 1;
  }
  // As the IDE does after its options apply: the option folders follow the project's own.
  for (const std::string& p : driver.OptionSearchPaths) project.AddSearchPath(p);
  return driver.BuildProject(project, buildAll) != 0 ? 1 : 0;
}
