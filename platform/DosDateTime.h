#pragma once
// File date stamps as DOS date-time values (the 32-bit packed local time that compiled-unit
// files store and compare): date in the high 16 bits, time (2-second steps) in the low 16.
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Packs a calendar time (local time) into a DOS date-time value.
int32_t ToDosDateTime(std::time_t t);
// Unpacks a DOS date-time value into a calendar time (local time); -1 when invalid.
std::time_t FromDosDateTime(int32_t dos);
// The DOS date-time of a file's last modification, or -1 when the file does not exist.
int32_t FileAgeDos(const std::string& path);

}  // namespace platform
