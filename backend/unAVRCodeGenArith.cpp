// Integer arithmetic, logic and shifts, done inline byte by byte: a 2-byte operation is the
// 1-byte one plus byte 1, a 4-byte one adds bytes 2 and 3, so carries run upwards.
#include <algorithm>
#include <charconv>

#include "unAVRCodeGen.h"
#include "AvrInstructionTable.h"
#include "OperandDescriptors.h"

using namespace avr_operand;


std::string TAVRVirtualMachine::RegisterByte(ScratchPool& pool, const TIntermObj* op, int k, int& borrowed,
                                             const std::string& ext) {
  if (!ext.empty() && k >= ValueWidth(op)) return ext;
  if (PlaceOf(op) == Place::Register) return ByteText(op, k);
  if (borrowed < 0) borrowed = pool.Take(true);
  ReadByte(pool, Reg(borrowed), op, k, false);
  return Reg(borrowed);
}

void TAVRVirtualMachine::ReadByteOrExtension(ScratchPool& pool, const std::string& reg, const TIntermObj* op,
                                             int k, const std::string& ext) {
  if (ext.empty() || k < ValueWidth(op)) ReadByte(pool, reg, op, k, false);
  else if (RegisterOfText(reg) != RegisterOfText(ext)) Emit2(aiMOV, reg, ext);
}

std::string TAVRVirtualMachine::ExtensionByte(ScratchPool& pool, const TIntermObj* op, int width) {
  // Byte k of a byte variable would otherwise name the byte after it in memory, or the
  // register after it.
  const Place place = PlaceOf(op);
  if (place != Place::Register && place != Place::Frame && place != Place::Ram && place != Place::Io) return {};
  const int own = ValueWidth(op);
  if (own >= width) return {};
  const std::string ext = Reg(pool.Take(false));
  if (IsSigned(op)) {
    ReadByte(pool, ext, op, own - 1, false);
    Emit1(aiLSL, ext);       // the sign bit into the carry
    Emit2(aiSBC, ext, ext);  // 0 - carry: the sign in every bit
  } else {
    Emit1(aiCLR, ext);
  }
  return ext;
}

// ---------------------------------------------------------------------------------------
// Add

void TAVRVirtualMachine::HandleAdd(Inst& inst, int width) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* a = inst.Src1;
  const TIntermObj* b = inst.Src2;
  // A constant first operand goes second (the sum does not depend on the order), unless
  // the second is the destination, which then adds the constant in place.
  if (IsConstant(a) && !IsConstant(b) && b->Name != d->Name) std::swap(a, b);
  const bool aIsD = a->Name == d->Name;
  const bool bIsD = b->Name == d->Name;
  ScratchPool pool(*this, RegisterMask(d) | RegisterMask(a) | RegisterMask(b));
  std::vector<std::string> dt(static_cast<size_t>(width));
  for (int k = 0; k < width; ++k) dt[size_t(k)] = ByteText(d, k);

  const TIntermObj* addend = b;
  if (aIsD) {
    addend = b;
  } else if (bIsD) {
    addend = a;
  } else {
    const std::string ext = ExtensionByte(pool, a, width);
    for (int k = 0; k < width; ++k) ReadByteOrExtension(pool, dt[size_t(k)], a, k, ext);
  }
  if (IsConstant(addend) && PlaceOf(addend) == Place::Constant) {
    // There is no add-immediate: d + c is d - (-c), byte by byte with the borrow.
    bool high = true;
    for (int k = 0; k < width; ++k) high = high && RegisterOfText(dt[size_t(k)]) >= 16;
    const uint32_t negated = uint32_t(-addend->ConstValue());
    const uint32_t value = uint32_t(addend->ConstValue());
    int t = -1;
    for (int k = 0; k < width; ++k) {
      if (high) {
        Emit2(k == 0 ? aiSUBI : aiSBCI, dt[size_t(k)], Decimal((negated >> (8 * k)) & 0xFF));
      } else {
        if (t < 0) t = pool.Take(true);
        Emit2(aiLDI, Reg(t), Decimal((value >> (8 * k)) & 0xFF));  // LDI keeps the carry
        Emit2(k == 0 ? aiADD : aiADC, dt[size_t(k)], Reg(t));
      }
    }
  } else {
    int t = -1;
    const std::string ext = ExtensionByte(pool, addend, width);
    for (int k = 0; k < width; ++k) {
      const std::string src = RegisterByte(pool, addend, k, t, ext);
      Emit2(k == 0 ? aiADD : aiADC, dt[size_t(k)], src);
    }
  }
  pool.Release();
}

// ---------------------------------------------------------------------------------------
// Subtract

void TAVRVirtualMachine::HandleSub(Inst& inst, int width) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* a = inst.Src1;
  const TIntermObj* b = inst.Src2;
  const bool aIsD = a->Name == d->Name;
  const bool bIsD = !aIsD && b->Name == d->Name;
  const bool bConst = PlaceOf(b) == Place::Constant;
  ScratchPool pool(*this, RegisterMask(d) | RegisterMask(a) | RegisterMask(b));

  // d := a - d would overwrite the subtrahend with a before using it: the difference is
  // built in borrowed registers and copied into the destination.
  std::vector<std::string> work(static_cast<size_t>(width));
  if (bIsD) {
    for (int k = 0; k < width; ++k) work[size_t(k)] = Reg(pool.Take(false));
  } else {
    for (int k = 0; k < width; ++k) work[size_t(k)] = ByteText(d, k);
  }
  bool high = bConst;
  for (int k = 0; k < width && high; ++k) high = RegisterOfText(work[size_t(k)]) >= 16;

  // The interleaved order (copy of byte k right before its subtraction) is kept for a
  // register first operand, whose MOVs leave the carry alone; any other first operand is
  // loaded whole before the chain starts, since loading it may change the flags.
  const bool interleave = !aIsD && PlaceOf(a) == Place::Register && !bIsD;
  const std::string extA = aIsD ? std::string() : ExtensionByte(pool, a, width);
  const std::string extB = bConst ? std::string() : ExtensionByte(pool, b, width);
  if (!aIsD && !interleave) {
    for (int k = 0; k < width; ++k) ReadByteOrExtension(pool, work[size_t(k)], a, k, extA);
  }
  int tb = -1;
  auto subtract = [&](int k) {
    const std::string dk = work[size_t(k)];
    if (bConst && high) {
      Emit2(k == 0 ? aiSUBI : aiSBCI, dk, ByteText(b, k));
    } else if (bConst) {
      if (tb < 0) tb = pool.Take(true);
      Emit2(aiLDI, Reg(tb), ByteText(b, k));
      Emit2(k == 0 ? aiSUB : aiSBC, dk, Reg(tb));
    } else {
      const std::string bk = RegisterByte(pool, b, k, tb, extB);
      Emit2(k == 0 ? aiSUB : aiSBC, dk, bk);
    }
  };
  // MOV leaves the carry alone.
  auto copyA = [&](int k) { ReadByteOrExtension(pool, work[size_t(k)], a, k, extA); };
  for (int k = 0; k < std::min(width, 2); ++k) {
    if (interleave) copyA(k);
    subtract(k);
  }
  if (width > 2) {
    if (interleave) {
      copyA(2);
      copyA(3);
    }
    subtract(2);
    subtract(3);
  }
  if (bIsD) {
    for (int k = 0; k < width; ++k) Emit2(aiMOV, ByteText(d, k), work[size_t(k)]);
  }
  pool.Release();
}

// ---------------------------------------------------------------------------------------
// And, or

void TAVRVirtualMachine::HandleLogic(Inst& inst, int width, int op) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* a = inst.Src1;
  const TIntermObj* b = inst.Src2;
  const bool aIsD = a->Name == d->Name;
  const bool bIsD = b->Name == d->Name;
  const bool bConst = PlaceOf(b) == Place::Constant;
  const int regOp = op == qoAnd ? aiAND : aiOR;
  const int immOp = op == qoAnd ? aiANDI : aiORI;
  ScratchPool pool(*this, RegisterMask(d) | RegisterMask(a) | RegisterMask(b));
  int tb = -1;
  const std::string extA = aIsD ? std::string() : ExtensionByte(pool, a, width);
  const std::string extB = bConst || bIsD ? std::string() : ExtensionByte(pool, b, width);

  auto copy = [&](int k) {
    if (bConst) {
      if (!aIsD) ReadByteOrExtension(pool, ByteText(d, k), a, k, extA);
    } else if (!aIsD && !bIsD) {
      ReadByteOrExtension(pool, ByteText(d, k), a, k, extA);
    }
  };
  auto combine = [&](int k) {
    const std::string dk = ByteText(d, k);
    if (bConst) {
      if (RegisterOfText(dk) >= 16) {
        Emit2(immOp, dk, ByteText(b, k));
      } else {
        if (tb < 0) tb = pool.Take(true);
        Emit2(aiLDI, Reg(tb), ByteText(b, k));
        Emit2(regOp, dk, Reg(tb));
      }
    } else if (bIsD && !aIsD) {
      Emit2(regOp, ByteText(b, k), RegisterByte(pool, a, k, tb, extA));
    } else {
      Emit2(regOp, dk, RegisterByte(pool, b, k, tb, extB));
    }
  };
  for (int k = 0; k < std::min(width, 2); ++k) {
    copy(k);
    combine(k);
  }
  if (width > 2) {
    copy(2);
    copy(3);
    combine(2);
    combine(3);
  }
  pool.Release();
}

// ---------------------------------------------------------------------------------------
// Xor

void TAVRVirtualMachine::HandleXor(Inst& inst, int width) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* a = inst.Src1;
  const TIntermObj* b = inst.Src2;
  const bool aIsD = a->Name == d->Name;
  const bool bIsD = b->Name == d->Name;
  ScratchPool pool(*this, RegisterMask(d) | RegisterMask(a) | RegisterMask(b));
  int tb = -1;
  // A constant counts at its full width (its value bytes carry the extension).
  const int aw = PlaceOf(a) == Place::Constant ? 4 : ValueWidth(a);
  const int bw = PlaceOf(b) == Place::Constant ? 4 : ValueWidth(b);

  // EOR has no immediate form: a constant (or memory) operand goes through a register.
  auto eorByte = [&](int k) {
    if (!aIsD) {
      if (bIsD) {
        Emit2(aiEOR, ByteText(b, k), RegisterByte(pool, a, k, tb));
      } else {
        ReadByte(pool, ByteText(d, k), a, k, false);
        Emit2(aiEOR, ByteText(d, k), RegisterByte(pool, b, k, tb));
      }
    } else {
      Emit2(aiEOR, ByteText(a, k), RegisterByte(pool, b, k, tb));
    }
  };
  // Byte k when only one operand reaches it: the other's byte is 0.
  auto copyFrom = [&](const TIntermObj* op, int k) {
    if (op->Name != d->Name) ReadByte(pool, ByteText(d, k), op, k, false);
  };
  eorByte(0);
  if (width >= 2) {
    if (aw <= 1 && bw <= 1) Emit1(aiCLR, ByteText(d, 1));
    else if (bw <= 1) copyFrom(a, 1);
    else if (aw <= 1) copyFrom(b, 1);
    else eorByte(1);
  }
  if (width == 4) {
    if (aw <= 2 && bw <= 2) {
      Emit1(aiCLR, ByteText(d, 2));
      Emit1(aiCLR, ByteText(d, 3));
    } else if (bw <= 2) {
      copyFrom(a, 2);
      copyFrom(a, 3);
    } else if (aw <= 2) {
      copyFrom(b, 2);
      copyFrom(b, 3);
    } else {
      eorByte(2);
      eorByte(3);
    }
  }
  pool.Release();
}

// ---------------------------------------------------------------------------------------
// Not

void TAVRVirtualMachine::HandleNot(Inst& inst, int width) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* a = inst.Src1;
  const bool aIsD = a->Name == d->Name;
  const int aw = PlaceOf(a) == Place::Constant ? 4 : ValueWidth(a);
  ScratchPool pool(*this, RegisterMask(d) | RegisterMask(a));
  auto complement = [&](int k) {
    if (!aIsD) ReadByte(pool, ByteText(d, k), a, k, false);
    Emit1(aiCOM, ByteText(d, k));
  };
  // The complement of a zero-extended byte is all ones.
  auto ones = [&](int k) {
    const std::string dk = ByteText(d, k);
    if (RegisterOfText(dk) >= 16) {
      Emit1(aiSER, dk);
    } else {
      Emit1(aiCLR, dk);
      Emit1(aiCOM, dk);
    }
  };
  complement(0);
  if (width >= 2) {
    if (aw <= 1) ones(1);
    else complement(1);
  }
  if (width == 4) {
    if (aw <= 2) {
      ones(2);
      ones(3);
    } else {
      if (!aIsD) {
        ReadByte(pool, ByteText(d, 2), a, 2, false);
        ReadByte(pool, ByteText(d, 3), a, 3, false);
      }
      Emit1(aiCOM, ByteText(d, 2));
      Emit1(aiCOM, ByteText(d, 3));
    }
  }
  pool.Release();
}

// ---------------------------------------------------------------------------------------
// Shifts

void TAVRVirtualMachine::ShiftSteps(const std::vector<std::string>& bytes, bool left, bool arithmetic) {
  const size_t n = bytes.size();
  if (left) {
    Emit1(aiLSL, bytes[0]);
    for (size_t k = 1; k < n; ++k) Emit1(aiROL, bytes[k]);
    return;
  }
  if (arithmetic) {
    // The sign bit goes into the carry first, so ROR shifts it back in at the top.
    Emit0(aiCLC);
    Emit2(aiSBRC, bytes[n - 1], "7");
    Emit0(aiSEC);
    for (size_t k = n; k-- > 0;) Emit1(aiROR, bytes[k]);
    return;
  }
  Emit1(aiLSR, bytes[n - 1]);
  for (size_t k = n - 1; k-- > 0;) Emit1(aiROR, bytes[k]);
}

void TAVRVirtualMachine::HandleShift(Inst& inst, bool left) {
  const TIntermObj* c = inst.Src2;
  if (PlaceOf(c) == Place::Constant) {
    int64_t v = c->ConstValue();
    if (v < 0 || v > 255) v = 255;  // every bit is shifted out long before
    ShiftByCount(inst.Dest, inst.Src1, nullptr, int(v), left);
  } else {
    ShiftByCount(inst.Dest, inst.Src1, c, -1, left);
  }
}

// A count wider than a byte holds more than its low byte says: any bit set above the low
// byte makes it at least `bits`, which shifts every bit out. The loop register `reg` then
// counts `bits` steps instead of the low byte's. Each upper byte is tested where it is
// (OR of a register with itself changes nothing but the flags).
void TAVRVirtualMachine::LimitWideShiftCount(ScratchPool& pool, const TIntermObj* count, const std::string& reg,
                                             int bits) {
  const int cw = ValueWidth(count);
  if (cw < 2) return;
  const std::string wide = cw > 2 ? NewLocalLabel() : std::string();
  const std::string small = NewLocalLabel();
  for (int k = 1; k < cw; ++k) {
    std::string byte = ByteText(count, k);
    if (PlaceOf(count) != Place::Register) {
      byte = Reg(pool.Shared());
      ReadByte(pool, byte, count, k, false);
    }
    Emit2(aiOR, byte, byte);
    if (k + 1 < cw) Emit1(aiBRNE, wide);
    else Emit1(aiBREQ, small);
  }
  if (!wide.empty()) EmitLabelRecord(wide);
  Emit2(aiLDI, reg, Decimal(bits));
  EmitLabelRecord(small);
}

// dest := src shifted by a constant (countValue >= 0) or by the value of `count`.
void TAVRVirtualMachine::ShiftByCount(const TIntermObj* dest, const TIntermObj* src, const TIntermObj* count,
                                      int countValue, bool left) {
  const int dw = ValueWidth(dest);
  const int sw = ValueWidth(src);
  // A source narrower than the destination is first extended into it (by its own sign),
  // and the shift then works in the destination's type: (-70) shr 16 into a dword is
  // $0000FFFF, while a short shifted into a short keeps its sign.
  const bool arithmetic = !left && (sw < dw ? IsSigned(dest) : IsSigned(src));
  const bool loop = countValue < 0 || countValue > 2;
  std::string loopLabel, doneLabel;
  if (loop && countValue != 0) {
    loopLabel = NewLocalLabel();
    doneLabel = NewLocalLabel();
  }
  // A right shift into a narrower destination needs the source's upper bytes, and a
  // destination in memory cannot be shifted: both work in borrowed registers.
  const bool narrowRight = !left && dw < sw;
  const bool inPlace = !narrowRight && PlaceOf(dest) == Place::Register;
  const int width = narrowRight ? sw : dw;
  ScratchPool pool(*this, RegisterMask(dest) | RegisterMask(src) | RegisterMask(count) |
                              (1u << 26) | (1u << 27));
  std::vector<std::string> work(static_cast<size_t>(width));
  if (inPlace) {
    for (int k = 0; k < width; ++k) work[size_t(k)] = ByteText(dest, k);
    if (dest->Name != src->Name || dest->Size != src->Size) MoveWidth(dest, src, width);
  } else {
    for (int k = 0; k < width; ++k) work[size_t(k)] = Reg(pool.Take(false));
    // The borrowed registers need not be consecutive: load them byte by byte.
    const bool xSaved = PrepareX(src->Parent() ? src : nullptr, 0);
    const int copies = std::min(width, sw);
    for (int k = 0; k < copies; ++k) ReadByte(pool, work[size_t(k)], src, k, sw > 1);
    RestoreX(xSaved);
    for (int k = copies; k < width; ++k) {
      Emit1(aiCLR, work[size_t(k)]);
      if (IsSigned(src) && PlaceOf(src) != Place::Constant) {
        Emit2(aiSBRC, work[size_t(copies - 1)], "7");
        Emit1(aiCOM, work[size_t(k)]);
      } else if (PlaceOf(src) == Place::Constant && src->ConstValue() < 0) {
        Emit1(aiCOM, work[size_t(k)]);
      }
    }
  }
  if (!loop) {
    for (int i = 0; i < countValue; ++i) ShiftSteps(work, left, arithmetic);
  } else if (countValue != 0) {
    // The count goes into a register of its own: the loop counts it down, and the count
    // operand itself stays as it was.
    const int t = pool.Take(true);
    if (count) {
      ReadByte(pool, Reg(t), count, 0, false);
      LimitWideShiftCount(pool, count, Reg(t), 8 * width);
    } else {
      Emit2(aiLDI, Reg(t), Decimal(countValue));
    }
    EmitLabelRecord(loopLabel);
    Emit2(aiOR, Reg(t), Reg(t));
    Emit1(aiBREQ, doneLabel);
    ShiftSteps(work, left, arithmetic);
    Emit1(aiDEC, Reg(t));
    Emit1(aiRJMP, loopLabel);
    EmitLabelRecord(doneLabel);
  }
  if (!inPlace) {
    const bool xSaved = PrepareX(dest->Parent() ? dest : nullptr, 0);
    for (int k = 0; k < dw; ++k) WriteByte(dest, k, work[size_t(k)], dest->Size > 1);
    RestoreX(xSaved);
  }
  pool.Release();
}
