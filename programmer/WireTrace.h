#pragma once
// The wire trace of chipburn-trace and the tests: one line per event.
//   C P|I <hex>   control write on the programming or info channel
//   A P|I <hex>   answer read
//   O <n> <hex>   bulk OUT of n bytes
//   N <n> <hex>   bulk IN of n bytes
//   W <ms>        wait (adjacent waits are added up)
// In hex, four or more equal bytes in a row are written "XX*k".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace chipburn {

std::string HexRun(const std::uint8_t* bytes, std::size_t count);

class WireTrace {
public:
  void Control(char channel, const std::uint8_t* bytes, std::size_t count);
  void Answer(char channel, const std::uint8_t* bytes, std::size_t count);
  void BulkOut(const std::uint8_t* bytes, std::size_t count);
  void BulkIn(const std::uint8_t* bytes, std::size_t count);
  void Wait(std::int64_t ms);
  void Note(const std::string& line) { lines_.push_back(line); }

  const std::vector<std::string>& Lines() const { return lines_; }
  std::string Text() const;
  void Clear() { lines_.clear(); }

private:
  std::vector<std::string> lines_;
};

}  // namespace chipburn
