// Hostile ".dbg" contents: records of every kind with extreme integers and odd strings must
// give a clear result from the HEX writer and the listing writer, never a crash.
#include <gtest/gtest.h>

#include <random>

#include "dbg_builder.h"
#include "unAVRUlb2Hex.h"
#include "unListExporter.h"

namespace {

using namespace dbg_builder;

TEST(HostileDbg, RandomRecordsNeverCrash) {
  const int kinds[] = {200, 210, 211, 212, 299, 900, 2005, 9090, 10000, 10001, 0, -5};
  const int32_t ints[] = {0, 1, -1, 2, 3, 31, 32, 63, 64, 136, 137, 65535, 0x9000, 0x400000, INT32_MAX, INT32_MIN};
  const std::string strs[] = {"", "R16", "r24+1", "rx", "X+", "Y+5", "Z+63", "@@t", "@t", "#Push_main", "#Pop_",
                              "#Push", "L1", "L1:", ":", "940C", "FFFF", "94C", "t+0", "+0", "$", "0x", "-1",
                              std::string(300, 'a'), std::string("\0\xff", 2)};
  std::mt19937 rng(12345);
  auto pick = [&rng](const auto& arr) { return arr[rng() % std::size(arr)]; };
  TempDir dir;
  for (int round = 0; round < 150; ++round) {
    Dbg d;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      TULBStructure& r = d.Add(pick(kinds));
      for (int k = 1; k < 7; ++k) r.Ints[static_cast<std::size_t>(k)] = pick(ints);
      for (auto& s : r.Strs) s = pick(strs);
      // Keep some records plain instructions that the encoders reach.
      if (r.Kind() == 210 && rng() % 2) {
        r.Ints[1] = static_cast<int32_t>(1 + rng() % 136);
        r.Strs[5].clear();
      }
    }
    ASSERT_TRUE(d.Save(dir / "h.dbg"));
    TAVRulb2hex hex;
    int messages = 0;
    hex.OnMessage = [&messages](std::unique_ptr<TErrorStructure> m) {
      ++messages;
      EXPECT_FALSE(m->Text.empty());
    };
    const int rc = hex.GenerateHex(dir / "h.dbg", dir / "h.hex");
    EXPECT_TRUE(rc == 0 || rc == 1);
    if (rc == 1) {
      EXPECT_GT(messages, 0) << "a failure is always explained";
    }
    TListExporter lst;
    lst.DbgFileName = dir / "h.dbg";
    lst.InsertSourceLines = true;
    const int lr = lst.Export(dir / "h.lst", 1);
    EXPECT_TRUE(lr == 0 || lr == 1);
  }
}

}  // namespace
