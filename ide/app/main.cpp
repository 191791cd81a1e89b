// kestrel: the IDE. A command-line build runs in this program, which links none of the window
// libraries: loading Qt and its dozens of shared libraries would cost a no-change build many
// times what checking its stamp does. Anything else hands the process over to the windows
// program beside this one (when this build has windows), with the same arguments.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BuildCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (IsBuildCommand(args)) return RunBuildCommand(args, ExecutableFolder(), std::cout, std::cerr, CreatePascalFrontEnd());
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << BuildUsageText();
    return 0;
  }
#ifdef KESTREL_WINDOWS_PROGRAM
  const std::string windows = ExecutableFolder() + KESTREL_WINDOWS_PROGRAM;
  ::execv(windows.c_str(), argv);
  std::cerr << "kestrel: the windows program \"" << windows << "\" could not be started: " << std::strerror(errno)
            << "\n\"kestrel --build PROJECT.app\" builds without it.\n";
  return 2;
#else
  (void)argc;
  std::cerr << BuildUsageText();
  return 2;
#endif
}
