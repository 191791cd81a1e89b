#pragma once
// The final assembler and Intel HEX writer: reads the project's linked debug file (".dbg"),
// resolves labels, data symbols and routine frame sizes, encodes every instruction record
// that has no opcode yet, writes the ".hex" image and saves the ".dbg" again with the opcodes
// filled in, for the simulator, the listing writer and the statistics window.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AvrInstructionTable.h"
#include "unAVREncoders.h"
#include "unMessages.h"
#include "unULBFile.h"

// One frame-relative variable of a routine.
class TLocal {
public:
  std::string Name;
  int Size = 0;
};

// A routine's frame-relative variables in the order of their records; owns them.
class TLocalList {
public:
  void Add(std::unique_ptr<TLocal> local) { items_.push_back(std::move(local)); }
  std::size_t Count() const { return items_.size(); }
  const TLocal& operator[](std::size_t i) const { return *items_.at(i); }

private:
  std::vector<std::unique_ptr<TLocal>> items_;
};

// One routine of the ".dbg": its locals and the two frame sizes computed from them.
class TFunctionList {
public:
  TLocalList Locals;
  int LocalsSize = 0;  // bytes of the locals proper
  int ArgsSize = 0;    // bytes of the arguments ("FARG_" names)
};

// Messages the writer sends beyond the assembler table's entries 0..10.
enum HexWriterMessage : int {
  hmUnknownInstruction = 11,  // an instruction number outside 1..136
  hmCouldNotSaveHex = 12,     // "Could not save hex: " and the path
  hmCouldNotReadDbg = 13,     // the ".dbg" is missing or cannot be read
  hmCodeOverlap = 14,         // words at an address that earlier code already holds
  hmBadOpcode = 15,           // an opcode text that is not four hexadecimal digits
  hmCouldNotSaveDbg = 16,     // the encoded ".dbg" cannot be written back
  hmInternalError = 17,       // an internal fault: "Internal error: " and its text
  hmGeneralFailure = 430,     // "Error occured while generating HEX"
};

class TAVRulb2hex : public IOperandLookup {
public:
  // Encodes one record in place; 0 on success (see EncodeResult for the other results).
  using TInstructionEncoder = std::function<int(TULBStructure& record)>;

  TAVRulb2hex();
  TAVRulb2hex(const TAVRulb2hex&) = delete;
  TAVRulb2hex& operator=(const TAVRulb2hex&) = delete;
  ~TAVRulb2hex() override;

  // Entry n encodes instruction number n (1..136); entry 0 is empty.
  std::array<TInstructionEncoder, kLastAvrInstruction + 1> Encoders;
  int ErrorCount = 0;
  TBuildMessageEvent OnMessage;
  TBuildProgressEvent OnProgress;

  // 0 when the HEX file was written, 1 otherwise.
  int GenerateHex(const std::string& DbgPath, const std::string& HexPath);
  // The same for the linked container held in memory: encodes it in place, writes the HEX
  // file and then saves the container to DbgPath, the one write of the ".dbg" in a build.
  // Where the form above leaves the linked ".dbg" as it was (a failed encoding), this one
  // saves the container as it was handed over.
  int GenerateHex(TULBFile& dbg, const std::string& DbgPath, const std::string& HexPath);
  // Counts one message and, for the first 99 of them, sends it when OnMessage is assigned.
  // `Where` (see InstructionPlace) follows the table's text.
  void ReportError(int Code, TSourcePos Position, const std::string& FileName, const std::string& Arg1,
                   const std::string& Arg2, const std::string& Where = {});
  // Where record `index` of a container lies, for a message about it: " in routine NAME"
  // (the label of the routine start before it) and, for an instruction, " at" and its
  // assembler text in double quotes. The source line alone does not tell which of the many
  // instructions of a statement failed, or in which unit's routine.
  static std::string InstructionPlace(const TULBFile& dbg, std::size_t index);

  // Operand services (names compared without regard to case unless said otherwise).
  int LabelAddress(const std::string& Name) const override;
  int SymbolAddress(const std::string& Name) const override;
  int SymbolAddressByte(const std::string& Text) const override;
  int FrameAdjustValue(const std::string& Text) const override;
  int WrappingFlashWords() const override { return wrapWords_; }

  // "940C" -> "0C94"; an empty text stays empty.
  static std::string SwapWordBytes(const std::string& Word);
  // Checksum of an Intel HEX record given without its ":" (two upper-case hex digits).
  static std::string HexLineChecksum(const std::string& Line);
  // The text of a writer message: assembler table entries 0..10 and the writer's own codes.
  static std::string MessageTextFor(int Code, const std::string& Arg1, const std::string& Arg2);

  // Tables of the last run, sorted after pass 1 (exposed for tests and tools).
  // A name with its address. A data symbol of more than one byte also answers for its other
  // bytes: "counter+1" .. "counter+3" of a 4-byte variable (Size bytes in all).
  struct NamedAddress {
    std::string Name;
    int Address = 0;
    int Size = 1;
  };
  const std::vector<NamedAddress>& Labels() const { return labels_; }
  const std::vector<NamedAddress>& Symbols() const { return symbols_; }
  // Routine keys (the routine's label text, normally ending in ":") with their frames.
  const std::vector<std::pair<std::string, std::unique_ptr<TFunctionList>>>& Routines() const { return routines_; }

private:
  // The encoding fields of a record before it was encoded, to hand a failed run's container
  // back as it came. The texts are shared with the records, not copied.
  struct EncodingUndo {
    std::size_t Index = 0;
    TULBString Op2, Encoded, Word2;
  };
  // Encodes `dbg`, writes the HEX file and saves `dbg`; `saved` tells whether it got that
  // far. `undo`, when given, collects what the encoding changed.
  int Run(TULBFile& dbg, const std::string& DbgPath, const std::string& HexPath, bool& saved,
          std::vector<EncodingUndo>* undo);
  void BuildTables(TULBFile& dbg, int& result);
  // The source position of the record being encoded, for an internal fault's message.
  TSourcePos reachedPosition_ = 0;
  int EncodeRecord(int number, TULBStructure& record);
  bool Progress(const char* text, std::size_t index, std::size_t count);
  // Lays the words of the encoded records out by address and writes the file; false after
  // reporting the reason.
  bool WriteHexFile(const TULBFile& dbg, const std::string& HexPath);
  static int Find(const std::vector<NamedAddress>& list, const std::string& name);
  // A data symbol by name, or one byte of a multi-byte symbol ("name+k", k below its size).
  // The flash size in words when the program counter wraps within RJMP's reach (the
  // memory summary of the ".dbg" gives it), else 0.
  int wrapWords_ = 0;
  int FindSymbol(const std::string& name) const;
  int FindDeclaredSymbol(const std::string& name) const;

  std::vector<NamedAddress> labels_;
  std::vector<NamedAddress> symbols_;
  std::vector<std::pair<std::string, std::unique_ptr<TFunctionList>>> routines_;
};
