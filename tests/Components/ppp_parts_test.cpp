// The preprocessor's parts on their own: the define stack and the lexer's tokens.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PppLexer.h"
#include "PppParser.h"
#include "PppState.h"

namespace {

// Follows one symbol through two tables, then back down to one. Names are compared without regard
// to case at every step, so each check deliberately spells the symbol differently from its
// definition.
TEST(PppState, DefineTablesStackAndIgnoreCase) {
  TSimplePppState state(7);
  EXPECT_FALSE(state.IsDefined("a"));
  state.Define("Alpha");
  EXPECT_TRUE(state.IsDefined("ALPHA"));

  state.PushScope();
  EXPECT_TRUE(state.IsDefined("alpha"));  // lower tables still count
  state.Undef("alpha");                   // not in the top table: an explicit 0 hides it
  EXPECT_FALSE(state.IsDefined("Alpha"));
  state.Define("beta");
  // Dropping the top table discards both the 0 that hid alpha and the new beta, so the outer scope
  // is as it was before the push.
  state.PopScope();
  EXPECT_TRUE(state.IsDefined("alpha"));
  EXPECT_FALSE(state.IsDefined("beta"));

  state.Undef("ALPHA");  // held by the top table: removed
  EXPECT_FALSE(state.IsDefined("alpha"));
  // Undefining a name that was not defined must not fail, and the later Define has to win over
  // whatever Undef left behind.
  state.Undef("gamma");
  state.Define("GAMMA");
  EXPECT_TRUE(state.IsDefined("gamma"));
}

TEST(PppState, PopOfTheLastTableIsAnError) {
  TSimplePppState state(1);
  // A new state already holds one table, so this pop has nothing it may remove.
  EXPECT_EQ(state.ScopeCount(), 1u);
  try {
    state.PopScope();
    // Reached if PopScope returns normally, which would make the test pass without checking the
    // message.
    FAIL() << "no failure";
  } catch (const EPppState& e) {
    EXPECT_STREQ(e.what(), "Internal error: PPP State stack underflow");
  }
  // The refused pop leaves the last table in place.
  EXPECT_EQ(state.ScopeCount(), 1u);
}

TEST(PppState, OptionsAsSet) {
  TSimplePppState state(1);
  EXPECT_EQ(state.Options(), 0);
  state.SetOptions(pppProcessIncludes | pppStripComments);
  // The options are a bit set. These two flags together give 5, binary 101, so renumbering a flag
  // breaks this check.
  EXPECT_EQ(state.Options(), 5);
}

using Tokens = std::vector<std::pair<int, std::string>>;

// Starts with the token the lexer already holds, since construction and Reset read the first one.
// Calling Next first would lose it. The ptEOF token ends the loop and is not listed.
Tokens ReadAll(TPppLexer& lexer) {
  Tokens tokens;
  for (; lexer.TokenKind() != ptEOF; lexer.Next()) tokens.emplace_back(lexer.TokenKind(), lexer.TokenText());
  return tokens;
}

TEST(PppLexer, TokenKindsAndTexts) {
  std::istringstream in(
      "a := 'x{';{c}(*$IfNDef  Sym_1 extra*){$define\tX}{$UNDEF}{$ELSE junk}(*$endif*)"
      "{$I \"my file.inc\"}{$INCLUDE name.inc}(*$I x.inc*){$I+}{$R+}// rest\nz");
  TPppLexer lexer(in);
  // A directive that takes an operand yields just that operand: "Sym_1 extra" gives Sym_1 and a
  // bare UNDEF gives an empty text. ELSE and ENDIF keep their full spelling. {$I+} is lexed as an
  // include named "+", while {$R+} is plain text.
  const Tokens expected = {
      {ptText, "a := 'x{';"},
      {ptComment, "{c}"},
      {ptIfndef, "Sym_1"},
      {ptDefine, "X"},
      {ptUndef, ""},
      {ptElse, "{$ELSE junk}"},
      {ptEndif, "(*$endif*)"},
      {ptInclude, "my file.inc"},
      {ptInclude, "name.inc"},
      {ptInclude, "x.inc"},
      {ptInclude, "+"},
      {ptText, "{$R+}"},
      {ptComment, "// rest"},
      {ptText, "\nz"},
  };
  EXPECT_EQ(ReadAll(lexer), expected);
  EXPECT_EQ(lexer.Line(), 2);

  lexer.Reset();
  EXPECT_EQ(lexer.Line(), 1);
  EXPECT_EQ(lexer.TokenKind(), ptText);
  EXPECT_EQ(lexer.TokenRaw(), "a := 'x{';");
}

TEST(PppLexer, DirectiveTable) {
  const std::pair<const char*, int> table[] = {{"define", ptDefine}, {"UNDEF", ptUndef},  {"IfDef", ptIfdef},
                                               {"ifndef", ptIfndef}, {"Else", ptElse},    {"ENDIF", ptEndif},
                                               {"i", ptInclude},     {"Include", ptInclude}, {"R", ptText},
                                               {"", ptText},         {"includes", ptText}};
  for (const auto& [name, kind] : table) EXPECT_EQ(TPppLexer::DirectiveKind(name), kind) << name;
}

TEST(PppLexer, LinesCountedInEveryToken) {
  TPppLexer lexer(std::string("a\n{b\n}(*\n*)//c\n'd'\n"));
  ReadAll(lexer);
  EXPECT_EQ(lexer.Line(), 6);
  // A lone CR ends a line as a LF does, CR LF is one line end and LF CR two.
  TPppLexer mixed(std::string("a\r{b\r}(*\r\n*)//c\r'd'\n\r"));
  ReadAll(mixed);
  EXPECT_EQ(mixed.Line(), 7);
}

TEST(PppLexer, ErrorTextCarriesLineAndFile) {
  TPppLexer lexer(std::string("x\ny\n"), "part.inc");
  lexer.Next();
  try {
    lexer.Error("Bad thing");
    FAIL() << "no failure";
  } catch (const EPppLexerError& e) {
    EXPECT_STREQ(e.what(), "(Line: 3): Bad thing in \"part.inc\"");
    EXPECT_EQ(e.Line, 3);
  }
}

TEST(PppParser, ParseThrowsAndNeedsAState) {
  TSimplePppState state(3);
  state.SetOptions(pppProcessDefines | pppStripComments);
  TPppParser parser(std::string("{$DEFINE A}{$IFDEF A}x{$ENDIF}{c}"), &state);
  // The 21 blanks are {$DEFINE A} (11) and {$IFDEF A} (10); the 11 after x are {$ENDIF} (8) and
  // {c} (3).
  EXPECT_EQ(parser.Parse(), std::string(21, ' ') + "x" + std::string(11, ' '));
  EXPECT_EQ(parser.Parse(), std::string(21, ' ') + "x" + std::string(11, ' '));  // Parse starts over

  TPppParser stray(std::string("\n{$ENDIF}"), &state);
  EXPECT_THROW(stray.Parse(), EPppLexerError);
  // The line stays readable from the parser after the throw.
  EXPECT_EQ(stray.ErrorLine(), 2);

  // A missing state is refused on construction, before any parsing, and with the state's exception
  // type.
  EXPECT_THROW(TPppParser(std::string("x"), nullptr), EPppState);
}

}  // namespace
