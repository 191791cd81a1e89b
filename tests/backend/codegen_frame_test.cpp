// The generator's frame: record kinds and fields, source lines, prologue and epilogue
// variants, frame layout, returns, inline assembler, local labels and calls.
#include <algorithm>

#include "codegen_test_support.h"

using namespace cgtest;

namespace {

// Appends to the routine's lists and returns the same routine. The offset 0 given to each local is
// only a start value, since the layout step assigns the real ones from the list order.
TIntermObj* WithFrame(Unit& u, TIntermObj* r, std::vector<std::pair<std::string, int>> locals,
                      std::vector<std::pair<std::string, int>> params) {
  for (auto& [n, t] : locals) r->Locals.push_back(u.Local(n, 0, t));
  for (auto& [n, t] : params) r->Params.push_back(u.Param(n, t));
  return r;
}

}  // namespace

TEST(CodegenFrame, SourceFileRecordsComeFirstInListOrder) {
  Unit u;
  u.gen.SourceFiles = {"main.apas", "inc.apas"};
  TIntermObj* r = u.Routine("unit_p", "p");
  u.RunInRoutine(r);
  // ASSERT stops the test here when there are too few records, because the next checks index up to
  // 2.
  ASSERT_GE(u.gen.Output.Count(), 3u);
  EXPECT_EQ(u.gen.Output[0].Kind(), rkSourceFile);
  EXPECT_EQ(u.gen.Output[0].Strs[0], "main.apas");
  EXPECT_EQ(u.gen.Output[1].Kind(), rkSourceFile);
  EXPECT_EQ(u.gen.Output[1].Strs[0], "inc.apas");
  EXPECT_EQ(u.gen.Output[2].Kind(), rkRoutineStart);
}

TEST(CodegenFrame, OneSourceLineRecordPerPositionChange) {
  Unit u;
  u.gen.SourceFiles = {"a.apas", "b.apas"};
  TIntermObj* x = u.R("R16");
  TIntermObj* y = u.R("R17");
  // The position is set after the instruction has been queued; this works because code is
  // generated only later, in RunInRoutine.
  auto add = [&](int line, int file) {
    TinstQIR* i = u.Op(qoMove, x, y, nullptr, otByte);
    i->Line = line;
    i->FileIndex = file;
  };
  add(5, 0);
  add(5, 0);
  add(0, 0);  // no position: no record, remembered position unchanged
  add(5, 0);
  add(6, 0);
  // Same line but another file: a change of either part counts as a new position.
  add(6, 1);
  add(7, 5);  // a file index outside the list still gets its line, with no name
  TIntermObj* r = u.Routine("unit_p", "p");
  u.RunInRoutine(r);
  std::vector<std::tuple<std::string, int, int>> lines;
  for (const auto& rec : u.gen.Output.Records()) {
    // For a source line record, Strs[0] is the file name, Ints[2] the line and Ints[3] the file
    // index.
    if (rec->Kind() == rkSourceLine) lines.emplace_back(rec->Strs[0], rec->Ints[2], rec->Ints[3]);
  }
  std::vector<std::tuple<std::string, int, int>> want = {
      {"a.apas", 9, 0}, {"a.apas", 5, 0}, {"a.apas", 6, 0}, {"b.apas", 6, 1}, {"", 7, 5}, {"a.apas", 11, 0}};
  EXPECT_EQ(lines, want);
}

TEST(CodegenFrame, InstructionRecordFields) {
  Unit u;
  TinstQIR* i = u.Op(qoMove, u.R("R16"), u.R("R17"), nullptr, otByte);
  i->Line = 42;
  i->FileIndex = 0;
  u.Body();
  // Stays null when no MOV was generated, which the ASSERT below catches before the pointer is
  // used. The record is still owned by Output.
  const TULBStructure* mov = nullptr;
  for (const auto& rec : u.gen.Output.Records()) {
    if (rec->Kind() == rkInstruction && rec->Ints[1] == aiMOV) mov = rec.get();
  }
  ASSERT_NE(mov, nullptr);
  EXPECT_EQ(mov->Strs[0], "R16");
  EXPECT_EQ(mov->Strs[1], "R17");
  // The line set on the QIR instruction is carried into the machine instruction made from it.
  EXPECT_EQ(mov->Ints[2], 42);
  EXPECT_EQ(mov->Ints[5], 0);
  EXPECT_EQ(mov->Ints[6], 0);
  EXPECT_TRUE(mov->Strs[4].empty());
}

TEST(CodegenFrame, RoutineRecordsAndReferencedSymbols) {
  Unit u;
  TIntermObj* r = u.Routine("unit_p", "p");
  TIntermObj* g = u.Global("_count", otWord);
  g->FileName = "unit.apas";
  TIntermObj* c = u.Const(5, otByte);
  c->Name = "_k";
  c->DisplayName = "k";
  // The keys "count" and "k" do not reach the output; the expected lines carry the underscored
  // names from the descriptors.
  r->ReferencedGlobals = {{"count", g}, {"k", c}};
  u.RunInRoutine(r);
  Lines all = u.AllLines();
  // Reference records follow the routine's label and come before its first source line. The
  // positions in this list match the indexes 2 and 3 used for Output below.
  Lines want = {"file unit.apas", "start p", "unit_p:", "refglobal _count", "refconst _k", "line 9", "line 11",
                "RET", "end ;---endproc---p"};
  EXPECT_EQ(all, want);
  const TULBStructure& label = u.gen.Output[2];
  EXPECT_EQ(label.Strs[2], "p");
  EXPECT_EQ(label.Ints[2], 0);
  const TULBStructure& ref = u.gen.Output[3];
  EXPECT_EQ(ref.Kind(), rkRefGlobal);
  EXPECT_EQ(ref.Strs[0], "_count");  // DisplayName of the descriptor
  EXPECT_EQ(ref.Strs[1], "unit.apas");
  EXPECT_EQ(ref.Ints[2], -1);
}

TEST(CodegenFrame, PrologueAndEpilogueVariants) {
  // The frame is described only by whether locals and parameters exist; address and vectors
  // together decide whether the routine counts as an interrupt routine.
  struct Case {
    const char* name;
    const char* display;
    bool locals;
    bool params;
    int address;
    int vectors;
    Lines want;
  };
  // Locals need SBIW on entry, while parameters alone do not, because the caller has already
  // stored them below Y; either one needs ADIW on exit. "main" gets no frame code even with a
  // local and ends in an endless loop, but "unit_main" is an ordinary routine. Address 3 with a
  // vector size of 32 ends with RETI, whereas 0, 32 and -1 all end with RET, so both ends of the
  // range are excluded.
  const std::vector<Case> cases = {
      {"main", "main", true, false, -1, 32, {"L_main_0:", "RJMP L_main_0"}},
      {"unit_main", "unit_main", true, false, -1, 0,
       {"SBIW R28, #Push_unit_main", "ADIW R28, #Pop_unit_main", "MOV R30, R28", "MOV R31, R29", "RET"}},
      {"unit_f", "f", false, true, -1, 0, {"ADIW R28, #Pop_unit_f", "MOV R30, R28", "MOV R31, R29", "RET"}},
      {"unit_f", "f", false, false, -1, 0, {"RET"}},
      {"unit_isr", "isr", false, false, 3, 32, {"RETI"}},
      // An interrupt routine builds its frame in an area of its own (the linker gives the
      // address) and gets its Y back with its context.
      {"unit_isr", "isr", true, false, 3, 32,
       {"LDI R28, #IsrFrameLow_unit_isr", "LDI R29, #IsrFrameHigh_unit_isr", "SBIW R28, #Push_unit_isr", "RETI"}},
      {"unit_isr", "isr", false, false, 0, 32, {"RET"}},
      {"unit_isr", "isr", false, false, 32, 32, {"RET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " addr " + std::to_string(c.address));
    Unit u;
    // Must be set before RunInRoutine, since the routine's address is judged against it during
    // generation.
    u.gen.IntVectorsSize = c.vectors;
    TIntermObj* r = u.Routine(c.name, c.display);
    r->Address = c.address;
    WithFrame(u, r, c.locals ? std::vector<std::pair<std::string, int>>{{"a", otByte}} : std::vector<std::pair<std::string, int>>{},
              c.params ? std::vector<std::pair<std::string, int>>{{"p", otWord}} : std::vector<std::pair<std::string, int>>{});
    u.RunInRoutine(r);
    Lines body;
    bool in = false;
    for (const auto& rec : u.gen.Output.Records()) {
      // The routine's own label carries the display name in Strs[2] and local labels leave it
      // empty, so L_main_0 is still collected. The routine's label itself is skipped.
      if (rec->Kind() == rkLabel && !rec->Strs[2].empty()) { in = true; continue; }
      if (rec->Kind() == rkRoutineEnd) break;
      // Source line records are dropped so that the list holds code and local labels only.
      if (in && rec->Kind() != rkSourceLine) body.push_back(Unit::Line(*rec));
    }
    EXPECT_EQ(body, c.want);
    EXPECT_EQ(u.gen.Output.Last()->Kind(), rkRoutineEnd);
    EXPECT_EQ(u.gen.Output.Last()->Strs[0], std::string(";---endproc---") + c.display);
  }
}

TEST(CodegenFrame, FrameLayoutLocalsBelowParametersFirstParameterHighest) {
  Unit u;
  TIntermObj* r = u.Routine("unit_f", "f");
  // The offset 99 is a marker: the layout has to overwrite it for operands that belong to the
  // frame.
  TIntermObj* a = u.Local("a", 99, otByte);
  TIntermObj* gone = u.Local("gone", 99, otWord);
  gone->TypeCode = otNone;  // eliminated by the optimizer: takes no frame space
  TIntermObj* k = u.Const(3, otByte);  // a constant among the locals: not in the frame
  TIntermObj* b = u.Local("b", 99, otWord);
  TIntermObj* p = u.Param("p", otWord);
  TIntermObj* q = u.Param("q", otByte);
  r->Locals = {a, gone, k, b};
  r->Params = {p, q};
  // Worked layout: a takes byte 0, b bytes 1 and 2, q byte 3 and p bytes 4 and 5. If the
  // eliminated word were counted, b would start at 3 instead.
  u.RunInRoutine(r);
  EXPECT_EQ(a->ConstValue(), 0);
  EXPECT_EQ(b->ConstValue(), 1);
  EXPECT_EQ(q->ConstValue(), 3);
  EXPECT_EQ(p->ConstValue(), 4);
  // ConstValue holds the frame offset for a local but the value itself for a constant, so giving k
  // an offset would change the constant.
  EXPECT_EQ(k->ConstValue(), 3);  // untouched
}

TEST(CodegenFrame, ReturnBeforeTheEndGeneratesNothing) {
  Unit u;
  // Nothing follows the return, so control would reach the end anyway and neither a jump nor a
  // label is needed.
  u.qir.EmitReturn(u.R("R0"));
  EXPECT_EQ(u.Body(), Lines{});
}

// An early return leaves through the routine's epilogue: the frame is released and an
// interrupt routine ends with RETI (the linker restores its context right before that).
TEST(CodegenFrame, EarlyReturnLeavesThroughTheEpilogue) {
  struct Want {
    int address;
    Lines lines;
  };
  // With a vector size of 32, address 5 makes an interrupt routine and -1 an ordinary one. Both
  // reach the same kind of exit label, placed ahead of the epilogue, so no path skips the release
  // of the frame.
  const std::vector<Want> cases = {
      {5,
       {"unit_interrupt:", "LDI R28, #IsrFrameLow_unit_interrupt", "LDI R29, #IsrFrameHigh_unit_interrupt",
        "SBIW R28, #Push_unit_interrupt", "RJMP L_unit_interrupt_0", "MOV R16, R17", "L_unit_interrupt_0:", "RETI"}},
      {-1,
       {"unit_interrupt:", "SBIW R28, #Push_unit_interrupt", "RJMP L_unit_interrupt_0", "MOV R16, R17",
        "L_unit_interrupt_0:", "ADIW R28, #Pop_unit_interrupt", "MOV R30, R28", "MOV R31, R29", "RET"}}};
  for (const Want& c : cases) {
    Unit u;
    u.gen.IntVectorsSize = 32;
    TIntermObj* r = u.Routine("unit_interrupt", "interrupt");
    r->Address = c.address;
    r->Locals.push_back(u.Local("t", 0, otByte));
    // The return is queued before the move, so it is not the last instruction and has to become a
    // jump.
    u.qir.EmitReturn(nullptr);
    u.Op(qoMove, u.R("R16"), u.R("R17"), nullptr, otByte);
    u.RunInRoutine(r);
    Lines all;
    for (const auto& rec : u.gen.Output.Records()) {
      if (rec->Kind() == rkInstruction || rec->Kind() == rkLabel) all.push_back(Unit::Line(*rec));
    }
    EXPECT_EQ(all, c.lines);
  }
}

TEST(CodegenFrame, EarlyReturnInTheProgramEndsInTheFinalLoop) {
  Unit u;
  TIntermObj* r = u.Routine("main", "main");
  u.qir.EmitReturn(nullptr);
  u.Op(qoMove, u.R("R16"), u.R("R17"), nullptr, otByte);
  u.RunInRoutine(r);
  // Label 0 is the target of the return and label 1 the head of the endless loop. They stand side
  // by side, so the early return falls straight into the loop.
  Lines want = {"RJMP L_main_0", "MOV R16, R17", "L_main_0:", "L_main_1:", "RJMP L_main_1"};
  Lines body;
  for (const auto& rec : u.gen.Output.Records()) {
    // An empty Strs[2] leaves out the label of main itself, which carries the display name.
    if ((rec->Kind() == rkInstruction || rec->Kind() == rkLabel) && rec->Strs[2].empty()) {
      body.push_back(Unit::Line(*rec));
    }
  }
  EXPECT_EQ(body, want);
}

TEST(CodegenFrame, InlineAssemblerLines) {
  Unit u;
  // With 1 as the second argument the line becomes an "asm" record. The mnemonic is put in upper
  // case, the operands keep their case and the comment is dropped.
  u.qir.EmitAsm("ldi r16, 5 ; load five", 1);
  // With 0, and with 69 on the next line, the text becomes an ordinary instruction record instead.
  u.qir.EmitAsm("LDI\tR17, 6", 0);
  u.qir.EmitAsm("LDI\tR18, 7", 69);
  u.qir.EmitAsm("  loop:  ", 1);
  u.qir.EmitAsm("; only a comment", 1);
  u.qir.EmitAsm("", 1);
  u.qir.EmitAsm("NOP", 1);
  u.qir.EmitAsm("frob r1, r2", 1);
  u.qir.EmitAsm("rcall helper", 1);
  // Nine inputs give seven lines, because the empty line and the line with only a comment leave no
  // record. The label loses its surrounding blanks, and the unknown mnemonic is kept as #0 with
  // its operands rather than rejected.
  Lines want = {"asm LDI r16, 5", "LDI R17, 6", "LDI R18, 7", "loop:", "asm NOP", "asm #0 r1, r2",
                "asm RCALL helper"};
  EXPECT_EQ(u.Body(), want);
  ASSERT_EQ(u.calls.size(), 1u);
  // A call written in inline assembler is reported as a caller and callee pair, just like a
  // generated one.
  EXPECT_EQ(u.calls[0], (std::pair<std::string, std::string>{"unit_p", "helper"}));
}

TEST(CodegenFrame, InlineAssemblerStackOperandMarksTheFrameExtent) {
  Unit u;
  u.qir.EmitAsm("MOV STACK_3+1, R16", 1);
  u.qir.EmitAsm("MOV STACK, R16", 1);
  u.qir.EmitAsm("MOV STACK+40, R16", 1);  // beyond the 32-bit mask: ignored
  TIntermObj* r = u.Routine("unit_p", "p");
  // Set beforehand to show that new bits are added with OR and existing ones survive.
  r->FrameExtent = 0x100;
  u.RunInRoutine(r);
  // STACK_3+1 stands for offset 3 + 1 = 4 and sets bit 4, and plain STACK sets bit 0. With the
  // earlier 0x100 the result is 0x111.
  EXPECT_EQ(r->FrameExtent, 0x100 | (1 << 4) | 1);
}

TEST(CodegenFrame, LocalLabelsUseTheAssemblerLevelNameAndNeverRestart) {
  Unit u;
  TIntermObj* tick = u.Routine("unit_tick", "Tick");
  u.gen.LabelCounter = 5;
  // No code is generated in this test, so the current routine has to be set by hand before labels
  // can be requested.
  u.gen.CurrentRoutine = tick;
  u.gen.CurrentRoutineName = "Tick";
  // The label uses "unit_tick" and not the display name "Tick", and each request advances the
  // counter by one.
  EXPECT_EQ(u.gen.NewLocalLabel(), "L_unit_tick_5");
  EXPECT_EQ(u.gen.NewLocalLabel(), "L_unit_tick_6");
  EXPECT_EQ(u.gen.LabelCounter, 7);
}

// Two units each with a routine of the same source name: their label sets must be
// disjoint, or the final assembler reports duplicate labels and the program cannot link.
TEST(CodegenFrame, LocalLabelsOfTwoUnitsDoNotCollide) {
  std::vector<std::string> labels[2];
  const char* units[2] = {"alpha", "beta"};
  for (int n = 0; n < 2; ++n) {
    // Label numbering starts afresh in each Unit, so the numbers are the same both times and only
    // the routine name can keep the labels apart.
    Unit u;
    TIntermObj* a = u.R("R16");
    // A conditional jump creates two local labels; without it only the routine's own label would
    // be compared.
    u.Jump(qoEqual, a, u.Const(1, otByte), "X", otByte);
    TIntermObj* r = u.Routine(std::string(units[n]) + "_tick", "tick");
    u.RunInRoutine(r);
    for (const auto& rec : u.gen.Output.Records()) {
      if (rec->Kind() == rkLabel) labels[n].push_back(rec->Strs[0]);
    }
  }
  // An empty list would let the loop below pass without checking a single label.
  ASSERT_FALSE(labels[0].empty());
  for (const auto& l : labels[0]) {
    EXPECT_EQ(std::count(labels[1].begin(), labels[1].end(), l), 0) << l;
  }
}

TEST(CodegenFrame, CallsGotosAndLabels) {
  Unit u;
  TIntermObj* callee = u.Routine("unit_q", "q");
  u.qir.EmitCall(nullptr, callee, "");
  u.qir.EmitLabel("unit_L_3");
  u.qir.EmitGoto("unit_L_3");
  // The QIR label keeps its name, and a goto is a plain RJMP that needs no long tail.
  Lines want = {"RCALL unit_q", "unit_L_3:", "RJMP unit_L_3"};
  EXPECT_EQ(u.Body(), want);
  ASSERT_EQ(u.calls.size(), 1u);
  EXPECT_EQ(u.calls[0], (std::pair<std::string, std::string>{"unit_p", "unit_q"}));
}

// An interrupt routine without locals that calls a routine still points Y at its own area:
// the callee's arguments and frame must not land below the interrupted Y. One that neither
// has locals nor calls leaves Y alone (and so need not save it).
TEST(CodegenFrame, InterruptRoutineThatCallsPointsYAtItsOwnArea) {
  for (bool calls : {true, false}) {
    SCOPED_TRACE(calls ? "calls" : "no call");
    Unit u;
    u.gen.IntVectorsSize = 32;
    TIntermObj* r = u.Routine("unit_isr", "isr");
    r->Address = 3;
    if (calls) u.qir.EmitCall(nullptr, u.Routine("unit_q", "q"), "");
    else u.Op(qoMove, u.R("R16"), u.R("R17"), nullptr, otByte);
    u.RunInRoutine(r);
    Lines all;
    for (const auto& rec : u.gen.Output.Records())
      if (rec->Kind() == rkInstruction) all.push_back(Unit::Line(*rec));
    // There are no locals, so Y is loaded with the area's address but not lowered by SBIW.
    const Lines want = calls ? Lines{"LDI R28, #IsrFrameLow_unit_isr", "LDI R29, #IsrFrameHigh_unit_isr",
                                     "RCALL unit_q", "RETI"}
                             : Lines{"MOV R16, R17", "RETI"};
    EXPECT_EQ(all, want);
  }
}

TEST(CodegenFrame, CallThroughAPointerUsesICall) {
  Unit u;
  TIntermObj* ptr = u.R("R18", otWord);
  TIntermObj* target = u.Ind(ptr, otRoutine);
  u.qir.EmitCall(nullptr, target, "");
  // ICALL takes its target from Z, which is R30 and R31, so the word holding the address is copied
  // there first.
  Lines want = {"MOV R30, R18", "MOV R31, R18+1", "ICALL"};
  EXPECT_EQ(u.Body(), want);
  // The target is known only at run time, so no caller and callee pair can be reported.
  EXPECT_TRUE(u.calls.empty());
}

TEST(CodegenFrame, NewConstantTypes) {
  struct Case {
    int64_t v;
    int type;
    int size;
  };
  // The cases sit on both sides of each limit. The smallest size that holds the value wins, and
  // within one size the signed type is preferred: 127 is a short and 128 a byte, 32767 an integer
  // and 32768 a word, 2147483647 a longint and the next value a dword.
  const std::vector<Case> cases = {
      {-128, otShort, 1},   {127, otShort, 1},        {128, otByte, 1},         {255, otByte, 1},
      {256, otInteger, 2},  {-129, otInteger, 2},     {32767, otInteger, 2},    {-32768, otInteger, 2},
      {32768, otWord, 2},   {65535, otWord, 2},       {65536, otLongint, 4},    {-32769, otLongint, 4},
      {2147483647, otLongint, 4}, {2147483648LL, otDword, 4}, {4294967295LL, otDword, 4},
  };
  TAVRVirtualMachine gen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    TIntermObj* k = gen.NewConstant(c.v);
    EXPECT_EQ(k->TypeCode, c.type);
    EXPECT_EQ(k->Size, c.size);
    EXPECT_EQ(k->StorageClass, scConstValue);
    EXPECT_EQ(k->ConstValue(), c.v);
  }
  // A value too wide for four bytes gets no type; no exception is raised.
  EXPECT_EQ(gen.NewConstant(int64_t(1) << 40)->TypeCode, otNone);
}

TEST(CodegenFrame, ByteTexts) {
  Unit u;
  TIntermObj* r16 = u.R("R16", otLongint);
  TIntermObj* r16p2 = u.R("R16+2", otWord);
  TIntermObj* g = u.Global("_count", otLongint);
  TIntermObj* c = u.Const(300, otInteger);
  TIntermObj* neg = u.Const(-2, otShort);
  TIntermObj* addr = u.Const(0, otWord);
  addr->Child = u.Global("_buf", otByte);
  TIntermObj* ind = u.Ind(u.R("R26", otWord), otWord, "T9");
  // Byte 0 is the lowest. An offset already in the name is added to the byte number, so byte 1 of
  // R16+2 is R16+3.
  EXPECT_EQ((Lines{avr_operand::ByteText(r16, 0), avr_operand::ByteText(r16, 1), avr_operand::ByteText(r16, 3)}), (Lines{"R16", "R16+1", "R16+3"}));
  EXPECT_EQ((Lines{avr_operand::ByteText(r16p2, 0), avr_operand::ByteText(r16p2, 1)}), (Lines{"R16+2", "R16+3"}));
  EXPECT_EQ((Lines{avr_operand::ByteText(g, 0), avr_operand::ByteText(g, 2)}), (Lines{"_count", "_count+2"}));
  // 300 is 1 * 256 + 44, and bytes beyond the constant's own size are 0.
  EXPECT_EQ((Lines{avr_operand::ByteText(c, 0), avr_operand::ByteText(c, 1), avr_operand::ByteText(c, 2), avr_operand::ByteText(c, 3)}),
            (Lines{"44", "1", "0", "0"}));
  // A negative value is sign-extended: -2 is 254 in the low byte and 255 in the bytes above.
  EXPECT_EQ((Lines{avr_operand::ByteText(neg, 0), avr_operand::ByteText(neg, 3)}), (Lines{"254", "255"}));
  // A constant with a Child stands for the address of that symbol: @ marks the low byte, @@ the
  // high byte, and an address has nothing above these two.
  EXPECT_EQ((Lines{avr_operand::ByteText(addr, 0), avr_operand::ByteText(addr, 1), avr_operand::ByteText(addr, 2), avr_operand::ByteText(addr, 3)}),
            (Lines{"@_buf", "@@_buf", "0", "0"}));
  // An indirect operand gives the same text for each byte, so the text alone does not tell which
  // byte is meant.
  EXPECT_EQ((Lines{avr_operand::ByteText(ind, 0), avr_operand::ByteText(ind, 1)}), (Lines{"T9", "T9"}));
}

TEST(CodegenFrame, OperandTests) {
  Unit u;
  EXPECT_TRUE(avr_operand::IsSigned(u.R("R16", otShort)));
  EXPECT_TRUE(avr_operand::IsSigned(u.R("R16", otInteger)));
  EXPECT_FALSE(avr_operand::IsSigned(u.R("R16", otWord)));
  TIntermObj* io = u.Global("PORTB", otByte, 0x38);
  EXPECT_TRUE(avr_operand::IsIoAddress(io));
  // 0x20 is the first address accepted; 0x1F, just below it, and 0x60 are both refused.
  EXPECT_TRUE(avr_operand::IsIoAddress(u.Global("a", otByte, 0x20)));
  EXPECT_FALSE(avr_operand::IsIoAddress(u.Global("b", otByte, 0x60)));
  EXPECT_FALSE(avr_operand::IsIoAddress(u.Global("c", otByte, 0x1F)));
  TIntermObj* x = u.Global("R26", otWord);
  EXPECT_TRUE(avr_operand::IsRegisterOperand(x));
  EXPECT_TRUE(avr_operand::IsFrameOperand(u.Param("p")));
  TIntermObj* spilled = u.Local("FLOC_p+3", 3);
  // A spilled local stays a frame operand even with the absolute scope class, while the global at
  // a fixed address below is not one.
  spilled->ScopeClass = skAbsolute;
  EXPECT_TRUE(avr_operand::IsFrameOperand(spilled));
  EXPECT_FALSE(avr_operand::IsFrameOperand(u.Global("abs", otByte, 0x38)));
}

TEST(CodegenFrame, UnknownFormsFailLoudly) {
  {
    Unit u;
    // The jump is created in a valid form and its operator replaced afterwards. The error is
    // raised when code is generated, not when the instruction is queued.
    TinstQIR* j = u.Jump(qoEqual, u.R("R16"), u.R("R17"), "L", otByte);
    j->Operator = qoAdd;  // a conditional jump on an addition: never valid
    EXPECT_THROW(u.Body(), ECodeGenError);
  }
  {
    Unit u;
    // The first source of the addition is missing.
    u.Op(qoAdd, u.R("R16"), nullptr, u.R("R17"), otByte);
    EXPECT_THROW(u.Body(), ECodeGenError);
  }
}

// Extra2 and Extra3 give a source the type it had before the optimizer widened it; the
// instruction and the source descriptor themselves are left as they were.
TEST(CodegenFrame, OperandViewsGiveSourcesTheirOriginalType) {
  for (bool eliminated : {false, true}) {
    SCOPED_TRACE(eliminated);
    Unit u;
    TIntermObj* src = u.R("R16", otWord);
    // This descriptor has no register name; it serves only to carry a type.
    TIntermObj* type = u.R("", otShort);
    if (eliminated) {
      type->SetConstValue(otShort);  // the optimizer keeps the former code in the value
      type->TypeCode = otNone;
    }
    TinstQIR* i = u.Op(qoMove, u.R("R20", otLongint), src, nullptr, otLongint);
    i->Extra2 = type;
    // The source is declared as a word but read as a single signed byte. CLR prepares 0 for the
    // upper bytes, and SBRC skips COM when bit 7 is clear: 5 gives 0 above, while -2, stored as
    // 254, gives 255 in all three upper bytes.
    EXPECT_EQ(u.Body(), (Lines{"MOV R20, R16", "CLR R20+1", "SBRC R20, 7", "COM R20+1", "MOV R20+2, R20+1",
                               "MOV R20+3, R20+1"}));
    EXPECT_EQ(i->Src1, src);
    EXPECT_EQ(src->TypeCode, otWord);
    EXPECT_EQ(src->Size, 2);
  }
  {
    Unit u;  // Extra3 views the second operand of a comparison
    TIntermObj* b = u.R("R17", otByte);
    TinstQIR* j = u.Jump(qoLess, u.R("R16", otByte), b, "T", otByte);
    j->Extra3 = u.R("", otShort);
    // Element 1 is the branch, right after the compare. Both operands are declared as bytes, so
    // BRLT shows that the signed view of the second one alone makes the comparison signed.
    EXPECT_EQ(u.Body()[1], "BRLT L_unit_p_1");
  }
}

// The caller's side of a call: Y saved in Z (inline-assembler records of their own kind),
// the arguments stored below it through Z, Z moved back into Y, the call.
TEST(CodegenFrame, CallSequenceSavesTheFramePointerAndStoresArgumentsThroughZ) {
  Unit u;
  TIntermObj* callee = u.Routine("unit_f", "f");
  TIntermObj* p = u.Param("FARG_f", otWord);
  TIntermObj* q = u.Param("FARG_f+2", otByte);
  callee->Params = {p, q};
  u.qir.EmitAsm("MOV\tR30, R28", 1);
  u.qir.EmitAsm("MOV\tR31, R29", 1);
  // ST -Z lowers Z before each store, so the high byte goes first and the word ends up low byte
  // first in memory. The first parameter is stored first and so lies highest, as the frame layout
  // expects.
  u.Op(qoPush, p, u.R("R16", otWord), nullptr, otWord)->Text = "local";
  u.Op(qoPush, q, u.Const(7, otByte), nullptr, otByte)->Text = "local";
  // Z now points at the last byte stored, three below the old Y. Moving it into Y puts the
  // arguments at offsets 0 to 2 for the callee.
  u.qir.EmitAsm("MOV\tR28, R30", 0);
  u.qir.EmitAsm("MOV\tR29, R31", 0);
  u.qir.EmitCall(nullptr, callee, "");
  // The constant 7 needs a register for ST, so R16 is saved and restored around it; PUSH uses the
  // hardware stack and leaves Z alone.
  EXPECT_EQ(u.Body(), (Lines{"asm MOV R30, R28", "asm MOV R31, R29", "ST -Z, R16+1", "ST -Z, R16", "PUSH R16",
                             "LDI R16, 7", "ST -Z, R16", "POP R16", "MOV R28, R30", "MOV R29, R31",
                             "RCALL unit_f"}));
}
