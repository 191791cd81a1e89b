// Every shipped device unit carries a program through the whole build: an empty program
// for each chip of the device list compiles, links and gets its HEX file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChipTable.h"
#include "E2eProgram.h"

using namespace e2e;

namespace {

// The device list: names of the ".apas" files under Defs/ whose path holds no "def".
std::vector<std::string> DeviceList() {
  std::vector<std::string> chips;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KESTREL_SOURCE_DIR) + "/Defs")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".apas" && name.find("def") == std::string::npos)
      chips.push_back(entry.path().stem().string());
  }
  return chips;
}

TEST(DeviceUnits, EveryChipLinksAnEmptyProgram) {
  E2E_REQUIRE_PIPELINE();
  const std::vector<std::string> chips = DeviceList();
  ASSERT_EQ(chips.size(), ChipTable().size());
  for (const std::string& chip : chips) {
    SCOPED_TRACE(chip);
    TempDir dir;
    dir.Write("empty.apas", "program empty;\nbegin\nend.\n");
    const std::string app = dir.Write("empty.app",
                                      "[DeviceName]\nValue=" + chip +
                                          "\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=empty.apas\n"
                                          "[ProjectFiles]\nCount=1\nValue0=empty.apas\n");
    const BuildOutcome built = BuildProject(Toolchain::Get().Kestrel(), app, true);
    EXPECT_EQ(built.ExitCode, 0) << built.Output;
    EXPECT_TRUE(std::filesystem::exists(dir / "empty.hex")) << built.Output;
    EXPECT_NE(built.Output.find("Success"), std::string::npos) << built.Output;
  }
}

}  // namespace
