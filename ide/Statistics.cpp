/*
 * Turns the records of a linked debug file into the figures and lists of the statistics window.
 * LoadStatistics checks and loads the file, then StatisticsFromDbg goes over the records several
 * times: for the memory summary, the routines, the program listing and the variables. The routine
 * pass depends on record order, since instructions are credited to the routine that is open at
 * that point.
 */
#include "Statistics.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "UlbRecords.h"
#include "unULBFile.h"

namespace {
std::string Hex4(long v) {
  static const char* hex = "0123456789ABCDEF";
  const unsigned long u = static_cast<unsigned long>(v);
  std::string s(4, '0');
  // Fills from the right, the lowest four bits first: 0x1F gives "001F".
  for (int i = 3; i >= 0; --i) s[i] = hex[(u >> (4 * (3 - i))) & 15];
  if (u > 0xFFFF) {  // wider values keep all their digits
    s.clear();
    for (unsigned long w = u; w; w >>= 4) s.insert(s.begin(), hex[w & 15]);
  }
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The unit file name without folder and extension ("\" counts as a separator too).
std::string UnitStem(std::string_view file) {
  std::string name(file);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // The folder is already cut off, so a dot in a folder name does no harm: "libs.v2/mega8.pas"
  // gives "mega8".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
}  // namespace

TStatistics StatisticsFromDbg(const TULBFile& dbg, const std::string& device) {
  TStatistics s;
  if (const TULBStructure* summary = [&]() -> const TULBStructure* {
        // Searched from the end, so the last summary record counts when there are several.
        for (size_t i = dbg.Count(); i-- > 0;)
          if (dbg[i].Kind() == rkMemorySummary) return &dbg[i];
        return nullptr;
      }()) {
    s.haveSummary = true;
    const UlbMemorySummary m(*summary);
    s.usedRam = m.GlobalsEnd();
    // Held at 0 when the globals end above the top of RAM, so the free size is not negative.
    s.freeRam = std::max<long>(0, long{m.RamTop()} - m.GlobalsEnd());
    s.usedRom = m.CodeSize();
    s.freeRom = std::max<long>(0, long{m.FlashEnd()} - m.CodeSize());
  }

  // Routines: from a start record to its end record; the last word of a two-word
  // instruction (a second opcode word) belongs to the routine too.
  bool open = false;
  TStatisticsRoutine current;
  for (size_t i = 0; i + 1 < dbg.Count(); ++i) {
    const TULBStructure& r = dbg[i];
    switch (r.Kind()) {
      case rkRoutineStart: {
        const UlbRoutineStart start(r);
        open = true;
        // The end address starts at the first word and moves on with each instruction. A start at
        // 0x40 with a two-word instruction at 0x45 as its last gives 0x46, which is 7 words.
        current = {std::string(start.Name()), start.Address(), start.Address()};
        break;
      }
      case rkInstruction:
      case rkAsmInstruction:
        if (open) current.last = UlbInstruction(r).Address() + (UlbInstruction(r).Word2().empty() ? 0 : 1);
        break;
      case rkRoutineEnd:
        // An end record without an open routine is ignored.
        if (open) s.routines.push_back(current);
        open = false;
        break;
      default: break;
    }
  }

  s.romListing = {"; ADDRESS\tOPCODE\tASM", "; ----------------------------------------------"};
  for (size_t i = 0; i < dbg.Count(); ++i) {
    const UlbInstruction r(dbg[i]);
    // The kind is tested before the other fields are read, as the view is laid over records of
    // other kinds too.
    if (r.Kind() != rkInstruction && r.Kind() != rkAsmInstruction) continue;
    std::string opcode(r.Word());
    if (!r.Word2().empty()) opcode += " " + std::string(r.Word2());
    s.romListing.push_back("$" + Hex4(r.Address()) + "\t$" + opcode + "\t" + std::string(r.Op1()));
  }

  const std::string dev = Lower(device);
  for (size_t i = 0; i < dbg.Count(); ++i) {
    const UlbDebugVariable r(dbg[i]);
    if (r.Kind() != rkDebugVariable) continue;
    // Without the check for an empty device name, a variable with an empty file name would count
    // as a register.
    if (!dev.empty() && Lower(UnitStem(r.FileName())) == dev) {
      s.sfr.emplace_back("0x" + Hex4(r.Address()), r.DisplayName());
      continue;
    }
    // Address -1 marks a variable placed relative to the stack pointer: frame offset 3 gives "<SP>
    // + 0x0003".
    const std::string key = r.Address() == -1 ? "<SP> + 0x" + Hex4(r.FrameOffset()) : "0x" + Hex4(r.Address());
    s.gpr.emplace_back(key, r.DisplayName().empty() ? r.AsmName() : r.DisplayName());
  }
  // Sorted as text: "0" comes before "<", so fixed addresses precede stack places. Variables with
  // the same key keep their record order.
  std::stable_sort(s.gpr.begin(), s.gpr.end(),
                   [](const auto& a, const auto& b) { return Lower(a.first) < Lower(b.first); });
  return s;
}

TStatisticsLoad LoadStatistics(const std::string& path, const std::string& device, TStatistics& stats) {
  stats = {};
  std::error_code ec;
  // The error code overload does not throw; a folder or a path that cannot be examined counts as
  // missing.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return TStatisticsLoad::Missing;
  TULBFile dbg;
  if (dbg.LoadFromFile(path) != 0 || dbg.ReadEnd() == TULBReadEnd::CutShort) return TStatisticsLoad::Corrupted;
  stats = StatisticsFromDbg(dbg, device);
  return TStatisticsLoad::Ok;
}

std::string StatisticsLoadMessage(TStatisticsLoad result, const std::string& path) {
  switch (result) {
    case TStatisticsLoad::Missing: return "Could not load statistics ('" + path + "' is missing).";
    case TStatisticsLoad::Corrupted: return "Could not load statistics ('" + path + "' is corrupted).";
    default: return "";
  }
}
