/*
 * Turns the debugger's data memory and cycle count into texts for the RAM grid, the register boxes
 * and the clock, and writes typed hexadecimal back. Grid and registers share the simulator's
 * change marks: TRegisterModel::Update sets mark 2 and the grid shows it through CellMarked.
 * Register edits are refused until the first Update has filled the boxes.
 */
#include "DebugViews.h"

#include <charconv>

#include "Paths.h"
#include "WatchFormat.h"

namespace ramgrid {

std::string AsciiName(uint8_t b) {
  static const char* const names[32] = {
      "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BELL>", "<BS>",
      "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",   "<DLE>",
      "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",  "<CAN>",
      "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>",   "<SPC>"};
  if (b == 0) return ".";
  // The table has no entry for 0, so the index is one less than the byte: 1 gives names[0],
  // "<SOH>", and 32 gives names[31], "<SPC>".
  if (b <= 32) return names[b - 1];
  return std::string(1, static_cast<char>(b));
}

int CellAddress(int row, int column) {
  if (row < 1 || row > DataRows || column < 1 || column > 16) return -1;
  // Rows and columns count from 1 because of the headers: row 3, column 5 is 2 * 16 + 4 = 36, and
  // the last cell, row 2048, column 16, is 32767.
  return (row - 1) * 16 + column - 1;
}

std::string CellText(const TAbstractDebuger& sim, int row, int column) {
  if (row == 0) {
    if (column >= 1 && column <= 16) return HexText(uint32_t(column - 1), 2);
    return column == AsciiColumn ? "ASCII" : "";
  }
  if (row < 0 || row > DataRows) return "";
  if (column == 0) return HexText(uint32_t((row - 1) * 16), 4);
  if (column == AsciiColumn) {
    std::string text;
    for (int i = 0; i < 16; ++i) text += " " + AsciiName(uint8_t(sim.ReadData((row - 1) * 16 + i)));
    return text;
  }
  const int a = CellAddress(row, column);
  return a < 0 ? "" : HexText(uint32_t(sim.ReadData(a)), 2);
}

bool CellMarked(const TAbstractDebuger& sim, int row, int column) {
  const int a = CellAddress(row, column);
  return a >= 0 && sim.Changed[size_t(a)] == 2;
}

bool EditCell(TAbstractDebuger& sim, int row, int column, const std::string& text,
              const std::function<void(int, int)>& onEdited) {
  const int a = CellAddress(row, column);
  if (a < 0) return false;
  const std::string t = platform::Trim(text);
  uint32_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, 16);
  // The whole text must convert: "7G" stops early and fails, as do "$7F", "0x7F" and a number
  // beyond 32 bits.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  // The whole number is compared, not its low byte: "1FF" over a byte FF still counts as an edit,
  // writes FF and reports 511.
  if (uint32_t(sim.ReadData(a)) == v) return false;
  sim.WriteData(a, int(v & 0xFF));
  if (onEdited) onEdited(a, int(v));
  return true;
}

}  // namespace ramgrid

void TRegisterModel::Update(TAbstractDebuger& sim) {
  // While the texts are being renewed, Edit refuses input.
  Live = false;
  for (int r = 0; r < 32; ++r) {
    const std::string text = " " + HexText(uint32_t(sim.ReadData(r)), 2);
    // At the first Update the stored texts are empty, so all 32 registers get marked. Marks are
    // only set here, not cleared.
    if (Texts[size_t(r)] != text) sim.Changed[size_t(r)] = 2;
    Texts[size_t(r)] = text;
  }
  Live = true;
}

std::string TRegisterModel::StatusText(const TAbstractDebuger& sim) {
  const int s = sim.ReadData(ADDR_SREG);
  static const char names[8] = {'I', 'T', 'H', 'S', 'V', 'N', 'Z', 'C'};
  std::string text = " SREG->";
  for (int bit = 7; bit >= 0; --bit) {
    text += "   ";
    text += names[7 - bit];
    text += ':';
    text += (s >> bit & 1) ? '1' : '0';
  }
  return text;
}

bool TRegisterModel::Edit(TAbstractDebuger& sim, int r, const std::string& text) {
  if (!Live || r < 0 || r > 31) return false;
  const std::string t = platform::Trim(text);
  uint32_t v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v, 16);
  if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  // Texts keeps the old text, so the next Update sees the difference and marks the register.
  sim.WriteData(r, int(v & 0xFF));
  return true;
}

std::string CycleTimeText(int64_t cycles, double mhz) {
  // Cycles divided by MHz are microseconds: 16000 cycles at 16 MHz make 1000. The clock must not
  // be 0.
  return MicrosecondsText(static_cast<double>(cycles) / mhz);
}

bool TClockCounters::Update(int64_t cycles, double mhz, bool debugging, Texts& out) {
  if (!debugging || mhz == 0) return false;
  // Full 64-bit differences: a run of more than 2^31 cycles keeps a true Delta.
  const int64_t counts[3] = {cycles, cycles - ActionBase, cycles - ResetBase};
  for (int i = 0; i < 3; ++i) {
    out.Cycles[i] = GroupedCount(counts[i]);
    out.Times[i] = CycleTimeText(counts[i], mhz);
  }
  // Moved only after the delta was taken: with a base of 100 and a count of 250, this call shows
  // 150 and the next one counts from 250. MarkAction stays set.
  if (MarkAction) ActionBase = cycles;
  return true;
}
