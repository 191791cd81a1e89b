// The compiler object and the pipeline of one compile: headers, results, the records of the
// compiled-unit file in their order, error counting and the end-of-unit pass.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "DosDateTime.h"
#include "front_test_support.h"
#include "UnitFreshness.h"
#include "unPascalParser.h"

using front::UlbView;
using front::Workspace;

namespace {

const char* kProgram =
    "program demo;\n"
    "var a: byte;\n"
    "procedure p;\n"
    "begin\n"
    "  a := 1;\n"
    "end;\n"
    "begin\n"
    "  p;\n"
    "end.\n";

}  // namespace

TEST(CompilerPipeline, ProgramWritesHeaderRecordsInOrder) {
  Workspace ws;
  ASSERT_EQ(ws.CompileText("demo.apas", kProgram, false), 0) << ws.AllErrors();
  UlbView ulb(ws.Path("demo.ulb"));
  ASSERT_EQ(ulb.loadResult, 0);
  const std::vector<int> kinds = ulb.Kinds();
  ASSERT_GE(kinds.size(), 6u) << ulb.Dump();
  EXPECT_EQ(kinds.front(), rkSourceDate);
  EXPECT_EQ(kinds.back(), rkClock);
  // After the date: the call edges, then source name, device and clock.
  std::size_t i = 1;
  while (i < kinds.size() && kinds[i] == rkCallEdge) ++i;
  EXPECT_EQ(i, 3u) << ulb.Dump();  // main -> p, and p's "nil"
  ASSERT_LT(i + 2, kinds.size());
  EXPECT_EQ(kinds[i], rkSourceName);
  EXPECT_EQ(kinds[i + 1], rkDevice);
  EXPECT_EQ(kinds[i + 2], rkClock);
  EXPECT_EQ(ulb[i].Strs[0], "demo.apas");
  EXPECT_EQ(ulb[i + 1].Strs[0], "atmega16");
  EXPECT_EQ(ulb[i + 2].Strs[1], "zzz");
  EXPECT_EQ(ulb[i + 2].Ints[6], 0);
  EXPECT_EQ(ulb.file.Last()->Strs[1], "zzz");

  // The call graph: every record goes to the head, so the edge to p, written after p's own
  // records, stands first.
  EXPECT_EQ(ulb[1].Strs[0], "main");
  EXPECT_EQ(ulb[1].Strs[2], "p");
  EXPECT_EQ(ulb[1].Strs[3], "demo.apas");
  EXPECT_EQ(ulb[1].Ints[6], 0);
  EXPECT_EQ(ulb[2].Strs[0], "p");
  EXPECT_EQ(ulb[2].Strs[2], "nil");
  EXPECT_EQ(ulb[2].Strs[3], "");
  EXPECT_EQ(ulb[2].Ints[1], rtNoType);
  EXPECT_EQ(ulb[2].Ints[6], -1);

  // Routines, the last declared first, with their index and assembler-level names.
  auto routines = ulb.OfKind(rkRoutine);
  ASSERT_EQ(routines.size(), 2u);
  EXPECT_EQ(routines[0]->Strs[0], "p");
  EXPECT_EQ(routines[0]->Ints[3], 1);
  EXPECT_EQ(routines[0]->Strs[1], "demo.apas");
  EXPECT_EQ(routines[0]->Strs[2], "demo_p");
  EXPECT_EQ(routines[0]->Ints[2], PositionToRecord(MakePosition(3, 11)));
  EXPECT_EQ(routines[0]->Ints[6], -1);
  EXPECT_EQ(routines[1]->Strs[0], "main");
  EXPECT_EQ(routines[1]->Ints[3], 0);
  EXPECT_EQ(routines[1]->Ints[2], PositionToRecord(MakePosition(7, 1)));  // the main block's "begin"

  const TULBStructure* a = ulb.Symbol("a");
  ASSERT_NE(a, nullptr) << ulb.Dump();
  EXPECT_EQ(a->Ints[0], rkVariable);
  EXPECT_EQ(a->Ints[1], rtByte);
  EXPECT_EQ(a->Strs[2], "_a");
  EXPECT_EQ(a->Ints[4], 2);
  EXPECT_EQ(a->Ints[6], -1);
  EXPECT_EQ(a->Ints[3], 0);  // owned by the main routine
}

TEST(CompilerPipeline, ClockRecordHoldsTheClockOnlyForClockDependentUnits) {
  Workspace ws;
  ws.Write("u.apas", "unit u;\nvar x: byte;\nend.\n");
  auto c = ws.NewCompiler(7.3728);
  c->SetFileName(ws.Path("u.apas"));
  c->SetSource(front::ReadFile(ws.Path("u.apas")), 1);
  ASSERT_EQ(c->Compile(true), 0) << ws.AllErrors();
  EXPECT_EQ(UlbView(ws.Path("u.ulb")).file.Last()->Strs[1], "zzz");

  // A unit that calls a clock-dependent built-in stores the clock, "." as separator.
  ws.Write("u.apas", "unit u;\nvar x: longint;\nprocedure p;\nbegin\n  x := clock_khz;\nend;\nend.\n");
  auto d = ws.NewCompiler(7.3728);
  d->SetFileName(ws.Path("u.apas"));
  d->SetSource(front::ReadFile(ws.Path("u.apas")), 1);
  ASSERT_EQ(d->Compile(true), 0) << ws.AllErrors();
  UlbView ulb(ws.Path("u.ulb"));
  EXPECT_EQ(ulb.file.Last()->Strs[1], "7.3728");
  EXPECT_EQ(ulb.file.Last()->Ints[6], 1);
}

// A unit with an error in its block leaves no compiled file, not even the one an earlier
// compile wrote: nothing of it can be imported or linked until it compiles again.
TEST(CompilerPipeline, UnitWithBlockErrorLeavesNoUnitFile) {
  Workspace ws;
  ws.Write("lib.apas", "unit lib;\nvar k: byte;\nend.\n");
  ASSERT_EQ(ws.CompileText("u.apas", "unit u;\nuses lib;\nvar x: byte;\nprocedure p;\nbegin\n  x := 1;\nend;\nend.\n", true),
            0)
      << ws.AllErrors();
  ASSERT_TRUE(ws.Exists("u.ulb"));
  const int result = ws.CompileText("u.apas",
                                    "unit u;\nuses lib;\nvar x: byte;\n"
                                    "procedure p;\nbegin\n  x := ;\nend;\nend.\n",
                                    true);
  EXPECT_NE(result, 0);
  ASSERT_FALSE(ws.errors.empty());
  EXPECT_FALSE(ws.Exists("u.ulb"));
  EXPECT_EQ(ReadUnitClock(ws.Path("u.ulb")), "0");
}

TEST(CompilerPipeline, UnitUsingItselfIsErrorTwentyTwoAndWritesNothing) {
  Workspace ws;
  EXPECT_NE(ws.CompileText("self.apas", "unit self;\nuses Self;\nend.\n", true), 0);
  ASSERT_EQ(ws.errors.size(), 1u) << ws.AllErrors();
  EXPECT_EQ(ws.errors[0].code, 22);
  EXPECT_EQ(ws.errors[0].text, "Unit cannot recursively use itself");
  EXPECT_EQ(ws.errors[0].line, 2);
  EXPECT_EQ(ws.errors[0].column, 6);
  EXPECT_FALSE(ws.Exists("self.ulb"));
}

TEST(CompilerPipeline, FunctionResultNeverAssignedFailsTheCompile) {
  Workspace ws;
  const int result = ws.CompileText("f.apas",
                                    "unit f;\n"
                                    "function g: byte;\nbegin\nend;\n"
                                    "function h: byte;\nbegin\n  result := 1;\nend;\n"
                                    "end.\n",
                                    true);
  // The error of the end-of-unit pass counts: the build must stop.
  EXPECT_NE(result, 0);
  ASSERT_EQ(ws.errors.size(), 1u) << ws.AllErrors();
  EXPECT_EQ(ws.errors[0].code, 48);
  EXPECT_EQ(ws.errors[0].text, "Return value of the function 'g' is not defined");
  EXPECT_EQ(ws.errors[0].line, 2);
  EXPECT_EQ(ws.errors[0].column, 10);
  EXPECT_EQ(ws.errors[0].file, "f.apas");
  // Like any unit with errors it leaves no compiled file, so that it is compiled (and
  // reported) again next time.
  UlbView ulb(ws.Path("f.ulb"));
  EXPECT_NE(ulb.loadResult, 0) << ulb.Dump();
  for (int kind : ulb.Kinds()) EXPECT_TRUE(kind == rkUses || kind == rkRoutine) << ulb.Dump();
  EXPECT_EQ(ReadUnitClock(ws.Path("f.ulb")), "0");
}

TEST(CompilerPipeline, UnusedLocalConstantIsHintedUnusedGlobalAndParameterAreWritten) {
  Workspace ws;
  ASSERT_EQ(ws.CompileText("h.apas",
                           "unit h;\n"
                           "const top = 3;\n"
                           "var g: byte;\n"
                           "procedure p(q: byte);\n"
                           "const k = 5;\n"
                           "var unusedlocal: word;\n"
                           "begin\nend;\n"
                           "end.\n",
                           true),
            0)
      << ws.AllErrors();
  ASSERT_EQ(ws.hints.size(), 1u);
  EXPECT_EQ(ws.hints[0].code, 4);
  EXPECT_EQ(ws.hints[0].kind, mkHint);
  EXPECT_EQ(ws.hints[0].text, "Hint: Constant 'k' has been declared, but was  not used");
  EXPECT_EQ(ws.hints[0].line, 5);
  UlbView ulb(ws.Path("h.ulb"));
  EXPECT_NE(ulb.Symbol("g"), nullptr);
  EXPECT_NE(ulb.Symbol("q"), nullptr);
  EXPECT_NE(ulb.Symbol("top"), nullptr);  // unit-level constants are never reported
  EXPECT_EQ(ulb.Symbol("k"), nullptr);
  EXPECT_EQ(ulb.Symbol("unusedlocal"), nullptr);
}

TEST(CompilerPipeline, FloodOfErrorsReportsNinetyNineAndEnds) {
  Workspace ws;
  std::string text = "program flood;\nvar a: byte;\nbegin\n";
  for (int i = 0; i < 400; ++i) text += "  a := nosuch" + std::to_string(i) + ";\n";
  text += "end.\n";
  EXPECT_NE(ws.CompileText("flood.apas", text, false), 0);
  EXPECT_EQ(ws.errors.size(), 99u);
  EXPECT_GE(ws.last->Errors(), 100);
}

TEST(CompilerPipeline, GarbageAfterTheHundredthErrorDoesNotHang) {
  // Once errors are only counted the parser no longer skips to ";": every loop must still
  // end at the end of the text.
  Workspace ws;
  std::string text = "program g;\n";
  for (int i = 0; i < 300; ++i) text += "var ;\n";
  text += "const = = = ( ( [ type = record a, : ; end var x, y : array [ of";
  EXPECT_NE(ws.CompileText("g.apas", text, false), 0);
  EXPECT_EQ(ws.errors.size(), 99u);
}

TEST(CompilerPipeline, SourceStartingWithCompilerSwitchCompiles) {
  Workspace ws;
  EXPECT_EQ(ws.CompileText("sw.apas", "{$R+}\n{ a comment }\nprogram sw;\nbegin\nend.\n", false), 0) << ws.AllErrors();
  EXPECT_EQ(ws.CompileText("su.apas", "(*$I+*){$R-} unit su;\nend.\n", true), 0) << ws.AllErrors();
}

TEST(CompilerPipeline, HeaderErrors) {
  Workspace ws;
  EXPECT_NE(ws.CompileText("a.apas", "begin end.", false), 0);
  ASSERT_FALSE(ws.errors.empty());
  EXPECT_EQ(ws.errors[0].text, "Syntax error: Expected 'program' but 'begin' found");
  ws.ClearMessages();
  EXPECT_NE(ws.CompileText("b.apas", "program 12;\nbegin end.", false), 0);
  ASSERT_FALSE(ws.errors.empty());
  EXPECT_EQ(ws.errors[0].code, 1);
  EXPECT_EQ(ws.errors[0].text, "'12' is not a valid identifier");
  ws.ClearMessages();
  EXPECT_NE(ws.CompileText("c.apas", "", false), 0);
  EXPECT_FALSE(ws.Exists("c.ulb"));
}

TEST(CompilerPipeline, PreprocessorFailureIsErrorThirtyTwo) {
  Workspace ws;
  EXPECT_NE(ws.CompileText("pp.apas", "program pp;\n{$IFDEF X}\nbegin\nend.\n", false), 0);
  ASSERT_FALSE(ws.errors.empty());
  EXPECT_EQ(ws.errors[0].code, 32);
  EXPECT_EQ(ws.errors[0].text.rfind("Preprocessor Error: (Line: ", 0), 0u) << ws.errors[0].text;
  EXPECT_NE(ws.errors[0].text.find("$ENDIF expected"), std::string::npos);
}

TEST(CompilerPipeline, IncludeIsFoundBesideTheSourceWhateverTheCurrentFolder) {
  Workspace ws;
  ws.Write("sub/inc/defs.inc", "var fromInclude: byte;\n");
  ws.Write("sub/main.apas", "program main1;\n{$I inc/defs.inc}\nbegin\n  fromInclude := 2;\nend.\n");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  const int result = ws.Compile("sub/main.apas", false);
  std::filesystem::current_path(old);
  EXPECT_EQ(result, 0) << ws.AllErrors();
  EXPECT_NE(UlbView(ws.Path("sub/main.ulb")).Symbol("fromInclude"), nullptr);
}

TEST(CompilerPipeline, DateStampIsTakenWhenTheSourceIsRead) {
  Workspace ws;
  ws.Write("d.apas", "unit d;\nend.\n");
  namespace fs = std::filesystem;
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(30);
  fs::last_write_time(ws.Path("d.apas"), then);
  const int32_t stampRead = platform::FileAgeDos(ws.Path("d.apas"));

  auto c = ws.NewCompiler();
  c->SetFileName(ws.Path("d.apas"));
  c->SetSource(front::ReadFile(ws.Path("d.apas")), 1);
  // The source is saved again while the compile runs.
  fs::last_write_time(ws.Path("d.apas"), then + std::chrono::hours(2));
  ASSERT_EQ(c->Compile(true), 0);
  UlbView ulb(ws.Path("d.ulb"));
  EXPECT_EQ(ulb[0].Ints[0], rkSourceDate);
  EXPECT_EQ(ulb[0].Ints[1], stampRead);
  // So the newer source counts as changed.
  EXPECT_TRUE(IsUnitStale(ws.Path("d.apas")));
}

TEST(CompilerPipeline, CompileWithoutSymbolTable) {
  Workspace ws;
  ws.useProcessor = false;
  // Every built-in type is "unknown" then; a declaration of a byte reports an unknown type,
  // but nothing crashes and the empty program compiles.
  EXPECT_EQ(ws.CompileText("n.apas", "program n;\nbegin\nend.\n", false), 0) << ws.AllErrors();
  EXPECT_NE(ws.CompileText("m.apas", "program m;\nvar b: byte;\nbegin\nend.\n", false), 0);
}

TEST(CompilerPipeline, TokenSoupNeverHangsOrCrashes) {
  // Random sequences of the dialect's tokens, many of them past the hundredth error: every
  // compile must end (and nothing may crash under the sanitizers).
  const std::vector<std::string> words = {
      "program", "unit", "uses", "var", "const", "type", "label", "procedure", "function", "begin", "end",
      "record", "array", "of", "string", "bitfield", "absolute", "volatile", "register", "org", "forward",
      "implementation", "x", "y", "byte", "word", "char", "^", "[", "]", "(", ")", "..", ":", ";", ",", "=", ":=",
      "+", "-", "*", "div", "1", "$FF", "%101", "'s'", "#13", "1.5", "{c}", "{$R+}", "."};
  std::mt19937 rng(12345);
  Workspace ws;
  for (int round = 0; round < 300; ++round) {
    std::string text = round % 2 ? "program p;\n" : "unit soup;\n";
    const int n = 20 + static_cast<int>(rng() % 400);
    for (int i = 0; i < n; ++i) text += words[rng() % words.size()] + (rng() % 7 == 0 ? "\n" : " ");
    ws.ClearMessages();
    // Compiled from memory, as if from a folder that cannot be written: no file is saved.
    auto c = ws.NewCompiler();
    c->SetFileName(ws.Path("missing-folder/soup.apas"));
    c->SetSource(text, 1);
    c->Compile(round % 2 == 0);
    EXPECT_LE(ws.errors.size(), 99u);
  }
}

TEST(CompilerPipeline, IncludeRecursionIsErrorThirtyTwo) {
  Workspace ws;
  ws.Write("loop.inc", "{$I loop2.inc}\n");
  ws.Write("loop2.inc", "{$I LOOP.INC}\n");
  EXPECT_NE(ws.CompileText("r.apas", "program r;\n{$I loop.inc}\nbegin\nend.\n", false), 0);
  ASSERT_FALSE(ws.errors.empty());
  EXPECT_EQ(ws.errors[0].code, 32);
  EXPECT_NE(ws.errors[0].text.find("include recursion"), std::string::npos) << ws.errors[0].text;
  EXPECT_FALSE(ws.Exists("r.ulb"));
}
