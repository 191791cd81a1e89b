// The batch build runner with fake builds: its log, memo and status texts, Stop, missing
// projects, failures, the device separator and a log that cannot be created.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "BatchBuild.h"
#include "TempDir.h"

namespace {

// Reads in binary mode because the tests compare the log byte for byte, including its "\r\n" line
// ends. A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The words in a path steer each fake build: "gone" is a missing file, "throws" raises an
// exception, "bad" returns 1, and other paths succeed. The hooks capture this object's address, so
// a Fake must stay where it was constructed and not be copied or moved.
struct Fake {
  std::vector<std::string> memo, status, built;
  int stopAfter = -1;  // stop requested once this many builds ran
  TBatchHooks hooks;
  Fake() {
    hooks.BuildProject = [this](const std::string& p) {
      // Recorded before the throw, so a build that fails this way still counts in built and
      // towards stopAfter.
      built.push_back(p);
      if (p.find("throws") != std::string::npos) throw std::runtime_error("boom");
      return p.find("bad") != std::string::npos ? 1 : 0;
    };
    hooks.BuildForDevice = hooks.BuildProject;
    hooks.FileExists = [](const std::string& p) { return p.find("gone") == std::string::npos; };
    // Needs at least one recorded build, since back() on an empty vector is undefined.
    hooks.MessageRows = [this] { return std::vector<std::string>{"row of " + built.back()}; };
    hooks.Now = [] { return std::string("T"); };
    hooks.Memo = [this](const std::string& l) { memo.push_back(l); };
    hooks.Status = [this](const std::string& t) { status.push_back(t); };
    // With stopAfter at 2 this turns true as soon as the second build has started; the default of
    // -1 keeps it false.
    hooks.StopRequested = [this] { return stopAfter >= 0 && int(built.size()) >= stopAfter; };
  }
};

}  // namespace

TEST(BatchBuild, ThreeProjectsLogEachWithProgress) {
  TempDir dir;
  Fake f;
  std::string error;
  ASSERT_TRUE(RunBatchOverProjects({"a.app", "bad.app", "c.app"}, dir.Path() + "/log.txt", f.hooks, error));
  // Each status counts the projects already done, so the last one is "2/3" and no "3/3" follows.
  EXPECT_EQ(f.status, (std::vector<std::string>{"0/3", "1/3", "2/3"}));
  // bad.app is logged in the same form as the others; its failure appears only in the memo.
  EXPECT_EQ(ReadAll(dir.Path() + "/log.txt"),
            "Build started at: T\r\n\r\n"
            "Compiling a.app...\r\nrow of a.app\r\n\r\n\r\n"
            "Compiling bad.app...\r\nrow of bad.app\r\n\r\n\r\n"
            "Compiling c.app...\r\nrow of c.app\r\n\r\n\r\n"
            "Finished at: T\r\n");
  EXPECT_EQ(f.memo, (std::vector<std::string>{"Compiling a.app...", "Success: a.app", "", "Compiling bad.app...",
                                              "Error: bad.app", "", "Compiling c.app...", "Success: c.app", ""}));
}

TEST(BatchBuild, StopDuringTheSecondBuildEndsAfterIt) {
  TempDir dir;
  Fake f;
  f.stopAfter = 2;
  std::string error;
  ASSERT_TRUE(RunBatchOverProjects({"a.app", "b.app", "c.app"}, dir.Path() + "/log.txt", f.hooks, error));
  EXPECT_EQ(f.built, (std::vector<std::string>{"a.app", "b.app"}));
  const std::string log = ReadAll(dir.Path() + "/log.txt");
  // A stopped batch still gets its closing "Finished at" line.
  EXPECT_NE(log.find("row of b.app\r\nStopped at: T\r\nFinished at: T\r\n"), std::string::npos) << log;
}

TEST(BatchBuild, MissingAndFailingProjectsAreLoggedAndTheBatchGoesOn) {
  TempDir dir;
  Fake f;
  std::string error;
  ASSERT_TRUE(RunBatchOverProjects({"gone.app", "throws.app", "c.app"}, dir.Path() + "/log.txt", f.hooks, error));
  const std::string log = ReadAll(dir.Path() + "/log.txt");
  EXPECT_NE(log.find("Compiling gone.app...\r\nError: File not found- gone.app\r\nCompiling throws.app"),
            std::string::npos)
      << log;
  // The exception is caught inside the runner and becomes an error line, so c.app is still built.
  EXPECT_NE(log.find("Error: throws.app\r\n\r\nCompiling c.app"), std::string::npos) << log;
  EXPECT_EQ(f.built, (std::vector<std::string>{"throws.app", "c.app"}));
}

TEST(BatchBuild, DevicesPassOverTheSeparator) {
  TempDir dir;
  Fake f;
  std::string error;
  ASSERT_TRUE(RunBatchOverDevices({"ATMEGA16", "--------------", "ATTINY13"}, dir.Path() + "/log.txt", f.hooks, error));
  EXPECT_EQ(f.built, (std::vector<std::string>{"ATMEGA16", "ATTINY13"}));
  EXPECT_EQ(ReadAll(dir.Path() + "/log.txt"),
            "Build started at: T\r\n\r\nATMEGA16\r\nrow of ATMEGA16\r\n\r\nATTINY13\r\nrow of ATTINY13\r\n\r\n"
            "Finished at: T\r\n");
}

TEST(BatchBuild, ALogThatCannotBeCreatedRunsNothing) {
  Fake f;
  std::string error;
  EXPECT_FALSE(RunBatchOverProjects({"a.app"}, "/nonexistent-folder/kestrel/log.txt", f.hooks, error));
  EXPECT_EQ(error, "Cannot create file \"/nonexistent-folder/kestrel/log.txt\".");
  EXPECT_TRUE(f.built.empty());
  // The checks fit the 19-character form YYYY-MM-DD hh:mm:ss, where index 4 is the first dash and
  // index 13 the first colon.
  const std::string stamp = BatchTimeStamp();
  EXPECT_EQ(stamp.size(), 19u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[13], ':');
}
