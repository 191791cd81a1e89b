// Conditional compilation, comment blanking and error texts of the preprocessor, on texts
// that come from no file (include files: include_test.cpp).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "unPascalPreprocessor.h"

namespace {

// `n` blanks: what a removed construct of n characters turns into.
std::string Sp(std::size_t n) { return std::string(n, ' '); }
// Lets a table row quote the removed text instead of counting it. Every character becomes a blank,
// tabs and line breaks included, so rows must keep those outside the quoted pieces.
std::string Sp(const char* removed) { return Sp(std::string(removed).size()); }

// These are the characters that removal leaves in place. The blank is not among them, because a
// blank in the output may stand for any removed character.
bool IsLayout(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// Same length, and tabs and line breaks at the same places: every line and column of
// the input is where it was.
::testing::AssertionResult SameLayout(const std::string& in, const std::string& out) {
  // Has to come first: the loop below indexes both strings with the length of the input.
  if (in.size() != out.size())
    return ::testing::AssertionFailure() << "length " << out.size() << " instead of " << in.size();
  // A position counts if either side holds a layout character, so a lost line break and an added
  // one are both caught. Other characters are not compared here; the tables do that.
  for (std::size_t i = 0; i < in.size(); ++i)
    if ((IsLayout(in[i]) || IsLayout(out[i])) && in[i] != out[i])
      return ::testing::AssertionFailure() << "layout differs at offset " << i;
  return ::testing::AssertionSuccess();
}

// One row of the blanking table: a text that must be processed without error and the whole output
// it gives.
struct BlankCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* name;
  std::string input;
  std::string expected;
};

// Has no set-up of its own; it ties the row type to the parameterized test.
class PreprocessorBlanking : public ::testing::TestWithParam<BlankCase> {};

// Each row gets a new preprocessor with its default switches, so no symbol or setting leaks from
// one row into the next.
TEST_P(PreprocessorBlanking, KeepsEveryLineAndColumn) {
  const BlankCase& c = GetParam();
  TPascalPreprocessor ppp;
  ASSERT_TRUE(ppp.Process(c.input)) << ppp.ErrorMessage;
  EXPECT_EQ(ppp.Output, c.expected);
  // Checked apart from the expected text, so a row whose expectation itself shifts a column or
  // drops a line break fails too.
  EXPECT_TRUE(SameLayout(c.input, ppp.Output));
}

// In UndefinedIfdefTakesElse, for example, {$IFDEF B} gives 10 blanks, the skipped " X " 3 and
// {$ELSE} 7, so " Y " starts at offset 20 as in the input, and {$ENDIF} adds 8 blanks. Rows with
// line breaks put them between the Sp pieces.
const BlankCase kBlankCases[] = {
    {"Empty", "", ""},
    {"PlainTextUnchanged", "program p;\r\nbegin\r\n  x := 1;\r\nend.\r\n", "program p;\r\nbegin\r\n  x := 1;\r\nend.\r\n"},
    {"DefineThenIfdefAnyCase", "{$DEFINE A}\r\n{$IFDEF a} X {$ENDIF}",
     Sp("{$DEFINE A}") + "\r\n" + Sp("{$IFDEF a}") + " X " + Sp("{$ENDIF}")},
    {"UndefinedIfdefTakesElse", "{$IFDEF B} X {$ELSE} Y {$ENDIF}",
     Sp("{$IFDEF B}") + Sp(" X ") + Sp("{$ELSE}") + " Y " + Sp("{$ENDIF}")},
    {"DefinedIfdefBlanksElse", "{$DEFINE B}{$IFDEF B} X {$ELSE} Y {$ENDIF}",
     Sp("{$DEFINE B}{$IFDEF B}") + " X " + Sp("{$ELSE} Y {$ENDIF}")},
    {"IfndefUndefined", "{$IFNDEF B}x{$ELSE}y{$ENDIF}", Sp("{$IFNDEF B}") + "x" + Sp("{$ELSE}y{$ENDIF}")},
    {"IfndefDefined", "{$DEFINE B}{$IFNDEF B}x{$ELSE}y{$ENDIF}", Sp("{$DEFINE B}{$IFNDEF B}x{$ELSE}") + "y" + Sp("{$ENDIF}")},
    {"UndefRemovesDefine", "{$DEFINE A}{$UNDEF a}{$IFDEF A}x{$ENDIF}", Sp("{$DEFINE A}{$UNDEF a}{$IFDEF A}x{$ENDIF}")},
    {"IdentifierWithDigitsAndUnderscore", "{$DEFINE AVR_8}{$IFDEF avr_8}k{$ENDIF}",
     Sp("{$DEFINE AVR_8}{$IFDEF avr_8}") + "k" + Sp("{$ENDIF}")},
    {"EmptySymbolIsUndefined", "{$IFDEF}a{$ELSE}b{$ENDIF}", Sp("{$IFDEF}a{$ELSE}") + "b" + Sp("{$ENDIF}")},
    // Every spelling of a directive is blanked at its own length.
    {"ParenStarForm", "(*$DEFINE A*)(*$IFDEF A*)x(*$ELSE*)y(*$ENDIF*)",
     Sp("(*$DEFINE A*)(*$IFDEF A*)") + "x" + Sp("(*$ELSE*)y(*$ENDIF*)")},
    {"MixedCaseNames", "{$define A}{$IfDeF a}x{$eLsE}y{$EndIf}", Sp("{$define A}{$IfDeF a}") + "x" + Sp("{$eLsE}y{$EndIf}")},
    {"LongEndif", "{$IFDEF A}x{$ENDIF  A}z", Sp("{$IFDEF A}x{$ENDIF  A}") + "z"},
    {"DirectiveOverTwoLines", "{$IFDEF\r\n  A}x{$ENDIF}\r\ny",
     Sp("{$IFDEF") + "\r\n" + Sp("  A}x{$ENDIF}") + "\r\ny"},
    // Comments.
    {"BraceCommentOverThreeLines", "a{ one\r\n two\r\n three }b", "a" + Sp("{ one") + "\r\n" + Sp(" two") + "\r\n" + Sp(" three }") + "b"},
    {"ParenStarComment", "a(* c *)b", "a" + Sp("(* c *)") + "b"},
    {"LineCommentEndsBeforeLineFeed", "x // note\r\ny", "x " + Sp("// note") + "\r\ny"},
    {"LineCommentEndsBeforeALoneCr", "x // note\ry // more\nz", "x " + Sp("// note") + "\ry " + Sp("// more") + "\nz"},
    {"CommentsDoNotNest", "{ a { b } c }", Sp("{ a { b }") + " c }"},
    {"TabsStayInComments", "{\ta\t}x", " \t \t x"},
    {"UnclosedCommentRunsToEnd", "x { open\r\nstill", "x " + Sp("{ open") + "\r\n" + Sp("still")},
    // Strings hide comment openers.
    {"CommentOpenersInStrings", "s := '{no}(*no*)//no';", "s := '{no}(*no*)//no';"},
    {"DoubledQuoteInString", "s := 'it''s'; {c}", "s := 'it''s'; " + Sp("{c}")},
    // Directives that are not the preprocessor's pass unchanged.
    {"SwitchesPassUnchanged", "{$R+}{$I+}{$I-}(*$R-*){$UNDEF A}", "{$R+}{$I+}{$I-}(*$R-*)" + Sp("{$UNDEF A}")},
    {"UnknownNamesAreText", "{$IFDEFX}{$ DEFINE A}{$IFDEF A}q{$ENDIF}", "{$IFDEFX}{$ DEFINE A}" + Sp("{$IFDEF A}q{$ENDIF}")},
    // Nesting.
    {"NestedInTakenBranch", "{$DEFINE A}{$IFDEF A}{$IFDEF B}b{$ELSE}nb{$ENDIF}{$ENDIF}",
     Sp("{$DEFINE A}{$IFDEF A}{$IFDEF B}b{$ELSE}") + "nb" + Sp("{$ENDIF}{$ENDIF}")},
    {"NestedInSkippedBranch", "{$IFDEF X}{$IFNDEF Y}a{$ELSE}b{$ENDIF}{$ELSE}c{$ENDIF}",
     Sp("{$IFDEF X}{$IFNDEF Y}a{$ELSE}b{$ENDIF}{$ELSE}") + "c" + Sp("{$ENDIF}")},
    {"ThreeLevels", "{$DEFINE A}{$DEFINE B}{$IFDEF A}1{$IFDEF B}2{$IFDEF C}3{$ELSE}4{$ENDIF}5{$ENDIF}6{$ENDIF}",
     Sp("{$DEFINE A}{$DEFINE B}{$IFDEF A}") + "1" + Sp("{$IFDEF B}") + "2" + Sp("{$IFDEF C}3{$ELSE}") + "4" +
         Sp("{$ENDIF}") + "5" + Sp("{$ENDIF}") + "6" + Sp("{$ENDIF}")},
    // A branch that is not taken has no effect, whatever it holds.
    {"DefineInSkippedBranchHasNoEffect", "{$IFDEF NO}{$DEFINE C}{$ENDIF}{$IFDEF C}y{$ENDIF}",
     Sp("{$IFDEF NO}{$DEFINE C}{$ENDIF}{$IFDEF C}y{$ENDIF}")},
    {"UndefInSkippedBranchHasNoEffect", "{$DEFINE C}{$IFDEF NO}{$UNDEF C}{$ENDIF}{$IFDEF C}y{$ENDIF}",
     Sp("{$DEFINE C}{$IFDEF NO}{$UNDEF C}{$ENDIF}{$IFDEF C}") + "y" + Sp("{$ENDIF}")},
    {"DefineInSkippedElse", "{$IFNDEF NO}a{$ELSE}{$DEFINE C}{$ENDIF}{$IFDEF C}y{$ENDIF}",
     Sp("{$IFNDEF NO}") + "a" + Sp("{$ELSE}{$DEFINE C}{$ENDIF}{$IFDEF C}y{$ENDIF}")},
    {"IncludeInSkippedBranchNotRead", "{$IFDEF NO}{$I missing.inc}{$INCLUDE}{$ENDIF}x",
     Sp("{$IFDEF NO}{$I missing.inc}{$INCLUDE}{$ENDIF}") + "x"},
    {"BadStringInSkippedBranch", "{$IFDEF NO}\r\nit's not ready\r\n{$ENDIF}\r\nx",
     Sp("{$IFDEF NO}") + "\r\n" + Sp("it's not ready") + "\r\n" + Sp("{$ENDIF}") + "\r\nx"},
    {"BadIncludeNameInSkippedBranch", "{$IFDEF NO}{$I \"a\r\n}{$ENDIF}x", Sp("{$IFDEF NO}{$I \"a") + "\r\n" + Sp("}{$ENDIF}") + "x"},
    {"SkippedBranchCommentOpenerInString", "{$IFDEF NO}s := '{$ENDIF}';{$ENDIF}x", Sp("{$IFDEF NO}s := '{$ENDIF}';{$ENDIF}") + "x"},
};

// The lambda replaces the running number in the test's name by the row's name, so a failure points
// straight at its row.
INSTANTIATE_TEST_SUITE_P(Table, PreprocessorBlanking, ::testing::ValuesIn(kBlankCases),
                         [](const ::testing::TestParamInfo<BlankCase>& info) { return std::string(info.param.name); });

TEST(Preprocessor, LfOnlyAndCrOnlyTextsKeepTheirLines) {
  for (const char* eol : {"\n", "\r", "\r\n"}) {
    // The symbol is an upper-case A and the branch text a lower-case a, so the searches below
    // cannot hit a directive that was left in by mistake.
    std::string in = std::string("{$IFDEF A}") + eol + "a" + eol + "{$ELSE}" + eol + "b" + eol + "{$ENDIF}" + eol;
    TPascalPreprocessor ppp;
    ASSERT_TRUE(ppp.Process(in)) << ppp.ErrorMessage;
    EXPECT_TRUE(SameLayout(in, ppp.Output));
    // A is undefined, so the first branch is blanked and the ELSE branch stays.
    EXPECT_EQ(ppp.Output.find('a'), std::string::npos);
    EXPECT_NE(ppp.Output.find('b'), std::string::npos);
  }
}

TEST(Preprocessor, SwitchesOffLeaveTheirConstructs) {
  // Holds one of each construct the three switches govern. The include names a file that does not
  // exist, so the run succeeds only if that directive is left alone.
  const std::string in = "{$DEFINE A}{$IFDEF B}x{$ELSE}y{$ENDIF}{c}{$I none.inc}";
  TPascalPreprocessor ppp;
  ppp.ProcessDefines = false;
  ppp.StripComments = false;
  ppp.ProcessIncludes = false;
  ASSERT_TRUE(ppp.Process(in)) << ppp.ErrorMessage;
  // Both branches survive, since the conditionals are not evaluated either.
  EXPECT_EQ(ppp.Output, in);

  // With just comment stripping left on, {c} is blanked while the directives stay, although they
  // are written in the same braces.
  TPascalPreprocessor comments;
  comments.ProcessDefines = false;
  comments.ProcessIncludes = false;
  ASSERT_TRUE(comments.Process(in));
  EXPECT_EQ(comments.Output, "{$DEFINE A}{$IFDEF B}x{$ELSE}y{$ENDIF}" + Sp("{c}") + "{$I none.inc}");
}

// The same object runs twice. If A outlived the first call, x would remain in the second output.
TEST(Preprocessor, EveryRunStartsWithoutSymbols) {
  TPascalPreprocessor ppp;
  ASSERT_TRUE(ppp.Process("{$DEFINE A}"));
  ASSERT_TRUE(ppp.Process("{$IFDEF A}x{$ENDIF}"));
  EXPECT_EQ(ppp.Output, Sp("{$IFDEF A}x{$ENDIF}"));
}

TEST(Preprocessor, StreamsCarryTheSameText) {
  std::istringstream in("a{$DEFINE A}{$IFDEF A}b{$ENDIF}");
  std::ostringstream out;
  TPascalPreprocessor ppp;
  ASSERT_TRUE(ppp.Process(in, out));
  EXPECT_EQ(out.str(), "a" + Sp("{$DEFINE A}{$IFDEF A}") + "b" + Sp("{$ENDIF}"));
  // The stream overload fills the Output member as well as the stream.
  EXPECT_EQ(out.str(), ppp.Output);

  // A text without its ENDIF fails at its end. The stream must then have received nothing, so a
  // caller never finds half a result in it.
  std::istringstream bad("{$IFDEF A}");
  std::ostringstream nothing;
  EXPECT_FALSE(ppp.Process(bad, nothing));
  EXPECT_EQ(nothing.str(), "");
}

// One row of the error table. The line appears twice on purpose: inside the message and as the
// number that ErrorLine must report. The messages name no file, because these texts come from
// none.
struct ErrorCase {
  const char* name;
  std::string input;
  std::string message;
  int line;
};

class PreprocessorErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PreprocessorErrors, ReportLineAndTextAndNoOutput) {
  const ErrorCase& c = GetParam();
  TPascalPreprocessor ppp;
  // Leftover output from an earlier run must be cleared by a failing one, not merely left unset.
  ppp.Output = "stale";
  EXPECT_FALSE(ppp.Process(c.input));
  EXPECT_EQ(ppp.ErrorMessage, c.message);
  EXPECT_EQ(ppp.ErrorLine, c.line);
  EXPECT_EQ(ppp.Output, "");
}

const ErrorCase kErrorCases[] = {
    {"StringNotTerminated", "a;\r\nx := 'abc;\r\ny", "(Line: 2): String not terminated", 2},
    {"StringNotTerminatedAtEnd", "a;\r\nx := 'abc", "(Line: 2): String not terminated", 2},
    {"StringInFirstToken", "'abc\n", "(Line: 1): String not terminated", 1},
    {"StringNotTerminatedBeforeALoneCr", "a;\rx := 'abc;\ry := 'd';", "(Line: 2): String not terminated", 2},
    {"LinesOfMixedEnds", "a\r\nb\rc\n\r// d\r{ e\r\n}{$ENDIF}", "(Line: 7): $ENDIF without $IFDEF or $IFNDEF", 7},
    {"IfdefWithoutEndif", "\r\n\r\n{$IFDEF A}x", "(Line: 3): $ENDIF expected", 3},
    {"IfndefWithoutEndif", "{$IFNDEF A}\nx\n", "(Line: 3): $ENDIF expected", 3},
    {"SecondElse", "{$IFDEF A}\nx\n{$ELSE}\ny\n{$ELSE}\n{$ENDIF}", "(Line: 5): $ENDIF expected", 5},
    {"StrayEndif", "a\r\n{$ENDIF}\r\nb", "(Line: 2): $ENDIF without $IFDEF or $IFNDEF", 2},
    {"StrayElse", "{$ELSE}b", "(Line: 1): $ELSE without $IFDEF or $IFNDEF", 1},
    {"StrayEndifAfterBlock", "{$IFDEF A}{$ENDIF}\n{$ENDIF}", "(Line: 2): $ENDIF without $IFDEF or $IFNDEF", 2},
    {"StrayParenStarEndif", "x\n(*$endif*)", "(Line: 2): $ENDIF without $IFDEF or $IFNDEF", 2},
    {"UnterminatedQuotedIncludeName", "x\n{$I \"abc\n}", "(Line: 2): Unterminated string", 2},
    {"IncludeNameCutByEnd", "x\n{$I abc", "(Line: 2): Unterminated string", 2},
    {"EmptyIncludeName", "{$I}", "(Line: 1): Missing include file name", 1},
    {"IncludeNotFound", "\n{$INCLUDE nofile.inc}", "(Line: 2): File not found: nofile.inc", 2},
    {"ErrorInTakenBranch", "{$IFNDEF A}\n{$I}\n{$ENDIF}", "(Line: 2): Missing include file name", 2},
};

INSTANTIATE_TEST_SUITE_P(Table, PreprocessorErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(Preprocessor, DeepNestingIsAnErrorNotACrash) {
  std::string fine, deep;
  // 200 levels stay below the limit and must work. A is undefined, so all but the outermost block
  // lie in a skipped branch, whose nesting is still matched.
  for (int i = 0; i < 200; ++i) fine += "{$IFDEF A}";
  for (int i = 0; i < 200; ++i) fine += "{$ENDIF}";
  TPascalPreprocessor ppp;
  EXPECT_TRUE(ppp.Process(fine)) << ppp.ErrorMessage;

  for (int i = 0; i < 100000; ++i) deep += "{$IFNDEF A}\n";
  EXPECT_FALSE(ppp.Process(deep));
  EXPECT_EQ(ppp.ErrorMessage, "(Line: 257): Conditional directives nested too deeply");
}

// Texts glued from directive pieces at random: every run either fails with a line-tagged
// message or keeps the layout, and never crashes.
TEST(Preprocessor, RandomDirectiveSoupKeepsLayoutOrFails) {
  // Besides whole directives there are bare openers, closers and quotes, so comments, strings and
  // directives get cut off or run into each other.
  const char* pieces[] = {"{$IFDEF A}", "{$IFNDEF A}", "{$ELSE}", "{$ENDIF}", "{$DEFINE A}", "{$UNDEF A}",
                          "(*$ifdef a*)", "(*$ENDIF*)", "{", "}", "(*", "*)", "//", "'", "x", " ", "\t",
                          "\r\n", "\n", "\r", "{$I}", "{$I+}", "{$R-}", "{$", "(*$", "\"", "$"};
  const std::size_t count = sizeof pieces / sizeof pieces[0];
  // A fixed seed gives the same 3000 texts every time, so a failure can be repeated.
  unsigned seed = 12345;
  for (int run = 0; run < 3000; ++run) {
    std::string in;
    // Lengths run from 0 to 39 pieces, 75 texts of each; run 0 tries the empty text.
    const int length = run % 40;
    for (int i = 0; i < length; ++i) {
      // Unsigned arithmetic wraps without undefined behaviour. The piece is picked from the upper
      // bits because the low bits of such a generator repeat after a short cycle.
      seed = seed * 1103515245u + 12345u;
      in += pieces[(seed >> 16) % count];
    }
    TPascalPreprocessor ppp;
    if (ppp.Process(in)) {
      EXPECT_TRUE(SameLayout(in, ppp.Output)) << in;
    } else {
      // Searching backwards from position 0 can match at the start alone, so this tests that the
      // message begins with the line tag.
      EXPECT_EQ(ppp.ErrorMessage.rfind("(Line: ", 0), 0u) << in;
      EXPECT_GE(ppp.ErrorLine, 1) << in;
    }
  }
}

}  // namespace
