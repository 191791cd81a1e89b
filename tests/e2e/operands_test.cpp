// Operands that share a place in memory or a register pair: an element at offset 0 beside
// its whole variable, and two string literals whose addresses are passed in one call. Each
// program is built with the default setting, with the optimizer's passes left out and with
// operand preparation off, run in simavr, and its globals compared with the values written
// here; the same program in C, built with avr-gcc -Os and run in simavr, must leave the same
// values, so the expectations are not only this compiler's opinion.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "E2eProgram.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e";
constexpr uint64_t kCycles = 400000;

struct Expect {
  const char* name;
  std::vector<uint8_t> bytes;  // least significant first
};

struct Case {
  const char* fixture;
  std::vector<Expect> expects;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.fixture; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"firstelement",
       {{"b", {7, 2, 3, 4}},
        {"b0", {7}},
        {"s", {'x', 'b', 'c', 0, 0, 0}},
        {"s0", {'x'}},
        {"c", {1, 2, 3, 4}},
        {"d", {1, 2, 3, 4}},
        {"d1", {2}},
        {"d3", {4}}}},
      {"firstfield", {{"two", {12, 0xE8, 0x03}}, {"twoId", {12}}}},
      {"twoliterals", {{"differ", {0}}, {"same", {1}}, {"swapped", {0}}}},
  };
  return cases;
}

const std::vector<OptimizerSetting>& Settings() {
  static const std::vector<OptimizerSetting> settings = {
      {"default", {}}, {"no_optimize", {"--no-optimize"}}, {"no_prepare_operands", {"--no-prepare-operands"}}};
  return settings;
}

std::string Run(const std::string& command, int& exitCode) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    exitCode = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

bool HaveAvrGcc() {
  int rc = 0;
  Run("avr-gcc --version && avr-objcopy --version && avr-nm --version", rc);
  return rc == 0;
}

// The C twin of a fixture ("name.c" beside the project), built with avr-gcc -Os for the
// ATmega16 and run in simavr to its final jump to itself: its globals' bytes by lower-case
// name, or a problem.
struct TwinRun {
  std::string Problem;
  std::map<std::string, std::vector<uint8_t>> Globals;
};

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TwinRun RunTwin(const std::string& fixture) {
  TwinRun out;
  TempDir dir;
  const std::string src = kFixtures + "/" + fixture + "/" + fixture + ".c";
  const std::string elf = dir / "twin.elf";
  const std::string hex = dir / "twin.hex";
  int rc = 0;
  std::string log = Run("avr-gcc -mmcu=atmega16 -Os -o '" + elf + "' '" + src + "'", rc);
  if (rc != 0) return {"avr-gcc failed: " + log, {}};
  log = Run("avr-objcopy -O ihex -R .eeprom '" + elf + "' '" + hex + "'", rc);
  if (rc != 0) return {"avr-objcopy failed: " + log, {}};
  std::vector<uint16_t> words;
  std::string error;
  if (!ReadIntelHex(hex, words, error)) return {error, {}};
  auto core = AvrCore::Make("atmega16");
  if (!core) return {"simavr has no atmega16", {}};
  if (!core->LoadFlash(words)) return {"the twin does not fit the flash", {}};
  if (core->RunUntilSelfJump(kCycles) != AvrCore::Stop::Reached) return {"the twin did not reach its end", {}};
  // "00800060 00000004 B b": data symbols lie at 0x800000 and up in the ELF's address space.
  std::istringstream nm(Run("avr-nm -S '" + elf + "'", rc));
  std::string line;
  while (std::getline(nm, line)) {
    std::istringstream fields(line);
    std::string address, size, kind, name;
    if (!(fields >> address >> size >> kind >> name)) continue;
    if (kind != "B" && kind != "b" && kind != "D" && kind != "d") continue;
    const uint32_t at = uint32_t(std::stoul(address, nullptr, 16)) - 0x800000u;
    const uint32_t n = uint32_t(std::stoul(size, nullptr, 16));
    std::vector<uint8_t> bytes;
    for (uint32_t k = 0; k < n; ++k) bytes.push_back(core->Data(at + k));
    out.Globals[Lower(name)] = bytes;
  }
  return out;
}

class OperandPrograms : public testing::TestWithParam<std::tuple<Case, OptimizerSetting>> {};

TEST_P(OperandPrograms, LeaveTheExpectedValues) {
  const Case& c = std::get<0>(GetParam());
  const OptimizerSetting& setting = std::get<1>(GetParam());
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, c.fixture, setting);
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(kCycles)) << p.Error();
  for (const Expect& e : c.expects) {
    ASSERT_NE(p.Global(e.name), nullptr) << "no global " << e.name;
    EXPECT_EQ(p.Bytes(e.name), e.bytes) << e.name;
  }
}

class OperandTwins : public testing::TestWithParam<Case> {};

TEST_P(OperandTwins, LeaveTheExpectedValues) {
  const Case& c = GetParam();
  if (!HaveAvrGcc()) GTEST_SKIP() << "avr-gcc is missing";
  const TwinRun twin = RunTwin(c.fixture);
  ASSERT_EQ(twin.Problem, "");
  for (const Expect& e : c.expects) {
    auto it = twin.Globals.find(Lower(e.name));
    ASSERT_NE(it, twin.Globals.end()) << "the twin has no global " << e.name;
    EXPECT_EQ(it->second, e.bytes) << e.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, OperandPrograms, testing::Combine(testing::ValuesIn(Cases()), testing::ValuesIn(Settings())),
                         [](const testing::TestParamInfo<std::tuple<Case, OptimizerSetting>>& info) {
                           return std::string(std::get<0>(info.param).fixture) + "_" + std::get<1>(info.param).Name;
                         });
INSTANTIATE_TEST_SUITE_P(Programs, OperandTwins, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.fixture); });

}  // namespace
