// The dumping tool: one parseable line per record, and a non-zero exit with a message on a
// file that is not a whole container.
#include "unULBFile.h"
#include "utils_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>


namespace fs = std::filesystem;

namespace {

// What one run of the tool left behind: standard output split into lines, and the error text
// whole. The exit code stays -1 until a run sets it.
struct DumpRun {
  int exitCode = -1;
  std::vector<std::string> lines;
  std::string err;
};

// Reads in binary so that offsets into the bytes match the file. A file that cannot be opened
// gives an empty string, not an error.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

class UlbDump : public ::testing::Test {
protected:
  void SetUp() override {
    tool_ = std::string(KESTREL_BIN_DIR) + "/ulbdump";
    // The skip leaves SetUp at once and the test body does not run, so tmp_ and dir_ are set
    // whenever a test uses them.
    if (!fs::exists(tool_)) GTEST_SKIP() << "ulbdump not built";
    tmp_ = std::make_unique<testsupport::TempDir>("ulbdump");
    dir_ = tmp_->path;
  }

  // The arguments go into the shell command unchanged, so callers quote their own paths and can
  // pass several arguments or none. Errors are sent to a file to keep them out of the record
  // lines.
  DumpRun Dump(const std::string& args) {
    const fs::path err = dir_ / "err.txt";
    std::string out;
    DumpRun r;
    r.exitCode = testsupport::RunCommand(Quote(tool_) + " " + args + " 2>" + Quote(err.string()), out);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) r.lines.push_back(line);
    r.err = Slurp(err);
    return r;
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the tool opens the file.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  std::string tool_;
  std::unique_ptr<testsupport::TempDir> tmp_;
  fs::path dir_;
};

const std::string kFixture = std::string(KESTREL_FIXTURES_DIR) + "/ulb/unit.ulb";

}  // namespace

TEST_F(UlbDump, EveryRecordOneLineThatParsesBack) {
  const DumpRun r = Dump(Quote(kFixture));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  TULBFile f;
  // Loads the same file directly through the library, as the reference for what the tool printed.
  ASSERT_EQ(f.LoadFromFile(kFixture), 0);
  ASSERT_EQ(r.lines.size(), f.Count());
  for (std::size_t i = 0; i < f.Count(); ++i) {
    SCOPED_TRACE(r.lines[i]);
    const std::string prefix = std::to_string(i) + "\t";
    ASSERT_EQ(r.lines[i].substr(0, prefix.size()), prefix);
    TULBStructure parsed;
    ASSERT_TRUE(ParseULBRecordText(r.lines[i].substr(prefix.size()), parsed));
    EXPECT_EQ(parsed.Id, f[i].Id);
    EXPECT_EQ(parsed.Ints, f[i].Ints);
    EXPECT_EQ(parsed.Strs, f[i].Strs);
  }
  // The fields are index, kind name, Id, the seven integers and the seven quoted texts. The kind
  // therefore appears twice, as a name and as 1000 in the first integer.
  EXPECT_EQ(r.lines[0], "0\trkSourceDate\t0\t1000\t1512795185\t0\t0\t0\t0\t0\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"");
  // Bytes that are not printable text appear escaped, so a line never breaks.
  EXPECT_NE(r.lines[7].find("\"\\x00\\xFF\\xE9\\\"\\\\\""), std::string::npos) << r.lines[7];
}

TEST_F(UlbDump, StopOptions) {
  EXPECT_EQ(Dump("--first " + Quote(kFixture)).lines.size(), 1u);
  // The record that matches is still printed: the last of the eight lines is the routine start
  // itself. Stopping early counts as success.
  const DumpRun stop = Dump("--stop 200 " + Quote(kFixture));
  EXPECT_EQ(stop.exitCode, 0);
  ASSERT_EQ(stop.lines.size(), 8u);
  EXPECT_NE(stop.lines.back().find("rkRoutineStart"), std::string::npos);
  EXPECT_EQ(Dump("--stop 4000 --stop 1003 " + Quote(kFixture)).lines.size(), 3u);
}

TEST_F(UlbDump, BadFilesExitNonZeroWithAMessage) {
  const std::string good = Slurp(kFixture);
  std::string hostile = good;
  // The offset is the 3-byte file heading plus eight 4-byte integers, the Id and the seven Ints,
  // which is where the first text's length begins.
  hostile.replace(3 + 32, 4, std::string("\xff\xff\xff\x7f", 4));  // first string: 2 GB
  struct Case {
    const char* what;
    std::string path;
    std::size_t lines;
    const char* message;
  };
  // Records read before the damage are still printed, so the expected line count shows how far
  // reading got: 8 when the last record is cut, 9 when only the terminator is lost.
  const Case cases[] = {
      {"not a container", Write("bad.ulb", "MZ" + good.substr(2)), 0, "ULB"},
      {"cut among the integers of the last record", Write("cut.ulb", good.substr(0, good.size() - 60)), 8, "ends"},
      {"terminator missing", Write("noterm.ulb", good.substr(0, good.size() - 4)), 9, "terminator"},
      {"hostile length", Write("hostile.ulb", hostile), 0, "length"},
      {"missing file", (dir_ / "none.ulb").string(), 0, "not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DumpRun r = Dump(Quote(c.path));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.lines.size(), c.lines);
    EXPECT_NE(r.err.find("ulbdump: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Wrong usage exits with 2, apart from the 1 of an unreadable file: no path, a stop kind that is
  // not a number, or two paths.
  EXPECT_EQ(Dump("").exitCode, 2);
  EXPECT_EQ(Dump("--stop zzz " + Quote(kFixture)).exitCode, 2);
  EXPECT_EQ(Dump("a b").exitCode, 2);
}
