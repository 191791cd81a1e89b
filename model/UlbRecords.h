#pragma once
// Named fields of the compiled-unit records (unULBFile.h). A record is seven integers and
// seven strings whose meaning depends on its kind (Ints[0]); this header is the one place
// that knows which slot holds what. Everyone else reads and writes records through a view
// of its kind and makes new records with the maker of that kind.
//
// A view is a thin handle on a TULBStructure (a pointer, nothing copied): a view of a const
// record only reads, a view of a mutable record also writes. The constness follows the
// record the view is made from:
//
//   UlbInstruction in(rec);              // rec: const TULBStructure& -> read only
//   if (in.Number() == aiRCALL) ...
//   UlbInstruction(*out).SetAddress(a);  // out: TULBStructure* -> writable
//
// A view does not check the record's kind: the reader checks Kind() first, as before (the
// files are untrusted; a record of another kind simply reads that kind's slots).
// Text getters answer a view of the record's string, valid while the record lives and its
// field is not written. Integer fields are int32_t, as stored.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

#include "unULBFile.h"

// True for a record type that a view may write.
template <class R>
concept UlbWritable = !std::is_const_v<R>;

// The common part of every view: the record, its kind, and the only code that reaches the
// slot arrays.
template <class R>
class UlbRecordView {
  static_assert(std::is_same_v<std::remove_const_t<R>, TULBStructure>, "a view wraps a TULBStructure");

public:
  explicit UlbRecordView(R& r) : r_(&r) {}
  R& Record() const { return *r_; }
  int32_t Kind() const { return r_->Ints[0]; }
  void SetKind(int32_t kind) const
    requires UlbWritable<R>
  {
    r_->Ints[0] = kind;
  }

protected:
  int32_t Int(std::size_t slot) const { return r_->Ints[slot]; }
  std::string_view Str(std::size_t slot) const { return r_->Strs[slot]; }
  void SetInt(std::size_t slot, int32_t v) const
    requires UlbWritable<R>
  {
    r_->Ints[slot] = v;
  }
  void SetStr(std::size_t slot, std::string_view v) const
    requires UlbWritable<R>
  {
    r_->Strs[slot].assign(v.data(), v.size());
  }

private:
  R* r_;
};

// A getter and a setter for one slot. Only this header uses them.
#define ULB_INT_FIELD(Name, slot)                            \
  int32_t Name() const { return this->Int(slot); }           \
  void Set##Name(int32_t v) const                            \
    requires UlbWritable<R>                                  \
  {                                                          \
    this->SetInt(slot, v);                                   \
  }
#define ULB_STR_FIELD(Name, slot)                            \
  std::string_view Name() const { return this->Str(slot); }  \
  void Set##Name(std::string_view v) const                   \
    requires UlbWritable<R>                                  \
  {                                                          \
    this->SetStr(slot, v);                                   \
  }
#define ULB_VIEW(View, Base) \
  explicit View(R& r) : Base<R>(r) {}

// ---------------------------------------------------------------------------------------
// The code part: routine start (200), instructions (210, 211), labels (212), routine end
// (299) and source lines (900), in units and, placed by the linker, in ".dbg" files.

// What every record of the code part carries.
template <class R>
class UlbCodeRecord : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbCodeRecord, UlbRecordView)
  ULB_INT_FIELD(Line, 2)       // source line (the whole number, not a packed position)
  ULB_INT_FIELD(FileIndex, 5)  // source file: in a unit its own index, in a ".dbg" the table's
  ULB_INT_FIELD(Address, 6)    // word address in flash, given by the linker (0 in a unit)
  ULB_STR_FIELD(Encoded, 4)    // "1" once the hex writer has encoded the record
  ULB_STR_FIELD(Word, 5)       // first machine word, four hex digits ("" before encoding)
  ULB_STR_FIELD(Word2, 6)      // second word of a two-word instruction, else ""
};

// 210 (compiled code) and 211 (inline assembler and code the linker inserts). Number 0 with
// a Word is a data word of a constant placed in flash.
template <class R>
class UlbInstruction : public UlbCodeRecord<R> {
public:
  ULB_VIEW(UlbInstruction, UlbCodeRecord)
  ULB_INT_FIELD(Number, 1)  // instruction number (ai... of AvrInstructionTable.h), 0 for data
  ULB_STR_FIELD(Op1, 0)     // first operand (destination or branch target), may be ""
  ULB_STR_FIELD(Op2, 1)     // second operand (source), may be ""
};

// 212: a label; also the label of a routine, right behind its start record.
template <class R>
class UlbLabel : public UlbCodeRecord<R> {
public:
  ULB_VIEW(UlbLabel, UlbCodeRecord)
  ULB_STR_FIELD(Text, 0)         // the label with its colon ("L_main_3:")
  ULB_STR_FIELD(RoutineName, 2)  // a routine's own label: the routine's display name, else ""
  // The label without its trailing colon (the text as it is when it has none).
  std::string_view Name() const {
    std::string_view t = Text();
    if (!t.empty() && t.back() == ':') t.remove_suffix(1);
    return t;
  }
};

// 200: where a routine's code begins.
template <class R>
class UlbRoutineStart : public UlbCodeRecord<R> {
public:
  ULB_VIEW(UlbRoutineStart, UlbCodeRecord)
  ULB_STR_FIELD(Name, 0)  // the routine's display name
};

// 299: where a routine's code ends.
template <class R>
class UlbRoutineEnd : public UlbCodeRecord<R> {
public:
  ULB_VIEW(UlbRoutineEnd, UlbCodeRecord)
  ULB_STR_FIELD(Text, 0)  // ";---endproc---" and the routine's display name
};
inline constexpr std::string_view kUlbRoutineEndPrefix = ";---endproc---";

// 900: the code behind it comes from this source line. (Line is inherited: Ints[2].)
template <class R>
class UlbSourceLine : public UlbCodeRecord<R> {
public:
  ULB_VIEW(UlbSourceLine, UlbCodeRecord)
  ULB_STR_FIELD(FileName, 0)     // the source file's name
  ULB_INT_FIELD(UnitFileIndex, 3)  // the file's index in the unit's own source-file list
};

// 997 and 999: a routine uses a constant in flash (997) or a global variable (999).
template <class R>
class UlbReference : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbReference, UlbRecordView)
  ULB_STR_FIELD(DisplayName, 0)  // the symbol's source name
  ULB_STR_FIELD(FileName, 1)     // its source file
  ULB_STR_FIELD(AsmName, 2)      // its assembler-level name
  ULB_INT_FIELD(Position, 2)     // always -1 (no position)
};

// ---------------------------------------------------------------------------------------
// The unit's header.

// 1000: the source file's date and the unit's export fingerprint.
template <class R>
class UlbSourceDate : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbSourceDate, UlbRecordView)
  ULB_INT_FIELD(DosDate, 1)       // DOS date-time of the source when it was compiled
  ULB_STR_FIELD(Fingerprint, 0)   // what the unit exports (see UnitExportFingerprint)
};

// 1001: the source file name without folder.
template <class R>
class UlbSourceName : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbSourceName, UlbRecordView)
  ULB_STR_FIELD(FileName, 0)
};

// 1002: the clock a clock-dependent unit was compiled for.
template <class R>
class UlbClock : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbClock, UlbRecordView)
  ULB_INT_FIELD(ClockDependent, 6)  // 1 when the unit calls a clock-dependent built-in, else 0
  ULB_STR_FIELD(ClockText, 1)       // the clock in MHz ("8", "7.3728"), "zzz" when independent
};

// 1003: the device the unit was compiled for.
template <class R>
class UlbDevice : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbDevice, UlbRecordView)
  ULB_STR_FIELD(Name, 0)
};

// 4000: a unit this one uses.
template <class R>
class UlbUses : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbUses, UlbRecordView)
  ULB_STR_FIELD(UnitName, 0)     // the used unit's file name as written in the uses list
  ULB_STR_FIELD(Fingerprint, 1)  // its export fingerprint as this compile saw it
};

// 9090: one entry of a source-file table.
template <class R>
class UlbSourceFile : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbSourceFile, UlbRecordView)
  ULB_STR_FIELD(FileName, 0)
  ULB_INT_FIELD(Index, 1)  // its index in the ".dbg" table (0 in a unit)
};

// ---------------------------------------------------------------------------------------
// Routines, symbols and types.

// 2000: a routine of the unit.
template <class R>
class UlbRoutine : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbRoutine, UlbRecordView)
  ULB_INT_FIELD(ResultType, 1)   // type code of the result (RecordTypeCode), rtNoType for none
  ULB_INT_FIELD(Position, 2)     // declaration position (PositionToRecord)
  ULB_INT_FIELD(Index, 3)        // routine number; its symbols carry it as their Owner
  ULB_INT_FIELD(FrameExtent, 4)  // the frame extent the optimizer recorded, else 0
  ULB_INT_FIELD(FileIndex, 5)    // source file index (0 in a unit)
  ULB_INT_FIELD(Org, 6)          // fixed address from "org" (an interrupt vector), -1 for none
  ULB_STR_FIELD(Name, 0)         // display name
  ULB_STR_FIELD(FileName, 1)     // source file name without folder
  ULB_STR_FIELD(AsmName, 2)      // assembler-level name (its label)
};

// Scope codes of a symbol (UlbSymbol::Scope). A frame symbol or a private global adds 10.
enum TUlbScope : int32_t {
  usLocal = 0,
  usParameter = 1,
  usGlobal = 2,
  usOther = 3,
  usFrameOrPrivate = 10,
};

// 2001 (variable) and 2002 (constant); also the 1500 record that heads a structured field
// of a record type, which has the same layout. A type chain follows a structured symbol,
// the constant data (2005) follows a constant.
template <class R>
class UlbSymbol : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbSymbol, UlbRecordView)
  ULB_INT_FIELD(TypeCode, 1)   // RecordTypeCode of the symbol's type
  ULB_INT_FIELD(Position, 2)   // declaration position (PositionToRecord)
  ULB_INT_FIELD(Owner, 3)      // Index of the owning routine, -1 for none
  ULB_INT_FIELD(Scope, 4)      // TUlbScope
  ULB_INT_FIELD(FileIndex, 5)  // source file index (0 in a unit)
  ULB_INT_FIELD(Address, 6)    // a variable's RAM address (-1 none); a constant's size
  ULB_STR_FIELD(DisplayName, 0)   // source name (the assembler name for a private global)
  ULB_STR_FIELD(FileName, 1)      // source file name without folder
  ULB_STR_FIELD(AsmName, 2)       // assembler-level name
  ULB_STR_FIELD(ParamPosition, 3) // a parameter's position in decimal, "0" for the others
  ULB_STR_FIELD(PassMark, 5)      // "0" for a parameter passed by reference, else "1"
  ULB_STR_FIELD(PrivateName, 6)   // a private global's source name, else ""
  // A constant's size in bytes (the slot a variable's address takes).
  int32_t ConstantSize() const { return Address(); }
  void SetConstantSize(int32_t v) const
    requires UlbWritable<R>
  {
    SetAddress(v);
  }
  // Strs[4] is "VLTL" for a volatile symbol, else "".
  bool Volatile() const { return this->Str(4) == kVolatileMark; }
  void SetVolatile(bool v) const
    requires UlbWritable<R>
  {
    this->SetStr(4, v ? kVolatileMark : std::string_view());
  }
  bool ByReference() const { return PassMark() == "0"; }
  void SetByReference(bool v) const
    requires UlbWritable<R>
  {
    SetPassMark(v ? "0" : "1");
  }
  bool IsGlobal() const { return Scope() == usGlobal || Scope() == usGlobal + usFrameOrPrivate; }
  bool IsLocal() const { return Scope() == usLocal || Scope() == usLocal + usFrameOrPrivate; }
  bool IsParameter() const { return Scope() == usParameter || Scope() == usParameter + usFrameOrPrivate; }

  static constexpr std::string_view kVolatileMark = "VLTL";
};

// 1500: the type code at the end of a type chain (an array's elements, a pointer's target).
// A structured field of a record type is headed by a 1500 record in UlbSymbol's layout.
template <class R>
class UlbTypeBase : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbTypeBase, UlbRecordView)
  ULB_INT_FIELD(TypeCode, 1)  // RecordTypeCode
  ULB_INT_FIELD(Position, 2)  // a pointer target's: the variable's position, else 0
  ULB_STR_FIELD(Name, 0)      // a pointer target's: the variable's name, else ""
};

// True for an integer slot that says where a declaration stands (the position of a routine,
// a symbol or a type base) or how big a routine's frame is: what changes with edits that
// users of the unit never see (the export fingerprint leaves them out).
inline bool UlbPlacementSlot(int32_t kind, std::size_t slot) {
  const bool positioned =
      kind == rkRoutine || kind == rkVariable || kind == rkConstant || kind == rkTypeBase || kind == rkNamedType;
  return (slot == 2 && positioned) || (slot == 4 && kind == rkRoutine);
}

// 1700: one step of a type chain: an array, a record or a pointer.
template <class R>
class UlbTypeStep : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbTypeStep, UlbRecordView)
  ULB_INT_FIELD(Size, 1)  // bytes of the whole type (the variable's storage for the first step)
  // An array: element count, bounds and the type's name.
  ULB_INT_FIELD(Count, 2)
  ULB_INT_FIELD(LowBound, 3)
  ULB_INT_FIELD(HighBound, 4)
  ULB_STR_FIELD(TypeName, 0)
  // A record: the record type's number (UlbRecordType::TypeId; renumbered in a ".dbg").
  ULB_INT_FIELD(RecordTypeId, 2)
  // A pointer: 1 for a pointer into program memory, else 0.
  ULB_INT_FIELD(ProgramMemory, 2)
  // A pointer: what it points to: 0 data in RAM, 1 data in program memory, 2 a routine.
  ULB_INT_FIELD(TargetKind, 3)
};

// 2005 in a unit: the value of a constant behind its 2002 record. A simple constant has one
// record with ByteCount 0 and four bytes (a real's with the sign byte first); an array has
// one record per four bytes of its image, each saying how many it holds.
template <class R>
class UlbConstData : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbConstData, UlbRecordView)
  ULB_INT_FIELD(ByteCount, 5)  // bytes held (1..4), 0 for a simple constant's value
  ULB_STR_FIELD(Name, 0)       // a simple constant's name, else ""
  ULB_STR_FIELD(ValueText, 1)  // a simple constant's value as written, else ""
  // Byte k (0..3) of the record: Ints[1 + k].
  int32_t Byte(std::size_t k) const { return this->Int(1 + k); }
  void SetByte(std::size_t k, int32_t v) const
    requires UlbWritable<R>
  {
    this->SetInt(1 + k, v);
  }
  static constexpr std::size_t kBytes = 4;
};

// 2005 in a ".dbg": a constant the linker placed in flash; its data words (instruction
// records with number 0) follow.
template <class R>
class UlbRomConstant : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbRomConstant, UlbRecordView)
  ULB_INT_FIELD(Address, 6)      // word address of its first data word
  ULB_STR_FIELD(DisplayName, 0)  // source name
  ULB_STR_FIELD(FileName, 1)     // source file
  ULB_STR_FIELD(AsmName, 2)      // assembler-level name
};

// 3000: one call of a routine (a routine that calls nothing has one edge to "nil").
template <class R>
class UlbCallEdge : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbCallEdge, UlbRecordView)
  ULB_INT_FIELD(ResultType, 1)  // the caller's simple result type code, 0 for a structured one
  ULB_INT_FIELD(Position, 2)    // the caller's declaration position (PositionToRecord)
  ULB_INT_FIELD(Org, 6)         // an edge to nil: the caller's "org" address (-1 none); else 0
  ULB_STR_FIELD(Caller, 0)      // the caller's display name
  ULB_STR_FIELD(CallerFile, 1)  // its source file name
  ULB_STR_FIELD(Callee, 2)      // the callee's display name, "nil" for none
  ULB_STR_FIELD(CalleeFile, 3)  // its source file name, "" for none
  bool HasCallee() const { return Callee() != kNoCallee; }
  static constexpr std::string_view kNoCallee = "nil";
};

// 5000: a record type; its fields follow, each a 6000 marker and the field's symbol record
// (2001, or 1500 for a structured field) with its chain.
template <class R>
class UlbRecordType : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbRecordType, UlbRecordView)
  ULB_INT_FIELD(FieldCount, 1)
  ULB_INT_FIELD(TypeId, 2)   // the type's number, unique in the unit (renumbered in a ".dbg")
  ULB_INT_FIELD(Private, 3)  // 1 for a type of the implementation part, else 0
  ULB_STR_FIELD(Name, 0)
};

// 5100: a pointer, array or alias type that the unit declares by name, so that its users can
// name it too. A structured type's chain follows (as behind a variable of that type: an array,
// record or pointer step and what it leads to); an alias of a simple type has none.
template <class R>
class UlbNamedType : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbNamedType, UlbRecordView)
  ULB_INT_FIELD(TypeCode, 1)  // RecordTypeCode of the type the name stands for
  ULB_INT_FIELD(Position, 2)  // declaration position (PositionToRecord)
  ULB_STR_FIELD(Name, 0)      // the declared name
};

// 7000: a value of an enumeration.
template <class R>
class UlbEnumValue : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbEnumValue, UlbRecordView)
  ULB_INT_FIELD(Value, 1)
  ULB_INT_FIELD(TypeCode, 2)
  ULB_STR_FIELD(Name, 0)
};

// ---------------------------------------------------------------------------------------
// What the linker adds to a ".dbg".

// 10000: a variable as the debugger sees it: a global, or a parameter or local of a routine.
template <class R>
class UlbDebugVariable : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbDebugVariable, UlbRecordView)
  ULB_INT_FIELD(TypeCode, 1)     // the linker's type code (ot...)
  ULB_INT_FIELD(Size, 2)         // bytes
  ULB_INT_FIELD(ScopeStart, 3)   // a routine's variable: first word address of the routine
  ULB_INT_FIELD(ScopeEnd, 4)     // ... and the address after it
  ULB_INT_FIELD(FrameOffset, 5)  // a frame variable's offset in the frame
  ULB_INT_FIELD(Address, 6)      // RAM address, -1 for a frame variable
  ULB_STR_FIELD(DisplayName, 0)  // source name
  ULB_STR_FIELD(FileName, 1)     // source file
  ULB_STR_FIELD(AsmName, 2)      // assembler-level name
  ULB_STR_FIELD(Owner, 3)        // the owning routine's display name, "" for a global
  // The size of a pointer's target in decimal; "A" for a parameter passed by reference (that
  // is no pointer); else "".
  ULB_STR_FIELD(Pointee, 5)
  ULB_STR_FIELD(LocalName, 6)  // a routine's variable: its display name again, else ""
  bool ByReference() const { return Pointee() == kByReference; }
  static constexpr std::string_view kByReference = "A";
};

// 10001: what the program takes of the memories.
template <class R>
class UlbMemorySummary : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbMemorySummary, UlbRecordView)
  ULB_INT_FIELD(GlobalsEnd, 1)  // first RAM address after the globals (0 without RAM)
  ULB_INT_FIELD(RamTop, 2)      // last RAM address for globals
  ULB_INT_FIELD(CodeSize, 3)    // words of flash used
  ULB_INT_FIELD(FlashEnd, 4)    // words of flash
};

// 10013: the stack.
template <class R>
class UlbStackInfo : public UlbRecordView<R> {
public:
  ULB_VIEW(UlbStackInfo, UlbRecordView)
  ULB_INT_FIELD(RamEnd, 1)   // last RAM address: where the stack starts
  ULB_INT_FIELD(SphUsed, 2)  // 1 when the program names SPH, else 0
  ULB_STR_FIELD(Title, 0)    // "STACK INFO"
};
inline constexpr std::string_view kUlbStackInfoTitle = "STACK INFO";

#undef ULB_INT_FIELD
#undef ULB_STR_FIELD
#undef ULB_VIEW

// ---------------------------------------------------------------------------------------
// Makers: a new record of the kind with the fields given, every other slot 0 or "".

using UlbRecordPtr = std::unique_ptr<TULBStructure>;

// 210 and 211.
UlbRecordPtr MakeUlbInstruction(int32_t number, std::string_view op1 = {}, std::string_view op2 = {},
                                int32_t line = 0, int32_t fileIndex = 0);
UlbRecordPtr MakeUlbAsmInstruction(int32_t number, std::string_view op1 = {}, std::string_view op2 = {},
                                   int32_t line = 0, int32_t fileIndex = 0);
// 210 with number 0: a data word of a constant in flash (Op1 "DATA " and its name).
UlbRecordPtr MakeUlbDataWord(std::string_view constantName, std::string_view word, int32_t address,
                             int32_t fileIndex);
// 212 for `name` (the colon is added).
UlbRecordPtr MakeUlbLabel(std::string_view name, int32_t line = 0, int32_t fileIndex = 0);
// 200 and 299 of a routine (the end record's prefix is added).
UlbRecordPtr MakeUlbRoutineStart(std::string_view routine);
UlbRecordPtr MakeUlbRoutineEnd(std::string_view routine);
// 900.
UlbRecordPtr MakeUlbSourceLine(std::string_view fileName, int32_t line, int32_t unitFileIndex);
// 999 and 997.
UlbRecordPtr MakeUlbGlobalReference(std::string_view displayName, std::string_view fileName,
                                    std::string_view asmName);
UlbRecordPtr MakeUlbConstantReference(std::string_view displayName, std::string_view fileName,
                                      std::string_view asmName);
// 1000, 1001, 1002, 1003 (unULBFile.h has the makers that read the source file's date).
UlbRecordPtr MakeUlbSourceDate(int32_t dosDate, std::string_view fingerprint = {});
UlbRecordPtr MakeUlbSourceName(std::string_view fileName);
UlbRecordPtr MakeUlbClock(bool clockDependent, std::string_view clockText);
UlbRecordPtr MakeUlbDevice(std::string_view name);
// 4000.
UlbRecordPtr MakeUlbUses(std::string_view unitName, std::string_view fingerprint = {});
// 9090.
UlbRecordPtr MakeUlbSourceFile(std::string_view fileName, int32_t index = 0);

// 2000.
struct UlbRoutineFields {
  int32_t resultType = rtNoType;
  int32_t position = 0;
  int32_t index = 0;
  int32_t frameExtent = 0;
  int32_t fileIndex = 0;
  int32_t org = -1;  // none
  std::string_view name{}, fileName{}, asmName{};
};
UlbRecordPtr MakeUlbRoutine(const UlbRoutineFields& f);

// 2001 and 2002 (and 1500 for a structured field: MakeUlbSymbol with rkTypeBase).
struct UlbSymbolFields {
  int32_t typeCode = 0;
  int32_t position = 0;
  int32_t owner = -1;
  int32_t scope = usGlobal;
  int32_t fileIndex = 0;
  int32_t address = 0;  // a variable's address, a constant's size
  std::string_view displayName{}, fileName{}, asmName{};
  std::string_view paramPosition = "0";
  bool isVolatile = false;
  bool byReference = false;
  std::string_view privateName{};
};
UlbRecordPtr MakeUlbSymbol(int32_t kind, const UlbSymbolFields& f);
UlbRecordPtr MakeUlbVariable(const UlbSymbolFields& f);
UlbRecordPtr MakeUlbConstant(const UlbSymbolFields& f);

// 1500.
UlbRecordPtr MakeUlbTypeBase(int32_t typeCode, int32_t position = 0, std::string_view name = {});
// 1700 of an array, a record and a pointer.
UlbRecordPtr MakeUlbArrayStep(int32_t size, int32_t count, int32_t lowBound, int32_t highBound,
                              std::string_view typeName);
UlbRecordPtr MakeUlbRecordStep(int32_t size, int32_t recordTypeId);
UlbRecordPtr MakeUlbPointerStep(int32_t size, bool programMemory);

// 2005 in a unit: up to four bytes of an array's image (ByteCount = their number), or a simple
// constant's value (its four value fields as given, ByteCount 0).
UlbRecordPtr MakeUlbConstBytes(std::span<const uint8_t> bytes);
UlbRecordPtr MakeUlbConstValue(std::string_view name, std::string_view valueText,
                               const std::array<int32_t, 4>& fields);
// 2005 in a ".dbg".
UlbRecordPtr MakeUlbRomConstant(std::string_view displayName, std::string_view fileName, std::string_view asmName,
                                int32_t address);

// 3000.
struct UlbCallEdgeFields {
  int32_t resultType = 0;
  int32_t position = 0;
  int32_t org = 0;
  std::string_view caller{}, callerFile{};
  std::string_view callee = UlbCallEdge<const TULBStructure>::kNoCallee;
  std::string_view calleeFile{};
};
UlbRecordPtr MakeUlbCallEdge(const UlbCallEdgeFields& f);

// 5000 and the 6000 marker before each field.
UlbRecordPtr MakeUlbRecordType(std::string_view name, int32_t fieldCount, int32_t typeId, bool isPrivate);
UlbRecordPtr MakeUlbRecordField();
// 5100 (its chain, when it has one, is written behind it as a variable's).
UlbRecordPtr MakeUlbNamedType(std::string_view name, int32_t typeCode, int32_t position);
// 7000.
UlbRecordPtr MakeUlbEnumValue(std::string_view name, int32_t value, int32_t typeCode);

// 10000.
struct UlbDebugVariableFields {
  int32_t typeCode = 0;
  int32_t size = 0;
  int32_t scopeStart = 0;
  int32_t scopeEnd = 0;
  int32_t frameOffset = 0;
  int32_t address = 0;
  std::string_view displayName{}, fileName{}, asmName{}, owner{}, pointee{}, localName{};
};
UlbRecordPtr MakeUlbDebugVariable(const UlbDebugVariableFields& f);
// 10001 and 10013.
UlbRecordPtr MakeUlbMemorySummary(int32_t globalsEnd, int32_t ramTop, int32_t codeSize, int32_t flashEnd);
UlbRecordPtr MakeUlbStackInfo(int32_t ramEnd, bool sphUsed);
