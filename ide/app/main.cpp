// kestrel: the IDE. A command-line build runs without a display and creates no application
// object; anything else opens the windows (when this build has them).
#include <iostream>
#include <string>
#include <vector>

#include "BuildCommand.h"
#include "Extensions.h"
#ifdef KESTREL_WITH_WINDOWS
#include "IdeMain.h"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (IsBuildCommand(args)) return RunBuildCommand(args, ExecutableFolder(), std::cout, std::cerr, CreatePascalFrontEnd());
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << BuildUsageText();
    return 0;
  }
#ifdef KESTREL_WITH_WINDOWS
  RegisterWindows();
  return RunIde(argc, argv);
#else
  std::cerr << BuildUsageText();
  return 2;
#endif
}
