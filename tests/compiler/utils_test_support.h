#pragma once
// Small helpers for the tests of this folder that run oracle programs or need scratch files.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "../platform/TempDir.h"

namespace testsupport {

// True when `name` is an executable on PATH.
inline bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::filesystem::path candidate = std::filesystem::path(p.substr(start, end - start)) / name;
    std::error_code ec;
    if (!candidate.empty() && std::filesystem::is_regular_file(candidate, ec)) return true;
    start = end + 1;
  }
  return false;
}

// Runs a shell command, collects its standard output; answers its exit status.
inline int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh folder under the system's temporary folder, removed with its contents at the end
// (the platform tests' folder helper, with the folder as a path).
struct TempDir {
  ::TempDir dir;
  std::filesystem::path path;
  explicit TempDir(const std::string& /*tag*/) : path(dir.Path()) {}
};

}  // namespace testsupport
