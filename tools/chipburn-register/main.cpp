// chipburn-register FOLDER: records FOLDER as chipburn's program folder in the running
// user's settings store, where kestrel's Build And Program looks for the programmer (what
// chipburn itself does whenever it starts). `cmake --install` runs it for the installed tree.
//
// It records nothing when the user's configuration folder belongs to someone else (an
// install run as root with another user's HOME): a root-owned store there would keep that
// user from writing their own settings. Exit status 0 in that case too; 1 when the store
// cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Paths.h"
#include "ProgrammerKey.h"
#include "Registry.h"

namespace {

// The configuration folder as platform::UserConfigDir names it, without creating it.
std::string ConfigBase() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return x;
  const char* h = std::getenv("HOME");
  return std::string(h && h[0] ? h : "/tmp") + "/.config";
}

// The owner of the nearest folder of `path` that exists.
bool OwnerOfNearest(std::string path, uid_t& owner) {
  for (;;) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      owner = st.st_uid;
      return true;
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path.size() <= 1) return false;
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !argv[1][0]) {
    std::fprintf(stderr, "usage: chipburn-register FOLDER\n");
    return 2;
  }
  const std::string base = ConfigBase() + "/" + platform::kProgrammerStore;
  uid_t owner = 0;
  if (!OwnerOfNearest(base, owner) || owner != ::geteuid()) {
    std::printf("chipburn-register: %s belongs to another user: nothing recorded (chipburn records its folder "
                "when it first starts).\n",
                base.c_str());
    return 0;
  }
  platform::Registry store(platform::kProgrammerStore);
  if (!platform::RecordProgrammerFolder(store, argv[1])) {
    std::fprintf(stderr, "chipburn-register: cannot write %s\n", store.FileName().c_str());
    return 1;
  }
  std::printf("chipburn-register: %s records %s\n", store.FileName().c_str(),
              platform::IncludeTrailingSeparator(argv[1]).c_str());
  return 0;
}
