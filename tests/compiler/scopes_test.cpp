// Which declaration a name in a routine stands for: a routine's parameters and locals hide
// routines and built-ins of their names; a routine declared inside another cannot reach the
// frame of the routine around it; a routine declared "forward" gets its body later.
#include <gtest/gtest.h>

#include "stmt_test_support.h"

namespace {

using stmt::InOrder;
using stmt::IndexOf;
using stmt::Project;

// True when a line contains `text`.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The lines of one routine's QIR, from its "routine" line to its "end" line.
std::vector<std::string> RoutineLines(const Project& p, const std::string& asmName) {
  const std::vector<std::string> all = p.Lines();
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : all) {
    if (line == "routine " + asmName) inside = true;
    if (inside) out.push_back(line);
    if (line == "end " + asmName) break;
  }
  return out;
}

TEST(Scopes, ParametersAndLocalsHideRoutinesAndBuiltinsOfTheirName) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var a: byte;
function Lim(n: byte): byte;
begin
  result := n + 1;
end;
procedure Count(lim, hi: byte);
var i: byte;
begin
  for i := 1 to lim do a := a + hi;
  hi := lim;
end;
function Other: byte;
var LIM: byte;
begin
  LIM := 4;
  result := LIM + 1;
end;
begin
  Count(3, 1);
  a := Lim(2) + hi(1000);
end.
)"),
            0)
      << p.AllErrors();
  // In Count, lim and hi are the parameters (read and written), not a call of Lim or the
  // built-in hi.
  const auto count = RoutineLines(p, "prog_count");
  ASSERT_FALSE(count.empty()) << p.Text();
  for (const std::string& line : count) EXPECT_EQ(line.find("call "), std::string::npos) << line;
  EXPECT_TRUE(Has(count, "prog_count_local_?i:byte := FARG_Count:byte")) << p.Text();
  EXPECT_TRUE(Has(count, ":byte := _a:byte + FARG_Count+1:byte")) << p.Text();
  EXPECT_TRUE(Has(count, "FARG_Count+1:byte := FARG_Count:byte")) << p.Text();
  // Other's local LIM, written in other letters.
  EXPECT_TRUE(Has(RoutineLines(p, "prog_other"), ":byte := prog_other_local_lim:byte + ")) << p.Text();
  // Where no parameter or local hides them, Lim is called and hi(1000) is 3.
  const auto main = RoutineLines(p, "prog_main");
  EXPECT_TRUE(Has(main, ":byte := call prog_lim \"prog_lim\"")) << p.Text();
  EXPECT_TRUE(Has(main, "+ prog_main_local_3=3:byte")) << p.Text();
}

// A global or constant of the program or of a used unit hides the built-in of its name, in
// statements and in expressions, in the main block and in routines; where nothing hides
// them, the built-ins work as ever.
TEST(Scopes, DeclaredGlobalsHideBuiltinsOfTheirName) {
  Project p;
  p.ws.Write("names.apas", "unit names;\nvar higher: byte;\nend.\n");
  ASSERT_EQ(p.Compile(R"(program p;
uses names;
const swap = 3;
var hi, a: byte;
    lo: word;
procedure Fill;
begin
  hi := swap;
  higher := hi + 1;
end;
begin
  Fill;
  lo := hi + higher;
  inc(lo);
  a := byte(lo) + hi;
end.
)"),
            0)
      << p.AllErrors();
  const auto fill = RoutineLines(p, "prog_fill");
  EXPECT_TRUE(Has(fill, "_hi:byte := ")) << p.Text();
  EXPECT_TRUE(Has(fill, "_higher:byte := ")) << p.Text();
  const auto main = RoutineLines(p, "prog_main");
  EXPECT_TRUE(Has(main, "_lo:word := ")) << p.Text();
  EXPECT_TRUE(Has(main, "_a:byte := ")) << p.Text();
}

// What a routine declared inside another reaches: its own parameters and locals (also where
// they share a name with the routine around it), the globals, and the constants of the
// routines around it and of the main routine, whose values it takes.
TEST(Scopes, NestedRoutinesReadTheirOwnVariablesGlobalsAndEnclosingConstants) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var g, r: byte;
procedure first;
begin
end;
const LATE = 9;
function outer(a: byte): byte;
const STEP = 7;
var x: byte;
  function inner(b: byte): byte;
  var x: byte;
  begin
    x := b + STEP;
    result := x + g + LATE;
  end;
begin
  x := 70;
  result := inner(a) + x;
end;
begin
  r := outer(1);
end.
)"),
            0)
      << p.AllErrors();
  const auto inner = RoutineLines(p, "prog_inner");
  EXPECT_TRUE(Has(inner, ":byte := FARG_inner:byte + prog_inner_local_7=7:byte")) << p.Text();
  EXPECT_TRUE(Has(inner, "prog_inner_local_x:byte := ")) << p.Text();
  EXPECT_TRUE(Has(inner, ":byte := prog_inner_local_x:byte + _g:byte")) << p.Text();
  EXPECT_TRUE(Has(inner, "+ prog_inner_local_9=9:byte")) << p.Text();
  EXPECT_TRUE(Has(RoutineLines(p, "prog_outer"), "prog_outer_local_x:byte := prog_outer_local_70=70:byte")) << p.Text();
}

// A body of a forward routine that repeats the heading must repeat it in full: every
// difference is error 56 at the body, naming the forward declaration's line.
TEST(Scopes, ForwardBodyHeadingMustAgree) {
  struct Case {
    const char* forward;
    const char* body;
  };
  const Case cases[] = {
      {"procedure p(a: byte)", "procedure p(b: byte)"},
      {"procedure p(a: byte)", "procedure p(var a: byte)"},
      {"procedure p(a: byte)", "procedure p(const a: byte)"},
      {"procedure p(a: byte)", "procedure p(a: byte; b: byte)"},
      {"procedure p(a, b: byte)", "procedure p(a: byte)"},
      {"procedure p(var a: array[4] of byte)", "procedure p(var a: array[5] of byte)"},
      {"function p(a: byte): byte", "function p(a: byte): word"},
      {"function p(a: byte): byte", "procedure p(a: byte)"},
      {"procedure p", "function p: byte"},
      {"procedure p", "function p"},
  };
  for (const Case& c : cases) {
    Project p;
    const std::string text = std::string("program t;\n") + c.forward + "; forward;\n" + c.body +
                             ";\nbegin\nend;\nbegin\nend.\n";
    p.Compile(text, false, "t.apas");
    stmt::ExpectFirstError(p, 56, "Heading of 'p' differs from its forward declaration at line 2", 3, 0, text);
  }
  // The same heading, in other letters and with its groups written otherwise, or the name
  // alone, agrees.
  for (const char* body : {"procedure P(A: byte; b: byte; var c: word)", "procedure p(a, b: byte; var c: word)",
                           "procedure p"}) {
    Project p;
    const std::string text = std::string("program t;\nprocedure p(a, b: byte; var c: word); forward;\n") + body +
                             ";\nbegin\n  c := a + b;\nend;\nbegin\nend.\n";
    EXPECT_EQ(p.Compile(text, false, "t.apas"), 0) << text << p.AllErrors();
  }
}

// A second "forward" of a routine is error 14; the first still waits for the body, which
// then comes without a further error.
TEST(Scopes, ForwardTwiceIsOneError) {
  Project p;
  p.Compile("program t;\nprocedure p; forward;\nprocedure p; forward;\nprocedure p;\nbegin\nend;\nbegin\n  p;\nend.\n",
            false, "t.apas");
  EXPECT_EQ(p.ErrorCodes(), std::vector<int>{14}) << p.AllErrors();
}

// A forward routine may be called before its body, by a routine of its own level or inside
// another, in a program and in a unit; calls of it before and after the body reach the one
// routine, whose parameters are the forward heading's.
TEST(Scopes, ForwardRoutinesAreCalledBeforeTheirBodies) {
  for (const bool isUnit : {false, true}) {
    Project p;
    const std::string text = std::string(isUnit ? "unit u;\nvar r: word;\nimplementation\n" : "program u;\nvar r: word;\n") +
                             "function f(n: byte): word; forward;\n"
                             "procedure caller;\n  procedure inner;\n  begin\n    r := f(2);\n  end;\n"
                             "begin\n  inner;\n  r := r + f(3);\nend;\n"
                             "function f(n: byte): word;\nbegin\n  result := n * 10;\nend;\n"
                             "procedure after;\nbegin\n  r := f(4);\nend;\n" +
                             (isUnit ? "end.\n" : "begin\n  caller;\n  after;\nend.\n");
    ASSERT_EQ(p.Compile(text, isUnit, "u.apas"), 0) << text << p.AllErrors();
    const TProceduresList& routines = *p.compiler->UnitSymbols().Routines;
    int named = 0;
    for (const auto& f : routines) named += f->Name == "f";
    EXPECT_EQ(named, 1) << text;
    for (const char* routine : {"u_inner", "u_caller", "u_after"})
      EXPECT_TRUE(Has(RoutineLines(p, routine), ":word := call u_f \"u_f\"")) << routine << "\n" << p.Text();
    EXPECT_TRUE(Has(RoutineLines(p, "u_f"), ":word := FARG_f:byte  ; word")) << p.Text();
  }
}

}  // namespace
