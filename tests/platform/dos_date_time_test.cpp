// DOS date-time stamps: local time, 2-second steps, date in the high word.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include <gtest/gtest.h>

#include "DosDateTime.h"
#include "TempDir.h"

using namespace platform;

namespace {

// The stamps are local time: pin the zone so the expected values hold on any machine.
class DosDateTimeTest : public ::testing::Test {
protected:
  void SetUp() override { ::tzset(); }
  void TearDown() override {
    tz_.reset();
    ::tzset();
  }
  static std::time_t Local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d;
    tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s, tm.tm_isdst = -1;
    return std::mktime(&tm);
  }

private:
  std::unique_ptr<ScopedEnv> tz_ = std::make_unique<ScopedEnv>("TZ", "UTC0");
};

}  // namespace

TEST_F(DosDateTimeTest, PackedLayout) {
  // 2024-03-15 13:45:30: date (44<<9 | 3<<5 | 15) = 0x586F, time (13<<11 | 45<<5 | 15) = 0x6DAF.
  EXPECT_EQ(ToDosDateTime(Local(2024, 3, 15, 13, 45, 30)), int32_t(0x586F6DAF));
  // An odd second rounds down to the 2-second step.
  EXPECT_EQ(ToDosDateTime(Local(2024, 3, 15, 13, 45, 31)), int32_t(0x586F6DAF));
  // The first and last instants the form can hold; past 2043 the value is negative as int32.
  EXPECT_EQ(ToDosDateTime(Local(1980, 1, 1, 0, 0, 0)), int32_t(0x00210000));
  EXPECT_EQ(ToDosDateTime(Local(2107, 12, 31, 23, 59, 58)), int32_t(0xFF9FBF7D));
  // Outside the range there is no stamp.
  EXPECT_EQ(ToDosDateTime(Local(1979, 12, 31, 23, 59, 59)), 0);
}

TEST_F(DosDateTimeTest, RoundTrips) {
  for (std::time_t t : {Local(1980, 1, 1, 0, 0, 0), Local(2000, 2, 29, 12, 0, 0), Local(2024, 3, 15, 13, 45, 30),
                        Local(2044, 6, 1, 8, 30, 10), Local(2107, 12, 31, 23, 59, 58)}) {
    const int32_t dos = ToDosDateTime(t);
    EXPECT_EQ(FromDosDateTime(dos), t) << dos;
  }
  const std::time_t odd = Local(2024, 3, 15, 13, 45, 31);
  EXPECT_EQ(FromDosDateTime(ToDosDateTime(odd)), odd - 1);
}

TEST_F(DosDateTimeTest, InvalidValues) {
  auto pack = [](int y, int mo, int d, int h, int mi, int s2) {
    return int32_t(uint32_t((y - 1980) << 9 | mo << 5 | d) << 16 | uint32_t(h << 11 | mi << 5 | s2));
  };
  EXPECT_EQ(FromDosDateTime(pack(2023, 0, 1, 0, 0, 0)), -1);    // month 0
  EXPECT_EQ(FromDosDateTime(pack(2023, 13, 1, 0, 0, 0)), -1);   // month 13
  EXPECT_EQ(FromDosDateTime(pack(2023, 4, 31, 0, 0, 0)), -1);   // 31 April
  EXPECT_EQ(FromDosDateTime(pack(2023, 2, 29, 0, 0, 0)), -1);   // not a leap year
  EXPECT_NE(FromDosDateTime(pack(2024, 2, 29, 0, 0, 0)), -1);
  EXPECT_EQ(FromDosDateTime(pack(2023, 1, 0, 0, 0, 0)), -1);    // day 0
  EXPECT_EQ(FromDosDateTime(pack(2023, 1, 1, 24, 0, 0)), -1);
  EXPECT_EQ(FromDosDateTime(pack(2023, 1, 1, 0, 60, 0)), -1);
  EXPECT_EQ(FromDosDateTime(pack(2023, 1, 1, 0, 0, 30)), -1);   // 60 seconds
  EXPECT_EQ(FromDosDateTime(0), -1);
  EXPECT_EQ(FromDosDateTime(-1), -1);
}

TEST_F(DosDateTimeTest, FileAge) {
  TempDir tmp;
  const std::string f = tmp.Write("unit.apas", "program x; begin end.");
  const std::time_t when = Local(2021, 7, 4, 10, 20, 33);
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  EXPECT_EQ(FileAgeDos(f), ToDosDateTime(when));
  EXPECT_EQ(FromDosDateTime(FileAgeDos(f)), when - 1);
  EXPECT_EQ(FileAgeDos(tmp / "missing.apas"), -1);
  EXPECT_EQ(FileAgeDos(tmp.Path()), -1);  // a folder has no file date
  EXPECT_EQ(FileAgeDos(""), -1);
}
