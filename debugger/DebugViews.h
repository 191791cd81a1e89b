#pragma once
// The RAM grid, register boxes and clock counters without widgets: their texts, change
// marks and edits, over the debugger's data memory.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "unDebugger.h"

namespace ramgrid {

constexpr int DataRows = 2048;     // addresses 0000..7FFF, 16 a row
constexpr int RowCount = DataRows + 1;  // with the header row
constexpr int ColumnCount = 18;    // header, 16 bytes, ASCII
constexpr int AsciiColumn = 17;

// The name of a byte in the ASCII column: "." for 0, "<SOH>".."<SPC>" for 1..32, else the
// byte itself (a Windows-1252 character).
std::string AsciiName(uint8_t b);
// The data address of a byte cell, or -1 for a header or the ASCII column.
int CellAddress(int row, int column);
// The text of any cell: headers, "7F" for a byte, " A A ..." for the ASCII column.
std::string CellText(const TAbstractDebuger& sim, int row, int column);
// Red: the register window marked the byte (change mark 2).
bool CellMarked(const TAbstractDebuger& sim, int row, int column);
// An edited byte cell: the text read as hexadecimal; when it converts and differs from the
// byte, the low byte is written and `onEdited` gets the address and the whole number. True
// when memory was written.
bool EditCell(TAbstractDebuger& sim, int row, int column, const std::string& text,
              const std::function<void(int, int)>& onEdited);

}  // namespace ramgrid

// The 32 register boxes and the status-register line.
class TRegisterModel {
public:
  // New texts of R0..R31; a register whose text changed gets change mark 2.
  void Update(TAbstractDebuger& sim);
  const std::string& Text(int r) const { return Texts.at(size_t(r)); }
  static bool Marked(const TAbstractDebuger& sim, int r) { return sim.Changed[size_t(r) & 31] == 2; }
  static std::string StatusText(const TAbstractDebuger& sim);
  // A box's text typed by the user: written to the register when it reads as hexadecimal
  // and the boxes are live (after the first Update). True when written.
  bool Edit(TAbstractDebuger& sim, int r, const std::string& text);
  bool Updating() const { return Live; }

private:
  std::array<std::string, 32> Texts{};
  bool Live = false;
};

// Cycle counts and times of the clock window.
class TClockCounters {
public:
  struct Texts {
    std::string Cycles[3];  // current, delta, stopwatch
    std::string Times[3];
  };
  // The texts for a cycle count and clock (MHz); false (texts untouched) while not
  // debugging or with a clock of 0. With MarkAction set, the count becomes the base of the
  // next Delta.
  bool Update(int64_t cycles, double mhz, bool debugging, Texts& out);
  void Reset() { ResetBase = 0; ActionBase = 0; MarkAction = false; }
  void ResetToZero(int64_t cycles) { ResetBase = cycles; }

  int64_t ResetBase = 0;
  int64_t ActionBase = 0;
  bool MarkAction = false;
};

// The time of a cycle count at a clock in MHz: "1000.00 us", "1.00 ms".
std::string CycleTimeText(int64_t cycles, double mhz);
