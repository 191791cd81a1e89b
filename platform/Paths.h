#pragma once
// Path helpers for names stored in files written on Windows: "\" reads as "/", and unit
// and include names are found case-insensitively inside a folder (exact match first).
#include <string>
#include <string_view>

namespace platform {

// Every "\" becomes "/".
std::string ToNativeSeparators(std::string path);
// The folder with one trailing "/" (an empty folder stays empty).
std::string IncludeTrailingSeparator(const std::string& dir);
// Parts of a path, after separator conversion: "a/b/c.apas" -> "c.apas", "a/b/", ".apas".
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileExt(const std::string& path);
// Replaces the extension of the file name only (never a dot inside a folder name); adds
// it when the name has none. ChangeFileExt("my.dir/unit.APAS", ".ulb") -> "my.dir/unit.ulb".
std::string ChangeFileExt(const std::string& path, const std::string& ext);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its missing parents; false when it is not a folder afterwards,
// with the system's error number in `errorNumber` (when given).
bool MakeFolders(const std::string& path, int* errorNumber = nullptr);
// Looks for `name` (which may hold sub-folders) inside `dir`: the exact name first, then
// each path component compared without regard to case. Returns the full existing path,
// or "" when nothing matches.
std::string FindFileInFolder(const std::string& dir, const std::string& name);
// Case-insensitive comparison of 8-bit texts (ASCII letters only).
bool SameText(const std::string& a, const std::string& b);
// ASCII letters only, whatever the process locale: names and mnemonics, never user prose.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Without the blanks and control characters (bytes up to " ") at both ends.
std::string Trim(std::string_view s);

}  // namespace platform
