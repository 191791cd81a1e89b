#include "PppState.h"

#include <filesystem>
#include <system_error>

#include "Paths.h"

TSimplePppState::TSimplePppState(std::size_t tableSize) : FTableSize(tableSize) { PushScope(); }

void TSimplePppState::PushScope() { FDefines.push_back(std::make_unique<TDefineTable>(FTableSize)); }

void TSimplePppState::PopScope() {
  if (FDefines.size() <= 1) throw EPppState("Internal error: PPP State stack underflow");
  FDefines.pop_back();
}

bool TSimplePppState::IsDefined(const std::string& name) const {
  for (auto it = FDefines.rbegin(); it != FDefines.rend(); ++it) {
    auto found = (*it)->find(name);
    if (found != (*it)->end()) return found->second == 1;
  }
  return false;
}

void TSimplePppState::Define(const std::string& name) { (*FDefines.back())[name] = 1; }

void TSimplePppState::Undef(const std::string& name) {
  // Removing the top table's own entry lets a lower table decide again; otherwise the
  // explicit 0 hides a define of a lower table.
  TDefineTable& top = *FDefines.back();
  auto found = top.find(name);
  if (found != top.end())
    top.erase(found);
  else
    top.emplace(name, 0);
}

namespace {

// `name` inside `folder` (case-insensitive, exact first), when it is a regular file.
std::string FindRegularFile(const std::string& folder, const std::string& name) {
  std::string path = platform::FindFileInFolder(folder, name);
  if (path.empty()) return {};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  return path;
}

}  // namespace

std::string TSimplePppState::FindInclude(const std::string& fileName, const std::string& includingFolder) const {
  std::string name = platform::ToNativeSeparators(fileName);
  if (name.empty()) return {};
  if (name[0] == '/') return FindRegularFile("/", name);  // an absolute name stands on its own
  if (!includingFolder.empty()) {
    std::string path = FindRegularFile(platform::ToNativeSeparators(includingFolder), name);
    if (!path.empty()) return path;
  }
  for (const std::string& folder : IncludeFolders) {
    // An empty entry would mean the current folder, which never counts.
    if (platform::Trim(folder).empty()) continue;
    std::string path = FindRegularFile(platform::ToNativeSeparators(folder), name);
    if (!path.empty()) return path;
  }
  return {};
}
