#pragma once
// What the statistics window shows of a linked ".dbg": memory use, routine sizes and places,
// the placed variables and the encoded program.
#include <string>
#include <utility>
#include <vector>

class TULBFile;

struct TStatisticsRoutine {
  std::string name;
  int first = 0, last = 0;  // word addresses of the first and last word
  int Size() const { return last - first + 1; }
};

struct TStatistics {
  bool haveSummary = false;
  long usedRam = 0, freeRam = 0, usedRom = 0, freeRom = 0;
  std::vector<TStatisticsRoutine> routines;
  std::vector<std::string> romListing;
  std::vector<std::pair<std::string, std::string>> gpr;  // key, name
  std::vector<std::pair<std::string, std::string>> sfr;
};

enum class TStatisticsLoad { Ok, Missing, Corrupted };

// Fills `stats` from the records of a loaded ".dbg"; `device` names the device unit whose
// variables are the special function registers.
TStatistics StatisticsFromDbg(const TULBFile& dbg, const std::string& device);
// Reads the file and fills `stats`; a missing file or one that fails to load or is cut short
// gives nothing.
TStatisticsLoad LoadStatistics(const std::string& path, const std::string& device, TStatistics& stats);
// The error box texts.
std::string StatisticsLoadMessage(TStatisticsLoad result, const std::string& path);
