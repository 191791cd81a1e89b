#pragma once
// The AVR instruction-set simulator: one handler per instruction number 1..136, run control
// in slices with breakpoints and call-depth stepping, and the history of executed
// instructions. Opcodes are decoded once when the program is loaded; the breakpoints are a
// flag in the decoded record, so the test after each instruction is one lookup by address.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Pump.h"
#include "unDebugger.h"

// Error codes that Step reports as "Simulator Error: <code> - " and what happened.
enum TSimulatorError : int {
  SIM_OK = 0,
  SIM_ERR_PC_OUTSIDE = 1,           // PC is not the word address of a program record
  SIM_ERR_FILLER = 2,               // a filler (no instruction at that address) was reached
  SIM_ERR_UNKNOWN_INSTRUCTION = 3,  // instruction number outside 1..136
  SIM_ERR_NO_OPCODE = 4,            // opcode text missing or not hexadecimal
};

// One instruction record decoded for execution.
struct TDecodedInstruction {
  uint8_t Op = 0;      // handler actually run (the form that the record's number dispatches to)
  uint8_t D = 0;       // destination register, register pair, or register of a store
  uint8_t R = 0;       // source register, bit number, flag number or pointer register
  uint8_t Q = 0;       // displacement, or the flag value a branch waits for
  int32_t K = 0;       // constant, data address, relative offset or absolute word address
  uint8_t Cycles = 1;  // cycles when no branch or skip is taken
  uint8_t Error = 0;   // non-zero: running this record fails with that code
  bool EndLoop = false;  // the relative jump to itself (CFFF) that ends the program
  uint8_t Stop = 0;       // non-zero: a breakpoint's line; a run looks here after each step
  uint8_t SkipWords = 0;  // CPSE, SBRC, SBRS, SBIC, SBIS: words of the next instruction (0:
                          // beyond the program, read from flash when the skip is taken)
  uint8_t Spare = 0;      // 16 bytes: the table is indexed by a shift
};

// Decodes one record (number and opcode words) the way the handler of its number reads it.
// `nextWord` is the program word after the record, -1 beyond the program: the delay-loop
// shortcut of DEC and the skips read it.
TDecodedInstruction DecodeInstruction(const TProgramRecord& rec, int nextWord);
// True for the first word of a two-word instruction (JMP, CALL, LDS, STS).
bool IsTwoWordOpcode(uint16_t word);

class TAVRSimulator : public TAbstractDebuger {
public:
  // Opcode slices of the run operations.
  static constexpr int RunSlice = 400, StepSlice = 800, StepOutSlice = 1800;
  static constexpr int HistoryLimit = 500;

  explicit TAVRSimulator(TMcuInfo* mcuInfo = nullptr);

  int Step() override;
  int Reset() override;
  int StepOver() override;
  int StepInto() override;
  int StepOut() override;
  int Run() override;
  int RunToCursor(const std::string& FileName, int Line) override;

  // What the IDE does for every run or step command: Running set and the change marks
  // cleared, then the operation called again while it returns 1, the user interface pumped
  // between the slices (a Pause there clears Running), and Running cleared at the end.
  // With `pumpEvery` the user interface is pumped only once that much time has passed since
  // it was last pumped, so a short slice does not pay for a pass of the event loop; zero
  // pumps after every slice. Returns the number of slices.
  int Drive(const std::function<int()>& operation, platform::IPump* pump = nullptr,
            std::chrono::nanoseconds pumpEvery = std::chrono::nanoseconds::zero());

  bool IsBreakpointHit();
  // History text of a record: two spaces and its assembler text; for ADIW and SBIW the pair
  // and constant of the last execution.
  std::string FormatInstruction(const TProgramRecord* rec) const;
  static std::string FormatPairInstruction(int number, int pairRegister, int immediate);

  // Program memory as the chip holds it: the word at a word address, second words of
  // two-word instructions included. Beyond the program: an information message and 0.
  int ReadFlashWord(int WordAddress);
  // The message of an error code at the current PC: "Simulator Error: <code> - " and what
  // happened (the jump target, or the instruction word and its address).
  std::string ErrorText(int code) const;
  void PushByte(int Value);
  int PopByte();

  int CallStackCount() const { return CallDepth; }
  int LastPairRegister = 0, LastImmediate = 0;
  bool StartPending = true;
  int StartDepth = 0;
  int RefFile = -1, RefLine = -1;
  int LastError = 0;
  uint64_t InstructionCount = 0;  // records executed since construction

  // History of executed instructions: the addresses of the last 500, formatted only when read.
  void SetHistoryEnabled(bool on) { HistoryOn = on; }
  bool HistoryEnabled() const { return HistoryOn; }
  std::vector<std::string> HistoryLines() const;
  void ClearHistory() { HistStart = HistPos; }

  const TDecodedInstruction* DecodedAt(int index) const;
  static const char* const FlashInfoText;

protected:
  void ProgramLoaded() override;

private:
  // The history ring: a power of two at least HistoryLimit, indexed by a running count.
  static constexpr unsigned kHistorySize = 512;
  static_assert((kHistorySize & (kHistorySize - 1)) == 0 && kHistorySize >= HistoryLimit);

  // Runs up to `limit` records from PC (which must be inside the program); stops early after
  // a record that leaves PC outside the program or ends the run, or before a record whose
  // Stop flag is set. A record that cannot run counts as run and leaves its code in
  // BlockError. Returns the records run.
  template <bool kHistory>
  int RunBlock(int limit);
  int RunRecords(int limit) { return HistoryOn ? RunBlock<true>(limit) : RunBlock<false>(limit); }
  int Advance(int left, int returnDepth);
  int StepCore();
  void AfterStep(int executedIndex, int result);
  void RefreshBreakpoints();
  bool BreakCheck();
  bool BreakpointAt(int index) const {
    return static_cast<unsigned>(index) < CodeSize && Code[static_cast<unsigned>(index)].Stop;
  }
  int CurrentFileIndex() const;
  void BeginOperation(bool withDepth, bool clearMarks);

  std::vector<TDecodedInstruction> Code;
  unsigned CodeSize = 0;
  std::vector<uint16_t> Flash;
  const IBreakpointList* BreakSource = nullptr;
  uint64_t BreakGeneration = 0;
  int CallDepth = 0;
  int BlockError = 0;
  int ReturnDepth = -1;  // a block ends after a RET that leaves this many calls or fewer

  bool HistoryOn = false;
  std::array<uint32_t, kHistorySize> History{};
  uint64_t HistPos = 0, HistStart = 0;  // records kept in all, and at the last clear
};
