// Calls and start-up code: parameter slot names, arguments by value and by reference, the
// order of evaluation around the argument pointer, strings through text buffers, records by
// value, the start-up code of devices with and without SPH, and a program with a unit
// compiled end to end.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "stmt_test_support.h"
#include "SymbolUtils.h"
#include "CompilerTestAccess.h"
#include "AvrInstructionTable.h"
#include "UlbRecords.h"
#include "unULBFile.h"

namespace {

using stmt::CapturingCompiler;
using stmt::InOrder;
using stmt::IndexOf;
using stmt::Project;
using stmt::Slice;

// The lines of the call sequence that ends with the call of `routine`: from the frame save
// ("MOV R30, R28") that belongs to it to the call.
std::vector<std::string> CallSequence(const std::vector<std::string>& lines, const std::string& routine) {
  int call = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<std::size_t>(i)].find("call " + routine + " ") != std::string::npos) call = i;
  if (call < 0) return {};
  int start = call;
  while (start > 0 && lines[static_cast<std::size_t>(start)] != "asm 1 \"MOV\tR30, R28\"") --start;
  return std::vector<std::string>(lines.begin() + start, lines.begin() + call + 1);
}

TEST(Call, ParameterSlotNamesAndOffsets) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var a: byte; w: word;
procedure f(x: byte; y: word; var z: byte; k: longint; q: byte);
begin
  a := x;
end;
begin
  f(1, 2, a, 4, 5);
end.
)"),
            0)
      << p.AllErrors();
  TFunction* f = p.compiler->UnitSymbols().Routines->FindLastByName("f");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> names;
  // Each parameter lies after the storage of those before it (a "var" one is an address).
  std::vector<int> offsets;
  int offset = 0;
  for (TVariable* v : f->Variables)
    if (v->Scope == vsParameter) {
      names.push_back(v->AsmName);
      offsets.push_back(offset);
      offset += StorageSize(v);
    }
  EXPECT_EQ(names, (std::vector<std::string>{"FARG_f", "FARG_f+1", "FARG_f+3", "FARG_f+5", "FARG_f+9"}));
  EXPECT_EQ(offsets, (std::vector<int>{0, 1, 3, 5, 9}));
}

TEST(Call, ArgumentsByValueAndByReference) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var a, b: byte; r: real;
procedure f(x: byte; y: word; var z: byte; s: real);
begin
  a := x;
end;
begin
  f(a, b, b, 2);
end.
)"),
            0)
      << p.AllErrors();
  const auto lines = p.Lines();
  // Everything an argument needs is computed first: the byte widened for the word, the
  // address of the variable passed by reference, the conversion to real.
  EXPECT_EQ(Slice(lines, "T0:word := _b:byte  ; word", "call prog_f"),
            (std::vector<std::string>{
                "T0:word := _b:byte  ; word",
                "T1:word := addr _b:byte  ; word",
                "T2:real := cast prog_main_local_2=2:byte  ; real",
                "asm 1 \"MOV\tR30, R28\"",
                "asm 1 \"MOV\tR31, R29\"",
                "FARG_f:byte := push _a:byte  ; byte",
                "FARG_f+1:word := push T0:word  ; word",
                "FARG_f+3:ptr := push T1:word  ; word",
                "FARG_f+5:real := push T2:real  ; real",
                "asm 0 \"MOV\tR28, R30\"",
                "asm 0 \"MOV\tR29, R31\"",
            }))
      << p.Text();
  // The pushes store below the argument pointer.
  for (const TinstQIR& inst : p.compiler->Instructions)
    if (inst.Kind == qkAssign && inst.Operator == qoPush) {
      EXPECT_EQ(inst.Text, "local");
    }
}

TEST(Call, ReferenceArgumentsPassTheirAddress) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var a: byte; arr: array[0..3] of byte;
procedure f(var z: byte);
begin
  z := 1;
end;
procedure g(var z: byte);
begin
  f(z);
end;
begin
  f(arr[a]);
end.
)"),
            0)
      << p.AllErrors();
  const auto lines = p.Lines();
  // A parameter passed on by reference passes the address it holds.
  EXPECT_TRUE(InOrder(lines, {"routine prog_g", "FARG_f:ptr := push FARG_g:ptr  ; word", "end prog_g"})) << p.Text();
  // An element reached through an address passes that address.
  const auto seq = CallSequence(lines, "prog_f");
  ASSERT_FALSE(seq.empty());
  EXPECT_EQ(seq[2], "FARG_f:ptr := push T3:word  ; word") << p.Text();
}

// f(a, g(b)): the inner call, with its own argument pointer, is over before the outer call
// stores its first argument, so both arguments arrive.
TEST(Call, ACallInsideAnArgumentDoesNotDisturbTheOthers) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var a, b: byte;
const k: array[0..3] of byte = (1, 2, 3, 4);
procedure f(x, y: byte);
begin
  a := x + y;
end;
function g(x: byte): byte;
begin
  result := x;
end;
begin
  f(a, g(b));
  f(k[a], k[b]);
end.
)"),
            0)
      << p.AllErrors();
  const auto lines = p.Lines();
  const auto outer = CallSequence(lines, "prog_f");
  // Between the outer frame save and its call only the argument stores stand.
  EXPECT_EQ(outer.size(), 7u) << p.Text();
  for (std::size_t i = 2; i + 3 < outer.size(); ++i) EXPECT_NE(outer[i].find(":= push "), std::string::npos) << outer[i];
  const int innerCall = IndexOf(lines, "T2:byte := call prog_g \"prog_g\"");
  const int outerSave = IndexOf(lines, "asm 1 \"MOV\tR30, R28\"", innerCall);
  ASSERT_GE(innerCall, 0) << p.Text();
  EXPECT_GT(outerSave, innerCall);
  EXPECT_TRUE(InOrder(lines, {"T2:byte := call prog_g \"prog_g\"", "FARG_f:byte := push _a:byte  ; byte",
                              "FARG_f+1:byte := push T2:byte  ; byte"}))
      << p.Text();
  // Reads from program memory (through Z) come before the frame save too.
  int firstConstRead = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<std::size_t>(i)].find(":byte := [T") != std::string::npos && firstConstRead < 0 &&
        i > innerCall)
      firstConstRead = i;
  const int secondSave = IndexOf(lines, "asm 1 \"MOV\tR30, R28\"", outerSave + 1);
  ASSERT_GE(firstConstRead, 0) << p.Text();
  EXPECT_LT(firstConstRead, secondSave) << p.Text();
  EXPECT_EQ(CallSequence(lines, "prog_f").size(), 7u);
}

TEST(Call, ConstantStringsReachArrayParametersThroughTextBuffers) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var s: array[0..9] of char;
procedure show(var a: array[0..9] of char; var b: array[0..9] of char);
begin
  a := b;
end;
begin
  show('hello', 'world!');
end.
)"),
            0)
      << p.AllErrors();
  // Two strings of one call: two buffers, each filled before the frame save.
  std::vector<const TinstQIR*> copies;
  for (const TinstQIR& inst : p.compiler->Instructions)
    if (inst.Kind == qkAssign && inst.Operator == qoMove && inst.Extra && !inst.Text.empty()) copies.push_back(&inst);
  ASSERT_EQ(copies.size(), 2u) << p.Text();
  EXPECT_EQ(copies[0]->Text, std::string("hello") + '\0');
  EXPECT_EQ(copies[1]->Text, std::string("world!") + '\0');
  ASSERT_NE(copies[0]->Dest, nullptr);
  ASSERT_NE(copies[1]->Dest, nullptr);
  EXPECT_NE(copies[0]->Dest->Name, copies[1]->Dest->Name);
  const auto lines = p.Lines();
  EXPECT_TRUE(InOrder(lines, {"T0:word := addr ?_Local_Text_prog_main:array  ; word",
                              "T1:word := addr ?_Local_Text_prog_main_1:array  ; word", "asm 1 \"MOV\tR30, R28\"",
                              "FARG_show:ptr := push T0:word  ; word", "FARG_show+2:ptr := push T1:word  ; word"}))
      << p.Text();
  // The buffers are globals of the unit, sized for their strings, so the linker gives them RAM.
  front::UlbView ulb(p.ws.Path("prog.ulb"));
  const TULBStructure* buffer = ulb.Symbol("?_Local_Text_prog_main_1");
  ASSERT_NE(buffer, nullptr) << ulb.Dump();
  EXPECT_EQ(buffer->Kind(), rkVariable);
}

TEST(Call, ConstantArraysReachArrayParametersAsCopies) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
const table: array[0..2] of byte = (7, 8, 9);
var a: byte;
procedure sum(var t: array[0..2] of byte);
begin
  a := t[0] + t[1];
end;
begin
  sum(table);
end.
)"),
            0)
      << p.AllErrors();
  // The routine reads data memory: the table is copied from program memory first.
  const TinstQIR* copy = nullptr;
  for (const TinstQIR& inst : p.compiler->Instructions)
    if (inst.Kind == qkAssign && inst.Operator == qoMove && inst.Extra) copy = &inst;
  ASSERT_NE(copy, nullptr) << p.Text();
  EXPECT_EQ(QirOperandText(copy->Src1), "table:ptr");
  EXPECT_EQ(copy->Extra->ConstValue(), 3);
  EXPECT_TRUE(copy->Text.empty());
  EXPECT_TRUE(InOrder(p.Lines(), {"?_Local_Text_prog_main:array := table:ptr  ; array",
                                  "T8:word := addr ?_Local_Text_prog_main:array  ; word", "asm 1 \"MOV\tR30, R28\"",
                                  "FARG_sum:ptr := push T8:word  ; word"}))
      << p.Text();
}

TEST(Call, RecordsByValueAreStoredByteByByte) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
type TR = record x: byte; y: word; end;
var v: TR; a: byte;
procedure f(r: TR);
begin
  a := r.x;
end;
begin
  f(v);
end.
)"),
            0)
      << p.AllErrors();
  const auto seq = CallSequence(p.Lines(), "prog_f");
  int pushes = 0;
  for (const std::string& l : seq)
    if (l.find("FARG_f#byte:byte := push ") == 0) ++pushes;
  EXPECT_EQ(pushes, 3) << p.Text();
}

// A "const" parameter is read from the frame like any parameter; only assigning it is refused.
TEST(Call, ConstParametersAreValuesOfTheCaller) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var a: byte;
procedure f(const c: byte);
begin
  a := c + 1;
end;
begin
  f(7);
end.
)"),
            0)
      << p.AllErrors();
  EXPECT_GE(IndexOf(p.Lines(), "T0:byte := FARG_f:byte + prog_f_local_1=1:byte  ; byte"), 0) << p.Text();
  const TIntermObj* c = TPascalCompilerTestAccess::FindObject(*p.compiler, "FARG_f");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->StorageClass, scRamVariable);
  EXPECT_EQ(c->ScopeClass, skParameter);
  Project q;
  q.Compile("program p;\nprocedure f(const c: byte);\nbegin\n  c := 1;\nend;\nbegin\nend.\n");
  stmt::ExpectFirstError(q, 25, "Constant cannot be assigned to", 4, 0, "assigning a const parameter");
}

TEST(Call, ArgumentErrors) {
  struct Case {
    const char* call;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"g(5)", 27, "Incompatible types (const byte to var byte)"},
      {"g(a + 1)", 4, "Syntax error: Expected 'simple expression' but 'complex expression' found"},
      {"h(a)", 27, "Incompatible types (byte to var array[0..3] of byte)"},
      {"f(s)", 27, "Incompatible types (array[0..3] of byte to byte)"},
      {"f(1, 2)", 4, "Syntax error: Expected ')' but ',' found"},
      {"f()", 3, nullptr},
  };
  for (const Case& c : cases) {
    Project p;
    p.Compile(std::string(R"(program p;
var a: byte; s: array[0..3] of byte;
procedure f(x: byte);
begin
end;
procedure g(var x: byte);
begin
end;
procedure h(var x: array[0..3] of byte);
begin
end;
begin
  )") + c.call + ";\nend.\n");
    stmt::ExpectFirstError(p, c.code, c.text, 13, 0, c.call);
  }
}

const char* kDeviceWithoutSph = R"(unit small;
const
  RAMEND = 223;
  LOCAL_FRAME = 200;
var
  SPL : byte; absolute $5D; volatile;
implementation
end.
)";

TEST(Call, StartUpCode) {
  // With SPH: both stack-pointer bytes from RAMEND (1119 = $045F), then the frame pointer,
  // whose bytes the linker fills in (below LOCAL_FRAME, main's frame and the stack's room).
  Project p;
  p.UseDevice();
  ASSERT_EQ(p.Compile("program p;\nuses tdev;\nbegin\nend.\n"), 0) << p.AllErrors();
  EXPECT_EQ(Slice(p.Lines(), "routine prog_main", "prog_L_0:"),
            (std::vector<std::string>{"routine prog_main", "asm 0 \"LDI\tR28, 95\"", "asm 0 \"OUT\t_spl, R28\"",
                                      "asm 0 \"LDI\tR29, 4\"", "asm 0 \"OUT\t_sph, R29\"", "asm 0 \"LDI\tR28, #MainFrameLow\"",
                                      "asm 0 \"LDI\tR29, #MainFrameHigh\""}));
  const TIntermObj* main = TPascalCompilerTestAccess::FindObject(*p.compiler, "prog_main");
  ASSERT_NE(main, nullptr);
  std::vector<std::string> globals;
  for (const auto& g : main->ReferencedGlobals) globals.push_back(g.first);
  EXPECT_EQ(globals, (std::vector<std::string>{"SPL", "SPH"}));

  // Without SPH: the high byte of the frame pointer is cleared.
  Project q;
  q.UseDevice("small", kDeviceWithoutSph);
  ASSERT_EQ(q.Compile("program p;\nuses small;\nbegin\nend.\n"), 0) << q.AllErrors();
  EXPECT_EQ(Slice(q.Lines(), "routine prog_main", "prog_L_0:"),
            (std::vector<std::string>{"routine prog_main", "asm 0 \"LDI\tR28, 223\"", "asm 0 \"OUT\t_spl, R28\"",
                                      "asm 0 \"CLR\tR29\"", "asm 0 \"LDI\tR28, #MainFrameLow\""}));

  // A device without SRAM keeps its return addresses in a hardware stack and gets none:
  // by its RAMEND of 0, or by its name when it has no RAMEND.
  for (const char* unit : {"unit attiny12;\nconst RAMEND = 0;\nimplementation\nend.\n",
                           "unit attiny12;\nvar PORTB : byte; absolute $38;\nimplementation\nend.\n"}) {
    Project t;
    t.UseDevice("attiny12", unit);
    ASSERT_EQ(t.Compile("program p;\nuses attiny12;\nbegin\nend.\n"), 0) << t.AllErrors();
    EXPECT_EQ(Slice(t.Lines(), "routine prog_main", "prog_L_0:"), (std::vector<std::string>{"routine prog_main"}));
  }
  // The ATtiny26 has SRAM and a stack pointer that starts at 0: it needs the start-up code
  // like any other chip (without it the first call writes its return address at 0).
  Project t;
  t.UseDevice("attiny26", kDeviceWithoutSph);
  ASSERT_EQ(t.Compile("program p;\nuses attiny26;\nbegin\nend.\n"), 0) << t.AllErrors();
  EXPECT_EQ(Slice(t.Lines(), "routine prog_main", "prog_L_0:"),
            (std::vector<std::string>{"routine prog_main", "asm 0 \"LDI\tR28, 223\"", "asm 0 \"OUT\t_spl, R28\"",
                                      "asm 0 \"CLR\tR29\"", "asm 0 \"LDI\tR28, #MainFrameLow\""}));
}

// A build hands the compile the device's layout: the start-up code takes RAMEND from it
// (and needs LOCAL_FRAME, which the linker reads from the same layout), not from the constants of the symbol table (here those of "tdev",
// RAMEND 1119 and LOCAL_FRAME 992), and only the stack-pointer registers from the table.
TEST(Call, StartUpCodeFollowsTheLayout) {
  const std::vector<std::string> none = {"routine prog_main"};
  struct Case {
    const char* device;
    std::optional<std::string> ramEnd, localFrame;
    std::vector<std::string> code;  // empty: the error "RAMEND" is not declared
  };
  const Case cases[] = {
      // SRAM up to $08DF, frames from $0700.
      {"tdev", "2271", "1792",
       {"routine prog_main", "asm 0 \"LDI\tR28, 223\"", "asm 0 \"OUT\t_spl, R28\"", "asm 0 \"LDI\tR29, 8\"",
        "asm 0 \"OUT\t_sph, R29\"", "asm 0 \"LDI\tR28, #MainFrameLow\"", "asm 0 \"LDI\tR29, #MainFrameHigh\""}},
      {"tdev", "$8DF", "$700",
       {"routine prog_main", "asm 0 \"LDI\tR28, 223\"", "asm 0 \"OUT\t_spl, R28\"", "asm 0 \"LDI\tR29, 8\"",
        "asm 0 \"OUT\t_sph, R29\"", "asm 0 \"LDI\tR28, #MainFrameLow\"", "asm 0 \"LDI\tR29, #MainFrameHigh\""}},
      // No SRAM: the return addresses stay in the hardware stack, nothing is set.
      {"tdev", "0", "0", none},
      {"tdev", "0", std::nullopt, none},
      // No RAMEND at all: the chips known to have no SRAM go by their name...
      {"attiny12", std::nullopt, std::nullopt, none},
      {"AT90S1200", std::nullopt, std::nullopt, none},
      // ...any other chip cannot set its stack.
      {"tdev", std::nullopt, "992", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " RAMEND " + c.ramEnd.value_or("(none)"));
    Project p;
    p.UseDevice();
    p.ws.processor->DeviceName = c.device;
    TDeviceLayout layout;
    layout.RamEnd = c.ramEnd;
    layout.LocalFrame = c.localFrame;
    p.layout = layout;
    const int result = p.Compile("program p;\nuses tdev;\nbegin\nend.\n");
    if (c.code.empty()) {
      EXPECT_NE(result, 0);
      ASSERT_EQ(p.errors.size(), 1u) << p.AllErrors();
      EXPECT_EQ(p.errors[0].Text, "Identifier 'RAMEND' was not declared");
      continue;
    }
    ASSERT_EQ(result, 0) << p.AllErrors();
    EXPECT_EQ(Slice(p.Lines(), "routine prog_main", "prog_L_0:"), c.code);
  }
}

TEST(Call, StartUpCodeErrors) {
  struct Case {
    const char* unit;
    const char* text;
  };
  for (const Case& c : {Case{"unit dev;\nconst RAMEND = 223;\nvar SPL : byte; absolute $5D;\nimplementation\nend.\n",
                             "Identifier 'LOCAL_FRAME' was not declared"},
                        Case{"unit dev;\nconst LOCAL_FRAME = 200;\nvar SPL : byte; absolute $5D;\nimplementation\nend.\n",
                             "Identifier 'RAMEND' was not declared"},
                        Case{"unit dev;\nconst RAMEND = 223; LOCAL_FRAME = 200;\nimplementation\nend.\n",
                             "Identifier 'SPL' was not declared"}}) {
    Project p;
    p.UseDevice("dev", c.unit);
    EXPECT_NE(p.Compile("program p;\nuses dev;\nbegin\nend.\n"), 0);
    ASSERT_EQ(p.errors.size(), 1u) << p.AllErrors();
    EXPECT_EQ(p.errors[0].Code, 3);
    EXPECT_EQ(p.errors[0].Text, c.text);
    EXPECT_EQ(PositionLine(p.errors[0].Position), 3);
  }
}

// A program with a unit compiles to QIR and compiled-unit files end to end.
TEST(Call, ProgramAndUnitCompileEndToEnd) {
  Project p;
  p.UseDevice();
  p.ws.processor->Clock = 8;
  p.clock = 8;
  p.ws.Write("leds.apas", R"(unit leds;
uses tdev;
var count: word;
implementation
procedure blink(times: byte; var done: word);
var i: byte;
begin
  for i := 1 to times do
  begin
    PORTB := PORTB xor 1;
    delay_ms(250);
    inc(count);
  end;
  done := count;
end;
end.
)");
  ASSERT_EQ(p.Compile(R"(program main;
uses tdev, leds;
var total: word; n: byte; msg: array[0..15] of char;
function twice(x: byte): word;
begin
  result := x * 2;
end;
begin
  msg := 'ready';
  while n < 3 do
  begin
    blink(twice(3), total);
    if total > 100 then break;
    inc(n);
  end;
end.
)",
                      false, "main.apas"),
            0)
      << p.AllErrors();
  for (const char* file : {"leds.ulb", "main.ulb"}) {
    front::UlbView ulb(p.ws.Path(file));
    ASSERT_EQ(ulb.loadResult, 0) << file;
    ASSERT_GT(ulb.Count(), 3u) << file;
    EXPECT_EQ(ulb[ulb.Count() - 1].Kind(), rkClock) << file << "\n" << ulb.Dump();
  }
  // The unit waits by the clock, so it records it; the program does not.
  EXPECT_EQ(UlbClock(*front::UlbView(p.ws.Path("leds.ulb")).OfKind(rkClock).back()).ClockText(), "8");
  EXPECT_EQ(UlbClock(*front::UlbView(p.ws.Path("main.ulb")).OfKind(rkClock).back()).ClockText(), "zzz");
  // Nothing but the note that the unit was compiled.
  for (const auto& h : p.hints) EXPECT_EQ(h.Code, 10) << p.AllHints();
}

// The end-of-unit pass runs the code generator: a unit's routines come with their code, and
// an interrupt routine of a unit returns with RETI like one of a program (the vector table
// size, 42 words here, comes from the device for units too).
TEST(Call, EndOfUnitPassGeneratesCodeForUnitsAndTheirInterruptRoutines) {
  Project p;
  p.UseDevice();
  ASSERT_EQ(p.Compile("unit ticks;\nuses tdev;\nvar count: byte;\n"
                      "procedure overflow;\norg 36;\nbegin\n  count := count + 1;\nend;\n"
                      "procedure reset;\nbegin\n  count := 0;\nend;\nend.\n",
                      true, "ticks.apas"),
            0)
      << p.AllErrors();
  front::UlbView ulb(p.ws.Path("ticks.ulb"));
  auto lastInstruction = [&](const std::string& label) {
    int number = 0;
    bool inside = false;
    for (std::size_t i = 0; i < ulb.Count(); ++i) {
      const TULBStructure& r = ulb[i];
      if (r.Kind() == rkLabel && UlbLabel(r).Text() == label + ":") inside = true;
      if (inside && (r.Kind() == rkInstruction || r.Kind() == rkAsmInstruction)) number = UlbInstruction(r).Number();
      if (inside && r.Kind() == rkRoutineEnd) break;
    }
    return number;
  };
  EXPECT_EQ(lastInstruction("ticks_overflow"), aiRETI) << ulb.Dump();
  EXPECT_EQ(lastInstruction("ticks_reset"), aiRET) << ulb.Dump();
}

// The linker places what an interrupt routine calls through the routine's call edges: an
// interrupt routine of a program (at its vector, whatever its name) gets them like "main".
TEST(Call, InterruptRoutinesOfAProgramGetTheirCallEdges) {
  Project p;
  p.UseDevice();
  ASSERT_EQ(p.Compile("program prog;\nuses tdev;\nvar count: word;\n"
                      "function weight(x: byte): word;\nbegin\n  result := x * 37;\nend;\n"
                      "procedure overflow;\norg 18;\nbegin\n  count := count + weight(3);\nend;\n"
                      "begin\nend.\n"),
            0)
      << p.AllErrors();
  front::UlbView ulb(p.ws.Path("prog.ulb"));
  std::set<std::pair<std::string, std::string>> edges;
  for (const TULBStructure* r : ulb.OfKind(rkCallEdge)) edges.emplace(UlbCallEdge(*r).Caller(), UlbCallEdge(*r).Callee());
  EXPECT_TRUE(edges.count({"overflow", "weight"})) << ulb.Dump();
  EXPECT_TRUE(edges.count({"weight", "nil"})) << ulb.Dump();
  EXPECT_TRUE(edges.count({"main", "nil"})) << ulb.Dump();
}

// Compiles an empty program of `p` with `c` (whose back end the caller sets) and checks
// that it fails with one internal error and leaves no compiled file, so that the unit is
// never linked or taken for compiled; answers the error's text.
std::string ExpectInternalErrorAndNoCode(Project& p, CapturingCompiler& c) {
  p.UseDevice();
  c.SearchPaths = p.ws.processor->SearchPath;
  c.Processor = p.ws.processor.get();
  std::vector<TErrorStructure> errors;
  c.OnError = [&](std::unique_ptr<TErrorStructure> m) { errors.push_back(*m); };
  c.SetDevice(p.ws.processor->DeviceName);
  c.SetFileName(p.ws.Path("prog.apas"));
  p.ws.Write("prog.apas", "program prog;\nuses tdev;\nbegin\nend.\n");
  c.SetSource("program prog;\nuses tdev;\nbegin\nend.\n", 1);
  EXPECT_NE(c.Compile(false), 0);
  EXPECT_EQ(errors.size(), 1u);
  if (errors.empty()) return {};
  EXPECT_EQ(errors[0].Code, 21);
  EXPECT_EQ(errors[0].Text.rfind("Internal error: ", 0), 0u) << errors[0].Text;
  front::UlbView ulb(p.ws.Path("prog.ulb"));
  EXPECT_NE(ulb.loadResult, 0) << ulb.Dump();
  EXPECT_TRUE(ulb.OfKind(rkClock).empty()) << ulb.Dump();
  EXPECT_TRUE(ulb.OfKind(rkInstruction).empty()) << ulb.Dump();
  return errors[0].Text;
}

// A form the code generator cannot translate is an internal error; the unit leaves no
// compiled file, so no half-generated code is ever linked.
TEST(Call, CodeGeneratorFailureIsAnInternalError) {
  class Broken : public CapturingCompiler {
   public:
    int FinishUnit() override {
      TinstQIR* call = Intermediate().EmitCall(nullptr, nullptr, "");
      (void)call;
      return CapturingCompiler::FinishUnit();
    }
  };
  Project p;
  Broken c;
  c.BackEnd = &front::TestBackEnd();
  ExpectInternalErrorAndNoCode(p, c);
}

// The compiler generates no code of its own: a compile given no back end fails with an
// internal error.
TEST(Call, ACompileWithoutABackEndIsAnInternalError) {
  Project p;
  CapturingCompiler c;
  EXPECT_EQ(ExpectInternalErrorAndNoCode(p, c), "Internal error: no back end to optimize and generate the code");
}

}  // namespace
