#include "FindFiles.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "Paths.h"
#include "Pump.h"

namespace fs = std::filesystem;

namespace {

TMainThreadPost& DefaultPost() {
  static TMainThreadPost post;
  return post;
}

bool Walk(const fs::path& dir, bool recurse, const std::function<bool(const std::string&)>& visit,
          const platform::CancelFlag* cancel) {
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return true;  // a folder that cannot be listed is skipped
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().filename().string() < b.path().filename().string();
            });
  for (const fs::directory_entry& e : entries) {
    if (cancel && cancel->Cancelled()) return false;
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code sec;
    const bool link = e.is_symlink(sec);
    if (e.is_directory(sec)) {
      if (link || !recurse) continue;  // links to folders are never followed
      if (!Walk(e.path(), recurse, visit, cancel)) return false;
      continue;
    }
    if (!e.is_regular_file(sec)) continue;
    if (!visit(e.path().string())) return false;
  }
  return true;
}

}  // namespace

void SetDefaultMainThreadPost(TMainThreadPost post) { DefaultPost() = std::move(post); }
TMainThreadPost DefaultMainThreadPost() { return DefaultPost(); }

bool WalkFolderTree(const std::string& root, bool recurse, const std::function<bool(const std::string&)>& visit,
                    const platform::CancelFlag* cancel) {
  if (root.empty()) return true;
  return Walk(fs::path(platform::ToNativeSeparators(root)), recurse, visit, cancel);
}

// Shared between the scanner and its worker and the calls it posts; the owner pointer is
// only followed on the GUI thread while the scanner has not been destroyed.
struct TFindFiles::State {
  std::mutex mutex;
  std::condition_variable done;
  bool callDone = false;
  bool destroyed = false;  // the scanner is gone: no handler may run
  bool failed = false;     // a FileFound handler threw: the walk ends
  platform::CancelFlag cancel;
  TFindFiles* owner = nullptr;
};

TFindFiles::TFindFiles(TMainThreadPost post) : post_(std::move(post)), state_(std::make_shared<State>()) {
  state_->owner = this;
}

TFindFiles::~TFindFiles() {
  {
    std::lock_guard lock(state_->mutex);
    state_->destroyed = true;
  }
  state_->cancel.Cancel();
  state_->done.notify_all();
  if (!worker_.joinable()) return;
  // Without a GUI thread the handlers run on the worker; one that destroys its scanner
  // cannot join its own thread.
  if (worker_.get_id() == std::this_thread::get_id())
    worker_.detach();
  else
    worker_.join();
}

std::vector<std::string> TFindFiles::NormaliseFileTypes(const std::string& fileTypes) {
  const std::string trimmed = platform::Trim(fileTypes);
  if (trimmed.empty() || fileTypes == "*.*") return {"*"};
  std::vector<std::string> out;
  const std::string lower = platform::LowerCase(trimmed);
  size_t start = 0;
  for (;;) {
    const size_t comma = lower.find(',', start);
    std::string piece = lower.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t first = piece.find_first_not_of(' ');
    piece.erase(0, first == std::string::npos ? piece.size() : first);
    out.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

bool TFindFiles::MatchesFileTypes(const std::string& name, const std::vector<std::string>& types) {
  const size_t dot = name.rfind('.');
  const std::string ext = "*" + (dot == std::string::npos ? std::string() : platform::LowerCase(name.substr(dot)));
  for (const std::string& t : types)
    if (t == "*" || t == ext) return true;
  return false;
}

void TFindFiles::StartScan() {
  const std::vector<std::string> types = NormaliseFileTypes(FileTypes);
  if (started_) return;
  started_ = true;
  const std::string root = platform::IncludeTrailingSeparator(platform::ToNativeSeparators(SearchFolder));
  std::shared_ptr<State> st = state_;
  TMainThreadPost post = post_;
  // Runs `call` on the GUI thread (or here without a poster) and waits until it has run or
  // the scanner is destroyed.
  auto onGuiThread = [st, post](std::function<void(TFindFiles&)> call, bool wait) {
    auto run = [st, call] {
      TFindFiles* owner = nullptr;
      {
        std::lock_guard lock(st->mutex);
        if (!st->destroyed) owner = st->owner;
      }
      if (owner) {
        try {
          call(*owner);
        } catch (...) {
          std::lock_guard lock(st->mutex);
          st->failed = true;
        }
      }
      {
        std::lock_guard lock(st->mutex);
        st->callDone = true;
      }
      st->done.notify_all();
    };
    {
      std::lock_guard lock(st->mutex);
      st->callDone = false;
    }
    if (!post) {
      run();
      return;
    }
    post(run);
    if (!wait) return;
    std::unique_lock lock(st->mutex);
    st->done.wait(lock, [&] { return st->callDone || st->destroyed; });
  };
  worker_ = std::thread([st, root, types, onGuiThread] {
    WalkFolderTree(
        root, true,
        [&](const std::string& path) {
          if (!MatchesFileTypes(platform::ExtractFileName(path), types)) return true;
          onGuiThread([path](TFindFiles& f) {
                        // A copy: the handler may destroy the scanner, and with it FileFound.
                        if (auto handler = f.FileFound) handler(path);
                      },
                      true);
          std::lock_guard lock(st->mutex);
          return !st->failed && !st->destroyed;
        },
        &st->cancel);
    // The end is posted without waiting: its handler may destroy the scanner, whose
    // destructor then joins this thread.
    onGuiThread([](TFindFiles& f) {
                  if (auto handler = f.Finished) handler(&f);
                },
                false);
  });
}
