// libFuzzer target for the project file reader: a ".app" of any content is read or refused
// with the message box text, and a project that was read can be written out and read back.
// (The values need not come back equal: a device name holding a line break cannot.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Paths.h"
#include "ProjectFile.h"
#include "TempDir.h"

namespace {

// The folder of the two project files, made before the first input and removed at the end
// of the run; its name ends in a separator.
const std::string& WorkDir() {
  static const TempDir dir("kestrel-app-fuzz");
  static const std::string path = dir.Path() + "/";
  return path;
}

bool WriteFile(const std::string& path, const uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PreferMemoryTempDir();
  WorkDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = WorkDir() + "p.app";
  if (!WriteFile(path, data, size)) std::abort();
  TProjectInfo project;
  std::string error;
  if (!ReadProjectFile(path, WorkDir(), project, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (!error.empty()) __builtin_trap();

  // Written to another file and read again, the project is the same.
  const std::string copy = WorkDir() + "q.app";
  std::remove(copy.c_str());
  project.SetProjectFile(copy);
  if (!WriteProjectFile(project, true, -1, error)) return 0;
  TProjectInfo again;
  if (!ReadProjectFile(copy, WorkDir(), again, error)) __builtin_trap();
  return 0;
}
