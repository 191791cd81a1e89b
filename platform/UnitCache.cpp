/*
 * Maps a source folder to the folder of its compiled units and back by adding or cutting the cache
 * root, and finds unit files through that mapping. Whether a folder is writable is asked through
 * one process-wide function pointer, so swapping it changes later answers.
 */
#include "UnitCache.h"

#include <unistd.h>

#include <filesystem>

#include "Paths.h"
#include "Registry.h"

namespace platform {

namespace {

bool AccessWritable(const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; }

FolderWritableCheck g_writable = AccessWritable;

}  // namespace

FolderWritableCheck SetFolderWritableCheck(FolderWritableCheck check) {
  const FolderWritableCheck old = g_writable;
  // A null check restores the access(2) default, so the pointer can always be called.
  g_writable = check ? check : AccessWritable;
  return old;
}

std::string UnitCacheRoot() { return IncludeTrailingSeparator(UserCacheDir("kestrel") + "/units"); }

std::string CompiledUnitFolder(const std::string& sourceFolder) {
  const std::string dir = ToNativeSeparators(sourceFolder);
  // The current folder (a bare file name) and a missing folder keep the path as it is: the
  // write reports its own failure.
  if (dir.empty() || !DirectoryExists(dir) || g_writable(dir)) return sourceFolder;
  std::error_code ec;
  // Normalising is purely lexical: "." and ".." vanish but links stay unresolved.
  std::string absolute = std::filesystem::absolute(dir, ec).lexically_normal().string();
  if (ec) return sourceFolder;
  while (!absolute.empty() && absolute.front() == '/') absolute.erase(0, 1);
  return IncludeTrailingSeparator(UnitCacheRoot() + absolute);
}

std::string SourceFolderOfUnits(const std::string& unitFolder) {
  const std::string dir = IncludeTrailingSeparator(ToNativeSeparators(unitFolder));
  const std::string root = UnitCacheRoot();
  // Puts back the leading slash that CompiledUnitFolder cut off: root + "opt/a/" gives "/opt/a/".
  // The root alone names no source folder and comes back unchanged.
  if (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0) return "/" + dir.substr(root.size());
  return unitFolder;
}

std::string FindCompiledUnit(const std::string& folder, const std::string& name) {
  const std::string preferred = CompiledUnitFolder(folder);
  std::string found = FindFileInFolder(preferred, name);
  if (found.empty() && preferred != folder) found = FindFileInFolder(folder, name);
  return found;
}

}  // namespace platform
