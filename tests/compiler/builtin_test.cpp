// Built-in routines: delays (their cycles counted from the emitted loop), the clock-dependent
// flag, single instructions, increments, byte extraction, bits, conversions, clock constants,
// characters and control words, with their errors.
#include <gtest/gtest.h>

#include "BuiltIns.h"
#include "RunCommand.h"
#include "delay_test_support.h"
#include "stmt_test_support.h"
#include "UlbRecords.h"
#include "unULBFile.h"

namespace {

using stmt::InOrder;
using stmt::IndexOf;
using stmt::Project;

// Shared declarations for nearly every body below. The text ends with a newline, so further
// declarations can be appended to it directly. Error tests pass the same text to stmt::BodyLine,
// so that adding a variable here moves the expected line along with the body.
const char* kVars = R"(var
  a, b: byte;
  ch: char;
  w: word;
  i: integer;
  l: longint;
  r: real;
)";

// Compiles `body` as a main program after kVars and `decls`, and returns its QIR lines. The check
// is an EXPECT because gtest's ASSERT macros need a function that returns void. After a failed
// compile the caller therefore still goes on with whatever lines there are.
std::vector<std::string> Body(Project& p, const std::string& body, const std::string& decls = "") {
  EXPECT_EQ(p.CompileBody(kVars + decls, body), 0) << p.AllErrors() << p.Text();
  return p.Lines();
}

// The cycles of the delay loop a body emitted: its labels and asm lines run from the first.
int64_t DelayCycles(const Project& p) {
  std::vector<TDelayLine> lines;
  // Set anew at each routine's begin instruction, so code of routines before or after prog_main is
  // not counted.
  bool inMain = false;
  for (const TinstQIR& inst : p.compiler->Instructions) {
    if (inst.Kind == qkRoutineBegin) inMain = inst.Src1 && inst.Src1->Name == "prog_main";
    if (!inMain) continue;
    // prog_L_0 is skipped because it is the main routine's own label, present even when the body
    // is empty, and no part of a delay.
    if (inst.Kind == qkLabel && inst.Text != "prog_L_0") lines.push_back(TDelayLine{true, inst.Text, 0});
    // Each asm instruction in prog_main is taken as part of the delay, so a body measured this way
    // must not contain other statements that emit asm, such as nop.
    if (inst.Kind == qkAsm) lines.push_back(TDelayLine{false, inst.Text, inst.IntArg});
  }
  return delaytest::RunCycles(lines);
}

// The table is the one list of built-ins: its names in the dialect's order (the order the
// compiler registers them in), each with a handler, and the four that make a unit depend on
// the clock.
TEST(Builtin, TableHoldsTheDialectsRoutines) {
  // The comparison below is by position: a new built-in has to be entered here at the place it has
  // in the table, not just at the end.
  const std::vector<std::string> names = {
      "delay_cyc", "delay_us", "delay_ms", "nop",     "reti",     "inc",       "dec",      "lo",
      "hi",        "higher",   "highest",  "setbit",  "clearbit", "testbit",   "byte",     "short",
      "word",      "integer",  "longint",  "goto",    "real",     "clock_khz", "chr",      "ord",
      "clock_mhz", "float",    "gosub",    "return",  "swap",     "cli",       "sei"};
  std::vector<std::string> inTable, clock;
  for (const BuiltinEntry& e : BuiltinTable()) {
    inTable.push_back(e.Name);
    EXPECT_NE(e.Handler, nullptr) << e.Name;
    // Compares addresses, not names: the lookup must answer the table's own entry. Two entries
    // with one name would fail here, since the lookup can answer only one of them for that name.
    // The loop variable has to stay a reference for this to work.
    EXPECT_EQ(FindBuiltin(e.Name), &e);
    if (e.UsesClock) clock.push_back(e.Name);
  }
  EXPECT_EQ(inTable, names);
  // In table order. delay_cyc is not among them, because its argument already counts cycles and
  // the clock does not change its code.
  EXPECT_EQ(clock, (std::vector<std::string>{"delay_us", "delay_ms", "clock_khz", "clock_mhz"}));
  // The lookup wants the whole name in lower case: an empty name, a mere beginning ("delay"), a
  // longer name ("delay_cycx") and a capital ("Lo") all find nothing.
  for (const char* other : {"", "delay", "delay_cycx", "Lo", "dword", "exit"}) EXPECT_EQ(FindBuiltin(other), nullptr) << other;
}

// The device-unit generator keeps register names off the built-ins' names; it reads them from
// the table's source.
TEST(Builtin, DeviceUnitGeneratorReadsTheTable) {
  if (!testsupport::HaveProgram("python3")) GTEST_SKIP() << "python3 is missing";
  std::string out;
  // Standard error is merged into the output so that a Python failure shows in the test's message.
  // It also means that a warning printed by the script makes the comparison below fail.
  const std::string cmd = "python3 '" + std::string(KESTREL_SOURCE_DIR) + "/tools/devgen/devgen.py' --builtin-names 2>&1";
  ASSERT_EQ(testsupport::RunCommand(cmd, out), 0) << out;
  std::string want;
  for (const BuiltinEntry& e : BuiltinTable()) want += std::string(e.Name) + "\n";
  EXPECT_EQ(out, want);
}

TEST(Builtin, DelayCyclesAreExact) {
  // 45000000 is the largest count accepted; DelayErrors checks that one more is refused.
  for (int64_t n : {1, 3, 5, 767, 768, 1000, 22122, 45000000}) {
    Project p;
    Body(p, "delay_cyc(" + std::to_string(n) + ")");
    EXPECT_EQ(DelayCycles(p), n) << p.Text();
  }
  // A named constant and a folded expression are as good as a literal.
  Project q;
  // The argument is folded before the loop is chosen: 50 * 2 + 1 = 101.
  Body(q, "delay_cyc(N * 2 + 1)", "const N = 50;\n");
  EXPECT_EQ(DelayCycles(q), 101);
  Project z;
  // Zero is a valid argument, not an error: the delay takes no cycles at all.
  Body(z, "delay_cyc(0)");
  EXPECT_EQ(DelayCycles(z), 0);
}

TEST(Builtin, DelayUsAndMsFollowTheProjectClock) {
  struct Case {
    double clock;
    const char* body;
    int64_t cycles;
  };
  // The last three cases hit a half exactly, as their factors are sums of powers of two: 8 *
  // 0.1875 = 1.5 gives 2, 8 * 0.3125 = 2.5 gives 2 and 8 * 0.0625 = 0.5 gives 0. Rounding halves
  // up would give 3 and 1 for the last two.
  for (const Case& c : {Case{8, "delay_us(10)", 80}, Case{8, "delay_ms(1)", 8000}, Case{8, "delay_ms(5)", 40000},
                        Case{7.3728, "delay_us(1)", 7}, Case{7.3728, "delay_us(10)", 74},
                        Case{7.3728, "delay_ms(1)", 7373}, Case{7.3728, "delay_ms(250)", 1843200},
                        // Halves go to the even neighbour.
                        Case{8, "delay_us(0.1875)", 2}, Case{8, "delay_us(0.3125)", 2}, Case{8, "delay_us(0.0625)", 0}}) {
    Project p;
    // Delays are tested with the processor's clock, while ClockConstants sets the project's own
    // `clock` field. It must be set before the body is compiled, since the cycle count is fixed at
    // compile time.
    p.ws.processor->Clock = c.clock;
    Body(p, c.body);
    EXPECT_EQ(DelayCycles(p), c.cycles) << c.body << " at " << c.clock;
  }
}

// The loops count in registers that hold no value across statements: a value a statement
// leaves in R16 and up is not destroyed by a delay.
TEST(Builtin, DelayLoopsUseOnlyTheirOwnRegisters) {
  Project p;
  p.ws.processor->Clock = 8;
  // Two delays of different size, 3 ms = 24000 cycles and 7 us = 56 cycles at 8 MHz, so that more
  // than one loop length is looked at.
  Body(p, "delay_ms(3000 div 1000);\ndelay_us(7)");
  for (const TinstQIR& inst : p.compiler->Instructions)
    if (inst.Kind == qkAsm) {
      // A plain text search anywhere in the asm line. Names of one digit would not do here,
      // because "R1" would also be found in "R10".
      for (const char* reg : {"R16", "R17", "R18", "R24", "R26"})
        EXPECT_EQ(inst.Text.find(reg), std::string::npos) << inst.Text;
    }
}

TEST(Builtin, DelayErrors) {
  struct Case {
    const char* body;
    int code;
    const char* text;
  };
  // The limit applies to cycles, not to the number written: at 8 MHz, 5625 ms are exactly 45000000
  // cycles, so 5626 ms is the first whole number refused. The case depends on the clock set in the
  // loop below.
  const Case cases[] = {
      {"delay_cyc(45000001)", 5, "Argument is out of range "},
      {"delay_ms(5626)", 5, "Argument is out of range "},
      {"delay_cyc(a)", 4, "Syntax error: Expected 'constant' but 'variable' found"},
      {"delay_us(a)", 4, "Syntax error: Expected 'constant' but 'variable' found"},
      {"delay_ms()", 4, "Syntax error: Expected 'constant' but 'not expression' found"},
      {"delay_cyc 5", 4, "Syntax error: Expected '(' but '5' found"},
  };
  for (const Case& c : cases) {
    Project p;
    p.ws.processor->Clock = 8;
    p.CompileBody(kVars, c.body);
    // The compile's result is not checked, and just the first message is compared; what the parser
    // reports after it is covered by MalformedCallsReportTheirMessagesInOrder.
    stmt::ExpectFirstError(p, c.code, c.text, stmt::BodyLine(kVars), 0, c.body);
  }
}

// A unit whose code depends on the clock records it, so that a new clock recompiles it; a
// unit with cycle counts only does not.
TEST(Builtin, ClockDependentUnitsStoreTheClock) {
  struct Case {
    const char* statement;
    const char* clock;
  };
  // "zzz" is the clock text of a unit that does not depend on the clock; the others store the
  // clock as written, "8".
  for (const Case& c : {Case{"delay_ms(1)", "8"}, Case{"delay_us(2)", "8"}, Case{"a := clock_khz", "8"},
                        Case{"a := clock_mhz()", "8"}, Case{"delay_cyc(100)", "zzz"}, Case{"a := 1", "zzz"}}) {
    Project p;
    p.ws.processor->Clock = 8;
    // Both clocks are set alike, because the cases mix delays with clock constants.
    p.clock = 8;
    // `a` is a word here, unlike in kVars, so that clock_khz, 8000 at this clock, fits.
    const std::string unit =
        std::string("unit u;\nvar a: word;\nimplementation\nprocedure run;\nbegin\n  ") + c.statement + ";\nend;\nend.\n";
    ASSERT_EQ(p.Compile(unit, true, "u.apas"), 0) << c.statement << "\n" << p.AllErrors();
    front::UlbView ulb(p.ws.Path("u.ulb"));
    ASSERT_EQ(ulb.loadResult, 0);
    const auto clocks = ulb.OfKind(rkClock);
    // An ASSERT, because back() on an empty list below would be undefined. The unit has two clock
    // records, and the last one carries the values checked here.
    ASSERT_EQ(clocks.size(), 2u);
    const UlbClock clock(*clocks.back());
    EXPECT_EQ(clock.ClockText(), c.clock) << c.statement;
    EXPECT_EQ(clock.ClockDependent(), std::string(c.clock) == "zzz" ? 0 : 1) << c.statement;
  }
}

TEST(Builtin, SingleInstructions) {
  Project p;
  Body(p, "nop;\ncli;\nsei;\nreti");
  EXPECT_TRUE(InOrder(p.Lines(), {"asm 0 \"NOP\"", "asm 0 \"CLI\"", "asm 0 \"SEI\"", "asm 0 \"RETI\""})) << p.Text();
}

TEST(Builtin, IncrementAndDecrement) {
  Project p;
  // Covers the default step of 1, a given step, and a step narrower than the variable. The sum is
  // formed in a temporary of the variable's width and then stored back; for inc(l, a) the byte is
  // first widened to a long, T2, before it is added.
  Body(p, "inc(a);\ndec(w, 2);\ninc(l, a)");
  EXPECT_TRUE(InOrder(p.Lines(), {"T0:byte := _a:byte + prog_main_local_1=1:byte  ; byte", "_a:byte := T0:byte  ; byte",
                                  "T1:word := _w:word - prog_main_local_2=2:byte  ; word", "_w:word := T1:word  ; word",
                                  "T2:long := _a:byte  ; long", "T3:long := _l:long + T2:long  ; long"}))
      << p.Text();
}

TEST(Builtin, ByteExtraction) {
  struct Case {
    const char* body;
    const char* line;
  };
  // Constant arguments are folded: $1234 splits into $12 = 18 and $34 = 52, the third byte of
  // $123456 is $12 = 18, the top byte of -1 is $FF = 255, and swapping the halves of $12 gives $21
  // = 33. With variables, hi becomes a getbyte of byte 1 and swap an instruction of its own.
  for (const Case& c : {Case{"a := lo($1234)", "_a:byte := prog_main_local_52=52:byte  ; byte"},
                        Case{"a := hi($1234)", "_a:byte := prog_main_local_18=18:byte  ; byte"},
                        Case{"a := higher($123456)", "_a:byte := prog_main_local_18=18:byte  ; byte"},
                        Case{"a := highest(-1)", "_a:byte := prog_main_local_255=255:byte  ; byte"},
                        Case{"a := hi(w)", "T0:byte := _w:word getbyte prog_main_local_1=1:byte  ; byte"},
                        Case{"a := swap(b)", "T0:byte := swap _b:byte  ; byte"},
                        Case{"a := swap($12)", "_a:byte := prog_main_local_33=33:byte  ; byte"}}) {
    Project p;
    EXPECT_GE(IndexOf(Body(p, c.body), c.line), 0) << c.body << "\n" << p.Text();
  }
}

TEST(Builtin, Bits) {
  Project p;
  // Temporaries are numbered through the whole body, so adding or reordering statements changes
  // the expected names. Constant bit numbers fold into the mask: bit 3 gives 8, and its complement
  // is -9. testbit(w, 9) masks with 512 and shifts right by 9, leaving 0 or 1.
  Body(p, "setbit(a, 3);\nclearbit(a, 3);\nsetbit(w, b);\nclearbit(w, b);\nb := testbit(w, 9)");
  // InOrder accepts other lines in between: the ones that fill T7 and T8 are not listed. T2 is
  // numbered before T3 to T5 although its line comes after them, because the result's temporary is
  // taken before the mask is built.
  EXPECT_TRUE(InOrder(p.Lines(), {
                                     "T0:byte := _a:byte or prog_main_local_8=8:byte  ; byte",
                                     "_a:byte := T0:byte  ; byte",
                                     "T1:byte := _a:byte and prog_main_local_-9=-9:short  ; byte",
                                     "_a:byte := T1:byte  ; byte",
                                     // A run-time bit number: the mask in the variable's width.
                                     "T3:byte := prog_main_local_1=1:byte  ; byte",
                                     "T4:byte := _b:byte  ; byte",
                                     "T5:word := T3:byte shl T4:byte  ; word",
                                     "T2:word := _w:word or T5:word  ; word",
                                     "_w:word := T2:word  ; word",
                                     "T9:word := T7:byte shl T8:byte  ; word",
                                     "T10:word := not T9:word  ; word",
                                     "T6:word := _w:word and T10:word  ; word",
                                     "T11:word := _w:word and prog_main_local_512=512:word  ; word",
                                     "T12:word := T11:word shr prog_main_local_9=9:byte  ; word",
                                 }))
      << p.Text();
}

TEST(Builtin, Conversions) {
  struct Case {
    const char* body;
    const char* line;
  };
  // Constants wrap to the target's width: 300 - 256 = 44, 200 - 256 = -56 and 40000 - 65536 =
  // -25536. Variables get a plain move between whole-number types and a cast to or from real.
  // Character constants have "_char" in their name, which keeps chr(65) apart from the byte 65
  // that ord('A') gives.
  for (const Case& c : {Case{"w := byte(300)", "_w:word := prog_main_local_44=44:byte  ; word"},
                        Case{"i := short(200)", "_i:int := prog_main_local_-56=-56:short  ; int"},
                        Case{"i := integer(40000)", "_i:int := prog_main_local_-25536=-25536:int  ; int"},
                        Case{"w := word(a)", "T0:word := _a:byte  ; word"},
                        Case{"i := integer(r)", "T0:int := cast _r:real  ; real"},
                        Case{"r := real(a)", "T0:real := cast _a:byte  ; real"},
                        Case{"r := float(5)", "_r:real := prog_main_local_5.0=5:real  ; real"},
                        Case{"ch := chr(65)", "_ch:byte := prog_main_local_65_char=65:byte  ; byte"},
                        Case{"ch := chr(300)", "_ch:byte := prog_main_local_44_char=44:byte  ; byte"},
                        Case{"ch := chr(a + 1)", "T1:byte := T0:byte  ; byte"},
                        Case{"a := ord(ch)", "_a:byte := _ch:byte  ; byte"}, Case{"a := ord('A')", "_a:byte := prog_main_local_65=65:byte  ; byte"}}) {
    // A new project for each case starts the temporaries at T0 again, so the expected lines do not
    // depend on the order of the cases.
    Project p;
    EXPECT_GE(IndexOf(Body(p, c.body), c.line), 0) << c.body << "\n" << p.Text();
  }
}

TEST(Builtin, ClockConstants) {
  Project p;
  p.clock = 7.3728;
  // Both forms of call are accepted, with and without parentheses. The values are rounded to whole
  // numbers, 7372.8 kHz to 7373 and 7.3728 MHz to 7, and each constant gets a type that holds it:
  // word and byte.
  Body(p, "w := clock_khz;\na := clock_mhz()");
  EXPECT_TRUE(InOrder(p.Lines(), {"_w:word := prog_main_local_7373=7373:word  ; word",
                                  "_a:byte := prog_main_local_7=7:byte  ; byte"}))
      << p.Text();
}

TEST(Builtin, ReturnLeavesTheRoutine) {
  Project p;
  // Needs a procedure of its own, since return in the main block is error 42 (see the next test).
  // It becomes a jump to the label at the routine's end.
  ASSERT_EQ(p.Compile("program p;\nprocedure q;\nbegin\n  return;\nend;\nbegin\nend.\n"), 0) << p.AllErrors();
  EXPECT_TRUE(InOrder(p.Lines(), {"routine prog_q", "goto prog_L_0", "prog_L_0:"})) << p.Text();
}

TEST(Builtin, ErrorsWithTextAndPosition) {
  struct Case {
    const char* decls;
    const char* body;
    int code;
    const char* text;
  };
  // Lo, Highest and Swap give a value and cannot stand as statements; swap also refuses a word. A
  // byte has bits 0 to 7, so b.8 is out of range. gosub is in the built-in table and yet is
  // reported as not declared.
  const Case cases[] = {
      {"", "lo(w)", 41, "Improper use of operator Lo"},
      {"", "highest(l)", 41, "Improper use of operator Highest"},
      {"", "swap(a)", 41, "Improper use of operator Swap"},
      {"", "a := swap(w)", 41, "Improper use of operator Swap"},
      {"", "inc(r)", 5, "Argument is out of range "},
      {"var s: array[0..3] of byte;\n", "dec(s)", 5, "Argument is out of range "},
      {"", "gosub", 3, "Identifier 'gosub' was not declared"},
      {"", "return", 42, "Exit cannot be called from main block"},
      {"var s: array[0..3] of byte;\n", "a := byte(s)", 27, "Incompatible types (complex type to simple type)"},
      {"var s: array[0..3] of byte;\n", "r := real(s)", 27, "Incompatible types (complex type to simple type)"},
      {"", "ch := chr(1.5)", 4, "Syntax error: Expected 'integer constant' but '1.5' found"},
      {"", "a := b.8", 5, "Argument is out of range "},
  };
  for (const Case& c : cases) {
    Project p;
    // The line must be computed from the joined declarations: the array cases have one line more
    // before the body than the others.
    const std::string decls = std::string(kVars) + c.decls;
    p.CompileBody(decls, c.body);
    stmt::ExpectFirstError(p, c.code, c.text, stmt::BodyLine(decls), 0, c.body);
  }
}


// Built-in calls written wrongly: a missing or extra argument, a missing parenthesis, an
// argument of the wrong kind. Every message, in order, with its line (counted from the
// body's) and column.
TEST(Builtin, MalformedCallsReportTheirMessagesInOrder) {
  struct Case {
    const char* body;
    const char* messages;  // "code line:column text" per message, separated by "|"
  };
  // Columns count from 1: in "inc()" the ")" is column 5. In "inc(a" the unexpected token is the
  // ";" itself and no other follows, so the parser runs to the end of the text and also misses
  // "end" and "." at 3:1. "dec(a; b := 1" has a further ";" to resume at and gives one message.
  const Case cases[] = {
      {"inc()", "3 0:5 Identifier ')' was not declared"},
      {"inc(a", "4 0:6 Syntax error: Expected ')' but ';' found|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
      {"inc(a,)", "3 0:7 Identifier ')' was not declared"},
      {"inc a", "4 0:5 Syntax error: Expected '(' but 'a' found"},
      {"inc(a, r)", "5 0:8 Argument is out of range "},
      {"inc(5)", "3 0:5 Identifier '5' was not declared"},
      {"dec(a; b := 1", "4 0:6 Syntax error: Expected ')' but ';' found"},
      {"setbit(a)", "4 0:9 Syntax error: Expected ',' but ')' found"},
      {"setbit(a 3)", "4 0:10 Syntax error: Expected ',' but '3' found"},
      {"clearbit(5, 1)", "3 0:10 Identifier '5' was not declared"},
      {"b := testbit(a)", "4 0:15 Syntax error: Expected ',' but ')' found"},
      {"b := testbit(a, )", "3 0:17 Identifier ')' was not declared"},
      {"a := lo()", "3 0:9 Identifier ')' was not declared"},
      {"a := lo(w", "4 0:10 Syntax error: Expected ')' but ';' found|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
      {"a := lo", "4 0:8 Syntax error: Expected '(' but ';' found|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
      {"a := hi(w, 1)", "4 0:10 Syntax error: Expected ')' but ',' found"},
      {"a := swap(b", "4 0:12 Syntax error: Expected ')' but ';' found|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
      {"a := byte()", "3 0:11 Identifier ')' was not declared"},
      {"w := word(a, b)", "4 0:12 Syntax error: Expected ')' but ',' found"},
      {"r := real(", "3 0:11 Identifier ';' was not declared"},
      {"ch := chr(a", "4 0:12 Syntax error: Expected ')' but ';' found|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
      {"a := ord(r)", "27 0:11 Incompatible types (real to ordinal type)"},
      {"a := ord()", "3 0:10 Identifier ')' was not declared"},
      {"a := clock_khz(5)", "4 0:16 Syntax error: Expected ')' but '5' found"},
      {"a := clock_mhz(", "4 0:16 Syntax error: Expected ')' but ';' found|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
      {"goto nowhere", "3 0:6 Identifier 'nowhere' was not declared"},
      {"goto", "3 0:5 Identifier ';' was not declared|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
      {"delay_us(1", "4 0:11 Syntax error: Expected ')' but ';' found|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
      {"delay_ms(1, 2)", "4 0:11 Syntax error: Expected ')' but ',' found"},
      {"delay_cyc", "4 0:10 Syntax error: Expected '(' but ';' found|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
      {"nop(1)", "4 0:4 Syntax error: Expected 'end' but '(' found|4 0:7 Syntax error: Expected '.' but ';' found"},
      {"a := chr", "4 0:9 Syntax error: Expected '(' but ';' found|4 3:1 Syntax error: Expected 'end' but '' found|4 3:1 Syntax error: Expected '.' but '' found"},
  };
  for (const Case& c : cases) {
    Project p;
    // Needed by the delay_us and delay_ms cases; the others do not depend on it.
    p.ws.processor->Clock = 8;
    // A statement follows, so that the parser picks up again at the ";".
    p.CompileBody(kVars, std::string(c.body) + ";\nb := 0");
    // All messages are joined into one string, so a missing, additional or reordered message fails
    // the comparison.
    std::string got;
    for (const auto& e : p.errors) {
      if (!got.empty()) got += "|";
      // Lines are made relative to the body's first line, which is 0, so the table stays valid
      // when kVars grows. Columns are taken as they are.
      got += std::to_string(e.Code) + " " + std::to_string(PositionLine(e.Position) - stmt::BodyLine(kVars)) + ":" +
             std::to_string(PositionColumn(e.Position)) + " " + e.Text;
    }
    EXPECT_EQ(got, c.messages) << c.body;
  }
}

}  // namespace
