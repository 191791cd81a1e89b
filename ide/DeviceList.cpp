/*
 * Finds device units on disk, turns their paths into device names and keeps the lists of recent
 * and known devices. ScanDeviceUnits returns its paths unfiltered; IsDeviceUnitPath and
 * DeviceNameFromPath serve to pick and name them. A TDeviceList has to get its scanned devices
 * through AddDevice before PutRecentOnTop runs, because AddDevice puts in the separator only while
 * the list is empty.
 */
#include "DeviceList.h"

#include <algorithm>
#include <filesystem>

#include "Paths.h"

namespace fs = std::filesystem;

bool IsDeviceUnitPath(const std::string& path, const std::string& defsRoot) {
  const std::string p = platform::ToNativeSeparators(path);
  const std::string root = platform::IncludeTrailingSeparator(platform::ToNativeSeparators(defsRoot));
  // Stays the whole path when that does not start with the root.
  std::string below = p;
  if (!root.empty() && p.size() >= root.size() && platform::SameText(p.substr(0, root.size()), root))
    below = p.substr(root.size());
  return below.find("def") == std::string::npos;
}

std::string DeviceNameFromPath(const std::string& path) {
  const std::string name = platform::ExtractFileName(path);
  return platform::UpperCase(name.substr(0, name.find('.')));
}

std::vector<std::string> ScanDeviceUnits(const std::string& defsRoot) {
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path root(platform::ToNativeSeparators(defsRoot));
  if (!fs::is_directory(root, ec)) return out;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  // A directory iterator promises no order; sorting makes the scan repeatable, and a subfolder's
  // units come at the folder's own place.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& e : entries) {
    if (fs::is_directory(e, ec)) {
      for (std::string& f : ScanDeviceUnits(e.string())) out.push_back(std::move(f));
    } else if (platform::SameText(e.extension().string(), ".apas")) {
      out.push_back(e.string());
    }
  }
  return out;
}

void TRecentDevices::Add(const std::string& device) {
  const std::string d = platform::Trim(device);
  if (d.empty() || d == kDeviceSeparator) return;
  // With a limit of 3, adding "b" to A, B, C gives b, A, C: the old entry goes first, so a repeat
  // pushes nothing off the end.
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [&](const std::string& s) { return platform::SameText(s, d); }),
               items_.end());
  items_.insert(items_.begin(), d);
  if (items_.size() > limit_) items_.resize(limit_);
}

// Works from the back because Add inserts on top. Of several equal names the first one listed
// wins, and the limit drops names from the end. The list is cleared first, so items must not be
// its own Items().
void TRecentDevices::SetItems(const std::vector<std::string>& items) {
  items_.clear();
  for (auto it = items.rbegin(); it != items.rend(); ++it) Add(*it);
}

void TDeviceList::AddDevice(const std::string& name) {
  if (items_.empty()) items_.push_back(kDeviceSeparator);
  items_.push_back(platform::UpperCase(name));
}

void TDeviceList::PutRecentOnTop(const std::vector<std::string>& recent) {
  while (!items_.empty() && items_.front() != kDeviceSeparator && items_.size() > 1) items_.erase(items_.begin());
  // A single entry left that is not the separator is a recent device of before: drop it too.
  if (items_.size() == 1 && items_.front() != kDeviceSeparator) items_.clear();
  items_.insert(items_.begin(), recent.begin(), recent.end());
}

// The first match counts, so a device that is also a recent one is found above the separator.
int TDeviceList::IndexOf(const std::string& device) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] != kDeviceSeparator && platform::SameText(items_[i], device)) return static_cast<int>(i);
  return -1;
}

// An index out of range, such as -1, and a separator in last place come back unchanged.
int TDeviceList::Selectable(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return index;
  if (items_[index] == kDeviceSeparator && items_.size() > 1 && index + 1 < static_cast<int>(items_.size()))
    return index + 1;
  return index;
}
