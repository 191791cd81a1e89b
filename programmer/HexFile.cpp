#include "HexFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "NumberText.h"
#include "Paths.h"
#include "ReadFile.h"
#include "ReplaceFile.h"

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

// The longest record: 255 data bytes.
constexpr std::size_t kLongestRecord = 2 * 255 + 11;

// Where the records of one file go: the base address, and for an EEPROM file whether an
// extended linear address record other than 0 is in force (its data records are skipped:
// they lie outside the EEPROM, e.g. the .eeprom section of a whole ELF at 0x810000).
struct TDecodeState {
  uint64_t base = 0;
  bool eeprom = false;
  bool skipping = false;
  std::size_t skippedBytes = 0;
  int firstSkippedLine = 0;
};

// Decodes one trimmed record line into `scratch`; "" when it is good, else the error text.
// `type` and `count` tell what the record was.
const char* DecodeRecord(const std::string& t, int line, std::vector<uint8_t>& scratch, TDecodeState& state,
                         uint8_t& type, std::size_t& count) {
  if (t.size() < 11 || t[0] != ':') return "Line must begin with \":\" character!";
  // Longer than any record (a line of one endless run of digits is cut off when read).
  if (t.size() > kLongestRecord) return "Line too long!";
  for (std::size_t i = 1; i < t.size(); ++i)
    if (HexDigit(t[i]) < 0) return "Invalid character!";
  auto byteAt = [&t](std::size_t k) {  // k-th byte after ":"
    return static_cast<uint8_t>(HexDigit(t[1 + 2 * k]) * 16 + HexDigit(t[2 + 2 * k]));
  };
  const std::size_t n = byteAt(0);
  if (t.size() != 2 * n + 11) return "Line too short!";
  count = n;
  uint64_t& base = state.base;
  unsigned sum = 0;
  for (std::size_t k = 0; k < n + 5; ++k) sum += byteAt(k);
  if (sum % 256 != 0) return "Checksum error!";
  const uint64_t address = uint64_t(byteAt(1)) << 8 | byteAt(2);
  type = byteAt(3);
  switch (type) {
    case 0x00: {
      if (n == 0) return "";
      if (state.skipping) {
        if (state.skippedBytes == 0) state.firstSkippedLine = line;
        state.skippedBytes += n;
        return "";
      }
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
      if (state.eeprom && type == 0x04) state.skipping = value != 0;
      return "";
    }
    default:  // end of file, start addresses and anything else: nothing to store
      return "";
  }
}

// The lines of the bytes that `next(buffer, capacity)` hands out (0 at the end), split as
// platform::SplitLines splits them: at CR LF, lone LF and lone CR; a text ending with a
// break has no empty last line, an empty text is one empty line. Only the first kMaxLine
// bytes of a line are kept: no record is that long, so the line still fails as it must,
// and a file of one endless line takes no more memory than a short one.
constexpr std::size_t kMaxLine = 4096;
template <typename Next, typename OnLine>
void ForEachLine(Next next, OnLine onLine) {
  std::string line;
  bool pendingCr = false, any = false, endedWithBreak = false;
  char buf[65536];
  for (std::size_t got; (got = next(buf, sizeof buf)) > 0;) {
    any = true;
    for (std::size_t k = 0; k < got; ++k) {
      const char c = buf[k];
      if (c == '\n' && pendingCr) {
        pendingCr = false;
        continue;
      }
      pendingCr = c == '\r';
      endedWithBreak = c == '\n' || c == '\r';
      if (endedWithBreak) {
        onLine(line);
        line.clear();
      } else if (line.size() <= kMaxLine) {
        line += c;
      }
    }
  }
  if (!any || !endedWithBreak) onLine(line);
}

// Reads the lines of one text: counts them first (the gauge runs over the line count), then
// decodes them one by one, never holding more than one line.
template <typename Rewind, typename Next>
THexReadResult ReadHexLines(const std::string& shownName, std::span<uint8_t> image, bool eeprom,
                            const THexLineProgress& progress, Rewind rewind, Next next) {
  std::size_t count = 0;
  ForEachLine(next, [&](const std::string&) { ++count; });
  if (!rewind()) return Failure(0, "Can not read file!");
  std::vector<uint8_t> scratch(image.size(), 0xFF);
  TDecodeState state;
  state.eeprom = eeprom;
  std::size_t index = 0;
  bool failed = false, sawData = false, sawEnd = false, anyByte = false;
  THexReadResult result;
  ForEachLine(
      [&](char* buf, std::size_t cap) {
        const std::size_t got = failed ? 0 : next(buf, cap);
        anyByte = anyByte || got > 0;
        return got;
      },
      [&](const std::string& line) {
        if (failed) return;
        const std::size_t i = index++;
        if (progress) progress(i, count);
        const std::string t = platform::Trim(line);
        if (t.empty() || t[0] == ';') return;
        uint8_t type = 0xFF;
        std::size_t n = 0;
        const int lineNumber = static_cast<int>(std::min<std::size_t>(i + 1, INT32_MAX));
        const char* error = DecodeRecord(t, lineNumber, scratch, state, type, n);
        if (*error) {
          failed = true;
          result = Failure(lineNumber, error);
          return;
        }
        sawData = sawData || (type == 0x00 && n > 0);
        sawEnd = sawEnd || type == 0x01;
      });
  if (progress) progress(0, count);
  if (failed) return result;
  // A file with nothing to program, or one cut short before its end record (lines after
  // the end record are still read), is refused: programming it would leave the chip blank
  // or half written while everything looks fine.
  const int last = anyByte ? static_cast<int>(std::min<std::size_t>(index, INT32_MAX)) : 0;
  if (!sawData) {
    result = Failure(last, "No data record!");
    result.Error += "\r\n" + shownName + " holds nothing to program.";
    return result;
  }
  if (!sawEnd) {
    result = Failure(last, "No end record!");
    result.Error += "\r\n" + shownName + " ends before its end record: it is incomplete.";
    return result;
  }
  std::copy(scratch.begin(), scratch.end(), image.begin());
  THexReadResult loaded;
  loaded.SkippedBytes = state.skippedBytes;
  loaded.FirstSkippedLine = state.firstSkippedLine;
  if (loaded.SkippedBytes > 0)
    loaded.Notice = platform::IntToText(long(loaded.SkippedBytes)) + (loaded.SkippedBytes == 1 ? " byte" : " bytes") +
                    " of " + shownName + " were skipped (the first at line " +
                    platform::IntToText(loaded.FirstSkippedLine) +
                    "): they follow an extended linear address record other than 0000, so they lie outside the "
                    "EEPROM's 64 KB.\r\nThe rest of the file was loaded.";
  return loaded;
}

std::string Quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

THexReadResult ReadHexFile(const std::string& fileName, std::span<uint8_t> image, bool eeprom,
                           const THexLineProgress& progress) {
  // Opened without waiting (a FIFO would block until someone writes to it), then the opened
  // descriptor, not the name, is what must be a regular file.
  platform::RegularFile file;
  const platform::ReadResult opened = file.Open(fileName, kMaxHexFileSize);
  switch (opened.Failure) {
    case platform::ReadFailure::None: break;
    case platform::ReadFailure::Missing: return Failure(0, "File not found !");
    case platform::ReadFailure::NotRegular: {
      THexReadResult r = Failure(0, "Can not read file!");
      r.Error += "\r\n" + Quoted(fileName) + (file.IsFolder() ? " is a folder." : " is not a regular file.");
      return r;
    }
    case platform::ReadFailure::TooLarge: {
      THexReadResult r = Failure(0, "File too large!");
      r.Error += "\r\n" + Quoted(fileName) + " is larger than any HEX file of the programmer (" +
                 platform::IntToText(long(kMaxHexFileSize / (1024 * 1024))) + " MB).";
      return r;
    }
    case platform::ReadFailure::Unreadable: {
      THexReadResult r = Failure(0, "Can not read file!");
      r.Error += "\r\n" + Quoted(fileName) + ": " + std::strerror(opened.ErrorNumber ? opened.ErrorNumber : EIO);
      return r;
    }
  }
  const int fd = file.Descriptor();
  bool readError = false;
  std::uint64_t total = 0;
  auto next = [&](char* buf, std::size_t cap) -> std::size_t {
    for (;;) {
      const ssize_t n = ::read(fd, buf, cap);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readError = true;
      if (n <= 0) return 0;
      // A file that grows while it is read stops at the limit.
      total += std::uint64_t(n);
      if (total > kMaxHexFileSize) {
        readError = true;
        return 0;
      }
      return std::size_t(n);
    }
  };
  auto rewind = [&] {
    total = 0;
    return !readError && ::lseek(fd, 0, SEEK_SET) == 0;
  };
  THexReadResult r = ReadHexLines(Quoted(fileName), image, eeprom, progress, rewind, next);
  if (readError) return Failure(0, "Can not read file!");
  return r;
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
  std::size_t at = 0;
  auto next = [&](char* buf, std::size_t cap) {
    const std::size_t n = std::min(cap, text.size() - at);
    std::memcpy(buf, text.data() + at, n);
    at += n;
    return n;
  };
  auto rewind = [&] {
    at = 0;
    return true;
  };
  return ReadHexLines("The text", image, false, progress, rewind, next);
}

THexReadResult ReadFlashHex(const std::string& fileName, std::span<uint8_t> image, const THexLineProgress& progress) {
  return ReadHexFile(fileName, image, false, progress);
}

THexReadResult ReadEepromHex(const std::string& fileName, std::span<uint8_t> image, const THexLineProgress& progress) {
  return ReadHexFile(fileName, image, true, progress);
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
