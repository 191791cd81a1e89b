/*
 * Computes what the FLASH dump, the EEPROM grid, the hexadecimal edit and other small windows
 * show, without touching a window. The functions share no state: position, size and row count come
 * in with each call. The FLASH scrolling functions build on FlashLastRow, so page drawing and
 * wheel steps stop at the same end.
 */
#include "BufferViews.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "Paths.h"

namespace chipburn {

int FlashViewRows(int screenHeight) {
  switch (screenHeight) {
    case 480: return 8;
    case 600: return 25;
    case 768: return 36;
    case 864: return 42;
    case 960: return 48;
    case 1024: return 52;
    case 1200: return 64;
    default: return 32;
  }
}

int FlashLastRow(std::uint32_t size) { return size >= 8 ? int(size / 8) - 1 : 0; }

// For 1024 bytes and 32 rows the last row is 127, so the limit is 96. A buffer shorter than the
// page gives 0.
int FlashTopLimit(std::uint32_t size, int rows) { return std::max(0, FlashLastRow(size) - rows + 1); }

// With no full row or no visible rows the default span 0 to -1 comes back, which a loop from first
// through last skips.
TRowSpan FlashVisibleRows(int position, int rows, std::uint32_t size) {
  TRowSpan s;
  if (size < 8 || rows <= 0) return s;
  const int last = FlashLastRow(size);
  s.first = std::clamp(position, 0, last);
  s.last = s.first + rows - 1;
  // Past the end, the page slides back to stay full: position 120 with 32 rows of 1024 bytes would
  // end at 151, so rows 96 to 127 are drawn.
  if (s.last > last) {
    s.last = last;
    s.first = std::max(0, last - rows + 1);
  }
  return s;
}

std::string FlashDumpRow(const std::uint8_t* buffer, std::uint32_t size, int row) {
  char text[16];
  const std::uint32_t at = std::uint32_t(row) * 8;
  std::snprintf(text, sizeof text, "%05X: ", unsigned(at) & 0xFFFFFu);
  std::string hex = text, chars;
  for (std::uint32_t i = at; i < at + 8; ++i) {
    // Positions beyond the buffer are never read; they show as FF and ".".
    const std::uint8_t b = i < size ? buffer[i] : 0xFF;
    hex += HexByte(b) + " ";
    chars += b >= 32 && b <= 126 ? char(b) : '.';
  }
  return hex + "; " + chars;
}

int FlashWheel(int position, int steps, std::uint32_t size, int rows) {
  // Wheel up is a positive step and moves towards lower addresses, hence the subtraction.
  return std::clamp(position - steps, 0, FlashTopLimit(size, rows));
}

int EepromRows(std::uint32_t size) { return int(size / 16); }

int EepromShownRows(std::uint32_t size) {
  const int rows = EepromRows(size);
  // 128 bytes give 8 rows, all shown; 512 bytes give 32 rows, of which 16 are shown.
  return rows <= 8 ? rows : 16;
}

std::string EepromRowCaption(int row) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(row) * 16u);
  return text;
}

std::string EepromAddressCaption(int row, int col) {
  char text[16];
  // Columns count from 1, so row 1, column 1 is address 0x0010.
  std::snprintf(text, sizeof text, "0x%04X", (unsigned(row) * 16u + unsigned(col) - 1u) & 0xFFFFu);
  return text;
}

std::string HexByte(std::uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

// Moves the caller's row and column in place; with 16 rows, (15, 16) wraps to (0, 1).
void EepromNextCell(int& row, int& col, int rows) {
  if (++col > 16) {
    col = 1;
    if (++row >= rows) row = 0;
  }
}

bool HexEditAccepts(const std::string& text, bool hasSelection, char key) {
  if (key == '\b') return true;
  const bool hex = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
  // A full edit still takes a digit when text is selected, since typing replaces the selection.
  return hex && (text.size() < 2 || hasSelection);
}

// "3F" gives 3 * 16 + 15 = 63. One character that is no digit makes the whole value 0, and the
// length limit keeps the result within a byte.
std::uint8_t HexEditValue(const std::string& text) {
  const std::string t = platform::Trim(text);
  if (t.empty() || t.size() > 2) return 0;
  unsigned v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return 0;
    v = v * 16 + unsigned(d);
  }
  return std::uint8_t(v);
}

// Only pads, without checking digits or cutting length: "" becomes "00" and "A" becomes "0A".
std::string HexEditNormalised(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += c;
  while (t.size() < 2) t = "0" + t;
  return t;
}

long ClampToRange(long value, long minimum, long maximum) {
  // std::clamp is undefined for a reversed range, so that case is answered first.
  if (maximum < minimum) return minimum;
  return std::clamp(value, minimum, maximum);
}

int DevicePictureAt(int x, int panelStart, int pictureWidth, int deviceCount) {
  // The width test prevents a division by zero. The start test is needed because integer division
  // rounds towards zero, which would turn a click just before the panel into picture 0.
  if (pictureWidth <= 0 || x < panelStart) return -1;
  const int i = (x - panelStart) / pictureWidth;
  return i < deviceCount ? i : -1;
}

TFileFacts ReadFileFacts(const std::string& path) {
  TFileFacts f;
  f.Name = platform::ExtractFileName(path);
  f.Folder = platform::ExtractFilePath(path);
  struct stat st {};
  // Name and folder are already filled, so a missing file still has them. stat follows links, and
  // anything but a regular file, such as a folder, counts as not existing.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return f;
  f.Exists = true;
  f.Size = std::uint64_t(st.st_size);
  f.ReadOnly = ::access(path.c_str(), W_OK) != 0;
  f.Hidden = !f.Name.empty() && f.Name[0] == '.';
  return f;
}

const char* VersionHistory() {
  return "v.2.08\r\n"
         "------\r\n"
         "- Added: ATmega640, ATmega1280, ATmega1281, ATmega2560 and ATmega2561\r\n"
         "- Added: the time of Read, Verify and Write with the -t on option\r\n"
         "- Fixed: a command line handed over during an operation waits until it ends\r\n"
         "\r\n"
         "v.2.07\r\n"
         "------\r\n"
         "- Added: ATmega165, ATmega169, ATmega325, ATmega329, ATmega645 and ATmega649\r\n"
         "  with their 3250, 3290, 6450 and 6490 versions\r\n"
         "- Fixed: the EEPROM view keeps the edited byte when the focus leaves it\r\n"
         "\r\n"
         "v.2.06\r\n"
         "------\r\n"
         "- Added: recent file lists for FLASH and EEPROM HEX files\r\n"
         "- Added: FLASH and EEPROM buffer views\r\n"
         "- Fixed: Verify after Write ran twice with -w -v\r\n";
}

}  // namespace chipburn
