#pragma once
// The connection to the USB programming device: discovery, the control handle with its
// driver requests (device strings and date, bulk transfer size, two time values, send
// and answer on the programming and info channels) and the two bulk pipes. Two
// implementations: LibusbLink talks to a real device, EmulatedProgrammer simulates one
// with a chip behind it for the tests and chipburn-trace.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace chipburn {

enum class Channel { Programming, Info };

// Why the last request failed.
enum class LinkFault {
  None,
  Failed,        // the request failed (driver or transfer error)
  Timeout,       // the device did not answer in time
  Unplugged,     // the device is gone
  NoDevice,      // the path names no device that is present
  AccessDenied,  // the device is there but this user may not open it
  Unusable,      // the USB library itself cannot be used
};

struct LinkError {
  LinkFault fault = LinkFault::None;
  std::string text;  // the system's explanation, empty when there is none
};

// The date a device reports (seven words: year, month, day, hour, minute, second, ms).
struct DeviceDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class ProgrammerLink {
public:
  virtual ~ProgrammerLink() = default;

  // Paths of the programming devices present; false when the bus cannot be listed.
  virtual bool Enumerate(std::vector<std::string>& paths) = 0;
  // String 2 (product text) or 3 (serial text) of a device that is not open.
  virtual bool ReadString(const std::string& path, int index, std::string& text) = 0;
  virtual bool ReadDate(const std::string& path, DeviceDate& date) = 0;

  // Opens the control handle and both pipes; false with LastError() on failure.
  virtual bool Open(const std::string& path) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Driver settings of the open device (no USB traffic on a real device).
  virtual bool SetTransferSize(std::uint32_t size) = 0;
  virtual bool SetTimeMs(std::uint32_t value) = 0;
  virtual bool SetTimeTenths(std::uint32_t value) = 0;

  // Control channel: one command write; one answer read of at most `max` bytes.
  virtual bool Send(Channel channel, const std::uint8_t* bytes, std::size_t count) = 0;
  virtual bool ReadAnswer(Channel channel, std::uint8_t* buffer, std::size_t max, std::size_t& got) = 0;

  // Bulk pipes: one transfer each.
  virtual bool PipeWrite(const std::uint8_t* bytes, std::size_t count, std::size_t& written) = 0;
  virtual bool PipeRead(std::uint8_t* buffer, std::size_t max, std::size_t& got) = 0;

  virtual LinkError LastError() const = 0;

  // Hot-plug events. WatchDevices starts watching for programmers that arrive or leave and
  // returns the descriptors that become readable when one did; empty when the link offers
  // no such events (the caller then rescans the bus now and then). HandleEvents, called
  // when one of them is readable, takes what arrived and tells whether to rescan.
  virtual std::vector<int> WatchDevices() { return {}; }
  virtual bool HandleEvents() { return false; }
};

}  // namespace chipburn
