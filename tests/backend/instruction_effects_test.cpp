// The effects column of the instruction table against simavr: every instruction, encoded by
// the encoders from a sample line, runs one step in simavr from random states. What simavr
// shows must agree with what the table tells of it:
//   - it changes no register, status bit, stack pointer or program counter that the table
//     does not name as written (a missed write is what corrupts an interrupted program);
//   - a register it does not read, or the status register when it reads none, can be changed
//     before the step without changing anything the step produces;
//   - every register it names as written does change, and every one it names as read does
//     matter, in some state (the table claims nothing it does not do).
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "unAVREncoders.h"
#include "InstructionUtils.h"

#ifdef KESTREL_HAVE_SIMAVR
#include "AvrCore.h"
#endif

namespace {

// Register texts as the encoders read them.
int EncoderRegister(std::string_view text) {
  int n = -1;
  return ParseRegister(std::string(text), n) == 0 ? n : -1;
}

// One sample line per instruction form: the number the record carries and its operand texts.
// The pointer forms of LD, ST, LPM and ELPM are written out one by one; they are checked
// against the addressing variant of the same encoding too.
struct Sample {
  int number;
  const char* op1;
  const char* op2;
  int variant;  // the addressing variant this line encodes, or 0
};

// I/O address 0x1E is GPIOR0 (data 0x3E): plain memory on the core used.
const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {aiADD, "R3", "R20", 0},      {aiADC, "R3", "R20", 0},     {aiADIW, "R24", "17", 0},
      {aiSUB, "R3", "R20", 0},      {aiSUBI, "R17", "9", 0},     {aiSBC, "R3", "R20", 0},
      {aiSBCI, "R17", "9", 0},      {aiSBIW, "R28", "17", 0},    {aiAND, "R3", "R20", 0},
      {aiANDI, "R17", "$5A", 0},    {aiOR, "R3", "R20", 0},      {aiORI, "R17", "$5A", 0},
      {aiEOR, "R3", "R20", 0},      {aiCOM, "R9", "", 0},        {aiNEG, "R9", "", 0},
      {aiSBR, "R17", "$5A", 0},     {aiCBR, "R17", "$5A", 0},    {aiINC, "R9", "", 0},
      {aiDEC, "R9", "", 0},         {aiTST, "R9", "", 0},        {aiCLR, "R9", "", 0},
      {aiSER, "R18", "", 0},        {aiMUL, "R5", "R22", 0},     {aiMULS, "R16", "R29", 0},
      {aiMULSU, "R18", "R21", 0},   {aiFMUL, "R18", "R21", 0},   {aiFMULS, "R18", "R21", 0},
      {aiFMULSU, "R18", "R21", 0},  {aiRJMP, "L", "", 0},        {aiIJMP, "", "", 0},
      {aiEIJMP, "", "", 0},         {aiJMP, "L", "", 0},         {aiRCALL, "L", "", 0},
      {aiICALL, "", "", 0},         {aiEICALL, "", "", 0},       {aiCALL, "L", "", 0},
      {aiRET, "", "", 0},           {aiRETI, "", "", 0},         {aiCPSE, "R3", "R20", 0},
      {aiCP, "R3", "R20", 0},       {aiCPC, "R3", "R20", 0},     {aiCPI, "R17", "$5A", 0},
      {aiSBRC, "R6", "3", 0},       {aiSBRS, "R6", "3", 0},      {aiSBIC, "$1E", "3", 0},
      {aiSBIS, "$1E", "3", 0},      {aiBRBS, "3", "L", 0},       {aiBRBC, "3", "L", 0},
      {aiBREQ, "L", "", 0},         {aiBRNE, "L", "", 0},        {aiBRCS, "L", "", 0},
      {aiBRCC, "L", "", 0},         {aiBRSH, "L", "", 0},        {aiBRLO, "L", "", 0},
      {aiBRMI, "L", "", 0},         {aiBRPL, "L", "", 0},        {aiBRGE, "L", "", 0},
      {aiBRLT, "L", "", 0},         {aiBRHS, "L", "", 0},        {aiBRHC, "L", "", 0},
      {aiBRTS, "L", "", 0},         {aiBRTC, "L", "", 0},        {aiBRVS, "L", "", 0},
      {aiBRVC, "L", "", 0},         {aiBRIE, "L", "", 0},        {aiBRID, "L", "", 0},
      {aiMOV, "R3", "R20", 0},      {aiMOVW, "R2", "R12", 0},    {aiLDI, "R17", "$5A", 0},
      {aiLDS, "R7", "$0400", 0},
      {aiLD, "R7", "X", 0},         {aiLD, "R7", "X+", aiLD_XINC}, {aiLD, "R7", "-X", aiLD_XDEC},
      {aiLD, "R7", "Y", aiLD_Y},    {aiLD, "R7", "Y+", aiLD_YINC}, {aiLD, "R7", "-Y", aiLD_YDEC},
      {aiLDD, "R7", "Y+5", 0},      {aiLD, "R7", "Z", aiLD_Z},     {aiLD, "R7", "Z+", aiLD_ZINC},
      {aiLD, "R7", "-Z", aiLD_ZDEC}, {aiLDD, "R7", "Z+5", aiLDD_Z},
      {aiSTS, "$0400", "R7", 0},
      {aiST, "X", "R7", 0},         {aiST, "X+", "R7", aiST_XINC}, {aiST, "-X", "R7", aiST_XDEC},
      {aiST, "Y", "R7", aiST_Y},    {aiST, "Y+", "R7", aiST_YINC}, {aiST, "-Y", "R7", aiST_YDEC},
      {aiSTD, "Y+5", "R7", 0},      {aiST, "Z", "R7", aiST_Z},     {aiST, "Z+", "R7", aiST_ZINC},
      {aiST, "-Z", "R7", aiST_ZDEC}, {aiSTD, "Z+5", "R7", aiSTD_Z},
      {aiLPM, "", "", 0},           {aiLPM, "R7", "Z", aiLPM_Z},   {aiLPM, "R7", "Z+", aiLPM_ZINC},
      {aiELPM, "", "", 0},          {aiELPM, "R7", "Z", aiELPM_Z}, {aiELPM, "R7", "Z+", aiELPM_ZINC},
      {aiSPM, "", "", 0},           {aiIN, "R7", "$1E", 0},        {aiOUT, "$1E", "R7", 0},
      {aiPUSH, "R7", "", 0},        {aiPOP, "R7", "", 0},          {aiLSL, "R9", "", 0},
      {aiLSR, "R9", "", 0},         {aiROL, "R9", "", 0},          {aiROR, "R9", "", 0},
      {aiASR, "R9", "", 0},         {aiSWAP, "R9", "", 0},         {aiBSET, "3", "", 0},
      {aiBCLR, "3", "", 0},         {aiSBI, "$1E", "3", 0},        {aiCBI, "$1E", "3", 0},
      {aiBST, "R6", "3", 0},        {aiBLD, "R6", "3", 0},         {aiSEC, "", "", 0},
      {aiCLC, "", "", 0},           {aiSEN, "", "", 0},            {aiCLN, "", "", 0},
      {aiSEZ, "", "", 0},           {aiCLZ, "", "", 0},            {aiSEI, "", "", 0},
      {aiCLI, "", "", 0},           {aiSES, "", "", 0},            {aiCLS, "", "", 0},
      {aiSEV, "", "", 0},           {aiCLV, "", "", 0},            {aiSET, "", "", 0},
      {aiCLT, "", "", 0},           {aiSEH, "", "", 0},            {aiCLH, "", "", 0},
      {aiBREAK, "", "", 0},         {aiNOP, "", "", 0},            {aiSLEEP, "", "", 0},
      {aiWDR, "", "", 0},
  };
  return samples;
}

std::string Describe(const Sample& s) {
  return std::string(MnemonicOf(s.number)) + " " + s.op1 + (*s.op2 ? std::string(", ") + s.op2 : "");
}

// An addressing variant names by its number what the operand texts tell of the named
// instruction: both readings of a line give the same registers.
TEST(InstructionEffects, VariantsAgreeWithTheirFamilyReadByOperands) {
  std::bitset<kLastAvrInstruction + 1> covered;
  for (const Sample& s : Samples()) {
    covered.set(static_cast<size_t>(s.variant ? s.variant : s.number));
    if (!s.variant) continue;
    const AvrRegisterUse family = RegisterUseOf(s.number, s.op1, s.op2, EncoderRegister);
    const AvrRegisterUse variant = RegisterUseOf(s.variant, s.op1, s.op2, EncoderRegister);
    EXPECT_EQ(variant.Reads, family.Reads) << Describe(s);
    EXPECT_EQ(variant.Writes, family.Writes) << Describe(s);
    // Everything but the registers is the same row's.
    using namespace avr_effect;
    constexpr uint32_t kRest = R01R | R01W | Stack | Sreg | Jump | Call | Ind | Ret;
    EXPECT_EQ(AvrInstructionOf(s.variant).Effects & kRest, AvrInstructionOf(s.number).Effects & kRest)
        << Describe(s);
  }
  // Every instruction number has a sample line; LD_Y (74) and ST_Y (86) are the Y forms
  // without displacement.
  for (int n = kFirstAvrInstruction; n <= kLastAvrInstruction; ++n) EXPECT_TRUE(covered.test(size_t(n))) << n;
}

// Pointer texts in the spellings records carry, and texts that are no pointer.
TEST(InstructionEffects, PointerOperands) {
  struct Case {
    const char* text;
    int low;
    bool steps;
  };
  const Case cases[] = {{"X", 26, false},  {"x+", 26, true},  {" -X ", 26, true}, {"Y", 28, false},
                        {"-y", 28, true},  {"Y+", 28, true},  {"Y+5", 28, false}, {"z+63", 30, false},
                        {"Z", 30, false},  {"X+5", -1, false}, {"XY", -1, false}, {"+X", -1, false},
                        {"", -1, false},   {"R26", -1, false}, {"W+", -1, false},  {"--", -1, false}};
  for (const Case& c : cases) {
    bool steps = true;
    EXPECT_EQ(PointerOperand(c.text, steps), c.low) << c.text;
    EXPECT_EQ(steps, c.steps) << c.text;
  }
}

#ifdef KESTREL_HAVE_SIMAVR

// Labels sit a few words after the instruction: a taken branch or jump lands there.
class SampleLookup : public NoOperandLookup {
public:
  explicit SampleLookup(int label) : label_(label) {}
  int LabelAddress(const std::string& name) const override { return name == "L" ? label_ : -1; }

private:
  int label_;
};

constexpr uint32_t kAt = 0x100;        // word address of the instruction under test
constexpr uint32_t kLabel = kAt + 6;   // "L"
constexpr uint16_t kDataFrom = 0x200, kDataTo = 0x1200;  // random SRAM, compared after a step
constexpr uint16_t kGpior0 = 0x3E;

struct State {
  uint8_t R[32] = {};
  uint8_t Sreg = 0;
  uint16_t Sp = 0;
  std::vector<uint8_t> Data;  // kDataFrom .. kDataTo
  uint8_t Gpior = 0;
};

struct After {
  State S;
  uint32_t Pc = 0;
  bool Crashed = false;
};

State RandomState(std::mt19937& rng, bool uniform) {
  State s;
  std::uniform_int_distribution<int> byte(0, 255);
  const uint8_t same = uint8_t(byte(rng));
  for (uint8_t& r : s.R) r = uniform ? same : uint8_t(byte(rng));
  // X, Y and Z point into the middle of the random SRAM.
  for (int p : {26, 28, 30}) {
    const int address = std::uniform_int_distribution<int>(0x400, 0xE00)(rng);
    s.R[p] = uint8_t(address);
    s.R[p + 1] = uint8_t(address >> 8);
  }
  // No interrupt is pending on the fresh core: I may be set.
  s.Sreg = uint8_t(byte(rng));
  s.Sp = uint16_t(std::uniform_int_distribution<int>(0x1000, 0x1100)(rng));
  s.Data.resize(kDataTo - kDataFrom);
  for (uint8_t& b : s.Data) b = uint8_t(byte(rng));
  s.Gpior = uint8_t(byte(rng));
  return s;
}

After Step(testsupport::AvrCore& core, const State& s) {
  for (int i = 0; i < 32; ++i) core.SetReg(i, s.R[i]);
  for (size_t i = 0; i < s.Data.size(); ++i) core.SetData(kDataFrom + uint32_t(i), s.Data[i]);
  core.SetData(kGpior0, s.Gpior);
  core.SetData(0x5B, 0);  // RAMPZ
  core.SetData(0x5C, 0);  // EIND
  core.SetSp(s.Sp);
  core.SetSreg(s.Sreg);
  core.SetPc(kAt);
  After a;
  // Anything but the step's limit means simavr stopped the core.
  a.Crashed = core.RunUntil([] { return false; }, 1) != testsupport::AvrCore::Stop::Limit;
  for (int i = 0; i < 32; ++i) a.S.R[i] = core.Reg(i);
  a.S.Sreg = core.Sreg();
  a.S.Sp = core.Sp();
  a.S.Data.resize(s.Data.size());
  for (size_t i = 0; i < s.Data.size(); ++i) a.S.Data[i] = core.Data(kDataFrom + uint32_t(i));
  a.S.Gpior = core.Data(kGpior0);
  a.Pc = core.Pc();
  return a;
}

// What a step produces: the registers it writes, the status bits it may change, the stack
// pointer, memory and where it goes on. Registers and status bits it leaves alone are
// checked apart.
bool SameOutputs(const After& a, const After& b, uint32_t writes, uint8_t flags) {
  for (int i = 0; i < 32; ++i)
    if ((writes >> i & 1) && a.S.R[i] != b.S.R[i]) return false;
  return a.Crashed == b.Crashed && (a.S.Sreg & flags) == (b.S.Sreg & flags) && a.S.Sp == b.S.Sp &&
         a.S.Data == b.S.Data && a.S.Gpior == b.S.Gpior && a.Pc == b.Pc;
}

std::string RegisterList(uint32_t bits) {
  std::string text;
  for (int i = 0; i < 32; ++i)
    if (bits >> i & 1) text += " R" + std::to_string(i);
  return text.empty() ? " none" : text;
}

TEST(InstructionEffectsOracle, TableAgreesWithSimavr) {
  auto core = testsupport::AvrCore::Make("atmega2560");  // EIND for EIJMP and EICALL
  ASSERT_TRUE(core);
  std::mt19937 rng(20261217);
  constexpr int kTrials = 8;
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(Describe(s));
    const AvrInstructionInfo& row = AvrInstructionOf(s.number);
    EncoderOutput out;
    EncoderInput in{s.op1, s.op2, int32_t(kAt)};
    ASSERT_EQ(EncodeInstruction(s.number, in, SampleLookup(kLabel), out), EncodeOk);
    // Random program memory for LPM and ELPM to read, the instruction, then NOPs to the label
    // and a jump to itself there.
    std::vector<uint16_t> flash(0x8000);
    for (uint16_t& w : flash) w = uint16_t(rng());
    flash[kAt] = uint16_t(std::stoul(out.Word, nullptr, 16));
    for (uint32_t a = kAt + 1; a < kLabel; ++a) flash[a] = 0;
    if (!out.Word2.empty()) flash[kAt + 1] = uint16_t(std::stoul(out.Word2, nullptr, 16));
    flash[kLabel] = 0xCFFF;
    ASSERT_TRUE(core->LoadFlash(flash));

    const AvrRegisterUse use = RegisterUseOf(s.number, s.op1, s.op2, EncoderRegister);
    const uint32_t e = row.Effects;
    uint8_t flags = row.Flags;
    if (row.Form == AvrForm::Sbit) flags = uint8_t(1u << std::stoi(s.op1));  // BSET / BCLR s
    const bool controlFlow = (e & (avr_effect::Jump | avr_effect::Call | avr_effect::Ind | avr_effect::Ret)) != 0;
    const bool skips = s.number == aiCPSE || s.number == aiSBRC || s.number == aiSBRS ||
                       s.number == aiSBIC || s.number == aiSBIS;
    // SLEEP with interrupts off would end simavr's run for good.
    const uint8_t setI = s.number == aiSLEEP ? 0x80 : 0;
    uint32_t changed = 0, mattered = 0;
    bool pcMoved = false, sregMattered = false;
    for (int trial = 0; trial < kTrials; ++trial) {
      State before = RandomState(rng, trial == 0);
      before.Sreg |= setI;
      const After base = Step(*core, before);
      ASSERT_FALSE(base.Crashed);
      for (int i = 0; i < 32; ++i)
        if (base.S.R[i] != before.R[i]) changed |= 1u << i;
      EXPECT_EQ((base.S.Sreg ^ before.Sreg) & ~flags, 0) << "status bits changed beyond the flags column";
      if (!(e & avr_effect::Stack)) {
        EXPECT_EQ(base.S.Sp, before.Sp) << "stack pointer moved";
      }
      const uint32_t next = kAt + row.Words;
      if (base.Pc != next && !(skips && base.Pc == next + 1)) {
        EXPECT_TRUE(controlFlow) << "went on at " << base.Pc;
        pcMoved = true;
      }
      for (int k = 0; k < 32; ++k) {
        State flipped = before;
        flipped.R[k] ^= 0xFF;
        const bool same = SameOutputs(base, Step(*core, flipped), use.Writes, flags);
        if (!(use.Reads >> k & 1)) {
          EXPECT_TRUE(same) << "depends on R" << k << ", which the table does not read";
        }
        if (!same) mattered |= 1u << k;
      }
      State flipped = before;
      flipped.Sreg ^= uint8_t(~setI);
      const bool same = SameOutputs(base, Step(*core, flipped), use.Writes, flags);
      if (!(e & avr_effect::Sreg)) {
        EXPECT_TRUE(same) << "depends on the status register";
      }
      if (!same) sregMattered = true;
    }
    EXPECT_EQ(changed & ~use.Writes, 0u) << "writes" << RegisterList(changed & ~use.Writes)
                                         << " beyond the table's" << RegisterList(use.Writes);
    // The high byte of a pair changes only with a carry from the low one: a pair counts as
    // written when either byte changed.
    for (int k = 0; k < 32; k += 2)
      if ((changed >> k & 3) && (use.Writes >> k & 3) == 3) changed |= 3u << k;
    EXPECT_EQ(use.Writes & ~changed, 0u) << "never wrote" << RegisterList(use.Writes & ~changed);
    // SPM stores nothing while its enable bit is clear: what it reads cannot show.
    if (s.number != aiSPM) {
      EXPECT_EQ(use.Reads & ~mattered, 0u) << "never depended on" << RegisterList(use.Reads & ~mattered);
    }
    if (e & avr_effect::Sreg) {
      EXPECT_TRUE(sregMattered) << "never depended on the status register";
    }
    if (controlFlow) {
      EXPECT_TRUE(pcMoved) << "never went elsewhere";
    }
  }
}

// The random states' pointers, flipped, reach far beyond RAMEND. simavr still makes such
// stores on its data array: they must stay inside the core and leave the test's own heap
// alone, so that the next core (and the allocator) still works.
TEST(InstructionEffectsOracle, StoresBeyondTheDataMemoryLeaveTheHeapAlone) {
  for (int round = 0; round < 2; ++round) {
    auto core = testsupport::AvrCore::Make("atmega2560");
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->LoadFlash({0x930D, 0x911C}));  // ST X+, R16; LD R17, X+
    core->SetReg(16, 0xA5);
    for (uint32_t a = core->RamEnd() + 1; a <= 0xFFFF; ++a) {
      core->SetReg(26, uint8_t(a));
      core->SetReg(27, uint8_t(a >> 8));
      core->SetPc(0);
      core->RunUntil([] { return false; }, 1);
    }
    // A store within the data memory still works after them.
    core->SetReg(26, 0x00);
    core->SetReg(27, 0x10);
    core->SetPc(0);
    core->RunUntil([] { return false; }, 1);
    EXPECT_EQ(core->Data(0x1000), 0xA5);
  }
}

#endif  // KESTREL_HAVE_SIMAVR

}  // namespace
