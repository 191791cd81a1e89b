// Comparisons and conditional jumps. A comparison either stores a Boolean (0 or 255 in
// every byte of the destination) or jumps to a QIR label. AVR branches reach only 64 words,
// so every jump to a QIR label is made long: the branch goes to a nearby local label that
// holds an RJMP to the target, and an RJMP around it is taken otherwise.
#include <algorithm>
#include <charconv>

#include "unAVRCodeGen.h"
#include "AvrInstructionTable.h"
#include "OperandDescriptors.h"

using namespace avr_operand;

namespace {

int ComparisonWidth(int typeCode) { return std::max(1, TypeWidth(typeCode)); }

}  // namespace

void TAVRVirtualMachine::LongJumpTail(int branch, const std::string& target) {
  const std::string skip = NewLocalLabel();
  const std::string jump = NewLocalLabel();
  Emit1(branch, jump);
  Emit1(aiRJMP, skip);
  EmitLabelRecord(jump);
  Emit1(aiRJMP, target);
  EmitLabelRecord(skip);
}

void TAVRVirtualMachine::CompareBytes(ScratchPool& pool, const TIntermObj* a, const TIntermObj* b, int width,
                                      bool allowImmediate) {
  int ta = -1, tb = -1;
  const std::string extA = ExtensionByte(pool, a, width);
  const std::string extB = ExtensionByte(pool, b, width);
  for (int k = 0; k < width; ++k) {
    // Loads into borrowed registers (LDI, MOV, LDD, LDS) leave the flags alone, so the
    // carry chain of CPC survives them.
    const std::string ak = RegisterByte(pool, a, k, ta, extA);
    if (k == 0 && allowImmediate && PlaceOf(b) == Place::Constant && RegisterOfText(ak) >= 16) {
      Emit2(aiCPI, ak, ByteText(b, 0));
      continue;
    }
    const std::string bk = RegisterByte(pool, b, k, tb, extB);
    Emit2(k == 0 ? aiCP : aiCPC, ak, bk);
  }
}

void TAVRVirtualMachine::HandleComparison(Inst& inst, bool jump) {
  int op = inst.Operator;
  const TIntermObj* a = inst.Src1;
  const TIntermObj* b = inst.Src2;
  // a > b is b < a, a <= b is b >= a.
  if (op == qoGreater || op == qoLessEqual) {
    std::swap(a, b);
    op = op == qoGreater ? qoLess : qoGreaterEqual;
  }
  const int width = ComparisonWidth(inst.IntArg);
  const bool isSigned = MakesOperationSigned(a) || MakesOperationSigned(b);
  const TIntermObj* d = inst.Dest;
  if (jump) {
    ScratchPool pool(*this, RegisterMask(a) | RegisterMask(b) | (1u << 26) | (1u << 27));
    const bool xSaved = PrepareX(a->Parent() ? a : (b->Parent() ? b : nullptr), 0);
    CompareBytes(pool, a, b, width, true);
    pool.Release();
    RestoreX(xSaved);
    int branch;
    if (op == qoEqual) branch = aiBREQ;
    else if (op == qoNotEqual) branch = aiBRNE;
    else if (op == qoLess) branch = isSigned ? aiBRLT : aiBRLO;
    else branch = isSigned ? aiBRGE : aiBRSH;
    LongJumpTail(branch, inst.Text);
    return;
  }
  if (!d) throw ECodeGenError("comparison without a destination");
  // The result byte: the destination's own byte 0, or a borrowed register when the
  // destination is in memory or shares a register with an operand (CLR would destroy it
  // before the compare).
  ScratchPool outer(*this, RegisterMask(d) | RegisterMask(a) | RegisterMask(b) | (1u << 26) | (1u << 27));
  const bool overlap = RegisterMask(d, ValueWidth(d)) & (RegisterMask(a) | RegisterMask(b));
  const bool own = PlaceOf(d) == Place::Register && !overlap;
  const std::string r = own ? ByteText(d, 0) : Reg(outer.Take(false));
  const std::string label = NewLocalLabel();
  Emit1(aiCLR, r);
  {
    const int rn = RegisterOfText(r);
    ScratchPool pool(*this, outer.Excluded() | (rn >= 0 ? 1u << rn : 0u));
    const bool xSaved = PrepareX(a->Parent() ? a : (b->Parent() ? b : nullptr), 0);
    CompareBytes(pool, a, b, width, true);
    pool.Release();
    RestoreX(xSaved);
  }
  int skip;
  if (op == qoEqual) skip = aiBRNE;
  else if (op == qoNotEqual) skip = aiBREQ;
  else if (op == qoLess) skip = isSigned ? aiBRGE : aiBRSH;
  else skip = isSigned ? aiBRLT : aiBRLO;
  Emit1(skip, label);
  Emit1(aiCOM, r);
  EmitLabelRecord(label);
  // Every byte of the destination gets the same 0 or 255.
  const int dw = std::clamp(d->Size, 1, 4);
  if (own) {
    if (dw > 1) Emit2(aiMOV, ByteText(d, 1), r);
    if (dw > 2) {
      Emit2(aiMOV, ByteText(d, 2), r);
      Emit2(aiMOV, ByteText(d, 3), r);
    }
  } else {
    const bool xSaved = PrepareX(d->Parent() ? d : nullptr, 0);
    for (int k = 0; k < (dw > 2 ? 4 : dw); ++k) WriteByte(d, k, r, dw > 1);
    RestoreX(xSaved);
  }
  outer.Release();
}

// The comparison routines answer in R16: 255 when the relation holds, 0 when not.
void TAVRVirtualMachine::HandleRealComparison(Inst& inst, bool jump) {
  const int op = inst.Operator;
  const TIntermObj* a = inst.Src1;
  const TIntermObj* b = inst.Src2;
  auto asReal = [&](const TIntermObj* x) -> const TIntermObj* {
    if (PlaceOf(x) == Place::Constant && x->TypeCode != otReal && x->TypeCode != 6) {
      return NewRealConstant(double(x->ConstValue()));
    }
    return x;
  };
  a = asReal(a);
  b = asReal(b);
  const bool ordered = !(op == qoEqual || op == qoNotEqual);
  LoadOperandPair(a, b, 4, !ordered);
  switch (op) {
    case qoLess: CallRoutine("math_double_float_op_less"); break;
    case qoGreater: CallRoutine("math_double_float_op_big"); break;
    case qoEqual: CallRoutine("math_double_float_op_equ"); break;
    case qoNotEqual: CallRoutine("math_double_float_op_diff"); break;
    case qoLessEqual: CallRoutine("math_double_float_op_lequ"); break;
    default: CallRoutine("math_double_float_op_gequ"); break;
  }
  if (jump) {
    Emit2(aiOR, "R16", "R16");
    LongJumpTail(aiBRNE, inst.Text);
    return;
  }
  const TIntermObj* d = inst.Dest;
  if (!d) throw ECodeGenError("comparison without a destination");
  if (NextReloadsFromR0(d)) {
    d = ScratchOperand.get();
    ScratchOperand->Size = std::clamp(inst.Dest->Size, 1, 4);
  }
  const int dw = std::clamp(d->Size, 1, 4) > 2 ? 4 : std::clamp(d->Size, 1, 4);
  if (PlaceOf(d) == Place::Register) {
    if (RegisterNumber(d, 0) != 16) Emit2(aiMOV, ByteText(d, 0), "R16");
    for (int k = 1; k < dw; ++k) Emit2(aiMOV, ByteText(d, k), "R16");
  } else {
    const bool xSaved = PrepareX(d->Parent() ? d : nullptr, 0);
    for (int k = 0; k < dw; ++k) WriteByte(d, k, "R16", dw > 1);
    RestoreX(xSaved);
  }
}

void TAVRVirtualMachine::HandleBooleanJump(Inst& inst) {
  const TIntermObj* a = inst.Src1;
  const bool whenTrue = inst.Operator == qoMove;
  const int width = ValueWidth(a);
  const std::string& target = inst.Text;
  if (PlaceOf(a) == Place::Constant) {
    // A constant condition: the jump is always or never taken.
    bool nonzero = false;
    for (int k = 0; k < width; ++k) nonzero = nonzero || a->ValueBytes[size_t(k)] != 0;
    if (nonzero == whenTrue) Emit1(aiRJMP, target);
    return;
  }
  if (PlaceOf(a) != Place::Register || width == 1) {
    // One byte (or a value in memory, folded into one borrowed byte) is tested once.
    std::string r;
    ScratchPool pool(*this, RegisterMask(a) | (1u << 26) | (1u << 27));
    const bool xSaved = PrepareX(a->Parent() ? a : nullptr, 0);
    if (PlaceOf(a) == Place::Register) {
      r = ByteText(a, 0);
    } else {
      const int t = pool.Take(true);
      r = Reg(t);
      ReadByte(pool, r, a, 0, width > 1);
      int u = -1;
      for (int k = 1; k < width; ++k) {
        if (u < 0) u = pool.Take(true);
        ReadByte(pool, Reg(u), a, k, true);
        Emit2(aiOR, r, Reg(u));
      }
    }
    Emit2(aiOR, r, r);
    pool.Release();
    RestoreX(xSaved);
    LongJumpTail(whenTrue ? aiBRNE : aiBREQ, target);
    return;
  }
  if (whenTrue) {
    // Taken as soon as one byte is not zero; the branch reaches the target through the
    // long form like every other jump to a QIR label.
    const std::string skip = NewLocalLabel();
    const std::string jumpLabel = NewLocalLabel();
    for (int k = 0; k < width; ++k) {
      Emit2(aiOR, ByteText(a, k), ByteText(a, k));
      Emit1(aiBRNE, jumpLabel);
    }
    Emit1(aiRJMP, skip);
    EmitLabelRecord(jumpLabel);
    Emit1(aiRJMP, target);
    EmitLabelRecord(skip);
  } else {
    const std::string skip = NewLocalLabel();
    for (int k = 0; k < width; ++k) {
      Emit2(aiOR, ByteText(a, k), ByteText(a, k));
      Emit1(aiBRNE, skip);
    }
    Emit1(aiRJMP, target);
    EmitLabelRecord(skip);
  }
}
