#pragma once
// What the compiler hands a unit's intermediate code to at the end of the unit: the back
// end that optimises the instruction list and generates the unit's AVR instruction records.
// The compiler only knows this interface; the build's front end supplies the back end (the
// AVR optimizer and code generator), so that the compiler and the back end do not depend
// on each other.
#include <cstdint>
#include <functional>
#include <string>

// The start-up code loads the main routine's frame pointer from these two operands; the
// linker puts the bytes of the address in their place once it knows the program's frames and
// the room its hardware stack needs.
inline constexpr const char* kMainFrameLow = "#MainFrameLow";
inline constexpr const char* kMainFrameHigh = "#MainFrameHigh";

class TQIRmachine;
class TULBFile;

// Reported for every call instruction the generated code makes: the caller's and the
// callee's assembler-level names.
using TCallEmittedEvent = std::function<void(const std::string& caller, const std::string& callee)>;

// How the code reads program memory: with LPM and Z (16 bits, 64 KB), or on chips with
// more flash with ELPM and RAMPZ:Z, so that constants the linker places above 64 KB are
// read right. The classic-core form has only ELPM into R0 (ATmega103).
enum class TProgramReach { Near, Far, FarClassic };

struct TOptimizeSettings {
  // The "Prepare Operands" option: load the operands of operations into temporaries
  // before allocation.
  bool PrepareOperands = true;
  // Off: the code stays as parsed, each value still placed in a register or frame slot.
  bool OptimizePasses = true;
  // The registers (bit k: Rk) that register variables hold: no temporary is given one.
  uint32_t ReservedRegisters = 0;
};

struct TCodeSettings {
  // Size of the interrupt vector table in words (routines placed below it are interrupt
  // routines).
  int IntVectorsSize = 0;
  TProgramReach ProgramMemoryReach = TProgramReach::Near;
  // Whether the chip has MUL and MOVW (the enhanced cores).
  bool HardwareMultiplier = false;
  TCallEmittedEvent OnCall;
};

class IBackEnd {
 public:
  virtual ~IBackEnd() = default;
  // Rewrites the unit's instruction list in place (with the list's OptimizerOption). What
  // the rewritten list refers to stays with the list. Failures leave as exceptions.
  virtual void Optimize(TQIRmachine& unit, const TOptimizeSettings& settings) = 0;
  // Appends the instruction records of the whole list (one source-file record per entry
  // of the list's SourceFiles first) to `out`. Failures leave as exceptions; the records
  // appended before stay in `out`.
  virtual void Generate(TQIRmachine& unit, const TCodeSettings& settings, TULBFile& out) = 0;
};
