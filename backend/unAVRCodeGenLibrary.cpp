// The operations left to run-time routines: integer multiply, divide and modulo, real
// arithmetic and the conversions between real and integer. Operands go into R16.. and
// R20.., the routine is called, the result comes back from fixed registers; the contract of
// each routine is written down in docs/runtime-abi.md.
#include <algorithm>
#include <cmath>

#include "unAVRCodeGen.h"
#include "AvrInstructionTable.h"
#include "OperandDescriptors.h"

using namespace avr_operand;

namespace {

bool IsRealType(int typeCode) { return typeCode == 6 || typeCode == otReal; }

// Both operands are one value: the same place, read once (a volatile place may change
// between two reads).
bool SameValue(const TIntermObj* a, const TIntermObj* b) {
  return a->Name == b->Name && a->Parent() == b->Parent() && !a->IsVolatile() && !b->IsVolatile();
}

}  // namespace

bool TAVRVirtualMachine::IsValueConstant(const TIntermObj* op, int64_t value) {
  return op && PlaceOf(op) == Place::Constant && !IsRealType(op->TypeCode) && op->ConstValue() == value;
}

namespace {

// The value of a constant operand (IsRealConstant holds) as a real.
double RealConstantValue(const TIntermObj* op) {
  return IsRealType(op->TypeCode) ? FloatConstantValue(*op) : double(op->ConstValue());
}

}  // namespace

bool TAVRVirtualMachine::IsRealConstant(const TIntermObj* op, double value) {
  if (!op || PlaceOf(op) != Place::Constant) return false;
  if (IsRealType(op->TypeCode)) return FloatConstantValue(*op) == value;
  return double(op->ConstValue()) == value;
}

// ---------------------------------------------------------------------------------------
// Operand loading

void TAVRVirtualMachine::LoadGroup(const TIntermObj* op, int firstRegister, int width) {
  const Place p = PlaceOf(op);
  if (p == Place::Register && RegisterNumber(op, 0) == firstRegister && ValueWidth(op) >= width) return;
  const bool wholeConstant = p == Place::Constant || p == Place::AddrRam || p == Place::AddrRoutine;
  const int copies = wholeConstant ? width : std::min(width, ValueWidth(op));
  const bool xSaved = PrepareX(op->Parent() ? op : nullptr, 0);
  ScratchPool pool(*this, 0xFFFFFFFFu);
  if (p == Place::AddrProgram) {
    TIntermObj group;
    group.Name = Reg(firstRegister);
    group.ScopeClass = skTemporary;
    group.Size = width;
    LoadAddressConstant(pool, &group, op, width);
  } else {
    // A source just below the group is copied from the top down, so no byte is
    // overwritten before it is read.
    const int base = RegisterNumber(op, 0);
    const bool downwards = p == Place::Register && base >= 0 && base < firstRegister && base + copies > firstRegister;
    for (int i = 0; i < copies; ++i) {
      const int k = downwards ? copies - 1 - i : i;
      ReadByte(pool, Reg(firstRegister + k), op, k, copies > 1);
    }
  }
  pool.Release();
  RestoreX(xSaved);
  if (copies < width && !wholeConstant && p != Place::AddrProgram) {
    // Extension by the operand's own signedness, inside the group.
    const std::string top = Reg(firstRegister + copies - 1);
    const std::string ext = Reg(firstRegister + copies);
    Emit1(aiCLR, ext);
    if (IsSigned(op)) {
      Emit2(aiSBRC, top, "7");
      Emit1(aiCOM, ext);
    }
    for (int k = copies + 1; k < width; ++k) {
      if (IsSigned(op)) Emit2(aiMOV, Reg(firstRegister + k), ext);
      else Emit1(aiCLR, Reg(firstRegister + k));
    }
  }
}

void TAVRVirtualMachine::LoadOperandPair(const TIntermObj* a, const TIntermObj* b, int width, bool mayExchange) {
  auto at = [](const TIntermObj* op, int r) {
    return PlaceOf(op) == Place::Register && RegisterNumber(op, 0) == r;
  };
  if (mayExchange && (at(b, 16) || at(a, 20))) std::swap(a, b);
  uint32_t g1 = 0, g2 = 0;
  for (int k = 0; k < width; ++k) g1 |= 1u << (16 + k), g2 |= 1u << (20 + k);
  const bool bHitsG1 = RegisterMask(b) & g1;
  const bool aHitsG2 = RegisterMask(a) & g2;
  if (!bHitsG1) {
    LoadGroup(a, 16, width);
    LoadGroup(b, 20, width);
  } else if (!aHitsG2) {
    LoadGroup(b, 20, width);
    LoadGroup(a, 16, width);
  } else if (at(a, 20) && at(b, 16) && ValueWidth(a) == width && ValueWidth(b) == width) {
    // The two groups exchanged through the stack.
    for (int k = 0; k < width; ++k) Emit1(aiPUSH, Reg(20 + k));
    for (int k = 0; k < width; ++k) Emit2(aiMOV, Reg(20 + k), Reg(16 + k));
    for (int k = width - 1; k >= 0; --k) Emit1(aiPOP, Reg(16 + k));
  } else {
    // Both in each other's way: the second operand waits on the stack.
    const int bw = std::min(width, ValueWidth(b));
    for (int k = 0; k < bw; ++k) Emit1(aiPUSH, ByteText(b, k));
    LoadGroup(a, 16, width);
    for (int k = bw - 1; k >= 0; --k) Emit1(aiPOP, Reg(20 + k));
    TIntermObj parked;
    parked.Name = "R20";
    parked.ScopeClass = skTemporary;
    parked.Size = bw;
    parked.TypeCode = b->TypeCode;
    parked.Descriptor = b->Descriptor;
    LoadGroup(&parked, 20, width);
  }
}

// ---------------------------------------------------------------------------------------
// Multiply, divide, modulo

void TAVRVirtualMachine::HandleMultiply(Inst& inst, int width) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* a = inst.Src1;
  const TIntermObj* b = inst.Src2;
  if (IsValueConstant(a, 1)) return DeliverOperand(d, b);
  if (IsValueConstant(b, 1)) return DeliverOperand(d, a);
  if (IsValueConstant(a, 0) || IsValueConstant(b, 0)) return DeliverOperand(d, NewConstant(0));
  if (PlaceOf(a) == Place::Constant && PlaceOf(b) != Place::Constant) std::swap(a, b);
  const bool isSigned = MakesOperationSigned(a) || MakesOperationSigned(b);
  if (PlaceOf(b) == Place::Constant && ValueWidth(d) == width) {
    const int k = PowerOfTwoExponent(b->ConstValue());
    if (k >= 1) {
      // A product by 2^k is a left shift, for signed and unsigned factors alike.
      ShiftByCount(d, a, nullptr, k, true);
      return;
    }
  }
  LoadOperandPair(a, b, width, true);
  if (HardwareMultiplier) CallRoutine(width == 1 ? "math_mpy8_hw" : width == 2 ? "math_mpy16_hw" : "math_mpy32_hw");
  else if (width == 1) CallRoutine(isSigned ? "math_mpy8s" : "math_mpy8u");
  else if (width == 2) CallRoutine(isSigned ? "math_mpy16s" : "math_mpy16u");
  else CallRoutine("math_mpy32s");
  DeliverRegisters(d, 20, width, isSigned);
}

void TAVRVirtualMachine::HandleDivide(Inst& inst, int width, bool modulo) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* a = inst.Src1;
  const TIntermObj* b = inst.Src2;
  if (modulo) {
    // x mod 1, 0 mod x and x mod x are all 0.
    if (IsValueConstant(b, 1) || IsValueConstant(a, 0) || SameValue(a, b)) {
      return DeliverOperand(d, NewConstant(0));
    }
  } else {
    if (IsValueConstant(b, 1) || IsValueConstant(a, 0)) return DeliverOperand(d, a);
    if (SameValue(a, b)) return DeliverOperand(d, NewConstant(1));
  }
  const bool isSigned = MakesOperationSigned(a) || MakesOperationSigned(b);
  if (!modulo && !MakesOperationSigned(a) && PlaceOf(b) == Place::Constant && ValueWidth(d) == width) {
    // Only a dividend that cannot be negative may be shifted: -7 div 2 is -3, while an
    // arithmetic shift would give -4.
    const int k = PowerOfTwoExponent(b->ConstValue());
    if (k >= 1) {
      ShiftByCount(d, a, nullptr, k, false);
      return;
    }
  }
  LoadOperandPair(a, b, width, false);
  const std::string suffix = isSigned ? "s" : "u";
  if (width == 1) CallRoutine("math_div8" + suffix);
  else if (width == 2) CallRoutine("math_div16" + suffix);
  else CallRoutine("math_div32" + suffix);
  DeliverRegisters(d, modulo ? 12 : 16, width, isSigned);
}

// ---------------------------------------------------------------------------------------
// Real arithmetic

void TAVRVirtualMachine::HandleRealArithmetic(Inst& inst, int op) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* a = inst.Src1;
  const TIntermObj* b = inst.Src2;
  // An integer constant that reached a real operation is converted here, once.
  auto asReal = [&](const TIntermObj* x) -> const TIntermObj* {
    if (PlaceOf(x) == Place::Constant && !IsRealType(x->TypeCode)) return NewRealConstant(double(x->ConstValue()));
    return x;
  };
  a = asReal(a);
  b = asReal(b);
  // Only the identities that hold for every IEEE value, infinities, NaNs and signed zeros
  // included: x - (+0), x * 1, 1 * x and x / 1 are x. x - x, x / x, 0 * x and 0 / x are not
  // constants (an infinity or a NaN gives a NaN), and x + 0 is not x for x = -0.
  switch (op) {
    case qoAdd:
      break;
    case qoSub:
      if (IsRealConstant(b, 0.0) && !std::signbit(RealConstantValue(b))) return DeliverOperand(d, a);
      break;
    case qoMul:
      if (IsRealConstant(a, 1.0)) return DeliverOperand(d, b);
      if (IsRealConstant(b, 1.0)) return DeliverOperand(d, a);
      break;
    case qoDiv:
      if (IsRealConstant(b, 1.0)) return DeliverOperand(d, a);
      break;
    default:
      return;
  }
  const bool ordered = op == qoSub || op == qoDiv;
  LoadOperandPair(a, b, 4, !ordered);
  switch (op) {
    case qoAdd: CallRoutine("math_double_float_fpadd1"); break;
    case qoSub: CallRoutine("math_double_float_fpsub1"); break;
    case qoMul: CallRoutine("math_double_float_fpmul1"); break;
    default: CallRoutine("math_double_float_fpdiv1"); break;
  }
  DeliverRegisters(d, 16, 4, false);
}

// ---------------------------------------------------------------------------------------
// Type casts between real and integer

void TAVRVirtualMachine::HandleTypeCast(Inst& inst) {
  TIntermObj* d = inst.Dest;
  TIntermObj* s = inst.Src1;
  const bool toReal = IsRealType(d->TypeCode);
  const bool fromReal = IsRealType(s->TypeCode);
  if (toReal == fromReal) {
    // Between integer types (or real to real) a cast is a move, widened by the source's
    // signedness.
    GenerateMove(d, s);
    return;
  }
  if (fromReal) {
    if (PlaceOf(s) == Place::Constant) {
      // Truncated toward zero at compile time, saturated like the routine.
      double v = std::trunc(FloatConstantValue(*s));
      if (std::isnan(v)) v = 0;
      v = std::clamp(v, double(INT32_MIN), double(INT32_MAX));
      return DeliverOperand(d, NewConstant(int64_t(v)));
    }
    LoadGroup(s, 16, 4);
    CallRoutine("math_double_float_fpint");
    DeliverRegisters(d, 16, 4, true);
    return;
  }
  if (PlaceOf(s) == Place::Constant) {
    const double v = IsSigned(s) ? double(s->ConstValue()) : double(uint32_t(s->ConstValue()));
    return DeliverOperand(d, NewRealConstant(v));
  }
  LoadGroup(s, 16, 4);
  // A dword from 2^31 up is no longint: it has a routine of its own. Narrower unsigned
  // sources are widened with zeros and convert exactly as longints.
  const bool dword = !IsSigned(s) && ValueWidth(s) >= 4;
  CallRoutine(dword ? "math_double_float_dword2fp" : "math_double_float_long2fp");
  DeliverRegisters(d, 16, 4, false);
}
