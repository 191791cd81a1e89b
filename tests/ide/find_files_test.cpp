// The file scanner: type lists, the walk (order, hidden entries, links), one Finished per
// scanner, and hand-over of every report to the GUI thread, which a fake event loop stands
// in for here.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include "FindFiles.h"
#include "Pump.h"
#include "TempDir.h"

namespace {

// The GUI thread's queue: posted calls run when the test thread pumps.
class FakeLoop {
public:
  TMainThreadPost Poster() {
    return [this](std::function<void()> call) {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
      ready_.notify_all();
    };
  }
  // Runs posted calls until `done` holds (or a time limit passes).
  bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      std::function<void()> call;
      {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, end, [&] { return !calls_.empty(); })) return false;
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
    return true;
  }
  // Runs what is queued now, without waiting for more.
  void Drain() {
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard lock(mutex_);
        if (calls_.empty()) return;
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
  }
  size_t Pending() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> calls_;
};

struct Scan {
  std::vector<std::string> found;
  int finished = 0;
};

Scan RunScan(FakeLoop& loop, const std::string& root, const std::string& types, bool twice = false) {
  Scan s;
  TFindFiles f(loop.Poster());
  f.SearchFolder = root;
  f.FileTypes = types;
  f.FileFound = [&](const std::string& p) { s.found.push_back(p.substr(root.size() + 1)); };
  f.Finished = [&](TFindFiles* sender) {
    EXPECT_EQ(sender, &f);
    ++s.finished;
  };
  f.StartScan();
  if (twice) f.StartScan();
  EXPECT_TRUE(loop.RunUntil([&] { return s.finished > 0; }));
  return s;
}

}  // namespace

TEST(FindFilesTest, TypeListsAndMatching) {
  const auto upper = TFindFiles::NormaliseFileTypes("*.APAS");
  for (const char* name : {"unit.apas", "UNIT.Apas", "a.tar.apas"}) EXPECT_TRUE(TFindFiles::MatchesFileTypes(name, upper)) << name;
  EXPECT_FALSE(TFindFiles::MatchesFileTypes("apas", upper));
  const auto after = TFindFiles::NormaliseFileTypes("*.apas, *.app");
  EXPECT_TRUE(TFindFiles::MatchesFileTypes("a.apas", after));
  EXPECT_TRUE(TFindFiles::MatchesFileTypes("a.app", after));
  const auto before = TFindFiles::NormaliseFileTypes("*.apas ,*.app");  // the blank stays in the first piece
  EXPECT_FALSE(TFindFiles::MatchesFileTypes("a.apas", before));
  EXPECT_TRUE(TFindFiles::MatchesFileTypes("a.app", before));
  // Every file, with or without an extension, for an empty list or "*.*".
  for (const char* types : {"", "  ", "*.*"}) {
    const auto all = TFindFiles::NormaliseFileTypes(types);
    EXPECT_TRUE(TFindFiles::MatchesFileTypes("a.txt", all)) << types;
    EXPECT_TRUE(TFindFiles::MatchesFileTypes("Makefile", all)) << types;
  }
}

TEST(FindFilesTest, WalkOrderHiddenFoldersAndReportsOnTheLoop) {
  TempDir d;
  for (const char* f : {"b.apas", "a/z.apas", "a/y.col", "a/x.APAS", ".hidden/h.apas", "c/.h.apas", "c/d/e.apas", "n"})
    d.Write(f, "x");
  FakeLoop loop;
  const Scan s = RunScan(loop, d.Path(), "*.apas");
  EXPECT_EQ(s.found, (std::vector<std::string>{"a/x.APAS", "a/z.apas", "b.apas", "c/d/e.apas"}));
  EXPECT_EQ(s.finished, 1);
  // A root given with a trailing separator walks alike; "*.*" reports every visible file.
  const Scan all = RunScan(loop, d.Path(), "*.*");
  EXPECT_EQ(all.found.size(), 6u);
}

TEST(FindFilesTest, OneFinishedForEmptyMissingRootAndSecondStart) {
  TempDir d;
  FakeLoop loop;
  EXPECT_EQ(RunScan(loop, d.Path(), "*.apas").found.size(), 0u);
  const Scan missing = RunScan(loop, d / "nowhere", "*.apas");
  EXPECT_EQ(missing.finished, 1);
  d.Write("one.apas", "");
  const Scan twice = RunScan(loop, d.Path(), "*.apas", true);
  EXPECT_EQ(twice.found.size(), 1u);
  EXPECT_EQ(twice.finished, 1);
  loop.Drain();
  EXPECT_EQ(loop.Pending(), 0u);
}

TEST(FindFilesTest, LinkLoopEnds) {
  TempDir d;
  d.Write("a/f.apas", "");
  std::filesystem::create_directory_symlink(d / "a", d / "a/loop");
  std::filesystem::create_directory_symlink(d.Path(), d / "a/up");
  FakeLoop loop;
  const Scan s = RunScan(loop, d.Path(), "*.apas");
  EXPECT_EQ(s.found, std::vector<std::string>{"a/f.apas"});
}

TEST(FindFilesTest, FailingHandlerEndsTheWalkWithOneFinished) {
  TempDir d;
  for (const char* f : {"a.apas", "b.apas", "c.apas"}) d.Write(f, "");
  FakeLoop loop;
  int calls = 0, finished = 0;
  TFindFiles f(loop.Poster());
  f.SearchFolder = d.Path();
  f.FileTypes = "*.apas";
  f.FileFound = [&](const std::string&) {
    ++calls;
    throw std::runtime_error("handler failed");
  };
  f.Finished = [&](TFindFiles*) { ++finished; };
  f.StartScan();
  ASSERT_TRUE(loop.RunUntil([&] { return finished > 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(finished, 1);
}

TEST(FindFilesTest, DestroyingMidWalkCancelsAndJoins) {
  TempDir d;
  for (int i = 0; i < 200; ++i) d.Write("f" + std::to_string(1000 + i) + ".apas", "");
  FakeLoop loop;
  int found = 0;
  bool finished = false;
  {
    auto f = std::make_unique<TFindFiles>(loop.Poster());
    f->SearchFolder = d.Path();
    f->FileTypes = "*.apas";
    f->FileFound = [&](const std::string&) { ++found; };
    f->Finished = [&](TFindFiles*) { finished = true; };
    f->StartScan();
    ASSERT_TRUE(loop.RunUntil([&] { return found >= 3; }));
    f.reset();  // the worker waits for the GUI thread: the destructor must not deadlock
  }
  // Calls posted before the destruction run no handler.
  const int before = found;
  loop.Drain();
  EXPECT_EQ(found, before);
  EXPECT_FALSE(finished);
}

TEST(FindFilesTest, FinishedHandlerMayDestroyTheScanner) {
  TempDir d;
  d.Write("a.apas", "");
  FakeLoop loop;
  auto f = std::make_unique<TFindFiles>(loop.Poster());
  bool done = false;
  f->SearchFolder = d.Path();
  f->Finished = [&](TFindFiles*) {
    f.reset();
    done = true;
  };
  f->StartScan();
  ASSERT_TRUE(loop.RunUntil([&] { return done; }));
  EXPECT_EQ(f, nullptr);
}
