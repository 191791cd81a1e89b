#include "Statistics.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "unULBFile.h"

namespace {
std::string Hex4(long v) {
  static const char* hex = "0123456789ABCDEF";
  const unsigned long u = static_cast<unsigned long>(v);
  std::string s(4, '0');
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
std::string UnitStem(const std::string& file) {
  std::string name = file;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
}  // namespace

TStatistics StatisticsFromDbg(const TULBFile& dbg, const std::string& device) {
  TStatistics s;
  if (const TULBStructure* summary = [&]() -> const TULBStructure* {
        for (size_t i = dbg.Count(); i-- > 0;)
          if (dbg[i].Kind() == rkMemorySummary) return &dbg[i];
        return nullptr;
      }()) {
    s.haveSummary = true;
    s.usedRam = summary->Ints[1];
    s.freeRam = std::max<long>(0, long{summary->Ints[2]} - summary->Ints[1]);
    s.usedRom = summary->Ints[3];
    s.freeRom = std::max<long>(0, long{summary->Ints[4]} - summary->Ints[3]);
  }

  // Routines: from a start record to its end record; the last word of a two-word
  // instruction (a second opcode word) belongs to the routine too.
  bool open = false;
  TStatisticsRoutine current;
  for (size_t i = 0; i + 1 < dbg.Count(); ++i) {
    const TULBStructure& r = dbg[i];
    switch (r.Kind()) {
      case rkRoutineStart:
        open = true;
        current = {r.Strs[0], r.Ints[6], r.Ints[6]};
        break;
      case rkInstruction:
      case rkAsmInstruction:
        if (open) current.last = r.Ints[6] + (r.Strs[6].empty() ? 0 : 1);
        break;
      case rkRoutineEnd:
        if (open) s.routines.push_back(current);
        open = false;
        break;
      default: break;
    }
  }

  s.romListing = {"; ADDRESS\tOPCODE\tASM", "; ----------------------------------------------"};
  for (size_t i = 0; i < dbg.Count(); ++i) {
    const TULBStructure& r = dbg[i];
    if (r.Kind() != rkInstruction && r.Kind() != rkAsmInstruction) continue;
    std::string opcode = r.Strs[5];
    if (!r.Strs[6].empty()) opcode += " " + r.Strs[6];
    s.romListing.push_back("$" + Hex4(r.Ints[6]) + "\t$" + opcode + "\t" + r.Strs[0]);
  }

  const std::string dev = Lower(device);
  for (size_t i = 0; i < dbg.Count(); ++i) {
    const TULBStructure& r = dbg[i];
    if (r.Kind() != rkDebugVariable) continue;
    if (!dev.empty() && Lower(UnitStem(r.Strs[1])) == dev) {
      s.sfr.emplace_back("0x" + Hex4(r.Ints[6]), r.Strs[0]);
      continue;
    }
    const std::string key = r.Ints[6] == -1 ? "<SP> + 0x" + Hex4(r.Ints[5]) : "0x" + Hex4(r.Ints[6]);
    s.gpr.emplace_back(key, r.Strs[0].empty() ? r.Strs[2] : r.Strs[0]);
  }
  std::stable_sort(s.gpr.begin(), s.gpr.end(),
                   [](const auto& a, const auto& b) { return Lower(a.first) < Lower(b.first); });
  return s;
}

TStatisticsLoad LoadStatistics(const std::string& path, const std::string& device, TStatistics& stats) {
  stats = {};
  std::error_code ec;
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
