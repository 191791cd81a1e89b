/*
 * Keeps a project's derived paths in step with its project file and finds files along its search
 * path. Setting the project file derives the folder and output names anew; both lookups walk
 * SearchPath in order through one helper and differ in the find function they pass it.
 * ResetSearchPath reads AppDir and ProjectDir, so set both before calling it; a new project file
 * leaves the search path as it was.
 */
#include "IdeClasses.h"

#include "Paths.h"
#include "UnitCache.h"

TProjectInfo::TProjectInfo() { SetProjectFile(""); }

void TProjectInfo::SetProjectFile(const std::string& path) {
  ProjectFile = platform::ToNativeSeparators(path);
  ProjectDir = platform::ExtractFilePath(ProjectFile);
  HexFile = platform::ChangeFileExt(ProjectFile, ".hex");
  AsmFile = platform::ChangeFileExt(ProjectFile, ".asm");
  LstFile = platform::ChangeFileExt(ProjectFile, ".lst");
  DbgFile = platform::ChangeFileExt(ProjectFile, ".dbg");
}

void TProjectInfo::SetDevice(const std::string& name) {
  if (name != DeviceName) Modified = true;
  DeviceName = name;
}

void TProjectInfo::SetClock(double mhz) {
  if (mhz != Clock) Modified = true;
  Clock = mhz;
}

namespace {

// The first hit of `find` in the search folders, in order.
template <class Find>
std::string FirstInFolders(const std::vector<std::string>& folders, const std::string& fileName, Find find) {
  if (fileName.empty()) return {};
  for (const std::string& dir : folders) {
    if (dir.empty()) continue;
    std::string found = find(dir, fileName);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace

std::string TProjectInfo::FindInSearchPath(const std::string& fileName) const {
  return FirstInFolders(SearchPath, fileName, platform::FindFileInFolder);
}

std::string TProjectInfo::FindCompiledUnit(const std::string& fileName) const {
  return FirstInFolders(SearchPath, fileName, platform::FindCompiledUnit);
}

bool TProjectInfo::AddSearchPath(const std::string& dir) {
  const std::string d = platform::IncludeTrailingSeparator(dir);
  if (d.empty()) return false;
  // Both sides get a trailing separator before the comparison, so with "Lib/" in the list a new
  // "lib" is refused as a duplicate.
  for (const std::string& s : SearchPath)
    if (platform::SameText(platform::IncludeTrailingSeparator(s), d)) return false;
  SearchPath.push_back(d);
  return true;
}

void TProjectInfo::ResetSearchPath() {
  SearchPath.clear();
  const std::string app = platform::IncludeTrailingSeparator(AppDir);
  SearchPath.push_back(app + "Defs/");
  SearchPath.push_back(app + "Uses/");
  // Goes through AddSearchPath so that a project folder equal to one of the two above isn't listed
  // twice.
  if (!ProjectDir.empty()) AddSearchPath(ProjectDir);
}
