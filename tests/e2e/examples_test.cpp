// The sample projects under examples/ build from the command line and do what they say:
// the LED of the blink program changes every 250 ms at 8 MHz, and the readings program
// leaves its results in its globals; both with the optimizer on and off.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "E2eProgram.h"

using namespace e2e;

namespace {

const std::string kExamples = std::string(KESTREL_SOURCE_DIR) + "/examples";
constexpr uint32_t kPortB = 0x38;  // PORTB in data space on the ATmega16

class E2eExamples : public testing::TestWithParam<OptimizerSetting> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Optimizer, E2eExamples, testing::ValuesIn(OptimizerOnAndOff()), SettingName);

TEST_P(E2eExamples, BlinkTogglesTheLedEvery250Milliseconds) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kExamples, "blink", GetParam());
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  std::vector<std::pair<uint64_t, uint8_t>> changes;
  // The program never ends: it runs into the cycle limit, which is the expected outcome.
  EXPECT_FALSE(p.RunWatching(kPortB, 6500000, changes));
  std::vector<uint64_t> on;  // cycles of the changes of PB0
  uint8_t last = 0;
  for (const auto& [cycle, value] : changes) {
    if ((value ^ last) & 1) on.push_back(cycle);
    last = value;
  }
  ASSERT_GE(on.size(), 3u);
  for (std::size_t i = 1; i < on.size(); ++i) {
    const int64_t period = int64_t(on[i] - on[i - 1]);
    EXPECT_GE(period, 2000000) << i;  // 250 ms at 8 MHz, plus the loop's few cycles
    EXPECT_LE(period, 2000000 + 40) << i;
  }
  EXPECT_EQ(p.Core()->Data(0x37) & 1, 1);  // DDRB: PB0 is an output
}

TEST_P(E2eExamples, ReadingsComputesItsResults) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kExamples, "readings", GetParam());
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(200000)) << p.Error();
  EXPECT_EQ(p.Int("total"), 1650);
  EXPECT_EQ(p.Int("average"), 412);
  EXPECT_EQ(p.Int("smallest"), 0);
  EXPECT_EQ(p.Int("largest"), 640);
  EXPECT_EQ(p.Int("spread"), 640);
  EXPECT_EQ(p.Real("volts"), 412 * 5.0f / 1023);
  // latest[i]: channel (byte), raw and millivolts (words), five bytes each.
  const std::vector<uint8_t> latest = p.Bytes("latest");
  ASSERT_EQ(latest.size(), 20u);
  const int raw[4] = {512, 498, 0, 640}, mv[4] = {2502, 2434, 0, 3128};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(latest[5 * i], i + 1);
    EXPECT_EQ(latest[5 * i + 1] | latest[5 * i + 2] << 8, raw[i]);
    EXPECT_EQ(latest[5 * i + 3] | latest[5 * i + 4] << 8, mv[i]);
  }
  // The code size the build reports, for the record.
  RecordProperty("build", built.Build().Output);
}
