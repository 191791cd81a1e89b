/*
 * Builds descriptors for real constants and answers questions about operands from their type code,
 * storage class, marks and Child chain. Real values pass through the IEEE single conversions of
 * RealBytes.h in both directions. The tests that follow Child give false once kMaxChainLength
 * steps are used up.
 */
#include "OperandDescriptors.h"

#include "RealBytes.h"
#include "unIntermObj.h"

namespace {

// Child chains come from the compiler's own descriptors and from records of untrusted
// files; a cyclic chain must not hang a test on it.
constexpr int kMaxChainLength = 4096;

}  // namespace

std::unique_ptr<TIntermObj> NewFloatConstant(double v) {
  auto d = std::make_unique<TIntermObj>();
  d->StorageClass = scConstValue;
  d->ScopeClass = skConstant;
  d->SetTypeTemplate(kTemplateReal);
  d->TypeCode = otReal;
  d->Size = 4;
  FloatBytes b = SingleBytes(v);
  // ConstValue receives the bit pattern, not the number: 1.0 is stored as 0x3F800000. Assembling
  // it as uint32_t keeps a negative real from being sign-extended into the upper half.
  d->SetConstValue(int64_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                           (uint32_t(b[3]) << 24)));
  return d;
}

double FloatConstantValue(const TIntermObj& d) {
  const auto& v = d.ValueBytes;
  if (d.TypeCode == otReal) return SingleValue({v[0], v[1], v[2], v[3]});
  return SingleValue({0, v[0], v[1], v[2]});
}

bool IsConstant(const TIntermObj* d) {
  return d && (d->StorageClass == scConstValue || d->StorageClass == scConstData);
}

bool MakesOperationSigned(const TIntermObj* d) {
  if (!d) return false;
  // Only a plain constant with no child or parent is judged by its value; others go on to the type
  // test.
  if (d->StorageClass == scConstValue && !d->Child && !d->Parent() && d->TypeCode != otReal &&
      d->TypeCode != otPointer)
    return d->ConstValue() < 0;
  return d->Descriptor[kDescSignedness] == 2 || d->TypeCode == otShort || d->TypeCode == otInteger ||
         d->TypeCode == otLongint;
}

bool IsFrameVariable(const TIntermObj* d) { return d && d->Descriptor[kDescFrame] == kFrameMark; }

bool PointsToReference(const TIntermObj* d, const TIntermObj* e) {
  if (!d) return false;
  // A negative type code counts as untyped and is let through.
  if (d->TypeCode >= 0 && d->TypeCode != otPointer) return false;
  if (!d->Child) return e && e->AccessMark() == kAccessReference;
  int steps = 0;
  for (const TIntermObj* c = d->Child; c && steps < kMaxChainLength; c = c->Child, ++steps) {
    if (c->TypeCode == otPointer) return false;
    if (c->AccessMark() == kAccessReference) return true;
  }
  return false;
}

bool IsRoutineOperand(const TIntermObj* d) {
  for (int steps = 0; d && steps < kMaxChainLength; d = d->Child, ++steps) {
    // Tested before IsRoutine, so an array answers false even if it is marked as a routine.
    if (d->Descriptor[kDescTypeClass] == 12 || d->IsArray) return false;
    if (d->IsRoutine) return true;
    if (d->IsPointer == 1) return false;
  }
  return false;
}

int PowerOfTwoExponent(int64_t v) {
  // Zero would pass the bit test below and then match no power in the loop.
  if (v == 0) return 0;
  if (v < 0 || v > (int64_t(1) << 31)) return -1;
  // 8 & 7 is 0, so 8 passes; 12 & 11 is 8, so 12 is refused.
  if ((v & (v - 1)) != 0) return -1;
  int k = 0;
  while ((int64_t(1) << k) != v) ++k;
  return k;
}
