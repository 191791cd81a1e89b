// Builds with the shipped compiler: the device's units come from a copy of the program's
// Defs folder, so that the compiled files of parallel test runs never meet.
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../backend/linker_builder.h"
#include "BuildDriver.h"
#include "MessageRows.h"

namespace {

class PascalBuild : public ::testing::Test {
protected:
  void SetUp() override {
    app = folders.app;
    dir = folders.dir;
    for (const char* f : {"ATmega16.apas", "ATmega16def.apas"})
      std::filesystem::copy_file(std::string(KESTREL_SOURCE_DIR) + "/Defs/" + f, app + "Defs/" + f);
    // The device's def unit names the run-time library units.
    for (const char* f : {"math.apas", "delays.apas"})
      std::filesystem::copy_file(std::string(KESTREL_SOURCE_DIR) + "/Uses/" + f, app + "Uses/" + f);
    Write(dir + "lcd.apas", "unit lcd;\nvar lcdpos: byte;\nimplementation\nprocedure LcdInit;\nbegin\n  lcdpos := 0;\nend;\nend.\n");
    Write(dir + "blink.apas", "program blink;\nuses lcd;\nvar counter: byte;\nbegin\n  counter := 0;\n  LcdInit;\nend.\n");

    project.AppDir = app;
    project.SetProjectFile(dir + "blink.app");
    project.ProjectName = "blink";
    project.MainUnit = "blink.apas";
    project.DeviceName = "ATmega16";
    project.Clock = 8;
    project.ResetSearchPath();

    driver = std::make_unique<TBuildDriver>(CreatePascalFrontEnd());
    driver->ExeDir = app;
    driver->OnMessage = [this](std::unique_ptr<TErrorStructure> m) {
      rows.push_back(MessageRowLine(MakeMessageRow(*m, true)));
    };
  }
  void TearDown() override { driver.reset(); }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Recompiled(const std::string& unit) const {
    for (const auto& r : rows)
      if (r.find("Hint: Unit '" + unit + "' has been recompiled") != std::string::npos) return true;
    return false;
  }

  linker_builder::Folders folders{"kpascal"};
  std::string app, dir;
  TProjectInfo project;
  std::unique_ptr<TBuildDriver> driver;
  std::vector<std::string> rows;
};

}  // namespace

TEST_F(PascalBuild, SecondBuildInTheSameProcessReusesFreshUnits) {
  const int first = driver->BuildProject(project, false);
  EXPECT_TRUE(Recompiled("lcd.apas"));
  ASSERT_TRUE(std::filesystem::exists(dir + "lcd.ulb"));
  ASSERT_TRUE(std::filesystem::exists(app + "Defs/ATmega16.ulb"));
  const std::string lcdBytes = Read(dir + "lcd.ulb");
  const auto lcdTime = std::filesystem::last_write_time(dir + "lcd.ulb");
  const auto deviceTime = std::filesystem::last_write_time(app + "Defs/ATmega16.ulb");

  // Nothing changed: the same result, and neither the unit nor the device unit is compiled
  // again; the main unit always is.
  rows.clear();
  const auto mainTime = std::filesystem::last_write_time(dir + "blink.ulb");
  EXPECT_EQ(driver->BuildProject(project, false), first);
  EXPECT_FALSE(Recompiled("lcd.apas"));
  EXPECT_FALSE(Recompiled("ATmega16.apas"));
  EXPECT_EQ(Read(dir + "lcd.ulb"), lcdBytes);
  EXPECT_EQ(std::filesystem::last_write_time(dir + "lcd.ulb"), lcdTime);
  EXPECT_EQ(std::filesystem::last_write_time(app + "Defs/ATmega16.ulb"), deviceTime);
  EXPECT_GE(std::filesystem::last_write_time(dir + "blink.ulb"), mainTime);

  // The unit's source changed: it is compiled again.
  rows.clear();
  std::filesystem::last_write_time(dir + "lcd.apas",
                                   std::filesystem::last_write_time(dir + "lcd.apas") + std::chrono::hours(1));
  driver->BuildProject(project, false);
  EXPECT_TRUE(Recompiled("lcd.apas"));

  // Build All compiles every unit again.
  rows.clear();
  driver->BuildProject(project, true);
  EXPECT_TRUE(Recompiled("lcd.apas"));
}
