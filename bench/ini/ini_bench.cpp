// Times the readers of INI-shaped files that hold long lists, read key by key:
// options.ini with N search-path items, a project with N ProjectFiles, a ".wch" with N/3
// watches (default N = 100000).
//   ini_bench [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "IdeOptions.h"
#include "ProjectFile.h"
#include "WatchFile.h"

namespace fs = std::filesystem;

namespace {

// Runs f once and answers the elapsed wall time in milliseconds; the steady clock keeps changes of
// the system time out of the result.
template <typename F>
double Millis(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  const fs::path root = fs::temp_directory_path() / ("kestrel-ini-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  {
    // Each writing block ends its stream's life, which flushes and closes the file before a reader
    // opens it.
    std::ofstream o(root / "options.ini");
    o << "[frmOptionsDlg\\SearchPathListView_Items]\nCount=" << n << "\n";
    // Items are numbered from 0 and have empty values, so the count of paths kept, printed below,
    // need not equal n.
    for (long i = 0; i < n; ++i) o << "Item" << i << "=\n";
  }
  {
    std::ofstream p(root / "p.app");
    p << "[DeviceName]\nValue=ATmega16\n[DeviceClock]\nValue=8\n[ProjectFiles]\nCount=" << n << "\n";
    for (long i = 0; i < n; ++i) p << "Value" << i << "=u" << i << ".apas\n";
  }
  // A watch takes three keys, which keeps the number of keys near n: 100000 gives 33333 watches
  // and 99999 keys.
  const long watches = n / 3;
  {
    std::ofstream w(root / "p.wch");
    w << "[frmWatchValues]\nWatchCount=" << watches << "\n";
    // Watches are numbered from 1 to the count, unlike the items and project files above, which
    // start at 0.
    for (long i = 1; i <= watches; ++i) w << "Name" << i << "=v" << i << "\nShowType" << i << "=0\nSigned" << i << "=0\n";
  }
  size_t paths = 0, files = 0, read = 0;
  std::string error;
  const double optionsMs = Millis([&] { paths = LoadIdeOptions((root / "options.ini").string()).SearchPaths.size(); });
  const double projectMs = Millis([&] {
    TProjectInfo project;
    ReadProjectFile((root / "p.app").string(), root.string() + "/", project, error);
    files = project.ProjectFiles.size();
  });
  const double watchMs = Millis([&] {
    // When no data comes back, read stays 0 and the printed line shows it.
    if (const auto data = ReadWatchFile((root / "p.wch").string())) read = data->Watches.size();
  });
  std::printf("options.ini, %ld items: %.1f ms (%zu paths kept)\n", n, optionsMs, paths);
  // The joined error text is a temporary that lives until the whole printf call has ended, so its
  // pointer stays valid there.
  std::printf("project, %ld files: %.1f ms (%zu read)%s\n", n, projectMs, files, error.empty() ? "" : (" " + error).c_str());
  std::printf("watch file, %ld watches: %.1f ms (%zu read)\n", watches, watchMs, read);
  fs::remove_all(root);
  return 0;
}
