// kestrel: the IDE. A command-line build runs without a display; the windows join here.
#include <iostream>
#include <string>
#include <vector>

#include "BuildCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (IsBuildCommand(args)) return RunBuildCommand(args, ExecutableFolder(), std::cout, std::cerr, CreatePascalFrontEnd());
  std::cerr << "usage: kestrel --build PROJECT.app ... | --build-all PROJECT.app ...\n";
  return 2;
}
