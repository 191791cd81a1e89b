#pragma once
// What a successful build depended on, so that the next build of the same project with the
// same settings can tell that nothing changed and skip its compiles and its link: the
// settings, every file of the folders the build searched (a file changed, added or removed
// changes the stamp), the files it read from elsewhere (include files), its outputs and the
// program itself; and the messages that such a build shows again (those of the units it
// always compiles, the linker's and the final ones), to be shown as they were.
//
// The stamp lives in the user's cache folder, one file per project file; it is only ever a
// reason to skip work when every file it lists is exactly as it was.
#include <string>
#include <vector>

#include "unMessages.h"

struct TBuildStamp {
  std::string Settings;              // every setting of the build, as one text
  std::vector<std::string> Folders;  // folders whose files all count
  std::vector<std::string> Files;    // further files that count
  std::vector<TErrorStructure> Messages;
};

// The stamp file of a project file: in the user's cache, named by a hash of its path.
std::string BuildStampPath(const std::string& projectFile);

// Writes the stamp with the files' present identities (size, modification time, inode);
// false when it cannot be written. A stamp that cannot be written only costs a full build.
bool SaveBuildStamp(const std::string& path, const TBuildStamp& stamp);

// Whether the stamp at `path` was written for `settings` and every folder and file it lists
// is as it was then; its messages come back in `messages`.
bool BuildStampHolds(const std::string& path, const std::string& settings, std::vector<TErrorStructure>& messages);

// Drops the stamp (a build that starts working makes it stale until it succeeds).
void RemoveBuildStamp(const std::string& path);
