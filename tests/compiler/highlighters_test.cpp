// The assembly, Basic and C scanners: token tables for the cases that decide colours and the
// debugger's C reader, and for all four scanners a check that any bytes give tokens that tile
// the text and a scan that ends.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SynHighlighterAvrAsm.h"
#include "SynHighlighterCpp.h"
#include "SynHighlighterPas.h"
#include "SynHighlighterVB.h"

namespace {

// Equality covers all three members, so a C row must state the keyword id as well: a row without
// it expects -1 and fails against a token that reports 93.
struct Tok {
  int kind;
  std::string text;
  int id = -1;  // KeywordId for the C scanner; -1 elsewhere
  bool operator==(const Tok&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and calls it for the elements of a
// failed vector comparison; without it the report would show raw bytes. Negative ids are left out
// because the assembly and Basic rows have none.
void PrintTo(const Tok& t, std::ostream* os) {
  *os << "{" << t.kind << ", \"" << t.text << "\"";
  if (t.id >= 0) *os << ", id " << t.id;
  *os << "}";
}

// Every token but blanks (line breaks stay, as "\n" or "\r\n").
template <class S>
std::vector<Tok> Tokens(S& s, const std::string& text, int spaceKind) {
  std::vector<Tok> out;
  s.SetLine(text, 0);
  // The loop reads a token before the first Next, so SetLine must already leave the scanner on the
  // first token. The guard stops a scanner that makes no progress after 100000 tokens, so the test
  // fails on the comparison instead of hanging.
  for (int guard = 0; !s.GetEol() && guard < 100000; ++guard, s.Next()) {
    const std::string t = s.GetToken();
    // Kind alone cannot decide what to drop, because a line break may carry the same kind as
    // blanks. That is why "main:\r\n" still yields a second token, "\r\n".
    if (s.GetTokenKind() == spaceKind && t.find_first_of("\r\n") == std::string::npos) continue;
    out.push_back({s.GetTokenKind(), t});
  }
  return out;
}

std::vector<Tok> Asm(const std::string& text) {
  TSynAvrAsmSyn s;
  return Tokens(s, text, asmSpace);
}

std::vector<Tok> VB(const std::string& text) {
  TSynVBSyn s;
  return Tokens(s, text, vbSpace);
}

// Passing a scanner in keeps its range from one call to the next, which the multi-line tests need;
// without one the call starts from a fresh scanner. Unlike Tokens, this drops line breaks along
// with the blanks.
std::vector<Tok> Cpp(const std::string& text, TSynCppSyn* use = nullptr) {
  TSynCppSyn own;
  TSynCppSyn& s = use ? *use : own;
  std::vector<Tok> out;
  s.SetLine(text, 0);
  for (int guard = 0; !s.GetEol() && guard < 100000; ++guard, s.Next())
    if (s.GetTokenKind() != cppSpace) out.push_back({s.GetTokenKind(), s.GetToken(), s.KeywordId()});
  return out;
}

struct Case {
  const char* text;
  std::vector<Tok> want;
};

TEST(AvrAsmScanner, TokenTable) {
  // A name and its colon form one label token (kind 8) when the line ends there; in "loop: rjmp
  // loop" and "main :" they come out as two tokens. "1Fh" is one number, but "0x1F" falls apart
  // into "0" and "x1F". An unclosed string runs up to the LF and takes the CR with it, so the
  // break that follows is "\n" alone.
  const std::vector<Case> cases = {
      {"BRLT brlt BrLt brltx", {{2, "BRLT"}, {2, "brlt"}, {2, "BrLt"}, {1, "brltx"}}},
      {"main:", {{8, "main:"}}},
      {"main:\r\n", {{8, "main:"}, {5, "\r\n"}}},
      {"loop: rjmp loop", {{1, "loop"}, {1, ":"}, {2, "rjmp"}, {1, "loop"}}},
      {"main :", {{1, "main"}, {1, ":"}}},
      {"ldi r16, $1F", {{2, "ldi"}, {1, "r16"}, {1, ","}, {4, "$1F"}}},
      {"1Fh 0x1F", {{4, "1Fh"}, {4, "0"}, {1, "x1F"}}},
      {"nop ; a remark\n", {{2, "nop"}, {0, "; a remark"}, {5, "\n"}}},
      {"nop // a remark", {{2, "nop"}, {0, "// a remark"}}},
      {"^ special\nret", {{9, "^ special"}, {5, "\n"}, {2, "ret"}}},
      {"\"ab\" 'c'", {{6, "\"ab\""}, {6, "'c'"}}},
      {"\"abc\r\nnop", {{6, "\"abc\r"}, {5, "\n"}, {2, "nop"}}},
      {"\"\"\"x\"", {{6, "\"\"\"x\""}}},
      {"\"open", {{6, "\"open"}}},
      {"<= <> < >= > a/b", {{7, "<="}, {7, "<>"}, {7, "<"}, {7, ">="}, {7, ">"},
                            {1, "a"}, {7, "/"}, {1, "b"}}},
      {"X+Y-Z", {{1, "X"}, {7, "+"}, {1, "Y"}, {7, "-"}, {1, "Z"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Asm(c.text), c.want) << c.text;
}

TEST(AvrAsmScanner, NamesAndDefaults) {
  TSynAvrAsmSyn s;
  std::vector<std::string> names;
  for (int i = 0; i < s.AttrCount(); ++i) names.push_back(s.Attribute(i)->Name());
  // This order is that of the attribute list and differs from the token kinds: "Reserved Word"
  // stands at index 3 here, while keyword tokens have kind 2.
  EXPECT_EQ(names, (std::vector<std::string>{"Comment", "Special Comment", "Identifier",
                                             "Reserved Word", "Number", "Space", "String",
                                             "Symbol", "Label"}));
  // GetDefaultAttribute has a numbering of its own. The special comment is 8 here, 1 in the
  // attribute list and 9 as a token kind. An index without a default, such as 6, gives null, so
  // callers have to test the result.
  EXPECT_EQ(s.GetDefaultAttribute(8), s.SpecialCommentAttri());
  EXPECT_EQ(s.GetDefaultAttribute(6), nullptr);
  EXPECT_EQ(s.KeyAttri()->Style(), fsBold);
  EXPECT_EQ(s.GetLanguageName(), "x86 Assembly");
}

TEST(BasicScanner, TokenTable) {
  // "Rem" matches in any case and takes the rest of the line, colon included. After "%" only
  // binary digits join, so "%2" splits into "%" and "2". An exponent sign is not part of the
  // number: "1e+5" gives "1e", "+" and "5". In "1..2" the first dot is followed by no digit, so
  // both dots stand alone as symbols.
  const std::vector<Case> cases = {
      {"Rem a remark\nx", {{0, "Rem a remark"}, {6, "\n"}, {1, "x"}}},
      {"REM", {{0, "REM"}}},
      {"rem: x", {{0, "rem: x"}}},
      {"name Name:", {{1, "name"}, {9, "Name"}, {8, ":"}}},
      {"Print x", {{2, "Print"}, {1, "x"}}},
      {"%1010 %2", {{12, "%1010"}, {12, "%"}, {4, "2"}}},
      {"$1F 0x1F 0b101", {{5, "$1F"}, {5, "0x1F"}, {5, "0b101"}}},
      {"1e+5", {{11, "1e"}, {8, "+"}, {4, "5"}}},
      {"1.5 1..2", {{11, "1.5"}, {4, "1"}, {8, "."}, {8, "."}, {4, "2"}}},
      {"a << b <= c <>< d >>", {{1, "a"}, {8, "<<"}, {1, "b"}, {8, "<="}, {1, "c"},
                               {8, "<><"}, {1, "d"}, {8, ">>"}}},
      {"#if x# y", {{13, "#if x#"}, {1, "y"}}},
      {"' comment", {{0, "' comment"}}},
      {"\"str\" \"open\r\n", {{7, "\"str\""}, {7, "\"open\r"}, {6, "\n"}}},
      {"x ~", {{1, "x"}, {14, "~"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(VB(c.text), c.want) << c.text;
}

TEST(BasicScanner, AssemblerStateLastsUntilEnd) {
  // One scanner serves all five lines on purpose. The same text "#x#" gives kind 13 outside
  // assembler and kind 1 inside it, which makes the hidden state visible in the tokens.
  TSynVBSyn s;
  EXPECT_EQ(Tokens(s, "#x#", vbSpace), (std::vector<Tok>{{13, "#x#"}}));
  EXPECT_EQ(Tokens(s, "asm", vbSpace), (std::vector<Tok>{{2, "asm"}}));
  EXPECT_TRUE(s.InAsm());
  // The state belongs to the scanner: a later line still sees it.
  EXPECT_EQ(Tokens(s, "#x#", vbSpace), (std::vector<Tok>{{1, "#x#"}}));
  EXPECT_EQ(Tokens(s, "END", vbSpace), (std::vector<Tok>{{2, "END"}}));
  EXPECT_EQ(Tokens(s, "#x#", vbSpace), (std::vector<Tok>{{13, "#x#"}}));
}

TEST(CScanner, TokenTable) {
  // The third value is the keyword id, and 93 marks a token without one; "class" has it too,
  // although it is coloured as a reserved word. Case matters here: "sfr" is a keyword and "Sfr" a
  // name. A malformed number such as "0b102", "019" or "1.2.3" stays one token of the illegal kind
  // 10, while "12ab" gives an illegal "12" and then the name "ab". "#" opens a directive after
  // leading blanks but is illegal after other text.
  const std::vector<Case> cases = {
      {"sfr Sfr", {{4, "sfr", 89}, {3, "Sfr", 93}}},
      {"... ..", {{9, "...", 10}, {9, ".", 23}, {9, ".", 23}}},
      {">>= >> > <<= -> ::", {{9, ">>=", 45}, {9, ">>", 30}, {9, ">", 11}, {9, "<<=", 44},
                              {9, "->", 2}, {9, "::", 27}}},
      {"0b101 0b102 0x1F 017 019 1.5e+3",
       {{15, "0b101", 93}, {10, "0b102", 93}, {13, "0x1F", 93}, {14, "017", 93},
        {10, "019", 93}, {12, "1.5e+3", 93}}},
      {"12 .5 1.f 10UL 1e 1.2.3 12ab 1..2",
       {{6, "12", 93}, {12, ".5", 93}, {12, "1.f", 93}, {6, "10UL", 93}, {10, "1e", 93},
        {10, "1.2.3", 93}, {10, "12", 93}, {3, "ab", 93}, {6, "1", 93}, {9, ".", 23},
        {12, ".2", 93}}},
      {"if while unsigned xdata at", {{4, "if", 72}, {4, "while", 75}, {4, "unsigned", 57},
                                      {4, "xdata", 83}, {4, "at", 92}}},
      {"class If", {{4, "class", 93}, {3, "If", 93}}},
      {"\"a\\\"b\" 'x' '\\''", {{8, "\"a\\\"b\"", 93}, {11, "'x'", 93}, {11, "'\\''", 93}}},
      {"  #define X 1 // c", {{2, "#define X 1 ", 93}, {1, "// c", 93}}},
      {"x # y", {{3, "x", 93}, {10, "#", 93}, {3, "y", 93}}},
      {"/* a */ b @ $", {{1, "/* a */", 93}, {3, "b", 93}, {10, "@", 93}, {10, "$", 93}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Cpp(c.text), c.want) << c.text;
}

TEST(CScanner, AssemblerRanges) {
  // Inline assembler to the next ";" or the line end.
  EXPECT_EQ(Cpp("asm mov a, b; x"),
            (std::vector<Tok>{{4, "asm", 93}, {0, "mov", 93}, {0, "a", 93}, {0, ",", 7},
                              {0, "b", 93}, {9, ";", 28}, {3, "x", 93}}));
  EXPECT_EQ(Cpp("asm nop\nx"),
            (std::vector<Tok>{{4, "asm", 93}, {0, "nop", 93}, {3, "x", 93}}));
  // A block to the matching "}", across lines; comments keep their kind.
  TSynCppSyn s;
  EXPECT_EQ(Cpp("asm {", &s), (std::vector<Tok>{{4, "asm", 93}, {9, "{", 5}}));
  EXPECT_EQ(s.GetRange(), crAsmBlock);
  EXPECT_EQ(Cpp("nop /* c", &s), (std::vector<Tok>{{0, "nop", 93}, {1, "/* c", 93}}));
  EXPECT_EQ(s.GetRange(), crAsmBlockComment);
  // Inside a block ";" is assembler text of kind 0 and ends nothing; in the single-line form above
  // it has kind 9 and closes the range.
  EXPECT_EQ(Cpp("c */ ret; }", &s), (std::vector<Tok>{{1, "c */", 93}, {0, "ret", 93},
                                                       {0, ";", 28}, {9, "}", 4}}));
  EXPECT_EQ(s.GetRange(), crNone);
  // A string and a directive continued by a backslash.
  EXPECT_EQ(Cpp("\"ab\\", &s), (std::vector<Tok>{{8, "\"ab\\", 93}}));
  EXPECT_EQ(Cpp("cd\" x", &s), (std::vector<Tok>{{8, "cd\"", 93}, {3, "x", 93}}));
  EXPECT_EQ(Cpp("#define A \\", &s), (std::vector<Tok>{{2, "#define A \\", 93}}));
  // The continued line has no "#", so its kind comes from the carried range alone. Blanks belong
  // to the directive here, and it resumes after the comment.
  EXPECT_EQ(Cpp("  1 /* c */ 2", &s),
            (std::vector<Tok>{{2, "  1 ", 93}, {1, "/* c */", 93}, {2, " 2", 93}}));
}

TEST(CScanner, NamesAndDefaults) {
  TSynCppSyn s;
  std::vector<std::string> names;
  for (int i = 0; i < s.AttrCount(); ++i) names.push_back(s.Attribute(i)->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Assembler", "Comment", "Identifier",
                                             "Illegal Char", "Reserved Word", "Number",
                                             "Character", "Float", "Hexadecimal", "Octal",
                                             "Space", "String", "Symbol", "Binary",
                                             "Preprocessor"}));
  EXPECT_EQ(s.GetLanguageName(), "C/C++");
}

// Any bytes: the tokens follow each other without gaps or overlaps, cover the whole text,
// and the scan ends.
template <class S>
void CheckTiling(S& s, const std::string& text, int splitLines) {
  std::size_t covered = 0;
  s.SetLine(text, 0);
  int guard = 0;
  for (; !s.GetEol(); s.Next()) {
    // The ASSERT forms return from this function on failure. An EXPECT would record the error and
    // go on, so an endless scan would still hang the test.
    ASSERT_LT(++guard, 1000000) << "the scan does not end";
    // Comparing the position with the summed lengths catches both faults: a gap makes the position
    // larger than the sum, an overlap makes it smaller.
    ASSERT_EQ(static_cast<std::size_t>(s.GetTokenPos()), covered);
    const std::string t = s.GetToken();
    ASSERT_FALSE(t.empty()) << "an empty token before the end";
    covered += t.size();
  }
  EXPECT_EQ(covered, text.size());
  (void)splitLines;
}

TEST(AllScanners, AnyBytesTileTheTextAndTheScanEnds) {
  // The seed is fixed and the generator's sequence is set by the standard, so a failing round
  // comes back on the next run. Taking remainders directly avoids the library's distributions,
  // whose results may differ between platforms.
  std::mt19937 rng(1234);
  static const char kAlphabet[] = "\0\r\n\t \"'{}()*/;:#$%^<>=.0x1eE9aZ_\\@";
  // The alphabet starts with a NUL, so the length has to be given; built from the pointer alone,
  // the string would be empty. The 1 taken off is the closing NUL of the literal.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int round = 0; round < 300; ++round) {
    std::string text(rng() % 200, ' ');
    // About a third of the bytes may have any value; the rest come from characters that open,
    // close or continue tokens, so that nested and unclosed forms turn up often.
    for (char& c : text)
      c = (rng() % 3 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    TSynAvrAsmSyn a;
    TSynVBSyn b;
    TSynCppSyn c;
    TSynPasSyn p;
    CheckTiling(a, text, 0);
    CheckTiling(b, text, 0);
    CheckTiling(c, text, 0);
    CheckTiling(p, text, 0);
    // Line by line with the range carried, as the editor scans.
    std::size_t start = 0;
    // With "<=" an empty last line is scanned too. For "a\n" the lines are "a" and then "" at
    // start 2, after which start becomes 3 and the loop ends. An empty text gives one empty line.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      // This scanner has just read the whole text and is not reset, so the first line begins in
      // whatever range that pass left behind.
      CheckTiling(c, line, 1);
      CheckTiling(p, line, 1);
      start = end + 1;
    }
  }
}

}  // namespace
