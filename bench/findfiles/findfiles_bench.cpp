// Times the find-in-files walk: N files (default 1000) in nested folders, each searched for a
// text, with a pump call between files as the window makes it.
//   findfiles_bench [files]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "Pump.h"
#include "TextSearch.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  // The process id in the folder name keeps runs made at the same time out of each other's files.
  const fs::path root = fs::temp_directory_path() / ("kestrel-findfiles-bench-" + std::to_string(::getpid()));
  for (int i = 0; i < files; ++i) {
    // The two remainders spread the files over at most 70 nested folders, as 10 and 7 share no
    // factor: file 23 goes to d3/e2, file 70 back to d0/e0.
    const fs::path dir = root / ("d" + std::to_string(i % 10)) / ("e" + std::to_string(i % 7));
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so each file is complete before the
    // search starts.
    std::ofstream(dir / ("unit" + std::to_string(i) + ".apas")) << "unit u;\ninterface\nvar count: word;\nimplementation\nend.\n";
  }
  struct CountingPump : platform::IPump {
    long calls = 0;
    void ProcessMessages() override { ++calls; }
  } pump;
  std::string error;
  int hits = 0;
  const auto start = std::chrono::steady_clock::now();
  const int searched = SearchFolderFiles({root.string(), "*.apas", true}, {"COUNT", false, true},
                                         [&](const TFindHit&) { ++hits; }, nullptr, &pump, nullptr, error);
  // Taken before the folder is removed, so neither writing nor deleting the files counts.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d files searched, %d hits, %ld pumps, %.1f ms (%.3f ms per file)\n", searched, hits, pump.calls, ms,
              searched ? ms / searched : 0.0);
  fs::remove_all(root);
  return error.empty() ? 0 : 1;
}
