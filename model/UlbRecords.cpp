/*
 * Builds ULB records in memory, with one function for each sort of record. The usual path is to
 * create a TULBStructure of the right kind, lay a typed view over it, set the fields through that
 * view and return the owning pointer. The view writes into the record itself, so it can be dropped
 * when the function ends. Sorts of record that share a field layout go through a common helper and
 * differ only in the kind passed to it.
 */
#include "UlbRecords.h"

#include <algorithm>
#include <string>

namespace {

// The caller ends up owning the record made here. Fields that a maker does not set keep what the
// TULBStructure constructor gave them.
UlbRecordPtr New(int32_t kind) { return std::make_unique<TULBStructure>(kind); }

// Shared by both instruction kinds and by data words. Address and word are not set here;
// MakeUlbDataWord adds them afterwards through a second view of the same record.
UlbRecordPtr MakeCode(int32_t kind, int32_t number, std::string_view op1, std::string_view op2, int32_t line,
                      int32_t fileIndex) {
  auto rec = New(kind);
  // The view is const, yet its setters change the record it refers to.
  const UlbInstruction in(*rec);
  in.SetNumber(number);
  in.SetLine(line);
  in.SetFileIndex(fileIndex);
  in.SetOp1(op1);
  in.SetOp2(op2);
  return rec;
}

UlbRecordPtr MakeReference(int32_t kind, std::string_view displayName, std::string_view fileName,
                           std::string_view asmName) {
  auto rec = New(kind);
  const UlbReference ref(*rec);
  ref.SetDisplayName(displayName);
  ref.SetFileName(fileName);
  ref.SetAsmName(asmName);
  // The position is fixed at -1 for global and constant references alike, as neither maker takes
  // one from its caller.
  ref.SetPosition(-1);
  return rec;
}

}  // namespace

UlbRecordPtr MakeUlbInstruction(int32_t number, std::string_view op1, std::string_view op2, int32_t line,
                                int32_t fileIndex) {
  return MakeCode(rkInstruction, number, op1, op2, line, fileIndex);
}

UlbRecordPtr MakeUlbAsmInstruction(int32_t number, std::string_view op1, std::string_view op2, int32_t line,
                                   int32_t fileIndex) {
  return MakeCode(rkAsmInstruction, number, op1, op2, line, fileIndex);
}

UlbRecordPtr MakeUlbDataWord(std::string_view constantName, std::string_view word, int32_t address,
                             int32_t fileIndex) {
  // A data word travels as an instruction record with number 0, which lies outside the instruction
  // numbers 1..136. Its first operand carries the constant's name, so "Tab" is stored as "DATA
  // Tab", and its line is 0.
  auto rec = MakeCode(rkInstruction, 0, "DATA " + std::string(constantName), {}, 0, fileIndex);
  const UlbInstruction in(*rec);
  in.SetAddress(address);
  in.SetWord(word);
  return rec;
}

UlbRecordPtr MakeUlbLabel(std::string_view name, int32_t line, int32_t fileIndex) {
  auto rec = New(rkLabel);
  const UlbLabel label(*rec);
  // The colon is added here, so callers pass the bare name: "L1" is stored as "L1:".
  label.SetText(std::string(name) + ":");
  label.SetLine(line);
  label.SetFileIndex(fileIndex);
  return rec;
}

UlbRecordPtr MakeUlbRoutineStart(std::string_view routine) {
  auto rec = New(rkRoutineStart);
  // The start record holds the bare routine name, unlike the end record, whose text begins with a
  // prefix.
  UlbRoutineStart(*rec).SetName(routine);
  return rec;
}

UlbRecordPtr MakeUlbRoutineEnd(std::string_view routine) {
  auto rec = New(rkRoutineEnd);
  // Anything that pairs this record with its routine start has to allow for the prefix in front of
  // the name.
  UlbRoutineEnd(*rec).SetText(std::string(kUlbRoutineEndPrefix) + std::string(routine));
  return rec;
}

UlbRecordPtr MakeUlbSourceLine(std::string_view fileName, int32_t line, int32_t unitFileIndex) {
  auto rec = New(rkSourceLine);
  const UlbSourceLine s(*rec);
  s.SetFileName(fileName);
  s.SetLine(line);
  // This index is kept beside the file name; the two are stored as given and not checked against
  // each other.
  s.SetUnitFileIndex(unitFileIndex);
  return rec;
}

UlbRecordPtr MakeUlbGlobalReference(std::string_view displayName, std::string_view fileName,
                                    std::string_view asmName) {
  return MakeReference(rkRefGlobal, displayName, fileName, asmName);
}

UlbRecordPtr MakeUlbConstantReference(std::string_view displayName, std::string_view fileName,
                                      std::string_view asmName) {
  return MakeReference(rkRefConstant, displayName, fileName, asmName);
}

UlbRecordPtr MakeUlbSourceDate(int32_t dosDate, std::string_view fingerprint) {
  auto rec = New(rkSourceDate);
  const UlbSourceDate d(*rec);
  // Date and fingerprint are stored as passed, with no conversion or comparison here.
  d.SetDosDate(dosDate);
  d.SetFingerprint(fingerprint);
  return rec;
}

UlbRecordPtr MakeUlbSourceName(std::string_view fileName) {
  auto rec = New(rkSourceName);
  UlbSourceName(*rec).SetFileName(fileName);
  return rec;
}

UlbRecordPtr MakeUlbClock(bool clockDependent, std::string_view clockText) {
  auto rec = New(rkClock);
  const UlbClock c(*rec);
  // Flags are kept as integers in the record, so the bool is written as 1 or 0.
  c.SetClockDependent(clockDependent ? 1 : 0);
  c.SetClockText(clockText);
  return rec;
}

UlbRecordPtr MakeUlbDevice(std::string_view name) {
  auto rec = New(rkDevice);
  UlbDevice(*rec).SetName(name);
  return rec;
}

UlbRecordPtr MakeUlbUses(std::string_view unitName, std::string_view fingerprint) {
  auto rec = New(rkUses);
  const UlbUses u(*rec);
  u.SetUnitName(unitName);
  u.SetFingerprint(fingerprint);
  return rec;
}

UlbRecordPtr MakeUlbSourceFile(std::string_view fileName, int32_t index) {
  auto rec = New(rkSourceFile);
  const UlbSourceFile f(*rec);
  f.SetFileName(fileName);
  f.SetIndex(index);
  return rec;
}

// The values come in a struct because many of them are alike in type, and naming them at the call
// guards against mixing them up. A field added to the struct reaches the record only if a setter
// is added here too.
UlbRecordPtr MakeUlbRoutine(const UlbRoutineFields& f) {
  auto rec = New(rkRoutine);
  const UlbRoutine r(*rec);
  r.SetResultType(f.resultType);
  r.SetPosition(f.position);
  r.SetIndex(f.index);
  r.SetFrameExtent(f.frameExtent);
  r.SetFileIndex(f.fileIndex);
  r.SetOrg(f.org);
  r.SetName(f.name);
  r.SetFileName(f.fileName);
  r.SetAsmName(f.asmName);
  return rec;
}

// The kind is not checked. The same UlbSymbol setters are applied whatever it is, so it must be a
// kind that uses this layout, as rkVariable and rkConstant do in the wrappers below.
UlbRecordPtr MakeUlbSymbol(int32_t kind, const UlbSymbolFields& f) {
  auto rec = New(kind);
  const UlbSymbol s(*rec);
  s.SetTypeCode(f.typeCode);
  s.SetPosition(f.position);
  s.SetOwner(f.owner);
  s.SetScope(f.scope);
  s.SetFileIndex(f.fileIndex);
  s.SetAddress(f.address);
  s.SetDisplayName(f.displayName);
  s.SetFileName(f.fileName);
  s.SetAsmName(f.asmName);
  s.SetParamPosition(f.paramPosition);
  s.SetVolatile(f.isVolatile);
  s.SetByReference(f.byReference);
  s.SetPrivateName(f.privateName);
  return rec;
}

UlbRecordPtr MakeUlbVariable(const UlbSymbolFields& f) { return MakeUlbSymbol(rkVariable, f); }

UlbRecordPtr MakeUlbConstant(const UlbSymbolFields& f) { return MakeUlbSymbol(rkConstant, f); }

UlbRecordPtr MakeUlbTypeBase(int32_t typeCode, int32_t position, std::string_view name) {
  auto rec = New(rkTypeBase);
  const UlbTypeBase b(*rec);
  b.SetTypeCode(typeCode);
  b.SetPosition(position);
  b.SetName(name);
  return rec;
}

// Array, record and pointer steps all have the kind rkTypeStep and differ only in the fields that
// are set. An array step sets size, count, both bounds and the type name; count is not checked
// against the bounds.
UlbRecordPtr MakeUlbArrayStep(int32_t size, int32_t count, int32_t lowBound, int32_t highBound,
                              std::string_view typeName) {
  auto rec = New(rkTypeStep);
  const UlbTypeStep s(*rec);
  s.SetSize(size);
  s.SetCount(count);
  s.SetLowBound(lowBound);
  s.SetHighBound(highBound);
  s.SetTypeName(typeName);
  return rec;
}

// Sets only the size and the record type's id; count, bounds and type name stay as constructed.
UlbRecordPtr MakeUlbRecordStep(int32_t size, int32_t recordTypeId) {
  auto rec = New(rkTypeStep);
  const UlbTypeStep s(*rec);
  s.SetSize(size);
  s.SetRecordTypeId(recordTypeId);
  return rec;
}

UlbRecordPtr MakeUlbPointerStep(int32_t size, bool programMemory) {
  auto rec = New(rkTypeStep);
  const UlbTypeStep s(*rec);
  s.SetSize(size);
  // Program memory is recorded in two fields that get the same 1 or 0, so a change to one needs
  // the same change to the other.
  s.SetProgramMemory(programMemory ? 1 : 0);
  s.SetTargetKind(programMemory ? 1 : 0);
  return rec;
}

UlbRecordPtr MakeUlbConstBytes(std::span<const uint8_t> bytes) {
  auto rec = New(rkConstData);
  const UlbConstData d(*rec);
  // One record holds at most kBytes bytes, and input beyond that is not stored. A caller with more
  // data has to split it over several records.
  const std::size_t n = std::min(bytes.size(), UlbConstData<TULBStructure>::kBytes);
  for (std::size_t k = 0; k < n; ++k) d.SetByte(k, bytes[k]);
  // The count is that of the bytes stored, not the length of the input; an empty span gives a
  // record with count 0.
  d.SetByteCount(static_cast<int32_t>(n));
  return rec;
}

// Uses the kind of MakeUlbConstBytes, but stores a name and a value text and leaves the byte count
// unset.
UlbRecordPtr MakeUlbConstValue(std::string_view name, std::string_view valueText,
                               const std::array<int32_t, 4>& fields) {
  auto rec = New(rkConstData);
  const UlbConstData d(*rec);
  d.SetName(name);
  d.SetValueText(valueText);
  // The four integers go into slots 0 to 3 of the same byte array that MakeUlbConstBytes fills.
  for (std::size_t k = 0; k < fields.size(); ++k) d.SetByte(k, fields[k]);
  return rec;
}

UlbRecordPtr MakeUlbRomConstant(std::string_view displayName, std::string_view fileName, std::string_view asmName,
                                int32_t address) {
  // This is the third use of rkConstData, this time through the UlbRomConstant view. The kind
  // alone therefore does not tell which fields of such a record were filled.
  auto rec = New(rkConstData);
  const UlbRomConstant c(*rec);
  c.SetAddress(address);
  c.SetDisplayName(displayName);
  c.SetFileName(fileName);
  c.SetAsmName(asmName);
  return rec;
}

// Both ends of the call are stored with their files, so the edge can be made without having either
// routine's record at hand.
UlbRecordPtr MakeUlbCallEdge(const UlbCallEdgeFields& f) {
  auto rec = New(rkCallEdge);
  const UlbCallEdge e(*rec);
  e.SetResultType(f.resultType);
  e.SetPosition(f.position);
  e.SetOrg(f.org);
  e.SetCaller(f.caller);
  e.SetCallerFile(f.callerFile);
  e.SetCallee(f.callee);
  e.SetCalleeFile(f.calleeFile);
  return rec;
}

// The field count is stored as given. Field records are made separately by MakeUlbRecordField, so
// the caller has to keep the count and their number in step.
UlbRecordPtr MakeUlbRecordType(std::string_view name, int32_t fieldCount, int32_t typeId, bool isPrivate) {
  auto rec = New(rkRecordType);
  const UlbRecordType t(*rec);
  t.SetName(name);
  t.SetFieldCount(fieldCount);
  t.SetTypeId(typeId);
  t.SetPrivate(isPrivate ? 1 : 0);
  return rec;
}

// Only the kind is set; filling in the field's data is left to the caller.
UlbRecordPtr MakeUlbRecordField() { return New(rkRecordField); }

UlbRecordPtr MakeUlbNamedType(std::string_view name, int32_t typeCode, int32_t position) {
  auto rec = New(rkNamedType);
  const UlbNamedType t(*rec);
  t.SetName(name);
  t.SetTypeCode(typeCode);
  t.SetPosition(position);
  return rec;
}

UlbRecordPtr MakeUlbEnumValue(std::string_view name, int32_t value, int32_t typeCode) {
  auto rec = New(rkEnumValue);
  const UlbEnumValue v(*rec);
  v.SetName(name);
  // The value comes from the caller; no numbering of successive names is done here.
  v.SetValue(value);
  v.SetTypeCode(typeCode);
  return rec;
}

// Copies the values as they stand, with no check that scopeStart comes before scopeEnd or that the
// frame offset and the address agree.
UlbRecordPtr MakeUlbDebugVariable(const UlbDebugVariableFields& f) {
  auto rec = New(rkDebugVariable);
  const UlbDebugVariable v(*rec);
  v.SetTypeCode(f.typeCode);
  v.SetSize(f.size);
  v.SetScopeStart(f.scopeStart);
  v.SetScopeEnd(f.scopeEnd);
  v.SetFrameOffset(f.frameOffset);
  v.SetAddress(f.address);
  v.SetDisplayName(f.displayName);
  v.SetFileName(f.fileName);
  v.SetAsmName(f.asmName);
  v.SetOwner(f.owner);
  v.SetPointee(f.pointee);
  v.SetLocalName(f.localName);
  return rec;
}

// All four parameters are int32_t, so swapped arguments would still compile: the two RAM figures
// come first, then the code size and the flash end.
UlbRecordPtr MakeUlbMemorySummary(int32_t globalsEnd, int32_t ramTop, int32_t codeSize, int32_t flashEnd) {
  auto rec = New(rkMemorySummary);
  const UlbMemorySummary m(*rec);
  m.SetGlobalsEnd(globalsEnd);
  m.SetRamTop(ramTop);
  m.SetCodeSize(codeSize);
  m.SetFlashEnd(flashEnd);
  return rec;
}

UlbRecordPtr MakeUlbStackInfo(int32_t ramEnd, bool sphUsed) {
  auto rec = New(rkStackInfo);
  const UlbStackInfo s(*rec);
  s.SetRamEnd(ramEnd);
  s.SetSphUsed(sphUsed ? 1 : 0);
  // The title is a fixed text, the same in every record made here, and not something the caller
  // can choose.
  s.SetTitle(kUlbStackInfoTitle);
  return rec;
}
