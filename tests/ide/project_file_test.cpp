// Reading the ".app" project file, and the command-line build over it.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "BuildCommand.h"
#include "ProjectFile.h"
#include "build_fixture.h"

using namespace build_fixture;

// The tests write small project files into the fixture's folder, read them into a model or build
// them through RunBuildCommand, and compare the model, messages, streams and exit codes exactly.
// Command-line builds use a FakeFrontEnd tied to `state`: the compile jobs are collected in
// state->jobs, while state->results and state->duringCompile steer what a compile reports. That
// state outlives a single build, so a test clears the jobs before it judges the next run. One test
// starts the real program through the shell, and the last one checks that a refused write leaves
// the file's bytes alone.
class ProjectFileTest : public BuildFixture {};

TEST_F(ProjectFileTest, ReadsEveryKeyAndStartsTheSearchPathWithTheLibraryFolders) {
  // The stored search path holds one folder twice, differing in letter case, slashes and final
  // separator, with the project's own folder between the two.
  WriteText(dir + "demo.app",
            "[DeviceName]\r\nValue=ATMEGA16\r\n[Description]\r\nValue=Blinks a LED\r\n"
            "[DeviceClock]\r\nValue=11.0592\r\n[MainUnit]\r\nValue=demo.apas\r\n"
            "[ProjectFiles]\r\nCount=2\r\nValue0=demo.apas\r\nValue1=lcd.apas\r\n"
            "[OtherFiles]\r\nCount=1\r\nValue0=C:\\work\\notes.txt\r\n[TabIndex]\r\nValue=1\r\n"
            "[SearchPath]\r\nCount=3\r\nValue0=C:\\Libs\\Extra\r\nValue1=" +
                dir + "\r\nValue2=c:\\libs\\extra\\\r\n[EEPROMinfo]\r\nisused=1\r\n");
  TProjectInfo p;
  std::string error;
  ASSERT_TRUE(ReadProjectFile(dir + "demo.app", app, p, error)) << error;
  EXPECT_EQ(p.DeviceName, "ATMEGA16");
  EXPECT_EQ(p.Description, "Blinks a LED");
  EXPECT_EQ(p.Clock, 11.0592);
  EXPECT_EQ(p.MainUnit, "demo.apas");
  EXPECT_EQ(p.ProjectName, "demo");
  EXPECT_EQ(p.ProjectDir, dir);
  EXPECT_EQ(p.DbgFile, dir + "demo.dbg");
  EXPECT_EQ(p.AppDir, app);
  EXPECT_EQ(p.ProjectFiles, (std::vector<std::string>{"demo.apas", "lcd.apas"}));
  // Only search folders are normalised; a name under [OtherFiles] keeps its backslashes as stored.
  EXPECT_EQ(p.OtherFiles, std::vector<std::string>{"C:\\work\\notes.txt"});
  // The stored order Extra, project folder, extra becomes library folders, project folder, Extra.
  // The duplicate is found without regard to case, and the first spelling wins, with forward
  // slashes and a closing separator.
  EXPECT_EQ(p.SearchPath, (std::vector<std::string>{app + "Defs/", app + "Uses/", dir, "C:/Libs/Extra/"}));
  EXPECT_TRUE(p.EepromUsed);
  EXPECT_EQ(p.ActiveTab, 1);
  // The path in memory differs from the stored one, yet reading is no edit and must not make the
  // project ask for a save.
  EXPECT_FALSE(p.Modified);
}

TEST_F(ProjectFileTest, MissingKeysAndTheMainUnitFallback) {
  // Plain LF line ends are read as well as the CRLF ones in the test above.
  WriteText(dir + "bare.app",
            "[DeviceClock]\nValue=8\n[ProjectFiles]\nCount=3\nValue0=first.apas\nValue1=second.apas\n");
  TProjectInfo p;
  std::string error;
  ASSERT_TRUE(ReadProjectFile(dir + "bare.app", app, p, error)) << error;
  // There is no [MainUnit] section here, so the first entry of [ProjectFiles] takes its place.
  EXPECT_EQ(p.MainUnit, "first.apas");
  // The count announces three; the file holds two.
  EXPECT_EQ(p.ProjectFiles, (std::vector<std::string>{"first.apas", "second.apas"}));
  EXPECT_TRUE(p.OtherFiles.empty());
  EXPECT_FALSE(p.EepromUsed);
  // A missing device name is no read error; it is left empty. A name that is present but damaged
  // is refused, as the control character test shows.
  EXPECT_EQ(p.DeviceName, "");
}

TEST_F(ProjectFileTest, UnreadableProjectsGiveTheMessageBoxTexts) {
  TProjectInfo p;
  std::string error;
  EXPECT_FALSE(ReadProjectFile(dir + "none.app", app, p, error));
  EXPECT_EQ(error, "File \"" + dir + "none.app\" was not found.");
  // The decimal comma makes the whole value invalid; it must not be cut to 8 and built with the
  // wrong clock.
  WriteText(dir + "clock.app", "[DeviceName]\nValue=ATMEGA8\n[DeviceClock]\nValue=8,5\n");
  // A fresh model is used, so the device name checked below can only come from this read.
  TProjectInfo q;
  EXPECT_FALSE(ReadProjectFile(dir + "clock.app", app, q, error));
  EXPECT_EQ(error, "Error opening \"" + dir + "clock.app\": [DeviceClock] Value \"8,5\" is not a number of MHz.");
  EXPECT_EQ(q.DeviceName, "ATMEGA8");  // what was read before stays
  // A damaged count does not make the reader loop for ever.
  WriteText(dir + "count.app", "[DeviceClock]\nValue=4\n[OtherFiles]\nCount=2147483647\n");
  TProjectInfo r;
  // The count is the largest 32-bit signed integer and no Value0 follows it. The read must still
  // end, and succeed, with neither device nor main unit given.
  EXPECT_TRUE(ReadProjectFile(dir + "count.app", app, r, error));
}

TEST_F(ProjectFileTest, CommandLineBuildPrintsTheRowsAndAnswersTheExitCode) {
  WriteText(dir + "prog.app", "[DeviceName]\nValue=TESTDEV\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=prog.apas\n");
  std::ostringstream out, err;
  // The front end is handed over with its unique_ptr, so each call needs a new one; they all
  // report to the same state.
  EXPECT_EQ(RunBuildCommand({"--build", dir + "prog.app"}, app, out, err, std::make_unique<FakeFrontEnd>(state)), 0)
      << out.str() << err.str();
  // Percentages are rounded to the nearest whole number. ROM is 21 + 4075 = 4096 words, so 21 is
  // 0.51% and shows as 1%; RAM is 128 + 735 = 863 bytes, so 128 is 14.8% and shows as 15%.
  EXPECT_EQ(out.str(),
            "S-100 0:0 Success\n"
            "W-101 0:0 Used ROM: 21 words  (1%)  Used RAM (global vars): 128 bytes  (15%)\n"
            "W-102 0:0 Free ROM: 4075 words  (99%)  Free RAM: 735 bytes  (85%)\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(state->jobs.back().BuildAll);
  EXPECT_TRUE(state->jobs.back().Optimize);
  EXPECT_TRUE(state->jobs.back().PrepareOperands);

  // The optimizer settings reach every compile.
  std::ostringstream outOff, errOff;
  // Jobs of the first build were optimized, so they would fail the loop below if they stayed in
  // the list.
  state->jobs.clear();
  EXPECT_EQ(RunBuildCommand({"--build", "--no-optimize", "--no-prepare-operands", dir + "prog.app"}, app, outOff,
                            errOff, std::make_unique<FakeFrontEnd>(state)),
            0)
      << errOff.str();
  // Without this check an empty list would let the loop pass with nothing tested.
  ASSERT_FALSE(state->jobs.empty());
  for (const TCompileJob& job : state->jobs) {
    EXPECT_FALSE(job.Optimize);
    EXPECT_FALSE(job.PrepareOperands);
  }

  // Build all, twice in one process, the second project refusing its clock.
  WriteText(dir + "zero.app", "[DeviceName]\nValue=TESTDEV\n[DeviceClock]\nValue=0\n[MainUnit]\nValue=prog.apas\n");
  std::ostringstream out2, err2;
  state->jobs.clear();
  // The first project builds and the second is refused; one failure is enough to turn the exit
  // code of the whole command into 1.
  EXPECT_EQ(RunBuildCommand({"--build-all", dir + "prog.app", dir + "zero.app"}, app, out2, err2,
                            std::make_unique<FakeFrontEnd>(state)),
            1);
  EXPECT_EQ(err2.str(), "Device clock cannot be zero.\n");
  EXPECT_TRUE(state->jobs.back().BuildAll);

  // Compiler errors show as rows and fail the build.
  state->duringCompile = [](const TCompileJob& job) {
    // Units are skipped, so the error is sent for the main source alone and the expected output
    // holds a single row.
    if (!job.IsUnit) SendBuildMessage(job.OnError, 3, MakePosition(10, 3), "prog.apas", "Identifier 'x' was not declared", mkError);
  };
  state->results["prog.apas"] = 1;
  std::ostringstream out3, err3;
  EXPECT_EQ(RunBuildCommand({"--build", dir + "prog.app"}, app, out3, err3, std::make_unique<FakeFrontEnd>(state)), 1);
  // The row is put together from the message: mkError gives "E", the number 3 follows the dash,
  // and MakePosition(10, 3) prints as 10:3. A failed build prints no success or memory rows.
  // Compiler errors go to the output stream, unlike the clock refusal above.
  EXPECT_EQ(out3.str(), "E-3 10:3 prog.apas: Identifier 'x' was not declared\n");
}

// "kestrel --build blink.app" in the project's folder: the sources, the compiled files and
// the HEX file are all found and written there.
TEST_F(ProjectFileTest, CommandLineProjectWithoutAFolder) {
  WriteText(dir + "prog.app", "[DeviceName]\nValue=TESTDEV\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=prog.apas\n");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ostringstream out, err;
  const int code = RunBuildCommand({"--build", "prog.app"}, app, out, err, std::make_unique<FakeFrontEnd>(state));
  // The current folder belongs to the whole process. It is put back before the first check,
  // because a failing ASSERT leaves the test at once and later tests would run in the wrong
  // folder.
  std::filesystem::current_path(before);
  EXPECT_EQ(code, 0) << out.str() << err.str();
  ASSERT_FALSE(state->jobs.empty());
  // Both sides are compared as paths, with the expected one normalised, so the check is about the
  // location and not the spelling.
  EXPECT_EQ(std::filesystem::path(state->jobs.back().SourcePath),
            std::filesystem::path(dir + "prog.apas").lexically_normal());
}

TEST_F(ProjectFileTest, CommandLineArgumentsAndMissingProjects) {
  std::ostringstream out, err;
  EXPECT_EQ(RunBuildCommand({"--build"}, app, out, err, std::make_unique<FakeFrontEnd>(state)), 2);
  // Switches alone name no project, which counts as wrong usage (2) and not as a failed build (1).
  EXPECT_EQ(RunBuildCommand({"--build", "--no-optimize"}, app, out, err, std::make_unique<FakeFrontEnd>(state)), 2);
  // Without a front end the answer is 2 although the project is missing too; the same arguments
  // with a front end give 1 below.
  EXPECT_EQ(RunBuildCommand({"--build", dir + "x.app"}, app, out, err, nullptr), 2);
  std::ostringstream err2;
  EXPECT_EQ(RunBuildCommand({"--build", dir + "x.app"}, app, out, err2, std::make_unique<FakeFrontEnd>(state)), 1);
  EXPECT_EQ(err2.str(), "File \"" + dir + "x.app\" was not found.\n");
  EXPECT_FALSE(IsBuildCommand({}));
  EXPECT_FALSE(IsBuildCommand({"prog.app"}));
  EXPECT_TRUE(IsBuildCommand({"--build-all", "prog.app"}));
}

TEST_F(ProjectFileTest, TheProgramBuildsWithoutADisplay) {
  const std::string kestrel = std::string(KESTREL_BIN_DIR) + "/kestrel";
  if (!std::filesystem::exists(kestrel)) GTEST_SKIP() << "kestrel not built";
  ::unsetenv("DISPLAY");
  ::unsetenv("QT_QPA_PLATFORM");
  ::unsetenv("WAYLAND_DISPLAY");
  // A program started by std::system inherits this process's environment, so the display variables
  // have to be removed before this call. WEXITSTATUS takes the exit code out of the wait status.
  EXPECT_EQ(WEXITSTATUS(std::system((kestrel + " > /dev/null 2>&1").c_str())), 2);
  // The order of the redirections matters: output goes to the file first, then errors join it, so
  // out.txt collects both streams.
  const std::string missing = "'" + kestrel + "' --build '" + dir + "missing.app' > '" + dir + "out.txt' 2>&1";
  const int status = std::system(missing.c_str());
  const std::string text = [&] {
    std::ifstream in(dir + "out.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Comparing the whole text means that a stray toolkit warning on either stream fails the test
  // too.
  EXPECT_EQ(text, "File \"" + dir + "missing.app\" was not found.\n");
}

// A device name is a chip's name: a control character in it (a lone CR survives the line
// split) is a damaged file, refused with the key and the value shown as codes. Writing never
// lets a value break its line: values a line cannot hold as they are (a control character
// in the device, a line end in a file name) are refused and the old file stays whole; line
// ends in the description become spaces and forge no keys.
TEST_F(ProjectFileTest, ControlCharactersNeverBreakTheFileOrForgeKeys) {
  struct Row {
    std::string raw, shown;
  };
  // Control characters are shown as # and their decimal code, such as 0x7F as #127. The tab is
  // refused like the others but appears in the message as it is.
  for (const Row& row : {Row{"ATmega16\rX", "ATmega16#13X"}, Row{"AT\x01mega16", "AT#1mega16"},
                         Row{"ATmega16\x7F", "ATmega16#127"}, Row{"AT\tmega16", "AT\tmega16"}}) {
    WriteText(dir + "cr.app", "[DeviceName]\nValue=" + row.raw + "\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=p.apas\n");
    TProjectInfo p;
    std::string error;
    EXPECT_FALSE(ReadProjectFile(dir + "cr.app", app, p, error)) << row.shown;
    EXPECT_EQ(error, "Error opening \"" + dir + "cr.app\": [DeviceName] Value \"" + row.shown + "\" is not a device name.");
  }

  const std::string good = "[DeviceName]\nValue=ATmega16\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=p.apas\n";
  WriteText(dir + "p.app", good);
  // Binary mode keeps line ends untouched, and the file is read anew at each call, so the
  // comparison sees what is on disk at that moment.
  auto bytes = [&] {
    std::ifstream in(dir + "p.app", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  struct Refused {
    std::function<void(TProjectInfo&)> change;
    std::string message;
  };
  const std::vector<Refused> refused = {
      {[](TProjectInfo& p) { p.DeviceName = "ATmega16\r\n[MainUnit]\r\nValue=evil.apas"; },
       "[DeviceName] Value \"ATmega16#13#10[MainUnit]#13#10Value=evil.apas\" cannot be stored in a project file."},
      {[](TProjectInfo& p) { p.DeviceName = "ATmega16\x1B"; },
       "[DeviceName] Value \"ATmega16#27\" cannot be stored in a project file."},
      {[](TProjectInfo& p) { p.MainUnit = "p\n.apas"; }, "[MainUnit] Value \"p#10.apas\" cannot be stored in a project file."},
      {[](TProjectInfo& p) { p.ProjectFiles.push_back("lcd\r.apas"); },
       "[ProjectFiles] Value \"lcd#13.apas\" cannot be stored in a project file."},
      {[](TProjectInfo& p) { p.SearchPath.push_back("/libs\n[DeviceName]\nValue=x/"); },
       "[SearchPath] Value \"/libs#10[DeviceName]#10Value=x/\" cannot be stored in a project file."},
  };
  for (const Refused& r : refused) {
    TProjectInfo p;
    std::string error;
    // The model is read again in each round, so it carries exactly one bad value and the message
    // can only be about that one.
    ASSERT_TRUE(ReadProjectFile(dir + "p.app", app, p, error)) << error;
    r.change(p);
    // The flag is set by hand to show that a failed write does not clear it; otherwise the user's
    // changes would count as saved.
    p.Modified = true;
    EXPECT_FALSE(WriteProjectFile(p, true, -1, error)) << r.message;
    EXPECT_EQ(error, "Error writing to \"" + dir + "p.app\": " + r.message);
    EXPECT_TRUE(p.Modified);
    EXPECT_EQ(bytes(), good) << r.message;
  }

  TProjectInfo p;
  std::string error;
  ASSERT_TRUE(ReadProjectFile(dir + "p.app", app, p, error)) << error;
  p.Description = "two\r\nlines\n[MainUnit]\nValue=evil.apas";
  ASSERT_TRUE(WriteProjectFile(p, true, -1, error)) << error;
  // The leading line feed matters: the text itself may stand inside the description, but must not
  // begin a line, where it would be read as a key.
  EXPECT_EQ(bytes().find("\nValue=evil.apas"), std::string::npos) << bytes();
  TProjectInfo again;
  ASSERT_TRUE(ReadProjectFile(dir + "p.app", app, again, error)) << error;
  EXPECT_EQ(again.DeviceName, "ATmega16");
  EXPECT_EQ(again.MainUnit, "p.apas");
  // Each CR and each LF becomes one space, so "two\r\nlines" comes back with two spaces and
  // "lines\n[MainUnit]" with one.
  EXPECT_EQ(again.Description, "two  lines [MainUnit] Value=evil.apas");
}
