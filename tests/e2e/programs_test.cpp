// Whole programs: each fixture project is built with `kestrel --build`, run in simavr on
// the ATmega16 at its project clock until its final jump to itself, and its globals are
// compared with the values the dialect defines. Together they cover every statement, the
// operators of every width, arrays, strings, records, pointers, bits, constants in program
// memory, calls with value and var parameters (calls inside arguments too), functions,
// interrupt routines, units, the delay built-ins and the run-time library. Each is built
// twice, with the optimizer on and off, and must give the same results both ways.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "E2eProgram.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e";

struct Expect {
  const char* name;
  int64_t value;
};

void ExpectGlobals(const E2eProgram& p, const std::vector<Expect>& expects) {
  for (const Expect& e : expects) {
    ASSERT_NE(p.Global(e.name), nullptr) << "no global " << e.name;
    EXPECT_EQ(p.Int(e.name), e.value) << e.name;
  }
}

uint32_t RealBits(const E2eProgram& p, const char* name) { return std::bit_cast<uint32_t>(p.Real(name)); }

// The programs need the whole tool chain.
#define REQUIRE_KESTREL() E2E_REQUIRE_PIPELINE()

// Builds a fixture with the test's optimizer setting and runs it; the test body goes on
// only when both worked.
#define BUILD_AND_RUN(var, fixture, cycles)                           \
  REQUIRE_KESTREL();                                                  \
  BuiltProject var##Project(kFixtures, fixture, GetParam());  \
  ASSERT_EQ(var##Project.Problem(), "");                              \
  E2eProgram& var = var##Project.Program();                           \
  ASSERT_TRUE(var.Run(cycles)) << var.Error()

class E2ePrograms : public testing::TestWithParam<OptimizerSetting> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Optimizer, E2ePrograms, testing::ValuesIn(OptimizerOnAndOff()), SettingName);

TEST_P(E2ePrograms, IntegerOperatorsOfEveryWidth) {
  BUILD_AND_RUN(p, "integers", 200000);
  ExpectGlobals(p, {{"bAdd", 213},       {"bSub", 187},       {"bMul", 40},           {"bDiv", 15},
                    {"bMod", 5},         {"bAnd", 8},         {"bOr", 205},           {"bXor", 197},
                    {"bShl", 32},        {"bShr", 25},        {"bNot", 55},           {"sMul", 68},
                    {"sDiv", -14},       {"sMod", -2},        {"sNeg", 100},          {"sShr", -25},
                    {"wAdd", 60301},     {"wSub", 59699},     {"wMul", 37600},        {"wDiv", 199},
                    {"wMod", 101},       {"wShl", 19456},     {"wShr", 3750},         {"wNot", 5535},
                    {"iAdd", -993},      {"iSub", -1007},     {"iMul", -7000},        {"iDiv", -142},
                    {"iMod", -6},        {"iNeg", 1000},      {"iShr", -250},         {"iSquare", 16960},
                    {"lAdd", -123455789}, {"lSub", -123457789}, {"lMul", 1097262584}, {"lDiv", -123456},
                    {"lMod", -789},      {"lNeg", 123456789}, {"lShl", -987654312},   {"lShr", -7716050},
                    {"lMixed", -301000}, {"lWide", 60200},    {"dSum", 4000000000},   {"dMul", 3410065408},
                    {"dDiv", 1333333333}, {"dMod", 1},        {"dShr", 2000000000},   {"cmpSigned", 1},
                    {"cmpUnsigned", 1},  {"cmpShort", 2},     {"cmpLong", 1},         {"cmpDword", 1},
                    {"cmpEqual", 1},     {"cmpDiffer", 2}});
}

TEST_P(E2ePrograms, RealArithmeticConversionsAndComparisons) {
  BUILD_AND_RUN(p, "reals", 200000);
  EXPECT_EQ(RealBits(p, "rAdd"), 0x4069999Au);
  EXPECT_EQ(RealBits(p, "rSub"), 0x40766666u);
  EXPECT_EQ(RealBits(p, "rMul"), 0xBEC00000u);
  EXPECT_EQ(RealBits(p, "rDiv"), 0xC2160000u);
  EXPECT_EQ(p.Real("rNeg"), -3.75f);
  EXPECT_EQ(p.Real("rFromInt"), -1234.0f);
  EXPECT_EQ(p.Real("rFromLong"), 100000.0f);
  EXPECT_EQ(p.Real("rFromByte"), 200.0f);
  EXPECT_EQ(p.Real("rMixed"), -4627.5f);
  ExpectGlobals(p, {{"iTrunc", -37}, {"lTrunc", 3750}, {"lNeg", -4627}, {"bTrunc", 37}, {"cLess", 2},
                    {"cBig", 1}, {"cEqu", 1}, {"cDiff", 1}, {"cLequ", 1}, {"cGequ", 2}});
}

TEST_P(E2ePrograms, EveryStatement) {
  BUILD_AND_RUN(p, "control", 200000);
  ExpectGlobals(p, {{"sumFor", 55}, {"sumDown", 129}, {"upper", 6},    {"never", 0},      {"wideCount", 501},
                    {"sumWhile", 105}, {"sumRepeat", 21}, {"caseA", 30}, {"caseB", 77},  {"caseC", 34},
                    {"brk", 13},    {"cont", 25},     {"nested", 60},  {"gotoRes", 11},   {"exitFar", 1},
                    {"exitNear", 2}, {"counted", 6},  {"ifRes", 2},    {"asmRes", 77}});
}

TEST_P(E2ePrograms, ArraysStringsRecordsPointersBitsAndProgramMemory) {
  BUILD_AND_RUN(p, "data", 200000);
  ExpectGlobals(p, {{"total", 285}, {"gridVal", 42}, {"firstChar", 'k'}, {"target", 99}, {"wTarget", 1235},
                    {"sq3", 9},     {"sqK", 16},     {"prime5", 11},      {"primeSum", 28}, {"greet0", 'H'},
                    {"greet7", 'e'}, {"bits", 136},  {"bit3", 1},         {"bit6", 0},      {"tested", 1},
                    {"bitsVar", 32}});
  EXPECT_EQ(p.ByteAt("copyArr", 9), 81);
  EXPECT_EQ(p.ByteAt("copyArr", 3), 9);
  // wArr[1] and wArr[4] (low bound 1): bytes 0..1 and 6..7; the others were never set.
  const std::vector<uint8_t> wArr = p.Bytes("wArr");
  ASSERT_EQ(wArr.size(), 8u);
  EXPECT_EQ(wArr[0] | wArr[1] << 8, 0xFFFB);
  EXPECT_EQ(wArr[6] | wArr[7] << 8, 300);
  EXPECT_EQ(p.ByteAt("grid", 6), 42);
  const std::string kestrel = "kestrel";
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(p.ByteAt("name", i), kestrel[i]) << i;
    EXPECT_EQ(p.ByteAt("other", i), kestrel[i]) << i;
  }
  EXPECT_EQ(p.ByteAt("name", 7), 0);
  EXPECT_EQ(p.ByteAt("other", 7), 0);
  // pts[2]: x, y (integers) and tag, five bytes from offset 10.
  const std::vector<uint8_t> pts = p.Bytes("pts");
  ASSERT_EQ(pts.size(), 15u);
  EXPECT_EQ(std::vector<uint8_t>(pts.begin() + 10, pts.end()), (std::vector<uint8_t>{0xFD, 0xFF, 80, 0, 8}));
  EXPECT_EQ(p.Bytes("pt"), (std::vector<uint8_t>{0xFD, 0xFF, 40, 0, 7}));
}

TEST_P(E2ePrograms, CallsWithValueAndVarParametersAndAUnit) {
  BUILD_AND_RUN(p, "calls", 500000);
  ExpectGlobals(p, {{"r1", 6},       {"r2", 126},        {"r3", 9},     {"r4", 20},
                    {"a", -7},       {"b", 5},           {"counter", 30}, {"len", 8},
                    {"lenLiteral", 3}, {"fact", 3628800}, {"unitCalls", 2}, {"twiceCalls", 2}});
}

TEST_P(E2ePrograms, TimerInterruptRoutine) {
  BUILD_AND_RUN(p, "interrupts", 200000);
  // Five overflows of 256 cycles end the loop; one more may come before CLI.
  EXPECT_GE(p.Int("seen"), 5);
  EXPECT_LE(p.Int("seen"), 6);
  EXPECT_GT(p.Int("loops"), 0);
  EXPECT_EQ(p.Core()->Sreg() & 0x80, 0);
}

// A register that the interrupt routine's inline assembler names in hexadecimal ("r$1f") is
// R31 to the assembler, so the routine saves and restores it: the main program's R31 comes
// through the interrupts unchanged.
TEST_P(E2ePrograms, InterruptRoutineSavesEveryRegisterItsAssemblerWrites) {
  BUILD_AND_RUN(p, "isr_registers", 200000);
  EXPECT_GT(p.Int("ticks"), 10);
  EXPECT_EQ(p.Int("kept"), 77);
}

namespace {

// The cycles each delay of a delays fixture takes: the cycles between the stores into
// "mark" around it, less those between the first two stores (nothing between them).
std::vector<int64_t> DelayCycles(E2eProgram& p, uint64_t limit) {
  const DebugVariable* mark = p.Global("mark");
  EXPECT_NE(mark, nullptr);
  if (!mark) return {};
  std::vector<std::pair<uint64_t, uint8_t>> changes;
  EXPECT_TRUE(p.RunWatching(uint32_t(mark->Address), limit, changes)) << p.Error();
  std::vector<uint64_t> at;  // cycle of the store of mark = k, from k = 1
  for (const auto& [cycle, value] : changes)
    if (value == at.size() + 1) at.push_back(cycle);
  std::vector<int64_t> out;
  if (at.size() < 2) return out;
  const int64_t base = int64_t(at[1] - at[0]);
  for (std::size_t k = 2; k < at.size(); ++k) out.push_back(int64_t(at[k] - at[k - 1]) - base);
  return out;
}

// Cycles for n time units at the clock: rounded to nearest, halves to even.
int64_t ClockCycles(double n, double unitsPerMHz) { return int64_t(std::nearbyint(n * unitsPerMHz)); }

}  // namespace

TEST_P(E2ePrograms, DelaysAreExactToTheCycleAt8MHz) {
  REQUIRE_KESTREL();
  BuiltProject built(kFixtures, "delays8", GetParam());
  ASSERT_EQ(built.Problem(), "");
  const std::vector<int64_t> cyc = {0, 1, 2, 3, 4, 5, 6, 100, 767, 768, 769, 1000, 12345, 65536,
                                    1860000, 1860001, 2000000, 45000000};
  std::vector<int64_t> want = cyc;
  for (double us : {1, 3, 10, 125, 1000}) want.push_back(ClockCycles(us, 8));
  for (double ms : {1, 2, 5}) want.push_back(ClockCycles(ms, 8000));
  const std::vector<int64_t> got = DelayCycles(built.Program(), 60000000);
  ASSERT_EQ(got.size(), want.size() + 4);  // DelayMs(2), then DelayUs(50), (5000) and (65000)
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "delay " << i;
  // DelayMs(2) and DelayUs(50): the asked time, plus the calls' own few cycles (DelayUs
  // calls on with the constants of the clock).
  EXPECT_GE(got[want.size()], 16000);
  EXPECT_LE(got[want.size()], 16000 + 60);
  EXPECT_GE(got[want.size() + 1], 400);
  EXPECT_LE(got[want.size() + 1], 400 + 90);
}

TEST_P(E2ePrograms, DelaysRoundTheClockAt7_3728MHz) {
  REQUIRE_KESTREL();
  BuiltProject built(kFixtures, "delays73", GetParam());
  ASSERT_EQ(built.Problem(), "");
  std::vector<int64_t> want;
  for (double us : {1, 3, 10, 125, 1000}) want.push_back(ClockCycles(us, 7.3728));
  for (double ms : {1, 2, 5}) want.push_back(ClockCycles(ms, 7372.8));
  EXPECT_EQ(want[0], 7);
  EXPECT_EQ(want[5], 7373);
  const std::vector<int64_t> got = DelayCycles(built.Program(), 2000000);
  ASSERT_EQ(got.size(), want.size() + 4);  // DelayMs(2), then DelayUs(50), (5000) and (65000)
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "delay " << i;
  // DelayMs(2): a pass lasts clock_khz (7373) cycles.
  EXPECT_GE(got[want.size()], 2 * 7373);
  EXPECT_LE(got[want.size()], 2 * 7373 + 60);
  // DelayUs(50): 7.3728 cycles a microsecond, not 7 (5% short), plus the calls' own cycles.
  EXPECT_GE(got[want.size() + 1], 369);
  EXPECT_LE(got[want.size() + 1], 369 + 90);
}

// DelayUs at clocks whose microsecond is not a whole number of cycles (a pass covers two
// microseconds at 3.6864 MHz, where one is shorter than the loop's own counting). The
// difference of two waits cancels the calls' own cycles: it must be the asked time within
// one pass, however long the wait (65 ms at 7.3728 MHz is 13 cycles off if the clock is
// taken as 7373 kHz).
TEST_P(E2ePrograms, DelayUsFollowsClocksOfNoWholeMHz) {
  REQUIRE_KESTREL();
  for (const auto& [fixture, mhz] :
       {std::pair{"delays36", 3.6864}, std::pair{"delays73", 7.3728}, std::pair{"delays110", 11.0592},
        std::pair{"delays147", 14.7456}, std::pair{"delays8", 8.0}}) {
    SCOPED_TRACE(fixture);
    BuiltProject built(kFixtures, fixture, GetParam());
    ASSERT_EQ(built.Problem(), "");
    std::vector<int64_t> got = DelayCycles(built.Program(), 60000000);
    // delays73 and delays8 measure the built-ins and DelayMs first; the DelayUs waits are the
    // last three.
    ASSERT_GE(got.size(), 3u);
    got.erase(got.begin(), got.end() - 3);
    const double khz = std::nearbyint(mhz * 1000);
    const double pass = std::ceil(7000 / khz) * mhz;
    EXPECT_GE(double(got[0]), 50 * mhz - pass);
    EXPECT_LE(double(got[0]), 50 * mhz + 90);
    for (const auto& [index, us] : {std::pair{1, 5000}, std::pair{2, 65000}}) {
      const double exact = (us - 50) * mhz;
      EXPECT_NEAR(double(got[std::size_t(index)] - got[0]), exact, pass) << us;
    }
    // Each wait on its own: never shorter than asked, longer by the calls' own cycles (about
    // 80) and the rounding to a pass and to whole kHz.
    for (const auto& [index, us] : {std::pair{0, 50}, std::pair{1, 5000}, std::pair{2, 65000}}) {
      EXPECT_GE(double(got[std::size_t(index)]), us * mhz) << us;
      EXPECT_LE(double(got[std::size_t(index)]), us * mhz + 90) << us;
    }
  }
}

// DelayMs at 9.8304 MHz: never shorter than asked however long the wait. Counting every
// millisecond as clock_khz (9830) cycles loses 0.4 cycles each: DelayMs(1000) came out 371
// cycles short, the calls' own few dozen cycles included.
TEST_P(E2ePrograms, DelayMsIsNeverShortAtClocksOfNoWholeKHz) {
  REQUIRE_KESTREL();
  BuiltProject built(kFixtures, "delays98", GetParam());
  ASSERT_EQ(built.Problem(), "");
  const std::vector<int64_t> got = DelayCycles(built.Program(), 20000000);
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    const double ms = std::array{7.0, 100.0, 1000.0}[i];
    const double exact = ms * 9830.4;
    EXPECT_GE(double(got[i]), exact) << ms << " ms";
    EXPECT_LE(double(got[i]), exact + 60) << ms << " ms";
  }
}
