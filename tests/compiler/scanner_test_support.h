#pragma once
// Helpers shared by the scanner tests: a token as the editor places it (kind, text, line and
// column from 1), a whole-text scan that gives those places, and the fixture sources.
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "SynHighlighterPas.h"

namespace scannertest {

struct Tok {
  int kind;
  std::string text;
  int line;
  int col;
  bool operator==(const Tok&) const = default;
};

inline void PrintTo(const Tok& t, std::ostream* os) {
  *os << "{kind " << t.kind << ", \"";
  for (unsigned char c : t.text) {
    if (c >= 32 && c < 127) *os << c;
    else *os << "\\x" << std::hex << int(c) << std::dec;
  }
  *os << "\", " << t.line << ':' << t.col << '}';
}

inline bool IsLineBreak(const std::string& t) { return t == "\n" || t == "\r" || t == "\r\n"; }

// Scans the whole text and gives each token the editor line and column where it starts
// (and, in `offsets`, its offset in the text).
inline std::vector<Tok> Scan(const std::string& text, bool keepSpaces = false,
                             std::vector<int>* offsets = nullptr) {
  TSynPasSyn s;
  s.SetLine(text, 0);
  std::vector<Tok> out;
  int line = 1;
  int lineStart = 0;
  for (; !s.GetEol(); s.Next()) {
    std::string t = s.GetToken();
    int kind = s.GetTokenKind();
    if (keepSpaces || kind != tokSpace) {
      out.push_back({kind, t, line, s.GetTokenPos() - lineStart + 1});
      if (offsets) offsets->push_back(s.GetTokenPos());
    }
    if (kind == tokSpace && IsLineBreak(t)) {
      ++line;
      lineStart = s.GetTokenPos() + static_cast<int>(t.size());
    }
  }
  return out;
}

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KESTREL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The same text with CR LF line ends.
inline std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace scannertest
