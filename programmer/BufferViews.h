#pragma once
// What chipburn's small windows compute without a window: the FLASH dump's rows and
// scrolling, the EEPROM grid's rows, addresses and hexadecimal edit, the gauge range, the
// device panel of the status bar, the file-information facts and the version history.
#include <cstdint>
#include <string>

namespace chipburn {

// FLASH dump: rows of 8 bytes shown at once for a screen height.
int FlashViewRows(int screenHeight);
// The highest row of a buffer of `size` bytes (size / 8 - 1; 0 for less than one row).
int FlashLastRow(std::uint32_t size);
// The highest first row a scroll position may take: the page never reaches past the end.
int FlashTopLimit(std::uint32_t size, int rows);
// The rows drawn for a scroll position: from `first` through `last`.
struct TRowSpan {
  int first = 0, last = -1;
};
TRowSpan FlashVisibleRows(int position, int rows, std::uint32_t size);
// One row: 5 hexadecimal digits of the address, ": ", 8 bytes as "41 ", "; " and the
// bytes as characters (32 to 126 as themselves, any other as ".").
std::string FlashDumpRow(const std::uint8_t* buffer, std::uint32_t size, int row);
// A wheel step (+1 up, -1 down) applied to a position, kept within 0 and the top limit.
int FlashWheel(int position, int steps, std::uint32_t size, int rows);

// EEPROM grid of 16 bytes per row.
int EepromRows(std::uint32_t size);
// Rows the window is sized to: all of them up to 8, else 16.
int EepromShownRows(std::uint32_t size);
std::string EepromRowCaption(int row);              // "0x" + at least 2 digits of row * 16
std::string EepromAddressCaption(int row, int col); // "0x" + 4 digits of row * 16 + col - 1
std::string HexByte(std::uint8_t b);
// The cell after (row, col), col 1 to 16: column 1 of the next row after 16, the first row
// after the last.
void EepromNextCell(int& row, int& col, int rows);
// Whether the edit takes a typed character: backspace always; a hexadecimal digit only
// while the text has fewer than 2 characters or some of it is selected.
bool HexEditAccepts(const std::string& text, bool hasSelection, char key);
// The value an edit text stands for: its hexadecimal number, 0 when it is none (empty).
std::uint8_t HexEditValue(const std::string& text);
// Leaving the edit: blanks removed, "0" prepended up to 2 characters.
std::string HexEditNormalised(const std::string& text);

// The gauge takes only values inside its range.
long ClampToRange(long value, long minimum, long maximum);

// The device picture under a click at `x` in the status bar's device panel, which starts at
// `panelStart`; -1 when the click lies before the first or past the last picture.
int DevicePictureAt(int x, int panelStart, int pictureWidth, int deviceCount);

// File facts for the file-information window.
struct TFileFacts {
  bool Exists = false;
  bool ReadOnly = false;  // the owner may not write it
  bool Hidden = false;    // the name begins with "."
  std::uint64_t Size = 0;
  std::string Name, Folder;  // folder with its trailing separator
};
TFileFacts ReadFileFacts(const std::string& path);

// The version history shown by the Changes window, newest first.
const char* VersionHistory();

}  // namespace chipburn
