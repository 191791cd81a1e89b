// The options of the command-line build: the optimizer settings may stand anywhere among
// the projects and hold for every compile of the command; a mistyped option is refused
// rather than opened as a project file.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "BuildCommand.h"
#include "IdeOptions.h"
#include "TempDir.h"
#include "build_fixture.h"

using namespace build_fixture;

namespace {

struct ArgsCase {
  std::vector<std::string> args;
  bool ok;
  bool buildAll, optimize, prepare;
  std::vector<std::string> projects;
  std::string error;
};

}  // namespace

TEST(BuildOptions, ParsesTheSettingsAnywhereAndRefusesWrongArguments) {
  const std::vector<ArgsCase> cases = {
      {{"--build", "a.app"}, true, false, true, true, {"a.app"}, ""},
      {{"--build-all", "a.app", "b.app"}, true, true, true, true, {"a.app", "b.app"}, ""},
      {{"--build", "--no-optimize", "a.app"}, true, false, false, true, {"a.app"}, ""},
      {{"--build", "--no-prepare-operands", "a.app"}, true, false, true, false, {"a.app"}, ""},
      {{"--build", "a.app", "--no-optimize", "b.app", "--no-prepare-operands"}, true, false, false, false,
       {"a.app", "b.app"}, ""},
      {{"--build", "--no-optimize", "--no-optimize", "a.app"}, true, false, false, true, {"a.app"}, ""},
      // A project path that merely contains a dash is a project.
      {{"--build", "my-project.app", "-"}, true, false, true, true, {"my-project.app", "-"}, ""},
      {{"--build"}, false, false, true, true, {}, "no project to build"},
      {{"--build", "--no-optimize", "--no-prepare-operands"}, false, false, false, false, {}, "no project to build"},
      {{"--build", "--no-optimise", "a.app"}, false, false, true, true, {}, "unknown option --no-optimise"},
      {{"--build", "a.app", "-O0"}, false, false, true, true, {}, "unknown option -O0"},
      {{"a.app"}, false, false, true, true, {}, "no build asked for"},
      {{}, false, false, true, true, {}, "no build asked for"},
  };
  for (const ArgsCase& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    TBuildArguments got;
    std::string error;
    EXPECT_EQ(ParseBuildArguments(c.args, got, error), c.ok);
    EXPECT_EQ(error, c.error);
    if (!c.ok) continue;
    EXPECT_EQ(got.BuildAll, c.buildAll);
    EXPECT_EQ(got.Optimize, c.optimize);
    EXPECT_EQ(got.PrepareOperands, c.prepare);
    EXPECT_EQ(got.Projects, c.projects);
  }
}

TEST(BuildOptions, UsageTextNamesEveryOption) {
  const std::string usage = BuildUsageText();
  for (const char* word : {"--build ", "--build-all ", "--no-optimize ", "--no-prepare-operands ", "\"Prepare Operands\""})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), '\n');
}

class BuildOptionsCommand : public BuildFixture {
protected:
  void SetUp() override {
    BuildFixture::SetUp();
    WriteText(dir + "prog.app", "[DeviceName]\nValue=TESTDEV\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=prog.apas\n");
  }
};

// The settings reach every compile of every project, the device's units included, whether
// they stand before or after the projects.
TEST_F(BuildOptionsCommand, SettingsReachEveryCompileOfEveryProject) {
  std::ostringstream out, err;
  EXPECT_EQ(RunBuildCommand({"--build-all", dir + "prog.app", "--no-prepare-operands", dir + "prog.app",
                             "--no-optimize"},
                            app, out, err, std::make_unique<FakeFrontEnd>(state)),
            0)
      << out.str() << err.str();
  ASSERT_GE(state->jobs.size(), 4u);  // the device's unit and the program, twice
  bool sawUnit = false;
  for (const TCompileJob& job : state->jobs) {
    EXPECT_FALSE(job.Optimize) << job.SourcePath;
    EXPECT_FALSE(job.PrepareOperands) << job.SourcePath;
    sawUnit = sawUnit || job.IsUnit;
  }
  EXPECT_TRUE(sawUnit);
}

// The command-line build reads the IDE's options: the option folders join the search path.
TEST_F(BuildOptionsCommand, SearchFoldersOfTheOptionsReachTheBuild) {
  TempDir config;
  ScopedEnv home("XDG_CONFIG_HOME", config.Path());
  TIdeOptions options;
  options.SearchPaths = {dir + "extra"};
  ASSERT_TRUE(SaveIdeOptions(UserSettingsFile("options.ini"), options));
  std::ostringstream out, err;
  EXPECT_EQ(RunBuildCommand({"--build", dir + "prog.app"}, app, out, err, std::make_unique<FakeFrontEnd>(state)), 0)
      << out.str() << err.str();
  EXPECT_NE(std::find(state->searchPath.begin(), state->searchPath.end(), dir + "extra/"), state->searchPath.end());
}

TEST_F(BuildOptionsCommand, WrongArgumentsPrintTheUsageAndBuildNothing) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--build", "--no-optimise", dir + "prog.app"},
                                             {"--build", "--no-optimize"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunBuildCommand(args, app, out, err, std::make_unique<FakeFrontEnd>(state)), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("kestrel: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(BuildUsageText()), std::string::npos);
  }
  EXPECT_TRUE(state->jobs.empty());
}

// The program itself: "--help" prints the usage and succeeds; a misspelled option fails
// before any project is opened.
TEST_F(BuildOptionsCommand, TheProgramDocumentsItsOptions) {
  const std::string kestrel = std::string(KESTREL_BIN_DIR) + "/kestrel";
  if (!std::filesystem::exists(kestrel)) GTEST_SKIP() << "kestrel not built";
  auto run = [&](const std::string& args, int& code) {
    const std::string cmd = "'" + kestrel + "' " + args + " > '" + dir + "out.txt' 2>&1";
    code = WEXITSTATUS(std::system(cmd.c_str()));
    std::ifstream in(dir + "out.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  int code = -1;
  EXPECT_EQ(run("--help", code), BuildUsageText());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run("--build --no-optimise '" + dir + "prog.app'", code),
            "kestrel: unknown option --no-optimise\n" + BuildUsageText());
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(std::filesystem::exists(dir + "prog.hex"));
}

// The command-line build loads no window library (loading Qt costs a no-change build many
// times its own work); anything else is handed to the windows program, which without a
// display says so.
TEST_F(BuildOptionsCommand, TheCommandLineBuildLoadsNoWindowLibrary) {
  const std::string kestrel = std::string(KESTREL_BIN_DIR) + "/kestrel";
  if (!std::filesystem::exists(kestrel)) GTEST_SKIP() << "kestrel not built";
  auto run = [&](const std::string& cmd, int& code) {
    code = WEXITSTATUS(std::system((cmd + " > '" + dir + "out.txt' 2>&1").c_str()));
    std::ifstream in(dir + "out.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  int code = -1;
  // The dynamic loader lists what the program loads, and runs nothing.
  const std::string loaded = run("LD_TRACE_LOADED_OBJECTS=1 '" + kestrel + "'", code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("libQt"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("qscintilla"), std::string::npos) << loaded;

  if (!std::filesystem::exists(std::string(KESTREL_BIN_DIR) + "/kestrel-ide")) return;  // a tree without windows
  const std::string text =
      run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + kestrel + "' '" + dir + "prog.app'", code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(text.find("no display to open the windows on"), std::string::npos) << text;
}
