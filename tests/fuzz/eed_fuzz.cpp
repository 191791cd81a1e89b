// libFuzzer entry point for the EEPROM grid's ".eed" reader: every text ends reading
// cleanly, and whatever was read writes out and reads back to the same image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ToolTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<tooltexts::EepromImage> image = tooltexts::ReadEed(text);
  if (!image) return 0;
  const std::string written = tooltexts::WriteEed(*image);
  const std::optional<tooltexts::EepromImage> back = tooltexts::ReadEed(written);
  if (!back || *back != *image) __builtin_trap();
  // The writer's text is its own fixed point.
  if (tooltexts::WriteEed(*back) != written) __builtin_trap();
  return 0;
}
