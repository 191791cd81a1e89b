// libFuzzer entry point for the programmer's HEX reader: every input must end reading
// cleanly, a failure must leave the image untouched, and whatever was read must write out
// and read back to the same image (how to build and run it: tools/hex-fuzz/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "HexFile.h"

// A small image keeps the runs fast; its end is reached as easily as the end of a large one.
constexpr std::size_t kImageSize = 4096;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> image(kImageSize, 0x5A);
  const THexReadResult r = ReadHexText(text, image);
  if (!r.Ok) {
    if (r.Error.empty() || r.Line < 1) __builtin_trap();
    for (uint8_t b : image)
      if (b != 0x5A) __builtin_trap();
    return 0;
  }
  if (!r.Message().empty()) __builtin_trap();
  std::vector<uint8_t> back(kImageSize, 0);
  if (!ReadHexText(FlashHexText(image), back).Ok || back != image) __builtin_trap();
  return 0;
}
