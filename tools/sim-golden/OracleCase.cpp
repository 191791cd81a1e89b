/*
 * Generates random one-instruction test cases and converts them to and from single text lines.
 * MakeCases goes through the form table and gives each row its own random stream; MakeOne then
 * fills the state before the step, picks operands by the row's shape and assembles the flash
 * words. The state after the step stays at its defaults until a simulator run or a parsed line
 * fills it. Writer and reader share one set of keys and fixed field counts, so a new field has to
 * be added to both sides and to the count. Each random draw moves the stream on, so an extra draw
 * in MakeOne changes the later cases of that form.
 */
#include "OracleCase.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <random>
#include <sstream>

namespace simcheck {

// A linear search over the sparse word list. An address that isn't listed reads as 0, which is
// right because MakeOne drops zero words from the list; 0 is also the NOP opcode.
uint16_t OracleCase::FlashWord(uint32_t address) const {
  for (const auto& [a, w] : Flash)
    if (a == address) return w;
  return 0;
}

// These are JMP, CALL, LDS and STS, the rows whose shapes make MakeOne write a second word.
// Another two-word row in the table needs its number here too.
bool OracleCase::TwoWord() const {
  return Number == 32 || Number == 36 || Number == 70 || Number == 82;
}

// ---------------------------------------------------------------------------------------
// Text form: "key=value" fields separated by blanks, numbers in hexadecimal.

namespace {

// Lower case, without prefix or padding, and 0 gives "0". A 64-bit value needs at most 16 digits,
// so the buffer can't run out and the result code needs no check.
std::string Hex(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  return std::string(buf, r.ptr);
}

// Accepts a string only if all of it is hexadecimal digits and the value fits 64 bits: "1f" gives
// 31, while "", "1g", "-1" and "0x1f" fail.
bool ParseHex(const std::string& s, uint64_t& v) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Starts each field with a blank, so the text can be added directly behind a header or a bar.
// Registers are the exception to the free-width numbers: two digits each, run together as 64
// characters, which ParseState relies on to find them by position.
void AppendState(std::string& out, const CpuState& s, bool after) {
  out += " regs=";
  for (uint8_t r : s.R) {
    static const char* digits = "0123456789abcdef";
    out += digits[r >> 4];
    out += digits[r & 15];
  }
  out += " sreg=" + Hex(s.SREG) + " sp=" + Hex(s.SP) + " rampz=" + Hex(s.RAMPZ) + " eind=" + Hex(s.EIND);
  // The program counter and cycle count belong only to the state after the step; ParseState
  // refuses them in the state before.
  if (after) out += " pc=" + Hex(s.PC) + " cyc=" + Hex(s.Cycles);
  out += " mem=";
  for (size_t i = 0; i < s.Mem.size(); ++i) {
    if (i) out += ',';
    out += Hex(s.Mem[i].first) + ":" + Hex(s.Mem[i].second);
  }
}

// Reads "200:5,3e:ff" into (0x200, 5) and (0x3E, 0xFF). Empty text is valid and gives no pairs, as
// for a state without memory bytes; an empty item between two commas fails. The old content of out
// is dropped even when parsing fails.
bool ParsePairs(const std::string& text, std::vector<std::pair<uint64_t, uint64_t>>& out) {
  out.clear();
  if (text.empty()) return true;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    auto colon = item.find(':');
    uint64_t a, b;
    if (colon == std::string::npos || !ParseHex(item.substr(0, colon), a) ||
        !ParseHex(item.substr(colon + 1), b))
      return false;
    out.emplace_back(a, b);
  }
  return true;
}

// Takes the fields in whatever order they come and counts the ones it accepts. It returns at the
// first bad or unknown field, so on failure s may be partly overwritten.
bool ParseState(const std::vector<std::pair<std::string, std::string>>& kv, CpuState& s, bool after) {
  int seen = 0;
  for (const auto& [k, v] : kv) {
    uint64_t n = 0;
    if (k == "regs") {
      // Checked first so that the fixed two-character slices below stay inside the string.
      if (v.size() != 64) return false;
      for (int i = 0; i < 32; ++i) {
        if (!ParseHex(v.substr(2 * i, 2), n)) return false;
        s.R[i] = uint8_t(n);
      }
      ++seen;
    } else if (k == "mem") {
      std::vector<std::pair<uint64_t, uint64_t>> p;
      if (!ParsePairs(v, p)) return false;
      s.Mem.clear();
      for (auto& [a, b] : p) {
        // Tested before the casts, which would otherwise cut the upper bits: address 10200 would
        // silently become 200.
        if (a > 0xFFFF || b > 0xFF) return false;
        s.Mem.emplace_back(uint16_t(a), uint8_t(b));
      }
      ++seen;
    } else {
      if (!ParseHex(v, n)) return false;
      // The remaining keys are plain numbers. With after false, pc and cyc match no branch and end
      // in the final else, which rejects the line.
      if (k == "sreg") s.SREG = uint8_t(n);
      else if (k == "sp") s.SP = uint16_t(n);
      else if (k == "rampz") s.RAMPZ = uint8_t(n);
      else if (k == "eind") s.EIND = uint8_t(n);
      else if (k == "pc" && after) s.PC = uint32_t(n);
      else if (k == "cyc" && after) s.Cycles = n;
      else return false;
      ++seen;
    }
  }
  // Six fields before the step: regs, sreg, sp, rampz, eind and mem. The state after it adds pc
  // and cyc, which makes eight.
  return seen == (after ? 8 : 6);
}

}  // namespace

// The text begins with a blank, because AppendState puts one in front of each field.
std::string StateToText(const CpuState& s) {
  std::string out;
  AppendState(out, s, true);
  return out;
}

// The first three items have no key and are read back by position, so form and core names must not
// contain blanks. Number and adj are decimal, unlike the other numbers. ADD R0,R1 at word 0x80
// starts as "ADD 1 atmega1280 at=80 len=200 until=ffffffff adj=0 flash=80:c01".
std::string CaseToLine(const OracleCase& c) {
  std::string out = c.Form + " " + std::to_string(c.Number) + " " + c.Core + " at=" + Hex(c.PC) +
                    " len=" + Hex(c.ProgramWords) + " until=" + Hex(c.UntilPC) +
                    " adj=" + std::to_string(c.CycleAdjust) + " flash=";
  for (size_t i = 0; i < c.Flash.size(); ++i) {
    if (i) out += ',';
    out += Hex(c.Flash[i].first) + ":" + Hex(c.Flash[i].second);
  }
  AppendState(out, c.Before, false);
  // The state that follows brings its own leading blank, so the line reads " | regs=", and
  // CaseFromLine splits at the first " |".
  out += " |";
  AppendState(out, c.After, true);
  return out;
}

// Splits the line at the bar, takes the header fields out of the left half and leaves the state
// fields to ParseState. On false, c may already hold part of the line and should not be used.
bool CaseFromLine(const std::string& line, OracleCase& c) {
  auto bar = line.find(" |");
  if (bar == std::string::npos) return false;
  std::stringstream head(line.substr(0, bar)), tail(line.substr(bar + 2));
  std::string tok;
  if (!(head >> c.Form >> tok >> c.Core)) return false;
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), c.Number);
  if (r.ec != std::errc()) return false;
  std::vector<std::pair<std::string, std::string>> before, after;
  int header = 0;
  while (head >> tok) {
    auto eq = tok.find('=');
    if (eq == std::string::npos) return false;
    std::string k = tok.substr(0, eq), v = tok.substr(eq + 1);
    uint64_t n = 0;
    // The nested conditional below selects the member to assign to, so one parse serves all three
    // keys.
    if (k == "at" || k == "len" || k == "until") {
      if (!ParseHex(v, n)) return false;
      (k == "at" ? c.PC : k == "len" ? c.ProgramWords : c.UntilPC) = uint32_t(n);
      ++header;
    } else if (k == "adj") {
      // Signed decimal, as std::to_string wrote it; ParseHex would refuse a minus sign.
      c.CycleAdjust = std::atoi(v.c_str());
      ++header;
    } else if (k == "flash") {
      std::vector<std::pair<uint64_t, uint64_t>> p;
      if (!ParsePairs(v, p)) return false;
      c.Flash.clear();
      for (auto& [a, w] : p) c.Flash.emplace_back(uint32_t(a), uint16_t(w));
      ++header;
    } else {
      // Keys not known here are taken as state fields, and ParseState turns down the ones it
      // doesn't know either.
      before.emplace_back(k, v);
    }
  }
  while (tail >> tok) {
    auto eq = tok.find('=');
    if (eq == std::string::npos) return false;
    after.emplace_back(tok.substr(0, eq), tok.substr(eq + 1));
  }
  // The five header fields are at, len, until, adj and flash.
  return header == 5 && ParseState(before, c.Before, false) && ParseState(after, c.After, true);
}

// ---------------------------------------------------------------------------------------
// Case generation

namespace {

// Tells MakeOne which operand bits to add to a row's base opcode and which registers or memory to
// prepare. The switch there has no default, so a shape without a case would run the bare base
// opcode.
enum class Shape {
  RegReg,        // d5, r5
  RegRegSame,    // d5 = r5 (LSL, ROL, TST, CLR)
  RegK8,         // d4, K8
  RegK8Inv,      // CBR: ANDI with the complemented constant
  Reg,           // d5
  Reg16,         // d4 (SER)
  Pair,          // ADIW, SBIW
  Mul4,          // MULS d4, r4
  Mul3,          // d3, r3
  MovW,
  Rel12,         // RJMP, RCALL
  Abs22,         // JMP, CALL
  None,          // no operands
  Indirect,      // IJMP, ICALL, EIJMP, EICALL: Z random
  Ret,           // RET, RETI: return address on the stack
  Skip,          // CPSE
  SkipBit,       // SBRC, SBRS
  SkipIo,        // SBIC, SBIS
  Branch,        // BRBS, BRBC with s
  BranchFixed,   // BREQ ... BRID
  Lds, Sts,
  LoadPtr,       // LD forms, pointer register in Extra
  StorePtr,
  LoadDisp, StoreDisp,
  Lpm,           // LPM forms; ELPM when Extra is 1
  InOut,
  PushPop,
  Bit,           // BSET, BCLR: s
  IoBit,         // SBI, CBI
  RegBit,        // BST, BLD
  DecLoop,       // DEC / BRNE back: the whole loop
};

// One row of the form table. Name is written to the case line and so uses underscores for blanks.
// Number needn't be unique: "LD_X" and "LD(71)_Z+" both carry 71 with different opcodes.
struct Form {
  const char* Name;
  int Number;
  uint16_t Base;
  Shape Kind;
  // Its meaning depends on the shape. For loads and stores it is the low register of the pointer
  // pair; for Indirect, a nonzero value makes MakeOne draw EIND.
  int Extra = 0;   // pointer register (26, 28, 30), branch flag, ELPM marker
  const char* Core = "atmega1280";
  int CycleAdjust = 0;
};

// EICALL takes the 4 cycles of the instruction while pushing the two-byte return address
// that RET takes back; simavr models a chip with two-byte return addresses as 3 cycles.
const Form kForms[] = {
    {"ADD", 1, 0x0C00, Shape::RegReg}, {"ADC", 2, 0x1C00, Shape::RegReg},
    {"ADIW", 3, 0x9600, Shape::Pair}, {"SUB", 4, 0x1800, Shape::RegReg},
    {"SUBI", 5, 0x5000, Shape::RegK8}, {"SBC", 6, 0x0800, Shape::RegReg},
    {"SBCI", 7, 0x4000, Shape::RegK8}, {"SBIW", 8, 0x9700, Shape::Pair},
    {"AND", 9, 0x2000, Shape::RegReg}, {"ANDI", 10, 0x7000, Shape::RegK8},
    {"OR", 11, 0x2800, Shape::RegReg}, {"ORI", 12, 0x6000, Shape::RegK8},
    {"EOR", 13, 0x2400, Shape::RegReg}, {"COM", 14, 0x9400, Shape::Reg},
    {"NEG", 15, 0x9401, Shape::Reg}, {"SBR", 16, 0x6000, Shape::RegK8},
    {"CBR", 17, 0x7000, Shape::RegK8Inv}, {"INC", 18, 0x9403, Shape::Reg},
    {"DEC", 19, 0x940A, Shape::Reg}, {"TST", 20, 0x2000, Shape::RegRegSame},
    {"CLR", 21, 0x2400, Shape::RegRegSame}, {"SER", 22, 0xEF0F, Shape::Reg16},
    {"MUL", 23, 0x9C00, Shape::RegReg}, {"MULS", 24, 0x0200, Shape::Mul4},
    {"MULSU", 25, 0x0300, Shape::Mul3}, {"FMUL", 26, 0x0308, Shape::Mul3},
    {"FMULS", 27, 0x0380, Shape::Mul3}, {"FMULSU", 28, 0x0388, Shape::Mul3},
    {"RJMP", 29, 0xC000, Shape::Rel12}, {"IJMP", 30, 0x9409, Shape::Indirect},
    {"EIJMP", 31, 0x9419, Shape::Indirect, 1, "atmega2560"},
    {"JMP", 32, 0x940C, Shape::Abs22}, {"RCALL", 33, 0xD000, Shape::Rel12},
    {"ICALL", 34, 0x9509, Shape::Indirect},
    {"EICALL", 35, 0x9519, Shape::Indirect, 0, "atmega1280", 1},
    {"CALL", 36, 0x940E, Shape::Abs22}, {"RET", 37, 0x9508, Shape::Ret},
    {"RETI", 38, 0x9518, Shape::Ret}, {"CPSE", 39, 0x1000, Shape::Skip},
    {"CP", 40, 0x1400, Shape::RegReg}, {"CPC", 41, 0x0400, Shape::RegReg},
    {"CPI", 42, 0x3000, Shape::RegK8}, {"SBRC", 43, 0xFC00, Shape::SkipBit},
    {"SBRS", 44, 0xFE00, Shape::SkipBit}, {"SBIC", 45, 0x9900, Shape::SkipIo},
    {"SBIS", 46, 0x9B00, Shape::SkipIo}, {"BRBS", 47, 0xF000, Shape::Branch},
    {"BRBC", 48, 0xF400, Shape::Branch}, {"BREQ", 49, 0xF001, Shape::BranchFixed},
    {"BRNE", 50, 0xF401, Shape::BranchFixed}, {"BRCS", 51, 0xF000, Shape::BranchFixed},
    {"BRCC", 52, 0xF400, Shape::BranchFixed}, {"BRSH", 53, 0xF400, Shape::BranchFixed},
    {"BRLO", 54, 0xF000, Shape::BranchFixed}, {"BRMI", 55, 0xF002, Shape::BranchFixed},
    {"BRPL", 56, 0xF402, Shape::BranchFixed}, {"BRGE", 57, 0xF404, Shape::BranchFixed},
    {"BRLT", 58, 0xF004, Shape::BranchFixed}, {"BRHS", 59, 0xF005, Shape::BranchFixed},
    {"BRHC", 60, 0xF405, Shape::BranchFixed}, {"BRTS", 61, 0xF006, Shape::BranchFixed},
    {"BRTC", 62, 0xF406, Shape::BranchFixed}, {"BRVS", 63, 0xF003, Shape::BranchFixed},
    {"BRVC", 64, 0xF403, Shape::BranchFixed}, {"BRIE", 65, 0xF007, Shape::BranchFixed},
    {"BRID", 66, 0xF407, Shape::BranchFixed}, {"MOV", 67, 0x2C00, Shape::RegReg},
    {"MOVW", 68, 0x0100, Shape::MovW}, {"LDI", 69, 0xE000, Shape::RegK8},
    {"LDS", 70, 0x9000, Shape::Lds},
    {"LD_X", 71, 0x900C, Shape::LoadPtr, 26}, {"LD_X+", 72, 0x900D, Shape::LoadPtr, 26},
    {"LD_-X", 73, 0x900E, Shape::LoadPtr, 26}, {"LD_Y", 74, 0x8008, Shape::LoadPtr, 28},
    {"LD_Y+", 75, 0x9009, Shape::LoadPtr, 28}, {"LD_-Y", 76, 0x900A, Shape::LoadPtr, 28},
    {"LDD_Y", 77, 0x8008, Shape::LoadDisp, 28}, {"LD_Z", 78, 0x8000, Shape::LoadPtr, 30},
    {"LD_Z+", 79, 0x9001, Shape::LoadPtr, 30}, {"LD_-Z", 80, 0x9002, Shape::LoadPtr, 30},
    {"LDD_Z", 81, 0x8000, Shape::LoadDisp, 30},
    // A record numbered LD or LDD runs the form its opcode holds.
    {"LD(71)_Z+", 71, 0x9001, Shape::LoadPtr, 30}, {"LD(71)_-Y", 71, 0x900A, Shape::LoadPtr, 28},
    {"LD(71)_LDD_Y", 71, 0x8008, Shape::LoadDisp, 28},
    {"LDD(77)_Z", 77, 0x8000, Shape::LoadDisp, 30},
    {"STS", 82, 0x9200, Shape::Sts},
    {"ST_X", 83, 0x920C, Shape::StorePtr, 26}, {"ST_X+", 84, 0x920D, Shape::StorePtr, 26},
    {"ST_-X", 85, 0x920E, Shape::StorePtr, 26}, {"ST_Y", 86, 0x8208, Shape::StorePtr, 28},
    {"ST_Y+", 87, 0x9209, Shape::StorePtr, 28}, {"ST_-Y", 88, 0x920A, Shape::StorePtr, 28},
    {"STD_Y", 89, 0x8208, Shape::StoreDisp, 28}, {"ST_Z", 90, 0x8200, Shape::StorePtr, 30},
    {"ST_Z+", 91, 0x9201, Shape::StorePtr, 30}, {"ST_-Z", 92, 0x9202, Shape::StorePtr, 30},
    {"STD_Z", 93, 0x8200, Shape::StoreDisp, 30},
    {"ST(83)_-Z", 83, 0x9202, Shape::StorePtr, 30}, {"ST(83)_Y+", 83, 0x9209, Shape::StorePtr, 28},
    {"STD(89)_Z", 89, 0x8200, Shape::StoreDisp, 30},
    {"LPM", 94, 0x95C8, Shape::Lpm}, {"LPM_Z", 95, 0x9004, Shape::Lpm},
    {"LPM_Z+", 96, 0x9005, Shape::Lpm}, {"LPM(94)_Z+", 94, 0x9005, Shape::Lpm},
    {"ELPM", 97, 0x95D8, Shape::Lpm, 1}, {"ELPM_Z", 98, 0x9006, Shape::Lpm, 1},
    {"ELPM_Z+", 99, 0x9007, Shape::Lpm, 1}, {"ELPM(97)_Z", 97, 0x9006, Shape::Lpm, 1},
    {"ELPM(97)_Z+", 97, 0x9007, Shape::Lpm, 1},
    {"SPM", 100, 0x95E8, Shape::None},
    {"IN", 101, 0xB000, Shape::InOut}, {"OUT", 102, 0xB800, Shape::InOut},
    {"PUSH", 103, 0x920F, Shape::PushPop}, {"POP", 104, 0x900F, Shape::PushPop},
    {"LSL", 105, 0x0C00, Shape::RegRegSame}, {"LSR", 106, 0x9406, Shape::Reg},
    {"ROL", 107, 0x1C00, Shape::RegRegSame}, {"ROR", 108, 0x9407, Shape::Reg},
    {"ASR", 109, 0x9405, Shape::Reg}, {"SWAP", 110, 0x9402, Shape::Reg},
    {"BSET", 111, 0x9408, Shape::Bit}, {"BCLR", 112, 0x9488, Shape::Bit},
    {"SBI", 113, 0x9A00, Shape::IoBit}, {"CBI", 114, 0x9800, Shape::IoBit},
    {"BST", 115, 0xFA00, Shape::RegBit}, {"BLD", 116, 0xF800, Shape::RegBit},
    {"SEC", 117, 0x9408, Shape::None}, {"CLC", 118, 0x9488, Shape::None},
    {"SEN", 119, 0x9428, Shape::None}, {"CLN", 120, 0x94A8, Shape::None},
    {"SEZ", 121, 0x9418, Shape::None}, {"CLZ", 122, 0x9498, Shape::None},
    {"SEI", 123, 0x9478, Shape::None}, {"CLI", 124, 0x94F8, Shape::None},
    {"SES", 125, 0x9448, Shape::None}, {"CLS", 126, 0x94C8, Shape::None},
    {"SEV", 127, 0x9438, Shape::None}, {"CLV", 128, 0x94B8, Shape::None},
    {"SET", 129, 0x9468, Shape::None}, {"CLT", 130, 0x94E8, Shape::None},
    {"SEH", 131, 0x9458, Shape::None}, {"CLH", 132, 0x94D8, Shape::None},
    {"BREAK", 133, 0x9598, Shape::None}, {"NOP", 134, 0x0000, Shape::None},
    {"SLEEP", 135, 0x9588, Shape::None}, {"WDR", 136, 0x95A8, Shape::None},
    {"DEC_BRNE_loop", 19, 0x940A, Shape::DecLoop},
};

// Draws from std::mt19937, whose output sequence the C++ standard fixes. Ranges are reduced with a
// plain remainder because the results of the standard distributions may differ between libraries.
class Rng {
public:
  explicit Rng(uint32_t seed) : G(seed) {}
  uint32_t Next() { return G(); }
  // Gives 0 to n - 1; n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
  // Both ends are included: Range(16, 31) is 16 + Below(16). A range covering all 32-bit values
  // would wrap to Below(0).
  uint32_t Range(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
  uint8_t Byte() { return uint8_t(Next()); }

private:
  std::mt19937 G;
};

// Two-register layout: d in bits 8 to 4, the low four bits of r at the bottom and its fifth bit in
// bit 9. ADD with d = 5 and r = 17 gives 0x0C00 | 0x200 | 0x50 | 1 = 0x0E51.
uint16_t EncRR(uint16_t base, int d, int r) {
  return uint16_t(base | (r & 16) << 5 | d << 4 | (r & 15));
}
// Immediate layout with the constant split around the register field. Only R16 to R31 fit, since
// the field holds d - 16: LDI with d = 17 and k = 0xA5 gives 0xEA15.
uint16_t EncK8(uint16_t base, int d, int k) {
  return uint16_t(base | (k & 0xF0) << 4 | (d - 16) << 4 | (k & 15));
}
// Scatters the six-bit displacement: bit 5 to bit 13, bits 4 and 3 to bits 11 and 10, the rest to
// the bottom. Base 0x8008 with register 5 and q = 63 gives 0xAC5F.
uint16_t EncQ(uint16_t base, int reg, int q) {
  return uint16_t(base | (q & 0x20) << 8 | (q & 0x18) << 7 | reg << 4 | (q & 7));
}

// Keeps one entry per address: a second write to the same address replaces the first instead of
// adding a duplicate.
void SetMem(CpuState& s, uint16_t a, uint8_t v) {
  for (auto& m : s.Mem)
    if (m.first == a) { m.second = v; return; }
  s.Mem.emplace_back(a, v);
}

// Low byte in the lower register: pointer 26 with 0x1234 puts 0x34 in R26 and 0x12 in R27.
void SetPtr(CpuState& s, int lo, uint16_t v) {
  s.R[lo] = uint8_t(v);
  s.R[lo + 1] = uint8_t(v >> 8);
}

// A register that is not part of pointer `ptr` (and not R0/R1 when `avoidLow`).
int RegOutside(Rng& g, int ptr) {
  // Draws again until the register is outside the pair. A ptr of 0 accepts the first draw;
  // otherwise 30 of the 32 registers pass, so the loop ends quickly.
  for (;;) {
    int d = int(g.Below(32));
    if (ptr == 0 || (d != ptr && d != ptr + 1)) return d;
  }
}

// The word after a skip: half the time the first word of a two-word instruction.
void PlaceFollower(Rng& g, OracleCase& c) {
  // Base opcodes of JMP, CALL, LDS and STS. A taken skip has to step over both of their words, so
  // the PC and cycles differ from a skip over one word.
  static const uint16_t kTwo[] = {0x940C, 0x940E, 0x9000, 0x9200};
  uint16_t w;
  if (g.Below(2)) {
    w = uint16_t(kTwo[g.Below(4)] | (g.Below(32) << 4));
    c.Flash.emplace_back(c.PC + 1, w);
    c.Flash.emplace_back(c.PC + 2, uint16_t(g.Next()));
  } else {
    w = uint16_t(0xE000 | (g.Next() & 0x0FFF));  // LDI
    c.Flash.emplace_back(c.PC + 1, w);
  }
}

// Sets up random registers, flags and stack pointer first, lets the shape override what its
// instruction needs, then puts the program together. The shapes read c.PC, so it has to be drawn
// before the switch.
OracleCase MakeOne(const Form& f, Rng& g) {
  OracleCase c;
  c.Form = f.Name;
  c.Number = f.Number;
  c.Core = f.Core;
  c.CycleAdjust = f.CycleAdjust;
  c.ProgramWords = 0x200;
  // Starting at 0x80 keeps the instruction clear of the data words that the LPM shapes place at 0
  // to 0x3F, and ending at 0x180 leaves room for the words after it.
  c.PC = g.Range(0x80, 0x180);
  CpuState& s = c.Before;
  for (auto& r : s.R) r = g.Byte();
  s.SREG = g.Byte();
  // At least 0x100 bytes of SRAM remain below the stack pointer, so a pushed return address lands
  // in the range that is compared.
  s.SP = uint16_t(g.Range(0x300, kSramEnd));
  s.RAMPZ = 0;
  s.EIND = 0;
  uint16_t w1 = f.Base, w2 = 0;
  bool two = false;
  // The margin keeps an address plus or minus an offset inside SRAM: with 64, the highest pointer
  // is 0x21BF, and displacement 63 reaches 0x21FE.
  auto sram = [&](int margin) { return uint16_t(g.Range(kSramStart + margin, kSramEnd - margin)); };

  switch (f.Kind) {
    case Shape::RegReg: {
      int d = int(g.Below(32)), r = int(g.Below(32));
      // Two random bytes match only once in 256, so equal values are forced in one case of eight
      // to reach zero results and equal compares.
      if (g.Below(8) == 0) s.R[r] = s.R[d];  // equal operands now and then
      w1 = EncRR(f.Base, d, r);
      break;
    }
    case Shape::RegRegSame: case Shape::Skip: {
      int d = int(g.Below(32)), r = f.Kind == Shape::Skip ? int(g.Below(32)) : d;
      // CPSE skips only on equal values, so about half the cases are made equal to cover both
      // outcomes.
      if (f.Kind == Shape::Skip && g.Below(2)) s.R[r] = s.R[d];
      w1 = EncRR(f.Base, d, r);
      if (f.Kind == Shape::Skip) PlaceFollower(g, c);
      break;
    }
    case Shape::RegK8: w1 = EncK8(f.Base, int(g.Range(16, 31)), g.Byte()); break;
    // CBR clears the bits set in its constant, which the opcode stores as an AND mask, hence the
    // complement.
    case Shape::RegK8Inv: w1 = EncK8(f.Base, int(g.Range(16, 31)), uint8_t(~g.Byte())); break;
    case Shape::Reg: {
      int d = int(g.Below(32));
      // One case in six starts from a value where flags change: INC of 0x7F and DEC of 0x80, for
      // example, both set the overflow flag.
      if (g.Below(6) == 0) s.R[d] = uint8_t(std::array<int, 6>{0, 1, 0x7F, 0x80, 0xFF, 0x08}[g.Below(6)]);
      w1 = uint16_t(f.Base | d << 4);
      break;
    }
    case Shape::Reg16: w1 = uint16_t(f.Base | (g.Range(16, 31) - 16) << 4); break;
    case Shape::Pair: {
      int p = int(g.Below(4));
      int k = int(g.Below(64));
      // The pair number p selects R24, R26, R28 or R30, and bits 5 and 4 of the constant move to
      // bits 7 and 6. ADIW with p = 1 and k = 35 gives 0x9693.
      w1 = uint16_t(f.Base | (k & 0x30) << 2 | p << 4 | (k & 15));
      break;
    }
    case Shape::Mul4: w1 = uint16_t(f.Base | (g.Range(16, 31) - 16) << 4 | (g.Range(16, 31) - 16)); break;
    case Shape::Mul3: w1 = uint16_t(f.Base | (g.Range(16, 23) - 16) << 4 | (g.Range(16, 23) - 16)); break;
    // Both fields count register pairs, so 0 to 15 covers R0 to R30 in steps of two.
    case Shape::MovW: w1 = uint16_t(f.Base | g.Below(16) << 4 | g.Below(16)); break;
    // The target can be anywhere in reach, because only the jump itself is stepped and nothing at
    // the target runs.
    case Shape::Rel12: w1 = uint16_t(f.Base | (g.Next() & 0xFFF)); break;
    case Shape::Abs22: {
      // Targets stay within the 64K words of the ATmega1280, so the upper address bits placed in
      // the first word are 0 here.
      uint32_t k = g.Below(0x10000);
      w1 = uint16_t(f.Base | ((k >> 17) & 0x1F) << 4 | ((k >> 16) & 1));
      w2 = uint16_t(k);
      two = true;
      break;
    }
    case Shape::None: break;
    case Shape::Indirect:
      // EIND supplies the target bits above Z; 0 and 1 cover the 128K words of the ATmega2560.
      if (f.Extra) s.EIND = uint8_t(g.Below(2));
      // simavr's cores without EIND read it from address 0 (R0); keep both at 0 there.
      if (f.Number == 35) s.R[0] = 0;
      break;
    case Shape::Ret: {
      // Drawn again with a lower limit so that both return address bytes, at SP + 1 and SP + 2,
      // lie in SRAM.
      s.SP = uint16_t(g.Range(0x300, kSramEnd - 2));
      SetMem(s, uint16_t(s.SP + 1), g.Byte());
      SetMem(s, uint16_t(s.SP + 2), g.Byte());
      break;
    }
    case Shape::SkipBit: {
      w1 = uint16_t(f.Base | g.Below(32) << 4 | g.Below(8));
      PlaceFollower(g, c);
      break;
    }
    case Shape::SkipIo: {
      // The opcode holds an I/O address, which is the data address less 0x20: 0x3E becomes 0x1E.
      // The field has five bits, so of the three kGpior bytes only this one can be reached; 0x4A
      // and 0x4B would need 0x2A and 0x2B.
      w1 = uint16_t(f.Base | (0x3E - 0x20) << 3 | g.Below(8));
      SetMem(s, 0x3E, g.Byte());
      PlaceFollower(g, c);
      break;
    }
    case Shape::Branch: w1 = uint16_t(f.Base | (g.Next() & 0x7F) << 3 | g.Below(8)); break;
    // The flag to test is already in the base opcode, so only the seven-bit offset is added.
    case Shape::BranchFixed: w1 = uint16_t(f.Base | (g.Next() & 0x7F) << 3); break;
    case Shape::Lds: case Shape::Sts: {
      int d = int(g.Below(32));
      uint16_t a = g.Below(10) == 0 ? kGpior[g.Below(3)] : sram(0);
      w1 = uint16_t(f.Base | d << 4);
      w2 = a;
      two = true;
      // Only the load needs a known byte at the address; the store brings its own from the
      // register.
      if (f.Kind == Shape::Lds) SetMem(s, a, g.Byte());
      break;
    }
    case Shape::LoadPtr: case Shape::StorePtr: {
      // The AVR leaves the result undefined when a load or store with increment or decrement uses
      // its own pointer register as data, so those registers are kept out.
      int reg = RegOutside(g, f.Extra);
      uint16_t p = sram(1);
      SetPtr(s, f.Extra, p);
      SetMem(s, p, g.Byte());
      // The pre-decrement forms access p - 1 and the others p, so both bytes are given values.
      SetMem(s, uint16_t(p - 1), g.Byte());
      w1 = uint16_t(f.Base | reg << 4);
      break;
    }
    case Shape::LoadDisp: case Shape::StoreDisp: {
      int reg = RegOutside(g, f.Extra);
      int q = int(g.Below(64));
      uint16_t p = sram(64);
      SetPtr(s, f.Extra, p);
      SetMem(s, uint16_t(p + q), g.Byte());
      w1 = EncQ(f.Base, reg, q);
      break;
    }
    case Shape::Lpm: {
      int reg = RegOutside(g, 30);
      // The two plain forms always load R0 and have no register field; adding one would turn them
      // into another opcode.
      w1 = uint16_t(f.Base | (f.Base == 0x95C8 || f.Base == 0x95D8 ? 0 : reg << 4));
      // Data words in the program that the load reads, the instruction's own words included.
      for (uint32_t a = 0; a < 0x40; ++a) c.Flash.emplace_back(a, uint16_t(g.Next()));
      // Z is a byte address: 0 to 0x7F covers both halves of the 0x40 words placed above.
      uint16_t z = uint16_t(g.Below(0x80));
      // A word address doubled is its low byte and one more its high byte: PC 0x100 gives Z 0x200
      // or 0x201.
      if (g.Below(6) == 0) z = uint16_t(2 * c.PC + g.Below(2));  // the instruction itself
      SetPtr(s, 30, z);
      break;
    }
    case Shape::InOut: {
      // I/O addresses of the three kGpior bytes, SREG, the two halves of SP, and RAMPZ. CpuState
      // records each of them, so the effect of an OUT shows up in the comparison.
      static const int kIo[] = {0x1E, 0x2A, 0x2B, 0x3F, 0x3D, 0x3E, 0x3B};
      int a = kIo[g.Below(7)];
      int d = int(g.Below(32));
      // The I/O address is split, with bits 5 and 4 in bits 10 and 9: IN with d = 5 and a = 0x3F
      // gives 0xB65F.
      w1 = uint16_t(f.Base | (a & 0x30) << 5 | d << 4 | (a & 15));
      SetMem(s, 0x3E, g.Byte());
      SetMem(s, 0x4A, g.Byte());
      SetMem(s, 0x4B, g.Byte());
      if (a == 0x3B) s.RAMPZ = uint8_t(g.Below(4));
      break;
    }
    case Shape::PushPop: {
      w1 = uint16_t(f.Base | g.Below(32) << 4);
      // POP reads SP + 1, so the stack pointer stops one short of the end of SRAM.
      s.SP = uint16_t(g.Range(0x300, kSramEnd - 1));
      SetMem(s, uint16_t(s.SP + 1), g.Byte());
      break;
    }
    case Shape::Bit: w1 = uint16_t(f.Base | g.Below(8) << 4); break;
    case Shape::IoBit:
      w1 = uint16_t(f.Base | (0x3E - 0x20) << 3 | g.Below(8));
      SetMem(s, 0x3E, g.Byte());
      break;
    case Shape::RegBit: w1 = uint16_t(f.Base | g.Below(32) << 4 | g.Below(8)); break;
    case Shape::DecLoop: {
      int d = int(g.Below(32));
      if (g.Below(4) == 0) s.R[d] = uint8_t(g.Below(3));  // 0 (256 rounds), 1, 2
      w1 = uint16_t(f.Base | d << 4);
      // BRNE with offset -2. Offsets count from the word after the branch, so from PC + 2 it goes
      // back to the DEC at PC.
      c.Flash.emplace_back(c.PC + 1, 0xF7F1);
      // Reached when the counter hits 0 and the branch falls through, so the whole loop counts as
      // one case. A start value of 0 wraps to 255 first.
      c.UntilPC = c.PC + 2;
      break;
    }
  }
  // The instruction itself (replacing any data word at its place).
  auto put = [&c](uint32_t a, uint16_t w) {
    for (auto& fw : c.Flash)
      if (fw.first == a) { fw.second = w; return; }
    c.Flash.emplace_back(a, w);
  };
  put(c.PC, w1);
  if (two) put(c.PC + 1, w2);
  std::sort(c.Flash.begin(), c.Flash.end());
  // Zero words are left out because unlisted flash reads as 0 anyway; the NOP case therefore ends
  // with no word at all.
  c.Flash.erase(std::remove_if(c.Flash.begin(), c.Flash.end(), [](auto& p) { return p.second == 0; }),
                c.Flash.end());
  // States are compared element by element, so the byte list needs one fixed order, rising by
  // address.
  std::sort(s.Mem.begin(), s.Mem.end());
  return c;
}

}  // namespace

std::vector<OracleCase> MakeCases(int perForm, uint32_t seed) {
  std::vector<OracleCase> out;
  uint32_t index = 0;
  for (const Form& f : kForms) {
    // Each row seeds its own stream, so a larger perForm only adds cases to a form and keeps its
    // first ones. The seed depends on the row's position, so a row inserted in the middle of the
    // table changes the cases of the rows after it. With seed 1, row 3 uses 7922.
    Rng g(seed * 7919u + index++);
    for (int i = 0; i < perForm; ++i) out.push_back(MakeOne(f, g));
  }
  return out;
}

}  // namespace simcheck
