#pragma once
// Scanning rules that the assembly, Basic and C scanners share. Each takes the text and the
// scan position and answers the position after the token. The text ends at its length; a NUL
// inside it is an ordinary character, so nothing after it is hidden.
#include <cstddef>
#include <string>

namespace synscan {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
constexpr bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline char At(const std::string& s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }
inline bool AtLineEnd(const std::string& s, std::size_t i) {
  return i >= s.size() || s[i] == '\n' || s[i] == '\r';
}

// A blank run: characters 1-9, 11, 12 and 14-32 (line breaks and NUL end it).
inline std::size_t SpaceRun(const std::string& s, std::size_t run) {
  while (run < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[run]);
    if (c == 0 || c == '\n' || c == '\r' || c > 32) break;
    ++run;
  }
  return run;
}

// A line break at `run`: a lone LF, a lone CR, or CR LF when `crlf` allows it.
inline std::size_t LineBreak(const std::string& s, std::size_t run, bool crlf = true) {
  if (crlf && At(s, run) == '\r' && At(s, run + 1) == '\n') return run + 2;
  return run + 1;
}

// A line break (CR LF is one) or a blank run at `run`: moves `run` after it and answers true;
// any other character answers false.
inline bool BlankOrLineBreak(const std::string& s, std::size_t& run) {
  const unsigned char c = static_cast<unsigned char>(At(s, run));
  if (run >= s.size() || c == 0 || c > 32) return false;
  run = (c == '\n' || c == '\r') ? LineBreak(s, run) : SpaceRun(s, run);
  return true;
}

// Up to the end of the line, the line break not included.
inline std::size_t ToLineEnd(const std::string& s, std::size_t run) {
  while (!AtLineEnd(s, run)) ++run;
  return run;
}

// A quoted string opened at `run` by `quote`: two more quotes right after the opening one
// are taken at once; then up to the closing quote, which is taken, or to the line end, where
// the first character of the line break is taken too (the end of the text is not).
inline std::size_t QuotedString(const std::string& s, std::size_t run, char quote) {
  if (At(s, run + 1) == quote && At(s, run + 2) == quote) run += 2;
  do {
    if (AtLineEnd(s, run)) break;
    ++run;
  } while (At(s, run) != quote);
  if (run < s.size()) ++run;
  return run;
}

}  // namespace synscan
