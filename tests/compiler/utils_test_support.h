#pragma once
// Small helpers for the tests of this folder that run oracle programs or need scratch files.
#include <filesystem>
#include <string>

#include "RunCommand.h"
#include "TempDir.h"

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents at the end
// (the platform tests' folder helper, with the folder as a path).
struct TempDir {
  ::TempDir dir;
  std::filesystem::path path;
  explicit TempDir(const std::string& /*tag*/) : path(dir.Path()) {}
};

}  // namespace testsupport
