// Statements: the label sequences of the control statements, the store rules, for loops,
// labels and goto, break/continue/exit, asm blocks and the errors of the Part.
#include <gtest/gtest.h>

#include "stmt_test_support.h"
#include "CompilerTestAccess.h"
#include "UlbRecords.h"
#include "unULBFile.h"

namespace {

using stmt::InOrder;
using stmt::IndexOf;
using stmt::Project;
using stmt::Slice;

const char* kVars = R"(var
  a, b, c, n: byte;
  w: word;
  i: integer;
  r: real;
)";

std::vector<std::string> Body(Project& p, const std::string& body, const std::string& decls = "") {
  EXPECT_EQ(p.CompileBody(kVars + decls, body), 0) << p.AllErrors() << p.Text();
  return p.Lines();
}

// The main routine's instructions after the first `from` line, up to its exit label.
std::vector<std::string> MainBody(const Project& p) { return Slice(p.Lines(), "routine prog_main", "prog_L_0:"); }

// The main routine's exit label is prog_L_0, so a statement's labels start at prog_L_1.
TEST(Stmt, IfLabels) {
  Project p;
  Body(p, "if a = 1 then b := 1 else b := 2");
  EXPECT_EQ(MainBody(p), (std::vector<std::string>{
                             "routine prog_main",
                             "T1:byte := _a:byte = prog_main_local_1=1:byte  ; byte",
                             "ifnot T1:byte goto prog_L_2",
                             "prog_L_1:",
                             "_b:byte := prog_main_local_1=1:byte  ; byte",
                             "goto prog_L_3",
                             "prog_L_2:",
                             "_b:byte := prog_main_local_2=2:byte  ; byte",
                             "prog_L_3:",
                         }));
  Project q;
  Body(q, "if a then b := 1;\nc := 1");
  EXPECT_TRUE(InOrder(q.Lines(), {"ifnot _a:byte goto prog_L_2", "prog_L_1:", "_b:byte := prog_main_local_1=1:byte  ; byte",
                                  "prog_L_2:", "prog_L_3:", "_c:byte := prog_main_local_1=1:byte  ; byte"}))
      << q.Text();
}

TEST(Stmt, WhileAndRepeatLabels) {
  Project p;
  Body(p, "while a < 5 do a := a + 1");
  EXPECT_EQ(MainBody(p), (std::vector<std::string>{
                             "routine prog_main",
                             "prog_L_1:",
                             "T1:byte := _a:byte < prog_main_local_5=5:byte  ; byte",
                             "ifnot T1:byte goto prog_L_2",
                             "T2:byte := _a:byte + prog_main_local_1=1:byte  ; byte",
                             "_a:byte := T2:byte  ; byte",
                             "goto prog_L_1",
                             "prog_L_2:",
                         }));
  // The last statement before "until" may end with ";" or not.
  for (const char* body : {"repeat a := a + 1; until a = 5", "repeat a := a + 1 until a = 5"}) {
    Project q;
    Body(q, body);
    EXPECT_EQ(MainBody(q), (std::vector<std::string>{
                               "routine prog_main",
                               "prog_L_1:",
                               "T0:byte := _a:byte + prog_main_local_1=1:byte  ; byte",
                               "_a:byte := T0:byte  ; byte",
                               "prog_L_2:",
                               "T2:byte := _a:byte = prog_main_local_5=5:byte  ; byte",
                               "ifnot T2:byte goto prog_L_1",
                               "prog_L_3:",
                           }))
        << body;
  }
}

TEST(Stmt, ForLabelsAndBoundsReadOnce) {
  Project p;
  Body(p, "for a := 1 to 10 do b := a");
  EXPECT_EQ(MainBody(p), (std::vector<std::string>{
                             "routine prog_main",
                             "_a:byte := prog_main_local_1=1:byte  ; byte",
                             "T1:byte := prog_main_local_1=1:byte <= prog_main_local_10=10:byte  ; byte",
                             "ifnot T1:byte goto prog_L_3",
                             "prog_L_1:",
                             "_b:byte := _a:byte  ; byte",
                             "prog_L_2:",
                             "T2:byte := _a:byte <> prog_main_local_10=10:byte  ; byte",
                             "ifnot T2:byte goto prog_L_3",
                             "T3:byte := _a:byte + prog_main_local_1=1:byte  ; byte",
                             "_a:byte := T3:byte  ; byte",
                             "goto prog_L_1",
                             "prog_L_3:",
                         }));
  // A limit held in a variable is copied once; the body changing n does not change the
  // number of passes, and the loop compares with the copy.
  Project q;
  Body(q, "for a := 10 downto n do n := n - 1");
  EXPECT_EQ(MainBody(q), (std::vector<std::string>{
                             "routine prog_main",
                             "_a:byte := prog_main_local_10=10:byte  ; byte",
                             "prog_main_local_?a:byte := _n:byte  ; byte",
                             "T1:byte := prog_main_local_10=10:byte >= prog_main_local_?a:byte  ; byte",
                             "ifnot T1:byte goto prog_L_3",
                             "prog_L_1:",
                             "T2:byte := _n:byte - prog_main_local_1=1:byte  ; byte",
                             "_n:byte := T2:byte  ; byte",
                             "prog_L_2:",
                             "T3:byte := _a:byte <> prog_main_local_?a:byte  ; byte",
                             "ifnot T3:byte goto prog_L_3",
                             "T4:byte := _a:byte - prog_main_local_1=1:byte  ; byte",
                             "_a:byte := T4:byte  ; byte",
                             "goto prog_L_1",
                             "prog_L_3:",
                         }));
  // The copy is a local of the routine, in its frame.
  const TIntermObj* held = TPascalCompilerTestAccess::FindObject(*q.compiler, "prog_main_local_?a");
  ASSERT_NE(held, nullptr);
  const TIntermObj* main = TPascalCompilerTestAccess::FindObject(*q.compiler, "prog_main");
  ASSERT_NE(main, nullptr);
  EXPECT_NE(std::find(main->Locals.begin(), main->Locals.end(), held), main->Locals.end());
  // It is recorded with the routine's locals, so that the frame is made large enough.
  front::UlbView ulb(q.ws.Path("prog.ulb"));
  const TULBStructure* record = ulb.Symbol("?a");
  ASSERT_NE(record, nullptr) << ulb.Dump();
  const UlbSymbol symbol(*record);
  EXPECT_EQ(symbol.Kind(), rkVariable);
  EXPECT_EQ(symbol.Scope(), usLocal + usFrameOrPrivate);  // a local in the frame
  EXPECT_EQ(symbol.AsmName(), "prog_main_local_?a");
}

// Each routine holds its own limits, typed by its own loop: routines whose control variables
// share a name (and the main block's global of that name) never share one.
TEST(Stmt, ForLimitsBelongToTheirRoutineAndLoop) {
  Project p;
  Body(p, "for w := 1 to n do b := 1",
       "procedure pb;\nvar i, m: byte;\nbegin\n  for i := 1 to m do b := i;\nend;\n"
       "procedure pw;\nvar i, m: word;\nbegin\n  for i := 1 to m do w := i;\nend;\n"
       "procedure pl;\nvar i, m: longint;\nbegin\n  for i := 1 to m do w := 1;\nend;\n"
       "procedure pj;\nvar w: byte;\nbegin\n  for w := 1 to n do b := w;\nend;\n");
  struct Held {
    const char* routine;
    const char* name;
    int size;
  };
  for (const Held& h : {Held{"prog_pb", "prog_pb_local_?i", 1}, Held{"prog_pw", "prog_pw_local_?i", 2},
                        Held{"prog_pl", "prog_pl_local_?i", 4}, Held{"prog_pj", "prog_pj_local_?w", 1},
                        Held{"prog_main", "prog_main_local_?w", 2}}) {
    const TIntermObj* held = TPascalCompilerTestAccess::FindObject(*p.compiler, h.name);
    ASSERT_NE(held, nullptr) << h.name << "\n" << p.Text();
    EXPECT_EQ(held->Size, h.size) << h.name;
    const TIntermObj* routine = TPascalCompilerTestAccess::FindObject(*p.compiler, h.routine);
    ASSERT_NE(routine, nullptr) << h.routine;
    EXPECT_EQ(std::count(routine->Locals.begin(), routine->Locals.end(), held), 1) << h.name;
  }
  EXPECT_EQ(TPascalCompilerTestAccess::FindObject(*p.compiler, "?i"), nullptr);

  // In one routine, loops one after another share a limit; a loop inside a loop that holds
  // it gets one of its own, which leaves the outer limit as it was.
  Project q;
  Body(q, "for a := 1 to n do b := a; for a := 1 to n do for a := 1 to c do b := a");
  const auto lines = MainBody(q);
  EXPECT_TRUE(InOrder(lines, {"prog_main_local_?a:byte := _n:byte  ; byte", "prog_main_local_?a:byte := _n:byte  ; byte",
                              "prog_main_local_?a_2:byte := _c:byte  ; byte"}))
      << q.Text();
  EXPECT_EQ(TPascalCompilerTestAccess::FindObject(*q.compiler, "prog_main_local_?a_3"), nullptr) << q.Text();
}

TEST(Stmt, ForBreakAndContinueTargets) {
  Project p;
  Body(p, "for a := 1 to 10 do begin if a = 3 then continue; if a = 5 then break end");
  const auto lines = p.Lines();
  // continue goes to the test of the limit, break past the loop.
  EXPECT_TRUE(InOrder(lines, {"prog_L_1:", "goto prog_L_2", "goto prog_L_3", "prog_L_2:", "prog_L_3:"})) << p.Text();
}

TEST(Stmt, CaseLabels) {
  Project p;
  Body(p, "case a of 1, 2: b := 1; 3: b := 2 else b := 3 end");
  EXPECT_EQ(MainBody(p), (std::vector<std::string>{
                             "routine prog_main",
                             "if _a:byte <> prog_main_local_1=1:byte goto prog_L_3",
                             "goto prog_L_2",
                             "prog_L_3:",
                             "if _a:byte <> prog_main_local_2=2:byte goto prog_L_4",
                             "prog_L_2:",
                             "_b:byte := prog_main_local_1=1:byte  ; byte",
                             "goto prog_L_1",
                             "prog_L_4:",
                             "if _a:byte <> prog_main_local_3=3:byte goto prog_L_6",
                             "prog_L_5:",
                             "_b:byte := prog_main_local_2=2:byte  ; byte",
                             "goto prog_L_1",
                             "prog_L_6:",
                             "_b:byte := prog_main_local_3=3:byte  ; byte",
                             "prog_L_1:",
                         }));
  // "; else" and a last branch without ";" compile the same way.
  for (const char* body : {"case a of 1: b := 1; else b := 3; end", "case a of 1: b := 1 end"}) {
    Project q;
    Body(q, body);
    EXPECT_TRUE(q.errors.empty()) << body;
  }
  // A word selector against a byte constant compares two bytes.
  Project r;
  Body(r, "case w of 1: b := 1 end");
  for (const TinstQIR& inst : r.compiler->Instructions)
    if (inst.Kind == qkIfGoto) {
      EXPECT_EQ(inst.IntArg, otWord);
    }
}

// A branch with several computed labels: every label's value is computed before the first
// test, so that no code lies between a jump and the next label, where it would never run.
TEST(Stmt, CaseComputesEveryLabelBeforeItsTests) {
  for (const char* body : {"case a of n * 2, n * 3: b := 1 end", "case i of i, -i, i + 1: b := 1; n * 2, 5: b := 2 end",
                           "case a of n, c: b := 1 else b := 2 end"}) {
    Project p;
    Body(p, body);
    const auto lines = MainBody(p);
    for (std::size_t k = 0; k + 1 < lines.size(); ++k)
      if (lines[k].rfind("goto ", 0) == 0) {
        EXPECT_EQ(lines[k + 1].back(), ':') << body << ": unreachable after " << lines[k] << "\n" << p.Text();
      }
    // Three, then two tests of the selector against the branch's labels.
    int tests = 0;
    for (const std::string& l : lines) tests += l.rfind("if ", 0) == 0;
    EXPECT_EQ(tests, std::string(body).find("i + 1") != std::string::npos ? 5 : 2) << body << "\n" << p.Text();
  }
}

// A constant label the selector's type cannot hold could never match: it is refused with
// the for statement's error, at the label, and the rest of the case is read without further
// messages. Labels at the type's limits are taken.
TEST(Stmt, CaseLabelsOutsideTheSelectorTypeAreRefused) {
  const std::string decls = "s: short;\nl: longint;\nd: dword;\n";
  struct Refused {
    const char* body;
    int column;  // of the label's last token
  };
  const Refused refused[] = {
      {"case a of -1: b := 1 end", 12},         {"case a of 256: b := 1 end", 11},
      {"case i of 65535: b := 1 end", 11},      {"case i of -32769: b := 1 end", 12},
      {"case s of 128: b := 1 end", 11},        {"case s of -129: b := 1 end", 12},
      {"case w of -1: b := 1 end", 12},         {"case w of 65536: b := 1 end", 11},
      {"case d of -1: b := 1 end", 12},         {"case a of 1, 2 * 200: b := 1 end", 18},
      {"case a of 1: b := 1; 2, 999: b := 2 end", 25},
  };
  for (const Refused& c : refused) {
    Project p;
    p.CompileBody(std::string(kVars) + decls, c.body);
    stmt::ExpectFirstError(p, 5, "Argument is out of range ", stmt::BodyLine(std::string(kVars) + decls), c.column,
                           c.body);
    EXPECT_EQ(p.errors.size(), 1u) << c.body << "\n" << p.AllErrors();
  }
  for (const char* body : {"case a of 0, 255: b := 1 end", "case s of -128, 127: b := 1 end",
                           "case w of 0, 65535: b := 1 end", "case i of -32768, 32767: b := 1 end",
                           "case l of -2147483647, 2147483647: b := 1 end", "case d of 0, 2147483647: b := 1 end"}) {
    Project p;
    Body(p, body, decls);
  }
}

// A computed label is tested as "=" compares: a byte selector against a short label in an
// integer, a word against an integer in a longint, so that the same bits of another type
// do not match.
TEST(Stmt, CaseLabelsOfOtherTypesCompareByValue) {
  Project p;
  Body(p, "case a of s: b := 1 end;\ncase w of i: b := 2 end", "s: short;\n");
  EXPECT_TRUE(InOrder(p.Lines(), {"T1:int := _a:byte  ; int", "T2:int := _s:short  ; int",
                                  "if T1:int <> T2:int goto prog_L_3", "T4:long := _w:word  ; long",
                                  "T5:long := _i:int  ; long", "if T4:long <> T5:long goto prog_L_6"}))
      << p.Text();
}

TEST(Stmt, BreakInsideCaseLeavesTheLoop) {
  Project p;
  Body(p, "while a < 9 do case a of 1: break end");
  EXPECT_TRUE(InOrder(p.Lines(), {"prog_L_1:", "ifnot T1:byte goto prog_L_2", "goto prog_L_2", "prog_L_2:"})) << p.Text();
}

TEST(Stmt, StoreRulesForSimpleValues) {
  Project p;
  Body(p, "r := a;\nr := 0;\na := a;\ni := r");
  const auto lines = p.Lines();
  EXPECT_TRUE(InOrder(lines, {"T0:real := cast _a:byte  ; real", "_r:real := T0:real  ; real",
                              "T1:real := cast prog_main_local_0=0:byte  ; real", "_r:real := T1:real  ; real",
                              "T2:int := cast _r:real  ; real", "_i:int := T2:int  ; int"}))
      << p.Text();
  // x := x emits nothing.
  EXPECT_EQ(IndexOf(lines, "_a:byte := _a:byte  ; byte"), -1);
  // One warning: byte to real (the constant 0 converts silently), then real to integer.
  ASSERT_EQ(p.hints.size(), 2u) << p.AllHints();
  EXPECT_EQ(p.hints[1].Text, "Warning: Implicit typecast performed from real to integer");
}

TEST(Stmt, StoreThroughAReferenceParameter) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var x: byte;
procedure setit(var v: byte);
begin
  v := 5;
  v := v + 1;
end;
begin
  setit(x);
end.
)"),
            0)
      << p.AllErrors();
  EXPECT_TRUE(InOrder(p.Lines(), {"[FARG_setit:ptr]:byte := prog_setit_local_5=5:byte  ; byte",
                                  "T0:byte := [FARG_setit:ptr]:byte  ; byte",
                                  "T1:byte := T0:byte + prog_setit_local_1=1:byte  ; byte",
                                  "[FARG_setit:ptr]:byte := T1:byte  ; byte"}))
      << p.Text();
}

// The block copies of arrays, strings and records (see docs/qir-block-copy.md).
struct BlockCopy {
  std::string dest, src, text;
  int count = 0;
  int tag = 0;
};

std::vector<BlockCopy> BlockCopies(const Project& p) {
  std::vector<BlockCopy> out;
  for (const TinstQIR& inst : p.compiler->Instructions)
    if (inst.Kind == qkAssign && inst.Operator == qoMove && inst.Extra)
      out.push_back(BlockCopy{QirOperandText(inst.Dest), QirOperandText(inst.Src1), inst.Text,
                              static_cast<int>(inst.Extra->ConstValue()), inst.IntArg});
  return out;
}

TEST(Stmt, StoreRulesForStringsArraysAndRecords) {
  const char* decls = R"(type TR = record x: byte; y: word; end;
type TQ = record x: byte; end;
var s: array[0..9] of char; t: array[0..9] of char; u: array[0..3] of char; bytes: array[1..10] of byte;
  r1, r2: TR; q1: TQ;
const k: array[0..2] of byte = (1, 2, 3);
)";
  Project p;
  Body(p, "s := 'hello';\ns := t;\nt := u;\nbytes[1] := 0;\nu := 'abcd';\nr1 := r2;\ns := #65", decls);
  const auto copies = BlockCopies(p);
  ASSERT_EQ(copies.size(), 6u) << p.Text();
  EXPECT_EQ(copies[0].dest, "_s:array");
  EXPECT_EQ(copies[0].text, std::string("hello") + '\0');
  EXPECT_EQ(copies[0].count, 6);
  EXPECT_EQ(copies[0].tag, otArray);
  // Char arrays have a byte more for the terminating 0: 11 bytes into 11, then 5 into 11.
  EXPECT_EQ(copies[1].dest, "_s:array");
  EXPECT_EQ(copies[1].src, "_t:array");
  EXPECT_EQ(copies[1].count, 11);
  EXPECT_EQ(copies[2].count, 5);
  // A string as long as the array: its 0 goes into the extra byte.
  EXPECT_EQ(copies[3].text, std::string("abcd") + '\0');
  EXPECT_EQ(copies[3].count, 5);
  EXPECT_EQ(copies[4].dest, "_r1:record");
  EXPECT_EQ(copies[4].count, 3);
  EXPECT_EQ(copies[5].text, std::string("A") + '\0');

  // A constant array in program memory into an array in data memory.
  Project q;
  Body(q, "bytes := k", decls);
  const auto pm = BlockCopies(q);
  ASSERT_EQ(pm.size(), 1u) << q.Text();
  EXPECT_EQ(pm[0].count, 3);
  EXPECT_EQ(pm[0].src, "k:ptr");
  EXPECT_EQ(pm[0].tag, otArray);

  // What does not fit, or does not match, is an error.
  struct Bad {
    const char* body;
    int code;
    const char* text;
  };
  for (const Bad& b : {Bad{"u := 'hello'", 28, "Too many characters (5)"},
                       Bad{"u := s", 27, "Incompatible types (array[0..10] of char to array[0..4] of char)"},
                       Bad{"r1 := q1", 27, "Incompatible types (TQ to TR)"},
                       Bad{"a := s", 27, "Incompatible types (array[0..10] of char to byte)"},
                       Bad{"s := a", 27, "Incompatible types (byte to array[0..10] of char)"}}) {
    Project e;
    e.CompileBody(std::string(kVars) + decls, b.body);
    stmt::ExpectFirstError(e, b.code, b.text, stmt::BodyLine(std::string(kVars) + decls), 0, b.body);
  }
}

TEST(Stmt, LabelsGotoAndExit) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
label Again;
var a: byte;
procedure q;
begin
  exit;
end;
begin
Again:
  a := a + 1;
  goto again;
end.
)"),
            0)
      << p.AllErrors();
  const auto lines = p.Lines();
  EXPECT_TRUE(InOrder(lines, {"routine prog_q", "goto prog_L_0", "prog_L_0:", "end prog_q"})) << p.Text();
  EXPECT_TRUE(InOrder(lines, {"prog_main_again:", "goto prog_main_again"})) << p.Text();
}

TEST(Stmt, AsmBlocks) {
  Project p;
  p.UseDevice();
  ASSERT_EQ(p.Compile("program p;\nuses tdev;\nbegin\n  asm\n    ldi r16, 5\n    lbl: nop\n    out PORTB, r16\n  end;\nend.\n"), 0)
      << p.AllErrors();
  const auto lines = p.Lines();
  // A variable is written by its assembler-level name, which the final assembler knows.
  EXPECT_TRUE(InOrder(lines, {"asm 1 \"LDI\tR16,5\"", "LBL:", "asm 1 \"NOP\"", "asm 1 \"OUT\t_portb,R16\""})) << p.Text();
  // A register written by OUT is a global the routine refers to.
  const TIntermObj* main = TPascalCompilerTestAccess::FindObject(*p.compiler, "prog_main");
  ASSERT_NE(main, nullptr);
  const bool refersToPortB = std::any_of(main->ReferencedGlobals.begin(), main->ReferencedGlobals.end(),
                                         [](const auto& g) { return g.first == "PORTB"; });
  EXPECT_TRUE(refersToPortB);
  // The lines are tagged with their own source lines.
  for (const TinstQIR& inst : p.compiler->Instructions)
    if (inst.Kind == qkAsm && inst.Text == "NOP") {
      EXPECT_EQ(inst.Line, 6);
    }

  // An unknown mnemonic is reported, emitted, and does not end the block.
  Project q;
  q.CompileBody("", "asm\n  foo r1\n  nop\nend");
  EXPECT_EQ(q.AllErrors(), "E13 5:3 Invalid ASM instruction: \"FOO\"\n");
  EXPECT_TRUE(InOrder(q.Lines(), {"asm 1 \"FOO\tR1\"", "asm 1 \"NOP\""})) << q.Text();
}

struct ErrorCase {
  const char* decls;
  const char* body;
  int code;
  const char* text;
  int line = 0;  // after the body's first line
};

TEST(Stmt, ErrorsWithTextAndPosition) {
  const ErrorCase cases[] = {
      {"", "if a = 1 then b := 1 c := 2", 4, "Syntax error: Expected 'else' but 'c' found"},
      {"", "break", 23, "break cannot be used out of loop"},
      {"", "continue", 23, "continue cannot be used out of loop"},
      {"", "exit", 42, "Exit cannot be called from main block"},
      {"", "with a do b := 1", 1, "'with' is not a valid identifier"},
      {"", "goto nowhere", 3, "Identifier 'nowhere' was not declared"},
      {"", "for r := 1 to 2 do a := 1", 5, "Argument is out of range "},
      {"", "for a := 300 to 400 do b := 1", 5, "Argument is out of range "},
      {"", "for a := 1 to 400 do b := 1", 5, "Argument is out of range "},
      {"", "for zz := 1 to 2 do a := 1", 3, "Identifier 'zz' was not declared"},
      {"", "for a = 1 to 2 do b := 1", 4, "Syntax error: Expected ':=' but '=' found"},
      {"", "for a := 1 upto 2 do b := 1", 4, "Syntax error: Expected 'to' but 'upto' found"},
      {"", "while a < 2 b := 1", 4, "Syntax error: Expected 'do' but 'b' found"},
      {"const K = 4;\n", "K := 5", 25, "Constant cannot be assigned to"},
      {"", "a.3 := r2", 3, "Identifier 'r2' was not declared"},
      {"", "zz := 1", 3, "Identifier 'zz' was not declared"},
      {"", "a := 1 +", 3, nullptr, 1},
      {"type TT = record x: byte; end;\nvar t: TT;\n", "t.2 := 1", 3, "Identifier '2' was not declared"},
      {"", "case a of\nL1:\n b := 1 end", 4, "Syntax error: Expected 'expression' but 'label' found", 1},
  };
  for (const ErrorCase& c : cases) {
    Project p;
    const std::string decls = std::string(kVars) + c.decls;
    p.CompileBody(decls, c.body);
    stmt::ExpectFirstError(p, c.code, c.text, stmt::BodyLine(decls) + c.line, 0, c.body);
  }
}

// A routine declared forward and called before its body: the locals its body declares are
// the routine's locals, in their order after a function's result, so that its frame holds
// them; with the body first the list is the same.
TEST(Stmt, ForwardRoutineCalledBeforeItsBodyHoldsItsLocals) {
  const std::string heading = "function f(var x: longint): longint";
  const std::string body = heading + ";\nvar lk: byte;\n  m: word;\nbegin\n  lk := 3;\n  m := lk;\n  x := m;\n"
                           "  result := lk;\nend;\n";
  const std::string caller = "procedure q;\nbegin\n  l := f(l);\nend;\n";
  for (const std::string& decls : {"  l: longint;\n" + heading + "; forward;\n" + caller + body,
                                   "  l: longint;\n" + body + caller}) {
    Project p;
    Body(p, "l := f(l)", decls);
    const TIntermObj* routine = TPascalCompilerTestAccess::FindObject(*p.compiler, "prog_f");
    ASSERT_NE(routine, nullptr) << p.Text();
    std::vector<std::string> locals;
    for (const TIntermObj* local : routine->Locals) locals.push_back(local ? local->Name : "(none)");
    EXPECT_EQ(locals, (std::vector<std::string>{"prog_f_local_result", "prog_f_local_lk", "prog_f_local_m"}))
        << decls;
  }
}

TEST(Stmt, DeepNestingIsRefused) {
  std::string nested;
  for (int i = 0; i < 20000; ++i) nested += "if a = 1 then begin ";
  for (const std::string& body : {std::string(), nested}) {
    Project p;
    p.CompileBody(kVars, body.empty() ? [] {
      std::string b;
      for (int i = 0; i < 50000; ++i) b += "begin ";
      return b;
    }() : body);
    ASSERT_FALSE(p.errors.empty());
    EXPECT_EQ(p.errors[0].Code, 33);
    EXPECT_LE(p.errors.size(), 99u);
  }
}

TEST(Stmt, LabelWithAStatementOnItsLine) {
  Project p;
  p.Compile("program p;\nlabel L1;\nvar a: byte;\nbegin\nL1: a := 1;\nend.\n");
  stmt::ExpectFirstError(p, 4, "Syntax error: Expected ':' but 'L1' found", 5, 1, "label");
}

}  // namespace

namespace {

// Statements made of random tokens never crash the compiler: every run ends with a result
// and, when the text is wrong, with messages.
TEST(Stmt, RandomTokenSoupNeverCrashes) {
  const char* words[] = {"a",     "b",      "w",     "r",     "s",     "arr",   "rec",   "p",      "f",     "g",
                         ":=",    ";",      ",",     ".",     "(",     ")",     "[",     "]",      "^",     "@",
                         "+",     "-",      "*",     "/",     "div",   "mod",   "and",   "or",     "not",   "shl",
                         "<",     "=",      "<>",    ">=",    "if",    "then",  "else",  "while",  "do",    "for",
                         "to",    "downto", "repeat", "until", "case",  "of",    "begin", "end",    "break", "exit",
                         "1",     "300",    "$FFFF", "1.5",   "1e5",   "'x'",   "'xy'",  "#13",    "inc",   "lo",
                         "setbit", "delay_ms", "chr", "byte", "real",  "goto",  "asm",   "nop",    "x",     "0"};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  Project p;
  p.ws.processor->Clock = 8;
  p.writeUnitFiles = false;  // the parser is under test; saving 300 files only takes time
  for (int run = 0; run < 300; ++run) {
    std::string body;
    const int n = 1 + static_cast<int>(next() % 40);
    for (int k = 0; k < n; ++k) {
      body += words[next() % (sizeof words / sizeof *words)];
      body += (next() % 7 == 0) ? "\n" : " ";
    }
    p.errors.clear();
    p.hints.clear();
    const int result = p.Compile(std::string("program p;\n") + kVars +
                                 "arr: array[1..4] of byte; rec: record x: byte; end; p: ^byte;\n"
                                 "procedure f(x: byte); begin end;\nfunction g(var y: byte): byte; begin result := y; end;\n"
                                 "begin\n" + body + "\nend.\n");
    if (result == 0) {
      EXPECT_TRUE(p.errors.empty()) << body;
    } else {
      EXPECT_FALSE(p.errors.empty() && p.compiler->Errors() == 0) << body;
    }
  }
}

}  // namespace
