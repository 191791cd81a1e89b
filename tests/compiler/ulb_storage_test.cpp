// How records hold their texts: shared blocks that must round-trip every byte exactly, be
// stored once per read when they repeat, outlive the container they came from, and survive
// being made on one thread and let go on another.
#include "UlbString.h"
#include "unULBFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

std::string EveryByte() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

}  // namespace

TEST(UlbStorage, TextsOfEveryKindRoundTripExactly) {
  std::string big(200 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919u) >> 3);
  const std::string texts[] = {
      "",
      "x",
      big,
      "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x94\xA5",  // UTF-8
      "caf\xE9",                                             // Latin-1
      std::string("a\0b", 3),
      std::string(1, '\0'),
      EveryByte(),
  };
  TULBFile out;
  for (const std::string& t : texts) {
    TULBStructure* r = out.Add(rkVariable);
    for (std::size_t i = 0; i < 7; ++i) r->Strs[i] = i % 2 ? std::string() : t;
  }
  const std::string bytes = out.SaveToBuffer();
  TULBFile in;
  ASSERT_EQ(in.LoadFromBuffer(bytes), 0) << in.LastError();
  ASSERT_EQ(in.Count(), std::size(texts));
  for (std::size_t k = 0; k < std::size(texts); ++k) {
    for (std::size_t i = 0; i < 7; ++i) {
      const TULBString& s = in[k].Strs[i];
      const std::string want = i % 2 ? std::string() : texts[k];
      EXPECT_EQ(s.size(), want.size()) << k << "/" << i;
      EXPECT_TRUE(s.view() == want) << k << "/" << i;
      EXPECT_EQ(s.empty(), want.empty());
      EXPECT_EQ(s.c_str()[s.size()], '\0');  // C callers get a terminated text
    }
  }
  EXPECT_EQ(in.SaveToBuffer(), bytes);
}

TEST(UlbStorage, ARepeatedTextIsStoredOncePerRead) {
  TULBFile out;
  for (int i = 0; i < 50; ++i) {
    TULBStructure* r = out.Add(rkCallEdge);
    r->Strs[0] = "caller";
    r->Strs[2] = i % 2 ? "callee_a" : "callee_b";
    r->Strs[3] = "caller";  // the same text in another field of the same record
  }
  const std::string bytes = out.SaveToBuffer();
  TULBFile a, b;
  ASSERT_EQ(a.LoadFromBuffer(bytes), 0);
  ASSERT_EQ(b.LoadFromBuffer(bytes), 0);
  for (std::size_t i = 0; i < a.Count(); ++i) {
    EXPECT_TRUE(a[i].Strs[0].SharesBlockWith(a[0].Strs[0]));
    EXPECT_TRUE(a[i].Strs[3].SharesBlockWith(a[0].Strs[0]));
    EXPECT_TRUE(a[i].Strs[2].SharesBlockWith(a[i % 2].Strs[2]));
    EXPECT_FALSE(a[i].Strs[2].SharesBlockWith(a[i % 2 ? 0 : 1].Strs[2]));
  }
  // Each read holds its own texts: nothing is kept between reads.
  EXPECT_FALSE(a[0].Strs[0].SharesBlockWith(b[0].Strs[0]));
  EXPECT_EQ(a[0].Strs[0], b[0].Strs[0]);
}

TEST(UlbStorage, CopiesOutliveTheirContainer) {
  TULBFile copies;
  TULBString kept;
  {
    TULBFile source;
    TULBStructure* r = source.Add(rkRoutineStart);
    r->Strs[0] = std::string(100, 'n');
    r->Strs[5] = std::string("z\0z", 3);
    const std::string bytes = source.SaveToBuffer();
    auto read = std::make_unique<TULBFile>();
    ASSERT_EQ(read->LoadFromBuffer(bytes), 0);
    for (int i = 0; i < 3; ++i) {
      auto c = std::make_unique<TULBStructure>();
      c->Assign((*read)[0]);
      copies.Add(std::move(c));
    }
    kept = (*read)[0].Strs[0];
    read.reset();
    source.Clear();
  }
  ASSERT_EQ(copies.Count(), 3u);
  for (std::size_t i = 0; i < copies.Count(); ++i) {
    EXPECT_EQ(copies[i].Strs[0], std::string(100, 'n'));
    EXPECT_EQ(copies[i].Strs[5].view(), std::string_view("z\0z", 3));
  }
  EXPECT_EQ(kept, std::string(100, 'n'));
  // Changing a copy's text changes that copy only.
  copies[1].Strs[0] = "other";
  EXPECT_EQ(copies[0].Strs[0], std::string(100, 'n'));
  EXPECT_EQ(copies[1].Strs[0], "other");
}

TEST(UlbStorage, TextsMadeOnOneThreadAreReleasedOnAnother) {
  TULBFile source;
  for (int i = 0; i < 200; ++i) {
    TULBStructure* r = source.Add(rkInstruction);
    r->Strs[0] = "r" + std::to_string(i % 7);
    r->Strs[1] = "shared operand text longer than a short string";
  }
  const std::string bytes = source.SaveToBuffer();
  // Workers read the file and hand their containers over; the main thread and other workers
  // copy records from them and let go of them in turn, so that counts move on several threads
  // at once (the sanitizer build checks the counting).
  constexpr int kWorkers = 4;
  std::vector<std::shared_ptr<TULBFile>> read(kWorkers);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w)
    threads.emplace_back([&, w] {
      auto f = std::make_shared<TULBFile>();
      if (f->LoadFromBuffer(bytes) == 0) read[static_cast<std::size_t>(w)] = f;
    });
  for (auto& t : threads) t.join();
  threads.clear();
  for (const auto& f : read) ASSERT_TRUE(f);

  std::vector<TULBFile> copies(kWorkers);
  for (int w = 0; w < kWorkers; ++w)
    threads.emplace_back([&, w] {
      const TULBFile& from = *read[static_cast<std::size_t>((w + 1) % kWorkers)];
      for (int round = 0; round < 20; ++round) {
        copies[static_cast<std::size_t>(w)].Clear();
        for (std::size_t i = 0; i < from.Count(); ++i) {
          auto c = std::make_unique<TULBStructure>();
          c->Assign(from[i]);
          copies[static_cast<std::size_t>(w)].Add(std::move(c));
        }
      }
    });
  for (auto& t : threads) t.join();
  read.clear();  // the sources go first; the copies must still hold every text
  for (const TULBFile& c : copies) EXPECT_EQ(c.SaveToBuffer(), bytes);
}

TEST(UlbStorage, ADamagedLengthDropsTheHalfReadRecord) {
  TULBFile out;
  for (int i = 0; i < 3; ++i) {
    TULBStructure* r = out.Add(rkVariable);
    for (std::size_t k = 0; k < 7; ++k) r->Strs[k] = "t" + std::to_string(k);
  }
  // As a file without a check (else the check refuses it before a record is read).
  std::string bytes = out.SaveToBuffer();
  bytes.resize(bytes.size() - kULBCheckSize);
  // The fifth text of the third record claims more bytes than the file holds: the first four
  // texts of that record were read, but the record must not stay with the rest empty.
  const std::size_t record = 3 + 2 * (4 * 8 + 7 * (4 + 2));
  const std::size_t fifthLength = record + 4 * 8 + 4 * (4 + 2);
  bytes.replace(fifthLength, 4, Le32(1000));
  TULBFile in;
  EXPECT_EQ(in.LoadFromBuffer(bytes), 1);
  EXPECT_EQ(in.ReadEnd(), TULBReadEnd::Failed);
  EXPECT_NE(in.LastError().find("length 1000"), std::string::npos) << in.LastError();
  ASSERT_EQ(in.Count(), 2u);
  for (std::size_t i = 0; i < in.Count(); ++i)
    for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(in[i].Strs[k], "t" + std::to_string(k));
}

TEST(UlbStorage, TextReadsLikeAConstString) {
  const TULBString empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_STREQ(empty.c_str(), "");
  EXPECT_EQ(empty, "");
  EXPECT_EQ(empty, TULBString(std::string()));  // an empty text never holds a block
  EXPECT_TRUE(empty.SharesBlockWith(TULBString("")));

  TULBString a("abc");
  const std::string s = a;  // the conversion copies
  EXPECT_EQ(s, "abc");
  EXPECT_TRUE(a == std::string("abc"));
  EXPECT_TRUE(std::string("abc") == a);
  EXPECT_TRUE(a != "abd");
  EXPECT_TRUE(a < "abd");
  EXPECT_TRUE(TULBString("abb") < a);
  a = a.view().substr(1);  // assigning part of its own text
  EXPECT_EQ(a, "bc");
  TULBString b = a;
  a = b;
  a = std::move(b);
  EXPECT_EQ(a, "bc");
  a.clear();
  EXPECT_TRUE(a.empty());
}

TEST(UlbStorage, ManyDistinctTextsOfEveryShortLengthAreEachHeldOnce) {
  // Enough texts to grow the reader's table several times, of every length from one byte to
  // past two words, differing in one byte at the front, the middle or the end.
  TULBFile out;
  std::vector<std::string> texts;
  for (std::size_t length = 1; length <= 20; ++length)
    for (int v = 0; v < 300; ++v) {
      std::string t(length, 'a');
      t[static_cast<std::size_t>(v) % length] = static_cast<char>(v & 0xFF);
      if (v >= 256) t[length - 1] = static_cast<char>('A' + v % 26);
      texts.push_back(t);
    }
  for (const std::string& t : texts) {
    TULBStructure* r = out.Add(rkConstant);
    r->Strs[0] = t;
    r->Strs[6] = t;
  }
  const std::string bytes = out.SaveToBuffer();
  TULBFile in;
  ASSERT_EQ(in.LoadFromBuffer(bytes), 0) << in.LastError();
  ASSERT_EQ(in.Count(), texts.size());
  std::map<std::string, const TULBString*> first;
  for (std::size_t i = 0; i < in.Count(); ++i) {
    ASSERT_EQ(in[i].Strs[0].view(), texts[i]) << i;
    EXPECT_TRUE(in[i].Strs[6].SharesBlockWith(in[i].Strs[0])) << i;
    const auto [it, added] = first.emplace(texts[i], &in[i].Strs[0]);
    EXPECT_TRUE(in[i].Strs[0].SharesBlockWith(*it->second)) << i;  // equal texts share one block
  }
  EXPECT_EQ(in.SaveToBuffer(), bytes);
}

TEST(UlbStorage, BlockPoolHandsOutSeparateBlocksAndTakesThemBackOnAnyThread) {
  // Every size the pool serves and two beyond it; more blocks than one chunk holds of the
  // smallest size, freed out of order, taken again, and finally freed on other threads.
  struct Held {
    unsigned char* p;
    std::size_t bytes;
    unsigned char mark;
  };
  std::vector<Held> held;
  const std::size_t sizes[] = {1, 7, 8, 9, 24, 88, 95, 96, 97, 300};
  unsigned char mark = 0;
  auto take = [&](std::size_t bytes, int count) {
    for (int i = 0; i < count; ++i) {
      auto* p = static_cast<unsigned char*>(ulbpool::Allocate(bytes));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
      std::memset(p, ++mark, bytes);
      held.push_back({p, bytes, mark});
    }
  };
  auto intact = [&] {
    for (const Held& h : held)
      for (std::size_t k = 0; k < h.bytes; ++k)
        if (h.p[k] != h.mark) return false;
    return true;
  };
  for (std::size_t bytes : sizes) take(bytes, bytes <= 8 ? 9000 : 1500);
  ASSERT_TRUE(intact());
  // Every third block goes back, then as many come out again: freed blocks are reused
  // without touching the ones still held.
  std::vector<Held> kept;
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (i % 3 == 0)
      ulbpool::Free(held[i].p, held[i].bytes);
    else
      kept.push_back(held[i]);
  }
  held = kept;
  for (std::size_t bytes : sizes) take(bytes, bytes <= 8 ? 3000 : 500);
  ASSERT_TRUE(intact());
  // The rest goes back on four threads at once.
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w)
    threads.emplace_back([&, w] {
      for (std::size_t i = static_cast<std::size_t>(w); i < held.size(); i += 4) ulbpool::Free(held[i].p, held[i].bytes);
    });
  for (auto& t : threads) t.join();
  held.clear();
  take(88, 10);
  EXPECT_TRUE(intact());
  for (const Held& h : held) ulbpool::Free(h.p, h.bytes);
}
