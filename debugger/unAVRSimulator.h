#pragma once
// The AVR instruction-set simulator: one handler per instruction number 1..136, run control
// in slices with breakpoints and call-depth stepping, and the history of executed
// instructions. Opcodes are decoded once when the program is loaded.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Pump.h"
#include "unDebugger.h"

// Error codes that Step reports as "Simulator Error: <code>".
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
  uint8_t Spare[3] = {};  // 16 bytes: the table is indexed by a shift
};

// Decodes one record (number and opcode words) the way the handler of its number reads it.
// `nextWord` is the program word after a DEC (for the delay-loop shortcut).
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
  // Returns the number of slices.
  int Drive(const std::function<int()>& operation, platform::IPump* pump = nullptr);

  bool IsBreakpointHit();
  // History text of a record: two spaces and its assembler text; for ADIW and SBIW the pair
  // and constant of the last execution.
  std::string FormatInstruction(const TProgramRecord* rec) const;
  static std::string FormatPairInstruction(int number, int pairRegister, int immediate);

  // Program memory as the chip holds it: the word at a word address, second words of
  // two-word instructions included. Beyond the program: an information message and 0.
  int ReadFlashWord(int WordAddress);
  void PushByte(int Value);
  int PopByte();

  int CallStackCount() const { return CallDepth; }
  int LastPairRegister = 0, LastImmediate = 0;
  bool StartPending = true;
  int StartDepth = 0;
  int RefFile = -1, RefLine = -1;
  int LastError = 0;
  uint64_t InstructionCount = 0;  // records executed since construction

  // History of executed instructions: a ring of the last 500, formatted only when read.
  void SetHistoryEnabled(bool on) { HistoryOn = on; }
  bool HistoryEnabled() const { return HistoryOn; }
  std::vector<std::string> HistoryLines() const;
  void ClearHistory() { HistCount = 0; HistNext = 0; }

  const TDecodedInstruction* DecodedAt(int index) const;
  static const char* const FlashInfoText;

protected:
  void ProgramLoaded() override;

private:
  struct THistoryEntry {
    int32_t Index;
    uint8_t Pair;
    uint8_t Imm;
  };

  int Execute(const TDecodedInstruction& in);
  void PushRaw(unsigned value);
  uint8_t PopRaw();
  int StepCore();
  void AfterStep(int executedIndex, int result);
  void RefreshBreakpoints();
  bool BreakCheck();
  bool BreakpointAt(int index) const {
    return index >= 0 && index < static_cast<int>(BreakFlags.size()) && BreakFlags[index];
  }
  int CurrentFileIndex() const;
  void BeginOperation(bool withDepth, bool clearMarks);

  std::vector<TDecodedInstruction> Code;
  unsigned CodeSize = 0;
  std::vector<uint16_t> Flash;
  std::vector<uint8_t> BreakFlags;
  const IBreakpointList* BreakSource = nullptr;
  uint64_t BreakGeneration = 0;
  int CallDepth = 0;

  bool HistoryOn = false;
  std::vector<THistoryEntry> History;
  int HistCount = 0, HistNext = 0;
};
