#include "unAVRSimulator.h"

#include <algorithm>
#include <bit>

#include "NumberText.h"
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
constexpr uint8_t OP_LAST = OP_END_LOOP;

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
  // A skip passes over the next instruction: one word or two, known once the program is.
  if (op == aiCPSE || op == aiSBRC || op == aiSBRS || op == aiSBIC || op == aiSBIS)
    d.SkipWords = nextWord < 0 ? 0 : IsTwoWordOpcode(uint16_t(nextWord)) ? 2 : 1;
  // The end loop (RJMP to itself) runs as its own handler, which also ends the run.
  if (endLoop && op == aiRJMP) d.Op = OP_END_LOOP;
  return d;
}

TAVRSimulator::TAVRSimulator(TMcuInfo* mcuInfo) : TAbstractDebuger(mcuInfo) { SetPC(0); }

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

namespace {

// A write of simulated data memory. The byte's change mark becomes 1 when the value differs
// (over a register window's 2 as well) and is kept otherwise. Written without a branch:
// whether a write changes its byte is data that no predictor learns.
[[gnu::always_inline]] inline void Put(uint8_t* M, uint8_t* marks, unsigned addr, unsigned val) {
  const uint16_t a = static_cast<uint16_t>(addr);
  const uint8_t v = static_cast<uint8_t>(val);
  const unsigned ne = M[a] != v;
  marks[a] = uint8_t((marks[a] | ne) & ~(ne << 1));
  M[a] = v;
}

}  // namespace

// The simulated stack: a push stores at SP and then lowers SP, a pop raises SP first.
void TAVRSimulator::PushByte(int Value) {
  uint16_t sp = uint16_t(Data[ADDR_SPL] | Data[ADDR_SPH] << 8);
  Put(Data.data(), Changed.data(), sp, unsigned(Value));
  --sp;
  Put(Data.data(), Changed.data(), ADDR_SPL, sp & 0xFF);
  Put(Data.data(), Changed.data(), ADDR_SPH, sp >> 8);
}

int TAVRSimulator::PopByte() {
  uint16_t sp = uint16_t((Data[ADDR_SPL] | Data[ADDR_SPH] << 8) + 1);
  Put(Data.data(), Changed.data(), ADDR_SPL, sp & 0xFF);
  Put(Data.data(), Changed.data(), ADDR_SPH, sp >> 8);
  return Data[sp];
}

// The helpers of the handlers below must melt into each handler, where their constant
// arguments leave only the work the instruction needs.
#define SIM_INLINE __attribute__((always_inline))

// The interpreter. Each handler ends by dispatching the next record itself (a computed goto
// through the handler table, which the instruction table lays out in number order), so the
// processor predicts each handler's successor on its own. Machine state lives in locals
// while the block runs and is stored back when it ends.
template <bool kHistory>
int TAVRSimulator::RunBlock(int limit) {
  static const void* const kHandlers[] = {
      &&op_ERROR,
#define SIM_HANDLER(n, name, ...) &&op_##name,
      KESTREL_AVR_INSTRUCTIONS(SIM_HANDLER)
#undef SIM_HANDLER
      &&op_DEC_LOOP,
      &&op_END_LOOP,
  };
  static_assert(sizeof kHandlers / sizeof *kHandlers == OP_LAST + 1, "one handler per decoded form");

  uint8_t* const M = Data.data();
  uint8_t* const marks = Changed.data();
  const TDecodedInstruction* const code = Code.data();
  const unsigned size = CodeSize;
  uint32_t* const hist = History.data();
  uint64_t hpos = HistPos;
  // Relative jumps and calls wrap around the flash as the chip's program counter does;
  // without a known flash size, around 64K words.
  const int pcMask = FlashWordCount > 0 ? FlashWordCount - 1 : 0xFFFF;
  int pc = PC, next = pc, cyc = 0, lastCyc = LastCycles, done = 0, error = SIM_OK;
  int64_t cycles = CycleCount;
  const TDecodedInstruction* in = code + pc;

  // Writes of data memory mark their bytes at once. The registers and SREG, which nearly
  // every instruction writes, collect their marks in two words that the end of the block
  // stores: the same marks, without a read and write of the mark byte per instruction.
  uint32_t regMarks = 0;
  unsigned sregMark = 0;
  auto W = [M, marks](unsigned a, unsigned v) SIM_INLINE { Put(M, marks, a, v); };
  auto WR = [M, &regMarks](unsigned r, unsigned v) SIM_INLINE {
    const uint8_t b = static_cast<uint8_t>(v);
    regMarks |= uint32_t(M[r] != b) << r;
    M[r] = b;
  };
  auto ptr = [M](int lo) SIM_INLINE -> uint16_t { return uint16_t(M[lo] | M[lo + 1] << 8); };
  auto setPtr = [&](int lo, unsigned v) SIM_INLINE {
    WR(lo, v & 0xFF);
    WR(lo + 1, (v >> 8) & 0xFF);
  };
  auto setFlags = [M, &sregMark](unsigned s) SIM_INLINE {
    const uint8_t b = static_cast<uint8_t>(s);
    sregMark |= M[ADDR_SREG] != b;
    M[ADDR_SREG] = b;
  };
  auto setSP = [&](uint16_t sp) SIM_INLINE {
    W(ADDR_SPL, sp & 0xFF);
    W(ADDR_SPH, sp >> 8);
  };
  auto push = [&](unsigned v) SIM_INLINE {
    uint16_t sp = ptr(ADDR_SPL);
    W(sp, v);
    setSP(uint16_t(sp - 1));
  };
  auto pop = [&]() SIM_INLINE -> uint8_t {
    uint16_t sp = uint16_t(ptr(ADDR_SPL) + 1);
    setSP(sp);
    return M[sp];
  };
  auto pushReturn = [&](unsigned addr) SIM_INLINE {
    push(addr & 0xFF);
    push((addr >> 8) & 0xFF);
  };
  auto popReturn = [&]() SIM_INLINE -> int {
    unsigned hi = pop();
    unsigned lo = pop();
    return int(hi << 8 | lo);
  };
  // A taken skip passes over the next instruction, whose size the decoder noted; past the
  // end of the program the flash read says that nothing is known there.
  auto skip = [&](bool cond) SIM_INLINE {
    if (!cond) return;
    unsigned words = in->SkipWords;
    if (words == 0) words = IsTwoWordOpcode(uint16_t(ReadFlashWord(pc + 1))) ? 2 : 1;
    next = pc + 1 + int(words);
    cyc = 1 + int(words);
  };
  auto progByte = [&](uint32_t z) SIM_INLINE -> uint8_t {
    int w = ReadFlashWord(int(z >> 1));
    return uint8_t((z & 1) ? w >> 8 : w);
  };
  // Flags of the shift group: C given, H kept unless given, Z, N, V = N xor C, S = N xor V.
  auto shiftFlags = [&](unsigned res, unsigned c, int h) SIM_INLINE {
    const uint8_t sreg = M[ADDR_SREG];
    unsigned z = (res & 0xFF) == 0, n = (res >> 7) & 1, v = n ^ c, s = n ^ v;
    uint8_t ns = uint8_t((sreg & 0xC0) | (sreg & 0x20) | s << 4 | v << 3 | n << 2 | z << 1 | c);
    if (h >= 0) ns = uint8_t((ns & ~0x20) | h << 5);
    setFlags(ns);
  };
  // MUL family: the product in R1:R0, C from bit 15 (before the fractional shift), Z.
  auto mulResult = [&](int product, bool fractional) SIM_INLINE {
    const uint8_t sreg = M[ADDR_SREG];
    unsigned p = unsigned(product) & 0xFFFF;
    unsigned c = (p >> 15) & 1;
    if (fractional) p = (p << 1) & 0xFFFF;
    WR(0, p & 0xFF);
    WR(1, p >> 8);
    setFlags(uint8_t((sreg & ~0x03) | (p == 0) << 1 | c));
  };

#define SIM_DISPATCH()         \
  do {                         \
    next = pc + 1;             \
    cyc = in->Cycles;          \
    goto* kHandlers[in->Op];   \
  } while (0)
// The bookkeeping of an executed record: cycles, history, the new PC.
#define SIM_RETIRE()                                                     \
  do {                                                                   \
    lastCyc = cyc;                                                       \
    cycles += cyc;                                                       \
    if constexpr (kHistory) hist[hpos++ & (kHistorySize - 1)] = uint32_t(pc); \
    pc = next;                                                           \
    ++done;                                                              \
  } while (0)
// Retire, then run the next record unless the block ends: PC outside the program, the
// limit reached, or the record there is one the caller must look at (a breakpoint).
#define SIM_NEXT()                                                       \
  do {                                                                   \
    SIM_RETIRE();                                                        \
    if (static_cast<unsigned>(pc) >= size) goto leave;                   \
    in = code + pc;                                                      \
    if (done == limit || in->Stop) goto leave;                           \
    SIM_DISPATCH();                                                      \
  } while (0)

  SIM_DISPATCH();

#define SIM_ARITH(name, second, expr)                                    \
  op_##name : {                                                          \
    const uint8_t sreg = M[ADDR_SREG];                                   \
    const unsigned a = M[in->D], b = (second), c = sreg & 1u;            \
    (void)b;                                                             \
    (void)c;                                                             \
    setFlags(ComputeArithmeticFlags(sreg, ai##name, a, b));              \
    WR(in->D, (expr));                                                    \
  }                                                                      \
  SIM_NEXT();
#define SIM_RR(name, expr) SIM_ARITH(name, unsigned(M[in->R]), expr)
#define SIM_RK(name, expr) SIM_ARITH(name, unsigned(in->K), expr)
#define SIM_R1(name, expr) SIM_ARITH(name, 0u, expr)
  SIM_RR(ADD, a + b)
  SIM_RR(ADC, a + b + c)
  SIM_RR(SUB, a - b)
  SIM_RR(SBC, a - b - c)
  SIM_RR(AND, a & b)
  SIM_RR(OR, a | b)
  SIM_RR(EOR, a ^ b)
  SIM_RK(SUBI, a - b)
  SIM_RK(SBCI, a - b - c)
  SIM_RK(ANDI, a & b)
  SIM_RK(ORI, a | b)
  SIM_RK(SBR, a | b)
  SIM_RK(CBR, a & b)
  SIM_R1(COM, a ^ 0xFFu)
  SIM_R1(NEG, 0u - a)
  SIM_R1(INC, a + 1)
  SIM_R1(DEC, a - 1)
  SIM_R1(CLR, 0u)
#undef SIM_RR
#undef SIM_RK
#undef SIM_R1
#undef SIM_ARITH

op_TST:
  setFlags(ComputeArithmeticFlags(M[ADDR_SREG], aiTST, M[in->D], 0));
  SIM_NEXT();
op_ADIW: {
  const unsigned a = ptr(in->D), b = unsigned(in->K);
  setFlags(ComputeArithmeticFlags(M[ADDR_SREG], aiADIW, a, b));
  setPtr(in->D, a + b);
  LastPairRegister = in->D;
  LastImmediate = in->K;
}
  SIM_NEXT();
op_SBIW: {
  const unsigned a = ptr(in->D), b = unsigned(in->K);
  setFlags(ComputeArithmeticFlags(M[ADDR_SREG], aiSBIW, a, b));
  setPtr(in->D, a - b);
  LastPairRegister = in->D;
  LastImmediate = in->K;
}
  SIM_NEXT();
op_DEC_LOOP: {
  // The counted delay loop DEC Rd / BRNE back: done at once, ending as its last DEC
  // leaves things (Rd = 0, Z set, N, V and S clear), 3 cycles per round less one.
  const int count = M[in->D] ? M[in->D] : 256;
  cyc = 3 * count - 1;
  WR(in->D, 0);
  setFlags(uint8_t((M[ADDR_SREG] & ~0x1E) | 1 << SREG_Z));
  next = pc + 2;
}
  SIM_NEXT();
op_SER:
  WR(in->D, 0xFF);
  SIM_NEXT();
op_MUL:
  mulResult(int(M[in->D]) * int(M[in->R]), false);
  SIM_NEXT();
op_MULS:
  mulResult(int(int8_t(M[in->D])) * int(int8_t(M[in->R])), false);
  SIM_NEXT();
op_MULSU:
  mulResult(int(int8_t(M[in->D])) * int(M[in->R]), false);
  SIM_NEXT();
op_FMUL:
  mulResult(int(M[in->D]) * int(M[in->R]), true);
  SIM_NEXT();
op_FMULS:
  mulResult(int(int8_t(M[in->D])) * int(int8_t(M[in->R])), true);
  SIM_NEXT();
op_FMULSU:
  mulResult(int(int8_t(M[in->D])) * int(M[in->R]), true);
  SIM_NEXT();
op_RJMP:
  next = (pc + 1 + in->K) & pcMask;
  SIM_NEXT();
op_IJMP:
  next = ptr(30);
  SIM_NEXT();
op_EIJMP:
  next = ptr(30) + 65536 * M[ADDR_EIND];
  SIM_NEXT();
op_JMP:
  next = in->K;
  SIM_NEXT();
op_RCALL:
  ++CallDepth;
  pushReturn(pc + 1);
  next = (pc + 1 + in->K) & pcMask;
  SIM_NEXT();
op_ICALL:
  ++CallDepth;
  pushReturn(pc + 1);
  next = ptr(30);
  SIM_NEXT();
op_EICALL:
  // The same two-byte return address that RET takes back.
  ++CallDepth;
  pushReturn(pc + 1);
  next = ptr(30) + 65536 * M[ADDR_EIND];
  SIM_NEXT();
op_CALL:
  ++CallDepth;
  pushReturn(pc + 2);
  next = in->K;
  SIM_NEXT();
op_RET:
  if (CallDepth > 0) --CallDepth;
  next = popReturn();
  if (CallDepth <= ReturnDepth) {  // back where a step over or out waits
    SIM_RETIRE();
    goto leave;
  }
  SIM_NEXT();
op_RETI:
  setFlags(uint8_t(M[ADDR_SREG] | 0x80));
  next = popReturn();
  SIM_NEXT();
op_CPSE:
  skip(M[in->D] == M[in->R]);
  SIM_NEXT();
op_CP:
  setFlags(ComputeArithmeticFlags(M[ADDR_SREG], aiCP, M[in->D], M[in->R]));
  SIM_NEXT();
op_CPC:
  setFlags(ComputeArithmeticFlags(M[ADDR_SREG], aiCPC, M[in->D], M[in->R]));
  SIM_NEXT();
op_CPI:
  setFlags(ComputeArithmeticFlags(M[ADDR_SREG], aiCPI, M[in->D], unsigned(in->K)));
  SIM_NEXT();
op_SBRC:
  skip(!((M[in->D] >> in->R) & 1));
  SIM_NEXT();
op_SBRS:
  skip((M[in->D] >> in->R) & 1);
  SIM_NEXT();
op_SBIC:
  skip(!((M[in->K] >> in->R) & 1));
  SIM_NEXT();
op_SBIS:
  skip((M[in->K] >> in->R) & 1);
  SIM_NEXT();
op_MOV:
  WR(in->D, M[in->R]);
  SIM_NEXT();
op_MOVW:
  WR(in->D, M[in->R]);
  WR(in->D + 1, M[in->R + 1]);
  SIM_NEXT();
op_LDI:
  WR(in->D, unsigned(in->K));
  SIM_NEXT();
op_LDS:
  WR(in->D, M[in->K & 0xFFFF]);
  next = pc + 2;
  SIM_NEXT();

// Loads and stores through X, Y and Z; pre-decrement and post-increment change the pointer.
#define SIM_MEM(name, lo, mode, store)                                   \
  op_##name : {                                                          \
    uint16_t p = ptr(lo);                                                \
    if (mode < 0) setPtr(lo, p = uint16_t(p - 1));                       \
    if (store) {                                                         \
      const uint8_t v = M[in->D];                                        \
      W(p, v);                                                           \
    } else {                                                             \
      const uint8_t v = M[p];                                            \
      WR(in->D, v);                                                       \
    }                                                                    \
    if (mode > 0) setPtr(lo, p + 1u);                                    \
  }                                                                      \
  SIM_NEXT();
// The pointer forms: load and store names, the pointer's low register, the change.
#define SIM_POINTER_FORMS(X) \
  X(LD, ST, 26, 0)           \
  X(LD_XINC, ST_XINC, 26, 1) \
  X(LD_XDEC, ST_XDEC, 26, -1) \
  X(LD_Y, ST_Y, 28, 0)       \
  X(LD_YINC, ST_YINC, 28, 1) \
  X(LD_YDEC, ST_YDEC, 28, -1) \
  X(LD_Z, ST_Z, 30, 0)       \
  X(LD_ZINC, ST_ZINC, 30, 1) \
  X(LD_ZDEC, ST_ZDEC, 30, -1)
#define SIM_LD_ST(load, store, lo, mode) SIM_MEM(load, lo, mode, false) SIM_MEM(store, lo, mode, true)
  SIM_POINTER_FORMS(SIM_LD_ST)
#undef SIM_LD_ST
#undef SIM_POINTER_FORMS
#undef SIM_MEM

op_LDD:
op_LDD_Z:
  WR(in->D, M[uint16_t(ptr(in->R) + in->Q)]);
  SIM_NEXT();
op_STS:
  W(unsigned(in->K), M[in->D]);
  next = pc + 2;
  SIM_NEXT();
op_STD:
op_STD_Z:
  W(ptr(in->R) + in->Q, M[in->D]);
  SIM_NEXT();
op_LPM:
  WR(0, progByte(ptr(30)));
  SIM_NEXT();
op_LPM_Z:
  WR(in->D, progByte(ptr(30)));
  SIM_NEXT();
op_LPM_ZINC: {
  const uint16_t z = ptr(30);
  WR(in->D, progByte(z));
  setPtr(30, z + 1u);
}
  SIM_NEXT();
op_ELPM:
op_ELPM_Z:
op_ELPM_ZINC: {
  const uint32_t z = uint32_t(M[ADDR_RAMPZ] & 3) << 16 | ptr(30);
  WR(in->Op == aiELPM ? 0 : in->D, progByte(z));
  if (in->Op == aiELPM_ZINC) {
    // Z+ carries into RAMPZ.
    uint32_t nz = uint32_t(M[ADDR_RAMPZ]) << 16 | ptr(30);
    ++nz;
    setPtr(30, nz & 0xFFFF);
    W(ADDR_RAMPZ, nz >> 16);
  }
}
  SIM_NEXT();
op_IN:
  WR(in->D, M[in->K]);
  SIM_NEXT();
op_OUT:
  W(unsigned(in->K), M[in->D]);
  SIM_NEXT();
op_PUSH:
  push(M[in->D]);
  SIM_NEXT();
op_POP: {
  const uint8_t v = pop();
  WR(in->D, v);
}
  SIM_NEXT();
op_LSL: {
  const unsigned a = M[in->D], res = (a << 1) & 0xFF;
  shiftFlags(res, a >> 7, (a >> 3) & 1);
  WR(in->D, res);
}
  SIM_NEXT();
op_LSR: {
  const unsigned a = M[in->D], res = a >> 1;
  shiftFlags(res, a & 1, -1);
  WR(in->D, res);
}
  SIM_NEXT();
op_ROL: {
  const unsigned a = M[in->D], res = ((a << 1) | (M[ADDR_SREG] & 1)) & 0xFF;
  shiftFlags(res, a >> 7, (a >> 3) & 1);
  WR(in->D, res);
}
  SIM_NEXT();
op_ROR: {
  const unsigned a = M[in->D], res = (a >> 1) | (M[ADDR_SREG] & 1) << 7;
  shiftFlags(res, a & 1, -1);
  WR(in->D, res);
}
  SIM_NEXT();
op_ASR: {
  const unsigned a = M[in->D], res = (a >> 1) | (a & 0x80);
  shiftFlags(res, a & 1, -1);
  WR(in->D, res);
}
  SIM_NEXT();
op_SWAP: {
  const unsigned a = M[in->D];
  WR(in->D, (a >> 4) | (a << 4));
}
  SIM_NEXT();
op_BSET:
  setFlags(uint8_t(M[ADDR_SREG] | 1 << in->R));
  SIM_NEXT();
op_BCLR:
  setFlags(uint8_t(M[ADDR_SREG] & ~(1 << in->R)));
  SIM_NEXT();
op_SBI:
  W(unsigned(in->K), M[in->K] | 1 << in->R);
  SIM_NEXT();
op_CBI:
  W(unsigned(in->K), M[in->K] & ~(1 << in->R));
  SIM_NEXT();
op_BST:
  setFlags(uint8_t((M[ADDR_SREG] & ~0x40) | ((M[in->D] >> in->R) & 1) << 6));
  SIM_NEXT();
op_BLD:
  WR(in->D, (M[in->D] & ~(1 << in->R)) | ((M[ADDR_SREG] >> 6) & 1) << in->R);
  SIM_NEXT();

// The flag instructions: set or clear one status bit.
#define SIM_FLAG(set, clear, bit)                                        \
  op_##set : setFlags(uint8_t(M[ADDR_SREG] | (bit)));                    \
  SIM_NEXT();                                                            \
  op_##clear : setFlags(uint8_t(M[ADDR_SREG] & ~(bit)));                 \
  SIM_NEXT();
  SIM_FLAG(SEC, CLC, 0x01)
  SIM_FLAG(SEZ, CLZ, 0x02)
  SIM_FLAG(SEN, CLN, 0x04)
  SIM_FLAG(SEV, CLV, 0x08)
  SIM_FLAG(SES, CLS, 0x10)
  SIM_FLAG(SEH, CLH, 0x20)
  SIM_FLAG(SET, CLT, 0x40)
  SIM_FLAG(SEI, CLI, 0x80)
#undef SIM_FLAG

// Conditional branches: the decoder put the status bit in R and the value it waits for in Q.
op_BRBS:
op_BRBC:
op_BREQ:
op_BRNE:
op_BRCS:
op_BRCC:
op_BRSH:
op_BRLO:
op_BRMI:
op_BRPL:
op_BRGE:
op_BRLT:
op_BRHS:
op_BRHC:
op_BRTS:
op_BRTC:
op_BRVS:
op_BRVC:
op_BRIE:
op_BRID:
  if (((M[ADDR_SREG] >> in->R) & 1) == in->Q) {
    next = pc + 1 + in->K;
    cyc = 2;
  }
  SIM_NEXT();

op_SPM:
op_BREAK:
op_NOP:
op_SLEEP:
op_WDR:
  SIM_NEXT();

op_END_LOOP:
  // RJMP to itself, with which the main program ends: the run stops after it.
  next = pc;
  Running = false;
  SIM_RETIRE();
  goto leave;

op_ERROR:
  // A record that cannot run: counted and kept in the history, PC and cycles unchanged.
  error = in->Error ? int(in->Error) : int(SIM_ERR_UNKNOWN_INSTRUCTION);
  if constexpr (kHistory) hist[hpos++ & (kHistorySize - 1)] = uint32_t(pc);
  ++done;
  goto leave;

#undef SIM_DISPATCH
#undef SIM_RETIRE
#undef SIM_NEXT
#undef SIM_INLINE

leave:
  if (sregMark) marks[ADDR_SREG] = 1;
  for (uint32_t m = regMarks; m != 0; m &= m - 1) marks[std::countr_zero(m)] = 1;
  PC = pc;
  LastCycles = lastCyc;
  CycleCount = cycles;
  InstructionCount += unsigned(done);
  HistPos = hpos;
  BlockError = error;
  // A PC outside the program keeps the last record current, so that the windows still show
  // where execution stood.
  if (static_cast<unsigned>(pc) < size) CurrentIndex = pc;
  return done;
}

// ---------------------------------------------------------------------------------------
// Step and run control

int TAVRSimulator::CurrentFileIndex() const {
  const TProgramRecord* r = CurrentRecord();
  return r ? r->FileIndex : -1;
}

// Runs the record at PC and keeps CurrentRecord, NextRecord and the history.
int TAVRSimulator::StepCore() {
  const int index = PC;
  if (static_cast<unsigned>(index) >= CodeSize) {
    AfterStep(-1, SIM_ERR_PC_OUTSIDE);
    return SIM_ERR_PC_OUTSIDE;
  }
  RunRecords(1);
  const int result = BlockError;
  if (result != SIM_OK || OnStep) AfterStep(index, result);
  return result;
}

namespace {
// A word address as the debugger's status bar shows PC: "0x" and six digits.
std::string WordAddressText(int address) {
  if (address < 0) return "-0x" + platform::IntToHex(uint64_t(-int64_t(address)), 6);
  return "0x" + platform::IntToHex(uint64_t(address), 6);
}
}  // namespace

std::string TAVRSimulator::ErrorText(int code) const {
  // The number alone tells a user nothing: what went wrong, and where, follows it.
  std::string text = "Simulator Error: " + std::to_string(code) + " - ";
  const TProgramRecord* rec = static_cast<unsigned>(PC) < Records.size() ? &Records[std::size_t(PC)] : nullptr;
  const std::string at = WordAddressText(PC);
  switch (code) {
    case SIM_ERR_PC_OUTSIDE:
      return text + "jump to " + at + ", outside the program" +
             (Records.empty() ? std::string(" (it has no instructions)")
                              : " (0x000000 to " + WordAddressText(RecordCount() - 1) + ")");
    case SIM_ERR_FILLER:
      return text + "no instruction starts at " + at +
             " (a jump to an address without code, or into the middle of a two-word instruction)";
    case SIM_ERR_UNKNOWN_INSTRUCTION:
      return text + "unknown instruction (number " + std::to_string(rec ? rec->Number : 0) +
             (rec && rec->OpcodeValid ? ", word 0x" + platform::IntToHex(rec->Word1, 4) : std::string()) + ") at " + at;
    case SIM_ERR_NO_OPCODE: {
      std::string name = rec ? std::string(AvrInstructionOf(rec->Number).Mnemonic) : std::string();
      if (name.empty() && rec) name = std::string(AvrInstructionOf(rec->Number).Name);
      return text + "the debug file gives no machine code for " + (name.empty() ? "the instruction" : name) + " at " +
             at;
    }
    default: return text + "at " + at;
  }
}

void TAVRSimulator::AfterStep(int executedIndex, int result) {
  if (result != SIM_OK) {
    LastError = result;
    Running = false;
    ReportError(ErrorText(result));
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
  for (TDecodedInstruction& d : Code) d.Stop = 0;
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
    Code[i].Stop = std::find(lines.begin(), lines.end(), r.Line) != lines.end();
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

// Records run one at a time while the start line is being left (BreakCheck clears it on
// the first record past it), for a history listener, for a PC outside the program and after
// a Pause (one record, then the operation ends); otherwise as a block of at most `left` that
// stops before a breakpoint's record and after a return to `returnDepth` calls, which the
// caller's test after it then sees. Returns the records run.
int TAVRSimulator::Advance(int left, int returnDepth) {
  if ((BreakpointList && StartLine != -1) || OnStep || !Running ||
      static_cast<unsigned>(PC) >= CodeSize) {
    StepCore();
    return 1;
  }
  ReturnDepth = returnDepth;
  const int ran = RunRecords(left);
  ReturnDepth = -1;
  if (BlockError != SIM_OK) AfterStep(PC, BlockError);  // the failed record is at PC
  return ran;
}

int TAVRSimulator::Run() {
  if (StartPending) BeginOperation(false, false);
  RefreshBreakpoints();
  int left = RunSlice;
  while (left > 0) {
    left -= Advance(left, -1);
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
  for (int i = 0; i < StepSlice;) {
    // Inside the call nothing but a breakpoint or the end stops the step before the return.
    if (CallDepth > StartDepth) {
      i += Advance(StepSlice - i, StartDepth);
    } else {
      StepCore();
      ++i;
    }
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
  for (int i = 0; i < StepOutSlice;) {
    i += Advance(StepOutSlice - i, StartDepth - 1);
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

int TAVRSimulator::Drive(const std::function<int()>& operation, platform::IPump* pump,
                         std::chrono::nanoseconds pumpEvery) {
  using Clock = std::chrono::steady_clock;
  Running = true;
  ClearChangeMarks();
  int slices = 1;
  Clock::time_point pumped = Clock::now();
  while (operation() == 1) {
    if (pump) {
      if (pumpEvery <= std::chrono::nanoseconds::zero()) {
        pump->ProcessMessages();
      } else if (const Clock::time_point now = Clock::now(); now - pumped >= pumpEvery) {
        pump->ProcessMessages();
        pumped = Clock::now();
      }
    }
    ++slices;
  }
  Running = false;
  return slices;
}

std::vector<std::string> TAVRSimulator::HistoryLines() const {
  std::vector<std::string> out;
  const uint64_t count = std::min<uint64_t>(HistPos - HistStart, HistoryLimit);
  out.reserve(count);
  for (uint64_t k = HistPos - count; k != HistPos; ++k) {
    const int index = static_cast<int>(History[k & (kHistorySize - 1)]);
    const TProgramRecord* rec = RecordAt(index);
    if (!rec) continue;
    // ADIW and SBIW: the pair and constant that the record's opcode gives them.
    if (rec->Number == aiADIW || rec->Number == aiSBIW)
      out.push_back(FormatPairInstruction(rec->Number, Code[index].D, Code[index].K));
    else
      out.push_back(FormatInstruction(rec));
  }
  return out;
}
