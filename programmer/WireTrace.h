#pragma once
// The wire trace of chipburn-trace and the tests: one line per event.
//   C P|I <hex>   control write on the programming or info channel
//   A P|I <hex>   answer read
//   O <n> <hex>   bulk OUT of n bytes
//   N <n> <hex>   bulk IN of n bytes
//   W <ms>        wait (adjacent waits are added up)
// In hex, four or more equal bytes in a row are written "XX*k". With `nameCommands` set, a
// control write ends with the names of its commands after " # " ("C P 0E 14 # cmdDelay").
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace chipburn {

std::string HexRun(const std::uint8_t* bytes, std::size_t count);

// The names of the commands in a control write of channel 'P' or 'I', space-separated; a
// byte that is no command of the channel reads "?" and ends the names.
std::string CommandNames(char channel, const std::uint8_t* bytes, std::size_t count);

class WireTrace {
public:
  void Control(char channel, const std::uint8_t* bytes, std::size_t count);
  void Answer(char channel, const std::uint8_t* bytes, std::size_t count);
  void BulkOut(const std::uint8_t* bytes, std::size_t count);
  void BulkIn(const std::uint8_t* bytes, std::size_t count);
  void Wait(std::int64_t ms);
  void Note(const std::string& line) { lines_.push_back(line); }

  const std::vector<std::string>& Lines() const { return lines_; }
  bool nameCommands = false;
  std::string Text() const;
  void Clear() { lines_.clear(); }

private:
  std::vector<std::string> lines_;
};

}  // namespace chipburn
