// The Pascal scanner as the editor and the compiler see it: token kinds with their line
// and column, ranges carried between lines, reserved words and display attributes.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "SynHighlighterPas.h"
#include "scanner_test_support.h"

namespace {

using scannertest::IsLineBreak;
using scannertest::Scan;
using scannertest::Tok;

// The editor's way: one line at a time, the range of the previous line set first.
std::vector<Tok> ScanLineByLine(const std::string& text, bool keepSpaces = false) {
  // CR LF, a lone CR and a lone LF each end a line here; the break itself goes into no line, so
  // the result can only match a whole-text scan whose break tokens were taken out.
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Skips the LF of a CR LF pair. Without this the pair would end two lines, and an empty line
      // in between would raise the line number of everything after it. LF CR still counts as two
      // breaks.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += text[i];
    }
  }
  // What follows the last break is a line too, even when empty: "d\n" gives "d" and "", and an
  // empty text gives one empty line.
  lines.push_back(cur);

  TSynPasSyn s;
  s.ResetRange();
  int range = s.GetRange();
  std::vector<Tok> out;
  for (size_t n = 0; n < lines.size(); ++n) {
    // The range has to be in place before SetLine, because SetLine already scans the first token:
    // in "two", the middle line of an open brace comment, that token is a comment only if rgBrace
    // was set first.
    s.SetRange(range);
    s.SetLine(lines[n], static_cast<int>(n));
    // The first token is ready once SetLine returns, so it is recorded before Next is called. An
    // empty line is at its end at once and adds nothing.
    for (; !s.GetEol(); s.Next())
      if (keepSpaces || s.GetTokenKind() != tokSpace)
        out.push_back({s.GetTokenKind(), s.GetToken(), static_cast<int>(n) + 1,
                       s.GetTokenPos() + 1});
    // Read only now, with the line scanned to its end, since any token may change the range: "asm
    // { open" starts in rgNormal, passes through the asm state and ends in rgBraceAsm.
    range = s.GetRange();
  }
  return out;
}

// One row of the token table. The same row checks two scans, of the whole text and line by line,
// so its expectation has to hold for both.
struct TokenCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores only.
  const char* name;
  // A std::string and not a char pointer, so that a text can hold NUL characters; such a text must
  // be built with its length.
  std::string text;
  // When false, tokSpace tokens are left out of the comparison. Line breaks are tokSpace tokens as
  // well, so a row that wants to see them sets this to true.
  bool keepSpaces;
  std::vector<Tok> expected;
};

// The length 8 counts the NUL; without it the string would end after "a". It stands before kCases
// because namespace-scope objects of one source file are initialized in order, and the table
// copies it.
const std::string kNulText("a\0b|\x80\xff c", 8);

// Rules that several rows pin down together: a label needs its colon directly behind the name and
// last on the line, so "done:" is one token while "x :" and "y: z" give an identifier and a
// symbol. Inside asm the same "loop1:" is tokAsm. "(*)" opens a comment and does not close it. A
// letter may follow a number directly: "12x" is a number and an identifier, yet "10x1F" is one hex
// token.
const std::vector<TokenCase> kCases = {
    {"KeywordsIgnoreCase", "BEGIN begin Begin begin1 _begin begin_x", false,
     {{tokKeyword, "BEGIN", 1, 1}, {tokKeyword, "begin", 1, 7}, {tokKeyword, "Begin", 1, 13},
      {tokIdentifier, "begin1", 1, 19}, {tokIdentifier, "_begin", 1, 26},
      {tokIdentifier, "begin_x", 1, 33}}},
    {"DialectWords", "org Volatile VOLATILE read write index name", false,
     {{tokKeyword, "org", 1, 1}, {tokKeyword, "Volatile", 1, 5}, {tokKeyword, "VOLATILE", 1, 14},
      {tokIdentifier, "read", 1, 23}, {tokIdentifier, "write", 1, 28},
      {tokIdentifier, "index", 1, 34}, {tokIdentifier, "name", 1, 40}}},
    {"PropertyClause", "property P: byte read F write F index 2; read", false,
     {{tokKeyword, "property", 1, 1}, {tokIdentifier, "P", 1, 10}, {tokSymbol, ":", 1, 11},
      {tokIdentifier, "byte", 1, 13}, {tokKeyword, "read", 1, 18}, {tokIdentifier, "F", 1, 23},
      {tokKeyword, "write", 1, 25}, {tokIdentifier, "F", 1, 31}, {tokKeyword, "index", 1, 33},
      {tokNumber, "2", 1, 39}, {tokSymbol, ";", 1, 40}, {tokIdentifier, "read", 1, 42}}},
    {"ExportsClause", "exports Foo name 'f' index 3; name", false,
     {{tokKeyword, "exports", 1, 1}, {tokIdentifier, "Foo", 1, 9}, {tokKeyword, "name", 1, 13},
      {tokString, "'f'", 1, 18}, {tokKeyword, "index", 1, 22}, {tokNumber, "3", 1, 28},
      {tokSymbol, ";", 1, 29}, {tokIdentifier, "name", 1, 31}}},
    {"Binary", "%1011 %2 %", false,
     {{tokBinary, "%1011", 1, 1}, {tokBinary, "%", 1, 7}, {tokNumber, "2", 1, 8},
      {tokBinary, "%", 1, 10}}},
    {"Hex", "$1F 0x1F 10x1F $ 0XaB $fg", false,
     {{tokHex, "$1F", 1, 1}, {tokHex, "0x1F", 1, 5}, {tokHex, "10x1F", 1, 10},
      {tokHex, "$", 1, 16}, {tokHex, "0XaB", 1, 18}, {tokHex, "$f", 1, 23},
      {tokIdentifier, "g", 1, 25}}},
    {"NumbersAndReals", "1E5 1.5 2e-3 1+2 1..5 7e+ 12x", false,
     {{tokFloat, "1E5", 1, 1}, {tokFloat, "1.5", 1, 5}, {tokFloat, "2e-3", 1, 9},
      {tokNumber, "1", 1, 14}, {tokSymbol, "+", 1, 15}, {tokNumber, "2", 1, 16},
      {tokNumber, "1", 1, 18}, {tokSymbol, "..", 1, 19}, {tokNumber, "5", 1, 21},
      {tokFloat, "7e+", 1, 23}, {tokNumber, "12", 1, 27}, {tokIdentifier, "x", 1, 29}}},
    {"Characters", "#13#$0D #10x", false,
     {{tokChar, "#13", 1, 1}, {tokChar, "#$0D", 1, 4}, {tokChar, "#10", 1, 9},
      {tokIdentifier, "x", 1, 12}}},
    {"Strings", "'It''s' '' 'a'#10'b' 'open", false,
     {{tokString, "'It''s'", 1, 1}, {tokString, "''", 1, 9}, {tokString, "'a'", 1, 12},
      {tokChar, "#10", 1, 15}, {tokString, "'b'", 1, 18}, {tokString, "'open", 1, 22}}},
    {"UnclosedStringEndsAtLineEnd", "'ab\ncd'", true,
     {{tokString, "'ab", 1, 1}, {tokSpace, "\n", 1, 4}, {tokIdentifier, "cd", 2, 1},
      {tokString, "'", 2, 3}}},
    {"CommentForms", "{ a } (* b *) // c", false,
     {{tokComment, "{ a }", 1, 1}, {tokComment, "(* b *)", 1, 7}, {tokComment, "// c", 1, 15}}},
    {"BraceCommentOverThreeLines", "{ one\ntwo\nthree }x", true,
     {{tokComment, "{ one", 1, 1}, {tokSpace, "\n", 1, 6}, {tokComment, "two", 2, 1},
      {tokSpace, "\n", 2, 4}, {tokComment, "three }", 3, 1}, {tokIdentifier, "x", 3, 8}}},
    {"ParenComments", "(*\nx *) (*) y", false,
     {{tokComment, "(*", 1, 1}, {tokComment, "x *)", 2, 1}, {tokComment, "(*) y", 2, 6}}},
    {"Directives", "{$R+} {$ifdef X} (*$R+*) { $R }", false,
     {{tokDirective, "{$R+}", 1, 1}, {tokDirective, "{$ifdef X}", 1, 7},
      {tokComment, "(*$R+*)", 1, 18}, {tokComment, "{ $R }", 1, 26}}},
    // Only "{$" opens a directive; a later line of a comment is comment text even when its
    // second character is "$".
    {"CommentContinuationIsNoDirective", "{ first\n $FF }\n{$IFDEF\nX}", false,
     {{tokComment, "{ first", 1, 1}, {tokComment, " $FF }", 2, 1},
      {tokDirective, "{$IFDEF", 3, 1}, {tokComment, "X}", 4, 1}}},
    {"Labels", "done:\nloop1:\r\nx :\ny: z\nend:\nw: ", false,
     {{tokLabel, "done:", 1, 1}, {tokLabel, "loop1:", 2, 1}, {tokIdentifier, "x", 3, 1},
      {tokSymbol, ":", 3, 3}, {tokIdentifier, "y", 4, 1}, {tokSymbol, ":", 4, 2},
      {tokIdentifier, "z", 4, 4}, {tokLabel, "end:", 5, 1}, {tokIdentifier, "w", 6, 1},
      {tokSymbol, ":", 6, 2}}},
    {"AsmBlock", "asm\n  ldi r16, 5 { c }\n  in or and\nloop1:\nend;", false,
     {{tokKeyword, "asm", 1, 1}, {tokAsm, "ldi", 2, 3}, {tokAsm, "r16", 2, 7},
      {tokAsm, ",", 2, 10}, {tokAsm, "5", 2, 12}, {tokComment, "{ c }", 2, 14},
      {tokAsm, "in", 3, 3}, {tokAsm, "or", 3, 6}, {tokAsm, "and", 3, 9},
      {tokAsm, "loop1:", 4, 1}, {tokKeyword, "end", 5, 1}, {tokSymbol, ";", 5, 4}}},
    {"AsmDirectiveAndComments", "asm {$R+} (* a\nb *) nop end", false,
     {{tokKeyword, "asm", 1, 1}, {tokAsm, "{$R+}", 1, 5}, {tokComment, "(* a", 1, 11},
      {tokComment, "b *)", 2, 1}, {tokAsm, "nop", 2, 6}, {tokKeyword, "end", 2, 10}}},
    {"Symbols", "a:=b<=c<>d>=e..f.)(.@@g^[h],;+-*/=", false,
     {{tokIdentifier, "a", 1, 1}, {tokSymbol, ":=", 1, 2}, {tokIdentifier, "b", 1, 4},
      {tokSymbol, "<=", 1, 5}, {tokIdentifier, "c", 1, 7}, {tokSymbol, "<>", 1, 8},
      {tokIdentifier, "d", 1, 10}, {tokSymbol, ">=", 1, 11}, {tokIdentifier, "e", 1, 13},
      {tokSymbol, "..", 1, 14}, {tokIdentifier, "f", 1, 16}, {tokSymbol, ".)", 1, 17},
      {tokSymbol, "(.", 1, 19}, {tokSymbol, "@@", 1, 21}, {tokIdentifier, "g", 1, 23},
      {tokSymbol, "^", 1, 24}, {tokSymbol, "[", 1, 25}, {tokIdentifier, "h", 1, 26},
      {tokSymbol, "]", 1, 27}, {tokSymbol, ",", 1, 28}, {tokSymbol, ";", 1, 29},
      {tokSymbol, "+", 1, 30}, {tokSymbol, "-", 1, 31}, {tokSymbol, "*", 1, 32},
      {tokSymbol, "/", 1, 33}, {tokSymbol, "=", 1, 34}}},
    // A NUL inside the text is one unknown character; scanning goes on after it.
    {"NulAndUnknownCharacters", kNulText, false,
     {{tokIdentifier, "a", 1, 1}, {tokUnknown, std::string(1, '\0'), 1, 2},
      {tokIdentifier, "b", 1, 3}, {tokUnknown, "|", 1, 4}, {tokUnknown, "\x80", 1, 5},
      {tokUnknown, "\xff", 1, 6}, {tokIdentifier, "c", 1, 8}}},
    {"NulInsideStringsCommentsAndSpaces", std::string("'x\0y' {\0} \0 L:\0", 15), true,
     {{tokString, std::string("'x\0y'", 5), 1, 1}, {tokSpace, " ", 1, 6},
      {tokComment, std::string("{\0}", 3), 1, 7}, {tokSpace, " ", 1, 10},
      {tokUnknown, std::string(1, '\0'), 1, 11}, {tokSpace, " ", 1, 12},
      {tokIdentifier, "L", 1, 13}, {tokSymbol, ":", 1, 14},
      {tokUnknown, std::string(1, '\0'), 1, 15}}},
    {"SpacesAndLineBreaks", "a\t \x01" "b\r\nc\rd\n", true,
     {{tokIdentifier, "a", 1, 1}, {tokSpace, "\t \x01", 1, 2}, {tokIdentifier, "b", 1, 5},
      {tokSpace, "\r\n", 1, 6}, {tokIdentifier, "c", 2, 1}, {tokSpace, "\r", 2, 2},
      {tokIdentifier, "d", 3, 1}, {tokSpace, "\n", 3, 2}}},
};

// GoogleTest finds this overload by argument type and prints the row's name; otherwise it would
// describe the parameter by its raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class ScannerTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(ScannerTokens, KindsTextsAndPositions) {
  const TokenCase& c = GetParam();
  EXPECT_EQ(Scan(c.text, c.keepSpaces), c.expected);
  // The editor, scanning line by line with the carried range, sees the same tokens
  // (without the line breaks between its lines).
  std::vector<Tok> noBreaks;
  // The filter matters only for rows that keep spaces. In BraceCommentOverThreeLines it takes the
  // two "\n" tokens out of six and leaves four; blanks inside a line stay.
  for (const Tok& t : Scan(c.text, c.keepSpaces))
    if (!(t.kind == tokSpace && IsLineBreak(t.text))) noBreaks.push_back(t);
  // Tok holds line and column too, so this compares the scanner's own counting in the whole text
  // with positions derived from the line index and GetTokenPos.
  EXPECT_EQ(ScanLineByLine(c.text, c.keepSpaces), noBreaks);
}

// The lambda names each test after its row, so that a single row can be picked with a test filter
// and a failure names the case instead of an index.
INSTANTIATE_TEST_SUITE_P(Table, ScannerTokens, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scanner, EndIsStableAndEmpty) {
  TSynPasSyn s;
  // No Next is needed to reach the end of an empty line: SetLine alone leaves the scanner there,
  // and the end has no display attribute.
  s.SetLine("", 0);
  EXPECT_TRUE(s.GetEol());
  EXPECT_EQ(s.GetTokenKind(), tokEnd);
  EXPECT_EQ(s.GetTokenAttribute(), nullptr);

  s.SetLine("x ", 0);
  EXPECT_EQ(s.GetToken(), "x");
  // "x " holds two tokens, the identifier and the blank, so two steps reach the end.
  s.Next();
  s.Next();
  // Next is also called at the end, between the checks; it must leave the position at 2, the
  // length of the line, and not run past it.
  for (int i = 0; i < 3; ++i, s.Next()) {
    EXPECT_TRUE(s.GetEol());
    EXPECT_EQ(s.GetToken(), "");
    EXPECT_EQ(s.GetTokenPos(), 2);
  }
}

TEST(Scanner, RangeAfterLine) {
  struct Case {
    const char* line;
    // The range the line before would have left; the editor's scan depends on this one value
    // carrying the whole state across a line break.
    int startRange;
    int endRange;
  };
  // Comments have two ranges each, so that closing one returns to where it was opened: "closed }"
  // leads from rgBraceAsm back to rgAsm, but from rgBrace to rgNormal. A ";" ends the property
  // clause, as in "read FX;", and comment openers inside a string or behind "//" change nothing.
  const Case cases[] = {
      {"asm", rgNormal, rgAsm},
      {"  mov r1, r2", rgAsm, rgAsm},
      {"end;", rgAsm, rgNormal},
      {"property X: byte", rgNormal, rgProperty},
      {"read FX;", rgProperty, rgNormal},
      {"exports a", rgNormal, rgExports},
      {"{ open", rgNormal, rgBrace},
      {"still open", rgBrace, rgBrace},
      {"closed } x", rgBrace, rgNormal},
      {"asm { open", rgNormal, rgBraceAsm},
      {"closed }", rgBraceAsm, rgAsm},
      {"(* open", rgNormal, rgParen},
      {"(*", rgNormal, rgParen},
      {"*)", rgParen, rgNormal},
      {"asm (* open", rgNormal, rgParenAsm},
      {"done *) ldi", rgParenAsm, rgAsm},
      {"'{ not a comment'", rgNormal, rgNormal},
      {"// { (*", rgNormal, rgNormal},
      // A range byte the scanner does not know is kept and reads as ordinary text.
      {"a b c", 200, 200},
  };
  for (const Case& c : cases) {
    // A new scanner for each row, so no range is left over from the row before.
    TSynPasSyn s;
    s.SetRange(c.startRange);
    s.SetLine(c.line, 0);
    while (!s.GetEol()) s.Next();
    EXPECT_EQ(s.GetRange(), c.endRange) << c.line;
  }
  TSynPasSyn s;
  EXPECT_EQ(s.GetRange(), rgNormal);
  s.SetRange(rgAsm);
  s.ResetRange();
  EXPECT_EQ(s.GetRange(), rgNormal);
}

TEST(Scanner, ReservedWords) {
  const char* all[] = {
      "Absolute", "Abstract", "And", "Array", "As", "Asm", "Assembler", "Automated", "Begin",
      "Case", "Cdecl", "Class", "Const", "Constructor", "contains", "Default", "deprecated",
      "Destructor", "Dispid", "Dispinterface", "Div", "Do", "Downto", "Dynamic", "Else", "End",
      "Except", "Export", "Exports", "External", "Far", "File", "Finalization", "Finally",
      "For", "Forward", "Function", "Goto", "If", "Implementation", "In", "Inherited",
      "Initialization", "Inline", "Interface", "Is", "Label", "Library", "Message", "Mod",
      "Near", "Nil", "Not", "Object", "Of", "on", "Or", "org", "Out", "overload", "Override",
      "package", "Packed", "Pascal", "platform", "Private", "Procedure", "Program", "Property",
      "Protected", "Public", "Published", "Raise", "Record", "Register", "Reintroduce",
      "Repeat", "requires", "Resourcestring", "Safecall", "Set", "Shl", "Shr", "Stdcall",
      "String", "Stringresource", "Then", "Threadvar", "To", "Try", "Type", "Unit", "Until",
      "Uses", "Var", "Virtual", "Volatile", "While", "With", "Xor"};
  // The list is written by hand; a word lost or added by an edit shows here, and the number has to
  // change with the list.
  ASSERT_EQ(std::size(all), 100u);
  for (std::string w : all) {
    std::string upper = w, lower = w;
    // The cast is needed because toupper is only defined for values of unsigned char and EOF, and
    // a plain char can be negative.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& v : {w, upper, lower}) {
      EXPECT_TRUE(TSynPasSyn::IsReservedWord(v, rgNormal)) << v;
      // A reserved word must match as a whole. None of the three endings turns a listed word into
      // another listed one, as an "s" would do with "Export".
      EXPECT_FALSE(TSynPasSyn::IsReservedWord(v + "1", rgNormal)) << v;
      EXPECT_FALSE(TSynPasSyn::IsReservedWord(v + "_", rgNormal)) << v;
      EXPECT_FALSE(TSynPasSyn::IsReservedWord(v + "x", rgNormal)) << v;
    }
  }
  // Words whose standing depends on the range: the flags tell whether the word is reserved in
  // ordinary text, in a property clause and in an exports clause. "Index" is reserved in both
  // clauses, but not outside them.
  struct Clause {
    const char* word;
    bool normal, property, exports;
  };
  const Clause clauses[] = {
      {"Read", false, true, false},       {"Write", false, true, false},
      {"Stored", false, true, false},     {"Nodefault", false, true, false},
      {"Readonly", false, true, false},   {"Writeonly", false, true, false},
      {"Implements", false, true, false}, {"Index", false, true, true},
      {"NAME", false, false, true},       {"integer", false, false, false},
      {"byte", false, false, false},      {"", false, false, false},
  };
  for (const Clause& c : clauses) {
    EXPECT_EQ(TSynPasSyn::IsReservedWord(c.word, rgNormal), c.normal) << c.word;
    EXPECT_EQ(TSynPasSyn::IsReservedWord(c.word, rgProperty), c.property) << c.word;
    EXPECT_EQ(TSynPasSyn::IsReservedWord(c.word, rgExports), c.exports) << c.word;
  }
  // Long words whose letter values add up beyond every reserved word.
  EXPECT_FALSE(TSynPasSyn::IsReservedWord("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", rgNormal));
  // One letter longer than the listed "Resourcestring", so a match on the beginning alone would be
  // caught.
  EXPECT_FALSE(TSynPasSyn::IsReservedWord("Resourcestrings", rgNormal));
}

TEST(Scanner, AttributesAndTheirKinds) {
  TSynPasSyn s;
  // The position in this array is the attribute's index, so the order counts as much as the names.
  const std::pair<const char*, int> expected[] = {
      {"Assembler", 0},     {"Comment", fsItalic}, {"Preprocessor", fsItalic},
      {"Identifier", 0},    {"Reserved Word", fsBold}, {"Number", 0},
      {"Float", 0},         {"Hexadecimal", 0},    {"Binary", 0},
      {"Space", 0},         {"String", 0},         {"Character", 0},
      {"Symbol", 0},        {"Label", 0}};
  // Stops the test on a wrong count before the loop uses the pointers for 14 indexes.
  ASSERT_EQ(s.AttrCount(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(s.Attribute(i)->Name(), expected[i].first);
    EXPECT_EQ(s.Attribute(i)->Style(), expected[i].second);
    EXPECT_EQ(s.Attribute(i)->Foreground(), clNone);
    EXPECT_EQ(s.Attribute(i)->Background(), clNone);
  }
  EXPECT_EQ(s.Attribute(14), nullptr);
  EXPECT_EQ(s.Attribute(-1), nullptr);
  // Names are found whatever their case, but only in full: "Reserved" alone finds nothing.
  EXPECT_EQ(s.FindAttribute("reserved WORD"), s.KeyAttri());
  EXPECT_EQ(s.FindAttribute("Reserved"), nullptr);

  // Fifteen kinds share fourteen attributes: tokUnknown is shown with the symbol attribute. tokEnd
  // is absent because the end has none.
  const std::map<int, TSynHighlighterAttributes*> byKind = {
      {tokAsm, s.AsmAttri()},         {tokComment, s.CommentAttri()},
      {tokIdentifier, s.IdentifierAttri()}, {tokKeyword, s.KeyAttri()},
      {tokNumber, s.NumberAttri()},   {tokSpace, s.SpaceAttri()},
      {tokString, s.StringAttri()},   {tokSymbol, s.SymbolAttri()},
      {tokUnknown, s.SymbolAttri()},  {tokFloat, s.FloatAttri()},
      {tokHex, s.HexAttri()},         {tokBinary, s.BinaryAttri()},
      {tokDirective, s.DirectiveAttri()}, {tokChar, s.CharAttri()},
      {tokLabel, s.LabelAttri()}};
  // Holds at least one token of each kind in the map. The line break behind "l:" is needed, since
  // a colon followed by more text on its line would make no label.
  s.SetLine("{$R+} x begin 1 'a' + | 1.5 $F %1 #9 {c} l:\nasm nop end", 0);
  std::map<int, int> seen;
  for (; !s.GetEol(); s.Next()) {
    ++seen[s.GetTokenKind()];
    // A kind missing from the map makes at() throw, which fails the test.
    EXPECT_EQ(s.GetTokenAttribute(), byKind.at(s.GetTokenKind())) << s.GetToken();
  }
  // Since at() lets only mapped kinds through, equal sizes mean that every mapped kind did occur
  // in the line.
  EXPECT_EQ(seen.size(), byKind.size());

  // These indexes are a numbering of their own, not that of Attribute(): index 0 is the comment
  // attribute here, but "Assembler" there. An index without a default gives nullptr.
  const std::map<int, TSynHighlighterAttributes*> defaults = {
      {0, s.CommentAttri()}, {1, s.IdentifierAttri()}, {2, s.KeyAttri()},
      {3, s.StringAttri()},  {4, s.SpaceAttri()},      {5, s.SymbolAttri()},
      {6, nullptr},          {7, s.LabelAttri()},      {8, nullptr}, {-1, nullptr}};
  for (auto [index, attr] : defaults) EXPECT_EQ(s.GetDefaultAttribute(index), attr) << index;
}

TEST(Scanner, AttributeChangesAreReported) {
  TSynPasSyn s;
  int changes = 0;
  int id = s.HookAttrChangeEvent([&] { ++changes; });
  s.StringAttri()->SetForeground(0x0000FF);
  s.StringAttri()->SetForeground(0x0000FF);  // no change
  s.KeyAttri()->SetStyle(fsBold | fsUnderline);
  s.SpaceAttri()->SetBackground(-16);
  // Four calls but three reports: setting the foreground to the value it already has is not a
  // change.
  EXPECT_EQ(changes, 3);
  // Takes the underline away again and restores bold, which is reported once.
  s.KeyAttri()->SetToDefaults();
  EXPECT_EQ(s.KeyAttri()->Style(), fsBold);
  EXPECT_EQ(changes, 4);
  s.UnhookAttrChangeEvent(id);
  // The comment style is italic by default, so this is a real change; the count staying at 4 shows
  // that the hook is gone.
  s.CommentAttri()->SetStyle(0);
  EXPECT_EQ(changes, 4);
}

TEST(Scanner, DescriptiveTextsAndWordCharacters) {
  TSynPasSyn s;
  EXPECT_FALSE(s.GetLanguageName().empty());
  EXPECT_NE(s.DefaultFilter().find("*.apas"), std::string::npos);
  EXPECT_EQ(s.GetCapabilities() & hcUserSettings, hcUserSettings);
  EXPECT_EQ(s.GetCapabilities() & hcRegistry, hcRegistry);
  // The preview sample shows a comment, a directive and an asm block.
  std::map<int, int> kinds;
  // Indexing the map creates missing kinds with 0, so the check for tokUnknown below can read a
  // kind that never occurred.
  for (const Tok& t : Scan(s.GetSampleSource())) ++kinds[t.kind];
  EXPECT_GT(kinds[tokComment], 0);
  EXPECT_GT(kinds[tokDirective], 0);
  EXPECT_GT(kinds[tokAsm], 0);
  EXPECT_EQ(kinds[tokUnknown], 0);

  for (int c = 0; c < 256; ++c) {
    // Describes word characters for IsIdentChar only, not what scanning joins into an identifier:
    // 0xFF counts as a word character here, while the token table has it as tokUnknown.
    bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    EXPECT_EQ(s.IsIdentChar(static_cast<unsigned char>(c)), word) << c;
  }
}

// Takes its argument by value, so the caller's tokens stay complete for later use. Only tokens
// that are nothing but a line break go; other blanks are kept.
std::vector<Tok> WithoutLineBreaks(std::vector<Tok> tokens) {
  std::erase_if(tokens, [](const Tok& t) { return t.kind == tokSpace && IsLineBreak(t.text); });
  return tokens;
}

TEST(ScannerLines, WholeTextAndLineByLineAgreeOnFixture) {
  std::string text = scannertest::ReadFixture("scanner/blink.apas");
  // An empty text would make the comparisons below agree without testing anything.
  ASSERT_FALSE(text.empty());
  std::vector<Tok> whole = Scan(text, true);
  EXPECT_EQ(ScanLineByLine(text, true), WithoutLineBreaks(whole));

  // The same source with CR LF line ends.
  std::string crlf = scannertest::WithCrLf(text);
  EXPECT_EQ(ScanLineByLine(crlf, true), WithoutLineBreaks(Scan(crlf, true)));
  // Also compares positions: a CR LF is one break token like LF, so lines and columns must not
  // move when the line ends change.
  EXPECT_EQ(WithoutLineBreaks(Scan(crlf, true)), WithoutLineBreaks(whole));

  // Spot checks on tokens that depend on the carried range.
  auto find = [&](const std::string& t) {
    // Gives the first token with this text, so a text that occurs repeatedly in the fixture is
    // checked at its earliest place.
    for (const Tok& k : whole)
      if (k.text == t) return k;
    // Equals none of the expected tokens, and still carries the text searched for into the failure
    // message.
    return Tok{-1, t, 0, 0};
  };
  // The line and column numbers are those of the fixture, so a line added to or removed from it
  // shifts the expectations below.
  EXPECT_EQ(find(" $FF below is part of this comment, not a directive. }"),
            (Tok{tokComment, " $FF below is part of this comment, not a directive. }", 2, 1}));
  EXPECT_EQ(find("{$R+}"), (Tok{tokDirective, "{$R+}", 3, 1}));
  EXPECT_EQ(find("   over two lines *)"), (Tok{tokComment, "   over two lines *)", 20, 1}));
  EXPECT_EQ(find("loop1:"), (Tok{tokAsm, "loop1:", 25, 3}));
  EXPECT_EQ(find("      inside asm }"), (Tok{tokComment, "      inside asm }", 27, 1}));
  // Follows a comment that ended inside the asm block; tokAsm shows that the scanner went back to
  // assembler and not to ordinary text.
  EXPECT_EQ(find("brne"), (Tok{tokAsm, "brne", 28, 5}));
  EXPECT_EQ(find("done:"), (Tok{tokLabel, "done:", 37, 1}));
}

// Random texts built from the pieces that change the scanner's state: whatever the mix, the
// editor's line-by-line scan with the carried range gives the tokens of the whole scan.
TEST(ScannerLines, WholeTextAndLineByLineAgreeOnRandomTexts) {
  // Pieces may join into new tokens, such as "{" and "$" into a directive opener or "\r" and "\n"
  // into one break. The NUL needs the counted constructor, since "\0" as a literal would give an
  // empty piece.
  const std::vector<std::string> pieces = {
      "asm", "end", "END", "property", "exports", ";", "read", "index", "name", "{", "}",
      "{$", "(*", "*)", "(", ")", "*", "//", "'", "''", "x", "l1", ":", "\n", "\r\n", "\r",
      " ", "\t", std::string(1, '\0'), "\xff", "|", "0x", "1", "e", "-", ".", "..", "%", "$",
      "#", "F", "begin", "org", "volatile", "@", "<", ">", "="};
  // A fixed seed gives the same texts on every run with one standard library, so the text number
  // in a failure can be reproduced; the distributions may differ between libraries.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 80);
  for (int n = 0; n < 400; ++n) {
    std::string text;
    // The length is drawn once, in the loop's start; each round then draws only a piece.
    for (int i = length(rng); i > 0; --i) text += pieces[pick(rng)];
    std::vector<Tok> whole = Scan(text, true);
    // Nothing is lost: the tokens cover the text exactly.
    std::string joined;
    // Works only because the scan kept its spaces; with them dropped the joined text would be
    // shorter than the source.
    for (const Tok& t : whole) joined += t.text;
    ASSERT_EQ(joined, text);
    ASSERT_EQ(ScanLineByLine(text, true), WithoutLineBreaks(whole)) << "text #" << n;
  }
}

}  // namespace
