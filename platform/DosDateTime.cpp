#include "DosDateTime.h"

#include <sys/stat.h>

namespace platform {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

int32_t ToDosDateTime(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  const int year = tm.tm_year + 1900;
  // The packed form covers 1980..2107 only; anything outside has no stamp.
  if (year < 1980 || year > 2107) return 0;
  const uint32_t date = (uint32_t(year - 1980) << 9) | (uint32_t(tm.tm_mon + 1) << 5) | uint32_t(tm.tm_mday);
  // A leap second (tm_sec 60) still packs into a valid value.
  const int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  const uint32_t time = (uint32_t(tm.tm_hour) << 11) | (uint32_t(tm.tm_min) << 5) | uint32_t(sec / 2);
  return static_cast<int32_t>((date << 16) | time);
}

std::time_t FromDosDateTime(int32_t dos) {
  const uint32_t v = static_cast<uint32_t>(dos);
  const uint32_t date = v >> 16, time = v & 0xFFFF;
  const int year = 1980 + int(date >> 9);
  const int month = int((date >> 5) & 0x0F);
  const int day = int(date & 0x1F);
  const int hour = int(time >> 11);
  const int minute = int((time >> 5) & 0x3F);
  const int sec = int(time & 0x1F) * 2;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      sec > 58)
    return -1;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = sec;
  tm.tm_isdst = -1;  // let the time zone rules decide, as the stamp is local time
  return std::mktime(&tm);
}

int32_t FileAgeDos(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return ToDosDateTime(st.st_mtime);
}

}  // namespace platform
