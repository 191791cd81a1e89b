// The head of a compiled-unit file read without the rest: what a compile writes, and files
// that are damaged, foreign, cut short or undated (a clear answer, never a crash).
#include <gtest/gtest.h>

#include <string>

#include "DosDateTime.h"
#include "UnitHeader.h"
#include "front_test_support.h"
#include "UnitFreshness.h"
#include "unULBFile.h"

using front::Workspace;

namespace {

// A unit file as the compiler lays it out: date and fingerprint, call edges, names, clock,
// uses, routines, the clock again.
std::string UnitBytes(int uses, const std::string& clock = "8") {
  TULBFile f;
  TULBStructure* date = f.Add(rkSourceDate);
  date->Ints[1] = 0x5A2B1C0D;
  date->Strs[0] = "0123456789abcdef";
  f.Add(rkCallEdge)->Strs[0] = "main";
  f.Add(rkSourceName)->Strs[0] = "u.apas";
  f.Add(rkDevice)->Strs[0] = "ATmega16";
  f.Add(rkClock)->Strs[1] = clock;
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
  std::string otherClock = whole;
  otherClock[otherClock.size() - 4 - 20 - 1] = '9';  // the closing clock's text "8" becomes "9"
  const Case cases[] = {
      {"empty", "", "ULB"},
      {"foreign", "program main;\nbegin end.\n", "ULB"},
      {"a hostile string length", hostileLength, ""},
      {"undated", undated, "date"},
      {"without a clock", noClock, "clock"},
      {"another clock at its end", otherClock, "incomplete"},
      {"bytes behind the terminator", whole + "x", "incomplete"},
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
