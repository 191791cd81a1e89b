// Instruction handlers: the corrections against the AVR instruction set, the flag table's
// edge cases, data memory over the whole 16-bit space, and execution errors.
#include <gtest/gtest.h>

#include "SimTestUtil.h"

using namespace simtest;

namespace {

// A simulator with `words` at word address 0 onward (every word its own record unless a
// two-word instruction is given as a pair) and PC at 0.
struct Machine {
  TAVRSimulator sim;
  std::vector<std::string> errors, infos;

  explicit Machine(std::vector<TProgramRecord> program) {
    EXPECT_EQ(sim.LoadProgram(std::move(program), {"m.apas"}), 0) << sim.LoadError();
    sim.OnError = [this](const std::string& t) { errors.push_back(t); };
    sim.OnInformation = [this](const std::string& t) { infos.push_back(t); };
    sim.Running = true;
    sim.Data[ADDR_SPL] = 0xFF;
    sim.Data[ADDR_SPH] = 0x10;
  }
  int Step() {
    int64_t before = sim.CycleCount;
    int r = sim.Step();
    lastCycles = int(sim.CycleCount - before);
    return r;
  }
  uint8_t& R(int i) { return sim.Data[i]; }
  TStatusRegister F() const { return sim.StatusRegister(); }
  int lastCycles = 0;
};

std::vector<TProgramRecord> One(int number, uint16_t w1, int w2 = -1) {
  ProgramBuilder p;
  p.Add(number, w1, 1, 0, w2);
  p.Add(134, NOP, 2);
  p.Add(134, NOP, 2);
  p.Add(134, NOP, 2);
  return p.Take();
}

}  // namespace

TEST(Handlers, JmpTakesThreeCycles) {
  Machine m(One(32, 0x940C, 0x0003));
  m.Step();
  EXPECT_EQ(m.sim.PC, 3);
  EXPECT_EQ(m.lastCycles, 3);
}

TEST(Handlers, LslAndRolTakeHalfCarryFromBit3) {
  for (int number : {105, 107}) {
    uint16_t w = number == 105 ? 0x0C00 : 0x1C00;  // LSL R0 / ROL R0
    Machine m(One(number, w));
    m.R(0) = 0x08;
    m.Step();
    EXPECT_TRUE(m.F().H) << number;
    EXPECT_EQ(m.R(0), 0x10);
    Machine k(One(number, w));
    k.R(0) = 0xF7;
    k.sim.SetStatusRegister(TStatusRegister{.H = true});
    k.Step();
    EXPECT_FALSE(k.F().H) << number;
    EXPECT_TRUE(k.F().C);
  }
}

TEST(Handlers, FractionalMultipliesTakeCarryBeforeTheShift) {
  struct Case {
    int number;
    uint16_t opcode;
    uint8_t a, b;
    uint16_t product;
    bool c, z;
  };
  // FMUL R16, R17 / FMULS / FMULSU
  const Case cases[] = {
      {26, 0x0301, 0x80, 0xFF, 0xFF00, false, false},  // 0x7F80: bit 15 clear before, 0xFF00 after
      {26, 0x0301, 0xC0, 0xC0, 0x2000, true, false},   // 0x9000 << 1
      {26, 0x0301, 0x40, 0x40, 0x2000, false, false},
      {27, 0x0381, 0x80, 0x80, 0x8000, false, false},  // -128 * -128 = 0x4000
      {27, 0x0381, 0xFF, 0x01, 0xFFFE, true, false},   // -1 * 1
      {28, 0x0389, 0x80, 0xFF, 0x0100, true, false},   // -128 * 255 = 0x8080
      {28, 0x0389, 0x00, 0xFF, 0x0000, false, true},
  };
  for (const auto& c : cases) {
    Machine m(One(c.number, c.opcode));
    m.R(16) = c.a;
    m.R(17) = c.b;
    m.Step();
    EXPECT_EQ(m.R(0) | m.R(1) << 8, c.product) << c.number << " " << int(c.a) << "*" << int(c.b);
    EXPECT_EQ(m.F().C, c.c) << c.number << " " << int(c.a) << "*" << int(c.b);
    EXPECT_EQ(m.F().Z, c.z);
    EXPECT_EQ(m.lastCycles, 2);
  }
}

TEST(Handlers, MulsOfMinusOneAndOne) {
  Machine m(One(24, 0x0201));  // MULS R16, R17
  m.R(16) = 0xFF;
  m.R(17) = 0x01;
  m.Step();
  EXPECT_EQ(m.R(0), 0xFF);
  EXPECT_EQ(m.R(1), 0xFF);
  EXPECT_TRUE(m.F().C);
  EXPECT_FALSE(m.F().Z);
}

TEST(Handlers, ElpmFormsDispatchAndZPlusCarriesIntoRampz) {
  // 32 K words, so that the byte address 0xFFFF (RAMPZ 0) is inside the program.
  ProgramBuilder p;
  p.Add(97, 0x9007 | 5 << 4, 1);  // ELPM R5, Z+ recorded under the ELPM number
  p.Add(97, 0x9006 | 6 << 4, 1);  // ELPM R6, Z
  for (int a = 2; a < 0x8000; ++a) p.Add(134, a == 0x7FFF ? 0xAB12 : 0x0000, 2);
  Machine m(p.Take());
  m.R(30) = 0xFF;
  m.R(31) = 0xFF;
  m.sim.Data[ADDR_RAMPZ] = 0;
  m.Step();
  EXPECT_EQ(m.R(5), 0xAB);  // high byte of word 0x7FFF
  EXPECT_EQ(m.R(30), 0);
  EXPECT_EQ(m.R(31), 0);
  EXPECT_EQ(m.sim.Data[ADDR_RAMPZ], 1);
  EXPECT_EQ(m.lastCycles, 3);
  m.sim.Data[ADDR_RAMPZ] = 0;
  m.R(30) = 0xFE;
  m.R(31) = 0xFF;
  m.Step();
  EXPECT_EQ(m.R(6), 0x12);
  EXPECT_EQ(m.R(30), 0xFE);  // no increment
}

TEST(Handlers, LddAndStdTakeThePointerFromTheOpcode) {
  // Records numbered LDD Y+q / STD Y+q whose opcodes address Z+q.
  ProgramBuilder p;
  p.Add(77, 0x8000 | 3 << 4 | 5, 1);  // LDD R3, Z+5
  p.Add(89, 0x8200 | 4 << 4 | 6, 1);  // STD Z+6, R4
  p.Add(134, NOP, 1);
  Machine m(p.Take());
  m.R(28) = 0x00; m.R(29) = 0x03;  // Y = 0x300
  m.R(30) = 0x00; m.R(31) = 0x04;  // Z = 0x400
  m.sim.Data[0x405] = 0x5A;
  m.sim.Data[0x305] = 0xA5;
  m.R(4) = 0x77;
  m.Step();
  m.Step();
  EXPECT_EQ(m.R(3), 0x5A);
  EXPECT_EQ(m.sim.Data[0x406], 0x77);
  EXPECT_EQ(m.sim.Data[0x306], 0);
}

TEST(Handlers, LdAndLpmNumbersDispatchOnTheirOpcodes) {
  ProgramBuilder p;
  p.Add(71, 0x9001 | 2 << 4, 1);  // number LD, opcode LD R2, Z+
  p.Add(74, 0x900C | 3 << 4, 1);  // number LD Y: the Y form whatever the opcode says
  p.Add(94, 0x9005 | 4 << 4, 1);  // number LPM, opcode LPM R4, Z+
  p.Add(134, 0xBEEF, 1);
  Machine m(p.Take());
  m.R(30) = 0x00; m.R(31) = 0x02;
  m.R(28) = 0x10; m.R(29) = 0x02;
  m.sim.Data[0x200] = 0x11;
  m.sim.Data[0x201] = 0x22;  // Z after the increment
  m.sim.Data[0x210] = 0x33;
  m.Step();
  EXPECT_EQ(m.R(2), 0x11);
  EXPECT_EQ(m.R(30), 0x01);
  m.Step();
  EXPECT_EQ(m.R(3), 0x33);
  m.R(30) = 7; m.R(31) = 0;  // byte 7: high byte of word 3
  m.Step();
  EXPECT_EQ(m.R(4), 0xBE);
  EXPECT_EQ(m.R(30), 8);
}

TEST(Handlers, SregWrittenThroughDataMemoryChangesTheFlags) {
  ProgramBuilder p;
  p.Add(102, 0xB800 | 0x30 << 5 | 16 << 4 | 0xF, 1);  // OUT SREG, R16
  p.Add(82, 0x9200 | 17 << 4, 1, 0, 0x005F);           // STS 0x5F, R17
  p.Add(90, 0x8200 | 18 << 4, 1);                      // ST Z, R18 (Z = 0x5F)
  p.Add(49, 0xF001 | 1 << 3, 1);                       // BREQ +1
  p.Add(134, NOP, 1);
  p.Add(134, NOP, 1);
  Machine m(p.Take());
  m.R(16) = 0x02;  // Z
  m.R(17) = 0x81;  // I, C
  m.R(18) = 0x02;
  m.R(30) = 0x5F; m.R(31) = 0;
  m.Step();
  EXPECT_TRUE(m.F().Z);
  m.Step();
  EXPECT_TRUE(m.F().I);
  EXPECT_TRUE(m.F().C);
  EXPECT_FALSE(m.F().Z);
  m.Step();
  m.Step();  // the branch sees the flag stored through ST
  EXPECT_EQ(m.sim.PC, 6);
  m.sim.WriteData(0x5F, 0x40);  // the RAM or register window
  EXPECT_TRUE(m.F().T);
  EXPECT_FALSE(m.F().Z);
}

TEST(Handlers, DelayLoopShortcutLeavesTheFlagsOfTheLastDec) {
  for (int n : {5, 1, 0}) {
    ProgramBuilder p;
    p.Add(19, DEC(20), 1);
    p.Add(50, 0xF7F1, 1);
    p.Add(134, NOP, 2);
    Machine m(p.Take());
    m.R(20) = uint8_t(n);
    m.sim.Data[ADDR_SREG] = 0xFF & ~0x02;  // every flag but Z set
    m.Step();
    int rounds = n ? n : 256;
    EXPECT_EQ(m.lastCycles, 3 * rounds - 1) << n;
    EXPECT_EQ(m.R(20), 0);
    EXPECT_EQ(m.sim.PC, 2);
    TStatusRegister f = m.F();
    EXPECT_TRUE(f.Z);
    EXPECT_FALSE(f.N);
    EXPECT_FALSE(f.V);
    EXPECT_FALSE(f.S);
    EXPECT_TRUE(f.C && f.H && f.T && f.I);  // untouched by DEC
  }
}

TEST(Handlers, EicallAndRetAgreeOnTheReturnAddress) {
  ProgramBuilder p;
  p.Add(35, 0x9519, 1);  // 0: EICALL -> Z = 3
  p.Add(29, END_LOOP, 1);
  p.Add(134, NOP, 1);
  p.Add(37, RET, 1);  // 3
  Machine m(p.Take());
  m.R(30) = 3;
  m.Step();
  EXPECT_EQ(m.sim.PC, 3);
  EXPECT_EQ(m.sim.CallStackCount(), 1);
  EXPECT_EQ(m.lastCycles, 4);
  m.Step();
  EXPECT_EQ(m.sim.PC, 1);
  EXPECT_EQ(m.sim.CallStackCount(), 0);
  EXPECT_EQ(m.sim.Data[ADDR_SPL] | m.sim.Data[ADDR_SPH] << 8, 0x10FF);
}

// The program counter has as many bits as the flash has words, so RJMP and RCALL wrap
// around the flash: on a 4K-word chip without JMP and CALL the linker reaches every word
// that way. Without a known flash size they wrap around 64K words, as before.
TEST(Handlers, RelativeJumpsAndCallsWrapAroundTheFlash) {
  struct Row {
    const char* what;
    int flashWords, at, k, lands;
  };
  const Row rows[] = {
      {"4K words, forward past the end", 4096, 4000, 200, 105},
      {"4K words, backward past address 0", 4096, 100, -2000, 2197},
      {"4K words, to the last word", 4096, 10, -12, 4095},
      {"64K words, forward", 65536, 4000, 200, 4201},
      {"64K words, backward past address 0", 65536, 100, -2000, 63637},
      {"unknown size, backward past address 0", 0, 100, -2000, 63637},
  };
  for (const Row& r : rows) {
    for (const bool call : {false, true}) {
      SCOPED_TRACE(std::string(r.what) + (call ? ", RCALL" : ", RJMP"));
      // The jump and its target, in address order; the loader fills the words between.
      ProgramBuilder p;
      const auto jump = [&] { p.At(r.at).Add(call ? 33 : 29, call ? RCALL(r.k) : RJMP(r.k), 1); };
      const auto target = [&] { p.At(r.lands).Add(call ? 37 : 134, call ? RET : NOP, 2); };
      if (r.at < r.lands) { jump(); target(); } else { target(); jump(); }
      Machine m(p.Take());
      m.sim.SetFlashWords(r.flashWords);
      m.sim.SetPC(r.at);
      m.Step();
      EXPECT_EQ(m.sim.PC, r.lands);
      EXPECT_EQ(m.errors, std::vector<std::string>{});
      if (!call) continue;
      // The return address is the word after the call, unchanged by the wrap.
      EXPECT_EQ(m.sim.Data[0x10FF], (r.at + 1) & 0xFF);
      EXPECT_EQ(m.sim.Data[0x10FE], (r.at + 1) >> 8);
      m.Step();
      EXPECT_EQ(m.sim.PC, r.at + 1);
    }
  }
}

// Only a power of two up to the 22 bits of the widest program counter is a flash size;
// anything else from a debug file leaves it unknown.
TEST(Handlers, FlashWordsTakesOnlyAvrFlashSizes) {
  TAVRSimulator sim;
  for (const auto& [given, kept] : std::vector<std::pair<int, int>>{
           {512, 512}, {4096, 4096}, {131072, 131072}, {1 << 22, 1 << 22}, {0, 0}, {1, 0},
           {3000, 0}, {-4096, 0}, {1 << 23, 0}, {INT32_MIN, 0}}) {
    sim.SetFlashWords(given);
    EXPECT_EQ(sim.FlashWords(), kept) << given;
  }
}

TEST(Handlers, LpmReadsSecondWordsAndSkipsLookAtTheSkippedInstruction) {
  ProgramBuilder p;
  p.Add(95, 0x9004 | 2 << 4, 1);          // 0: LPM R2, Z
  p.Add(39, 0x1000 | 3 << 4 | 3, 1);      // 1: CPSE R3, R3 (always skips)
  p.Add(134, 0x9000 | 5 << 4, 1);         // 2: an LDS opcode recorded as one word
  p.Add(134, 0x1234, 1);                  // 3: its address word
  p.Add(70, 0x9000 | 6 << 4, 1, 0, 0xC0DE);  // 4: LDS R6, 0xC0DE
  Machine m(p.Take());
  m.R(30) = 11; m.R(31) = 0;  // byte 11: high byte of word 5, the second word of LDS
  m.Step();
  EXPECT_EQ(m.R(2), 0xC0);
  m.Step();
  EXPECT_EQ(m.sim.PC, 4);
  EXPECT_EQ(m.lastCycles, 3);
}

TEST(Handlers, SkipOverATwoWordInstructionTakesThreeCycles) {
  ProgramBuilder p;
  p.Add(44, 0xFE00 | 7 << 4 | 1, 1);           // SBRS R7, 1
  p.Add(36, 0x940E, 1, 0, 0x0000);              // CALL 0
  p.Add(134, NOP, 1);
  Machine m(p.Take());
  m.R(7) = 0x02;
  m.Step();
  EXPECT_EQ(m.sim.PC, 3);
  EXPECT_EQ(m.lastCycles, 3);
}

TEST(Handlers, DataMemoryCoversTheWhole16BitSpace) {
  ProgramBuilder p;
  p.Add(82, 0x9200 | 16 << 4, 1, 0, 0x21FF);   // STS 0x21FF, R16 (RAMEND of a large chip)
  p.Add(82, 0x9200 | 16 << 4, 1, 0, 0xFFFF);   // STS 0xFFFF, R16
  p.Add(84, 0x920D | 17 << 4, 1);              // ST X+, R17 with X = 0xFFFF
  p.Add(103, 0x920F | 18 << 4, 1);             // PUSH R18 with SP = 0
  p.Add(81, 0x8000 | 0x2000 | 0x0800 | 19 << 4, 1);  // LDD R19, Z+0x30 beyond 0xFFFF
  p.Add(134, NOP, 1);
  Machine m(p.Take());
  m.R(16) = 0x5A;
  m.R(17) = 0x6B;
  m.R(18) = 0x7C;
  m.R(26) = 0xFF; m.R(27) = 0xFF;
  m.R(30) = 0xF0; m.R(31) = 0xFF;
  m.Step();
  m.Step();
  EXPECT_EQ(m.sim.Data[0x21FF], 0x5A);
  EXPECT_EQ(m.sim.Data[0xFFFF], 0x5A);
  EXPECT_EQ(m.sim.Changed[0xFFFF], 1);
  m.Step();
  EXPECT_EQ(m.sim.Data[0xFFFF], 0x6B);
  EXPECT_EQ(m.R(26), 0);
  EXPECT_EQ(m.R(27), 0);
  m.sim.Data[ADDR_SPL] = 0;
  m.sim.Data[ADDR_SPH] = 0;
  m.Step();
  EXPECT_EQ(m.sim.Data[0], 0x7C);  // M[SP] with SP = 0 is R0
  EXPECT_EQ(m.sim.Data[ADDR_SPL], 0xFF);
  EXPECT_EQ(m.sim.Data[ADDR_SPH], 0xFF);
  m.sim.Data[(0xFFF0 + 0x30) & 0xFFFF] = 0x42;
  m.Step();
  EXPECT_EQ(m.R(19), 0x42);
  EXPECT_EQ(m.sim.ReadData(0x10000 + 0x1F), m.sim.ReadData(0x1F));
}

TEST(Handlers, FlagTableEdgeCases) {
  TAVRSimulator s;
  struct Case {
    int n, a, b;
    uint8_t before, after;
  };
  // SREG bits: I T H S V N Z C
  const Case cases[] = {
      {1, 0x80, 0x80, 0x00, 0x1B},    // ADD: C Z V S
      {3, 0x7FFF, 1, 0x00, 0x0C},     // ADIW: N V, S clear
      {6, 0x10, 0x10, 0x00, 0x00},    // SBC equal, C clear, Z clear: Z stays clear
      {6, 0x10, 0x10, 0x02, 0x02},    // ... and stays set
      {14, 0x00, 0, 0x00, 0x15},      // COM 0: C N S
      {21, 0x55, 0, 0xFF, 0xE3},      // CLR: Z, S V N clear
  };
  for (const auto& c : cases) {
    s.Data[ADDR_SREG] = c.before;
    s.UpdateFlags(c.a, c.b, c.n);
    EXPECT_EQ(s.Data[ADDR_SREG], c.after) << c.n << " " << c.a << " " << c.b;
  }
}

TEST(Handlers, ChangeMarksOnlyForChangedBytes) {
  TAVRSimulator s;
  s.WriteData(0x300, 0);
  EXPECT_EQ(s.Changed[0x300], 0);
  s.WriteData(0x300, 0x1FF);
  EXPECT_EQ(s.Data[0x300], 0xFF);
  EXPECT_EQ(s.Changed[0x300], 1);
  s.StoreSREG();
  EXPECT_EQ(s.Changed[ADDR_SREG], 0);
  s.SetStatusRegister(TStatusRegister{.C = true});
  EXPECT_EQ(s.Changed[ADDR_SREG], 1);
}

TEST(Handlers, SmallSemanticsFromTheInstructionSet) {
  {  // BRNE -1 taken: a loop on itself, 2 cycles; BRBS 1 behaves like BREQ
    Machine m(One(50, 0xF7FF));
    m.Step();
    EXPECT_EQ(m.sim.PC, 0);
    EXPECT_EQ(m.lastCycles, 2);
    Machine k(One(47, 0xF3F9));  // BRBS 1, -1
    k.sim.Data[ADDR_SREG] = 0x02;
    k.Step();
    EXPECT_EQ(k.sim.PC, 0);
  }
  {  // PUSH with SP = 0x0100
    Machine m(One(103, 0x920F | 5 << 4));
    m.R(5) = 9;
    m.sim.Data[ADDR_SPL] = 0x00;
    m.sim.Data[ADDR_SPH] = 0x01;
    m.Step();
    EXPECT_EQ(m.sim.Data[0x100], 9);
    EXPECT_EQ(m.sim.Data[ADDR_SPL], 0xFF);
    EXPECT_EQ(m.sim.Data[ADDR_SPH], 0x00);
  }
  {  // LD R0, -X with X = 0x0100
    Machine m(One(73, 0x900E));
    m.R(27) = 1;
    m.sim.Data[0xFF] = 0x44;
    m.Step();
    EXPECT_EQ(m.R(26), 0xFF);
    EXPECT_EQ(m.R(27), 0);
    EXPECT_EQ(m.R(0), 0x44);
  }
  {  // RCALL then RET
    ProgramBuilder p;
    p.Add(33, RCALL(1), 1);
    p.Add(134, NOP, 1);
    p.Add(37, RET, 1);
    Machine m(p.Take());
    m.Step();
    EXPECT_EQ(m.sim.PC, 2);
    EXPECT_EQ(m.lastCycles, 3);
    m.Step();
    EXPECT_EQ(m.sim.PC, 1);
    EXPECT_EQ(m.sim.CallStackCount(), 0);
    EXPECT_EQ(m.lastCycles, 4);
  }
  {  // RET with no call entry returns all the same
    ProgramBuilder p;
    p.Add(37, RET, 1);
    p.Add(134, NOP, 1);
    Machine m(p.Take());
    m.sim.Data[0x1100] = 0x00;
    m.sim.Data[0x1101] = 0x01;
    m.sim.Data[ADDR_SPL] = 0xFF;
    m.sim.Data[ADDR_SPH] = 0x10;
    m.Step();
    EXPECT_EQ(m.sim.PC, 1);
    EXPECT_EQ(m.sim.CallStackCount(), 0);
  }
}

TEST(Handlers, ReadingProgramMemoryBeyondTheProgramGivesZeroAndAMessage) {
  Machine m(One(95, 0x9004 | 2 << 4));
  m.R(2) = 0x99;
  m.R(30) = 0x00; m.R(31) = 0x10;
  m.Step();
  EXPECT_EQ(m.R(2), 0);
  ASSERT_EQ(m.infos.size(), 1u);
  EXPECT_EQ(m.infos[0], TAVRSimulator::FlashInfoText);
}

TEST(Handlers, ExecutionErrorsStopTheRunWithDistinctCodes) {
  struct Case {
    const char* what;
    std::vector<TProgramRecord> program;
    int pc;
    int code;
    const char* message;  // what the user reads: the code, then what happened and where
  };
  auto unknown = One(200, NOP);
  auto noText = One(1, 0x0C00);
  noText[0].OpcodeValid = false;
  auto noSecond = One(32, 0x940C);  // JMP without its second word
  ProgramBuilder gap;
  gap.Add(134, NOP, 1).At(5).Add(134, NOP, 1);
  const Case cases[] = {
      {"PC outside", One(134, NOP), 50, SIM_ERR_PC_OUTSIDE,
       "Simulator Error: 1 - jump to 0x000032, outside the program (0x000000 to 0x000003)"},
      {"negative PC", One(134, NOP), -3, SIM_ERR_PC_OUTSIDE,
       "Simulator Error: 1 - jump to -0x000003, outside the program (0x000000 to 0x000003)"},
      {"filler", gap.Take(), 2, SIM_ERR_FILLER,
       "Simulator Error: 2 - no instruction starts at 0x000002 (a jump to an address without code, or into the "
       "middle of a two-word instruction)"},
      {"unknown number", unknown, 0, SIM_ERR_UNKNOWN_INSTRUCTION,
       "Simulator Error: 3 - unknown instruction (number 200, word 0x0000) at 0x000000"},
      {"no opcode text", noText, 0, SIM_ERR_NO_OPCODE,
       "Simulator Error: 4 - the debug file gives no machine code for ADD at 0x000000"},
      {"no second word", noSecond, 0, SIM_ERR_NO_OPCODE,
       "Simulator Error: 4 - the debug file gives no machine code for JMP at 0x000000"},
  };
  for (const auto& c : cases) {
    Machine m(c.program);
    m.sim.SetPC(c.pc);
    EXPECT_EQ(m.Step(), c.code) << c.what;
    EXPECT_FALSE(m.sim.Running) << c.what;
    ASSERT_EQ(m.errors.size(), 1u) << c.what;
    EXPECT_EQ(m.errors[0], c.message) << c.what;
    m.sim.Running = true;
    EXPECT_EQ(m.sim.Run(), 0) << c.what;  // a run stops at once
  }
}
