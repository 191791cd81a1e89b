#include "Paths.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Index just past the last separator (0 when there is none).
size_t NameStart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSep(path[i - 1])) return i;
  return 0;
}

// Index of the extension's dot inside the file name, or npos.
size_t ExtDot(const std::string& path) {
  const size_t start = NameStart(path);
  const size_t dot = path.rfind('.');
  return dot != std::string::npos && dot >= start ? dot : std::string::npos;
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Entries of `dir` whose names equal `name` without regard to case, sorted so that the
// choice among several such entries is the same on every run.
std::vector<std::string> CaseMatches(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return found;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != name && SameText(n, name)) found.push_back(n);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Walks the remaining components; every component but the last must be a folder, the
// last a file. Tries the exact spelling first, then the other spellings in order, so a
// later component can still be found under a second spelling of an earlier folder.
std::string Resolve(const std::string& base, const std::vector<std::string>& parts, size_t index) {
  const bool last = index + 1 == parts.size();
  const std::string& part = parts[index];
  auto attempt = [&](const std::string& spelled) -> std::string {
    const std::string p = Join(base, spelled);
    if (last) return IsFile(p) ? p : std::string();
    return IsDir(p) ? Resolve(p, parts, index + 1) : std::string();
  };
  if (std::string r = attempt(part); !r.empty()) return r;
  if (part == "." || part == "..") return {};
  for (const std::string& alt : CaseMatches(base, part))
    if (std::string r = attempt(alt); !r.empty()) return r;
  return {};
}

}  // namespace

std::string ToNativeSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string IncludeTrailingSeparator(const std::string& dir) {
  if (dir.empty()) return dir;
  std::string d = ToNativeSeparators(dir);
  while (d.size() > 1 && d.back() == '/' && d[d.size() - 2] == '/') d.pop_back();
  if (d.back() != '/') d += '/';
  return d;
}

std::string ExtractFileName(const std::string& path) {
  return ToNativeSeparators(path.substr(NameStart(path)));
}

std::string ExtractFilePath(const std::string& path) {
  return ToNativeSeparators(path.substr(0, NameStart(path)));
}

std::string ExtractFileExt(const std::string& path) {
  const size_t dot = ExtDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const size_t dot = ExtDot(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

bool FileExists(const std::string& path) { return !path.empty() && IsFile(path); }

bool DirectoryExists(const std::string& path) { return !path.empty() && IsDir(path); }

bool MakeFolders(const std::string& path, int* errorNumber) {
  auto fail = [&](int err) {
    if (errorNumber) *errorNumber = err;
    return false;
  };
  if (path.empty()) return fail(ENOENT);
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return fail(errno);
  }
  // A name that stood there already need not be a folder.
  return IsDir(path) || fail(ENOTDIR);
}

std::string FindFileInFolder(const std::string& dir, const std::string& name) {
  const std::string base = ToNativeSeparators(dir);
  const std::string rel = ToNativeSeparators(name);
  if (rel.empty() || rel.back() == '/') return {};
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < rel.size()) {
    const size_t j = rel.find('/', i);
    const size_t end = j == std::string::npos ? rel.size() : j;
    if (end > i) parts.push_back(rel.substr(i, end - i));
    i = end + 1;
  }
  if (parts.empty()) return {};
  // An absolute name stands on its own; a relative one is looked up inside `dir`.
  const std::string start = rel[0] == '/' ? std::string("/") : base;
  const std::string exact = Join(start, rel[0] == '/' ? rel.substr(1) : rel);
  if (IsFile(exact)) return exact;
  return Resolve(start, parts, 0);
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string UpperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

std::string LowerCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

std::string Trim(std::string_view s) {
  // Blanks and control characters, as the run-time library trims.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace platform
