#include "unAVREncoders.h"

#include "NumberText.h"
#include "Paths.h"
#include "unCompilerUtils.h"

#include <array>
#include <cstdint>

namespace {

std::string Lower(const std::string& s) { return platform::LowerCase(s); }

std::string TrimBlanks(const std::string& s) { return platform::Trim(s); }

// How an encoder reads its operands. The families share one routine each; the base word and
// a few flags tell the members apart.
enum class Form : uint8_t {
  None,      // no encoder for the number
  Fixed,     // base word alone
  RR,        // Rd, Rr
  RD,        // Rd, encoded as Rd, Rd
  R,         // Rd
  RK,        // Rd, K (d 16..31)
  RW,        // ADIW / SBIW
  MU16,      // MULS
  MU8,       // MULSU, FMUL, FMULS, FMULSU
  MOVW,
  SER,
  B7,        // conditional branch, label in Op0
  B7S,       // BRBS / BRBC: flag in Op0, label in Op1
  B12,       // RJMP / RCALL
  J22,       // JMP / CALL
  IOB,       // SBIC, SBIS, SBI, CBI
  IO6In,     // IN Rd, A
  IO6Out,    // OUT A, Rr
  RB,        // SBRC, SBRS, BST, BLD
  S,         // BSET / BCLR
  LDS,
  STS,
  LD,
  ST,
  LDD,
  STD,
  LPM,
  ELPM,
};

// Flags of a table entry.
constexpr uint8_t kConstFirst = 1;      // RK / RB: the constant is read before the register
constexpr uint8_t kComplement = 2;      // CBR: encoded as ANDI with 255 - K
constexpr uint8_t kSymbolByte = 4;      // LDI: "@name" / "@@name" address bytes
constexpr uint8_t kIoUnreadable11 = 8;  // SBI / CBI: an unreadable I/O operand gives 11

struct Entry {
  Form form;
  uint16_t base;
  uint8_t flags;
};

constexpr std::array<Entry, 137> MakeTable() {
  std::array<Entry, 137> t{};
  for (auto& e : t) e = {Form::None, 0, 0};
  auto set = [&t](int n, Form f, uint16_t base, uint8_t flags = 0) { t[n] = {f, base, flags}; };
  set(1, Form::RR, 0x0C00);
  set(2, Form::RR, 0x1C00);
  set(3, Form::RW, 0x9600);
  set(4, Form::RR, 0x1800);
  set(5, Form::RK, 0x5000, kConstFirst);
  set(6, Form::RR, 0x0800);
  set(7, Form::RK, 0x4000);
  set(8, Form::RW, 0x9700);
  set(9, Form::RR, 0x2000);
  set(10, Form::RK, 0x7000);
  set(11, Form::RR, 0x2800);
  set(12, Form::RK, 0x6000);
  set(13, Form::RR, 0x2400);
  set(14, Form::R, 0x9400);
  set(15, Form::R, 0x9401);
  set(16, Form::RK, 0x6000);
  set(17, Form::RK, 0x7000, kConstFirst | kComplement);
  set(18, Form::R, 0x9403);
  set(19, Form::R, 0x940A);
  set(20, Form::RD, 0x2000);
  set(21, Form::RD, 0x2400);
  set(22, Form::SER, 0xEF0F);
  set(23, Form::RR, 0x9C00);
  set(24, Form::MU16, 0x0200);
  set(25, Form::MU8, 0x0300);
  set(26, Form::MU8, 0x0308);
  set(27, Form::MU8, 0x0380);
  set(28, Form::MU8, 0x0388);
  set(29, Form::B12, 0xC000);
  set(30, Form::Fixed, 0x9409);
  set(31, Form::Fixed, 0x9419);
  set(32, Form::J22, 0x940C);
  set(33, Form::B12, 0xD000);
  set(34, Form::Fixed, 0x9509);
  set(35, Form::Fixed, 0x9519);
  set(36, Form::J22, 0x940E);
  set(37, Form::Fixed, 0x9508);
  set(38, Form::Fixed, 0x9518);
  set(39, Form::RR, 0x1000);
  set(40, Form::RR, 0x1400);
  set(41, Form::RR, 0x0400);
  set(42, Form::RK, 0x3000, kConstFirst);
  set(43, Form::RB, 0xFC00, kConstFirst);
  set(44, Form::RB, 0xFE00, kConstFirst);
  set(45, Form::IOB, 0x9900);
  set(46, Form::IOB, 0x9B00);
  set(47, Form::B7S, 0xF000);
  set(48, Form::B7S, 0xF400);
  constexpr uint16_t branches[18] = {0xF001, 0xF401, 0xF000, 0xF400, 0xF400, 0xF000,
                                     0xF002, 0xF402, 0xF404, 0xF004, 0xF005, 0xF405,
                                     0xF006, 0xF406, 0xF003, 0xF403, 0xF007, 0xF407};
  for (int i = 0; i < 18; ++i) set(49 + i, Form::B7, branches[i]);
  set(67, Form::RR, 0x2C00);
  set(68, Form::MOVW, 0x0100);
  set(69, Form::RK, 0xE000, kSymbolByte);
  set(70, Form::LDS, 0x9000);
  for (int n = 71; n <= 76; ++n) set(n, Form::LD, 0);
  set(77, Form::LDD, 0x8000);
  for (int n = 78; n <= 80; ++n) set(n, Form::LD, 0);
  set(81, Form::LDD, 0x8000);
  set(82, Form::STS, 0x9200);
  for (int n = 83; n <= 88; ++n) set(n, Form::ST, 0);
  set(89, Form::STD, 0x8200);
  for (int n = 90; n <= 92; ++n) set(n, Form::ST, 0);
  set(93, Form::STD, 0x8200);
  for (int n = 94; n <= 96; ++n) set(n, Form::LPM, 0x95C8);
  // 98 and 99 are ELPM variants that nothing writes; they encode as ELPM.
  for (int n = 97; n <= 99; ++n) set(n, Form::ELPM, 0x95D8);
  set(100, Form::Fixed, 0x95E8);
  set(101, Form::IO6In, 0xB000);
  set(102, Form::IO6Out, 0xB800);
  set(103, Form::R, 0x920F);
  set(104, Form::R, 0x900F);
  set(105, Form::RD, 0x0C00);
  set(106, Form::R, 0x9406);
  set(107, Form::RD, 0x1C00);
  set(108, Form::R, 0x9407);
  set(109, Form::R, 0x9405);
  set(110, Form::R, 0x9402);
  set(111, Form::S, 0x9408);
  set(112, Form::S, 0x9488);
  set(113, Form::IOB, 0x9A00, kIoUnreadable11);
  set(114, Form::IOB, 0x9800, kIoUnreadable11);
  set(115, Form::RB, 0xFA00);
  set(116, Form::RB, 0xF800);
  constexpr uint16_t fixed[20] = {0x9408, 0x9488, 0x9428, 0x94A8, 0x9418, 0x9498, 0x9478,
                                  0x94F8, 0x9448, 0x94C8, 0x9438, 0x94B8, 0x9468, 0x94E8,
                                  0x9458, 0x94D8, 0x9598, 0x0000, 0x9588, 0x95A8};
  for (int i = 0; i < 20; ++i) set(117 + i, Form::Fixed, fixed[i]);
  return t;
}

constexpr std::array<Entry, 137> kTable = MakeTable();

// Reads a register where a conversion failure is caught by the encoder (result 10).
int CaughtRegister(const std::string& text, int& n) {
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

uint32_t RRWord(uint16_t base, int d, int r) {
  return base | (static_cast<uint32_t>(d) << 4) | (r & 15) | ((r & 16) << 5);
}

// Relative distance from the word after the instruction to a label.
int BranchDistance(const std::string& label, const EncoderInput& in, const IOperandLookup& lk, int64_t& k) {
  int target = lk.LabelAddress(label);
  if (target < 0) return EncodeLabelNotFound;
  k = static_cast<int64_t>(target) - (static_cast<int64_t>(in.Address) + 1);
  return EncodeOk;
}

// Pointer operands of LD and ST: exactly one of the nine forms, in any case.
int PointerIndex(const std::string& text) {
  static const char* const kForms[9] = {"x", "x+", "-x", "y", "y+", "-y", "z", "z+", "-z"};
  std::string t = Lower(TrimBlanks(text));
  for (int i = 0; i < 9; ++i)
    if (t == kForms[i]) return i;
  return -1;
}

// "Y+q" / "Z+q": q in 0..63. Gives the base for Y or Z.
int Displacement(const std::string& text, bool store, uint32_t& base, int64_t& q) {
  std::string t = Lower(TrimBlanks(text));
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
  return base | (static_cast<uint32_t>(d) << 4) | ((q & 0x20) << 8) | ((q & 0x18) << 7) | (q & 7);
}

// I/O operand: a known data-space symbol (address minus 32) or a number.
int IoAddress(const std::string& text, const IOperandLookup& lk, int unreadable, int64_t& a) {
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

int EncodeRK(const Entry& e, const EncoderInput& in, const IOperandLookup& lk, EncoderOutput& out) {
  int d = 0;
  int64_t k = 0;
  auto readK = [&]() -> int {
    if (e.flags & kSymbolByte) {
      int b = lk.SymbolAddressByte(in.Op1);
      if (b != -1) {
        k = b;
        return EncodeOk;
      }
    }
    return Integer(in.Op1, k);
  };
  if (e.flags & kConstFirst) {
    if (int rc = readK()) return rc;
    if (int rc = CaughtRegister(in.Op0, d)) return rc;
  } else {
    if (int rc = CaughtRegister(in.Op0, d)) return rc;
    if (int rc = readK()) return rc;
  }
  if (k < 0 || k > 255) return EncodeConstantRange;
  if (d < 16) return EncodeRegisterRange;
  if (e.flags & kComplement) k = 255 - k;
  return SetOne(out, e.base | ((k & 0xF0) << 4) | ((d - 16) << 4) | (k & 15));
}

int EncodeRW(const Entry& e, const EncoderInput& in, const IOperandLookup& lk, EncoderOutput& out) {
  int d = 0;
  if (int rc = CaughtRegister(in.Op0, d)) return rc;
  if (d != 24 && d != 26 && d != 28 && d != 30) return EncodeRegisterRange;
  int64_t k = lk.FrameAdjustValue(in.Op1);
  if (k == -1)
    if (int rc = Integer(in.Op1, k)) return rc;
  if (k < 0 || k > 63) return EncodeConstantRange;
  SetOne(out, e.base | (((d - 24) / 2) << 4) | ((k & 0x30) << 2) | (k & 15));
  out.ResolvedOp1 = std::to_string(k);
  return EncodeOk;
}

int EncodeRB(const Entry& e, const EncoderInput& in, EncoderOutput& out) {
  int d = 0;
  int64_t b = 0;
  if (e.flags & kConstFirst) {
    if (int rc = Integer(in.Op1, b)) return rc;
    if (int rc = CaughtRegister(in.Op0, d)) return rc;
  } else {
    if (int rc = CaughtRegister(in.Op0, d)) return rc;
    if (int rc = Integer(in.Op1, b)) return rc;
  }
  if (b < 0 || b > 7) return EncodeConstantRange;
  return SetOne(out, e.base | (static_cast<uint32_t>(d) << 4) | b);
}

}  // namespace

std::optional<int64_t> ReadOperandInteger(const std::string& text) {
  auto v = platform::TextToInt(text);
  // Operands are 32-bit quantities; anything wider is no number of this assembler.
  if (!v || *v < INT32_MIN || *v > int64_t{UINT32_MAX}) return std::nullopt;
  return v;
}

std::string WordText(uint32_t word) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[i] = kHex[word & 15];
    word >>= 4;
  }
  return s;
}

int ParseRegister(const std::string& text, int& n) {
  std::string t = Lower(TrimBlanks(text));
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
  std::string a = Lower(TrimBlanks(textD));
  std::string b = Lower(TrimBlanks(textR));
  if (a.empty() || a[0] != 'r' || b.empty() || b[0] != 'r') return 1;
  if (int rc = ParseRegister(a, d)) return rc;
  return ParseRegister(b, r);
}

int EncodedWordCount(int number) { return InstructionWords(number); }

int EncodeInstruction(int number, const EncoderInput& in, const IOperandLookup& lk, EncoderOutput& out) {
  if (number < 1 || number > 136) return EncodeNotRegister;
  const Entry& e = kTable[number];
  int d = 0, r = 0;
  int64_t k = 0;
  switch (e.form) {
    case Form::None:
      return EncodeNotRegister;
    case Form::Fixed:
      return SetOne(out, e.base);
    case Form::RR:
      if (int rc = UncaughtPair(in.Op0, in.Op1, d, r)) return rc;
      return SetOne(out, RRWord(e.base, d, r));
    case Form::RD:
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      return SetOne(out, RRWord(e.base, d, d));
    case Form::R:
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      return SetOne(out, e.base | (static_cast<uint32_t>(d) << 4));
    case Form::SER:
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      if (d < 16) return EncodeRegisterRange;
      return SetOne(out, e.base | ((d - 16) << 4));
    case Form::RK:
      return EncodeRK(e, in, lk, out);
    case Form::RW:
      return EncodeRW(e, in, lk, out);
    case Form::MU16:
    case Form::MU8: {
      if (int rc = UncaughtPair(in.Op0, in.Op1, d, r)) return rc;
      int top = e.form == Form::MU16 ? 31 : 23;
      if (d < 16 || d > top) return EncodeRegisterRange;
      if (r < 16 || r > top) return EncodeRegisterRange;
      return SetOne(out, e.base | ((d - 16) << 4) | (r - 16));
    }
    case Form::MOVW:
      if (int rc = UncaughtPair(in.Op0, in.Op1, d, r)) return rc;
      // MOVW moves an even/odd pair; an odd register names no pair.
      if ((d & 1) || (r & 1)) return EncodeRegisterRange;
      return SetOne(out, e.base | ((d / 2) << 4) | (r / 2));
    case Form::B7:
      if (int rc = BranchDistance(in.Op0, in, lk, k)) return rc;
      if (k < -64 || k > 63) return EncodeAddressRange;
      return SetOne(out, e.base | ((k & 0x7F) << 3));
    case Form::B7S: {
      int64_t s = 0;
      if (int rc = Integer(in.Op0, s)) return rc;
      if (s < 0 || s > 7) return EncodeConstantRange;
      if (int rc = BranchDistance(in.Op1, in, lk, k)) return rc;
      if (k < -64 || k > 63) return EncodeAddressRange;
      return SetOne(out, e.base | ((k & 0x7F) << 3) | s);
    }
    case Form::B12:
      if (int rc = BranchDistance(in.Op0, in, lk, k)) return rc;
      if (k < -2048 || k > 2047) return EncodeAddressRange;
      return SetOne(out, e.base | (k & 0xFFF));
    case Form::J22: {
      int target = lk.LabelAddress(in.Op0);
      if (target >= 0)
        k = target;
      else if (int rc = Integer(in.Op0, k))
        return rc;
      // JMP and CALL reach 22 bits of word address; anything else would jump elsewhere.
      if (k < 0 || k > 0x3FFFFF) return EncodeAddressRange;
      return SetTwo(out, e.base | ((k >> 13) & 0x1F0) | ((k >> 16) & 1), k & 0xFFFF);
    }
    case Form::IOB: {
      int unreadable = (e.flags & kIoUnreadable11) ? EncodeBadIoAddress : EncodeBadNumber;
      if (int rc = IoAddress(in.Op0, lk, unreadable, k)) return rc;
      if (k < 0 || k > 31) return EncodeRegisterRange;
      int64_t b = 0;
      if (int rc = Integer(in.Op1, b)) return rc;
      if (b < 0 || b > 7) return EncodeConstantRange;
      return SetOne(out, e.base | (k << 3) | b);
    }
    case Form::IO6In:
    case Form::IO6Out: {
      const std::string& reg = e.form == Form::IO6In ? in.Op0 : in.Op1;
      const std::string& io = e.form == Form::IO6In ? in.Op1 : in.Op0;
      if (e.form == Form::IO6In) {
        if (int rc = CaughtRegister(reg, d)) return rc;
        if (int rc = IoAddress(io, lk, EncodeBadIoAddress, k)) return rc;
      } else {
        if (int rc = IoAddress(io, lk, EncodeBadIoAddress, k)) return rc;
        if (int rc = CaughtRegister(reg, d)) return rc;
      }
      if (k < 0 || k > 63) return EncodeRegisterRange;
      return SetOne(out, e.base | ((k & 0x30) << 5) | (static_cast<uint32_t>(d) << 4) | (k & 15));
    }
    case Form::RB:
      return EncodeRB(e, in, out);
    case Form::S: {
      int64_t s = 0;
      if (int rc = Integer(in.Op0, s)) return rc;
      if (s < 0 || s > 7) return EncodeConstantRange;
      return SetOne(out, e.base | (s << 4));
    }
    case Form::LDS:
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      if (int rc = DataAddress(in.Op1, lk, k)) return rc;
      return SetTwo(out, e.base | (static_cast<uint32_t>(d) << 4), static_cast<uint32_t>(k));
    case Form::STS:
      if (int rc = DataAddress(in.Op0, lk, k)) return rc;
      if (int rc = UncaughtRegister(in.Op1, d)) return rc;
      return SetTwo(out, e.base | (static_cast<uint32_t>(d) << 4), static_cast<uint32_t>(k));
    case Form::LD:
    case Form::ST: {
      static const uint16_t kLd[9] = {0x900C, 0x900D, 0x900E, 0x8008, 0x9009, 0x900A, 0x8000, 0x9001, 0x9002};
      bool store = e.form == Form::ST;
      if (int rc = UncaughtRegister(store ? in.Op1 : in.Op0, d)) return rc;
      int p = PointerIndex(store ? in.Op0 : in.Op1);
      if (p < 0) return EncodeNotRegister;
      return SetOne(out, (kLd[p] | (store ? 0x0200 : 0)) | (static_cast<uint32_t>(d) << 4));
    }
    case Form::LDD:
    case Form::STD: {
      bool store = e.form == Form::STD;
      uint32_t base = 0;
      if (int rc = CaughtRegister(store ? in.Op1 : in.Op0, d)) return rc;
      if (int rc = Displacement(store ? in.Op0 : in.Op1, store, base, k)) return rc;
      return SetOne(out, DisplacementWord(base, d, k));
    }
    case Form::LPM:
    case Form::ELPM: {
      bool ext = e.form == Form::ELPM;
      if (in.Op0.empty()) return SetOne(out, e.base);
      if (int rc = UncaughtRegister(in.Op0, d)) return rc;
      std::string p = Lower(TrimBlanks(in.Op1));
      uint32_t w;
      if (p == "z")
        w = ext ? 0x9006 : 0x9004;
      else if (p == "z+")
        w = ext ? 0x9007 : 0x9005;
      else
        return EncodeNotRegister;
      return SetOne(out, w | (static_cast<uint32_t>(d) << 4));
    }
  }
  return EncodeNotRegister;
}
