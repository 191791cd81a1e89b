#pragma once
// A program folder with a copy of the shipped ATmega16 units and the math and delay units,
// a project "blink" that uses a unit "lcd", and a driver over the shipped Pascal compiler
// whose messages come back as rows. The compiled files of parallel test runs never meet.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuildDriver.h"
#include "MessageRows.h"
#include "linker_builder.h"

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

