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

// LD/ST forms found in an opcode (after the dispatch of LD and ST): the handler
// number of that form, or 0 when the opcode is not one of them.
int LoadForm(uint16_t w) {
  switch (w & 0xFE0F) {
    case 0x900C: return aiLD;
    case 0x900D: return aiLD_XINC;
    case 0x900E: return aiLD_XDEC;
    case 0x9009: return aiLD_YINC;
    case 0x900A: return aiLD_YDEC;
    case 0x9001: return aiLD_ZINC;
    case 0x9002: return aiLD_ZDEC;
    default: break;
  }
  if ((w & 0xD200) == 0x8000) return (w & 8) ? aiLDD : aiLDD_Z;  // LDD (q = 0: LD Y / LD Z)
  return 0;
}

int StoreForm(uint16_t w) {
  switch (w & 0xFE0F) {
    case 0x920C: return aiST;
    case 0x920D: return aiST_XINC;
    case 0x920E: return aiST_XDEC;
    case 0x9209: return aiST_YINC;
    case 0x920A: return aiST_YDEC;
    case 0x9201: return aiST_ZINC;
    case 0x9202: return aiST_ZDEC;
    default: break;
  }
  if ((w & 0xD200) == 0x8200) return (w & 8) ? aiSTD : aiSTD_Z;  // STD
  return 0;
}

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
  const AvrInstructionInfo& info = AvrInstructionOf(n);
  if (info.Form == AvrForm::None) {
    d.Error = SIM_ERR_UNKNOWN_INSTRUCTION;
    return d;
  }
  if (!rec.OpcodeValid || (info.Words == 2 && !rec.TwoWord)) {
    d.Error = SIM_ERR_NO_OPCODE;
    return d;
  }
  const uint16_t w = rec.Word1;
  int op = n;
  // Forms chosen by the opcode: LD, ST, LPM and ELPM without a form of their own.
  if (n == aiLD) {
    int f = LoadForm(w);
    op = f ? f : aiLD;
  } else if (n == aiST) {
    int f = StoreForm(w);
    op = f ? f : aiST;
  } else if (n == aiLPM) {
    op = (w & 15) == 4 ? aiLPM_Z : (w & 15) == 5 ? aiLPM_ZINC : aiLPM;
  } else if (n == aiELPM) {
    op = (w & 15) == 6 ? aiELPM_Z : (w & 15) == 7 ? aiELPM_ZINC : aiELPM;
  }
  d.Op = static_cast<uint8_t>(op);
  d.Cycles = AvrInstructionOf(op).Cycles;
  d.EndLoop = !rec.TwoWord && w == 0xCFFF;
  const bool endLoop = d.EndLoop;
  // The operand fields by the way the instruction places them in its word.
  switch (AvrInstructionOf(op).Form) {
    case AvrForm::RR:
      d.D = D5(w); d.R = R5(w); break;
    case AvrForm::RW:
      d.D = DP(w); d.K = K6(w); break;
    case AvrForm::RK:
      d.D = D4(w); d.K = K8(w); break;
    case AvrForm::SER:
      d.D = D4(w); break;
    case AvrForm::MU16:
      d.D = D4(w); d.R = R4(w); break;
    case AvrForm::MU8:
      d.D = D3(w); d.R = R3(w); break;
    case AvrForm::B12:
      d.K = K12(w); break;
    case AvrForm::J22:
      d.K = ((w >> 4) & 0x1F) << 17 | (w & 1) << 16 | rec.Word2; break;
    case AvrForm::RB:
      d.D = D5(w); d.R = w & 7; break;
    case AvrForm::IOB:
      d.K = A5(w); d.R = w & 7; break;
    case AvrForm::B7S:
      d.R = w & 7; d.Q = op == aiBRBS; d.K = K7(w); break;
    case AvrForm::MOVW:
      d.D = ((w >> 4) & 15) * 2; d.R = (w & 15) * 2; break;
    case AvrForm::LDS: case AvrForm::STS:
      d.D = D5(w); d.K = rec.Word2; break;
    case AvrForm::LDD: case AvrForm::STD:
      // The pointer is in the opcode (bit 3: Y, else Z), whatever the record's number says.
      d.D = D5(w); d.Q = Q6(w); d.R = (w & 8) ? 28 : 30; break;
    case AvrForm::IO6In: case AvrForm::IO6Out:
      d.D = D5(w); d.K = A6(w); break;
    case AvrForm::Sbit:
      d.R = (w >> 4) & 7; break;
    case AvrForm::B7: {
      // The base word names the status bit the branch tests (bits 0..2) and whether it
      // branches when the bit is set (bit 10 clear) or clear.
      const uint16_t base = AvrInstructionOf(op).Base;
      d.R = base & 7; d.Q = (base & 0x0400) == 0; d.K = K7(w); break;
    }
    default:
      d.D = D5(w);  // one-register forms; ignored by those without operands
      // DEC Rd / BRNE back: the counted delay loop, run at once by its own handler.
      if (op == aiDEC && nextWord == 0xF7F1) { d.Op = OP_DEC_LOOP; d.Cycles = 0; }
      break;
  }
  // The end loop (RJMP to itself) runs as its own handler, which also ends the run.
  if (endLoop && op == aiRJMP) d.Op = OP_END_LOOP;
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
    SIM_RR(aiADD, a + b)
    SIM_RR(aiADC, a + b + c)
    SIM_RR(aiSUB, a - b)
    SIM_RR(aiSBC, a - b - c)
    SIM_RR(aiAND, a & b)
    SIM_RR(aiOR, a | b)
    SIM_RR(aiEOR, a ^ b)
    SIM_RK(aiSUBI, a - b)
    SIM_RK(aiSBCI, a - b - c)
    SIM_RK(aiANDI, a & b)
    SIM_RK(aiORI, a | b)
    SIM_RK(aiSBR, a | b)
    SIM_RK(aiCBR, a & b)
    SIM_R1(aiCOM, a ^ 0xFFu)
    SIM_R1(aiNEG, 0u - a)
    SIM_R1(aiINC, a + 1)
    SIM_R1(aiDEC, a - 1)
    SIM_R1(aiCLR, 0)
#undef SIM_RR
#undef SIM_RK
#undef SIM_R1
    case aiTST: setFlags(ComputeArithmeticFlags(sreg, aiTST, M[d], 0)); break;
    case aiADIW: case aiSBIW: {
      const unsigned a = ptr(d), b = unsigned(in.K);
      setFlags(in.Op == aiADIW ? ComputeArithmeticFlags(sreg, aiADIW, a, b) : ComputeArithmeticFlags(sreg, aiSBIW, a, b));
      setPtr(d, in.Op == aiADIW ? a + b : a - b);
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
    case aiSER: SIM_W(d, 0xFF); break;
    case aiMUL: mulResult(int(M[d]) * int(M[r]), false); break;
    case aiMULS: mulResult(int(int8_t(M[d])) * int(int8_t(M[r])), false); break;
    case aiMULSU: mulResult(int(int8_t(M[d])) * int(M[r]), false); break;
    case aiFMUL: mulResult(int(M[d]) * int(M[r]), true); break;
    case aiFMULS: mulResult(int(int8_t(M[d])) * int(int8_t(M[r])), true); break;
    case aiFMULSU: mulResult(int(int8_t(M[d])) * int(M[r]), true); break;
    case aiRJMP: next = (PC + 1 + in.K) & 0xFFFF; break;
    case aiIJMP: next = ptr(30); break;
    case aiEIJMP: next = ptr(30) + 65536 * M[ADDR_EIND]; break;
    case aiJMP: next = in.K; break;
    case aiRCALL: ++CallDepth; pushReturn(PC + 1); next = (PC + 1 + in.K) & 0xFFFF; break;
    case aiICALL: ++CallDepth; pushReturn(PC + 1); next = ptr(30); break;
    case aiEICALL:
      // The same two-byte return address that RET takes back.
      ++CallDepth; pushReturn(PC + 1); next = ptr(30) + 65536 * M[ADDR_EIND]; break;
    case aiCALL: ++CallDepth; pushReturn(PC + 2); next = in.K; break;
    case aiRET:
      if (CallDepth > 0) --CallDepth;
      next = popReturn();
      break;
    case aiRETI:
      setFlags(uint8_t(sreg | 0x80));
      next = popReturn();
      break;
    case aiCPSE: skip(M[d] == M[r]); break;
    case aiCP: setFlags(ComputeArithmeticFlags(sreg, aiCP, M[d], M[r])); break;
    case aiCPC: setFlags(ComputeArithmeticFlags(sreg, aiCPC, M[d], M[r])); break;
    case aiCPI: setFlags(ComputeArithmeticFlags(sreg, aiCPI, M[d], unsigned(in.K))); break;
    case aiSBRC: skip(!((M[d] >> r) & 1)); break;
    case aiSBRS: skip((M[d] >> r) & 1); break;
    case aiSBIC: skip(!((M[in.K] >> r) & 1)); break;
    case aiSBIS: skip((M[in.K] >> r) & 1); break;
    case aiMOV: SIM_W(d, M[r]); break;
    case aiMOVW: SIM_W(d, M[r]); SIM_W(d + 1, M[r + 1]); break;
    case aiLDI: SIM_W(d, in.K); break;
    case aiLDS: SIM_W(d, M[in.K & 0xFFFF]); next = PC + 2; break;
    case aiLD: SIM_W(d, M[ptr(26)]); break;
    case aiLD_XINC: { uint16_t x = ptr(26); uint8_t v = M[x]; SIM_W(d, v); setPtr(26, x + 1u); break; }
    case aiLD_XDEC: { uint16_t x = uint16_t(ptr(26) - 1); setPtr(26, x); SIM_W(d, M[x]); break; }
    case aiLD_Y: SIM_W(d, M[ptr(28)]); break;
    case aiLD_YINC: { uint16_t y = ptr(28); uint8_t v = M[y]; SIM_W(d, v); setPtr(28, y + 1u); break; }
    case aiLD_YDEC: { uint16_t y = uint16_t(ptr(28) - 1); setPtr(28, y); SIM_W(d, M[y]); break; }
    case aiLDD: case aiLDD_Z: SIM_W(d, M[uint16_t(ptr(r) + in.Q)]); break;
    case aiLD_Z: SIM_W(d, M[ptr(30)]); break;
    case aiLD_ZINC: { uint16_t z = ptr(30); uint8_t v = M[z]; SIM_W(d, v); setPtr(30, z + 1u); break; }
    case aiLD_ZDEC: { uint16_t z = uint16_t(ptr(30) - 1); setPtr(30, z); SIM_W(d, M[z]); break; }
    case aiSTS: SIM_W(in.K, M[d]); next = PC + 2; break;
    case aiST: SIM_W(ptr(26), M[d]); break;
    case aiST_XINC: { uint16_t x = ptr(26); uint8_t v = M[d]; SIM_W(x, v); setPtr(26, x + 1u); break; }
    case aiST_XDEC: { uint16_t x = uint16_t(ptr(26) - 1); setPtr(26, x); SIM_W(x, M[d]); break; }
    case aiST_Y: SIM_W(ptr(28), M[d]); break;
    case aiST_YINC: { uint16_t y = ptr(28); uint8_t v = M[d]; SIM_W(y, v); setPtr(28, y + 1u); break; }
    case aiST_YDEC: { uint16_t y = uint16_t(ptr(28) - 1); setPtr(28, y); SIM_W(y, M[d]); break; }
    case aiSTD: case aiSTD_Z: SIM_W(ptr(r) + in.Q, M[d]); break;
    case aiST_Z: SIM_W(ptr(30), M[d]); break;
    case aiST_ZINC: { uint16_t z = ptr(30); uint8_t v = M[d]; SIM_W(z, v); setPtr(30, z + 1u); break; }
    case aiST_ZDEC: { uint16_t z = uint16_t(ptr(30) - 1); setPtr(30, z); SIM_W(z, M[d]); break; }
    case aiLPM: SIM_W(0, progByte(ptr(30))); break;
    case aiLPM_Z: SIM_W(d, progByte(ptr(30))); break;
    case aiLPM_ZINC: { uint16_t z = ptr(30); SIM_W(d, progByte(z)); setPtr(30, z + 1u); break; }
    case aiELPM: case aiELPM_Z: case aiELPM_ZINC: {
      uint32_t z = uint32_t(M[ADDR_RAMPZ] & 3) << 16 | ptr(30);
      SIM_W(in.Op == aiELPM ? 0 : d, progByte(z));
      if (in.Op == aiELPM_ZINC) {
        // Z+ carries into RAMPZ.
        uint32_t nz = uint32_t(M[ADDR_RAMPZ]) << 16 | ptr(30);
        ++nz;
        setPtr(30, nz & 0xFFFF);
        SIM_W(ADDR_RAMPZ, nz >> 16);
      }
      break;
    }
    case aiSPM: break;
    case aiIN: SIM_W(d, M[in.K]); break;
    case aiOUT: SIM_W(in.K, M[d]); break;
    case aiPUSH: push(M[d]); break;
    case aiPOP: { uint8_t v = pop(); SIM_W(d, v); break; }
    case aiLSL: { unsigned a = M[d], res = (a << 1) & 0xFF; shiftFlags(res, a >> 7, (a >> 3) & 1); SIM_W(d, res); break; }
    case aiLSR: { unsigned a = M[d], res = a >> 1; shiftFlags(res, a & 1, -1); SIM_W(d, res); break; }
    case aiROL: { unsigned a = M[d], res = ((a << 1) | (sreg & 1)) & 0xFF; shiftFlags(res, a >> 7, (a >> 3) & 1); SIM_W(d, res); break; }
    case aiROR: { unsigned a = M[d], res = (a >> 1) | (sreg & 1) << 7; shiftFlags(res, a & 1, -1); SIM_W(d, res); break; }
    case aiASR: { unsigned a = M[d], res = (a >> 1) | (a & 0x80); shiftFlags(res, a & 1, -1); SIM_W(d, res); break; }
    case aiSWAP: { unsigned a = M[d]; SIM_W(d, (a >> 4) | (a << 4)); break; }
    case aiBSET: setFlags(uint8_t(sreg | 1 << r)); break;
    case aiBCLR: setFlags(uint8_t(sreg & ~(1 << r))); break;
    case aiSBI: SIM_W(in.K, M[in.K] | 1 << r); break;
    case aiCBI: SIM_W(in.K, M[in.K] & ~(1 << r)); break;
    case aiBST: setFlags(uint8_t((sreg & ~0x40) | ((M[d] >> r) & 1) << 6)); break;
    case aiBLD: SIM_W(d, (M[d] & ~(1 << r)) | ((sreg >> 6) & 1) << r); break;
    case aiSEC: setFlags(uint8_t(sreg | 0x01)); break;
    case aiCLC: setFlags(uint8_t(sreg & ~0x01)); break;
    case aiSEN: setFlags(uint8_t(sreg | 0x04)); break;
    case aiCLN: setFlags(uint8_t(sreg & ~0x04)); break;
    case aiSEZ: setFlags(uint8_t(sreg | 0x02)); break;
    case aiCLZ: setFlags(uint8_t(sreg & ~0x02)); break;
    case aiSEI: setFlags(uint8_t(sreg | 0x80)); break;
    case aiCLI: setFlags(uint8_t(sreg & ~0x80)); break;
    case aiSES: setFlags(uint8_t(sreg | 0x10)); break;
    case aiCLS: setFlags(uint8_t(sreg & ~0x10)); break;
    case aiSEV: setFlags(uint8_t(sreg | 0x08)); break;
    case aiCLV: setFlags(uint8_t(sreg & ~0x08)); break;
    case aiSET: setFlags(uint8_t(sreg | 0x40)); break;
    case aiCLT: setFlags(uint8_t(sreg & ~0x40)); break;
    case aiSEH: setFlags(uint8_t(sreg | 0x20)); break;
    case aiCLH: setFlags(uint8_t(sreg & ~0x20)); break;
    case aiBREAK: case aiNOP: case aiSLEEP: case aiWDR: break;
    case OP_END_LOOP:
      // RJMP to itself, with which the main program ends: the run stops after it.
      next = PC;
      Running = false;
      break;
    case OP_ERROR:
      return in.Error ? int(in.Error) : int(SIM_ERR_UNKNOWN_INSTRUCTION);
    default:
      if (in.Op >= aiBRBS && in.Op <= aiBRID) {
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
    if (rec->Number == aiADIW || rec->Number == aiSBIW)
      out.push_back(FormatPairInstruction(rec->Number, e.Pair, e.Imm));
    else
      out.push_back(FormatInstruction(rec));
  }
  return out;
}
