#pragma once
// The programming devices on the bus and the open one: discovery and merge, ordering by
// date, descriptions, selection, opening and closing around every chip operation, the
// driver settings (transfer size, two time values) and the driver error box.
#include <cstdint>
#include <string>
#include <vector>

#include "Clock.h"
#include "Ports.h"
#include "ProgrammerLink.h"
#include "Pump.h"

namespace chipburn {

struct TDevice {
  std::string Path;
  std::string Description;
  std::int64_t Date = 0;  // milliseconds since 1970: the device's date, or the discovery time
  bool Selected = false;
};

// Milliseconds since 1970 of a device date; -1 when the words form no valid date.
std::int64_t DeviceDateMs(const DeviceDate& d);

// The transfer size for a product text: 256 from "LNK42Q Firmware v1.20" on, else 512.
std::uint32_t TransferSizeForProduct(const std::string& description);

class UsbDevices {
public:
  UsbDevices(ProgrammerLink& link, IUi& ui, IClock& clock, platform::IPump& pump);

  ProgrammerLink& Link() { return link_; }
  IClock& Clock() { return clock_; }
  platform::IPump& Pump() { return pump_; }

  std::vector<TDevice> Devices;
  std::string OpenDevicePath;
  std::uint32_t TransferSize = 512;

  // Rescans the bus, merges, orders and describes (the refresh). False when the bus
  // could not be listed.
  bool Enumerate();
  void Refresh();
  int SelectedDevice() const;
  void Select(int index);

  bool OpenDevice();
  void CloseDevice();
  bool IsOpen() const { return link_.IsOpen(); }
  void WaitSeconds(double seconds);

  bool SetTransferSize(std::uint32_t size);
  bool SetDriverTimeTenths(double seconds);
  bool SetDriverTimeMs(double seconds);

  // An error box with the text, a line break and the link's explanation of its last
  // failure. While the device is unplugged only the first such box is shown.
  void ShowDriverError(const std::string& text);

  // Set when a request found the device unplugged during the current opening; the
  // operation then fails without retries and disconnects silently.
  bool DeviceGone() const { return gone_; }
  // Called by every failed request: notes an unplugged device.
  void NoteFailure();

private:
  ProgrammerLink& link_;
  IUi& ui_;
  IClock& clock_;
  platform::IPump& pump_;
  bool gone_ = false, goneReported_ = false;
};

}  // namespace chipburn
