// Moves, loads, stores, address and byte operations, push and pop, nibble swap, program-
// memory loads and block copies.
#include <algorithm>
#include <charconv>

#include "unAVRCodeGen.h"
#include "AvrInstructionTable.h"
#include "OperandDescriptors.h"
#include "Paths.h"

using namespace avr_operand;

// ---------------------------------------------------------------------------------------
// Borrowed registers

int TAVRVirtualMachine::ScratchPool::Take(bool high) {
  uint32_t busy = exclude_;
  for (int r : taken_) busy |= 1u << r;
  // R26..R31 are the pointer pairs; the allocator's high registers come first.
  for (int r = 16; r <= 25; ++r) {
    if (!(busy & (1u << r))) {
      taken_.push_back(r);
      vm_.Emit1(aiPUSH, Reg(r));
      return r;
    }
  }
  if (!high) {
    for (int r = 0; r <= 15; ++r) {
      if (!(busy & (1u << r))) {
        taken_.push_back(r);
        vm_.Emit1(aiPUSH, Reg(r));
        return r;
      }
    }
  }
  throw ECodeGenError("no register left to borrow");
}

void TAVRVirtualMachine::ScratchPool::Release() {
  while (!taken_.empty()) {
    vm_.Emit1(aiPOP, Reg(taken_.back()));
    taken_.pop_back();
  }
  shared_ = -1;
}

// ---------------------------------------------------------------------------------------
// Operand places

// ---------------------------------------------------------------------------------------
// Byte transfers

void TAVRVirtualMachine::ReadByte(ScratchPool& pool, const std::string& reg, const TIntermObj* src,
                                  int k, bool postIncrement) {
  const int rn = RegisterOfText(reg);
  auto immediate = [&](const std::string& text, bool zero) {
    if (rn >= 16) {
      Emit2(aiLDI, reg, text);
    } else if (zero) {
      Emit1(aiCLR, reg);
    } else {
      // LDI reaches only R16..R31.
      const int t = pool.Shared();
      Emit2(aiLDI, Reg(t), text);
      Emit2(aiMOV, reg, Reg(t));
    }
  };
  switch (PlaceOf(src)) {
    case Place::Register: {
      const std::string s = ByteText(src, k);
      if (RegisterOfText(s) != rn) Emit2(aiMOV, reg, s);
      break;
    }
    case Place::Frame:
      FrameAccess(aiLDD, src, k, reg);
      break;
    case Place::Indirect:
      Emit2(aiLD, reg, postIncrement ? "X+" : "X");
      break;
    case Place::Constant:
      immediate(ByteText(src, k), src->ValueBytes[size_t(k & 3)] == 0);
      break;
    case Place::AddrRam:
    case Place::AddrRoutine: {
      const std::string text = ByteText(src, k);
      immediate(text, text == "0");
      break;
    }
    case Place::AddrProgram:
      throw ECodeGenError("program-memory address of " + src->Name + " used as a byte");
    case Place::Io:
      Emit2(aiIN, reg, ByteText(src, k));
      break;
    case Place::Ram:
      Emit2(aiLDS, reg, ByteText(src, k));
      break;
  }
}

void TAVRVirtualMachine::WriteByte(const TIntermObj* dest, int k, const std::string& reg, bool postIncrement) {
  switch (PlaceOf(dest)) {
    case Place::Register: {
      const std::string d = ByteText(dest, k);
      if (RegisterOfText(d) != RegisterOfText(reg)) Emit2(aiMOV, d, reg);
      break;
    }
    case Place::Frame:
      FrameAccess(aiSTD, dest, k, reg);
      break;
    case Place::Indirect:
      Emit2(aiST, postIncrement ? "X+" : "X", reg);
      break;
    case Place::Io:
      Emit2(aiOUT, ByteText(dest, k), reg);
      break;
    case Place::Ram:
      Emit2(aiSTS, ByteText(dest, k), reg);
      break;
    default:
      throw ECodeGenError("store into the constant " + dest->Name);
  }
}

void TAVRVirtualMachine::TransferByte(ScratchPool& pool, const TIntermObj* dest, int kd, const TIntermObj* src,
                                      int ks, bool postIncrement) {
  const Place pd = PlaceOf(dest);
  const Place ps = PlaceOf(src);
  if (pd == Place::Register) {
    ReadByte(pool, ByteText(dest, kd), src, ks, postIncrement);
  } else if (ps == Place::Register) {
    WriteByte(dest, kd, ByteText(src, ks), postIncrement);
  } else {
    if (pd == Place::Indirect && ps == Place::Indirect) {
      throw ECodeGenError("move between two indirect operands");
    }
    // Memory to memory, or a constant to memory: through a borrowed register.
    const int t = pool.Shared();
    ReadByte(pool, Reg(t), src, ks, postIncrement);
    WriteByte(dest, kd, Reg(t), postIncrement);
  }
}

void TAVRVirtualMachine::WidenBytes(ScratchPool& pool, const TIntermObj* dest, const TIntermObj* src, int from,
                                    int to) {
  if (from < 1 || to <= from) return;
  const bool destReg = PlaceOf(dest) == Place::Register;
  const bool postInc = dest->Size > 1;
  const Place ps = PlaceOf(src);
  if (ps == Place::Constant || ps == Place::AddrRam || ps == Place::AddrRoutine) {
    const bool negative = src->ConstValue() < 0;
    if (destReg) {
      for (int k = from; k < to; ++k) {
        const std::string d = ByteText(dest, k);
        if (!negative) {
          Emit1(aiCLR, d);
        } else if (RegisterOfText(d) >= 16) {
          Emit1(aiSER, d);
        } else {
          Emit1(aiCLR, d);
          Emit1(aiCOM, d);
        }
      }
    } else {
      const int t = pool.Take(true);
      Emit1(negative ? aiSER : aiCLR, Reg(t));
      for (int k = from; k < to; ++k) WriteByte(dest, k, Reg(t), postInc);
    }
    return;
  }
  const bool sign = IsSigned(src);
  if (destReg) {
    const std::string ext = ByteText(dest, from);
    Emit1(aiCLR, ext);
    if (sign) {
      Emit2(aiSBRC, ByteText(dest, from - 1), "7");
      Emit1(aiCOM, ext);
    }
    for (int k = from + 1; k < to; ++k) {
      if (sign) Emit2(aiMOV, ByteText(dest, k), ext);
      else Emit1(aiCLR, ByteText(dest, k));
    }
    return;
  }
  // A memory destination: the extension byte is made in a borrowed register.
  const int t = pool.Take(false);
  const std::string ext = Reg(t);
  if (!sign) {
    Emit1(aiCLR, ext);
  } else if (ps == Place::Register) {
    Emit1(aiCLR, ext);
    Emit2(aiSBRC, ByteText(src, from - 1), "7");
    Emit1(aiCOM, ext);
  } else {
    // Read the top byte back from wherever it can be read again, then smear its sign.
    ReadByte(pool, ext, PlaceOf(dest) == Place::Indirect ? src : dest, from - 1, false);
    Emit1(aiLSL, ext);
    Emit2(aiSBC, ext, ext);
  }
  for (int k = from; k < to; ++k) WriteByte(dest, k, ext, postInc);
}

bool TAVRVirtualMachine::PrepareX(const TIntermObj* indirect, uint32_t destMask) {
  const TIntermObj* pointer = indirect ? indirect->Parent() : nullptr;
  if (!pointer || platform::SameText(pointer->Name, "R26")) return false;
  if (pointer->Parent()) throw ECodeGenError("pointer " + pointer->Name + " is itself indirect");
  // X is loaded here; keep the caller's X unless the destination overwrites it anyway.
  const bool save = !(destMask & ((1u << 26) | (1u << 27)));
  if (save) {
    Emit1(aiPUSH, "R26");
    Emit1(aiPUSH, "R27");
  }
  ScratchPool pool(*this, (1u << 26) | (1u << 27));
  ReadByte(pool, "R26", pointer, 0, false);
  ReadByte(pool, "R27", pointer, 1, false);
  pool.Release();
  return save;
}

void TAVRVirtualMachine::RestoreX(bool saved) {
  if (!saved) return;
  Emit1(aiPOP, "R27");
  Emit1(aiPOP, "R26");
}

void TAVRVirtualMachine::LoadAddressConstant(ScratchPool& pool, const TIntermObj* dest, const TIntermObj* src,
                                             int width) {
  const TIntermObj* target = AddressTarget(src);
  const std::string& name = target->Name;
  // Work in the destination's registers when LDI reaches them, else in borrowed ones.
  std::vector<std::string> work;
  bool direct = PlaceOf(dest) == Place::Register;
  for (int k = 0; direct && k < width; ++k) direct = RegisterNumber(dest, k) >= 16;
  for (int k = 0; k < width; ++k) work.push_back(direct ? ByteText(dest, k) : Reg(pool.Take(true)));
  LoadProgramAddress(work, name);
  if (!direct) {
    for (int k = 0; k < width; ++k) WriteByte(dest, k, work[size_t(k)], dest->Size > 1);
  }
}

void TAVRVirtualMachine::LoadProgramAddress(const std::vector<std::string>& regs, const std::string& name) {
  const std::size_t width = regs.size();
  Emit2(aiLDI, regs[0], "@" + name);
  if (width > 1) Emit2(aiLDI, regs[1], "@@" + name);
  for (std::size_t k = 2; k < width; ++k) {
    // Word addresses reach 17 bits on chips with 256 KB of flash.
    if (k == 2 && ProgramMemoryReach != ProgramReach::Near) Emit2(aiLDI, regs[k], "@@@" + name);
    else Emit1(aiCLR, regs[k]);
  }
  // Program memory is addressed in words; LPM and ELPM want the byte address.
  Emit1(aiLSL, regs[0]);
  for (std::size_t k = 1; k < width; ++k) Emit1(aiROL, regs[k]);
}

void TAVRVirtualMachine::StoreWordHighFirst(ScratchPool& pool, const TIntermObj* dest, const TIntermObj* src) {
  const Place ps = PlaceOf(src);
  const int srcBytes = (ps == Place::AddrRam || ps == Place::AddrRoutine) ? 2 : ValueWidth(src);
  std::string lo, hi;
  if (ps == Place::Register && srcBytes >= 2) {
    lo = ByteText(src, 0);
    hi = ByteText(src, 1);
  } else {
    lo = Reg(pool.Take(true));
    hi = Reg(pool.Take(true));
    ReadByte(pool, lo, src, 0, src->Size > 1);
    if (srcBytes >= 2) {
      ReadByte(pool, hi, src, 1, src->Size > 1);
    } else if (ps == Place::Constant) {
      Emit2(aiLDI, hi, src->ConstValue() < 0 ? "255" : "0");
    } else {
      Emit1(aiCLR, hi);
      if (IsSigned(src)) {
        Emit2(aiSBRC, lo, "7");
        Emit1(aiCOM, hi);
      }
    }
  }
  WriteByte(dest, 1, hi, false);
  WriteByte(dest, 0, lo, false);
}

void TAVRVirtualMachine::MoveWidth(const TIntermObj* dest, const TIntermObj* src, int width) {
  if (width <= 0) return;
  const Place ps = PlaceOf(src);
  const bool addressConst = ps == Place::AddrRam || ps == Place::AddrRoutine;
  const int srcBytes = addressConst ? 4 : ValueWidth(src);
  // The same name is the same place, unless two indirect operands go through different
  // pointers.
  const bool sameName = dest->Name == src->Name && dest->Parent() == src->Parent();
  if (sameName && srcBytes >= width) return;
  const bool xSaved = PrepareX(dest->Parent() ? dest : (src->Parent() ? src : nullptr), RegisterMask(dest, width));
  ScratchPool pool(*this, RegisterMask(dest, width) | RegisterMask(src) | (1u << 26) | (1u << 27));
  if (ps == Place::AddrProgram) {
    LoadAddressConstant(pool, dest, src, width);
  } else if (HighByteFirst(dest, width) && !sameName) {
    StoreWordHighFirst(pool, dest, src);
  } else {
    const bool postInc = dest->Size > 1;
    if (!sameName) {
      const int copies = std::min(width, srcBytes);
      // Variables placed on fixed addresses may share bytes: where the destination starts
      // inside the source, a copy from the low byte up would read bytes it has already
      // stored, so it goes from the top byte down.
      const bool direct = (PlaceOf(dest) == Place::Ram || PlaceOf(dest) == Place::Io) &&
                          (ps == Place::Ram || ps == Place::Io);
      const bool downward = direct && dest->Address >= 0 && src->Address >= 0 &&
                            dest->Address > src->Address && dest->Address < src->Address + copies;
      for (int i = 0; i < copies; ++i) {
        const int k = downward ? copies - 1 - i : i;
        TransferByte(pool, dest, k, src, k, postInc);
      }
    }
    if (srcBytes < width) WidenBytes(pool, dest, src, srcBytes, width);
  }
  pool.Release();
  RestoreX(xSaved);
}

void TAVRVirtualMachine::MoveToScratch(const TIntermObj* operand, int size) {
  if (!operand || size <= 0) return;
  ScratchOperand->Size = size;
  ScratchOperand->TypeCode = size == 1 ? otByte : size == 2 ? otWord : otDword;
  MoveWidth(ScratchOperand.get(), operand, size >= 3 ? 4 : size);
}

// ---------------------------------------------------------------------------------------
// Move

void TAVRVirtualMachine::HandleMove(Inst& inst) {
  TIntermObj* d = inst.Dest;
  const int member = MoveMemberWidth(d);
  const bool tagged = inst.IntArg == otArray || inst.IntArg == 20;
  if (member < 0 || (tagged && (d->Parent() || d->TypeCode == otArray))) {
    HandleBlockMove(inst);
    return;
  }
  MoveWidth(d, inst.Src1, member);
}

bool TAVRVirtualMachine::NextReloadsFromR0(const TIntermObj* dest) const {
  const TinstQIR* n = NextInstruction;
  return n && n->Kind == qkAssign && n->Operator == qoMove && n->Src1 && n->Dest && n->Src1->Name == "R0" &&
         n->Dest->Name == dest->Name && !IsRegisterOperand(dest);
}

void TAVRVirtualMachine::DeliverOperand(const TIntermObj* dest, const TIntermObj* value) {
  int width = MoveMemberWidth(dest);
  if (width <= 0) width = ValueWidth(dest);
  if (NextReloadsFromR0(dest)) {
    // The optimizer stores this result from R0 right after; hand it the value there.
    MoveToScratch(value, width);
    return;
  }
  MoveWidth(dest, value, width);
}

void TAVRVirtualMachine::DeliverRegisters(const TIntermObj* dest, int firstRegister, int width, bool isSigned) {
  const TIntermObj* target = dest;
  int dw = MoveMemberWidth(dest);
  if (dw <= 0) dw = ValueWidth(dest);
  if (NextReloadsFromR0(dest)) {
    // The optimizer stores this result from R0 right after; hand it over there.
    ScratchOperand->Size = dw;
    ScratchOperand->TypeCode = dw == 1 ? otByte : dw == 2 ? otWord : otDword;
    target = ScratchOperand.get();
  }
  // The result registers as an operand, for the widening of a narrower result.
  TIntermObj value;
  value.Name = Reg(firstRegister);
  value.ScopeClass = skTemporary;
  value.Size = width;
  if (width == 1) value.TypeCode = isSigned ? otShort : otByte;
  else if (width == 2) value.TypeCode = isSigned ? otInteger : otWord;
  else value.TypeCode = isSigned ? otLongint : otDword;
  value.Descriptor[kDescSignedness] = isSigned ? 2 : 1;

  uint32_t group = 0;
  for (int k = 0; k < width; ++k) group |= 1u << (firstRegister + k);
  const bool xSaved = PrepareX(target->Parent() ? target : nullptr, RegisterMask(target, dw));
  ScratchPool pool(*this, RegisterMask(target, dw) | group | (1u << 26) | (1u << 27));
  const int copies = std::min(dw, width);
  if (HighByteFirst(target, dw)) {
    StoreWordHighFirst(pool, target, &value);
  } else {
    for (int k = 0; k < copies; ++k) WriteByte(target, k, Reg(firstRegister + k), target->Size > 1);
    if (dw > width) WidenBytes(pool, target, &value, width, dw);
  }
  pool.Release();
  RestoreX(xSaved);
}

// ---------------------------------------------------------------------------------------
// Block copy

void TAVRVirtualMachine::HandleBlockMove(Inst& inst) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* s = inst.Src1;
  const bool destOwn = !d->Parent();
  const Place ps = PlaceOf(s);
  const bool image = ps == Place::Constant;
  const bool sourceOwn = !s->Parent() && !image && ps != Place::AddrProgram;
  int64_t count = -1;
  if (inst.Extra && IsConstant(inst.Extra)) count = inst.Extra->ConstValue();
  else if (image) count = int64_t(inst.Text.size());
  else if (destOwn && sourceOwn) count = std::min(d->Size, s->Size);
  else if (destOwn) count = d->Size;
  else if (sourceOwn) count = s->Size;
  if (count < 0) throw ECodeGenError("block copy into " + d->Name + " without a byte count");
  if (destOwn && d->Size > 0) count = std::min<int64_t>(count, d->Size);
  if (count == 0) return;
  if (count > 65535) throw ECodeGenError("block copy of more than 65535 bytes");
  if (destOwn && !(PlaceOf(d) == Place::Frame || PlaceOf(d) == Place::Ram || PlaceOf(d) == Place::Io)) {
    throw ECodeGenError("block copy into " + d->Name + ", which is not in data memory");
  }

  const bool program = ps == Place::AddrProgram ||
                       (s->Parent() && (ValueWidth(s->Parent()) == 4 || s->StorageClass == scConstData ||
                                        PointsToReference(s->Parent(), s)));
  const bool wide = count > 256;

  // Everything the copy uses is saved and restored, so the optimizer's registers (and Z,
  // which may hold the argument pointer of a call being prepared) stay as they were.
  std::vector<std::string> saved = {"R26", "R27", "R24"};
  if (!image) {
    saved.push_back("R30");
    saved.push_back("R31");
    saved.push_back("R0");
    if (wide) saved.push_back("R25");
  }
  for (const std::string& r : saved) Emit1(aiPUSH, r);

  // Loads the address of a block into the pair lo:hi.
  auto loadAddress = [&](const TIntermObj* op, const std::string& lo, const std::string& hi) {
    ScratchPool pool(*this, 0xFFFFFFFFu);
    if (op->Parent() && program && op == s) {
      PointZAtProgramMemory(pool, op->Parent());
    } else if (op->Parent()) {
      ReadByte(pool, lo, op->Parent(), 0, false);
      ReadByte(pool, hi, op->Parent(), 1, false);
    } else if (PlaceOf(op) == Place::AddrProgram) {
      PointZAtProgramMemory(pool, op);
    } else if (PlaceOf(op) == Place::Frame) {
      Emit2(aiMOV, lo, "R28");
      Emit2(aiMOV, hi, "R29");
      const int64_t off = op->ConstValue();
      if (off > 0 && off <= 63) {
        Emit2(aiADIW, lo, Decimal(off));
      } else if (off != 0) {
        const uint32_t neg = uint32_t(-off);
        Emit2(aiSUBI, lo, Decimal(neg & 0xFF));
        Emit2(aiSBCI, hi, Decimal((neg >> 8) & 0xFF));
      }
    } else {
      Emit2(aiLDI, lo, "@" + op->Name);
      Emit2(aiLDI, hi, "@@" + op->Name);
    }
    pool.Release();
  };

  // The source first: its pointer may live in X, which the target then takes.
  if (!image) loadAddress(s, "R30", "R31");
  loadAddress(d, "R26", "R27");

  if (image) {
    int last = -1;
    for (int64_t i = 0; i < count; ++i) {
      const int b = i < int64_t(inst.Text.size()) ? static_cast<unsigned char>(inst.Text[size_t(i)]) : 0;
      if (b != last) Emit2(aiLDI, "R24", Decimal(b));
      last = b;
      Emit2(aiST, "X+", "R24");
    }
  } else {
    if (wide) {
      Emit2(aiLDI, "R24", Decimal(count & 0xFF));
      Emit2(aiLDI, "R25", Decimal((count >> 8) & 0xFF));
    } else {
      Emit2(aiLDI, "R24", Decimal(count & 0xFF));  // 256 counts as 0: DEC wraps to 255 first
    }
    // Blocks on fixed addresses may share bytes: where the target starts inside the source,
    // a copy from the first byte up would read bytes it has already stored, so it goes from
    // the last byte down.
    const bool downward = !program && destOwn && sourceOwn && PlaceOf(d) == Place::Ram && ps == Place::Ram &&
                          d->Address >= 0 && s->Address >= 0 && d->Address > s->Address &&
                          d->Address < s->Address + count;
    if (downward) {
      const uint32_t neg = uint32_t(-count);
      for (const auto& [lo, hi] : {std::pair{"R30", "R31"}, std::pair{"R26", "R27"}}) {
        Emit2(aiSUBI, lo, Decimal(neg & 0xFF));
        Emit2(aiSBCI, hi, Decimal((neg >> 8) & 0xFF));
      }
    }
    const std::string loop = NewLocalLabel();
    EmitLabelRecord(loop);
    if (program) ReadProgramByte(true);
    else Emit2(aiLD, "R0", downward ? "-Z" : "Z+");
    Emit2(aiST, downward ? "-X" : "X+", "R0");
    if (program) StepProgramPointer();
    if (wide) Emit2(aiSBIW, "R24", "1");
    else Emit1(aiDEC, "R24");
    Emit1(aiBRNE, loop);
  }
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) Emit1(aiPOP, *it);
}

// ---------------------------------------------------------------------------------------
// Dereference and program-memory loads

void TAVRVirtualMachine::HandleDeref(Inst& inst) {
  TIntermObj* extra = inst.Extra;
  if (extra->Parent() != inst.Src1) extra->SetParent(inst.Src1);
  if (PointsToReference(inst.Src1, extra)) {
    ProgramMemoryLoad(inst.Dest, inst.Src1);
    return;
  }
  int width = MoveMemberWidth(inst.Dest);
  if (width < 0) throw ECodeGenError("dereference into the structured " + inst.Dest->Name);
  MoveWidth(inst.Dest, extra, width);
}

// Dest := the bytes at the program-memory byte address that `pointer` holds. Z and R0 are
// saved around the load: Z may be the argument pointer of a call being prepared, and R0
// may hold a value of the register allocator.
void TAVRVirtualMachine::ProgramMemoryLoad(const TIntermObj* dest, const TIntermObj* pointer) {
  const int bytes = std::clamp(ValueWidth(dest), 1, 4) == 4 ? std::min(std::max(dest->Size, 1), 4)
                                                            : ValueWidth(dest);
  const uint32_t destMask = RegisterMask(dest, bytes);
  const bool keepR0 = !(destMask & 1u);
  Emit1(aiPUSH, "R30");
  Emit1(aiPUSH, "R31");
  if (keepR0) Emit1(aiPUSH, "R0");
  {
    ScratchPool pool(*this, 0xFFFFFFFFu);
    PointZAtProgramMemory(pool, pointer);
    pool.Release();
  }
  for (int k = 0; k < bytes; ++k) {
    const bool more = k + 1 < bytes;
    ReadProgramByte(more);
    Emit1(aiPUSH, "R0");
    if (more) StepProgramPointer();
  }
  const bool destReg = PlaceOf(dest) == Place::Register;
  for (int k = bytes - 1; k >= 0; --k) {
    if (destReg) {
      Emit1(aiPOP, ByteText(dest, k));
    } else {
      Emit1(aiPOP, "R0");
      WriteByte(dest, k, "R0", dest->Size > 1);
    }
  }
  if (keepR0) Emit1(aiPOP, "R0");
  Emit1(aiPOP, "R31");
  Emit1(aiPOP, "R30");
}

// The RAMPZ register of the chips with more than 64 KB of flash, by its I/O address.
constexpr const char* kRampz = "$3B";

void TAVRVirtualMachine::PointZAtProgramMemory(ScratchPool& pool, const TIntermObj* op) {
  const bool far = ProgramMemoryReach != ProgramReach::Near;
  if (PlaceOf(op) == Place::AddrProgram) {
    const std::string& name = AddressTarget(op)->Name;
    if (far) {
      Emit2(aiLDI, "R30", "@@@" + name);
      Emit2(aiMOV, "R0", "R30");
    }
    Emit2(aiLDI, "R30", "@" + name);
    Emit2(aiLDI, "R31", "@@" + name);
    // Program memory is addressed in words; LPM and ELPM want the byte address.
    Emit1(aiLSL, "R30");
    Emit1(aiROL, "R31");
    if (far) {
      Emit1(aiROL, "R0");
      Emit2(aiOUT, kRampz, "R0");
    }
    return;
  }
  // Z first: the pointer may live in R0.
  ReadByte(pool, "R30", op, 0, false);
  ReadByte(pool, "R31", op, 1, false);
  if (far) {
    // A pointer narrower than three bytes reaches the first 64 KB only.
    if (ValueWidth(op) >= 3) ReadByte(pool, "R0", op, 2, false);
    else Emit1(aiCLR, "R0");
    Emit2(aiOUT, kRampz, "R0");
  }
}

void TAVRVirtualMachine::ReadProgramByte(bool step) {
  switch (ProgramMemoryReach) {
    case ProgramReach::Near:
      Emit0(aiLPM);
      if (step) Emit2(aiADIW, "R30", "1");
      break;
    case ProgramReach::Far:
      if (step) Emit2(aiELPM, "R0", "Z+");  // steps RAMPZ:Z as one 24-bit pointer
      else Emit0(aiELPM);
      break;
    case ProgramReach::FarClassic: Emit0(aiELPM); break;
  }
}

void TAVRVirtualMachine::StepProgramPointer() {
  if (ProgramMemoryReach != ProgramReach::FarClassic) return;  // stepped with the read
  Emit2(aiADIW, "R30", "1");
  // Z wrapped: carry into RAMPZ.
  const std::string done = NewLocalLabel();
  Emit1(aiBRCC, done);
  Emit2(aiIN, "R0", kRampz);
  Emit1(aiINC, "R0");
  Emit2(aiOUT, kRampz, "R0");
  EmitLabelRecord(done);
}

// ---------------------------------------------------------------------------------------
// Address of

void TAVRVirtualMachine::HandleAddressOf(Inst& inst) {
  TIntermObj* d = inst.Dest;
  TIntermObj* s = inst.Src1;
  if (s->Parent()) {
    GenerateMove(d, s->Parent());
    return;
  }
  const int dsize = std::max(d->Size, 1);
  ScratchPool pool(*this, RegisterMask(d));
  if (IsRoutineOperand(s)) {
    // The word address of a routine (for a call through a pointer).
    const TIntermObj* routine = s;
    while (routine && !routine->IsRoutine) routine = routine->Child;
    if (!routine) return;
    TIntermObj addr;
    addr.StorageClass = scConstValue;
    addr.Child = const_cast<TIntermObj*>(routine);
    addr.Name = routine->Name;
    MoveWidth(d, &addr, std::min(dsize, 4) >= 3 ? 4 : std::min(dsize, 2));
    return;
  }
  if (d->Parent()) throw ECodeGenError("address of " + s->Name + " into the indirect operand " + d->Name);
  const int width = dsize >= 3 ? 4 : dsize;
  const bool frameObject =
      (s->ScopeClass == skLocal || s->ScopeClass == skParameter) && s->StorageClass == scRamVariable;
  // LDI reaches only R16..R31, and only registers take a value at all: a destination
  // elsewhere (a low register for an LDI, a frame slot) receives the address through
  // borrowed high registers.
  bool direct = PlaceOf(d) == Place::Register;
  // The third byte of a far program-memory address is loaded with LDI as well.
  const bool farProgram = !frameObject && ProgramMemoryReach != ProgramReach::Near &&
                          !(s->ScopeClass == skGlobal || (s->ScopeClass == skAbsolute && s->Address >= 0));
  if (direct && !frameObject)
    for (int k = 0; direct && k < std::min(width, farProgram ? 3 : 2); ++k) direct = RegisterNumber(d, k) >= 16;
  const int work = std::max(width, 2);  // a frame address is computed in two bytes
  std::vector<std::string> dt;
  for (int k = 0; k < 4; ++k) dt.push_back(direct || k >= work ? ByteText(d, k) : Reg(pool.Take(true)));
  if (s->ScopeClass == skGlobal || (s->ScopeClass == skAbsolute && s->Address >= 0)) {
    const std::string s0 = ByteText(s, 0);
    Emit2(aiLDI, dt[0], "@" + s0);
    if (width > 1) Emit2(aiLDI, dt[1], "@@" + s0);
    for (int k = 2; k < width; ++k) Emit1(aiCLR, dt[size_t(k)]);
  } else if (!frameObject) {
    // An object in program memory: its word address doubled into the byte address LPM
    // reads, in as many bytes as the destination has.
    LoadProgramAddress(std::vector<std::string>(dt.begin(), dt.begin() + width), s->Name);
  } else {
    Emit2(aiMOV, dt[0], "R28");
    Emit2(aiMOV, dt[1], "R29");
    const int64_t off = s->ConstValue();
    if (off != 0) {
      const int d0 = RegisterOfText(dt[0]);
      if ((d0 == 24 || d0 == 26) && off > 0 && off <= 63) {
        Emit2(aiADIW, dt[0], Decimal(off));
      } else if (d0 >= 16 && RegisterOfText(dt[1]) >= 16) {
        const uint32_t neg = uint32_t(-off);
        Emit2(aiSUBI, dt[0], Decimal(neg & 0xFF));
        Emit2(aiSBCI, dt[1], Decimal((neg >> 8) & 0xFF));
      } else if (off > 0 && off <= 255) {
        const std::string skip = NewLocalLabel();
        Emit1(aiPUSH, "R26");
        Emit2(aiLDI, "R26", Decimal(off));
        Emit2(aiADD, dt[0], "R26");
        Emit1(aiBRCC, skip);
        Emit1(aiINC, dt[1]);
        EmitLabelRecord(skip);
        Emit1(aiPOP, "R26");
      } else {
        Emit1(aiPUSH, "R26");
        Emit2(aiLDI, "R26", Decimal(off & 0xFF));
        Emit2(aiADD, dt[0], "R26");
        Emit2(aiLDI, "R26", Decimal((off >> 8) & 0xFF));
        Emit2(aiADC, dt[1], "R26");
        Emit1(aiPOP, "R26");
      }
    }
    for (int k = 2; k < width; ++k) Emit1(aiCLR, dt[size_t(k)]);
  }
  if (!direct)
    for (int k = 0; k < width; ++k) WriteByte(d, k, dt[size_t(k)], false);
  pool.Release();
}

// ---------------------------------------------------------------------------------------
// Get byte

void TAVRVirtualMachine::HandleGetByte(Inst& inst) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* s = inst.Src1;
  const TIntermObj* n = inst.Src2;
  if (!IsConstant(n) || n->ConstValue() < 0 || n->ConstValue() > 3) return;
  const int k = int(n->ConstValue());
  const int dsize = std::clamp(d->Size, 1, 4);
  const bool xSaved = PrepareX(s->Parent() ? s : (d->Parent() ? d : nullptr), RegisterMask(d));
  ScratchPool pool(*this, RegisterMask(d) | RegisterMask(s) | (1u << 26) | (1u << 27));
  const Place ps = PlaceOf(s);
  TIntermObj zero;
  zero.StorageClass = scConstValue;
  zero.TypeCode = otByte;
  zero.Size = 1;
  const bool beyond = (ps == Place::Register || ps == Place::Frame || ps == Place::Io || ps == Place::Ram) &&
                      k >= ValueWidth(s);
  if (beyond) {
    // A byte above the value's width is 0; reading it would read a neighbour.
    TransferByte(pool, d, 0, &zero, 0, dsize > 1);
  } else if (ps == Place::Indirect) {
    if (k > 0) Emit2(aiADIW, "R26", Decimal(k));
    TransferByte(pool, d, 0, s, 0, k == 0 && dsize > 1);
    if (k > 0) Emit2(aiSBIW, "R26", Decimal(k));
  } else if (!(k == 0 && s->Name == d->Name)) {
    TransferByte(pool, d, 0, s, k, dsize > 1);
  }
  // The bytes above byte 0 are cleared, also when byte 0 was already in place.
  const int top = dsize > 2 ? 4 : dsize;
  for (int b = 1; b < top; ++b) {
    if (PlaceOf(d) == Place::Register) Emit1(aiCLR, ByteText(d, b));
    else TransferByte(pool, d, b, &zero, 0, true);
  }
  pool.Release();
  RestoreX(xSaved);
}

// ---------------------------------------------------------------------------------------
// Push, pop, swap

void TAVRVirtualMachine::HandlePush(Inst& inst) {
  const TIntermObj* s = inst.Src1;
  if (inst.Text == "local") {
    // An argument, stored below the caller's frame through Z, highest byte first.
    const TIntermObj* target = inst.Dest ? inst.Dest : s;
    const int bytes = target->Size == 1 ? 1 : target->Size == 2 ? 2 : 4;
    const int have = PlaceOf(s) == Place::Constant || PlaceOf(s) == Place::AddrRam ||
                             PlaceOf(s) == Place::AddrRoutine
                         ? 4
                         : ValueWidth(s);
    const bool xSaved = PrepareX(s->Parent() ? s : nullptr, 0);
    ScratchPool pool(*this, RegisterMask(s) | (1u << 26) | (1u << 27) | (1u << 30) | (1u << 31));
    if (PlaceOf(s) == Place::AddrProgram) {
      // The program-memory address is made in borrowed registers first.
      std::vector<int> regs;
      for (int k = 0; k < bytes; ++k) regs.push_back(pool.Take(true));
      std::vector<std::string> texts;
      for (int r : regs) texts.push_back(Reg(r));
      LoadProgramAddress(texts, AddressTarget(s)->Name);
      for (int k = bytes - 1; k >= 0; --k) Emit2(aiST, "-Z", Reg(regs[size_t(k)]));
      pool.Release();
      RestoreX(xSaved);
      return;
    }
    // An indirect source is read upwards through X, so its bytes are read first.
    std::vector<std::string> regs(static_cast<size_t>(bytes));
    if (PlaceOf(s) == Place::Indirect) {
      for (int k = 0; k < std::min(bytes, have); ++k) {
        regs[size_t(k)] = Reg(pool.Take(false));
        ReadByte(pool, regs[size_t(k)], s, k, std::min(bytes, have) > 1);
      }
    }
    int ext = -1, work = -1;
    for (int k = bytes - 1; k >= 0; --k) {
      if (k >= have) {
        if (ext < 0) {
          ext = pool.Take(true);
          if (PlaceOf(s) == Place::Register && IsSigned(s)) {
            Emit1(aiCLR, Reg(ext));
            Emit2(aiSBRC, ByteText(s, have - 1), "7");
            Emit1(aiCOM, Reg(ext));
          } else if (IsSigned(s)) {
            ReadByte(pool, Reg(ext), s, have - 1, false);
            Emit1(aiLSL, Reg(ext));
            Emit2(aiSBC, Reg(ext), Reg(ext));
          } else {
            Emit1(aiCLR, Reg(ext));
          }
        }
        Emit2(aiST, "-Z", Reg(ext));
      } else if (!regs[size_t(k)].empty()) {
        Emit2(aiST, "-Z", regs[size_t(k)]);
      } else if (PlaceOf(s) == Place::Register) {
        Emit2(aiST, "-Z", ByteText(s, k));
      } else {
        if (work < 0) work = pool.Take(true);
        ReadByte(pool, Reg(work), s, k, false);
        Emit2(aiST, "-Z", Reg(work));
      }
    }
    pool.Release();
    RestoreX(xSaved);
    return;
  }
  // A register save of the optimizer: hardware stack, highest byte first.
  if (PlaceOf(s) != Place::Register) throw ECodeGenError("PUSH of the non-register operand " + s->Name);
  const int bytes = s->Size == 1 ? 1 : s->Size == 2 ? 2 : 4;
  for (int k = bytes - 1; k >= 0; --k) Emit1(aiPUSH, ByteText(s, k));
}

void TAVRVirtualMachine::HandlePop(Inst& inst) {
  const TIntermObj* d = inst.Dest;
  if (PlaceOf(d) != Place::Register) throw ECodeGenError("POP into the non-register operand " + d->Name);
  Emit1(aiPOP, ByteText(d, 0));
  if (d->Size > 1) Emit1(aiPOP, ByteText(d, 1));
  if (d->Size > 2) {
    Emit1(aiPOP, ByteText(d, 2));
    Emit1(aiPOP, ByteText(d, 3));
  }
}

void TAVRVirtualMachine::HandleSwap(Inst& inst) {
  const TIntermObj* d = inst.Dest;
  const TIntermObj* s = inst.Src1;
  if (d != s && d->Name != s->Name) MoveWidth(d, s, 1);
  if (PlaceOf(d) == Place::Register) {
    Emit1(aiSWAP, ByteText(d, 0));
    return;
  }
  // The destination is in memory: swap a copy in a borrowed register.
  const bool xSaved = PrepareX(d->Parent() ? d : nullptr, 0);
  ScratchPool pool(*this, (1u << 26) | (1u << 27));
  const int t = pool.Take(false);
  ReadByte(pool, Reg(t), d, 0, false);
  Emit1(aiSWAP, Reg(t));
  WriteByte(d, 0, Reg(t), false);
  pool.Release();
  RestoreX(xSaved);
}
