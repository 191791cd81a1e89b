#pragma once
// Writing the text outputs of a build (".hex", ".lst", ".asm", ".avrs"): each file is written
// whole through a temporary file in the same folder and renamed into place, so a failed write
// never leaves half a file where the programmer or the user would pick it up.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Writes `text` to `path`, replacing any file there; false when it could not be written (the
// previous file, if any, is then left as it was), with the system's reason in `reason` when
// given ("Permission denied").
bool SaveWholeTextFile(const std::string& path, const std::string& text, std::string* reason = nullptr);
// The same for a text made of pieces, written one after the other (no joined copy).
bool SaveWholeTextFile(const std::string& path, std::initializer_list<std::string_view> pieces,
                       std::string* reason = nullptr);
// The lines, each followed by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);
// Case-insensitive comparison of 8-bit texts (ASCII letters), for sorted name tables.
int CompareTextNoCase(const std::string& a, const std::string& b);
