#pragma once
// Small operand tests shared by the optimizer's source files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "unIntermObj.h"
#include "unQIR.h"

namespace optimizer_detail {

// Descriptor chains in hand-made or damaged input could loop; walks stop after this many.
constexpr int kMaxChildChain = 64;

inline bool IsIndirect(const TIntermObj* d) { return d && d->Parent(); }
inline bool IsTemporary(const TIntermObj* d) {
  return d && !d->Parent() && d->ScopeClass == skTemporary;
}
inline bool IsResult(const TIntermObj* d) {
  return d && !d->Parent() && d->ScopeClass == skCallResult;
}
// A temporary or a result: a value the allocators place.
inline bool IsHeld(const TIntermObj* d) { return IsTemporary(d) || IsResult(d); }
inline bool IsStructured(const TIntermObj* d) {
  return d && (d->TypeCode == otRecord || d->TypeCode == otStructured);
}
// The width tag the parser gives a block copy besides the array type code.
constexpr int kBlockCopyWidth = 20;
// Bytes that only a block copy moves: arrays, records and other structured values. They
// live in memory or frame slots, never in registers.
inline bool IsBlockValue(const TIntermObj* d) {
  return d && (d->TypeCode == otArray || d->TypeCode == otRecord || d->TypeCode == otStructured);
}
inline bool IsVolatileOperand(const TIntermObj* d) { return d && d->IsVolatile(); }
// Memory that an interrupt or the device may change (a volatile variable, a device
// register): no register goes on standing for it after it was read.
inline bool ReadsAfresh(const TIntermObj* d) { return d && !d->Parent() && d->ChangesUnseen; }
// A variable at an address of its own choosing in data memory: declared absolute, or an
// element or field of one. Other variables get their places from the linker, apart.
inline bool HasFixedAddress(const TIntermObj* d) {
  return d && !d->Parent() && d->Address >= 0 && d->StorageClass == scRamVariable && !d->IsRoutine &&
         (d->ScopeClass == skGlobal || d->ScopeClass == skAbsolute);
}
// Two variables that are not one descriptor but whose bytes overlap (a word and its low
// byte declared absolute on one address): a store to either changes the other.
inline bool SharesMemory(const TIntermObj* a, const TIntermObj* b) {
  if (a == b || !HasFixedAddress(a) || !HasFixedAddress(b)) return false;
  const int64_t aEnd = int64_t(a->Address) + (a->Size > 0 ? a->Size : 1);
  const int64_t bEnd = int64_t(b->Address) + (b->Size > 0 ? b->Size : 1);
  return a->Address < bEnd && b->Address < aEnd;
}
// The descriptors among the keys of `table` that share memory with `d`.
template <class Table>
std::vector<typename Table::key_type> KeysSharingMemory(const Table& table, const TIntermObj* d) {
  std::vector<typename Table::key_type> keys;
  if (!HasFixedAddress(d)) return keys;
  for (const auto& entry : table)
    if (SharesMemory(entry.first, d)) keys.push_back(entry.first);
  return keys;
}
// A move of a block of bytes (an array, a string, a record), or a read of its first bytes:
// the code generator copies from the source in memory, so only the two pointers may be
// loaded, never the source.
inline bool IsBlockMove(const TinstQIR& inst) {
  if (inst.Kind != qkAssign || inst.Operator != qoMove) return false;
  if (inst.IntArg == otArray || inst.IntArg == kBlockCopyWidth) return true;
  return IsBlockValue(inst.Dest) || IsBlockValue(inst.Src1);
}
// A constant whose value the optimizer may compute with: a plain value, not an address.
inline bool IsFoldable(const TIntermObj* d) {
  return d && d->StorageClass == scConstValue && !d->Child && !d->Parent() &&
         d->TypeCode != otPointer && d->TypeCode != otArray && d->TypeCode != otRecord &&
         d->TypeCode != otStructured;
}
inline bool IsIntegerType(int code) { return code >= otByte && code <= otLongint; }
inline bool IsSignedOperand(const TIntermObj* d) {
  return d && (d->Descriptor[kDescSignedness] == 2 || d->TypeCode == otShort ||
               d->TypeCode == otInteger || d->TypeCode == otLongint);
}
// The bytes of an integer type code.
inline int IntegerWidth(int code) {
  return code == otByte || code == otShort ? 1 : code == otWord || code == otInteger ? 2 : 4;
}
// Gives an operand the integer type of `size` bytes (1, 2 or 4), signed or unsigned.
inline void RetypeInteger(TIntermObj& d, int size, bool isSigned) {
  d.Size = size <= 1 ? 1 : size <= 2 ? 2 : 4;
  if (d.Size == 1) {
    d.TypeCode = isSigned ? otShort : otByte;
    d.SetTypeTemplate(isSigned ? kTemplateShort : kTemplateByte);
  } else if (d.Size == 2) {
    d.TypeCode = isSigned ? otInteger : otWord;
    d.SetTypeTemplate(isSigned ? kTemplateInteger : kTemplateWord);
  } else {
    d.TypeCode = isSigned ? otLongint : otDword;
    d.SetTypeTemplate(isSigned ? kTemplateLongint : kTemplateDword);
  }
}
// The type code of a descriptor; an eliminated one keeps its former code in ConstValue.
inline int EffectiveTypeCode(const TIntermObj* d) {
  if (!d) return otNone;
  if (d->TypeCode == otNone) return int(static_cast<int32_t>(d->ConstValue()));
  return d->TypeCode;
}
// Types whose values widen by zero or sign extension (integers, pointers, enumerations).
inline bool IsWidenable(int code) {
  return IsIntegerType(code) || code == otPointer || code == otEnumeration;
}
// Assignments whose destination the instruction computes from its sources alone.
inline bool IsClobbering(const TinstQIR& inst) {
  return inst.Kind == qkAssign &&
         (inst.Operator == qoMul || inst.Operator == qoDiv || inst.Operator == qoMod ||
          inst.Operator == qoTypeCast || inst.IntArg == otReal);
}
// The comparison that holds exactly when `op` does not.
inline uint8_t InvertedComparison(uint8_t op) {
  switch (op) {
    case qoEqual: return qoNotEqual;
    case qoNotEqual: return qoEqual;
    case qoGreater: return qoLessEqual;
    case qoLessEqual: return qoGreater;
    case qoLess: return qoGreaterEqual;
    case qoGreaterEqual: return qoLess;
    default: return op;
  }
}
// Texts joined by appending (GCC 12 warns wrongly about "literal" + std::string at -O3).
template <typename... Parts>
std::string Joined(const Parts&... parts) {
  std::string out;
  (out.append(parts), ...);
  return out;
}
inline std::string Decimal(int64_t n) { return std::to_string(n); }
// A new assignment `dest := op src`, at the source position of `at` when given.
inline std::unique_ptr<TinstQIR> NewAssignment(uint8_t op, TIntermObj* dest, TIntermObj* src,
                                               const TinstQIR* at = nullptr) {
  auto inst = std::make_unique<TinstQIR>();
  inst->Kind = qkAssign;
  inst->Operator = op;
  inst->Dest = dest;
  inst->Src1 = src;
  if (at) {
    inst->FileIndex = at->FileIndex;
    inst->Line = at->Line;
  }
  return inst;
}
// `value` wrapped to the width and signedness of an integer type code.
int64_t WrapToType(int64_t value, int typeCode);
// The register number a name such as "R16" gives, -1 for any other name.
int RegisterNumber(const std::string& name);

}  // namespace optimizer_detail
