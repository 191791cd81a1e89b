#pragma once
// Scanning rules and scan state that the Pascal, assembly, Basic and C scanners share. Each
// rule takes the text and the scan position and answers the position after the token. The
// text ends at its length; a NUL inside it is an ordinary character, so nothing after it is
// hidden.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "SynEditHighlighter.h"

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

// The editor's general-purpose attribute `index` (0 comment, 1 identifier, 2 reserved word,
// 3 string, 4 space, 5 symbol, 6 ..., as GetDefaultAttribute numbers them) from a table in
// that order; null past the table's end or where it holds null.
inline TSynHighlighterAttributes* DefaultAttributeOf(int index,
                                                     std::initializer_list<TSynHighlighterAttributes*> table) {
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return nullptr;
  return table.begin()[index];
}

}  // namespace synscan

// The scan state of a scanner that walks one text at a time: the text, the scan position,
// and the start and kind of the current token; `End` is the kind of the end of the text,
// where the position stays, so every later Next gives the end again.
template <class Kind, Kind End>
class TSynTextScanner : public TSynCustomHighlighter {
 public:
  // Takes the text (one line or several with their line breaks) and scans its first token.
  void SetLine(std::string text, int /*lineNumber*/) override {
    fLine = std::move(text);
    fRun = 0;
    Next();
  }
  bool GetEol() const override { return fTokenID == End; }
  std::string GetToken() const override { return std::string(GetTokenView()); }
  std::string_view GetTokenView() const { return std::string_view(fLine).substr(fTokenPos, fRun - fTokenPos); }
  int GetTokenPos() const override { return static_cast<int>(fTokenPos); }
  int GetTokenKind() const override { return fTokenID; }

 protected:
  // Starts a token at the scan position. The end of the text gives `End`; a blank run or a
  // line break is scanned as one `space` token. False for both, true when another rule
  // must scan the token.
  bool StartToken(Kind space) {
    fTokenPos = fRun;
    if (fRun >= fLine.size()) {
      fTokenID = End;
      return false;
    }
    if (synscan::BlankOrLineBreak(fLine, fRun)) {
      fTokenID = space;
      return false;
    }
    return true;
  }

  std::string fLine;          // the text being scanned
  std::size_t fRun = 0;       // scan position
  std::size_t fTokenPos = 0;  // start of the current token
  Kind fTokenID = End;
};
