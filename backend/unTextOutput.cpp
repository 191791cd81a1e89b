/*
 * Saves build text through platform::ReplaceFileWith, with the single-string overload forwarding
 * to the pieces one, and adds two stateless string helpers.
 */
#include "unTextOutput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "ReplaceFile.h"

bool SaveWholeTextFile(const std::string& path, const std::string& text, std::string* reason) {
  return SaveWholeTextFile(path, {std::string_view(text)}, reason);
}

bool SaveWholeTextFile(const std::string& path, std::initializer_list<std::string_view> pieces, std::string* reason) {
  int err = 0;
  const bool ok = platform::ReplaceFileWith(path, [&](const platform::WriteSink& write) {
    // The first failed write skips the remaining pieces and makes the callback return false.
    for (std::string_view piece : pieces)
      if (!write(piece)) return false;
    return true;
  }, &err);
  // An err still at 0 becomes EIO, so a failure never reads as success; reason is untouched when
  // ok.
  if (!ok && reason) *reason = std::strerror(err ? err : EIO);
  return ok;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

int CompareTextNoCase(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The cast matters because tolower is undefined for negative char values.
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With a common prefix the shorter text sorts first: "ab" against "ABC" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
