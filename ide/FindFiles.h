#pragma once
// The file scanner: walks a folder tree on a worker thread and reports every file whose
// extension is in a list of file types. Each file found, and the end of the walk, reach the
// owner on the GUI thread: the worker posts a call there and waits until it has run, so
// handlers may touch windows freely and receive one file at a time. A scanner walks once
// in its life; a second StartScan does nothing. Destroying a scanner during its walk cancels
// the walk and joins the worker; no handler runs after that.
//
// The walk: each folder's entries in name order, folders walked at once where they stand;
// entries whose name begins with "." are hidden and skipped; links to folders are not
// followed (so a link loop ends); a folder that cannot be listed is skipped.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class CancelFlag;
}

// Runs a call on the GUI thread later (queued, never blocking the caller).
using TMainThreadPost = std::function<void(std::function<void()> call)>;
// The poster used by scanners made without one (the IDE installs its event loop's at
// start-up); without any, calls run on the worker thread itself.
void SetDefaultMainThreadPost(TMainThreadPost post);
TMainThreadPost DefaultMainThreadPost();

// Walks `root` (and its subfolders when `recurse`) in the order above and calls `visit` with
// every file's full path; `visit` answers false to stop. `cancel` (optional) is looked at
// before every entry. Answers false when the walk was stopped or cancelled.
bool WalkFolderTree(const std::string& root, bool recurse, const std::function<bool(const std::string& path)>& visit,
                    const platform::CancelFlag* cancel = nullptr);

class TFindFiles {
public:
  explicit TFindFiles(TMainThreadPost post = DefaultMainThreadPost());
  ~TFindFiles();
  TFindFiles(const TFindFiles&) = delete;
  TFindFiles& operator=(const TFindFiles&) = delete;

  // Comma-separated file types ("*.apas, *.app"); empty or "*.*" means every file.
  std::string FileTypes;
  // The root of the walk; a trailing separator is added when missing.
  std::string SearchFolder;
  // Once per matching file, with its full path, on the GUI thread.
  std::function<void(const std::string& fileName)> FileFound;
  // Once per walk, after the last FileFound, on the GUI thread.
  std::function<void(TFindFiles* sender)> Finished;

  void StartScan();
  bool Started() const { return started_; }

  // The type list of a FileTypes text: trimmed, lower case, split at ",", each piece without
  // its leading blanks; an empty text or "*.*" gives the single item "*".
  static std::vector<std::string> NormaliseFileTypes(const std::string& fileTypes);
  // "*" matches every name; other items match "*" + the name's extension from its last "."
  // in lower case (a name without "." has none).
  static bool MatchesFileTypes(const std::string& name, const std::vector<std::string>& types);

private:
  struct State;
  TMainThreadPost post_;
  std::shared_ptr<State> state_;
  std::thread worker_;
  bool started_ = false;
};
