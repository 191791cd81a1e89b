#pragma once
// The project's watch file (".wch"): an INI file whose section "frmWatchValues" lists the
// watched variables by assembler-level name with their representation and signedness, and
// the widths of the watch window's columns.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "unDebugger.h"

struct TWatchFileEntry {
  std::string Name;
  int ShowType = 0;
  bool Signed = false;
};

// Where the watch window stood, kept beside the watches in the same section: "Flags",
// "ShowCmd" and "PixelsPerInch" as integers, "MinMaxPos" and "NormPos" as four integers
// separated by commas (NormPos: left, top, right, bottom of the normal frame).
struct TWindowPlacement {
  int Flags = 0;
  int ShowCmd = 1;  // 1 normal, 2 minimized, 3 maximized
  int PixelsPerInch = 96;
  std::array<int, 4> MinMaxPos{-1, -1, -1, -1};
  std::array<int, 4> NormPos{0, 0, 0, 0};
};

struct TWatchFileData {
  std::vector<TWatchFileEntry> Watches;
  std::array<int, 3> Columns{0, 0, 0};  // 0: keep the window's width
  // Absent when the file holds none, or one whose frame is empty or absurd.
  std::optional<TWindowPlacement> Placement;
};

// Reads a watch file; nullopt when it does not exist. A damaged file never throws: values
// that are not numbers read as their defaults, a representation outside 0..5 as 0, and only
// the watches below the count that the file holds are read (one with none of its keys is
// left out).
std::optional<TWatchFileData> ReadWatchFile(const std::string& path);
// Writes the watches, column widths and placement (when given), keeping the file's other
// keys. False on failure.
bool WriteWatchFile(const std::string& path, const TWatchFileData& data);

// The variables that the file's entries name, in file order: the first variable whose
// DecoratedName equals the name (case-insensitive); names that match none are skipped.
std::vector<std::pair<TWatchClass*, TWatchFileEntry>> MatchWatchEntries(TVarStringList& vars,
                                                                       const TWatchFileData& data);

// Which file a watch list belongs to: set to the project's ".wch" at every start of
// debugging, so a list is only ever saved into the file of the project it was loaded for.
class TWatchStorage {
public:
  void Bind(const std::string& wchPath) { FileName = wchPath; }
  const std::string& File() const { return FileName; }
  // True when a list loaded for `wchPath` may be saved there.
  bool MaySaveTo(const std::string& wchPath) const { return !FileName.empty() && FileName == wchPath; }

private:
  std::string FileName;
};
