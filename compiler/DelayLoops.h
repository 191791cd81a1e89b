#pragma once
// Busy-wait loops that take an exact number of CPU cycles, for the delay built-ins.
//
// The loops count in R30, R31 (the Z pair) and R15. None of them ever holds a value that
// lives from one statement to the next: the register allocator gives temporaries R0-R14,
// R16-R25 and the X pair only, Z is the code generator's own scratch pair (argument pointer
// of a call, program-memory pointer) and R15 is written by every 32-bit division. A delay is
// a statement of its own, so it destroys nothing that is still needed; the register holding
// a for loop's limit or a value the optimizer keeps across the delay is never one of these.
//
// Cycle counts (classic AVR core): LDI, MOV, DEC and NOP take 1 cycle, BRNE 2 when it
// branches and 1 when it falls through.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The longest delay the built-ins accept, in cycles.
inline constexpr int64_t kMaxDelayCycles = 45000000;

// One line of a delay loop: an assembler line (with the flag of its QIR asm instruction) or
// a label.
struct TDelayLine {
  bool IsLabel = false;
  std::string Text;  // the assembler line, or the label's name
  int Flag = 0;      // the QIR asm flag of an assembler line
};

// The lines of a loop that takes exactly `cycles` cycles (0 or fewer: no instruction). New
// labels come from `newLabel`, which is asked for them in the order they are needed.
// `cycles` above kMaxDelayCycles is accepted too (callers reject it first).
std::vector<TDelayLine> PlanDelayLoop(int64_t cycles, const std::function<std::string()>& newLabel);

// The cycles of the three-level loop for outer count i and middle count j (1 to 255), with
// the inner count 16 or 255, counted from loading the outer counter to the fall-through of
// its last branch.
int64_t ThreeLevelLoopCycles(int inner, int i, int j);

// The number of cycles a delay of `amount` units takes at `clockMHz`: amount x clock x
// `cyclesPerUnitPerMHz` (1 for microseconds, 1000 for milliseconds), rounded to the nearest
// integer with halves to even. Non-finite results answer -1.
int64_t DelayCyclesFor(double amount, double clockMHz, double cyclesPerUnitPerMHz);
