// kestrel: the IDE. A command-line build runs without a display; the windows join here.
#include <iostream>
#include <string>
#include <vector>

#include "BuildCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (IsBuildCommand(args)) return RunBuildCommand(args, ExecutableFolder(), std::cout, std::cerr, CreatePascalFrontEnd());
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << BuildUsageText();
    return 0;
  }
  std::cerr << BuildUsageText();
  return 2;
}
