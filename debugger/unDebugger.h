#pragma once
// Processor-independent core of the debugger: simulated data memory with change marks, the
// status register, program counter and cycle counter, the loaded program (one record per
// word address), the variable list with its type trees and the executable source lines.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TIntermObj;
class TUlbReader;

// The device-description holder that the IDE hands to every simulator; the simulator keeps
// it and reads nothing from it.
class TMcuInfo {};

// SREG bit numbers.
enum : uint8_t {
  SREG_C = 0, SREG_Z = 1, SREG_N = 2, SREG_V = 3, SREG_S = 4, SREG_H = 5, SREG_T = 6, SREG_I = 7
};

// Data addresses of the registers that the core knows by name.
enum : uint16_t {
  ADDR_RAMPZ = 0x5B, ADDR_EIND = 0x5C, ADDR_SPL = 0x5D, ADDR_SPH = 0x5E, ADDR_SREG = 0x5F
};

// The flag set as eight Booleans, in SREG bit order.
struct TStatusRegister {
  bool C = false, Z = false, N = false, V = false, S = false, H = false, T = false, I = false;

  static TStatusRegister FromByte(uint8_t b);
  uint8_t ToByte() const;
  bool operator==(const TStatusRegister&) const = default;
};

// One variable of the debugger; also a top-level node of the watch tree.
class TWatchClass {
public:
  TIntermObj* TypeInfo = nullptr;  // owned by the reader
  int Address = -1;                // -1: a local at R29:R28 + Offset
  int DisplayAddress = 0;
  bool ByReference = false;
  bool IsPointer = false;          // the variable itself is a 2-byte pointer
  bool Signed = false;
  uint8_t Representation = 1;      // 0 dec, 1 hex, 2 bin, 3 float, 4 char, 5 pointer
  uint8_t SizeClass = 0;
  uint8_t Size = 0;
  int ScopeStart = -1, ScopeEnd = -1;
  int Offset = 0;
  std::string Name;
  std::string DecoratedName;
};

// Variables keyed by decorated name: unsorted, duplicates kept, lookups find the first.
class TVarStringList {
public:
  int Count() const { return static_cast<int>(Items.size()); }
  const std::string& Names(int i) const { return Items.at(i).first; }
  TWatchClass* Objects(int i) const { return Items.at(i).second.get(); }
  int IndexOf(const std::string& key) const;
  TWatchClass* Add(const std::string& key, std::unique_ptr<TWatchClass> obj);
  void Clear() { Items.clear(); }

private:
  std::vector<std::pair<std::string, std::unique_ptr<TWatchClass>>> Items;
};

// One executable source line: the file name and the line number.
struct TExecutableLine {
  std::string FileName;
  int Line = 0;
};

// The breakpoint list that the breakpoint window keeps: file name (caption) and line.
// Generation() changes whenever the items change, so the simulator can cache its lookup.
class IBreakpointList {
public:
  virtual ~IBreakpointList() = default;
  virtual int Count() const = 0;
  virtual std::string Caption(int i) const = 0;
  virtual int Line(int i) const = 0;
  virtual uint64_t Generation() const = 0;
};

// A plain breakpoint list for programs without windows and for tests.
class TBreakpointList : public IBreakpointList {
public:
  int Count() const override { return static_cast<int>(Items.size()); }
  std::string Caption(int i) const override { return Items.at(i).first; }
  int Line(int i) const override { return Items.at(i).second; }
  uint64_t Generation() const override { return Gen; }
  void Add(const std::string& file, int line);
  bool Remove(const std::string& file, int line);  // case-insensitive file name
  void Clear();
  // The listed lines of one file (case-insensitive name), in list order.
  std::vector<int> LinesOf(const std::string& file) const;

private:
  std::vector<std::pair<std::string, int>> Items;
  uint64_t Gen = 1;
};

// One instruction (or filler) of the loaded program; the index in the program is the word
// address. The opcode words are kept as read; the simulator decodes them once at load.
struct TProgramRecord {
  int Kind = 0;           // 210, 211, or 0 for a filler
  int Number = 0;         // instruction number 1..136, 0 for a filler
  int Line = 0;
  int FileIndex = 1;
  int Address = 0;
  std::string Op1, Op2;   // operand texts
  uint16_t Word1 = 0, Word2 = 0;
  bool TwoWord = false;   // a second opcode word is present
  bool OpcodeValid = false;  // the opcode text(s) read as hexadecimal words
  bool IsFiller() const { return Number == 0 && Kind == 0; }
  // The opcode value as handlers see it: word, or first word * 65536 + second word.
  uint32_t OpcodeValue() const { return TwoWord ? (uint32_t(Word1) << 16) | Word2 : Word1; }
};

using TStepEvent = std::function<void(const std::string&)>;
using TMessageEvent = std::function<void(const std::string&)>;

class TAbstractDebuger {
public:
  // 64 KB: the whole 16-bit data space, so that large chips and wild pointers stay inside.
  static constexpr int DataSize = 0x10000;

  explicit TAbstractDebuger(TMcuInfo* mcuInfo = nullptr);
  virtual ~TAbstractDebuger();
  TAbstractDebuger(const TAbstractDebuger&) = delete;
  TAbstractDebuger& operator=(const TAbstractDebuger&) = delete;

  // Flags of an arithmetic or logic instruction with operands A (destination) and B, then
  // StoreSREG.
  virtual void UpdateFlags(int A, int B, int Instruction);
  virtual void SetPC(int Value) { PC = Value; }
  // The address is taken modulo 64 KB. A write of SREG changes the flags too.
  virtual void WriteData(int Address, int Value);
  virtual int ReadData(int Address) const { return Data[static_cast<uint16_t>(Address)]; }
  // Executes the record at PC; 0 for success, else an error code.
  virtual int Step() = 0;
  // Loads a ".dbg" file. 0 on success; a missing file is 0 with nothing loaded; a file
  // whose records cannot form a program, or whose check says it was changed after it was
  // written, is non-zero with LoadError set and no program.
  virtual int LoadDebugInfo(const std::string& FileName);
  // Installs a program from instruction records in file order (what LoadDebugInfo does
  // after reading the file): fillers for gaps and second words, ExecutableLines sorted.
  // 0 on success; else LoadError is set and the program is left empty.
  int LoadProgram(std::vector<TProgramRecord> instructions, std::vector<std::string> sourceFiles);
  // Words of program memory of the chip the program was built for; 0 when unknown. The
  // chip's program counter has only as many bits, so a relative jump or call wraps around
  // the flash (the linker counts on it on 4K-word chips without JMP and CALL). Every AVR
  // flash is a power of two in words: any other value reads as unknown. LoadDebugInfo takes
  // it from the program's memory summary.
  void SetFlashWords(int words);
  int FlashWords() const { return FlashWordCount; }
  virtual int Reset() = 0;
  virtual int StepOver() = 0;
  virtual int StepInto() = 0;
  virtual int StepOut() = 0;
  virtual int Run() = 0;
  virtual int RunToCursor(const std::string& FileName, int Line) = 0;

  void AddCycles(int Count) { LastCycles = Count; CycleCount += Count; }
  void SetBreakpointList(IBreakpointList* List) { BreakpointList = List; }
  // Writes the flag set to SREG (0x5F) with a change mark when the byte changes.
  void StoreSREG();
  TStatusRegister StatusRegister() const { return TStatusRegister::FromByte(Data[ADDR_SREG]); }
  void SetStatusRegister(const TStatusRegister& s) { WriteData(ADDR_SREG, s.ToByte()); }
  void ClearChangeMarks() { Changed.fill(0); }

  // The loaded program and where execution stands.
  int RecordCount() const { return static_cast<int>(Records.size()); }
  const TProgramRecord* RecordAt(int index) const;
  const TProgramRecord* CurrentRecord() const { return RecordAt(CurrentIndex); }
  // The record after the current instruction (after both words of a two-word one).
  const TProgramRecord* NextRecord() const {
    const TProgramRecord* r = CurrentRecord();
    return r ? RecordAt(CurrentIndex + (r->TwoWord ? 2 : 1)) : nullptr;
  }
  const std::string& CurrentFile() const { return FileName(CurrentRecord()); }
  int CurrentLine() const;
  // The source file name of a record's file index; "" for an index outside the table.
  const std::string& SourceFileName(int index) const;
  const std::string& FileName(const TProgramRecord* r) const;
  const std::vector<std::string>& SourceFiles() const { return SourceFileList; }
  const std::vector<TExecutableLine>& ExecutableLines() const { return ExecLines; }
  TVarStringList& Variables() { return *VariableList; }
  const std::string& LoadError() const { return LoadErrorText; }
  TUlbReader& Reader() { return *ReaderObj; }

  // Public state, as the debug windows read it.
  TStepEvent OnStep;             // history text of every executed instruction (slow path)
  TMessageEvent OnError;         // "Simulator Error: " messages
  TMessageEvent OnInformation;   // information boxes
  int StartLine = -1, StartFile = -1;
  IBreakpointList* BreakpointList = nullptr;
  TMcuInfo* McuInfo = nullptr;
  int LastCycles = 0;
  int PC = 0;
  std::array<uint8_t, DataSize> Data{};
  std::array<uint8_t, DataSize> Changed{};
  int64_t CycleCount = 0;
  bool Running = false;

protected:
  // Called once a program is loaded; the simulator decodes the records here.
  virtual void ProgramLoaded() {}
  void ReportError(const std::string& text) const { if (OnError) OnError(text); }

  std::vector<TProgramRecord> Records;
  std::vector<std::string> SourceFileList;
  std::vector<TExecutableLine> ExecLines;
  std::unique_ptr<TVarStringList> VariableList;
  std::unique_ptr<TUlbReader> ReaderObj;
  std::string LoadErrorText;
  int CurrentIndex = -1;
  int FlashWordCount = 0;
};
