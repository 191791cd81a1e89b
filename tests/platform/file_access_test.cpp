// Reading and replacing whole files when the names on disk may be hostile: FIFOs, devices,
// folders, huge files, symbolic links, a planted temporary name, a full disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "FileSizeLimit.h"
#include "ReadFile.h"
#include "ReplaceFile.h"
#include "TempDir.h"

using namespace platform;

namespace {

struct ReadRow {
  const char* name;
  std::function<std::string(TempDir&)> lay;  // lays the file out, answers its path
  ReadFailure failure;
  const char* messagePart;
};

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheLimit) {
  const std::vector<ReadRow> rows = {
      {"regular file with NUL bytes", [](TempDir& d) { return d.Write("a.apas", std::string("ab\0cd", 5)); },
       ReadFailure::None, ""},
      {"missing", [](TempDir& d) { return d / "none.apas"; }, ReadFailure::Missing, "was not found"},
      {"FIFO without a writer",
       [](TempDir& d) {
         const std::string p = d / "p.app";
         ::mkfifo(p.c_str(), 0600);
         return p;
       },
       ReadFailure::NotRegular, "is not a regular file"},
      {"endless device", [](TempDir&) { return std::string("/dev/zero"); }, ReadFailure::NotRegular,
       "is not a regular file"},
      {"folder", [](TempDir& d) { return d.Path(); }, ReadFailure::NotRegular, "is not a regular file"},
      {"link to a FIFO",
       [](TempDir& d) {
         ::mkfifo((d / "fifo").c_str(), 0600);
         std::filesystem::create_symlink(d / "fifo", d / "link.apas");
         return d / "link.apas";
       },
       ReadFailure::NotRegular, "is not a regular file"},
      {"one byte past the limit", [](TempDir& d) { return d.Write("big.hex", std::string(17, 'x')); },
       ReadFailure::TooLarge, "is larger than 16 bytes"},
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = row.lay(dir);
    std::string bytes = "stale";
    const auto start = std::chrono::steady_clock::now();
    const ReadResult r = ReadRegularFile(path, bytes, 16);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.Failure, row.failure);
    if (row.failure == ReadFailure::None) {
      EXPECT_EQ(bytes, std::string("ab\0cd", 5));  // every byte, NULs included
    } else {
      EXPECT_TRUE(bytes.empty());
      EXPECT_NE(r.Message(path).find(row.messagePart), std::string::npos) << r.Message(path);
      EXPECT_NE(r.Message(path).find(path), std::string::npos);
    }
  }
}

TEST(ReadRegularFile, AFileOfExactlyTheLimitIsRead) {
  TempDir dir;
  std::string bytes, error;
  EXPECT_TRUE(ReadRegularFile(dir.Write("a", std::string(16, 'y')), bytes, error, 16)) << error;
  EXPECT_EQ(bytes, std::string(16, 'y'));
  EXPECT_TRUE(error.empty());
}

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.Write("p.hex", "old");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(ReplaceFileContents(path, std::string("new\0x", 5)));
  EXPECT_EQ(dir.Read("p.hex"), std::string("new\0x", 5));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"p.hex"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A planted "<name>.tmp" link (the fixed temporary name of old) and a link at the target's
// name both stay away from the file they point at.
TEST(ReplaceFile, NeverWritesThroughAPlantedLink) {
  TempDir dir;
  const std::string victim = dir.Write("victim.txt", "victim");
  std::filesystem::create_directories(dir / "proj");
  std::filesystem::create_symlink("../victim.txt", dir / "proj/p.hex.tmp");
  std::filesystem::create_symlink("../victim.txt", dir / "proj/p.eed");
  ASSERT_TRUE(ReplaceFileContents(dir / "proj/p.hex", "hex"));
  ASSERT_TRUE(ReplaceFileContents(dir / "proj/p.eed", "eed"));
  EXPECT_EQ(dir.Read("victim.txt"), "victim");
  EXPECT_EQ(dir.Read("proj/p.hex"), "hex");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "proj/p.eed"));
  EXPECT_EQ(dir.Read("proj/p.eed"), "eed");
}

TEST(ReplaceFile, WritesThroughALinkOnlyWhenAskedTo) {
  TempDir dir;
  dir.Write("real.ini", "old");
  std::filesystem::create_symlink(dir / "real.ini", dir / "link.ini");
  ASSERT_TRUE(ReplaceFileContents(dir / "link.ini", "new", nullptr, LinkHandling::WriteThrough));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
  EXPECT_EQ(dir.Read("real.ini"), "new");
}

// A full disk (a file-size limit stands in for it), a producer that gives up, a folder at
// the name: the old file stays whole and no temporary is left behind.
TEST(ReplaceFile, AFailureLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string old(880, 'o');
  const std::string path = dir.Write("p.eed", old);
  int err = 0;
  {
    ScopedFileSizeLimit full(200);
    EXPECT_FALSE(ReplaceFileContents(path, std::string(880, 'n'), &err));
  }
  EXPECT_EQ(err, EFBIG);
  EXPECT_NE(WriteFailureText(path, err).find(path), std::string::npos);
  EXPECT_EQ(dir.Read("p.eed"), old);
  EXPECT_FALSE(ReplaceFileWith(path, [](const WriteSink& w) { return w("half") && false; }, &err));
  EXPECT_EQ(err, EIO);
  EXPECT_EQ(dir.Read("p.eed"), old);
  std::filesystem::create_directories(dir / "folder.hex");
  EXPECT_FALSE(ReplaceFileContents(dir / "folder.hex", "x", &err));
  EXPECT_EQ(err, EISDIR);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"folder.hex", "p.eed"}));
}

TEST(ReplaceFile, TemporaryNamesAreNotReused) {
  // Two writers of one name at once each get their own temporary; the last rename wins whole.
  TempDir dir;
  const std::string path = dir / "a.txt";
  bool inner = false;
  ASSERT_TRUE(ReplaceFileWith(path, [&](const WriteSink& w) {
    inner = ReplaceFileContents(path, "inner");
    return w("outer");
  }));
  EXPECT_TRUE(inner);
  EXPECT_EQ(dir.Read("a.txt"), "outer");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"a.txt"});
}

// Any name the folder can hold can be written: the temporary name is short whatever the
// target's (a name of 255 bytes, the system's limit, once failed with "File name too long"),
// and it starts with the target's name, cut between characters.
TEST(ReplaceFile, NamesUpToTheSystemsLimitAreWritten) {
  const std::string twoByte = "\xc3\xa4";  // "a" with diaeresis in UTF-8
  struct Row {
    const char* what;
    std::string name;
  };
  const std::vector<Row> rows = {
      {"250 letters and an extension", std::string(250, 'p') + ".avrs"},
      {"255 letters", std::string(255, 'q')},
      {"two-byte characters up to 254 bytes", [&] {
         std::string n = "r";
         while (n.size() + 2 <= 254) n += twoByte;
         return n;
       }()},
      {"a short name", "p.hex"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    std::vector<std::string> during;
    int err = 0;
    ASSERT_TRUE(ReplaceFileWith(dir / row.name, [&](const WriteSink& w) {
      during = Names(dir);
      return w("whole");
    }, &err)) << WriteFailureText(row.name, err);
    EXPECT_EQ(dir.Read(row.name), "whole");
    EXPECT_EQ(Names(dir), std::vector<std::string>{row.name});
    ASSERT_EQ(during.size(), 1u);
    const std::string& tmp = during[0];
    EXPECT_LE(tmp.size(), 50u) << tmp;
    const std::string stem = tmp.substr(0, tmp.find(".tmp-"));
    EXPECT_EQ(row.name.compare(0, stem.size(), stem), 0) << tmp;
    EXPECT_TRUE(stem.size() == row.name.size() || (static_cast<unsigned char>(row.name[stem.size()]) & 0xC0) != 0x80)
        << "cut inside a character: " << tmp;
  }
}

}  // namespace
