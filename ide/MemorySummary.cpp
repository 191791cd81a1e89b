/*
 * Turns the memory-summary record of a linked program into four display lines. ReadMemorySummary
 * loads the container from disk and passes it to MemorySummaryOf, which picks a record and lets
 * MemorySummaryTexts do the arithmetic and the wording. An empty optional at any stage means there
 * is nothing to show.
 */
#include "MemorySummary.h"

#include <cfenv>
#include <cmath>

#include "UlbRecords.h"

namespace {

// value * 100 / total rounded to the nearest integer, halves to even.
int64_t Percent(int64_t value, int64_t total) {
  // The total must not be zero; MemorySummaryTexts tests both totals before it calls. With 150 of
  // 4096 this is 3.66 and becomes 4; an exact 12.5 becomes 12.
  const double p = static_cast<double>(value) * 100.0 / static_cast<double>(total);
  const int saved = std::fegetround();
  // nearbyint follows the rounding mode in force, so the mode is set for this one call and then
  // put back for the rest of the thread.
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(p);
  std::fesetround(saved);
  return static_cast<int64_t>(r);
}

}  // namespace

std::optional<TMemorySummaryTexts> MemorySummaryTexts(const TULBStructure& record) {
  const UlbMemorySummary summary(record);
  const int64_t globalsEnd = summary.GlobalsEnd();
  const int64_t ramTop = summary.RamTop();
  const int64_t codeSize = summary.CodeSize();
  const int64_t flashEnd = summary.FlashEnd();
  if (flashEnd == 0) return std::nullopt;
  int64_t usedRam = 0, freeRam = 0, ramPercent = 0;
  if (ramTop != 0) {
    usedRam = globalsEnd;
    freeRam = ramTop - globalsEnd;
    ramPercent = Percent(globalsEnd, ramTop);
  }
  const int64_t usedRom = codeSize;
  const int64_t freeRom = flashEnd - codeSize;
  const int64_t romPercent = Percent(codeSize, flashEnd);
  // The free RAM can be -1 here only when the RAM top is not zero, since otherwise it kept its
  // initial 0.
  if (usedRom == -1 || freeRom == -1 || freeRam == -1) return std::nullopt;
  auto pct = [](int64_t p) { return "(" + std::to_string(p) + "%" + ")"; };
  TMemorySummaryTexts t;
  t.UsedRom = "Used ROM: " + std::to_string(usedRom) + " words  " + pct(romPercent);
  t.UsedRam = "Used RAM (global vars): " + std::to_string(usedRam) + " bytes  " + pct(ramPercent);
  // The free share is 100 minus the rounded used share, so the two add up to 100, as in 4% and
  // 96%.
  t.FreeRom = "Free ROM: " + std::to_string(freeRom) + " words  " + pct(100 - romPercent);
  t.FreeRam = "Free RAM: " + std::to_string(freeRam) + " bytes  " + pct(100 - ramPercent);
  return t;
}

std::optional<TMemorySummaryTexts> ReadMemorySummary(const std::string& dbgPath) {
  TULBFile dbg;
  if (dbg.LoadFromFile(dbgPath) != 0) return std::nullopt;
  return MemorySummaryOf(dbg);
}

std::optional<TMemorySummaryTexts> MemorySummaryOf(const TULBFile& dbg) {
  // The walk starts at the back, so with several summary records the last one counts.
  for (auto it = dbg.Records().rbegin(); it != dbg.Records().rend(); ++it)
    if ((*it)->Kind() == rkMemorySummary) return MemorySummaryTexts(**it);
  return std::nullopt;
}
