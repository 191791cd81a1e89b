// Routines declared inside routines nest as deep as the compiler allows and no deeper: one
// level more is refused at its heading with the message of every other declaration nested
// too deeply, however deep the source goes on. Call chains are as long as the program makes
// them: writing the call graph of thousands of routines that call each other in a row does
// not recurse once per call.
#include <gtest/gtest.h>

#include <string>

#include "SmallStack.h"
#include "StatementContext.h"
#include "UlbRecords.h"
#include "front_test_support.h"
#include "unULBFile.h"

using namespace front;

namespace {

constexpr int kLimit = TStatementContext::kMaxRoutineNesting;

// "program deep;" and a global on lines 1 and 2, then the headings of p1 .. p<levels>, each
// declared inside the one before, one per line from line 3; every routine calls the one it
// declares (the innermost, when `innermost` is given, holds those statements) and main calls
// p1.
std::string Nested(int levels, const std::string& innermost = "  g := g + 1;\n") {
  std::string s = "program deep;\nvar g: byte;\n";
  for (int i = 1; i <= levels; ++i) s += "procedure p" + std::to_string(i) + ";\n";
  for (int i = levels; i >= 1; --i)
    s += "begin\n" + (i == levels ? innermost : "  p" + std::to_string(i + 1) + ";\n") + "end;\n";
  return s + "begin\n  p1;\nend.\n";
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(RoutineNesting, OneLevelTooDeepIsRefusedAtItsHeadingOnce) {
  for (const int levels : {kLimit + 1, 10000}) {
    Workspace ws;
    EXPECT_NE(ws.CompileText("deep.apas", Nested(levels), false), 0) << levels;
    ASSERT_EQ(ws.errors.size(), 1u) << levels << "\n" << ws.AllErrors();
    EXPECT_EQ(ws.errors[0].code, 54);
    EXPECT_EQ(ws.errors[0].text, "Declaration is nested too deeply");
    // The heading of p<limit + 1>: "procedure" at the start of its line.
    EXPECT_EQ(ws.errors[0].line, 3 + kLimit) << levels;
    EXPECT_EQ(ws.errors[0].column, 1) << levels;
  }
  // Functions count alike, and so does a routine that follows another of its level.
  Workspace ws;
  std::string s = "program deep;\nvar g: byte;\n";
  for (int i = 1; i <= kLimit; ++i)
    s += "procedure q" + std::to_string(i) + "; begin end;\n  function f" + std::to_string(i) + ": byte;\n";
  s += "  function f" + std::to_string(kLimit + 1) + ": byte;\n";
  s += Repeat("begin\n  result := 1;\nend;\n", kLimit + 1) + "begin\nend.\n";
  EXPECT_NE(ws.CompileText("deep.apas", s, false), 0);
  ASSERT_EQ(ws.errors.size(), 1u) << ws.AllErrors();
  EXPECT_EQ(ws.errors[0].code, 54);
  EXPECT_EQ(ws.errors[0].line, 3 + 2 * kLimit) << "the heading of f" << kLimit + 1;
  EXPECT_EQ(ws.errors[0].column, 3);
}

TEST(RoutineNesting, TheDeepestRoutinesCompileWithDeepStatementsInside) {
  // The innermost routine nests statements nearly as deep as they may go, so that both
  // limits are nearly reached at once on one stack; everything after the parser (the
  // optimizer, the code generator, the unit writer) sees all the routines.
  const std::string statements = Repeat("  if g = 1 then begin\n", 95) + "  g := 2;\n" + Repeat("  end;\n", 95);
  Workspace ws;
  ASSERT_EQ(ws.CompileText("deep.apas", Nested(kLimit, statements), false), 0) << ws.AllErrors();
  UlbView ulb(ws.Path("deep.ulb"));
  for (int i = 1; i <= kLimit; ++i) EXPECT_NE(ulb.Routine("p" + std::to_string(i)), nullptr) << i;
  EXPECT_EQ(ulb.OfKind(rkCallEdge).size(), size_t(kLimit) + 1) << "main and every routine but the innermost call one";
}

TEST(RoutineNesting, ALongCallChainIsWrittenWithoutARecursionPerCall) {
  // p1 .. p2500, each calling the one before, on a thread whose stack a walk of the call
  // graph that recursed once per call would overflow.
  constexpr int kRoutines = 2500;
  std::string s = "program chain;\nvar g: byte;\nprocedure p1;\nbegin\n  g := g + 1;\nend;\n";
  for (int i = 2; i <= kRoutines; ++i)
    s += "procedure p" + std::to_string(i) + ";\nbegin\n  p" + std::to_string(i - 1) + ";\nend;\n";
  s += "begin\n  p" + std::to_string(kRoutines) + ";\nend.\n";
  Workspace ws;
  int result = -1;
  testsupport::RunOnStackOf(128 * 1024, [&] { result = ws.CompileText("chain.apas", s, false); });
  ASSERT_EQ(result, 0) << ws.AllErrors();
  UlbView ulb(ws.Path("chain.ulb"));
  const auto edges = ulb.OfKind(rkCallEdge);
  ASSERT_EQ(edges.size(), size_t(kRoutines) + 1);
  // The walk goes down the chain first: the deepest edge (p1, which calls nothing) is
  // written first and stands last; main's edge to p2500 stands first.
  EXPECT_EQ(UlbCallEdge(*edges.front()).Caller(), "main");
  EXPECT_EQ(UlbCallEdge(*edges.front()).Callee(), "p2500");
  EXPECT_EQ(UlbCallEdge(*edges.back()).Caller(), "p1");
  EXPECT_EQ(UlbCallEdge(*edges.back()).Callee(), UlbCallEdge<const TULBStructure>::kNoCallee);
}
