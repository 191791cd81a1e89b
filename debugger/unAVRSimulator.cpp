#include "unAVRSimulator.h"

#include <algorithm>

#include "Paths.h"
#include "SimFlags.h"

const char* const TAVRSimulator::FlashInfoText =
    "Compiler does not have information about flash memory location\r\n"
    "    which is used by program or constant.\r\n"
    "            Result will be set to zero !";

namespace {

// Handler numbers beyond the instruction numbering: internal forms.
constexpr uint8_t OP_DEC_LOOP = 137;  // DEC followed by BRNE back to it: the whole delay loop
constexpr uint8_t OP_END_LOOP = 138;  // RJMP to itself (CFFF): ends the run
constexpr uint8_t OP_ERROR = 0;       // a record that cannot run: its Error code

inline int D5(uint16_t w) { return (w >> 4) & 31; }
inline int R5(uint16_t w) { return ((w >> 5) & 16) | (w & 15); }
inline int D4(uint16_t w) { return 16 + ((w >> 4) & 15); }
inline int R4(uint16_t w) { return 16 + (w & 15); }
inline int D3(uint16_t w) { return 16 + ((w >> 4) & 7); }
inline int R3(uint16_t w) { return 16 + (w & 7); }
inline int K8(uint16_t w) { return ((w >> 4) & 0xF0) | (w & 15); }
inline int K6(uint16_t w) { return ((w >> 2) & 0x30) | (w & 15); }
inline int DP(uint16_t w) { return 24 + ((w >> 4) & 3) * 2; }
inline int K12(uint16_t w) { return ((w & 0xFFF) ^ 0x800) - 0x800; }
inline int K7(uint16_t w) { return (((w >> 3) & 0x7F) ^ 0x40) - 0x40; }
inline int A5(uint16_t w) { return 0x20 + ((w >> 3) & 31); }
inline int A6(uint16_t w) { return 0x20 + (((w >> 5) & 0x30) | (w & 15)); }
inline int Q6(uint16_t w) { return ((w >> 8) & 0x20) | ((w >> 7) & 0x18) | (w & 7); }

// Cycles of each instruction number when no branch or skip is taken (two-byte return
// addresses).
constexpr uint8_t kCycles[138] = {
    0,
    1, 1, 2, 1, 1, 1, 1, 2, 1, 1,  // 1..10
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 11..20
    1, 1, 2, 2, 2, 2, 2, 2, 2, 2,  // 21..30
    2, 3, 3, 3, 4, 4, 4, 4, 1, 1,  // 31..40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 41..50
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 51..60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 2,  // 61..70
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 71..80
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 81..90
    2, 2, 2, 3, 3, 3, 3, 3, 3, 1,  // 91..100
    1, 1, 2, 2, 1, 1, 1, 1, 1, 1,  // 101..110
    1, 1, 2, 2, 1, 1, 1, 1, 1, 1,  // 111..120
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 121..130
    1, 1, 1, 1, 1, 1,              // 131..136
    0,                             // DEC loop: counted by the handler
};

// LD/ST forms found in an opcode (after the dispatch of numbers 71 and 83): the handler
// number of that form, or 0 when the opcode is not one of them.
int LoadForm(uint16_t w) {
  switch (w & 0xFE0F) {
    case 0x900C: return 71;
    case 0x900D: return 72;
    case 0x900E: return 73;
    case 0x9009: return 75;
    case 0x900A: return 76;
    case 0x9001: return 79;
    case 0x9002: return 80;
    default: break;
  }
  if ((w & 0xD200) == 0x8000) return (w & 8) ? 77 : 81;  // LDD (q = 0: LD Y / LD Z)
  return 0;
}

int StoreForm(uint16_t w) {
  switch (w & 0xFE0F) {
    case 0x920C: return 83;
    case 0x920D: return 84;
    case 0x920E: return 85;
    case 0x9209: return 87;
    case 0x920A: return 88;
    case 0x9201: return 91;
    case 0x9202: return 92;
    default: break;
  }
  if ((w & 0xD200) == 0x8200) return (w & 8) ? 89 : 93;  // STD
  return 0;
}

// Branches 49..66: the SREG bit that each tests and the value on which it is taken.
struct TBranchCond {
  uint8_t Bit, Value;
};
constexpr TBranchCond kBranch[20] = {
    {SREG_Z, 1}, {SREG_Z, 0},  // BREQ, BRNE
    {SREG_C, 1}, {SREG_C, 0},  // BRCS, BRCC
    {SREG_C, 0}, {SREG_C, 1},  // BRSH, BRLO
    {SREG_N, 1}, {SREG_N, 0},  // BRMI, BRPL
    {SREG_S, 0}, {SREG_S, 1},  // BRGE, BRLT: the S flag, as the chip tests it
    {SREG_H, 1}, {SREG_H, 0},  // BRHS, BRHC
    {SREG_T, 1}, {SREG_T, 0},  // BRTS, BRTC
    {SREG_V, 1}, {SREG_V, 0},  // BRVS, BRVC
    {SREG_I, 1}, {SREG_I, 0},  // BRIE, BRID
};

}  // namespace

bool IsTwoWordOpcode(uint16_t w) {
  return (w & 0xFE0C) == 0x940C        // JMP, CALL
         || (w & 0xFC0F) == 0x9000;    // LDS, STS
}

TDecodedInstruction DecodeInstruction(const TProgramRecord& rec, int nextWord) {
  TDecodedInstruction d;
  if (rec.IsFiller()) {
    d.Error = SIM_ERR_FILLER;
    return d;
  }
  const int n = rec.Number;
  if (n < 1 || n > 136) {
    d.Error = SIM_ERR_UNKNOWN_INSTRUCTION;
    return d;
  }
  const bool needsTwo = n == 32 || n == 36 || n == 70 || n == 82;
  if (!rec.OpcodeValid || (needsTwo && !rec.TwoWord)) {
    d.Error = SIM_ERR_NO_OPCODE;
    return d;
  }
  const uint16_t w = rec.Word1;
  int op = n;
  // Forms chosen by the opcode: LD, ST, LPM and ELPM without a form of their own.
  if (n == 71) {
    int f = LoadForm(w);
    op = f ? f : 71;
  } else if (n == 83) {
    int f = StoreForm(w);
    op = f ? f : 83;
  } else if (n == 94) {
    op = (w & 15) == 4 ? 95 : (w & 15) == 5 ? 96 : 94;
  } else if (n == 97) {
    op = (w & 15) == 6 ? 98 : (w & 15) == 7 ? 99 : 97;
  }
  d.Op = static_cast<uint8_t>(op);
  d.Cycles = kCycles[op];
  d.EndLoop = !rec.TwoWord && w == 0xCFFF;
  const bool endLoop = d.EndLoop;
  switch (op) {
    case 1: case 2: case 4: case 6: case 9: case 11: case 13: case 23: case 39: case 40:
    case 41: case 67:
      d.D = D5(w); d.R = R5(w); break;
    case 3: case 8:
      d.D = DP(w); d.K = K6(w); break;
    case 5: case 7: case 10: case 12: case 16: case 17: case 42: case 69:
      d.D = D4(w); d.K = K8(w); break;
    case 22:
      d.D = D4(w); break;
    case 24:
      d.D = D4(w); d.R = R4(w); break;
    case 25: case 26: case 27: case 28:
      d.D = D3(w); d.R = R3(w); break;
    case 29: case 33:
      d.K = K12(w); break;
    case 32: case 36:
      d.K = ((w >> 4) & 0x1F) << 17 | (w & 1) << 16 | rec.Word2; break;
    case 43: case 44: case 115: case 116:
      d.D = D5(w); d.R = w & 7; break;
    case 45: case 46: case 113: case 114:
      d.K = A5(w); d.R = w & 7; break;
    case 47: case 48:
      d.R = w & 7; d.Q = op == 47; d.K = K7(w); break;
    case 68:
      d.D = ((w >> 4) & 15) * 2; d.R = (w & 15) * 2; break;
    case 70: case 82:
      d.D = D5(w); d.K = rec.Word2; break;
    case 77: case 81: case 89: case 93:
      // The pointer is in the opcode (bit 3: Y, else Z), whatever the record's number says.
      d.D = D5(w); d.Q = Q6(w); d.R = (w & 8) ? 28 : 30; break;
    case 101: case 102:
      d.D = D5(w); d.K = A6(w); break;
    case 111: case 112:
      d.R = (w >> 4) & 7; break;
    case 19:
      d.D = D5(w);
      if (nextWord == 0xF7F1) { d.Op = OP_DEC_LOOP; d.Cycles = 0; }
      break;
    default:
      if (op >= 49 && op <= 66) {
        d.R = kBranch[op - 49].Bit; d.Q = kBranch[op - 49].Value; d.K = K7(w);
      } else {
        d.D = D5(w);  // one-register forms; ignored by those without operands
      }
      break;
  }
  // The end loop (RJMP to itself) runs as its own handler, which also ends the run.
  if (endLoop && op == 29) d.Op = OP_END_LOOP;
  return d;
}

TAVRSimulator::TAVRSimulator(TMcuInfo* mcuInfo) : TAbstractDebuger(mcuInfo) {
  History.resize(HistoryLimit);
  SetPC(0);
}

void TAVRSimulator::ProgramLoaded() {
  const int n = RecordCount();
  Flash.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    const TProgramRecord& r = Records[i];
    if (r.IsFiller()) continue;
    Flash[i] = r.Word1;
    if (r.TwoWord && i + 1 < n) Flash[i + 1] = r.Word2;
  }
  Code.resize(n);
  for (int i = 0; i < n; ++i)
    Code[i] = DecodeInstruction(Records[i], i + 1 < n ? Flash[i + 1] : -1);
  CodeSize = static_cast<unsigned>(n);
  BreakFlags.assign(n, 0);
  BreakSource = nullptr;
  BreakGeneration = 0;
  CurrentIndex = -1;
}

const TDecodedInstruction* TAVRSimulator::DecodedAt(int index) const {
  if (index < 0 || index >= static_cast<int>(Code.size())) return nullptr;
  return &Code[index];
}

int TAVRSimulator::ReadFlashWord(int WordAddress) {
  if (WordAddress < 0 || WordAddress >= static_cast<int>(Flash.size())) {
    if (OnInformation) OnInformation(FlashInfoText);
    return 0;
  }
  return Flash[WordAddress];
}

// ---------------------------------------------------------------------------------------
// Execution

#define SIM_W(addr, val)                                   \
  do {                                                     \
    const uint16_t a_ = static_cast<uint16_t>(addr);       \
    const uint8_t v_ = static_cast<uint8_t>(val);          \
    if (Data[a_] != v_) { Changed[a_] = 1; Data[a_] = v_; } \
  } while (0)

// The simulated stack: a push stores at SP and then lowers SP, a pop raises SP first.
inline void TAVRSimulator::PushRaw(unsigned value) {
  uint16_t sp = uint16_t(Data[ADDR_SPL] | Data[ADDR_SPH] << 8);
  SIM_W(sp, value);
  --sp;
  SIM_W(ADDR_SPL, sp & 0xFF);
  SIM_W(ADDR_SPH, sp >> 8);
}

inline uint8_t TAVRSimulator::PopRaw() {
  uint16_t sp = uint16_t((Data[ADDR_SPL] | Data[ADDR_SPH] << 8) + 1);
  SIM_W(ADDR_SPL, sp & 0xFF);
  SIM_W(ADDR_SPH, sp >> 8);
  return Data[sp];
}

void TAVRSimulator::PushByte(int Value) { PushRaw(unsigned(Value)); }
int TAVRSimulator::PopByte() { return PopRaw(); }

[[gnu::always_inline]] inline int TAVRSimulator::Execute(const TDecodedInstruction& in) {
  uint8_t* const M = Data.data();
  const uint8_t sreg = M[ADDR_SREG];
  int cycles = in.Cycles;
  int next = PC + 1;
  const int d = in.D, r = in.R;

  auto ptr = [M](int lo) -> uint16_t { return uint16_t(M[lo] | M[lo + 1] << 8); };
  auto setPtr = [this](int lo, unsigned v) {
    SIM_W(lo, v & 0xFF);
    SIM_W(lo + 1, (v >> 8) & 0xFF);
  };
  auto setFlags = [this](uint8_t s) { SIM_W(ADDR_SREG, s); };
  auto push = [this](unsigned v) { PushRaw(v); };
  auto pop = [this]() -> uint8_t { return PopRaw(); };
  auto pushReturn = [&](unsigned addr) {
    push(addr & 0xFF);
    push((addr >> 8) & 0xFF);
  };
  auto popReturn = [&]() -> int {
    unsigned hi = pop();
    unsigned lo = pop();
    return int(hi << 8 | lo);
  };
  auto skip = [&](bool cond) {
    if (!cond) return;
    int w = ReadFlashWord(PC + 1);
    if (IsTwoWordOpcode(uint16_t(w))) { next = PC + 3; cycles = 3; }
    else { next = PC + 2; cycles = 2; }
  };
  auto progByte = [&](uint32_t z) -> uint8_t {
    int w = ReadFlashWord(int(z >> 1));
    return uint8_t((z & 1) ? w >> 8 : w);
  };
  // Flags of the shift group: C given, H kept unless given, Z, N, V = N xor C, S = N xor V.
  auto shiftFlags = [&](unsigned res, unsigned c, int h) {
    unsigned z = (res & 0xFF) == 0, n = (res >> 7) & 1, v = n ^ c, s = n ^ v;
    uint8_t ns = uint8_t((sreg & 0xC0) | (sreg & 0x20) | s << 4 | v << 3 | n << 2 | z << 1 | c);
    if (h >= 0) ns = uint8_t((ns & ~0x20) | h << 5);
    setFlags(ns);
  };
  auto mulResult = [&](int product, bool fractional) {
    unsigned p = unsigned(product) & 0xFFFF;
    unsigned c = (p >> 15) & 1;
    if (fractional) p = (p << 1) & 0xFFFF;
    SIM_W(0, p & 0xFF);
    SIM_W(1, p >> 8);
    setFlags(uint8_t((sreg & ~0x03) | (p == 0) << 1 | c));
  };

  switch (in.Op) {
#define SIM_RR(n, expr)                                              \
    case n: {                                                          \
      const unsigned a = M[d], b = M[r];                               \
      const unsigned c = sreg & 1u;                                    \
      (void)c;                                                         \
      setFlags(ComputeArithmeticFlags(sreg, n, a, b));                 \
      SIM_W(d, (expr));                                                \
      break;                                                           \
    }
#define SIM_RK(n, expr)                                              \
    case n: {                                                          \
      const unsigned a = M[d], b = unsigned(in.K);                     \
      const unsigned c = sreg & 1u;                                    \
      (void)c;                                                         \
      setFlags(ComputeArithmeticFlags(sreg, n, a, b));                 \
      SIM_W(d, (expr));                                                \
      break;                                                           \
    }
#define SIM_R1(n, expr)                                              \
    case n: {                                                          \
      const unsigned a = M[d];                                         \
      setFlags(ComputeArithmeticFlags(sreg, n, a, 0));                 \
      SIM_W(d, (expr));                                                \
      break;                                                           \
    }
    SIM_RR(1, a + b)
    SIM_RR(2, a + b + c)
    SIM_RR(4, a - b)
    SIM_RR(6, a - b - c)
    SIM_RR(9, a & b)
    SIM_RR(11, a | b)
    SIM_RR(13, a ^ b)
    SIM_RK(5, a - b)
    SIM_RK(7, a - b - c)
    SIM_RK(10, a & b)
    SIM_RK(12, a | b)
    SIM_RK(16, a | b)
    SIM_RK(17, a & b)
    SIM_R1(14, a ^ 0xFFu)
    SIM_R1(15, 0u - a)
    SIM_R1(18, a + 1)
    SIM_R1(19, a - 1)
    SIM_R1(21, 0)
#undef SIM_RR
#undef SIM_RK
#undef SIM_R1
    case 20: setFlags(ComputeArithmeticFlags(sreg, 20, M[d], 0)); break;
    case 3: case 8: {
      const unsigned a = ptr(d), b = unsigned(in.K);
      setFlags(in.Op == 3 ? ComputeArithmeticFlags(sreg, 3, a, b) : ComputeArithmeticFlags(sreg, 8, a, b));
      setPtr(d, in.Op == 3 ? a + b : a - b);
      LastPairRegister = d;
      LastImmediate = in.K;
      break;
    }
    case OP_DEC_LOOP: {
      // The counted delay loop DEC Rd / BRNE back: done at once, ending as its last DEC
      // leaves things (Rd = 0, Z set, N, V and S clear), 3 cycles per round less one.
      int count = M[d] ? M[d] : 256;
      cycles = 3 * count - 1;
      SIM_W(d, 0);
      setFlags(uint8_t((sreg & ~0x1E) | 1 << SREG_Z));
      next = PC + 2;
      break;
    }
    case 22: SIM_W(d, 0xFF); break;
    case 23: mulResult(int(M[d]) * int(M[r]), false); break;
    case 24: mulResult(int(int8_t(M[d])) * int(int8_t(M[r])), false); break;
    case 25: mulResult(int(int8_t(M[d])) * int(M[r]), false); break;
    case 26: mulResult(int(M[d]) * int(M[r]), true); break;
    case 27: mulResult(int(int8_t(M[d])) * int(int8_t(M[r])), true); break;
    case 28: mulResult(int(int8_t(M[d])) * int(M[r]), true); break;
    case 29: next = (PC + 1 + in.K) & 0xFFFF; break;
    case 30: next = ptr(30); break;
    case 31: next = ptr(30) + 65536 * M[ADDR_EIND]; break;
    case 32: next = in.K; break;
    case 33: ++CallDepth; pushReturn(PC + 1); next = (PC + 1 + in.K) & 0xFFFF; break;
    case 34: ++CallDepth; pushReturn(PC + 1); next = ptr(30); break;
    case 35:
      // The same two-byte return address that RET takes back.
      ++CallDepth; pushReturn(PC + 1); next = ptr(30) + 65536 * M[ADDR_EIND]; break;
    case 36: ++CallDepth; pushReturn(PC + 2); next = in.K; break;
    case 37:
      if (CallDepth > 0) --CallDepth;
      next = popReturn();
      break;
    case 38:
      setFlags(uint8_t(sreg | 0x80));
      next = popReturn();
      break;
    case 39: skip(M[d] == M[r]); break;
    case 40: setFlags(ComputeArithmeticFlags(sreg, 40, M[d], M[r])); break;
    case 41: setFlags(ComputeArithmeticFlags(sreg, 41, M[d], M[r])); break;
    case 42: setFlags(ComputeArithmeticFlags(sreg, 42, M[d], unsigned(in.K))); break;
    case 43: skip(!((M[d] >> r) & 1)); break;
    case 44: skip((M[d] >> r) & 1); break;
    case 45: skip(!((M[in.K] >> r) & 1)); break;
    case 46: skip((M[in.K] >> r) & 1); break;
    case 67: SIM_W(d, M[r]); break;
    case 68: SIM_W(d, M[r]); SIM_W(d + 1, M[r + 1]); break;
    case 69: SIM_W(d, in.K); break;
    case 70: SIM_W(d, M[in.K & 0xFFFF]); next = PC + 2; break;
    case 71: SIM_W(d, M[ptr(26)]); break;
    case 72: { uint16_t x = ptr(26); uint8_t v = M[x]; SIM_W(d, v); setPtr(26, x + 1u); break; }
    case 73: { uint16_t x = uint16_t(ptr(26) - 1); setPtr(26, x); SIM_W(d, M[x]); break; }
    case 74: SIM_W(d, M[ptr(28)]); break;
    case 75: { uint16_t y = ptr(28); uint8_t v = M[y]; SIM_W(d, v); setPtr(28, y + 1u); break; }
    case 76: { uint16_t y = uint16_t(ptr(28) - 1); setPtr(28, y); SIM_W(d, M[y]); break; }
    case 77: case 81: SIM_W(d, M[uint16_t(ptr(r) + in.Q)]); break;
    case 78: SIM_W(d, M[ptr(30)]); break;
    case 79: { uint16_t z = ptr(30); uint8_t v = M[z]; SIM_W(d, v); setPtr(30, z + 1u); break; }
    case 80: { uint16_t z = uint16_t(ptr(30) - 1); setPtr(30, z); SIM_W(d, M[z]); break; }
    case 82: SIM_W(in.K, M[d]); next = PC + 2; break;
    case 83: SIM_W(ptr(26), M[d]); break;
    case 84: { uint16_t x = ptr(26); uint8_t v = M[d]; SIM_W(x, v); setPtr(26, x + 1u); break; }
    case 85: { uint16_t x = uint16_t(ptr(26) - 1); setPtr(26, x); SIM_W(x, M[d]); break; }
    case 86: SIM_W(ptr(28), M[d]); break;
    case 87: { uint16_t y = ptr(28); uint8_t v = M[d]; SIM_W(y, v); setPtr(28, y + 1u); break; }
    case 88: { uint16_t y = uint16_t(ptr(28) - 1); setPtr(28, y); SIM_W(y, M[d]); break; }
    case 89: case 93: SIM_W(ptr(r) + in.Q, M[d]); break;
    case 90: SIM_W(ptr(30), M[d]); break;
    case 91: { uint16_t z = ptr(30); uint8_t v = M[d]; SIM_W(z, v); setPtr(30, z + 1u); break; }
    case 92: { uint16_t z = uint16_t(ptr(30) - 1); setPtr(30, z); SIM_W(z, M[d]); break; }
    case 94: SIM_W(0, progByte(ptr(30))); break;
    case 95: SIM_W(d, progByte(ptr(30))); break;
    case 96: { uint16_t z = ptr(30); SIM_W(d, progByte(z)); setPtr(30, z + 1u); break; }
    case 97: case 98: case 99: {
      uint32_t z = uint32_t(M[ADDR_RAMPZ] & 3) << 16 | ptr(30);
      SIM_W(in.Op == 97 ? 0 : d, progByte(z));
      if (in.Op == 99) {
        // Z+ carries into RAMPZ.
        uint32_t nz = uint32_t(M[ADDR_RAMPZ]) << 16 | ptr(30);
        ++nz;
        setPtr(30, nz & 0xFFFF);
        SIM_W(ADDR_RAMPZ, nz >> 16);
      }
      break;
    }
    case 100: break;
    case 101: SIM_W(d, M[in.K]); break;
    case 102: SIM_W(in.K, M[d]); break;
    case 103: push(M[d]); break;
    case 104: { uint8_t v = pop(); SIM_W(d, v); break; }
    case 105: { unsigned a = M[d], res = (a << 1) & 0xFF; shiftFlags(res, a >> 7, (a >> 3) & 1); SIM_W(d, res); break; }
    case 106: { unsigned a = M[d], res = a >> 1; shiftFlags(res, a & 1, -1); SIM_W(d, res); break; }
    case 107: { unsigned a = M[d], res = ((a << 1) | (sreg & 1)) & 0xFF; shiftFlags(res, a >> 7, (a >> 3) & 1); SIM_W(d, res); break; }
    case 108: { unsigned a = M[d], res = (a >> 1) | (sreg & 1) << 7; shiftFlags(res, a & 1, -1); SIM_W(d, res); break; }
    case 109: { unsigned a = M[d], res = (a >> 1) | (a & 0x80); shiftFlags(res, a & 1, -1); SIM_W(d, res); break; }
    case 110: { unsigned a = M[d]; SIM_W(d, (a >> 4) | (a << 4)); break; }
    case 111: setFlags(uint8_t(sreg | 1 << r)); break;
    case 112: setFlags(uint8_t(sreg & ~(1 << r))); break;
    case 113: SIM_W(in.K, M[in.K] | 1 << r); break;
    case 114: SIM_W(in.K, M[in.K] & ~(1 << r)); break;
    case 115: setFlags(uint8_t((sreg & ~0x40) | ((M[d] >> r) & 1) << 6)); break;
    case 116: SIM_W(d, (M[d] & ~(1 << r)) | ((sreg >> 6) & 1) << r); break;
    case 117: setFlags(uint8_t(sreg | 0x01)); break;
    case 118: setFlags(uint8_t(sreg & ~0x01)); break;
    case 119: setFlags(uint8_t(sreg | 0x04)); break;
    case 120: setFlags(uint8_t(sreg & ~0x04)); break;
    case 121: setFlags(uint8_t(sreg | 0x02)); break;
    case 122: setFlags(uint8_t(sreg & ~0x02)); break;
    case 123: setFlags(uint8_t(sreg | 0x80)); break;
    case 124: setFlags(uint8_t(sreg & ~0x80)); break;
    case 125: setFlags(uint8_t(sreg | 0x10)); break;
    case 126: setFlags(uint8_t(sreg & ~0x10)); break;
    case 127: setFlags(uint8_t(sreg | 0x08)); break;
    case 128: setFlags(uint8_t(sreg & ~0x08)); break;
    case 129: setFlags(uint8_t(sreg | 0x40)); break;
    case 130: setFlags(uint8_t(sreg & ~0x40)); break;
    case 131: setFlags(uint8_t(sreg | 0x20)); break;
    case 132: setFlags(uint8_t(sreg & ~0x20)); break;
    case 133: case 134: case 135: case 136: break;
    case OP_END_LOOP:
      // RJMP to itself, with which the main program ends: the run stops after it.
      next = PC;
      Running = false;
      break;
    case OP_ERROR:
      return in.Error ? int(in.Error) : int(SIM_ERR_UNKNOWN_INSTRUCTION);
    default:
      if (in.Op >= 47 && in.Op <= 66) {
        if (((sreg >> r) & 1) == in.Q) { next = PC + 1 + in.K; cycles = 2; }
        break;
      }
      return SIM_ERR_UNKNOWN_INSTRUCTION;
  }
  LastCycles = cycles;
  CycleCount += cycles;
  PC = next;
  return SIM_OK;
}

#undef SIM_W

// ---------------------------------------------------------------------------------------
// Step and run control

int TAVRSimulator::CurrentFileIndex() const {
  const TProgramRecord* r = CurrentRecord();
  return r ? r->FileIndex : -1;
}

// Runs the record at PC and keeps CurrentRecord, NextRecord and the history; the hot path
// of every run operation.
[[gnu::always_inline]] inline int TAVRSimulator::StepCore() {
  const int index = PC;
  if (static_cast<unsigned>(index) >= CodeSize) {
    AfterStep(-1, SIM_ERR_PC_OUTSIDE);
    return SIM_ERR_PC_OUTSIDE;
  }
  const TDecodedInstruction& in = Code[index];
  ++InstructionCount;
  int result = Execute(in);
  if (HistoryOn) {
    THistoryEntry& e = History[HistNext];
    e.Index = index;
    e.Pair = static_cast<uint8_t>(LastPairRegister);
    e.Imm = static_cast<uint8_t>(LastImmediate);
    HistNext = HistNext + 1 == HistoryLimit ? 0 : HistNext + 1;
    if (HistCount < HistoryLimit) ++HistCount;
  }
  if (result != SIM_OK || OnStep) AfterStep(index, result);
  // The record at the new PC becomes the current one; a PC outside the program keeps the
  // last record so that the windows still show where execution stood.
  if (static_cast<unsigned>(PC) < CodeSize) CurrentIndex = PC;
  return result;
}

void TAVRSimulator::AfterStep(int executedIndex, int result) {
  if (result != SIM_OK) {
    LastError = result;
    Running = false;
    ReportError("Simulator Error: " + std::to_string(result));
  }
  if (OnStep && executedIndex >= 0) OnStep(FormatInstruction(&Records[executedIndex]));
}

int TAVRSimulator::Step() { return StepCore(); }

int TAVRSimulator::Reset() {
  CallDepth = 0;
  StartPending = true;
  SetPC(0);
  CurrentIndex = RecordAt(0) ? 0 : -1;
  StepCore();  // the reset vector's jump
  CurrentIndex = RecordAt(PC) ? PC : CurrentIndex;
  Data.fill(0);
  Changed.fill(0);
  CycleCount = 0;
  LastCycles = 0;
  return 0;
}

void TAVRSimulator::RefreshBreakpoints() {
  if (BreakpointList == BreakSource &&
      (!BreakpointList || BreakpointList->Generation() == BreakGeneration))
    return;
  BreakSource = BreakpointList;
  std::fill(BreakFlags.begin(), BreakFlags.end(), 0);
  if (!BreakpointList) return;
  BreakGeneration = BreakpointList->Generation();
  const int files = static_cast<int>(SourceFileList.size());
  // (file index, line) pairs named by the list; a caption that names no source file of the
  // program never matches.
  std::vector<std::vector<int>> linesOfFile(files + 1);
  for (int i = 0; i < BreakpointList->Count(); ++i) {
    const std::string caption = BreakpointList->Caption(i);
    for (int f = 0; f < files; ++f)
      if (platform::SameText(caption, SourceFileList[f])) linesOfFile[f].push_back(BreakpointList->Line(i));
    if (caption.empty()) linesOfFile[files].push_back(BreakpointList->Line(i));
  }
  for (int i = 0; i < RecordCount(); ++i) {
    const TProgramRecord& r = Records[i];
    int f = r.FileIndex >= 0 && r.FileIndex < files ? r.FileIndex : files;
    const auto& lines = linesOfFile[f];
    BreakFlags[i] = std::find(lines.begin(), lines.end(), r.Line) != lines.end();
  }
}

bool TAVRSimulator::IsBreakpointHit() {
  RefreshBreakpoints();
  return BreakCheck();
}

// The breakpoint test of the run operations; the flags per record are refreshed once per
// slice (the list changes only between slices).
inline bool TAVRSimulator::BreakCheck() {
  if (!BreakpointList) return false;
  bool hit = BreakpointAt(CurrentIndex);
  if (StartLine != -1) {
    if (CurrentLine() == StartLine && CurrentFileIndex() == StartFile) return false;
    StartLine = -1;
    StartFile = -1;
  }
  return hit;
}

void TAVRSimulator::BeginOperation(bool withDepth, bool clearMarks) {
  StartPending = false;
  StartLine = CurrentLine();
  StartFile = CurrentFileIndex();
  if (withDepth) StartDepth = CallDepth;
  if (clearMarks) ClearChangeMarks();
}

int TAVRSimulator::Run() {
  if (StartPending) BeginOperation(false, false);
  RefreshBreakpoints();
  for (int i = 0; i < RunSlice; ++i) {
    StepCore();
    if (BreakCheck() || !Running) {
      StartPending = true;
      return 0;
    }
  }
  return 1;
}

int TAVRSimulator::StepOver() {
  if (StartPending) BeginOperation(true, true);
  RefFile = CurrentFileIndex();
  RefLine = CurrentLine();
  RefreshBreakpoints();
  for (int i = 0; i < StepSlice; ++i) {
    StepCore();
    if (!Running || BreakCheck() ||
        (CallDepth <= StartDepth && (CurrentFileIndex() != RefFile || CurrentLine() != RefLine))) {
      StartPending = true;
      return 0;
    }
  }
  return 1;
}

int TAVRSimulator::StepInto() {
  RefFile = CurrentFileIndex();
  RefLine = CurrentLine();
  for (int i = 0; i < StepSlice; ++i) {
    StepCore();
    if (!Running || CurrentFileIndex() != RefFile || CurrentLine() != RefLine) return 0;
  }
  return 1;
}

int TAVRSimulator::StepOut() {
  if (StartPending) BeginOperation(true, false);
  RefreshBreakpoints();
  for (int i = 0; i < StepOutSlice; ++i) {
    StepCore();
    if (BreakCheck() || CallDepth < StartDepth || !Running) {
      StartPending = true;
      return 0;
    }
  }
  return 1;
}

int TAVRSimulator::RunToCursor(const std::string& FileName, int Line) {
  const std::string name = platform::ExtractFileName(FileName);
  RefFile = -1;
  for (int f = 0; f < static_cast<int>(SourceFileList.size()); ++f)
    if (platform::SameText(SourceFileList[f], name)) { RefFile = f; break; }
  RefLine = Line;
  for (int i = 0; i < StepOutSlice; ++i) {
    StepCore();
    if (!Running || (CurrentFileIndex() == RefFile && CurrentLine() == RefLine)) {
      StartPending = true;
      return 0;
    }
  }
  return 1;
}

int TAVRSimulator::Drive(const std::function<int()>& operation, platform::IPump* pump) {
  Running = true;
  ClearChangeMarks();
  int slices = 1;
  while (operation() == 1) {
    if (pump) pump->ProcessMessages();
    ++slices;
  }
  Running = false;
  return slices;
}

std::vector<std::string> TAVRSimulator::HistoryLines() const {
  std::vector<std::string> out;
  out.reserve(HistCount);
  int start = (HistNext - HistCount + HistoryLimit) % HistoryLimit;
  for (int k = 0; k < HistCount; ++k) {
    const THistoryEntry& e = History[(start + k) % HistoryLimit];
    const TProgramRecord* rec = RecordAt(e.Index);
    if (!rec) continue;
    if (rec->Number == 3 || rec->Number == 8)
      out.push_back(FormatPairInstruction(rec->Number, e.Pair, e.Imm));
    else
      out.push_back(FormatInstruction(rec));
  }
  return out;
}
