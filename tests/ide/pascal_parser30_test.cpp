// The code explorer parser: the code model, pairs and errors it gives for small sources, and
// that no input crashes it or keeps it from ending.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "PascalParser30.h"

namespace {

// The editor hands the text over with CR LF line ends.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

struct Parsed {
  TPascalParser30 p;
  explicit Parsed(const std::string& text, bool crlf = true) {
    p.SourceStream = crlf ? CrLf(text) : text;
    p.Parse();
  }
  TElement& E(std::size_t i) { return *p.ElementList()[i]; }
  std::vector<int> Errors() const {
    std::vector<int> n;
    for (const auto& e : p.ErrorList) n.push_back(e.Number);
    return n;
  }
};

TEST(PascalParser30, ProgramWithOneRoutine) {
  Parsed r("program p;\nprocedure a;\nbegin\nend;\nbegin\nend.");
  EXPECT_TRUE(r.p.ErrorList.empty());
  ASSERT_EQ(r.p.ElementList().Count(), 2u);
  TElement& main = r.E(0);
  EXPECT_EQ(main.Name, "main");
  EXPECT_EQ(main.Kind, ekProcedure);
  EXPECT_EQ(main.Line, 5);  // the main block's begin
  EXPECT_EQ(main.Column, 1);
  EXPECT_EQ(main.EndLine, 6);  // the final full stop
  EXPECT_EQ(main.EndColumn, 4);
  TElement& a = r.E(1);
  EXPECT_EQ(a.Name, "a");
  EXPECT_EQ(a.Kind, ekProcedure);
  EXPECT_EQ(a.Line, 2);
  EXPECT_EQ(a.Column, 11);
  EXPECT_EQ(a.EndLine, 4);
  EXPECT_EQ(a.EndColumn, 1);
  ASSERT_EQ(r.p.PairList.size(), 2u);
  const TCocoPair& p0 = r.p.PairList[0];
  EXPECT_EQ(p0.StartLine, 3);
  EXPECT_EQ(p0.StartColumn, 1);
  EXPECT_EQ(p0.EndLine, 4);
  EXPECT_EQ(p0.EndColumn, 1);
  EXPECT_EQ(p0.StartText, "begin");
  EXPECT_EQ(p0.EndText, "end");
  EXPECT_EQ(r.p.PairList[1].StartLine, 5);
  EXPECT_EQ(r.p.PairList[1].EndLine, 6);
  // The routine around a line, else the main element.
  EXPECT_EQ(r.p.RoutineAtLine(3), &a);
  EXPECT_EQ(r.p.RoutineAtLine(5), &main);
  EXPECT_EQ(r.p.RoutineAtLine(1), &main);
}

TEST(PascalParser30, OneLineProgramAndColumns) {
  // On the first line, and after CR LF, the first character has column 1.
  Parsed r("program p; procedure a; begin end; begin end.");
  EXPECT_TRUE(r.p.ErrorList.empty());
  ASSERT_EQ(r.p.ElementList().Count(), 2u);
  EXPECT_EQ(r.E(1).Column, 22);
  EXPECT_EQ(r.E(0).Column, 36);
  ASSERT_EQ(r.p.PairList.size(), 2u);
  EXPECT_EQ(r.p.PairList[0].StartColumn, 25);
  EXPECT_EQ(r.p.PairList[0].EndColumn, 31);
}

TEST(PascalParser30, FunctionHeadingAndParameters) {
  Parsed r("program p;\nfunction f(a, b: byte; var c: word): integer;\nvar x: byte;\nbegin\nend;\nbegin\nend.");
  EXPECT_TRUE(r.p.ErrorList.empty());
  TElement& f = r.E(1);
  EXPECT_EQ(f.Kind, ekFunction);
  EXPECT_EQ(f.TypeText, ": integer");
  ASSERT_EQ(f.Children.Count(), 4u);
  struct Want { const char* name; uint8_t kind; uint8_t mode; const char* type; };
  const Want want[] = {{"a", ekVariable, pmValue, " byte"}, {"b", ekVariable, pmValue, " byte"},
                       {"c", ekVariable, pmVar, " word"}, {"x", ekVariable, pmLocal, " byte"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f.Children[i]->Name, want[i].name);
    EXPECT_EQ(f.Children[i]->Kind, want[i].kind) << i;
    EXPECT_EQ(f.Children[i]->ParamMode, want[i].mode) << i;
    EXPECT_EQ(f.Children[i]->TypeText, want[i].type) << i;
  }
  Parsed g("program p; function g; begin end; begin end.");
  EXPECT_EQ(g.E(1).TypeText, ": ");
}

TEST(PascalParser30, TypeTextsConstantsAndRecords) {
  Parsed r(
      "program p;\n"
      "uses u1, u2;\n"
      "const N = 10; S = 'abc'; T: array[0..2] of byte = (1, 2, 3); M = N div 2;\n"
      "type R = record a, b: byte; end;\n"
      "var q: ^byte; s: string[20]; v: array[0..7] of byte;\n"
      "begin\nend.");
  EXPECT_EQ(r.Errors(), std::vector<int>{});
  TElement& main = r.E(0);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& c : main.Children) got.push_back({c->Name, c->TypeText});
  const std::vector<std::pair<std::string, std::string>> want = {
      {"u1", ""}, {"u2", ""}, {"N", "10"}, {"S", "''"}, {"T", "(...)"}, {"M", "2"}, {"R", ""},
      {"q", " ^ byte"}, {"s", " string[20 ]"}, {"v", " array[ 0 ..7 ] of byte"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(main.Children[0]->Kind, ekUsedUnit);
  EXPECT_EQ(main.Children[2]->Kind, ekConstant);
  TElement& rec = *main.Children[6];
  EXPECT_EQ(rec.Kind, ekType);
  ASSERT_EQ(rec.Children.Count(), 2u);
  EXPECT_EQ(rec.Children[0]->Name, "a");
  EXPECT_EQ(rec.Children[1]->Kind, ekNone);
  EXPECT_EQ(main.Children[7]->Kind, ekVariable);
  EXPECT_EQ(main.Children[7]->ParamMode, pmLocal);
}

TEST(PascalParser30, OrgClauseAndNesting) {
  Parsed r("program p;\nprocedure x; org $12;\nbegin end;\nbegin end.");
  EXPECT_TRUE(r.p.ErrorList.empty());
  // The declarations of an outer routine after a nested one belong to the main element.
  Parsed n("program p;\nprocedure o;\n procedure i; begin end;\n var late: byte;\nbegin end;\nbegin end.");
  EXPECT_TRUE(n.p.ErrorList.empty());
  ASSERT_EQ(n.p.ElementList().Count(), 3u);
  ASSERT_EQ(n.E(0).Children.Count(), 1u);
  EXPECT_EQ(n.E(0).Children[0]->Name, "late");
}

TEST(PascalParser30, ErrorsAreStoredAndParsingGoesOn) {
  Parsed f("program p;\nvar i: byte;\nbegin\n for i := 1 of 5 do ;\nend.");
  EXPECT_EQ(f.Errors(), std::vector<int>{85});
  // Two statements without a semicolon: "END" expected at the second one.
  Parsed s("program p;\nvar a, b: byte;\nbegin\n a := 1\n b := 2\nend.");
  ASSERT_EQ(s.Errors(), std::vector<int>{32});
  EXPECT_EQ(s.p.ErrorList[0].Line, 5);
  EXPECT_EQ(s.p.ErrorList[0].Column, 3);  // the scanner's column
  // The pair around the error is not kept.
  EXPECT_TRUE(s.p.PairList.empty());
  // A text without routines leaves the main element at 0, 0.
  EXPECT_EQ(s.E(0).Line, 0);
  EXPECT_EQ(s.p.RoutineAtLine(4), &s.E(0));
  EXPECT_EQ(TPascalParser30::ErrorText(85), "invalid ForStatement");
  EXPECT_EQ(TPascalParser30::ErrorText(32), "\"END\" expected");
  EXPECT_EQ(TPascalParser30::ErrorText(8), "\";\" expected");
  EXPECT_EQ(TPascalParser30::ErrorText(1), "identifier expected");
  EXPECT_EQ(TPascalParser30::ErrorText(77), "not expected");
  EXPECT_EQ(TPascalParser30::ErrorText(101), "invalid NameSection");
  EXPECT_EQ(TPascalParser30::ErrorText(300, "x"), "Error: 300 (x)");
}

TEST(PascalParser30, LiteralsScan) {
  // Accepted literals in expressions: ranges, reals, hex, binary, "#13" as a factor.
  Parsed ok("program p;\nvar a: byte;\nbegin\n case a of 1: a := 1.5E3; end;\n"
            " a := $1F + 0x1F + %101 + #13;\n repeat until a in [1..5];\nend.");
  EXPECT_EQ(ok.Errors(), std::vector<int>{});
  ASSERT_EQ(ok.p.PairList.size(), 3u);
  EXPECT_EQ(ok.p.PairList[1].StartText, "case");
  EXPECT_EQ(ok.p.PairList[2].EndText, "until");
  // A lone "$" or "0x" is no symbol: an error where a constant is needed.
  for (const char* bad : {"program p; const c = $; begin end.", "program p; const c = 0x; begin end."}) {
    Parsed b(bad);
    EXPECT_FALSE(b.p.ErrorList.empty()) << bad;
  }
}

TEST(PascalParser30, UnclosedCommentHidesTheRest) {
  Parsed r("program p;\nprocedure a; begin end;\n{ open\nprocedure b; begin end;\nbegin end.");
  EXPECT_EQ(r.p.ElementList().Count(), 2u);
  EXPECT_FALSE(r.p.ErrorList.empty());
}

TEST(PascalParser30, ParseAgainStartsFresh) {
  // The main element's place is taken from the main block again on every parse.
  TPascalParser30 p;
  p.SourceStream = CrLf("program p;\nprocedure a; begin end;\nbegin end.");
  p.Parse();
  EXPECT_EQ(p.ElementList()[0]->Line, 3);
  p.SourceStream = CrLf("program p;\nbegin\nend.");
  p.Parse();
  EXPECT_EQ(p.ElementList()[0]->Line, 0);
  EXPECT_EQ(p.ElementList().Count(), 1u);
}

TEST(PascalParser30, DeepNestingStoresOneErrorAndEnds) {
  const std::string deep = "program p; var a: byte; begin a := " + std::string(10000, '(') + "1" +
                           std::string(10000, ')') + "; end.";
  Parsed r(deep);
  ASSERT_FALSE(r.p.ErrorList.empty());
  EXPECT_EQ(r.p.ErrorList.back().Number, TPascalParser30::kTooDeepError);
  std::string blocks = "program p; begin ";
  for (int i = 0; i < 5000; ++i) blocks += "begin ";
  Parsed b(blocks);
  EXPECT_FALSE(b.p.ErrorList.empty());
}

TEST(PascalParser30, EveryLineEndEndsALineComment) {
  // Text read from a file keeps its own line ends: a lone LF or CR ends a "//" comment and
  // an unclosed string as CR LF does, and each counts one line.
  for (const char* eol : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(eol)));
    const std::string text = std::string("program p; // the program") + eol + "var s: byte;" + eol +
                             "procedure a; // first" + eol + "begin" + eol + "  s := 1; // set" + eol + "end;" + eol +
                             "function b: byte;" + eol + "begin end;" + eol + "begin end.";
    Parsed r(text, false);
    EXPECT_TRUE(r.p.ErrorList.empty()) << r.p.ErrorList.front().Text;
    ASSERT_EQ(r.p.ElementList().Count(), 3u);
    EXPECT_EQ(r.E(1).Name, "a");
    EXPECT_EQ(r.E(1).Line, 3);
    EXPECT_EQ(r.E(2).Name, "b");
    EXPECT_EQ(r.E(2).Line, 7);
  }
}

TEST(PascalParser30, RoutinesNestAsDeepAsTheCompilerTakesThem) {
  // p1 .. p<levels>, each declared inside the one before, one heading per line from line 2.
  auto nested = [](int levels) {
    std::string s = "program p;\n";
    for (int i = 1; i <= levels; ++i) s += "procedure p" + std::to_string(i) + ";\n";
    for (int i = 0; i < levels; ++i) s += "begin end;\n";
    return s + "begin end.";
  };
  const int limit = TPascalParser30::kMaxRoutineDepth;
  Parsed deepest(nested(limit));
  EXPECT_TRUE(deepest.p.ErrorList.empty()) << deepest.p.ErrorList.front().Text;
  ASSERT_EQ(deepest.p.ElementList().Count(), size_t(limit) + 1);
  EXPECT_EQ(deepest.E(limit).Name, "p" + std::to_string(limit));
  // One level more, and far more: one error at the heading too deep, and the parse ends.
  for (const int levels : {limit + 1, 100000}) {
    Parsed r(nested(levels));
    ASSERT_EQ(r.p.ErrorList.size(), 1u) << levels;
    EXPECT_EQ(r.p.ErrorList[0].Number, TPascalParser30::kTooDeepError);
    EXPECT_EQ(r.p.ErrorList[0].Line, 2 + limit) << levels;
    EXPECT_EQ(r.p.ElementList().Count(), size_t(limit) + 1) << levels;
  }
}

TEST(PascalParser30, AnyBytesEnd) {
  std::mt19937 rng(99);
  const std::vector<std::string> words = {"program", "p", ";", "begin", "end", "(", ")", "var",
                                          ":", "byte", "'", "{", "}", "(*", "$", "0x", "#",
                                          "1", "..", "procedure", "function", "case", "of",
                                          "repeat", "until", "record", "=", ",", "\r\n", "\0"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 80);
    for (int i = 0; i < n; ++i) {
      if (rng() % 4 == 0) text += static_cast<char>(rng() % 256);
      else text += words[rng() % words.size()] + " ";
    }
    TPascalParser30 p;
    p.SourceStream = text;
    p.Parse();
    for (const auto& pair : p.PairList) EXPECT_FALSE(pair.EndText.empty());
  }
}

}  // namespace
