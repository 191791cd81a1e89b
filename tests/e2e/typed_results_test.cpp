// Programs whose results hang on the value and type the compiler gives what it computes:
// comparisons used as values, unsigned operations with constants that are not negative,
// loops and indexes over ranges below zero, and reals subtracted from or compared with
// themselves. Each is built with every optimizer setting and run in simavr on the
// ATmega16. The expected values are checked in turn against a C twin of each program,
// built with avr-gcc -Os and run in simavr the same way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "E2eProgram.h"
#include "TempDir.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e";

// A real's expected class instead of an integer value.
constexpr int64_t kNaN = INT64_MIN;
constexpr int64_t kInfinity = INT64_MIN + 1;

struct Expect {
  const char* name;
  int64_t value;  // the low bytes of the global, or kNaN / kInfinity for a real
};

struct Program {
  const char* fixture;
  uint64_t cycles;
  std::vector<Expect> globals;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.fixture; }

const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
      // Booleans are 0 or every bit set, folded or not; "not" complements every bit.
      {"booleans",
       100000,
       {{"notKnown", 0},
        {"notRun", 0},
        {"xorKnown", 255},
        {"xorRun", 255},
        {"storedKnown", 255},
        {"storedRun", 255},
        {"notStored", 255},
        {"wideKnown", 65535},
        {"sameByte", 255}}},
      // $FFFFFFFF, $FFFF and $FF with constants that type as longint, word and byte.
      {"unsignedops",
       200000,
       {{"gtD", 1},
        {"geBig", 1},
        {"qD", 42949},
        {"rD", 67295},
        {"q16D", 65535},
        {"qBig", 2},
        {"rBig", 1},
        {"gtW", 1},
        {"qW", 1},
        {"rW", 25535},
        {"qWLit", 1},
        {"gtB", 1},
        {"qB", 1},
        {"rB", 55},
        {"gtKnown", 1},
        {"qKnown", 42949},
        {"rKnown", 67295}}},
      // Seven passes from -3 to 3 whatever the control's width; a[j - 2] with j = 1 is a[-1].
      {"negativeranges",
       200000,
       {{"countI", 7},
        {"sumI", 28},
        {"countL", 7},
        {"countDown", 7},
        {"countS", 7},
        {"countWide", 601},
        {"fromByte", 22},
        {"fromByte3", 11},
        {"fromShort", 22},
        {"fromWide", 9}}},
      // inf - inf, NaN - NaN, 0 * inf and 0 / 0 are NaNs, NaN = NaN is false; the integer
      // forms fold.
      {"realidentities",
       200000,
       {{"inf", kInfinity},
        {"nan", kNaN},
        {"infLessInf", kNaN},
        {"nanLessNan", kNaN},
        {"infEqInf", 255},
        {"nanEqNan", 0},
        {"nanNeNan", 255},
        {"zeroTimesInf", kNaN},
        {"zeroByZero", kNaN},
        {"intLess", 0},
        {"intEq", 255},
        {"intNe", 0}}},
  };
  return programs;
}

// The optimizer settings every program must give the same results with.
const std::vector<OptimizerSetting>& EverySetting() {
  static const std::vector<OptimizerSetting> settings = {
      {"on", {}}, {"off", {"--no-optimize"}}, {"unprepared", {"--no-prepare-operands"}}};
  return settings;
}

// Checks one global's bytes (least significant first) against its expectation.
void CheckGlobal(const Expect& e, const std::vector<uint8_t>& bytes) {
  ASSERT_FALSE(bytes.empty()) << "no global " << e.name;
  uint64_t v = 0;
  for (size_t k = 0; k < bytes.size() && k < 8; ++k) v |= uint64_t(bytes[k]) << (8 * k);
  if (e.value == kNaN || e.value == kInfinity) {
    ASSERT_EQ(bytes.size(), 4u) << e.name;
    const bool allExponent = (v & 0x7F800000u) == 0x7F800000u;
    const bool mantissa = (v & 0x007FFFFFu) != 0;
    if (e.value == kNaN)
      EXPECT_TRUE(allExponent && mantissa) << e.name << " is not a NaN: " << std::hex << v;
    else
      EXPECT_TRUE(allExponent && !mantissa) << e.name << " is not an infinity: " << std::hex << v;
    return;
  }
  const uint64_t mask = bytes.size() >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes.size())) - 1;
  EXPECT_EQ(v, uint64_t(e.value) & mask) << e.name;
}

class TypedResults : public testing::TestWithParam<std::tuple<Program, OptimizerSetting>> {};

TEST_P(TypedResults, GiveTheValuesOfTheDialect) {
  const auto& [program, setting] = GetParam();
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, program.fixture, setting);
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(program.cycles)) << p.Error();
  for (const Expect& e : program.globals) CheckGlobal(e, p.Bytes(e.name));
}

INSTANTIATE_TEST_SUITE_P(Programs, TypedResults, testing::Combine(testing::ValuesIn(Programs()),
                                                                  testing::ValuesIn(EverySetting())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).fixture) + "_" +
                                  std::get<1>(info.param).Name;
                         });

// ---------------------------------------------------------------------------------------
// The C twins.

// Runs a command through the shell; its exit code, with stdout and stderr in `output`.
int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  return ::pclose(pipe);
}

bool HaveAvrGcc() {
  std::string out;
  return RunCommand("avr-gcc --version", out) == 0 && RunCommand("avr-nm --version", out) == 0 &&
         RunCommand("avr-objcopy --version", out) == 0;
}

struct Symbol {
  uint32_t address = 0;
  uint32_t size = 0;
};

class CTwins : public testing::TestWithParam<Program> {};

TEST_P(CTwins, HaveTheExpectedValues) {
  const Program& program = GetParam();
  if (!HaveAvrGcc()) GTEST_SKIP() << "no avr-gcc";
  const TempDir dir;
  const std::string source = kFixtures + "/" + program.fixture + "/" + program.fixture + ".c";
  const std::string elf = dir / "twin.elf";
  const std::string hex = dir / "twin.hex";
  std::string out;
  ASSERT_EQ(RunCommand("avr-gcc -Os -mmcu=atmega16 -o '" + elf + "' '" + source + "'", out), 0) << out;
  ASSERT_EQ(RunCommand("avr-objcopy -O ihex -R .eeprom '" + elf + "' '" + hex + "'", out), 0) << out;
  ASSERT_EQ(RunCommand("avr-nm -S '" + elf + "'", out), 0) << out;
  // "00800060 00000001 B name": data addresses carry the 0x800000 offset of avr-gcc.
  std::map<std::string, Symbol> symbols;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, size, kind, name;
    if (!(fields >> address >> size >> kind >> name)) continue;
    Symbol s;
    s.address = uint32_t(std::stoul(address, nullptr, 16) & 0xFFFF);
    s.size = uint32_t(std::stoul(size, nullptr, 16));
    symbols[name] = s;
  }
  std::vector<uint16_t> words;
  std::string error;
  ASSERT_TRUE(ReadIntelHex(hex, words, error)) << error;
  std::unique_ptr<AvrCore> core = AvrCore::Make("atmega16");
  if (!core) GTEST_SKIP() << "simavr has no atmega16";
  ASSERT_TRUE(core->LoadFlash(words));
  ASSERT_EQ(core->RunUntilSelfJump(program.cycles), AvrCore::Stop::Reached);
  for (const Expect& e : program.globals) {
    auto it = symbols.find(e.name);
    ASSERT_NE(it, symbols.end()) << "the twin has no global " << e.name;
    std::vector<uint8_t> bytes;
    for (uint32_t k = 0; k < it->second.size; ++k) bytes.push_back(core->Data(it->second.address + k));
    CheckGlobal(e, bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, CTwins, testing::ValuesIn(Programs()),
                         [](const auto& info) { return std::string(info.param.fixture); });

}  // namespace
