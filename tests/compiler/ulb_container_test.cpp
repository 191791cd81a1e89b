// The compiled-unit container: byte-exact reading and writing against a file laid out by hand,
// the reader's early-stop options, and files that are cut short, hostile or not containers.
#include "unULBFile.h"
#include "unMessages.h"
#include "utils_test_support.h"

#include "DosDateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>


namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::string& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
}

// A unit file as written before files carried a check, and the same file with its check
// (tests/fixtures/ulb/make_fixtures.py writes both, the check with zlib's CRC-32).
std::string FixturePath() { return std::string(KESTREL_FIXTURES_DIR) + "/ulb/unit.ulb"; }
std::string CheckedFixturePath() { return std::string(KESTREL_FIXTURES_DIR) + "/ulb/checked.ulb"; }

std::string Le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

// The fixture's records, as tests/fixtures/ulb/make_fixtures.py lays them out.
struct Expected {
  int32_t id;
  std::array<int32_t, 7> ints;
  std::array<std::string, 7> strs;
};

const std::vector<Expected>& FixtureRecords() {
  static const std::vector<Expected> r = {
      {0, {1000, 0x5A2B6C31, 0, 0, 0, 0, 0}, {}},
      {0, {1001, 0, 0, 0, 0, 0, 0}, {"blink.apas"}},
      {0, {1003, 0, 0, 0, 0, 0, 0}, {"ATmega8"}},
      {0, {1002, 0, 0, 0, 0, 0, 1}, {"", "7.3728"}},
      {0, {4000, 0, 0, 0, 0, 0, 0}, {"delays"}},
      {0, {2000, 20, (12 << 16) | 3, 0, 4, 0, -1}, {"Toggle", "blink.apas", "blink_toggle"}},
      {7,
       {2001, 21, (5 << 16) | 5, 1, 12, 0, -1},
       {"blink_main_global_led", "blink.apas", "blink_main_global_led", "0", "VLTL", "1", "Led"}},
      {-1, {200, 0, 0, 0, 0, 0, 0}, {"blink_toggle", std::string("\0\xff\xe9\"\\", 5)}},
      {0, {1002, 0, 0, 0, 0, 0, 1}, {"", "7.3728"}},
  };
  return r;
}

// Offsets of every record in the fixture, and the end of its integers (header + 7 ints).
struct Span {
  std::size_t start, intsEnd, end;
};

std::vector<Span> FixtureSpans() {
  std::vector<Span> spans;
  std::size_t at = 3;
  for (const Expected& e : FixtureRecords()) {
    Span s{at, at + 32, at + 32};
    for (const std::string& str : e.strs) s.end += 4 + str.size();
    spans.push_back(s);
    at = s.end;
  }
  return spans;
}

void ExpectRecord(const TULBStructure& got, const Expected& want, std::size_t index) {
  SCOPED_TRACE("record " + std::to_string(index));
  EXPECT_EQ(got.Ints, want.ints);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(got.Strs[i], want.strs[i]) << "Strs[" << i << "]";
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
  std::sort(n.begin(), n.end());
  return n;
}

}  // namespace

TEST(UlbContainer, ReadsTheHandWrittenFixtureRecordByRecord) {
  for (const std::string& path : {FixturePath(), CheckedFixturePath()}) {
    SCOPED_TRACE(path);
    TULBFile f;
    ASSERT_EQ(f.LoadFromFile(path), 0) << f.LastError();
    EXPECT_EQ(f.ReadEnd(), TULBReadEnd::Terminated);
    EXPECT_EQ(f.LastError(), "");
    EXPECT_EQ(f.Check(), path == FixturePath() ? TULBCheck::None : TULBCheck::Matched);
    const auto& want = FixtureRecords();
    ASSERT_EQ(f.Count(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ExpectRecord(f[i], want[i], i);
  }
}

// A file read and written again is the same file with its check; one written before checks
// gains one.
TEST(UlbContainer, RoundTripIsByteExactThroughBufferAndFile) {
  const std::string original = ReadBytes(CheckedFixturePath());
  for (const std::string& path : {CheckedFixturePath(), FixturePath()}) {
    SCOPED_TRACE(path);
    TULBFile f;
    ASSERT_EQ(f.LoadFromFile(path), 0);
    // The header of each record is kept, so a read-and-write copy is the same file.
    EXPECT_EQ(f[6].Id, 7);
    EXPECT_EQ(f[7].Id, -1);
    EXPECT_EQ(f.SaveToBuffer(), original);

    testsupport::TempDir dir("ulb");
    const std::string out = (dir.path / "copy.ulb").string();
    ASSERT_EQ(f.SaveToFile(out), 0) << f.LastError();
    EXPECT_EQ(ReadBytes(out), original);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"copy.ulb"});  // no temporary left behind
  }
}

TEST(UlbContainer, WriterBuildsTheFixtureBytesFromRecordsMadeInMemory) {
  TULBFile f;
  for (const Expected& e : FixtureRecords()) {
    TULBStructure* r = f.Add(e.ints[0]);
    r->Id = e.id;
    r->Ints = e.ints;
    for (std::size_t i = 0; i < 7; ++i) r->Strs[i] = e.strs[i];
  }
  EXPECT_EQ(f.SaveToBuffer(), ReadBytes(CheckedFixturePath()));
  EXPECT_EQ(f.SavedSize(), ReadBytes(CheckedFixturePath()).size());
}

// The check at a file's end: a file is believed whole only as it was written. Any one byte
// changed, any cut, any bytes added, and another version of the check are refused or read as a
// file without a check, never as a checked one; a file without a check still reads.
TEST(UlbContainer, TheCheckTellsAFileAsWrittenFromAnyOther) {
  EXPECT_EQ(ULBCrc32("123456789"), 0xCBF43926u);  // the CRC-32 check value
  EXPECT_EQ(ULBCrc32("56789", ULBCrc32("1234")), 0xCBF43926u);
  const std::string good = ReadBytes(CheckedFixturePath());
  const auto checked = [](const std::string& bytes) {
    TULBFile f;
    return f.LoadFromBuffer(bytes) == 0 && f.Check() == TULBCheck::Matched;
  };
  ASSERT_TRUE(checked(good));
  for (std::size_t at = 0; at < good.size(); ++at)
    for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
      std::string b = good;
      b[at] = static_cast<char>(b[at] ^ flip);
      TULBFile f;
      const int r = f.LoadFromBuffer(b);
      ASSERT_FALSE(r == 0 && f.Check() == TULBCheck::Matched) << at;
      // Only a change in the check's own mark leaves a file that reads (as one without a
      // check); anywhere else the whole file is refused, with no record.
      if (at < good.size() - kULBCheckSize || at >= good.size() - kULBCheckSize + 4) {
        EXPECT_EQ(r, 1) << at;
        EXPECT_TRUE(f.Empty()) << at;
        EXPECT_NE(f.LastError().find("do not match"), std::string::npos) << at << f.LastError();
      }
    }
  for (std::size_t cut = 0; cut < good.size(); ++cut) ASSERT_FALSE(checked(good.substr(0, cut))) << cut;
  for (const std::string& more : {std::string(1, '\0'), std::string("x"), std::string(100, 'U'), good})
    EXPECT_FALSE(checked(good + more)) << more.size();

  // Another version of the check, its CRC right for it: refused, saying so.
  std::string other = good;
  other.replace(other.size() - 8, 4, Le32(2));
  other.replace(other.size() - 4, 4, Le32(static_cast<int32_t>(ULBCrc32(std::string_view(other).substr(0, other.size() - 4)))));
  TULBFile f;
  EXPECT_EQ(f.LoadFromBuffer(other), 1);
  EXPECT_TRUE(f.Empty());
  EXPECT_NE(f.LastError().find("version 2"), std::string::npos) << f.LastError();

  // Without its check the file reads as one written before checks.
  TULBFile old;
  EXPECT_EQ(old.LoadFromBuffer(good.substr(0, good.size() - kULBCheckSize)), 0);
  EXPECT_EQ(old.Check(), TULBCheck::None);
  EXPECT_EQ(old.ReadEnd(), TULBReadEnd::Terminated);
  EXPECT_EQ(old.Count(), FixtureRecords().size());
}

TEST(UlbContainer, EmptyContainerAndEmptyStrings) {
  TULBFile empty;
  const std::string bytes = empty.SaveToBuffer();
  // The magic, the terminator and the check: "ULBC", version 1 and the CRC-32 of the bytes
  // before it (zlib.crc32 gives 0x23682EC6).
  EXPECT_EQ(bytes, std::string("ULB\xff\xff\xff\xffULBC\x01\0\0\0\xc6\x2e\x68\x23", 19));
  TULBFile back;
  back.Add(rkUses);  // replaced by the read
  EXPECT_EQ(back.LoadFromBuffer(bytes), 0);
  EXPECT_TRUE(back.Empty());
  EXPECT_EQ(back.ReadEnd(), TULBReadEnd::Terminated);
  EXPECT_EQ(back.Check(), TULBCheck::Matched);

  // One record with all strings empty: 3 + 4 + 28 + 7*4 + 4 bytes, every length a zero, and
  // the check.
  TULBFile one;
  one.Add(rkRoutineEnd);
  const std::string b1 = one.SaveToBuffer();
  ASSERT_EQ(b1.size(), 3u + 4 + 28 + 28 + 4 + kULBCheckSize);
  EXPECT_EQ(b1.substr(7, 4), Le32(rkRoutineEnd));
  EXPECT_EQ(b1.substr(35, 28), std::string(28, '\0'));
  ASSERT_EQ(back.LoadFromBuffer(b1), 0);
  ASSERT_EQ(back.Count(), 1u);
  for (const TULBString& s : back[0].Strs) EXPECT_TRUE(s.empty());
}

TEST(UlbContainer, NewRecordsAndAssign) {
  TULBStructure a;
  EXPECT_EQ(a.Id, 0);
  for (int32_t v : a.Ints) EXPECT_EQ(v, 0);
  TULBStructure b(rkVariable);
  b.Id = 55;
  b.Ints[6] = -1;
  b.Strs[4] = "VLTL";
  a.Id = 9;
  a.Assign(b);
  EXPECT_EQ(a.Id, 9);  // Assign copies the fields, not the header
  EXPECT_EQ(a.Ints, b.Ints);
  EXPECT_EQ(a.Strs, b.Strs);

  TULBFile f;
  EXPECT_FALSE(f.FirstRecordOnly);
  EXPECT_EQ(f.StopKindA, -255);
  EXPECT_EQ(f.StopKindB, -255);
}

TEST(UlbContainer, EarlyStopOptions) {
  struct Case {
    const char* name;
    bool first;
    int32_t stopA, stopB;
    std::size_t count;
    TULBReadEnd end;
  };
  const Case cases[] = {
      {"defaults read everything", false, -255, -255, 9, TULBReadEnd::Terminated},
      {"first record only", true, -255, -255, 1, TULBReadEnd::Stopped},
      {"stop kind A at the first routine start", false, rkRoutineStart, -255, 8, TULBReadEnd::Stopped},
      {"stop kind B at the first routine start", false, -255, rkRoutineStart, 8, TULBReadEnd::Stopped},
      {"stop at the first of two clock records", false, rkClock, -255, 4, TULBReadEnd::Stopped},
      {"either stop kind, whichever comes first", false, rkRoutineStart, rkUses, 5, TULBReadEnd::Stopped},
      {"a stop kind that is absent reads everything", false, rkLabel, rkStackInfo, 9, TULBReadEnd::Terminated},
      {"the last record's kind stops at the end", false, -255, rkVariable, 7, TULBReadEnd::Stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TULBFile f;
    f.FirstRecordOnly = c.first;
    f.StopKindA = c.stopA;
    f.StopKindB = c.stopB;
    ASSERT_EQ(f.LoadFromFile(FixturePath()), 0);
    EXPECT_EQ(f.Count(), c.count);
    EXPECT_EQ(f.ReadEnd(), c.end);
    for (std::size_t i = 0; i < f.Count(); ++i) ExpectRecord(f[i], FixtureRecords()[i], i);
  }
}

TEST(UlbContainer, HeadersAreNotInterpreted) {
  std::string bytes = ReadBytes(FixturePath());
  std::mt19937 rng(7);
  for (const Span& s : FixtureSpans()) {
    const std::string h = Le32(static_cast<int32_t>(rng()));
    bytes.replace(s.start, 4, h);
  }
  bytes.replace(FixtureSpans()[2].start, 4, Le32(-1));  // even -1 in the middle is a header
  TULBFile f;
  ASSERT_EQ(f.LoadFromBuffer(bytes), 0);
  ASSERT_EQ(f.Count(), FixtureRecords().size());
  for (std::size_t i = 0; i < f.Count(); ++i) ExpectRecord(f[i], FixtureRecords()[i], i);
}

// Every possible cut of the fixture: inside the magic the file is no container; inside a
// record's header or integers that record is lost and the rest reads with result 0; inside
// its strings the record is lost and the result is 1; the records before always stay.
TEST(UlbContainer, EveryTruncationEndsCleanly) {
  const std::string bytes = ReadBytes(FixturePath());
  const std::vector<Span> spans = FixtureSpans();
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TULBFile f;
    const int result = f.LoadFromBuffer(std::string_view(bytes).substr(0, cut));
    if (cut < 3) {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(f.Empty());
      continue;
    }
    std::size_t whole = 0;
    bool inStrings = false;
    for (const Span& s : spans) {
      if (cut >= s.end) {
        ++whole;
      } else {
        inStrings = cut > s.intsEnd;
        // A cut right after the seven integers still loses the record: its strings are missing.
        if (cut == s.intsEnd) inStrings = true;
        break;
      }
    }
    ASSERT_EQ(f.Count(), whole);
    for (std::size_t i = 0; i < whole; ++i) ExpectRecord(f[i], FixtureRecords()[i], i);
    if (whole == spans.size()) {
      // Only the terminator is missing or cut: every record is there.
      EXPECT_EQ(result, 0);
      EXPECT_EQ(f.ReadEnd(), TULBReadEnd::CutShort);
    } else if (inStrings) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(f.ReadEnd(), TULBReadEnd::Failed);
      EXPECT_NE(f.LastError(), "");
    } else {
      EXPECT_EQ(result, 0);
      // A record whose header happens to be -1, cut right behind it, looks like the end.
      const bool looksTerminated = cut == spans[whole].start + 4 && FixtureRecords()[whole].id == -1;
      EXPECT_EQ(f.ReadEnd(), looksTerminated ? TULBReadEnd::Terminated : TULBReadEnd::CutShort);
    }
  }
}

TEST(UlbContainer, CutInTheFourthIntegerOfTheLastRecordLosesOnlyThatRecord) {
  const std::string bytes = ReadBytes(FixturePath());
  const Span last = FixtureSpans().back();
  // header + Ints[0..2] + two bytes of Ints[3]
  const std::size_t cut = last.start + 4 + 12 + 2;
  testsupport::TempDir dir("ulb");
  const fs::path p = dir.path / "cut.ulb";
  WriteBytes(p, bytes.substr(0, cut));
  TULBFile f;
  EXPECT_EQ(f.LoadFromFile(p.string()), 0);
  EXPECT_EQ(f.Count(), FixtureRecords().size() - 1);
}

TEST(UlbContainer, HostileStringLengths) {
  const std::string bytes = ReadBytes(FixturePath());
  const Span victim = FixtureSpans()[6];  // the variable record; strings start at intsEnd
  struct Case {
    const char* name;
    int32_t length;
  };
  const Case cases[] = {
      {"negative", -1},
      {"most negative", INT32_MIN},
      {"largest", INT32_MAX},
      {"one more than the bytes left", static_cast<int32_t>(bytes.size() - victim.intsEnd - 4 + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string hostile = bytes;
    hostile.replace(victim.intsEnd, 4, Le32(c.length));
    TULBFile f;
    EXPECT_EQ(f.LoadFromBuffer(hostile), 1);
    EXPECT_EQ(f.Count(), 6u);  // the records before the damaged one stay
    EXPECT_EQ(f.ReadEnd(), TULBReadEnd::Failed);
    EXPECT_NE(f.LastError().find("length"), std::string::npos) << f.LastError();
  }
  // A length that uses exactly the bytes left is honoured: the record reads, the file then
  // ends among the next record's strings.
  std::string exact = bytes;
  const auto left = static_cast<int32_t>(bytes.size() - victim.intsEnd - 4);
  exact.replace(victim.intsEnd, 4, Le32(left));
  TULBFile g;
  EXPECT_EQ(g.LoadFromBuffer(exact), 1);
  EXPECT_EQ(g.Count(), 6u);
}

TEST(UlbContainer, WrongMagicGivesAnEmptyListEvenWhenTheRestIsWellFormed) {
  const std::string good = ReadBytes(FixturePath());
  for (const char* magic : {"ULX", "ulb", "XLB", "\0LB"}) {
    SCOPED_TRACE(magic);
    std::string bad = good;
    bad.replace(0, 3, std::string(magic, 3));
    TULBFile f;
    f.Add(rkUses);
    EXPECT_EQ(f.LoadFromBuffer(bad), 1);
    EXPECT_TRUE(f.Empty());
  }
  TULBFile f;
  EXPECT_EQ(f.LoadFromBuffer(""), 1);
  EXPECT_EQ(f.LoadFromBuffer("UL"), 1);
  // The bare magic without records or terminator is a container with no records.
  EXPECT_EQ(f.LoadFromBuffer("ULB"), 0);
  EXPECT_TRUE(f.Empty());
}

TEST(UlbContainer, MissingFileOrFolderLeavesTheRecordsAlone) {
  testsupport::TempDir dir("ulb");
  for (const std::string& path : {(dir.path / "none.ulb").string(), dir.path.string(), std::string()}) {
    SCOPED_TRACE(path);
    TULBFile f;
    f.Add(rkUses)->Strs[0] = "kept";
    EXPECT_EQ(f.LoadFromFile(path), 1);
    ASSERT_EQ(f.Count(), 1u);
    EXPECT_EQ(f[0].Strs[0], "kept");
  }
}

TEST(UlbContainer, AFailedSaveKeepsThePreviousFile) {
  testsupport::TempDir dir("ulb");
  const fs::path target = dir.path / "unit.ulb";
  TULBFile first;
  first.Add(rkSourceDate)->Ints[1] = 1234;
  ASSERT_EQ(first.SaveToFile(target.string()), 0);
  const std::string before = ReadBytes(target);

  // A save whose target cannot be replaced (a folder stands there) fails, leaves no
  // temporary file and does not touch anything else.
  const fs::path blocked = dir.path / "blocked.ulb";
  fs::create_directory(blocked);
  TULBFile second;
  second.Add(rkSourceDate);
  EXPECT_EQ(second.SaveToFile(blocked.string()), 1);
  EXPECT_NE(second.LastError(), "");
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"blocked.ulb", "unit.ulb"}));

  // A folder that does not exist: failure, nothing created.
  EXPECT_EQ(second.SaveToFile((dir.path / "nofolder" / "x.ulb").string()), 1);
  EXPECT_EQ(ReadBytes(target), before);

  // A successful save replaces the file as a whole.
  second.Add(rkClock)->Strs[1] = "zzz";
  ASSERT_EQ(second.SaveToFile(target.string()), 0);
  EXPECT_EQ(ReadBytes(target), second.SaveToBuffer());
  EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"blocked.ulb", "unit.ulb"}));
}

TEST(UlbContainer, ListOperations) {
  TULBFile f;
  f.Add(rkSourceDate);
  f.Add(rkUses)->Strs[0] = "a";
  f.Add(rkUses)->Strs[0] = "b";
  f.Insert(1, std::make_unique<TULBStructure>(rkDevice));
  f.Insert(99, std::make_unique<TULBStructure>(rkClock));  // past the end appends
  ASSERT_EQ(f.Count(), 5u);
  EXPECT_EQ(f[1].Kind(), rkDevice);
  EXPECT_EQ(f.Last()->Kind(), rkClock);
  EXPECT_EQ(f.IndexOfKind(rkUses), 2);
  EXPECT_EQ(f.IndexOfKind(rkUses, 3), 3);
  EXPECT_EQ(f.IndexOfKind(rkRoutine), -1);
  EXPECT_EQ(f.FindKind(rkUses)->Strs[0], "a");
  f.Delete(2);
  f.Delete(77);  // out of range: nothing
  EXPECT_EQ(f.FindKind(rkUses)->Strs[0], "b");
  EXPECT_THROW(f[10], std::out_of_range);
  f.Clear();
  EXPECT_EQ(f.First(), nullptr);
  EXPECT_EQ(f.Last(), nullptr);
}

// Random buffers and random damage to a good file: the reader answers 0 or 1, keeps only
// whole records and never holds more records than the bytes could describe.
TEST(UlbContainer, RandomAndMutatedBuffersNeverCrash) {
  const std::string good = ReadBytes(FixturePath());
  std::mt19937 rng(12345);
  for (int round = 0; round < 4000; ++round) {
    std::string b;
    if (round % 2 == 0) {
      b = good;
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = rng() % b.size();
        switch (rng() % 4) {
          case 0: b[at] = static_cast<char>(rng()); break;
          case 1: b.erase(at, 1 + rng() % 16); break;
          case 2: b.insert(at, std::string(1 + rng() % 8, static_cast<char>(rng()))); break;
          default: b.resize(at); break;
        }
        if (b.empty()) break;
      }
    } else {
      b = "ULB";
      const std::size_t n = rng() % 300;
      for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<char>(rng() % 3 == 0 ? rng() : 0));
    }
    TULBFile f;
    const int r = f.LoadFromBuffer(b);
    ASSERT_TRUE(r == 0 || r == 1);
    ASSERT_LE(f.Count() * 60, b.size());
    std::size_t strBytes = 0;
    for (const auto& rec : f.Records())
      for (const TULBString& s : rec->Strs) strBytes += s.size();
    ASSERT_LE(strBytes, b.size());
  }
}

TEST(UlbContainer, TextFormOfARecord) {
  TULBStructure r(rkVariable);
  r.Id = 3;
  r.Ints[1] = 21;
  r.Ints[6] = -1;
  r.Strs[0] = "x";
  r.Strs[1] = std::string("a\"b\\c\0\x7f\xe9", 8);
  EXPECT_EQ(ULBRecordToText(r),
            "rkVariable\t3\t2001\t21\t0\t0\t0\t0\t-1\t\"x\"\t\"a\\\"b\\\\c\\x00\\x7F\\xE9\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"");
  std::string back;
  ASSERT_TRUE(UnquoteULBString(QuoteULBString(r.Strs[1]), back));
  EXPECT_EQ(back, r.Strs[1]);
  for (const char* bad : {"", "\"", "x\"\"", "\"\\\"", "\"\\x4\"", "\"\\q\"", "\"a\"b\""}) {
    EXPECT_FALSE(UnquoteULBString(bad, back)) << bad;
  }
  TULBStructure odd(12345);
  EXPECT_EQ(ULBRecordToText(odd).substr(0, 2), "-\t");
}

TEST(UlbContainer, PathsBetweenSourceAndCompiledUnit) {
  struct Case {
    const char* source;
    const char* ulb;
  };
  const Case cases[] = {
      {"/p/lcd.apas", "/p/lcd.ulb"},
      {"/p/LCD.APAS", "/p/LCD.ulb"},
      // Only the file name's extension: an ".apas" inside a folder name stays.
      {"/home/u/old.apas/units.apas.d/lcd.apas", "/home/u/old.apas/units.apas.d/lcd.ulb"},
      {"C:\\work.apas\\lcd.Apas", "C:\\work.apas\\lcd.ulb"},
      {"/p/noext", "/p/noext.ulb"},
  };
  for (const Case& c : cases) EXPECT_EQ(UlbPathOfSource(c.source), c.ulb) << c.source;

  testsupport::TempDir dir("ulb");
  WriteBytes(dir.path / "Serial.APAS", "unit Serial;");
  WriteBytes(dir.path / "lcd.apas", "unit lcd;");
  const std::string d = dir.path.string() + "/";
  EXPECT_EQ(SourcePathOfUlb(d + "lcd.ulb"), d + "lcd.apas");
  EXPECT_EQ(SourcePathOfUlb(d + "Serial.ulb"), d + "Serial.APAS");  // found in its own case
  EXPECT_EQ(SourcePathOfUlb(d + "none.ulb"), d + "none.apas");     // missing: the plain name
}

TEST(UlbContainer, HeaderRecords) {
  testsupport::TempDir dir("ulbhdr");
  const fs::path src = dir.path / "blink.apas";
  WriteBytes(src, "program blink;");
  const auto date = MakeSourceDateRecord(src.string());
  EXPECT_EQ(date->Kind(), rkSourceDate);
  EXPECT_EQ(date->Ints[1], platform::FileAgeDos(src.string()));
  EXPECT_NE(date->Ints[1], -1);
  // A missing source is stamped with the current time (DOS stamps have 2-second steps).
  const std::time_t before = std::time(nullptr);
  const auto now = MakeSourceDateRecord((dir.path / "gone.apas").string());
  const std::time_t stamped = platform::FromDosDateTime(now->Ints[1]);
  EXPECT_GE(stamped, before - 2);
  EXPECT_LE(stamped, std::time(nullptr) + 2);

  EXPECT_EQ(MakeSourceNameRecord("C:\\work\\Blink.apas")->Strs[0], "Blink.apas");
  EXPECT_EQ(MakeSourceNameRecord("/p/q/lcd.apas")->Strs[0], "lcd.apas");
  EXPECT_EQ(MakeDeviceRecord("ATmega8")->Strs[0], "ATmega8");
  EXPECT_EQ(MakeDeviceRecord("ATmega8")->Kind(), rkDevice);

  struct Case {
    bool dependent;
    double mhz;
    const char* text;
  };
  const Case cases[] = {{true, 8, "8"}, {true, 7.3728, "7.3728"}, {true, 0.5, "0.5"}, {true, 20, "20"},
                        {false, 8, "zzz"}, {false, 0, "zzz"}};
  for (const Case& c : cases) {
    const auto clock = MakeClockRecord(c.dependent, c.mhz);
    EXPECT_EQ(clock->Kind(), rkClock);
    EXPECT_EQ(clock->Strs[1], c.text);
    EXPECT_EQ(clock->Ints[6], c.dependent ? 1 : 0);
    EXPECT_EQ(clock->Strs[0], "");
  }
}

// Within a build every stage asks for the same compiled-unit file: it is read once while it
// stays the same file, read anew once it was written again, and outside a build read at
// every request.
TEST(ULBFileCache, ReadsAFileOnceWhileItStaysTheSame) {
  const testsupport::TempDir tmp("cache");
  const fs::path& dir = tmp.path;
  const std::string path = (dir / "unit.ulb").string();
  TULBFile first;
  first.Add(rkSourceName)->Strs[0] = "unit.apas";
  ASSERT_EQ(first.SaveToFile(path), 0);

  {
    const TULBFileCache::Scope build;
    const auto a = TULBFileCache::LoadShared(path);
    const auto b = TULBFileCache::LoadShared(path);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(TULBFileCache::ReadCount(), 1u);
    {
      const TULBFileCache::Scope nested;  // a nested compile shares the build's cache
      EXPECT_EQ(TULBFileCache::LoadShared(path).get(), a.get());
    }
    EXPECT_EQ(TULBFileCache::LoadShared(path).get(), a.get());

    // Written again (a recompiled unit): the new contents, read once more.
    TULBFile second;
    second.Add(rkSourceName)->Strs[0] = "changed.apas";
    ASSERT_EQ(second.SaveToFile(path), 0);
    const auto c = TULBFileCache::LoadShared(path);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->First()->Strs[0], "changed.apas");
    EXPECT_EQ(a->First()->Strs[0], "unit.apas") << "a container handed out stays as it was";
    EXPECT_EQ(TULBFileCache::ReadCount(), 2u);

    // Cut short: answered, and its read end says so; missing or not a container: nothing.
    const std::string bytes = ReadBytes(path);
    WriteBytes(path, bytes.substr(0, bytes.size() - 4));
    const auto cut = TULBFileCache::LoadShared(path);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->ReadEnd(), TULBReadEnd::CutShort);
    EXPECT_FALSE(TULBFileCache::LoadShared((dir / "missing.ulb").string()));
    WriteBytes(path, "XYZ");
    EXPECT_FALSE(TULBFileCache::LoadShared(path));
  }

  ASSERT_EQ(first.SaveToFile(path), 0);
  EXPECT_FALSE(TULBFileCache::Active());
  const auto d = TULBFileCache::LoadShared(path);
  const auto e = TULBFileCache::LoadShared(path);
  ASSERT_TRUE(d && e);
  EXPECT_NE(d.get(), e.get()) << "outside a build every request reads the file";
}

// Positions go into records in the file's 16-bit line and column fields; what does not fit
// stands at the largest value the field holds, never at a wrapped small one.
TEST(UlbContainer, RecordPositionsKeepTheLayoutAndNeverWrap) {
  struct Row {
    int line, column;
    uint32_t field;
    int lineBack, columnBack;
  };
  for (const Row& r : {Row{12, 3, (12u << 16) | 3, 12, 3}, Row{65535, 65535, 0xFFFFFFFFu, 65535, 65535},
                       Row{65536, 1, 0xFFFF0001u, 65535, 1}, Row{70000, 5, 0xFFFF0005u, 65535, 5},
                       Row{5, 70000, 0x0005FFFFu, 5, 65535}, Row{0, 0, 0u, 0, 0}}) {
    const int32_t field = PositionToRecord(MakePosition(r.line, r.column));
    EXPECT_EQ(static_cast<uint32_t>(field), r.field) << r.line << ":" << r.column;
    const TSourcePos back = PositionFromRecord(field);
    EXPECT_EQ(PositionLine(back), r.lineBack) << r.line << ":" << r.column;
    EXPECT_EQ(PositionColumn(back), r.columnBack) << r.line << ":" << r.column;
  }
}
