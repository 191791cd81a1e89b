// Constant tables in program memory above the first 64 KB of an ATmega128: the program is
// built with every optimizer setting, and run both in simavr and in kestrel's own simulator,
// which must agree on RAMPZ and ELPM.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "E2eProgram.h"
#include "TempDir.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e";

// The fixture for `device` with its marker line replaced by `nops` NOP lines, in a folder
// of its own.
class FarProgram {
public:
  FarProgram(int nops, const std::string& device) {
    namespace fs = std::filesystem;
    std::ifstream app(fs::path(kFixtures) / "fartable" / "fartable.app", std::ios::binary);
    std::stringstream project;
    project << app.rdbuf();
    std::string settings = project.str();
    const std::size_t name = settings.find("ATMEGA128");
    if (name != std::string::npos) settings.replace(name, 9, device);
    root_.Write("fartable/fartable.app", settings);
    std::ifstream in(fs::path(kFixtures) / "fartable" / "fartable.apas", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    std::string filler;
    for (int i = 0; i < nops; ++i) filler += "    nop\n";
    const std::string marker = "    ;FILLER\n";
    const std::size_t at = source.find(marker);
    if (at != std::string::npos) source.replace(at, marker.size(), filler);
    root_.Write("fartable/fartable.apas", source);
  }
  const std::string& Root() const { return root_.Path(); }

private:
  TempDir root_;
};

class FarTables : public testing::TestWithParam<OptimizerSetting> {};

// Builds the program for the device with `nops` filler words, checks that the table lies at
// or above word address `above`, runs it in simavr and in kestrel's simulator, and checks
// every value read or copied from program memory.
void CheckFarProgram(const std::string& device, int nops, std::size_t above, const OptimizerSetting& setting) {
  FarProgram source(nops, device);
  BuiltProject built(source.Root(), "fartable", setting);
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();

  const std::vector<uint16_t>& flash = p.Flash();
  const std::vector<uint16_t> table = {1000, 2001, 3002, 4003, 5004, 6005, 7006, 8007};
  std::size_t at = 0;
  for (std::size_t i = 0; i + table.size() <= flash.size() && !at; ++i)
    if (std::equal(table.begin(), table.end(), flash.begin() + std::ptrdiff_t(i))) at = i;
  ASSERT_GE(at, above) << "the table is not where the test wants it";

  ASSERT_TRUE(p.Run(2000000)) << p.Error();
  const std::vector<std::pair<const char*, int64_t>> want = {
      {"w3", 4003}, {"wk", 6005}, {"b0", 11}, {"bk", 55}, {"sum", 36028}};
  for (const auto& [name, value] : want) EXPECT_EQ(p.Int(name), value) << name;
  EXPECT_EQ(p.Bytes("copy"), (std::vector<uint8_t>{11, 22, 33, 44, 55}));

  // kestrel's simulator runs the same program to the same values.
  EXPECT_EQ(DifferencesFromKestrelSimulator(p, built.Folder() + "/fartable.dbg", 0x100), "");
}

// Above 64 KB of an ATmega128 (RAMPZ 1).
TEST_P(FarTables, ReadAndCopiedAbove64KB) {
  E2E_REQUIRE_PIPELINE();
  CheckFarProgram("ATMEGA128", 33000, 0x8000, GetParam());
}

// Above 128 KB of an ATmega2560: the word address needs a third byte (RAMPZ 2).
TEST(FarTables2560, ReadAndCopiedAbove128KB) {
  E2E_REQUIRE_PIPELINE();
  CheckFarProgram("ATMEGA2560", 66000, 0x10000, EveryOptimizerSetting().front());
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Settings, FarTables, testing::ValuesIn(EveryOptimizerSetting()), SettingName);
