#pragma once
// A program folder, a project and a stand-in compiler front end for build-driver tests. The
// front end keeps a symbol table as lists, answers device constants from a map and "compiles"
// by writing a prepared compiled-unit file beside the source (with the source's date stamp,
// as the compiler does), recording every call so that tests can see what the driver asked.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linker_builder.h"
#include "BuildDriver.h"
#include "MessageRows.h"

namespace build_fixture {

struct FakeState {
  bool table = false;
  int tablesCreated = 0;
  std::vector<std::string> searchPath, units, kept, linkFiles, pending;
  std::string device;
  double clock = 0;
  std::vector<std::string> unloaded;  // source paths
  std::vector<TCompileJob> jobs;
  std::map<std::string, std::string> constants;
  // Compiled units by source file name: the unit to write, and the unit names the compile
  // loads into the table.
  std::map<std::string, std::shared_ptr<linker_builder::Unit>> unitsToWrite;
  std::map<std::string, std::vector<std::string>> loads;
  std::map<std::string, int> results;  // compile results by source file name (default 0)
  std::function<void(const TCompileJob&)> duringCompile;
  int elementsBuilt = 0;
};

class FakeFrontEnd final : public IBuildFrontEnd {
public:
  explicit FakeFrontEnd(std::shared_ptr<FakeState> s) : s_(std::move(s)) {}
  bool HasSymbolTable() const override { return s_->table; }
  void NewSymbolTable() override {
    s_->table = true;
    ++s_->tablesCreated;
    s_->searchPath.clear();
    s_->units.clear();
    s_->kept.clear();
    s_->linkFiles.clear();
    s_->pending.clear();
  }
  const std::vector<std::string>& SearchPath() const override { return s_->searchPath; }
  void SetSearchPath(const std::vector<std::string>& folders) override { s_->searchPath = folders; }
  const std::vector<std::string>& LoadedUnits() const override { return s_->units; }
  void StartBuild(const std::string& mainUnit, const std::string& mainSourcePath) override {
    const std::string base = linker_builder::BaseOf(std::filesystem::path(mainUnit).filename().string());
    for (const std::string& name : {mainUnit, base}) {
      const auto it = std::find_if(s_->kept.begin(), s_->kept.end(), [&](const std::string& k) {
        return linker_builder::LowerText(k) == linker_builder::LowerText(name);
      });
      if (it != s_->kept.end()) s_->kept.erase(it);
    }
    if (!mainSourcePath.empty()) UnloadUnit(mainSourcePath);
    s_->pending.clear();
    s_->kept.clear();
  }
  void KeepDeviceUnits(const std::vector<std::string>& units) override { s_->kept = units; }
  void SetMainLibrary(const std::string& path) override { s_->linkFiles = {path}; }
  void SetDevice(const std::string& name) override { s_->device = name; }
  void SetClock(double mhz) override { s_->clock = mhz; }
  void UnloadUnit(const std::string& sourcePath) override {
    s_->unloaded.push_back(sourcePath);
    const std::string name = linker_builder::BaseOf(std::filesystem::path(sourcePath).filename().string());
    for (const auto& k : s_->kept)
      if (linker_builder::LowerText(k) == linker_builder::LowerText(name)) return;
    std::erase_if(s_->units, [&](const std::string& u) {
      return linker_builder::LowerText(u) == linker_builder::LowerText(name);
    });
  }
  std::optional<std::string> GlobalValue(const std::string& name) const override {
    const auto it = s_->constants.find(name);
    if (it == s_->constants.end()) return std::nullopt;
    return it->second;
  }
  void BuildElements() override { ++s_->elementsBuilt; }
  int Compile(const TCompileJob& job) override {
    s_->jobs.push_back(job);
    if (s_->duringCompile) s_->duringCompile(job);
    const std::string file = std::filesystem::path(job.SourcePath).filename().string();
    if (const auto it = s_->unitsToWrite.find(file); it != s_->unitsToWrite.end()) Write(*it->second, job.SourcePath);
    for (const auto& u : s_->loads[file])
      if (std::find(s_->units.begin(), s_->units.end(), u) == s_->units.end()) s_->units.push_back(u);
    const auto r = s_->results.find(file);
    return r == s_->results.end() ? 0 : r->second;
  }
  // The compiled file of a source, stamped with the source's date.
  static void Write(const linker_builder::Unit& unit, const std::string& sourcePath) {
    auto f = unit.Build();
    f->Records().front() = MakeSourceDateRecord(sourcePath);
    ASSERT_EQ(f->SaveToFile(std::filesystem::path(sourcePath).replace_extension(".ulb").string()), 0);
  }

private:
  std::shared_ptr<FakeState> s_;
};

// app/ with Defs/TESTDEV.ulb (the device's library) and Defs/TESTDEVdef.apas, proj/prog.apas
// as the main unit, a project for it at 8 MHz, and a driver whose front end knows the device
// constants of a part with RJMP vectors below word 20, 4096 words of flash and 1 KB of RAM.
class BuildFixture : public ::testing::Test {
protected:
  void SetUp() override {
    folders = std::make_unique<linker_builder::Folders>("kbuild");
    app = folders->app;
    dir = folders->dir;
    linker_builder::Unit("TESTDEV.apas").Save(app + "Defs");
    WriteText(app + "Defs/TESTDEVdef.apas", "unit TESTDEVdef;\n");
    WriteText(dir + "prog.apas", "program prog;\nbegin\nend.\n");

    state = std::make_shared<FakeState>();
    state->constants = {{"CORE_VERSION", "3"}, {"INT_VECTORS_SIZE", "20"}, {"FLASHEND", "4096"},
                        {"RAMEND", "1119"},    {"SRAM_SIZE", "1024"},       {"SRAM_START", "$60"}};
    state->unitsToWrite["TESTDEVdef.apas"] = std::make_shared<linker_builder::Unit>("TESTDEVdef.apas");
    auto prog = std::make_shared<linker_builder::Unit>("prog.apas");
    prog->AddRoutine("main");
    state->unitsToWrite["prog.apas"] = prog;

    project.AppDir = app;
    project.SetProjectFile(dir + "prog.app");
    project.ProjectName = "prog";
    project.MainUnit = "prog.apas";
    project.DeviceName = "TESTDEV";
    project.Clock = 8;
    project.ResetSearchPath();

    driver = std::make_unique<TBuildDriver>(std::make_unique<FakeFrontEnd>(state));
    driver->ExeDir = app;
    driver->OnMessage = [this](std::unique_ptr<TErrorStructure> m) {
      rows.push_back(MessageRowLine(MakeMessageRow(*m, true)));
      messages.push_back(std::move(m));
    };
    driver->OnClearMessages = [this] { ++clears; };
    driver->OnErrorBox = [this](const std::string& text) { boxes.push_back(text); };
    driver->OnShowProgress = [this](const std::string& text, int percent) {
      progress.push_back(text + " " + std::to_string(percent));
    };
  }
  void TearDown() override {
    driver.reset();
    folders.reset();
  }

  static void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Rows() const {
    std::string all;
    for (const auto& r : rows) all += r + "\n";
    return all;
  }

  std::unique_ptr<linker_builder::Folders> folders;
  std::string app, dir;
  std::shared_ptr<FakeState> state;
  TProjectInfo project;
  std::unique_ptr<TBuildDriver> driver;
  std::vector<std::unique_ptr<TErrorStructure>> messages;
  std::vector<std::string> rows, boxes, progress;
  int clears = 0;
};

}  // namespace build_fixture
