#include "HexFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "ReadFile.h"
#include "NumberText.h"
#include "Paths.h"
#include "ReplaceFile.h"
#include "TextLines.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

THexReadResult Failure(int line, const std::string& error) {
  THexReadResult r;
  r.Ok = false;
  r.Line = line;
  r.Error = error;
  return r;
}

// Decodes one trimmed record line into `scratch`; "" when it is good, else the error text.
const char* DecodeRecord(const std::string& t, std::vector<uint8_t>& scratch, uint64_t& base) {
  if (t.size() < 11 || t[0] != ':') return "Line must begin with \":\" character!";
  for (std::size_t i = 1; i < t.size(); ++i)
    if (HexDigit(t[i]) < 0) return "Invalid character!";
  auto byteAt = [&t](std::size_t k) {  // k-th byte after ":"
    return static_cast<uint8_t>(HexDigit(t[1 + 2 * k]) * 16 + HexDigit(t[2 + 2 * k]));
  };
  const std::size_t n = byteAt(0);
  if (t.size() != 2 * n + 11) return "Line too short!";
  unsigned sum = 0;
  for (std::size_t k = 0; k < n + 5; ++k) sum += byteAt(k);
  if (sum % 256 != 0) return "Checksum error!";
  const uint64_t address = uint64_t(byteAt(1)) << 8 | byteAt(2);
  const uint8_t type = byteAt(3);
  switch (type) {
    case 0x00: {
      if (n == 0) return "";
      const uint64_t at = base + address;
      if (at + n > scratch.size()) return "Address out of range!";
      for (std::size_t k = 0; k < n; ++k) scratch[at + k] = byteAt(4 + k);
      return "";
    }
    case 0x02:
    case 0x04: {
      if (n != 2) return "Invalid record!";
      const uint64_t value = uint64_t(byteAt(4)) << 8 | byteAt(5);
      base = type == 0x04 ? value << 16 : value * 16;
      return "";
    }
    default:  // end of file, start addresses and anything else: nothing to store
      return "";
  }
}

THexReadResult ReadHexFile(const std::string& fileName, std::span<uint8_t> image, const THexLineProgress& progress) {
  // Only a regular file within the read limit, judged on the opened file: a FIFO or a device
  // named here would hold the programmer for ever.
  std::string text;
  const platform::ReadResult read = platform::ReadRegularFile(fileName, text);
  switch (read.Failure) {
    case platform::ReadFailure::None: break;
    case platform::ReadFailure::Missing: return Failure(0, "File not found !");
    case platform::ReadFailure::TooLarge: return Failure(0, "Can not read file!\r\n" + read.Message(fileName));
    default: return Failure(0, "Can not read file!");
  }
  return ReadHexText(text, image, progress);
}

std::string Hex(uint64_t value, int digits) { return platform::IntToHex(value, digits); }

std::string Record(uint8_t count, uint16_t address, uint8_t type, const uint8_t* data) {
  unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
  std::string line = ":" + Hex(count, 2) + Hex(address, 4) + Hex(type, 2);
  for (unsigned k = 0; k < count; ++k) {
    sum += data[k];
    line += Hex(data[k], 2);
  }
  return line + Hex((256 - sum % 256) % 256, 2) + "\r\n";
}

std::string DataRecords(std::span<const uint8_t> bytes, bool linearAddresses) {
  std::string text;
  const std::size_t lines = bytes.size() / 16;
  text.reserve(lines * 45 + 64);
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t at = 16 * i;
    if (linearAddresses && at % 0x10000 == 0) {
      const uint8_t upper[2] = {static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16)};
      text += Record(2, 0, 0x04, upper);
    }
    text += Record(16, static_cast<uint16_t>(at & 0xFFFF), 0x00, bytes.data() + at);
  }
  return text + ":00000001FF\r\n";
}

THexWriteResult WriteHexFile(const std::string& fileName, const std::string& text) {
  struct stat st {};
  const bool existed = ::stat(fileName.c_str(), &st) == 0;
  int err = 0;
  // The user named this file in the save dialog: a link there is theirs and is written through.
  if (platform::ReplaceFileContents(fileName, text, &err, platform::LinkHandling::WriteThrough)) return {};
  THexWriteResult r;
  r.Ok = false;
  r.Error = std::string(existed ? "Can not rewrite existing file!" : "Can not write file!") + "\r\n" + std::strerror(err);
  return r;
}

}  // namespace

std::string THexReadResult::Message() const {
  if (Ok) return {};
  return "Error at line " + platform::IntToText(Line) + "\r\n" + Error;
}

THexReadResult ReadHexText(const std::string& text, std::span<uint8_t> image, const THexLineProgress& progress) {
  std::vector<uint8_t> scratch(image.size(), 0xFF);
  const std::vector<std::string> lines = platform::SplitLines(text);
  uint64_t base = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (progress) progress(i, lines.size());
    const std::string t = platform::Trim(lines[i]);
    if (t.empty() || t[0] == ';') continue;
    const char* error = DecodeRecord(t, scratch, base);
    if (*error) {
      if (progress) progress(0, lines.size());
      return Failure(static_cast<int>(std::min<std::size_t>(i + 1, INT32_MAX)), error);
    }
  }
  if (progress) progress(0, lines.size());
  std::copy(scratch.begin(), scratch.end(), image.begin());
  return {};
}

THexReadResult ReadFlashHex(const std::string& fileName, std::span<uint8_t> image, const THexLineProgress& progress) {
  return ReadHexFile(fileName, image, progress);
}

THexReadResult ReadEepromHex(const std::string& fileName, std::span<uint8_t> image, const THexLineProgress& progress) {
  return ReadHexFile(fileName, image, progress);
}

std::string FlashHexText(std::span<const uint8_t> bytes) { return DataRecords(bytes, true); }

std::string EepromHexText(std::span<const uint8_t> bytes) {
  return ":020000020000FC\r\n" + DataRecords(bytes.first(std::min(bytes.size(), kEepromImageSize)), false);
}

THexWriteResult WriteFlashHex(const std::string& fileName, std::span<const uint8_t> bytes) {
  return WriteHexFile(fileName, FlashHexText(bytes));
}

THexWriteResult WriteEepromHex(const std::string& fileName, std::span<const uint8_t> bytes) {
  return WriteHexFile(fileName, EepromHexText(bytes));
}
