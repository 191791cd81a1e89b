#pragma once
// ProgrammerLink over libusb-1.0. The device's USB identity is not fixed by chipburn:
// vendor and product id, interface, both bulk endpoints and the vendor requests are
// settings in chipburn's per-user store (key "Software\Veltrona\Chipburn AVR USB2.0 v2\USB"),
// with placeholder defaults; docs/chipburn-usb.md describes them. The transfer size and
// the two time values stay in the link (they cause no USB traffic).
#include <cstdint>
#include <memory>
#include <string>

#include "ProgrammerLink.h"

namespace platform {
class Registry;
}

namespace chipburn {

struct UsbSettings {
  std::uint16_t vendorId = 0x1209;   // placeholder (a test id), see docs/chipburn-usb.md
  std::uint16_t productId = 0x0001;  // placeholder
  int interfaceNumber = 0;
  std::uint8_t endpointOut = 0x04;
  std::uint8_t endpointIn = 0x85;
  std::uint8_t requestSendProgramming = 0x1B;
  std::uint8_t requestAnswerProgramming = 0x1A;
  std::uint8_t requestSendInfo = 0x0B;
  std::uint8_t requestAnswerInfo = 0x0A;
  std::uint8_t requestDate = 0x08;
  unsigned controlTimeoutMs = 250;
  unsigned bulkTimeoutMs = 1000;
};

extern const char kUsbSettingsKey[];
// Reads the settings (missing values keep their defaults; out-of-range ones are ignored).
UsbSettings ReadUsbSettings(const platform::Registry& registry);
// Writes the defaults where a value is missing, so users find the names to edit.
void WriteMissingUsbSettings(platform::Registry& registry, const UsbSettings& s);

class LibusbLink final : public ProgrammerLink {
public:
  explicit LibusbLink(UsbSettings settings);
  ~LibusbLink() override;

  bool Enumerate(std::vector<std::string>& paths) override;
  bool ReadString(const std::string& path, int index, std::string& text) override;
  bool ReadDate(const std::string& path, DeviceDate& date) override;
  bool Open(const std::string& path) override;
  void Close() override;
  bool IsOpen() const override;
  bool SetTransferSize(std::uint32_t size) override;
  bool SetTimeMs(std::uint32_t value) override;
  bool SetTimeTenths(std::uint32_t value) override;
  bool Send(Channel channel, const std::uint8_t* bytes, std::size_t count) override;
  bool ReadAnswer(Channel channel, std::uint8_t* buffer, std::size_t max, std::size_t& got) override;
  bool PipeWrite(const std::uint8_t* bytes, std::size_t count, std::size_t& written) override;
  bool PipeRead(std::uint8_t* buffer, std::size_t max, std::size_t& got) override;
  LinkError LastError() const override { return error_; }
  std::vector<int> WatchDevices() override;
  bool HandleEvents() override;

private:
  struct Impl;
  bool Fail(int code, const std::string& what);
  std::unique_ptr<Impl> impl_;
  UsbSettings s_;
  LinkError error_;
  std::uint32_t transferSize_ = 32;
};

}  // namespace chipburn
