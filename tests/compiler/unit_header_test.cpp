// The head of a compiled-unit file read without the rest: what a compile writes, and files
// that are damaged, foreign, cut short or undated (a clear answer, never a crash).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "DosDateTime.h"
#include "UnitHeader.h"
#include "front_test_support.h"
#include "UnitFreshness.h"
#include "unULBFile.h"

using front::Workspace;

namespace {

// The first records of a unit file as the compiler lays it out: date and fingerprint, a call
// edge, names, clock.
void AddHeadStart(TULBFile& f, const std::string& clock) {
  TULBStructure* date = f.Add(rkSourceDate);
  date->Ints[1] = 0x5A2B1C0D;
  date->Strs[0] = "0123456789abcdef";
  f.Add(rkCallEdge)->Strs[0] = "main";
  f.Add(rkSourceName)->Strs[0] = "u.apas";
  f.Add(rkDevice)->Strs[0] = "ATmega16";
  f.Add(rkClock)->Strs[1] = clock;
}

// A whole unit file: the head's start, uses, routines, the clock again.
std::string UnitBytes(int uses, const std::string& clock = "8") {
  TULBFile f;
  AddHeadStart(f, clock);
  for (int i = 0; i < uses; ++i) {
    TULBStructure* u = f.Add(rkUses);
    u->Strs[0] = "unit" + std::to_string(i);
    u->Strs[1] = "fp" + std::to_string(i);
  }
  f.Add(rkRoutine)->Strs[0] = "main";
  f.Add(rkRoutineStart)->Strs[0] = "main";
  f.Add(rkInstruction)->Strs[0] = "RET";
  f.Add(rkUses)->Strs[0] = "AfterTheFirstRoutine";
  f.Add(rkRoutineEnd);
  f.Add(rkClock)->Strs[1] = clock;
  return f.SaveToBuffer();
}

}  // namespace

TEST(UnitHeader, ReadsWhatACompileWrote) {
  Workspace ws("unithead");
  ws.Write("ua.apas", "unit ua;\nvar av: byte;\nimplementation\nprocedure AInit;\nbegin\n  av := 1;\nend;\nend.\n");
  ws.Write("ub.apas", "unit ub;\nuses ua;\nvar bv: byte;\nend.\n");
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses ub;\nbegin end.", false, 8), 0) << ws.AllErrors();
  TUnitHeader head;
  std::string error;
  ASSERT_TRUE(ReadUnitHeader(ws.Path("ub.ulb"), head, error)) << error;
  EXPECT_EQ(head.SourceDate, platform::FileAgeDos(ws.Path("ub.apas")));
  EXPECT_EQ(head.Fingerprint, ReadUnitFingerprint(ws.Path("ub.ulb")));
  EXPECT_FALSE(head.Fingerprint.empty());
  EXPECT_EQ(head.Clock, ReadUnitClock(ws.Path("ub.ulb")));
  ASSERT_EQ(head.Uses.size(), 1u);
  EXPECT_EQ(head.Uses[0].Name, "ua");
  EXPECT_EQ(head.Uses[0].Fingerprint, ReadUnitFingerprint(ws.Path("ua.ulb")));
  EXPECT_FALSE(UnitHeadIsStale(ws.Path("ub.apas")));
  EXPECT_FALSE(UnitHeadIsStale(ws.Path("main1.apas")));
  std::vector<TUnitHeader::Use> uses;
  ASSERT_TRUE(ReadUnitUses(ws.Path("main1.ulb"), uses));
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].Name, "ub");
}

// A head longer than the first chunk read is read on until the first routine; what stands
// after it is never taken for the head.
TEST(UnitHeader, LongHeadsAndWhatFollowsThem) {
  for (int uses : {0, 3, 400}) {
    SCOPED_TRACE(uses);
    TUnitHeader head;
    std::string error;
    ASSERT_TRUE(ParseUnitHeader(UnitBytes(uses), head, error)) << error;
    EXPECT_EQ(head.SourceDate, 0x5A2B1C0D);
    EXPECT_EQ(head.Fingerprint, "0123456789abcdef");
    EXPECT_EQ(head.Clock, "8");
    ASSERT_EQ(head.Uses.size(), static_cast<std::size_t>(uses));
    if (uses) {
      EXPECT_EQ(head.Uses.back().Fingerprint, "fp" + std::to_string(uses - 1));
    }
  }
}

TEST(UnitHeader, RefusesDamagedForeignCutAndUndatedFiles) {
  const std::string whole = UnitBytes(3);
  TUnitHeader head;
  std::string error;

  // Cut anywhere: never whole, never a crash.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    error.clear();
    EXPECT_FALSE(ParseUnitHeader(whole.substr(0, n), head, error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // a word of the answer
  };
  std::string hostileLength = whole;
  // The source-date record's first string length (after "ULB", header and seven integers).
  hostileLength.replace(3 + 4 + 28, 4, std::string("\xff\xff\xff\x7f", 4));
  std::string undated;
  {
    TULBFile f;
    f.Add(rkSourceName)->Strs[0] = "u.apas";
    f.Add(rkClock)->Strs[1] = "8";
    f.Add(rkRoutineStart);
    f.Add(rkClock)->Strs[1] = "8";
    undated = f.SaveToBuffer();
  }
  std::string noClock;
  {
    TULBFile f;
    f.Add(rkSourceDate)->Ints[1] = 1;
    f.Add(rkRoutineStart);
    noClock = f.SaveToBuffer();
  }
  // The closing clock's text "8" becomes "9", in a file written so (its check matches) and in
  // the file as written (its check does not).
  std::string otherClock, changedClock = whole;
  {
    TULBFile f;
    ASSERT_EQ(f.LoadFromBuffer(whole), 0);
    UlbClock(*f.Last()).SetClockText("9");
    otherClock = f.SaveToBuffer();
    changedClock[changedClock.size() - kULBCheckSize - 4 - 20 - 1] = '9';
  }
  const Case cases[] = {
      {"empty", "", "ULB"},
      {"foreign", "program main;\nbegin end.\n", "ULB"},
      {"a hostile string length", hostileLength, "check"},
      {"undated", undated, "date"},
      {"without a clock", noClock, "clock"},
      {"another clock at its end", otherClock, "incomplete"},
      {"its clock changed after it was written", changedClock, "do not match"},
      {"bytes behind its check", whole + "x", "no check"},
      {"without its check", whole.substr(0, whole.size() - kULBCheckSize), "no check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    error.clear();
    EXPECT_FALSE(ParseUnitHeader(c.bytes, head, error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(UnitHeader, FilesThatAreMissingOrNoFilesAtAll) {
  Workspace ws("unithead_files");
  TUnitHeader head;
  std::string error;
  EXPECT_FALSE(ReadUnitHeader(ws.Path("nosuch.ulb"), head, error));
  EXPECT_EQ(error, "file not found");
  EXPECT_FALSE(ReadUnitHeader(ws.Dir(), head, error));  // a folder
  ws.Write("u.apas", "unit u; end.");
  EXPECT_TRUE(UnitHeadIsStale(ws.Path("u.apas"))) << "no compiled file";
  ws.Write("u.ulb", UnitBytes(1).substr(0, 40));
  EXPECT_TRUE(UnitHeadIsStale(ws.Path("u.apas"))) << "cut short";
  std::vector<TUnitHeader::Use> uses;
  ws.Write("v.ulb", UnitBytes(2).substr(0, UnitBytes(2).size() - 30));
  EXPECT_TRUE(ReadUnitUses(ws.Path("v.ulb"), uses)) << "uses come from the head, whatever the end";
  EXPECT_EQ(uses.size(), 2u);
}

namespace {

// Every answer a head read gives, as one text to compare.
std::string Answer(bool ok, const TUnitHeader& head, const std::string& error) {
  std::string s = (ok ? "ok " : "refused ") + error + " | " + std::to_string(head.SourceDate) + " " +
                  head.Fingerprint + " " + head.Clock;
  for (const TUnitHeader::Use& u : head.Uses) s += " " + u.Name + "=" + u.Fingerprint;
  return s;
}

std::string HeaderAnswer(const std::string& path) {
  TUnitHeader head;
  std::string error = "left over";
  const bool ok = ReadUnitHeader(path, head, error);
  return Answer(ok, head, error);
}

std::string UsesAnswer(const std::string& path) {
  std::vector<TUnitHeader::Use> uses{{"left", "over"}};
  const bool ok = ReadUnitUses(path, uses);
  TUnitHeader head;
  head.Uses = uses;
  return Answer(ok, head, "");
}

// A head whose record at offset 4092 has the header -1: the first chunk read then ends with
// what looks like the terminator. Headers are never interpreted, so the record is read like
// any other; the head goes on behind it.
std::string HeadAcrossTheFirstChunk() {
  TULBFile f;
  AddHeadStart(f, "8");
  TULBStructure* pad = f.Add(rkCallEdge);
  const std::size_t before = f.SavedSize() - 4;  // where the padding record's end lands
  pad->Strs[0] = std::string(4092 - before, 'x');
  TULBStructure* first = f.Add(rkUses);
  first->Id = -1;
  first->Strs[0] = "ua";
  first->Strs[1] = "fpa";
  TULBStructure* second = f.Add(rkUses);
  second->Strs[0] = "ub";
  second->Strs[1] = "fpb";
  f.Add(rkRoutineStart);
  f.Add(rkClock)->Strs[1] = "8";
  return f.SaveToBuffer();
}

}  // namespace

// A head read gives the same answer (the same fields, the same error) whether it reads the
// bytes, the file alone, or the file within a build: the first read there, a read of a head
// read before, and a read of a file the build holds whole. Within a build the file is opened
// once for all of them.
TEST(UnitHeader, TheSameAnswerHoweverTheHeadIsRead) {
  Workspace ws("unithead_ways");
  const std::string whole = UnitBytes(3);
  std::vector<std::pair<std::string, std::string>> files = {
      {"whole", whole},
      {"no uses", UnitBytes(0)},
      {"a head longer than the first chunk", UnitBytes(400)},
      {"a head across the first chunk's end", HeadAcrossTheFirstChunk()},
      {"foreign", "program main;\nbegin end.\n"},
      {"bytes behind the terminator", whole + "x"},
  };
  for (std::size_t n = 0; n < whole.size(); n += 7) files.push_back({"cut at " + std::to_string(n), whole.substr(0, n)});
  std::string negative = UnitBytes(400);
  // The length of a text far behind the first chunk.
  negative.replace(negative.find("unit300") - 4, 4, std::string("\xff\xff\xff\xff", 4));
  files.push_back({"a negative length in the second chunk", negative});

  const std::string path = ws.Path("h.ulb");
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    ws.Write("h.ulb", bytes);
    TUnitHeader parsed;
    std::string why;
    const bool parsedOk = ParseUnitHeader(bytes, parsed, why);
    const std::string expected = Answer(parsedOk, parsed, why);
    EXPECT_EQ(HeaderAnswer(path), expected);
    const std::string uses = UsesAnswer(path);

    const TULBFileCache::Scope build;
    EXPECT_EQ(HeaderAnswer(path), expected);
    EXPECT_EQ(UsesAnswer(path), uses);
    EXPECT_EQ(HeaderAnswer(path), expected) << "read again";
    const auto file = TULBFileCache::LoadShared(path);
    EXPECT_EQ(HeaderAnswer(path), expected) << "held whole";
    EXPECT_EQ(UsesAnswer(path), uses) << "held whole";
    TULBFile alone;
    EXPECT_EQ(alone.LoadFromFile(path) == 0, file != nullptr);
    if (file) {
      EXPECT_EQ(file->SaveToBuffer(), alone.SaveToBuffer()) << "the whole read goes on from the head read";
      EXPECT_EQ(file->ReadEnd(), alone.ReadEnd());
    }
    if (file && file->ReadEnd() == TULBReadEnd::Terminated) {
      // A file without a check gains one when it is written again.
      EXPECT_EQ(file->SavedSize(), bytes.size() + (file->Check() == TULBCheck::None ? kULBCheckSize : 0));
      EXPECT_EQ(TULBFileCache::ReadCount(path), 1u);
    }
  }

  TUnitHeader head;
  std::string error;
  ASSERT_TRUE(ParseUnitHeader(HeadAcrossTheFirstChunk(), head, error)) << error;
  EXPECT_EQ(head.Uses.size(), 2u);
}

// The end of a container's records as its file holds them before its check, whatever records
// its last bytes reach.
TEST(UnitHeader, SavedTailIsTheEndOfTheSavedBytes) {
  const std::string whole = UnitBytes(3);
  TULBFile f;
  ASSERT_EQ(f.LoadFromBuffer(whole), 0);
  EXPECT_EQ(f.SavedSize(), whole.size());
  const std::string records = whole.substr(0, whole.size() - kULBCheckSize);
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{61}, std::size_t{65},
                        std::size_t{200}, records.size() - 1, records.size(), records.size() + 10})
    EXPECT_EQ(f.SavedTail(n), records.substr(records.size() - std::min(n, records.size()))) << n;
  const TULBFile empty;
  EXPECT_EQ(empty.SavedTail(100), std::string("ULB\xff\xff\xff\xff", 7));
}

// Within a build, a file whose head was read and that is then written again is read anew:
// the head read's bytes never stand in for the new file.
TEST(UnitHeader, AFileWrittenAfterItsHeadWasReadIsReadAnew) {
  Workspace ws("unithead_rewritten");
  const std::string path = ws.Path("u.ulb");
  ws.Write("u.ulb", UnitBytes(1));
  const TULBFileCache::Scope build;
  TUnitHeader head;
  std::string error;
  ASSERT_TRUE(ReadUnitHeader(path, head, error)) << error;
  ASSERT_EQ(head.Uses.size(), 1u);
  TULBFile other;
  ASSERT_EQ(other.LoadFromBuffer(UnitBytes(2, "16")), 0);
  ASSERT_EQ(other.SaveToFile(path), 0);
  ASSERT_TRUE(ReadUnitHeader(path, head, error)) << error;
  EXPECT_EQ(head.Uses.size(), 2u);
  EXPECT_EQ(head.Clock, "16");
  const auto file = TULBFileCache::LoadShared(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->SaveToBuffer(), UnitBytes(2, "16"));
  EXPECT_EQ(TULBFileCache::ReadCount(path), 2u);
}

// A unit saved within a build is handed to the build as it would read back from its file:
// the same records, ended at the terminator, and its users and head reads take it from
// memory without opening the file.
TEST(UnitHeader, ASavedUnitIsHandedOverAsItsFileReadsBack) {
  Workspace ws("unithead_handover");
  ws.Write("ua.apas",
           "unit ua;\nconst greeting = 'hello';\nvar av: byte;\n  aw: array[0..3] of word;\nimplementation\n"
           "procedure AInit;\nbegin\n  av := 1;\n  aw[2] := 7;\nend;\nend.\n");
  const TULBFileCache::Scope build;
  ASSERT_EQ(ws.Compile("ua.apas", true, 8), 0) << ws.AllErrors();
  const std::string path = ws.Path("ua.ulb");
  const auto held = TULBFileCache::Held(path);
  ASSERT_TRUE(held);
  TULBFile read;
  ASSERT_EQ(read.LoadFromFile(path), 0);
  EXPECT_EQ(held->ReadEnd(), TULBReadEnd::Terminated);
  ASSERT_EQ(held->Count(), read.Count());
  for (std::size_t i = 0; i < read.Count(); ++i) {
    EXPECT_EQ(ULBRecordToText((*held)[i]), ULBRecordToText(read[i])) << i;
    EXPECT_EQ((*held)[i].Id, read[i].Id) << i;
  }
  TUnitHeader head;
  std::string error;
  ASSERT_TRUE(ReadUnitHeader(path, head, error)) << error;
  EXPECT_EQ(Answer(true, head, error), [&] {
    TUnitHeader parsed;
    std::string why;
    const bool ok = ParseUnitHeader(read.SaveToBuffer(), parsed, why);
    return Answer(ok, parsed, why);
  }());

  ws.ClearMessages();
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses ua;\nbegin\n  AInit;\nend.", false, 8), 0)
      << ws.AllErrors();
  EXPECT_EQ(TULBFileCache::ReadCount(path), 0u) << "never read back";
}

// A build keeps the files whose heads it read open for the whole read that follows, but never
// more than a few dozen at once, and closes every one when it ends; a file it let go of is
// read again like any other.
TEST(UnitHeader, ABuildKeepsFewFilesOpenAndClosesThemAll) {
  Workspace ws("unithead_many");
  const auto openFiles = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  constexpr int kFiles = 100;
  for (int i = 0; i < kFiles; ++i) ws.Write("u" + std::to_string(i) + ".ulb", UnitBytes(i % 5));
  const std::size_t before = openFiles();
  {
    const TULBFileCache::Scope build;
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < kFiles; ++i) {
        TUnitHeader head;
        std::string error;
        ASSERT_TRUE(ReadUnitHeader(ws.Path("u" + std::to_string(i) + ".ulb"), head, error)) << i << " " << error;
        EXPECT_EQ(head.Uses.size(), static_cast<std::size_t>(i % 5));
      }
    EXPECT_LE(openFiles(), before + 64);
    EXPECT_GT(openFiles(), before);
    for (int i = 0; i < kFiles; ++i) {
      const auto file = TULBFileCache::LoadShared(ws.Path("u" + std::to_string(i) + ".ulb"));
      ASSERT_TRUE(file);
      EXPECT_EQ(file->SaveToBuffer(), UnitBytes(i % 5));
    }
    EXPECT_EQ(openFiles(), before) << "a file read whole is closed";
    TUnitHeader head;
    std::string error;
    ASSERT_TRUE(ReadUnitHeader(ws.Path("u99.ulb"), head, error));
  }
  EXPECT_EQ(openFiles(), before);
}

// The front of a file read in pieces of any size gives the records, the read end and the
// reason a read of the whole file without its check gives: whole, cut, damaged and foreign
// files (the check is for the readers that believe what they read to test: ReadUnitHeader).
TEST(UnitHeader, AFrontReadInPiecesReadsAsTheWholeFile) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 600; ++round) {
    std::string bytes = UnitBytes(static_cast<int>(random() % 4 == 0 ? random() % 300 : random() % 4));
    switch (random() % 4) {
      case 1: bytes.resize(random() % (bytes.size() + 1)); break;
      case 2:
        for (int k = 0; k < 3; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
        break;
      case 3: {
        const std::size_t at = random() % (bytes.size() - 3);
        bytes.replace(at, 4, std::string("\xff\xff\xff\xff", 4));
        break;
      }
      default: break;
    }
    SCOPED_TRACE(round);
    TULBFile whole;
    whole.StopKindA = rkRoutineStart;
    TULBCheck check;
    std::size_t body = 0;
    std::string why;
    TestULBCheck(bytes, check, body, why);
    whole.LoadFromBuffer(std::string_view(bytes).substr(0, body));
    TULBFrontReader reader(rkRoutineStart);
    std::size_t n = 0;
    bool done = false;
    while (!done) {
      n = std::min(bytes.size(), n + 1 + random() % 300);
      done = reader.Feed(std::string_view(bytes).substr(0, n), bytes.size());
      ASSERT_TRUE(done || n < bytes.size());
    }
    const TULBFile& front = reader.File();
    ASSERT_EQ(front.Count(), whole.Count());
    for (std::size_t i = 0; i < whole.Count(); ++i) ASSERT_EQ(ULBRecordToText(front[i]), ULBRecordToText(whole[i]));
    EXPECT_EQ(front.ReadEnd(), whole.ReadEnd());
    EXPECT_EQ(front.LastError(), whole.LastError());
  }
}
