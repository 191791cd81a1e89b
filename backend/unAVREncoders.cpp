/*
 * Turns an instruction number and its operand texts into one or two opcode words, written as
 * hexadecimal text. EncodeInstruction fetches the table entry, and the entry's form selects how
 * the operands are read, checked against their field widths and merged into the base word. Labels
 * and symbols are resolved through the IOperandLookup passed in, plain numbers through
 * ReadOperandInteger. The first failing step returns its result code and leaves the output
 * untouched, so the order of the reads decides which error is reported when several operands are
 * bad.
 */
#include "unAVREncoders.h"

#include "NumberText.h"
#include "Paths.h"
#include "InstructionUtils.h"

#include <array>
#include <cstdint>

namespace {

// How an encoder reads its operands, its base word and its details: the instruction table.
using Form = AvrForm;
using Entry = AvrInstructionInfo;
using namespace avr_encode;

// Reads a register where a conversion failure is caught by the encoder (result 10).
int CaughtRegister(const std::string& text, int& n) {
  // Only the unreadable case is translated; the other results of ParseRegister, 1 and 2, leave the
  // encoder unchanged.
  int rc = ParseRegister(text, n);
  return rc == RegisterUnreadable ? EncodeBadNumber : rc;
}

// Reads a register where a conversion failure ends the whole run.
int UncaughtRegister(const std::string& text, int& n) {
  int rc = ParseRegister(text, n);
  return rc == RegisterUnreadable ? EncodeUnreadableRegister : rc;
}

int UncaughtPair(const std::string& a, const std::string& b, int& d, int& r) {
  int rc = ParseRegisterPair(a, b, d, r);
  return rc == RegisterUnreadable ? EncodeUnreadableRegister : rc;
}

// Reads an integer operand; EncodeBadNumber when it is no number.
int Integer(const std::string& text, int64_t& v) {
  auto x = ReadOperandInteger(text);
  if (!x) return EncodeBadNumber;
  v = *x;
  return EncodeOk;
}

// Word2 and ResolvedOp1 are cleared so that a reused output keeps nothing from an earlier
// instruction.
int SetOne(EncoderOutput& out, uint32_t w) {
  out.Word = WordText(w);
  out.Word2.clear();
  out.ResolvedOp1.reset();
  return EncodeOk;
}

int SetTwo(EncoderOutput& out, uint32_t w1, uint32_t w2) {
  out.Word = WordText(w1);
  out.Word2 = WordText(w2);
  out.ResolvedOp1.reset();
  return EncodeOk;
}

// The source register is split: its low four bits go to bits 0..3 and its bit 4 to bit 9, around
// the destination in bits 4..8. With base 0, d 2 and r 17 give 0x0221.
uint32_t RRWord(uint16_t base, int d, int r) {
  return base | (static_cast<uint32_t>(d) << 4) | (r & 15) | ((r & 16) << 5);
}

// Relative distance from the word after the instruction to a label.
int BranchDistance(const std::string& label, const EncoderInput& in, const IOperandLookup& lk, int64_t& k) {
  // A negative address means the label is unknown. From address 102 to a label at 100 the distance
  // is -3, and a branch to itself is -1.
  int target = lk.LabelAddress(label);
  if (target < 0) return EncodeLabelNotFound;
  k = static_cast<int64_t>(target) - (static_cast<int64_t>(in.Address) + 1);
  return EncodeOk;
}

// Pointer operands of LD and ST: exactly one of the nine forms, in any case.
int PointerIndex(const std::string& text) {
  // The position in this list is also the index into kLd in EncodeInstruction, so both must keep
  // the same order.
  static const char* const kForms[9] = {"x", "x+", "-x", "y", "y+", "-y", "z", "z+", "-z"};
  std::string t = platform::LowerCase(platform::Trim(text));
  for (int i = 0; i < 9; ++i)
    if (t == kForms[i]) return i;
  return -1;
}

// "Y+q" / "Z+q": q in 0..63. Gives the base for Y or Z.
int Displacement(const std::string& text, bool store, uint32_t& base, int64_t& q) {
  // A plain "Y" or "Z" is refused here; the "+" is required. The base for a store is that of the
  // load with 0x0200 added.
  std::string t = platform::LowerCase(platform::Trim(text));
  if (t.size() >= 2 && t[0] == 'y' && t[1] == '+')
    base = store ? 0x8208 : 0x8008;
  else if (t.size() >= 2 && t[0] == 'z' && t[1] == '+')
    base = store ? 0x8200 : 0x8000;
  else
    return EncodeNotRegister;
  if (int rc = Integer(t.substr(2), q)) return rc;
  if (q < 0 || q > 63) return EncodeConstantRange;
  return EncodeOk;
}

uint32_t DisplacementWord(uint32_t base, int d, int64_t q) {
  // The displacement is scattered over the word: bit 5 goes to bit 13, bits 3 and 4 to bits 10 and
  // 11, the rest stays in bits 0..2. A q of 10 adds 0x0402.
  return base | (static_cast<uint32_t>(d) << 4) | ((q & 0x20) << 8) | ((q & 0x18) << 7) | (q & 7);
}

// I/O operand: a known data-space symbol (address minus 32) or a number.
int IoAddress(const std::string& text, const IOperandLookup& lk, int unreadable, int64_t& a) {
  // Only a symbol is shifted: one at 0x38 becomes 24, while a number is taken as an I/O address
  // already. A symbol below 32 gives a negative value, which the callers' range checks reject.
  int sym = lk.SymbolAddress(text);
  if (sym >= 0) {
    a = static_cast<int64_t>(sym) - 32;
    return EncodeOk;
  }
  auto x = ReadOperandInteger(text);
  if (!x) return unreadable;
  a = *x;
  return EncodeOk;
}

// Data address of LDS / STS: a symbol or a number, 0..65535.
int DataAddress(const std::string& text, const IOperandLookup& lk, int64_t& k) {
  int sym = lk.SymbolAddress(text);
  if (sym >= 0) {
    k = sym;
  } else if (int rc = Integer(text, k)) {
    return rc;
  }
  if (k < 0 || k > 65535) return EncodeAddressRange;
  return EncodeOk;
}

// ConstFirst changes nothing in the word, only which operand's error is reported when both are
// bad.
int EncodeRK(const Entry& e, const EncoderInput& in, const IOperandLookup& lk, EncoderOutput& out) {
  int d = 0;
  int64_t k = 0;
  auto readK = [&]() -> int {
    if (e.Encode & SymbolByte) {
      // -1 means that the text names no symbol byte, and it is then read as a number.
      int b = lk.SymbolAddressByte(in.Op1);
      if (b != -1) {
        k = b;
        return EncodeOk;
      }
    }
    return Integer(in.Op1, k);
  };
  if (e.Encode & ConstFirst) {
    if (int rc = readK()) return rc;
    if (int rc = CaughtRegister(in.Op0, d)) return rc;
  } else {
    if (int rc = CaughtRegister(in.Op0, d)) return rc;
    if (int rc = readK()) return rc;
  }
  if (k < 0 || k > 255) return EncodeConstantRange;
  // The register field has four bits and counts from R16, so lower registers cannot be expressed.
  if (d < 16) return EncodeRegisterRange;
  // The complement is taken after the range check, within one byte: 0x0F is encoded as 0xF0.
  if (e.Encode & Complement) k = 255 - k;
  return SetOne(out, e.Base | ((k & 0xF0) << 4) | ((d - 16) << 4) | (k & 15));
}

int EncodeRW(const Entry& e, const EncoderInput& in, const IOperandLookup& lk, EncoderOutput& out) {
  int d = 0;
  if (int rc = CaughtRegister(in.Op0, d)) return rc;
  // Only the low registers of the four upper pairs are allowed; they are encoded as 0 to 3, so R28
  // becomes 2.
  if (d != 24 && d != 26 && d != 28 && d != 30) return EncodeRegisterRange;
  int64_t k = lk.FrameAdjustValue(in.Op1);
  // -1 means that the operand is no frame adjustment, and its text is read as a number.
  if (k == -1)
    if (int rc = Integer(in.Op1, k)) return rc;
  if (k < 0 || k > 63) return EncodeConstantRange;
  SetOne(out, e.Base | (((d - 24) / 2) << 4) | ((k & 0x30) << 2) | (k & 15));
  // Must follow SetOne, which resets this field. It hands back the number that was actually
  // encoded.
  out.ResolvedOp1 = std::to_string(k);
  return EncodeOk;
}

int EncodeRB(const Entry& e, const EncoderInput& in, EncoderOutput& out) {
  int d = 0;
  int64_t b = 0;
  if (e.Encode & ConstFirst) {
    if (int rc = Integer(in.Op1, b)) return rc;
    if (int rc = CaughtRegister(in.Op0, d)) return rc;
  } else {
    if (int rc = CaughtRegister(in.Op0, d)) return rc;
    if (int rc = Integer(in.Op1, b)) return rc;
  }
  if (b < 0 || b > 7) return EncodeConstantRange;
  return SetOne(out, e.Base | (static_cast<uint32_t>(d) << 4) | b);
}

}  // namespace

// The range spans both signed and unsigned 32-bit values, so -1 and 4294967295 are both accepted.
std::optional<int64_t> ReadOperandInteger(const std::string& text) {
  auto v = platform::TextToInt(text);
  // Operands are 32-bit quantities; anything wider is no number of this assembler.
  if (!v || *v < INT32_MIN || *v > int64_t{UINT32_MAX}) return std::nullopt;
  return v;
}

// Digits are filled from the right, giving four with leading zeros, as in "0012". Bits above 15
// are dropped.
std::string WordText(uint32_t word) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[i] = kHex[word & 15];
    word >>= 4;
  }
  return s;
}

// Returns 0 on success, 1 when the text does not start with "r", RegisterUnreadable when a number
// cannot be read, and 2 when the sum is outside 0..31. n is written only on success.
int ParseRegister(const std::string& text, int& n) {
  std::string t = platform::LowerCase(platform::Trim(text));
  if (t.empty() || t[0] != 'r') return 1;
  std::string rest = t.substr(1);
  int64_t v = 0;
  size_t plus = rest.find('+');
  if (plus == std::string::npos) {
    auto x = ReadOperandInteger(rest);
    if (!x) return RegisterUnreadable;
    v = *x;
  } else {
    auto a = ReadOperandInteger(rest.substr(0, plus));
    auto b = ReadOperandInteger(rest.substr(plus + 1));
    if (!a || !b) return RegisterUnreadable;
    v = *a + *b;
  }
  if (v < 0 || v > 31) return 2;
  n = static_cast<int>(v);
  return 0;
}

int ParseRegisterPair(const std::string& textD, const std::string& textR, int& d, int& r) {
  std::string a = platform::LowerCase(platform::Trim(textD));
  std::string b = platform::LowerCase(platform::Trim(textR));
  // Both prefixes are checked before either number, so "r99" with "x" gives 1 and not 2.
  if (a.empty() || a[0] != 'r' || b.empty() || b[0] != 'r') return 1;
  if (int rc = ParseRegister(a, d)) return rc;
  return ParseRegister(b, r);
}

int EncodedWordCount(int number) { return InstructionWords(number); }

int EncodeInstruction(int number, const EncoderInput& in, const IOperandLookup& lk, EncoderOutput& out) {
  const Entry& e = AvrInstructionOf(number);
  int d = 0, r = 0;
  int64_t k = 0;
  switch (e.Form) {
    case Form::None:
      return EncodeNotRegister;
    case Form::Fixed:
      return SetOne(out, e.Base);
    case Form::RR:
      if (int rc = UncaughtPair(in.Op0, in.Op1, d, r)) return rc;
      return SetOne(out, RRWord(e.Base, d, r));
    case Form::RD:
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      // The single operand fills both register fields, for instructions that combine a register
      // with itself.
      return SetOne(out, RRWord(e.Base, d, d));
    case Form::R:
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      return SetOne(out, e.Base | (static_cast<uint32_t>(d) << 4));
    case Form::SER:
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      if (d < 16) return EncodeRegisterRange;
      return SetOne(out, e.Base | ((d - 16) << 4));
    case Form::RK:
      return EncodeRK(e, in, lk, out);
    case Form::RW:
      return EncodeRW(e, in, lk, out);
    case Form::MU16:
    case Form::MU8: {
      if (int rc = UncaughtPair(in.Op0, in.Op1, d, r)) return rc;
      // MU16 takes R16..R31 and MU8 only R16..R23, for both operands.
      int top = e.Form == Form::MU16 ? 31 : 23;
      if (d < 16 || d > top) return EncodeRegisterRange;
      if (r < 16 || r > top) return EncodeRegisterRange;
      return SetOne(out, e.Base | ((d - 16) << 4) | (r - 16));
    }
    case Form::MOVW:
      if (int rc = UncaughtPair(in.Op0, in.Op1, d, r)) return rc;
      // MOVW moves an even/odd pair; an odd register names no pair.
      if ((d & 1) || (r & 1)) return EncodeRegisterRange;
      // The fields hold pair numbers, so R24 is encoded as 12.
      return SetOne(out, e.Base | ((d / 2) << 4) | (r / 2));
    case Form::B7:
      if (int rc = BranchDistance(in.Op0, in, lk, k)) return rc;
      if (k < -64 || k > 63) return EncodeAddressRange;
      // The mask keeps the seven-bit two's complement: a distance of -3 becomes 0x7D and adds
      // 0x03E8.
      return SetOne(out, e.Base | ((k & 0x7F) << 3));
    case Form::B7S: {
      int64_t s = 0;
      if (int rc = Integer(in.Op0, s)) return rc;
      if (s < 0 || s > 7) return EncodeConstantRange;
      if (int rc = BranchDistance(in.Op1, in, lk, k)) return rc;
      if (k < -64 || k > 63) return EncodeAddressRange;
      return SetOne(out, e.Base | ((k & 0x7F) << 3) | s);
    }
    case Form::B12:
      if (int rc = BranchDistance(in.Op0, in, lk, k)) return rc;
      // Wrapping comes before the range check, so the limits apply to the wrapped distance.
      k = WrappedDistance(k, lk.WrappingFlashWords());
      if (k < -2048 || k > 2047) return EncodeAddressRange;
      return SetOne(out, e.Base | (k & 0xFFF));
    case Form::J22: {
      // The target is absolute, so unlike in the branches the instruction's own address plays no
      // part.
      int target = lk.LabelAddress(in.Op0);
      if (target >= 0)
        k = target;
      else if (int rc = Integer(in.Op0, k))
        return rc;
      // JMP and CALL reach 22 bits of word address; anything else would jump elsewhere.
      if (k < 0 || k > 0x3FFFFF) return EncodeAddressRange;
      // Bits 17..21 go to bits 4..8 and bit 16 to bit 0; the second word takes the low 16 bits. A
      // target of 0x30005 adds 0x0011 and gives 0005 as the second word.
      return SetTwo(out, e.Base | ((k >> 13) & 0x1F0) | ((k >> 16) & 1), k & 0xFFFF);
    }
    case Form::IOB: {
      int unreadable = (e.Encode & IoUnreadable11) ? EncodeBadIoAddress : EncodeBadNumber;
      if (int rc = IoAddress(in.Op0, lk, unreadable, k)) return rc;
      // The address field has five bits. An I/O address outside it is reported as a register range
      // error, as in the IN and OUT forms below.
      if (k < 0 || k > 31) return EncodeRegisterRange;
      int64_t b = 0;
      if (int rc = Integer(in.Op1, b)) return rc;
      if (b < 0 || b > 7) return EncodeConstantRange;
      return SetOne(out, e.Base | (k << 3) | b);
    }
    case Form::IO6In:
    case Form::IO6Out: {
      const std::string& reg = e.Form == Form::IO6In ? in.Op0 : in.Op1;
      const std::string& io = e.Form == Form::IO6In ? in.Op1 : in.Op0;
      // Each form reads its operands from left to right, so the leftmost bad one is reported.
      if (e.Form == Form::IO6In) {
        if (int rc = CaughtRegister(reg, d)) return rc;
        if (int rc = IoAddress(io, lk, EncodeBadIoAddress, k)) return rc;
      } else {
        if (int rc = IoAddress(io, lk, EncodeBadIoAddress, k)) return rc;
        if (int rc = CaughtRegister(reg, d)) return rc;
      }
      if (k < 0 || k > 63) return EncodeRegisterRange;
      // Bits 4 and 5 of the address go to bits 9 and 10, on either side of the register field:
      // address 0x3F with R16 adds 0x070F.
      return SetOne(out, e.Base | ((k & 0x30) << 5) | (static_cast<uint32_t>(d) << 4) | (k & 15));
    }
    case Form::RB:
      return EncodeRB(e, in, out);
    case Form::Sbit: {
      int64_t s = 0;
      if (int rc = Integer(in.Op0, s)) return rc;
      if (s < 0 || s > 7) return EncodeConstantRange;
      return SetOne(out, e.Base | (s << 4));
    }
    case Form::LDS:
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      if (int rc = DataAddress(in.Op1, lk, k)) return rc;
      return SetTwo(out, e.Base | (static_cast<uint32_t>(d) << 4), static_cast<uint32_t>(k));
    case Form::STS:
      // The operands are mirrored against LDS, and the address, now first, is read first.
      if (int rc = DataAddress(in.Op0, lk, k)) return rc;
      if (int rc = UncaughtRegister(in.Op1, d)) return rc;
      return SetTwo(out, e.Base | (static_cast<uint32_t>(d) << 4), static_cast<uint32_t>(k));
    case Form::LD:
    case Form::ST: {
      // The forms by pointer; each store is its load with bit 9 set.
      static constexpr int kLd[9] = {aiLD,   aiLD_XINC, aiLD_XDEC, aiLD_Y,   aiLD_YINC,
                                     aiLD_YDEC, aiLD_Z, aiLD_ZINC, aiLD_ZDEC};
      bool store = e.Form == Form::ST;
      // The register is read before the pointer even for a store, where it is the second operand.
      if (int rc = UncaughtRegister(store ? in.Op1 : in.Op0, d)) return rc;
      int p = PointerIndex(store ? in.Op0 : in.Op1);
      if (p < 0) return EncodeNotRegister;
      return SetOne(out, (AvrInstructionOf(kLd[p]).Base | (store ? 0x0200 : 0)) | (static_cast<uint32_t>(d) << 4));
    }
    case Form::LDD:
    case Form::STD: {
      bool store = e.Form == Form::STD;
      uint32_t base = 0;
      // An unreadable register number gives EncodeBadNumber here, but EncodeUnreadableRegister in
      // the LD and ST forms.
      if (int rc = CaughtRegister(store ? in.Op1 : in.Op0, d)) return rc;
      // The base word comes from the pointer letter and the direction, not from the table entry.
      if (int rc = Displacement(store ? in.Op0 : in.Op1, store, base, k)) return rc;
      return SetOne(out, DisplacementWord(base, d, k));
    }
    case Form::LPM:
    case Form::ELPM: {
      bool ext = e.Form == Form::ELPM;
      // Without operands every form is the plain one (R0 implied).
      if (in.Op0.empty()) return SetOne(out, AvrInstructionOf(ext ? aiELPM : aiLPM).Base);
      // With a register given, the pointer must be "z" or "z+", and it selects the base word
      // whichever entry was asked for.
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      std::string p = platform::LowerCase(platform::Trim(in.Op1));
      uint32_t w;
      if (p == "z")
        w = AvrInstructionOf(ext ? aiELPM_Z : aiLPM_Z).Base;
      else if (p == "z+")
        w = AvrInstructionOf(ext ? aiELPM_ZINC : aiLPM_ZINC).Base;
      else
        return EncodeNotRegister;
      return SetOne(out, w | (static_cast<uint32_t>(d) << 4));
    }
  }
  // Each case above returns, so only a form without a case gets here.
  return EncodeNotRegister;
}
