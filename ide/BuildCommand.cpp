#include "BuildCommand.h"

#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "BuildDriver.h"
#include "MessageRows.h"
#include "Paths.h"
#include "ProjectFile.h"

bool IsBuildCommand(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == "--build" || args[0] == "--build-all");
}

int RunBuildCommand(const std::vector<std::string>& args, const std::string& exeDir, std::ostream& out,
                    std::ostream& err, std::unique_ptr<IBuildFrontEnd> frontEnd) {
  if (!IsBuildCommand(args) || args.size() < 2) {
    err << "usage: kestrel --build|--build-all [--no-optimize] [--no-prepare-operands] PROJECT.app ...\n";
    return 2;
  }
  if (!frontEnd) {
    err << "kestrel: this program was built without the compiler\n";
    return 2;
  }
  const bool buildAll = args[0] == "--build-all";
  TBuildDriver driver(std::move(frontEnd));
  driver.ExeDir = platform::IncludeTrailingSeparator(exeDir);
  driver.OnMessage = [&out](std::unique_ptr<TErrorStructure> m) {
    out << MessageRowLine(MakeMessageRow(*m, true)) << "\n";
    out.flush();
  };
  driver.OnErrorBox = [&err](const std::string& text) { err << text << "\n"; };

  std::size_t first = 1;
  for (; first < args.size(); ++first) {
    if (args[first] == "--no-optimize") driver.Optimize = false;
    else if (args[first] == "--no-prepare-operands") driver.PrepareOperands = false;
    else break;
  }
  if (first == args.size()) {
    err << "kestrel: no project to build\n";
    return 2;
  }
  int exitCode = 0;
  for (std::size_t i = first; i < args.size(); ++i) {
    TProjectInfo project;
    std::string error;
    // A project named without a folder ("blink.app") lies in the current folder; every
    // path the build derives from it must say so.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(args[i], ec);
    const std::string path = ec ? args[i] : absolute.lexically_normal().string();
    if (!ReadProjectFile(path, driver.ExeDir, project, error)) {
      err << error << "\n";
      exitCode = 1;
      continue;
    }
    if (driver.BuildProject(project, buildAll) != 0) exitCode = 1;
  }
  return exitCode;
}

std::string ExecutableFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  return platform::ExtractFilePath(std::string(buf, static_cast<std::size_t>(n)));
}
