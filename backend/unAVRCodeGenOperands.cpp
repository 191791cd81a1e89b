// The operand texts, places and widths of the code generator (unAVRCodeGenOperands.h).
#include "unAVRCodeGenOperands.h"

#include <algorithm>
#include <charconv>

#include "OperandDescriptors.h"

namespace avr_operand {

namespace {

// "name" + k: the number after the first "+" grows by k, or "+k" is appended.
std::string NameWithOffset(const std::string& name, int k) {
  // The first "+" only counts when a whole number follows it: "R16+2" with k 1 becomes "R16+3",
  // while "a+b" with k 1 becomes "a+b+1".
  if (k == 0) return name;
  const size_t plus = name.find('+');
  if (plus != std::string::npos) {
    int64_t n = 0;
    const char* b = name.data() + plus + 1;
    const char* e = name.data() + name.size();
    auto r = std::from_chars(b, e, n);
    if (r.ec == std::errc() && r.ptr == e) return name.substr(0, plus + 1) + std::to_string(n + k);
  }
  return name + "+" + std::to_string(k);
}

}  // namespace

// Signedness comes from the descriptor or from one of the three signed integer type codes; a null
// operand counts as unsigned.
bool IsSigned(const TIntermObj* op) {
  if (!op) return false;
  return op->Descriptor[kDescSignedness] == 2 || op->TypeCode == otShort ||
         op->TypeCode == otInteger || op->TypeCode == otLongint;
}

// The window is 0x20 to 0x5F in data space, which IN and OUT reach as I/O addresses 0 to 63.
bool IsIoAddress(const TIntermObj* op) {
  return op && op->Address >= 0x20 && op->Address < 0x60;
}

// Temporaries and call results pass by scope alone, whatever their name. A true result therefore
// does not promise that RegisterNumber finds a number, which is why RegisterMask tests for -1
// again.
bool IsRegisterOperand(const TIntermObj* op) {
  if (!op || op->Parent()) return false;
  if (op->ScopeClass == skTemporary || op->ScopeClass == skCallResult) return true;
  // "R26" (the X pair) and any operand the optimizer or a register declaration named
  // after a register.
  return RegisterNumber(op, 0) >= 0;
}

bool IsFrameOperand(const TIntermObj* op) {
  if (!op || op->Parent()) return false;
  if (op->ScopeClass == skLocal || op->ScopeClass == skParameter) return true;
  // ScopeClass 6 is both an absolute variable (which has its address) and a value the
  // register allocator spilled to the frame (which has none).
  return op->ScopeClass == skAbsolute && op->Address < 0;
}

bool IsIndirect(const TIntermObj* op) { return op && op->Parent(); }

// Offset 5 with k 2 gives "Y+7". The sum is not held to kMaxDisplacement here.
std::string FrameText(const TIntermObj* op, int k) {
  return "Y+" + Decimal(op->ConstValue() + k);
}

// An indirect operand gives its bare name for every k, so the caller has to step the pointer
// between bytes itself. A frame operand gives its name plus k; its "Y+" form comes from FrameText.
std::string ByteText(const TIntermObj* op, int k) {
  if (!op) return std::string();
  if (op->Parent()) return op->Name;
  switch (PlaceOf(op)) {
    case Place::AddrRam:
    case Place::AddrProgram:
    case Place::AddrRoutine: {
      const TIntermObj* target = AddressTarget(op);
      const std::string& name = target ? target->Name : op->Name;
      // An address has two bytes, "@" for the low and "@@" for the high one; wider values are
      // filled up with zeros.
      if (k == 0) return "@" + name;
      if (k == 1) return "@@" + name;
      return "0";
    }
    case Place::Constant:
      return Decimal(op->ValueBytes[size_t(k & 3)]);
    default:
      return NameWithOffset(op->Name, k);
  }
}

// The order of the tests decides: a parent outranks everything, and constants are settled before
// the register test, which goes by the name. The operand must not be null.
Place PlaceOf(const TIntermObj* op) {
  if (op->Parent()) return Place::Indirect;
  if (IsConstant(op)) {
    if (const TIntermObj* c = op->Child) {
      // Tested before the name, so a routine without a name still yields a word address.
      if (c->IsRoutine) return Place::AddrRoutine;
      if (c->Name.empty()) {
        // An anonymous target type marked as a reference: the constant stands for its own
        // object in program memory.
        if (c->AccessMark() == kAccessReference) return Place::AddrProgram;
      } else if (c->StorageClass == scRamVariable) {
        return Place::AddrRam;
      } else {
        return Place::AddrProgram;
      }
    }
    // Reached without a child, or with an unnamed child that is neither a routine nor marked as a
    // reference.
    if (op->StorageClass == scConstData) return Place::AddrProgram;
    return Place::Constant;
  }
  if (IsRegisterOperand(op)) return Place::Register;
  if (IsFrameOperand(op)) return Place::Frame;
  if (IsIoAddress(op)) return Place::Io;
  return Place::Ram;
}

// The sum must stay within the register file: "R30" gives 31 for k 1 and -1 for k 2.
int RegisterNumber(const TIntermObj* op, int k) {
  if (!op || op->Parent()) return -1;
  const int n = RegisterOfText(op->Name);
  if (n < 0 || n + k > 31) return -1;
  return n + k;
}

// An indirect operand reports R26 and R27, because the X pair holds its pointer. "R16" with two
// bytes gives 0x30000.
uint32_t RegisterMask(const TIntermObj* op, int bytes) {
  if (!op) return 0;
  if (op->Parent()) return (1u << 26) | (1u << 27);
  if (PlaceOf(op) != Place::Register) return 0;
  const int n = RegisterNumber(op, 0);
  if (n < 0) return 0;
  // A negative count asks for the wider of the type's width and the size held to 1..4, so a word
  // of size 4 covers four registers.
  if (bytes < 0) bytes = std::max(ValueWidth(op), std::min(std::max(op->Size, 1), 4));
  uint32_t mask = 0;
  for (int k = 0; k < bytes && n + k <= 31; ++k) mask |= 1u << (n + k);
  return mask;
}

// The type code wins over the size. Without a known type, size 0 counts as one byte and size 3 as
// four.
int ValueWidth(const TIntermObj* op) {
  if (!op) return 0;
  if (const int w = TypeWidth(op->TypeCode)) return w;
  if (op->Size <= 1) return 1;
  if (op->Size == 2) return 2;
  return 4;
}

int TypeWidth(int typeCode) {
  switch (typeCode) {
    case otByte:
    case otShort:
      return 1;
    case otWord:
    case otInteger:
      return 2;
    case otDword:
    case otLongint:
    case 6:
    case otReal:
      return 4;
    default:
      return 0;
  }
}

// 0 nothing, 1/2/4 the member, -1 a block copy.
int MoveMemberWidth(const TIntermObj* dest) {
  switch (dest->TypeCode) {
    case otNone:
      return 0;
    case otArray:
    case otRecord:
    case otStructured:
      return -1;
    default:
      // A known type moves by its own width even if Size differs. Unlike in ValueWidth, a size of
      // 0 without such a type means that nothing is moved.
      if (const int w = TypeWidth(dest->TypeCode)) return w;
      // Pointers and the other simple kinds move by their size.
      if (dest->Size <= 0) return 0;
      if (dest->Size == 1) return 1;
      if (dest->Size == 2) return 2;
      return 4;
  }
}

// Falls back to the operand itself when the child is absent or unnamed, so the result is null only
// for a null operand.
const TIntermObj* AddressTarget(const TIntermObj* op) {
  if (!op) return nullptr;
  const TIntermObj* c = op->Child;
  if (c && !c->Name.empty()) return c;
  return op;
}

bool HighByteFirst(const TIntermObj* dest, int width) {
  if (width != 2 || !dest || dest->Parent() || dest->Address < 0 || !dest->IsVolatile()) return false;
  const Place p = PlaceOf(dest);
  return p == Place::Io || p == Place::Ram;
}

std::string Reg(int n) { return "R" + Decimal(n); }

// The whole text must match, so names that merely begin with R are refused: "R2D2" stops at the
// "D" and gives -1. "R30+2" also gives -1, since the sum is past 31.
int RegisterOfText(std::string_view text) {
  if (text.size() < 2 || (text[0] != 'R' && text[0] != 'r')) return -1;
  int base = 0, offset = 0;
  const char* b = text.data() + 1;
  const char* e = text.data() + text.size();
  auto r = std::from_chars(b, e, base);
  if (r.ec != std::errc() || r.ptr == b) return -1;
  if (r.ptr != e) {
    if (*r.ptr != '+') return -1;
    const char* b2 = r.ptr + 1;
    auto r2 = std::from_chars(b2, e, offset);
    if (r2.ec != std::errc() || r2.ptr != e || r2.ptr == b2) return -1;
  }
  const int n = base + offset;
  return (n >= 0 && n <= 31) ? n : -1;
}

}  // namespace avr_operand
