#pragma once
// Intel HEX files of the programmer: the FLASH and EEPROM readers and writers.
//
// Readers. The file must be a regular file of at most kMaxHexFileSize bytes; it is read
// line by line. Each line is trimmed; empty lines and lines starting with ";" are skipped but
// counted. A file needs at least one data record with data and an end record (lines after
// the end record are still read): an empty file or one cut short is refused. A record is ":" then hexadecimal pairs: count n, 16-bit address, type, n data
// bytes, checksum (all bytes add up to 0 modulo 256). Type 00 stores its bytes at
// base + address; type 04 sets the base to value x 65536 and type 02 to value x 16 (both
// need exactly two data bytes); every other type, the end record included, is ignored and
// reading goes on to the last line. Addresses are worked out in 64 bits, so no base wraps.
// The reader fills a scratch copy of the image with FF and copies it over the image only
// when the whole file was read; on the first bad line it stops and the image is unchanged.
// An EEPROM image is read by the same rules, except that an extended linear address record
// other than 0 makes the data records after it be skipped (they lie outside the EEPROM)
// until one of 0; the file still loads, and the result counts the skipped bytes. Any other
// data beyond its 64 KB is an error like any data beyond the image.
//
// Writers. FLASH: ":02000004hhhhCC" at every 64 KB boundary (the first line included), one
// 16-byte data record per line, ":00000001FF". EEPROM: ":020000020000FC", the data records,
// ":00000001FF". Upper-case digits, CR LF line ends, only whole 16-byte lines. The file is
// written through a temporary file renamed into place, so a failed write leaves any
// previous file as it was.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// The programmer's image sizes: what the readers accept at most.
inline constexpr std::size_t kFlashImageSize = 1048576;
inline constexpr std::size_t kEepromImageSize = 65536;
// The largest file the readers take: a full FLASH image in records of one byte each is
// about 15 MB; anything beyond 64 MB is no HEX file of this programmer.
inline constexpr std::size_t kMaxHexFileSize = 64u * 1024 * 1024;

struct THexReadResult {
  bool Ok = true;
  // 1-based number of the failing line in the file (skipped lines counted); 0 when the file
  // itself could not be read.
  int Line = 0;
  // One of "File not found !", "Can not read file!", "File too large!", "Line must begin
  // with ":" character!", "Line too long!" (longer than any record: 521 characters),
  // "Invalid character!", "Line too short!" (any other length than 2n + 11), "Checksum
  // error!", "Invalid record!", "Address out of range!", "No data record!", "No end record!". The file-wide ones (not readable, not a regular file, too
  // large, no data or no end record) go on with a line that names the file.
  std::string Error;
  // A loaded EEPROM file whose data records after an extended linear address record other
  // than 0 were skipped: how many bytes, the line of the first, and the one message that
  // says so ("" when nothing was skipped).
  std::size_t SkippedBytes = 0;
  int FirstSkippedLine = 0;
  std::string Notice;
  // The error box text: "Error at line " + Line + "\r\n" + Error (empty when Ok).
  std::string Message() const;
};

// Line progress for the gauge: called before each line with its 0-based index and the
// number of lines, and with (0, count) when reading ends. The EEPROM reader's caller lets
// the message loop run here.
using THexLineProgress = std::function<void(std::size_t index, std::size_t count)>;

// Reads `fileName` into `image` (the whole image: kFlashImageSize or kEepromImageSize
// bytes; data must lie inside it). On failure `image` is unchanged.
THexReadResult ReadFlashHex(const std::string& fileName, std::span<uint8_t> image,
                            const THexLineProgress& progress = {});
THexReadResult ReadEepromHex(const std::string& fileName, std::span<uint8_t> image,
                             const THexLineProgress& progress = {});
// The same rules on a text already in memory (tests, fuzzing).
THexReadResult ReadHexText(const std::string& text, std::span<uint8_t> image,
                           const THexLineProgress& progress = {});

struct THexWriteResult {
  bool Ok = true;
  // "Can not rewrite existing file!" or "Can not write file!", then "\r\n" and the reason.
  std::string Error;
};

// The file texts of the writers: `bytes` is the chip's part of the image (its FLASH or
// EEPROM size); a trailing part shorter than 16 bytes is not written. EEPROM texts cover
// at most 64 KB.
std::string FlashHexText(std::span<const uint8_t> bytes);
std::string EepromHexText(std::span<const uint8_t> bytes);
// Write those texts to `fileName`, replacing it.
THexWriteResult WriteFlashHex(const std::string& fileName, std::span<const uint8_t> bytes);
THexWriteResult WriteEepromHex(const std::string& fileName, std::span<const uint8_t> bytes);
