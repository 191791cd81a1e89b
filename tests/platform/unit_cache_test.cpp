// Where compiled units live: beside their sources, or in the user's cache for a source
// folder that cannot be written.
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "UnitCache.h"

using namespace platform;

namespace {

// Folders whose path holds "readonly" count as not writable (the tests run as root too,
// for whom every folder is writable).
bool WritableUnlessNamedReadOnly(const std::string& folder) { return folder.find("readonly") == std::string::npos; }

class UnitCache : public testing::Test {
protected:
  void SetUp() override { old_ = SetFolderWritableCheck(WritableUnlessNamedReadOnly); }
  void TearDown() override { SetFolderWritableCheck(old_); }
  TempDir tmp_;
  ScopedEnv cache_{"XDG_CACHE_HOME", tmp_ / "cache"};

private:
  FolderWritableCheck old_ = nullptr;
};

}  // namespace

TEST_F(UnitCache, WritableFoldersKeepTheirUnitsAndReadOnlyOnesUseTheCache) {
  tmp_.Write("src/a.apas", "");
  tmp_.Write("readonly/Defs/b.apas", "");
  EXPECT_EQ(UnitCacheRoot(), tmp_ / "cache/kestrel/units/");
  // Writable, missing and the current folder: the path exactly as given.
  EXPECT_EQ(CompiledUnitFolder(tmp_ / "src/"), tmp_ / "src/");
  EXPECT_EQ(CompiledUnitFolder(tmp_ / "missing/"), tmp_ / "missing/");
  EXPECT_EQ(CompiledUnitFolder(""), "");
  // Read-only: a cache subfolder that repeats the folder's absolute path, and back.
  const std::string cached = CompiledUnitFolder(tmp_ / "readonly/Defs/");
  EXPECT_EQ(cached, tmp_ / "cache/kestrel/units" + tmp_.Path() + "/readonly/Defs/");
  EXPECT_EQ(CompiledUnitFolder(tmp_ / "readonly/./Defs"), cached);  // one folder, one cache folder
  EXPECT_EQ(SourceFolderOfUnits(cached), tmp_ / "readonly/Defs/");
  EXPECT_EQ(SourceFolderOfUnits(tmp_ / "src/"), tmp_ / "src/");
}

TEST_F(UnitCache, FindsCompiledUnitsWhereTheyWereWritten) {
  const std::string ro = tmp_ / "readonly/Uses/";
  tmp_.Write("readonly/Uses/lcd.apas", "");
  EXPECT_EQ(FindCompiledUnit(ro, "lcd.ulb"), "");
  // A read-only folder may ship a unit without its source: found beside.
  const std::string shipped = tmp_.Write("readonly/Uses/Shipped.ULB", "x");
  EXPECT_EQ(FindCompiledUnit(ro, "shipped.ulb"), shipped);
  // A unit compiled into the cache wins over one beside the source.
  tmp_.Write("readonly/Uses/lcd.ulb", "old");
  const std::string cached = tmp_.Write(CompiledUnitFolder(ro).substr(tmp_.Path().size() + 1) + "lcd.ulb", "new");
  EXPECT_EQ(FindCompiledUnit(ro, "LCD.ulb"), cached);
  // A writable folder never looks into the cache.
  tmp_.Write("src/u.ulb", "");
  EXPECT_EQ(FindCompiledUnit(tmp_ / "src/", "u.ulb"), tmp_ / "src/u.ulb");
  EXPECT_EQ(FindCompiledUnit(tmp_ / "src/", "lcd.ulb"), "");
}
