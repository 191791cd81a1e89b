#pragma once
// The device list of the project setup window and the wizard: the recently used devices on
// top, the separator "--------------", then one entry per device unit found under the
// program folder's "Defs/" (the file name up to its first ".", upper-cased, in scan order,
// duplicates kept). Files whose path below "Defs/" holds the lower-case letters "def" (the
// "<device>def" units and folders of them) are not devices.
#include <string>
#include <vector>

inline const std::string kDeviceSeparator = "--------------";

// Whether a unit file found while scanning `defsRoot` names a device. Only the part of the
// path below `defsRoot` is tested, so a program folder whose own path holds "def" (for
// example /opt/undefined/kestrel) still lists its devices.
bool IsDeviceUnitPath(const std::string& path, const std::string& defsRoot);
// "atmega8.apas" -> "ATMEGA8"; "a.b.apas" -> "A".
std::string DeviceNameFromPath(const std::string& path);
// Every ".apas" file under `defsRoot` and its subfolders (names compared without regard to
// case), folders before their files' siblings in name order, so the scan order is stable.
std::vector<std::string> ScanDeviceUnits(const std::string& defsRoot);

// The recently used devices: most recent first, no duplicates (compared without regard to
// case), at most `limit` entries.
class TRecentDevices {
public:
  explicit TRecentDevices(size_t limit = 10) : limit_(limit) {}
  void Add(const std::string& device);
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(const std::vector<std::string>& items);

private:
  size_t limit_;
  std::vector<std::string> items_;
};

class TDeviceList {
public:
  // A scanned device: the separator goes first when the list is empty.
  void AddDevice(const std::string& name);
  // Replaces everything above the separator with the recent devices, in their order. A
  // list without a separator (no device units) keeps only the recent devices.
  void PutRecentOnTop(const std::vector<std::string>& recent);
  const std::vector<std::string>& Items() const { return items_; }
  // Index of the device (without regard to case), -1 when absent; the separator is never
  // found.
  int IndexOf(const std::string& device) const;
  // The entry to select when `index` is chosen: the separator moves to the next entry.
  int Selectable(int index) const;

private:
  std::vector<std::string> items_;
};
