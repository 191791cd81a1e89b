// The code assistant without widgets: completion order, parameter hints, Find Declaration
// and the label scan of assembly texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodeAssist.h"
#include "PascalParser30.h"
#include "unProcessor.h"

namespace {

// Turns each "\n" into "\r\n", so the test sources can be written with plain newlines; the input
// must not hold "\r\n" already, or the "\r" would be doubled.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The numbers at the right are the 1-based lines the tests rely on, as caret lines (7 and 10) and
// as expected positions (9 for "second", 5 for "loc"). A line inserted here shifts them all.
const char* kProgram =
    "program p;\n"                       // 1
    "uses u1;\n"                         // 2
    "var g: byte;\n"                     // 3
    "procedure first(a: byte);\n"        // 4
    "var loc: word;\n"                   // 5
    "begin\n"                            // 6
    "  loc := a;\n"                      // 7
    "end;\n"                             // 8
    "procedure second;\n"                // 9
    "begin end;\n"                       // 10
    "begin\n"                            // 11
    "end.";                              // 12

// Keeps the order of the list, so that comparing the result also checks the order of the entries.
std::vector<std::string> Inserts(const std::vector<TCompletionEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.Insert);
  return out;
}

TEST(CodeAssist, CompletionOrderInsideARoutineWithoutABuild) {
  TPascalParser30 parser;
  parser.SourceStream = CrLf(kProgram);
  parser.Parse();
  ASSERT_TRUE(parser.ErrorList.empty());
  const auto list = BuildCompletionList(parser, 7, nullptr, "/w/p.apas");
  const std::vector<std::string> want = {
      "a", "loc",                  // parameters and locals of "first"
      "u1", "g",                   // globals and used units (no routine ends above)
      "TestBit", "ClearBit", "SetBit", "Delay_cyc", "Delay_us", "Delay_ms", "Lo", "Hi",
      "Higher", "Highest", "Inc", "Dec", "Clock_KHz", "Chr", "Ord", "Swap", "SEI", "CLI"};
  EXPECT_EQ(Inserts(list), want);
  EXPECT_EQ(list.back().Display,
            "\\color{136} asm  \\color{-136} \\column{} \\style{+B}CLI\\style{-B}");
  // Index 5 follows from the order above: four names of the program (0 to 3), then "TestBit" at 4
  // and "ClearBit" at 5.
  EXPECT_EQ(list[5].Display,
            "\\color{4227140} procedure  \\color{-4227140} \\column{} \\style{+B}ClearBit"
            "\\style{-B}(var Register: byte; Position: byte);");
  // In "second": the routines declared up to its end ("first"), not the main block below.
  std::vector<std::string> inSecond = Inserts(BuildCompletionList(parser, 10, nullptr, ""));
  // Cuts off the 18 built-ins at the end. The number must follow the built-in table, here and in
  // the next test, and the list must hold at least that many entries because the size is unsigned.
  inSecond.resize(inSecond.size() - 18);
  EXPECT_EQ(inSecond, (std::vector<std::string>{"u1", "g", "first"}));
}

TEST(CodeAssist, CompletionFromTheSymbolTable) {
  TPascalParser30 parser;
  parser.SourceStream = CrLf("program p;\nbegin\nend.");
  parser.Parse();
  TProcessor table;
  // Adds a routine to the table and returns it, so that the caller can attach variables to it.
  auto routine = [&](const char* name, const char* file, int line) {
    TFunction* f = table.Routines.Add();
    f->Name = name;
    f->SetFileName(file);
    f->Position = MakePosition(line, 1);
    return f;
  };
  routine("shared", "/u/a.apas", 3);
  routine("shared", "/u/b.apas", 3);       // same name in another unit: listed once
  routine("below", "/w/p.apas", 40);       // this unit, below the caret: left out
  routine("above", "/w/p.apas", 1);        // this unit, above the caret
  TFunction* unitMain = routine("b_main", "/u/b.apas", 1);
  // The routine refers to these two by address, so they must live until the list is built.
  TVariable pub, priv;
  pub.Name = "pubvar";
  pub.SetFileName("/u/b.apas");
  priv.Name = "privvar";
  priv.SetFileName("/u/b.apas");
  // Apart from the name, this flag is the one difference between the two variables, so it is what
  // keeps "privvar" out of the list.
  priv.FrameOrPrivate = true;
  unitMain->Variables = {&pub, &priv};
  const auto list = BuildCompletionList(parser, 2, &table, "/w/p.apas");
  std::vector<std::string> got = Inserts(list);
  got.resize(got.size() - 18);  // the built-ins
  EXPECT_EQ(got, (std::vector<std::string>{"pubvar", "above", "shared"}));
}

TEST(CodeAssist, ParameterHints) {
  TPascalParser30 parser;
  parser.SourceStream = CrLf(
      "program p;\nprocedure Foo(a, b, c: byte); begin end;\nprocedure Bar(x, y: byte); begin end;\n"
      "procedure None; begin end;\nbegin end.");
  parser.Parse();
  const TElementList& el = parser.ElementList();
  struct Case {
    const char* line;
    bool found;
    const char* name;
    int index;
  };
  // In the first case the finished call of Bar counts as one argument and its inner comma is
  // skipped, which leaves two commas and index 2. An unknown name with an open parenthesis falls
  // back to the call around it: Foo, after one comma, index 1.
  const Case cases[] = {
      {"Foo(a, Bar(b, c), ", true, "Foo", 2},
      {"Foo(x, Unknown(", true, "Foo", 1},
      {"  foo(", true, "Foo", 0},
      {"Bar(1, ", true, "Bar", 1},
      {"Unknown(", false, "", 0},
      {"x := (a + b), (", false, "", 0},
      {")))", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    const std::string line = c.line;
    // The caret column is 1-based, so size + 1 stands just behind the last character.
    const TParamHint h = ScanParamHint(line, static_cast<int>(line.size()) + 1, el, nullptr);
    EXPECT_EQ(h.Found, c.found) << c.line;
    EXPECT_EQ(h.Name, c.name) << c.line;
    EXPECT_EQ(h.Index, c.index) << c.line;
  }
  // The caret inside the line: only what stands left of it counts.
  EXPECT_EQ(ScanParamHint("Bar(1, 2) Foo(", 5, el, nullptr).Name, "Bar");
  EXPECT_EQ(ScanParamHint("None(", 6, el, nullptr).Text, "\"* no parameters expected *\"");
}

TEST(CodeAssist, FindDeclaration) {
  TPascalParser30 parser;
  parser.SourceStream = CrLf(kProgram);
  parser.Parse();
  const TElementList& el = parser.ElementList();
  // A routine of the text: its line, first column; a local: its line and column.
  TDeclarationTarget t = FindDeclaration("SECOND", el, nullptr, {});
  EXPECT_EQ(t.What, TDeclarationTarget::GotoLine);
  EXPECT_EQ(t.Line, 9);
  EXPECT_EQ(t.Column, 1);
  t = FindDeclaration("loc", el, nullptr, {});
  EXPECT_EQ(t.Line, 5);
  EXPECT_EQ(t.Column, 5);
  // A unit of the uses clause is not a declaration of the text; after a build its source
  // is opened from the search path.
  EXPECT_EQ(FindDeclaration("u1", el, nullptr, {}).What, TDeclarationTarget::None);
  TProcessor table;
  // Stands in for the search path: it knows two files and answers with an empty string for others.
  auto search = [](const std::string& f) {
    return f == "u1.apas" || f == "/src/lib.apas" ? "/found/" + f : std::string();
  };
  // The same name that gave None above is now found, as a table and a search function are passed.
  t = FindDeclaration("u1", el, &table, search);
  EXPECT_EQ(t.What, TDeclarationTarget::OpenFile);
  EXPECT_EQ(t.Path, "/found/u1.apas");
  EXPECT_EQ(t.Line, 0);
  TFunction* f = table.Routines.Add();
  f->Name = "LibCall";
  f->SetFileName("/src/lib.apas");
  f->Position = MakePosition(12, 11);
  t = FindDeclaration("libcall", el, &table, search);
  EXPECT_EQ(t.What, TDeclarationTarget::OpenFile);
  EXPECT_EQ(t.Line, 12);
  EXPECT_EQ(t.Column, 11);
}

TEST(CodeAssist, AsmLabelScan) {
  TElementList labels;
  ScanAsmLabels("\r\nmain:\r\n  nop\r\nmain_L_0:\r\nloop: rjmp loop\r\nL_end_main:\r\n", labels);
  ASSERT_EQ(labels.Count(), 3u);
  EXPECT_EQ(labels[0]->Name, "main:");
  EXPECT_EQ(labels[0]->Line, 2);
  EXPECT_EQ(labels[0]->Kind, ekFunction);
  EXPECT_EQ(labels[0]->TypeText, ": type");
  EXPECT_EQ(labels[1]->Name, "main_L_0:");
  EXPECT_EQ(labels[1]->Kind, ekProcedure);
  EXPECT_EQ(labels[2]->Name, "L_end_main:");
  EXPECT_EQ(labels[2]->Line, 6);
  // A second scan into the same list replaces the earlier labels instead of adding to them.
  ScanAsmLabels("first:\r\n", labels);
  ASSERT_EQ(labels.Count(), 1u);
  EXPECT_EQ(labels[0]->Line, 1);
}

}  // namespace
