#pragma once
// Files a build reads that its driver does not find on its own (include files, which may lie
// anywhere): noted while a recorder lives on the thread, so that the driver can tell at the
// next build whether any of them changed. Without a recorder, noting does nothing.
#include <string>
#include <vector>

namespace platform {

class BuildInputRecorder {
public:
  BuildInputRecorder();
  ~BuildInputRecorder();
  BuildInputRecorder(const BuildInputRecorder&) = delete;
  BuildInputRecorder& operator=(const BuildInputRecorder&) = delete;

  // The paths noted so far, each once, in the order first noted.
  const std::vector<std::string>& Files() const { return files_; }

private:
  friend void NoteBuildInput(const std::string& path);
  BuildInputRecorder* outer_;
  std::vector<std::string> files_;
};

void NoteBuildInput(const std::string& path);

}  // namespace platform
