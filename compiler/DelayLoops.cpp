#include "DelayLoops.h"

#include <cmath>

namespace {

// Below this many cycles a single counted loop (at most 255 passes of 3 cycles, after up to
// two NOPs) does the whole delay.
constexpr int64_t kSingleLoopLimit = 768;
// Up to this many cycles the three-level loop counts its innermost level from 16; above it,
// from 255.
constexpr int64_t kShortLoopLimit = 1860000;

constexpr const char* kOuter = "R15";  // loaded once, through R30 (no LDI into R0-R15)
constexpr const char* kMiddle = "R31";
constexpr const char* kInner = "R30";

std::string Reg(const char* mnemonic, const char* reg) { return std::string(mnemonic) + "\t" + reg; }

void Instruction(std::vector<TDelayLine>& out, std::string text, int flag) {
  out.push_back(TDelayLine{false, std::move(text), flag});
}

void Label(std::vector<TDelayLine>& out, const std::string& name) { out.push_back(TDelayLine{true, name, 0}); }

// r NOPs, then n passes of DEC/BRNE: r + 3n cycles (c below 768).
void SingleLoop(std::vector<TDelayLine>& out, int64_t c, const std::function<std::string()>& newLabel) {
  if (c <= 0) return;
  const int64_t r = c % 3;
  const int64_t n = c / 3;
  for (int64_t k = 0; k < r; ++k) Instruction(out, "NOP", 0);
  if (n <= 0) return;
  const std::string loop = newLabel();
  Instruction(out, Reg("LDI", kInner) + ", " + std::to_string(n), 1);
  Label(out, loop);
  Instruction(out, Reg("DEC", kInner), 1);
  Instruction(out, "BRNE\t" + loop, 1);
}

struct LoopCounts {
  int i = 0;
  int j = 0;
  int64_t rest = -1;  // -1: no pair fits
};

// The pair (i, j) whose loop leaves the smallest rest c - cycles >= 0 below `restLimit`;
// among equal rests the smallest i.
LoopCounts ChooseCounts(int64_t c, int inner, int64_t restLimit) {
  LoopCounts best;
  for (int i = 1; i <= 255; ++i) {
    // cycles = i * perPass * j + (3i + 1), growing with j: take the largest j that fits.
    const int64_t perJ = static_cast<int64_t>(i) * (inner == 16 ? 51 : 768);
    const int64_t fixed = 3 * static_cast<int64_t>(i) + 1;
    if (c < perJ + fixed) continue;
    int64_t j = (c - fixed) / perJ;
    if (j > 255) j = 255;
    const int64_t rest = c - (perJ * j + fixed);
    if (rest >= restLimit) continue;
    if (best.rest < 0 || rest < best.rest) best = LoopCounts{i, static_cast<int>(j), rest};
  }
  return best;
}

void ThreeLevelLoop(std::vector<TDelayLine>& out, int inner, int i, int j,
                    const std::function<std::string()>& newLabel) {
  const std::string c = newLabel();
  const std::string b = newLabel();
  const std::string a = newLabel();
  Instruction(out, Reg("LDI", kInner) + ", " + std::to_string(i), 1);
  Instruction(out, Reg("MOV", kOuter) + ", " + kInner, 1);
  Label(out, a);
  Instruction(out, Reg("LDI", kMiddle) + ", " + std::to_string(j), 1);
  Label(out, b);
  Instruction(out, Reg("LDI", kInner) + ", " + std::to_string(inner), 1);
  Label(out, c);
  Instruction(out, Reg("DEC", kInner), 1);
  Instruction(out, "BRNE\t" + c, 1);
  Instruction(out, Reg("DEC", kMiddle), 1);
  Instruction(out, "BRNE\t" + b, 1);
  Instruction(out, Reg("DEC", kOuter), 1);
  Instruction(out, "BRNE\t" + a, 1);
}

void Delay(std::vector<TDelayLine>& out, int64_t c, const std::function<std::string()>& newLabel) {
  if (c < kSingleLoopLimit) {
    SingleLoop(out, c, newLabel);
    return;
  }
  const bool shortLoop = c <= kShortLoopLimit;
  const int inner = shortLoop ? 16 : 255;
  const LoopCounts counts = ChooseCounts(c, inner, shortLoop ? kSingleLoopLimit : kShortLoopLimit + 1);
  if (counts.rest < 0) {
    // Cannot happen for counts up to the built-ins' limit (every count in range has a pair);
    // spend what the longest single loop can and go on rather than emit a wrong delay.
    SingleLoop(out, kSingleLoopLimit - 1, newLabel);
    Delay(out, c - (kSingleLoopLimit - 1), newLabel);
    return;
  }
  ThreeLevelLoop(out, inner, counts.i, counts.j, newLabel);
  Delay(out, counts.rest, newLabel);
}

}  // namespace

int64_t ThreeLevelLoopCycles(int inner, int i, int j) {
  const int64_t perMiddlePass = (inner == 16 ? 51 : 768);
  return static_cast<int64_t>(i) * (perMiddlePass * j + 3) + 1;
}

std::vector<TDelayLine> PlanDelayLoop(int64_t cycles, const std::function<std::string()>& newLabel) {
  std::vector<TDelayLine> out;
  Delay(out, cycles, newLabel);
  return out;
}

int64_t DelayCyclesFor(double amount, double clockMHz, double cyclesPerUnitPerMHz) {
  const double exact = clockMHz * cyclesPerUnitPerMHz * amount;
  if (!std::isfinite(exact) || std::fabs(exact) > 9.0e18) return -1;
  const double floor = std::floor(exact);
  const double frac = exact - floor;
  double rounded = floor;
  if (frac > 0.5) {
    rounded = floor + 1;
  } else if (frac == 0.5) {
    // Halves go to the even neighbour.
    rounded = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
  }
  return static_cast<int64_t>(rounded);
}
