// libFuzzer entry point for the programmer's HEX reader: every input must end reading
// cleanly, a failure must leave the image untouched, whatever was read must write out and
// read back to the same image, and the same bytes read from a file (in the reader's own
// chunks, with its own descriptor checks) must give what they give as a text (how to build
// and run it: tools/hex-fuzz/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "HexFile.h"

// A small image keeps the runs fast; its end is reached as easily as the end of a large one.
constexpr std::size_t kImageSize = 4096;

namespace {

// The file the inputs are written to, in memory when the machine has /dev/shm.
const std::string& FilePath() {
  static const std::string path = [] {
    std::error_code ec;
    const std::filesystem::path dir =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string p = (dir / "hex-fuzz-XXXXXX").string();
    const int fd = ::mkstemp(p.data());
    if (fd < 0) std::abort();
    ::close(fd);
    std::atexit([] { std::remove(FilePath().c_str()); });
    return p;
  }();
  return path;
}

// The file reader gives what the text reader gives; the file-wide errors name the file
// where the text reader says "The text".
void CheckFileRead(const std::string& text, const THexReadResult& fromText, const std::vector<uint8_t>& textImage) {
  std::FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (!f) std::abort();
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
  std::fclose(f);
  std::vector<uint8_t> image(kImageSize, 0x5A);
  const THexReadResult r = ReadFlashHex(FilePath(), image);
  if (r.Ok != fromText.Ok || r.Line != fromText.Line || image != textImage) __builtin_trap();
  std::string expected = fromText.Error;
  if (const std::size_t at = expected.find("The text"); at != std::string::npos)
    expected.replace(at, 8, "\"" + FilePath() + "\"");
  if (r.Error != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> image(kImageSize, 0x5A);
  const THexReadResult r = ReadHexText(text, image);
  CheckFileRead(text, r, image);
  if (!r.Ok) {
    // Line 0 only for a text with no line at all (empty) or a file that could not be read.
    if (r.Error.empty() || r.Line < 0 || (r.Line == 0 && size > 0)) __builtin_trap();
    for (uint8_t b : image)
      if (b != 0x5A) __builtin_trap();
    return 0;
  }
  if (!r.Message().empty()) __builtin_trap();
  std::vector<uint8_t> back(kImageSize, 0);
  if (!ReadHexText(FlashHexText(image), back).Ok || back != image) __builtin_trap();
  return 0;
}
