// The QIR machine: every emit operation, the instruction list, positions and the text form.
#include "unQIR.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "OperandDescriptors.h"
#include "utils_test_support.h"

namespace {

// A small set of operands as the parser would hand them over.
struct Operands {
  // Owns every descriptor below. Members are initialized in declaration order and their
  // initializers call own, so this list has to stay first.
  TIntermObjList own;
  TIntermObj* x = Var("_x", otByte, skGlobal);
  TIntermObj* y = Var("_y", otInteger, skGlobal);
  TIntermObj* t = Var("T1", otWord, skTemporary);
  TIntermObj* b = Var("_b", otByte, skLocal);
  TIntermObj* p = Var("_p", otPointer, skGlobal);
  // Reads the member p, so it must be declared after it; it stands for the byte that _p points to.
  TIntermObj* ind = Indirect(p, otByte);
  TIntermObj* c5 = Const(5, otShort);
  TIntermObj* c300 = Const(300, otInteger);
  TIntermObj* creal = own.Add(NewFloatConstant(1.5));
  TIntermObj* f = Routine("f");
  TIntermObj* main = Routine("main");

  TIntermObj* Var(const char* name, int type, uint8_t scope) {
    TIntermObj* d = own.New();
    d->Name = name;
    d->DisplayName = name;
    d->TypeCode = type;
    d->ScopeClass = scope;
    return d;
  }
  // Sets no name, so the text form shows the bare value and type, as in "5:short".
  TIntermObj* Const(int64_t v, int type) {
    TIntermObj* d = own.New();
    d->StorageClass = scConstValue;
    d->TypeCode = type;
    d->SetConstValue(v);
    return d;
  }
  // What makes the operand indirect is its parent, the pointer to go through. It gets no name
  // either, and prints as the parent in brackets followed by its own type: "[_p:ptr]:byte".
  TIntermObj* Indirect(TIntermObj* pointer, int type) {
    TIntermObj* d = own.New();
    d->TypeCode = type;
    d->ScopeClass = skGlobal;
    d->SetParent(pointer);
    return d;
  }
  TIntermObj* Routine(const char* name) {
    TIntermObj* d = Var(name, otRoutine, skGlobal);
    d->IsRoutine = true;
    return d;
  }
};

// One row of the table below. The kind and op are plain numbers rather than the named constants,
// so renumbering a constant makes the row fail.
struct EmitCase {
  const char* what;
  std::function<TinstQIR*(TQIRmachine&, Operands&)> emit;
  int kind;
  int op;
  std::string text;  // the instruction's line in the text form
};

// The cases share one machine and one set of operands. Each emit appends to the same list, so the
// table's order is also the order of the lines in the final text.
TEST(QirEmit, EveryEmitOperationBuildsItsInstructionAndPrints) {
  Operands o;
  TQIRmachine m;
  using M = TQIRmachine;
  // The type after ";" comes from IntArg and not from the operands: no row sets it, so even the
  // add into an int prints "; byte". In the conditional jumps the operator slot holds the
  // comparison, so "less" is 8 both as an assignment and as a jump. The goto, label, call, asm,
  // return and routine rows carry 31.
  const std::vector<EmitCase> cases = {
      {"routine begin", [](M& m, Operands& o) { return m.EmitRoutineBegin(o.main); }, 9, 31,
       "routine main"},
      {"move", [](M& m, Operands& o) { return m.EmitMove(o.x, o.c5); }, 2, 24,
       "  _x:byte := 5:short  ; byte"},
      {"add", [](M& m, Operands& o) { return m.EmitAdd(o.y, o.x, o.c300); }, 2, 0,
       "  _y:int := _x:byte + 300:int  ; byte"},
      {"sub", [](M& m, Operands& o) { return m.EmitSub(o.t, o.y, o.x); }, 2, 1,
       "  T1:word := _y:int - _x:byte  ; byte"},
      {"mul", [](M& m, Operands& o) { return m.EmitMul(o.t, o.t, o.c5); }, 2, 2,
       "  T1:word := T1:word * 5:short  ; byte"},
      {"div", [](M& m, Operands& o) { return m.EmitDiv(o.t, o.t, o.c5); }, 2, 3,
       "  T1:word := T1:word / 5:short  ; byte"},
      {"mod", [](M& m, Operands& o) { return m.EmitMod(o.t, o.t, o.c5); }, 2, 4,
       "  T1:word := T1:word mod 5:short  ; byte"},
      {"equal", [](M& m, Operands& o) { return m.EmitEqual(o.b, o.x, o.c5); }, 2, 5,
       "  _b:byte := _x:byte = 5:short  ; byte"},
      {"not equal", [](M& m, Operands& o) { return m.EmitNotEqual(o.b, o.x, o.c5); }, 2, 6,
       "  _b:byte := _x:byte <> 5:short  ; byte"},
      {"greater", [](M& m, Operands& o) { return m.EmitGreater(o.b, o.x, o.c5); }, 2, 7,
       "  _b:byte := _x:byte > 5:short  ; byte"},
      {"less", [](M& m, Operands& o) { return m.EmitLess(o.b, o.x, o.c5); }, 2, 8,
       "  _b:byte := _x:byte < 5:short  ; byte"},
      {"greater or equal", [](M& m, Operands& o) { return m.EmitGreaterEqual(o.b, o.x, o.c5); },
       2, 9, "  _b:byte := _x:byte >= 5:short  ; byte"},
      {"less or equal", [](M& m, Operands& o) { return m.EmitLessEqual(o.b, o.x, o.c5); }, 2,
       10, "  _b:byte := _x:byte <= 5:short  ; byte"},
      {"shr", [](M& m, Operands& o) { return m.EmitShr(o.x, o.x, o.c5); }, 2, 11,
       "  _x:byte := _x:byte shr 5:short  ; byte"},
      {"shl", [](M& m, Operands& o) { return m.EmitShl(o.x, o.x, o.c5); }, 2, 12,
       "  _x:byte := _x:byte shl 5:short  ; byte"},
      {"and", [](M& m, Operands& o) { return m.EmitAnd(o.x, o.x, o.c5); }, 2, 13,
       "  _x:byte := _x:byte and 5:short  ; byte"},
      {"or", [](M& m, Operands& o) { return m.EmitOr(o.x, o.x, o.c5); }, 2, 14,
       "  _x:byte := _x:byte or 5:short  ; byte"},
      {"xor", [](M& m, Operands& o) { return m.EmitXor(o.x, o.x, o.c5); }, 2, 15,
       "  _x:byte := _x:byte xor 5:short  ; byte"},
      {"get byte", [](M& m, Operands& o) { return m.EmitGetByte(o.x, o.y, o.c5); }, 2, 16,
       "  _x:byte := _y:int getbyte 5:short  ; byte"},
      {"not", [](M& m, Operands& o) { return m.EmitNot(o.x, o.x); }, 2, 17,
       "  _x:byte := not _x:byte  ; byte"},
      {"addr", [](M& m, Operands& o) { return m.EmitAddr(o.t, o.y); }, 2, 18,
       "  T1:word := addr _y:int  ; byte"},
      {"deref", [](M& m, Operands& o) { return m.EmitDeref(o.x, o.ind); }, 2, 19,
       "  _x:byte := [_p:ptr]:byte  ; byte"},
      {"type cast", [](M& m, Operands& o) { return m.EmitTypeCast(o.y, o.x); }, 2, 20,
       "  _y:int := cast _x:byte  ; byte"},
      {"check", [](M& m, Operands& o) { return m.EmitCheck(nullptr, o.x); }, 2, 21,
       "  check _x:byte  ; byte"},
      {"logical not", [](M& m, Operands& o) { return m.EmitLogicalNot(o.b, o.b); }, 2, 30,
       "  _b:byte := lnot _b:byte  ; byte"},
      {"set bit", [](M& m, Operands& o) { return m.EmitSetBit(o.x, o.c5); }, 2, 26,
       "  _x:byte := setbit 5:short  ; byte"},
      {"swap", [](M& m, Operands& o) { return m.EmitSwap(o.x, o.x); }, 2, 29,
       "  _x:byte := swap _x:byte  ; byte"},
      {"store through a pointer", [](M& m, Operands& o) { return m.EmitMove(o.ind, o.x); }, 2,
       24, "  [_p:ptr]:byte := _x:byte  ; byte"},
      {"real constant", [](M& m, Operands& o) { return m.NewInstruction2(o.y, o.creal); }, 2,
       31, "  _y:int := op31 1.5:real  ; byte"},
      {"three operands", [](M& m, Operands& o) { return m.NewInstruction3(o.y, o.x, o.c5); },
       2, 31, "  _y:int := op31 _x:byte, 5:short  ; byte"},
      {"if goto", [](M& m, Operands& o) { return m.EmitIfGoto(o.x, o.c5, "L1", qoLess); }, 4,
       8, "  if _x:byte < 5:short goto L1"},
      {"if not goto", [](M& m, Operands& o) { return m.EmitIfNotGoto(o.b, "L2"); }, 4, 30,
       "  ifnot _b:byte goto L2"},
      {"if true goto", [](M& m, Operands& o) { return m.EmitIfTrueGoto(o.b, "L2"); }, 4, 24,
       "  if _b:byte goto L2"},
      {"bool marker", [](M& m, Operands&) { return m.EmitBoolMarker(); }, 12, 24,
       "  boolmarker"},
      {"label", [](M& m, Operands&) { return m.EmitLabel("L1"); }, 8, 31, "L1:"},
      {"goto", [](M& m, Operands&) { return m.EmitGoto("L2"); }, 3, 31, "  goto L2"},
      {"call", [](M& m, Operands& o) { return m.EmitCall(o.t, o.f, "f"); }, 5, 31,
       "  T1:word := call f \"f\""},
      {"procedure call", [](M& m, Operands& o) { return m.EmitCall(nullptr, o.f, ""); }, 5,
       31, "  call f"},
      {"asm", [](M& m, Operands&) { return m.EmitAsm("ldi r16, \"x\"", 1); }, 11, 31,
       "  asm 1 \"ldi r16, \\\"x\\\"\""},
      {"return value", [](M& m, Operands& o) { return m.EmitReturn(o.y); }, 6, 31,
       "  return _y:int"},
      {"return", [](M& m, Operands&) { return m.EmitReturn(nullptr); }, 6, 31, "  return"},
      {"routine end", [](M& m, Operands& o) { return m.EmitRoutineEnd(o.main); }, 10, 31,
       "end main"},
  };
  std::string expected;
  for (const EmitCase& c : cases) {
    TinstQIR* inst = c.emit(m, o);
    // Has to be an ASSERT, as the checks after it dereference the pointer.
    ASSERT_NE(inst, nullptr) << c.what;
    EXPECT_EQ(inst, m.Last()) << c.what;
    EXPECT_EQ(inst->Kind, c.kind) << c.what;
    EXPECT_EQ(inst->Operator, c.op) << c.what;
    // Extra is not checked in this loop because a dereference fills it; Extra2 and Extra3 must
    // stay null after any of these emits.
    EXPECT_EQ(inst->Extra2, nullptr) << c.what;
    EXPECT_EQ(inst->Extra3, nullptr) << c.what;
    expected += c.text + "\n";
  }
  // One instruction per case: a store through a pointer or a call must not add a helper
  // instruction of its own.
  EXPECT_EQ(m.Count(), int(cases.size()));
  EXPECT_EQ(m.QIRText(), expected);
}

// The slots are compared by address, so an instruction has to refer to the very descriptor it was
// given and not to a copy.
TEST(QirEmit, OperandsLandInTheirSlots) {
  Operands o;
  TQIRmachine m;
  TinstQIR* add = m.EmitAdd(o.y, o.x, o.c300);
  EXPECT_EQ(add->Dest, o.y);
  EXPECT_EQ(add->Src1, o.x);
  EXPECT_EQ(add->Src2, o.c300);
  // The instruction reads through the parent of the operand, so Src1 becomes _p, while the
  // indirect operand itself is kept in Extra.
  TinstQIR* deref = m.EmitDeref(o.x, o.ind);
  EXPECT_EQ(deref->Src1, o.p);  // the pointer
  EXPECT_EQ(deref->Extra, o.ind);
  TinstQIR* call = m.EmitCall(o.t, o.f, "f");
  EXPECT_EQ(call->Dest, o.t);
  EXPECT_EQ(call->Src1, o.f);
  EXPECT_EQ(call->Text, "f");
  // A jump produces no value: the two compared operands take the source slots, Dest stays null and
  // the target label goes into Text.
  TinstQIR* cond = m.EmitIfGoto(o.x, o.c5, "L9", qoGreaterEqual);
  EXPECT_EQ(cond->Src1, o.x);
  EXPECT_EQ(cond->Src2, o.c5);
  EXPECT_EQ(cond->Dest, nullptr);
  EXPECT_EQ(cond->Text, "L9");
  TinstQIR* ifnot = m.EmitIfNotGoto(o.b, "L3");
  EXPECT_EQ(ifnot->Src1, o.b);
  EXPECT_EQ(ifnot->Src2, nullptr);
  TinstQIR* begin = m.EmitRoutineBegin(o.main);
  EXPECT_EQ(begin->Src1, o.main);
  // The returned value sits in Dest, not in a source slot; code that looks for the operands an
  // instruction reads must allow for this.
  TinstQIR* ret = m.EmitReturn(o.y);
  EXPECT_EQ(ret->Dest, o.y);
  TinstQIR* asmLine = m.EmitAsm("nop", 69);
  EXPECT_EQ(asmLine->IntArg, 69);
  EXPECT_EQ(asmLine->Text, "nop");
  // A dereference of an operand that is not indirect has no pointer to read.
  TinstQIR* odd = m.EmitDeref(o.x, o.y);
  EXPECT_EQ(odd->Src1, nullptr);
  EXPECT_EQ(odd->Extra, o.y);
  // A null operand is accepted as well and leaves Src1 null.
  TinstQIR* none = m.EmitDeref(o.x, nullptr);
  EXPECT_EQ(none->Src1, nullptr);
}

// Last() gives access to the stored instruction, and the text is built from its fields only when
// asked for. Changes after the emit therefore show: the destination turns from T1:word into _y:int
// and the trailing type from byte into word.
TEST(QirEmit, ParserAdjustsTheLastInstruction) {
  Operands o;
  TQIRmachine m;
  m.EmitAdd(o.t, o.x, o.c5);
  m.Last()->IntArg = otWord;
  m.Last()->Dest = o.y;
  EXPECT_EQ(m.QIRText(), "  _y:int := _x:byte + 5:short  ; word\n");
}

TEST(QirEmit, PositionsComeFromTheCallbackAndFilesAreListedOnce) {
  Operands o;
  TQIRmachine m;
  // Without a callback every instruction stays at file 0, line 0.
  m.EmitGoto("L0");
  EXPECT_EQ(m.Last()->FileIndex, 0);
  EXPECT_EQ(m.Last()->Line, 0);
  EXPECT_TRUE(m.SourceFiles.empty());

  std::string file = "unit1.apas";
  int line = 7;
  // Captures file and line by reference, so assigning to them below moves the position that the
  // next emit picks up.
  m.OnPosition = [&](std::string& f, int& l) {
    f = file;
    l = line;
  };
  m.EmitMove(o.x, o.c5);
  // The first file listed also gets index 0, the value an instruction without a position has; here
  // only the line, 7 against 0, tells the two apart.
  EXPECT_EQ(m.Last()->FileIndex, 0);
  EXPECT_EQ(m.Last()->Line, 7);
  file = "inc.apas";
  line = 3;
  m.EmitLabel("L1");
  EXPECT_EQ(m.Last()->FileIndex, 1);
  EXPECT_EQ(m.Last()->Line, 3);
  file = "UNIT1.APAS";  // the list is searched without regard to case
  line = 9;
  m.EmitGoto("L1");
  EXPECT_EQ(m.Last()->FileIndex, 0);
  EXPECT_EQ(m.Last()->Line, 9);
  // Three positions were reported but only two files are listed, and the first spelling is the one
  // that stays.
  EXPECT_EQ(m.SourceFiles, (std::vector<std::string>{"unit1.apas", "inc.apas"}));

  // The prefix is "[file index:line] " and stands before the line's own indentation, so labels
  // still start further left than the other instructions.
  m.TextWithPositions = true;
  EXPECT_EQ(m.QIRText(),
            "[0:0]   goto L0\n"
            "[0:7]   _x:byte := 5:short  ; byte\n"
            "[1:3] L1:\n"
            "[0:9]   goto L1\n");
}

TEST(QirList, InsertDeleteExtractAndReset) {
  TQIRmachine m;
  m.EmitLabel("A");
  m.EmitLabel("C");
  // Built by hand, since the emit operations append and this one has to go into the middle.
  auto b = std::make_unique<TinstQIR>();
  b->Kind = qkLabel;
  b->Text = "B";
  // The list takes ownership; the raw pointer returned remains usable for finding the instruction
  // again.
  TinstQIR* bp = m.Insert(1, std::move(b));
  EXPECT_EQ(m.IndexOf(bp), 1);
  EXPECT_EQ(m.QIRText(), "A:\nB:\nC:\n");
  // Extract hands ownership back to the caller instead of destroying the instruction, so it can be
  // searched for and inserted again below.
  std::unique_ptr<TinstQIR> taken = m.Extract(0);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Text, "A");
  EXPECT_EQ(m.IndexOf(taken.get()), -1);
  m.Insert(99, std::move(taken));  // clamped: appended
  EXPECT_EQ(m.QIRText(), "B:\nC:\nA:\n");
  // The list is B, C, A at this point, so index 1 removes C.
  m.Delete(1);
  EXPECT_EQ(m.QIRText(), "B:\nA:\n");
  // Out-of-range indices are harmless.
  m.Delete(-1);
  // Two instructions are left, so 2 is the first index past the end.
  m.Delete(2);
  EXPECT_EQ(m.Extract(5), nullptr);
  EXPECT_EQ(m.Items(2), nullptr);
  EXPECT_EQ(m.Items(-1), nullptr);
  EXPECT_EQ(m[0]->Text, "B");
  EXPECT_EQ(m.Count(), 2);

  m.SourceFiles = {"a.apas"};
  // Reset forgets the source files together with the instructions, so file indices start again
  // from 0.
  m.Reset();
  EXPECT_EQ(m.Count(), 0);
  EXPECT_TRUE(m.SourceFiles.empty());
  EXPECT_EQ(m.Last(), nullptr);
  EXPECT_EQ(m.QIRText(), "");
}

// The list knows no optimizer: what a back-end pass leaves with it is kept and reset with it.
TEST(QirMachine, KeepsWhatPassesLeaveWithItAndResetsIt) {
  TQIRmachine m;
  EXPECT_EQ(m.SizeMode, 3);
  EXPECT_EQ(m.OptimizerOption, 0);
  EXPECT_EQ(m.ProjectInfo, nullptr);
  EXPECT_EQ(m.PassState, nullptr);
  // PassState is still null here, so Reset must cope with having no state to pass the call on to.
  m.Reset();  // nothing left yet

  // Counts through a pointer to a local of the test, because the machine owns the state object
  // once it is handed over.
  struct Counting : TQIRmachine::TPassState {
    int* resets = nullptr;
    void Reset() override { ++*resets; }
  };
  int resets = 0;
  auto state = std::make_unique<Counting>();
  state->resets = &resets;
  // Taken before the move, to show afterwards that the machine still holds the same object.
  const TQIRmachine::TPassState* kept = state.get();
  m.PassState = std::move(state);
  m.EmitLabel("L");
  m.Reset();
  // Exactly one: the earlier Reset ran before the state was attached. The state is told to reset
  // itself and is neither replaced nor dropped.
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(m.PassState.get(), kept);
  EXPECT_EQ(m.Count(), 0);
}

// The list indices are 0 asm, 1 to 3 routine f, 4 and 5 routine main, so the end of the list is 6.
TEST(QirText, RoutinesAndTheirSurroundings) {
  Operands o;
  TQIRmachine m;
  m.EmitAsm("nop", 0);  // outside any routine
  m.EmitRoutineBegin(o.f);
  m.EmitMove(o.b, o.c5);
  m.EmitRoutineEnd(o.f);
  m.EmitRoutineBegin(o.main);  // a begin without an end runs to the list's end
  m.EmitGoto("L1");

  m.Lines.clear();
  // Answers the index after the routine's end, here 3 + 1 = 4, which is where the next routine
  // begins.
  EXPECT_EQ(m.WriteRoutineQIR(1), 4);
  EXPECT_EQ(m.Lines, (std::vector<std::string>{"routine f", "  _b:byte := 5:short  ; byte",
                                               "end f"}));
  // The lines are appended to those already there: three of f plus two of main make five.
  EXPECT_EQ(m.WriteRoutineQIR(4), 6);
  EXPECT_EQ(m.Lines.size(), 5u);
  // An index without a routine begin writes nothing.
  EXPECT_EQ(m.WriteRoutineQIR(0), 1);
  // A negative index answers the same as index 0 does, and an index at the end answers the end.
  // Passing each result back in thus walks this list as 0, 1, 4, 6.
  EXPECT_EQ(m.WriteRoutineQIR(-3), 1);
  EXPECT_EQ(m.WriteRoutineQIR(6), 6);
  EXPECT_EQ(m.Lines.size(), 5u);

  // Unlike WriteRoutineQIR, the full text includes the instruction that stands outside any
  // routine.
  const std::string all =
      "  asm 0 \"nop\"\n"
      "routine f\n"
      "  _b:byte := 5:short  ; byte\n"
      "end f\n"
      "routine main\n"
      "  goto L1\n";
  EXPECT_EQ(m.QIRText(), all);

  testsupport::TempDir dir("qir_text");
  std::string path = (dir.path / "unit.qil").string();
  ASSERT_TRUE(m.SaveQIRToFile(path));
  // Opened as binary so that the bytes are compared as written, with no line-end translation on
  // reading.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), all);
  // A missing folder is not created; the save answers false.
  EXPECT_FALSE(m.SaveQIRToFile((dir.path / "no_such_dir" / "x.qil").string()));
}

TEST(QirText, OperandForms) {
  Operands o;
  TIntermObj named;
  named.Name = "_limit";
  named.StorageClass = scConstValue;
  named.TypeCode = otInteger;
  // A constant that has a name prints both, as name=value:type.
  named.SetConstValue(-300);
  EXPECT_EQ(QirOperandText(&named), "_limit=-300:int");
  TIntermObj array;  // a constant aggregate is named, not valued
  array.Name = "_tab";
  array.StorageClass = scConstValue;
  array.TypeCode = otPointer;
  array.Child = o.x;
  EXPECT_EQ(QirOperandText(&array), "_tab:ptr");
  TIntermObj anon;
  EXPECT_EQ(QirOperandText(&anon), "?:none");
  // DisplayName is used when Name is empty; with both empty the text shows "?".
  anon.DisplayName = "shown";
  EXPECT_EQ(QirOperandText(&anon), "shown:none");
  EXPECT_EQ(QirOperandText(nullptr), "nil");
  // 0.1 has no exact binary form, yet it must print as "0.1" and not with a tail of digits.
  auto third = NewFloatConstant(0.1);
  EXPECT_EQ(QirOperandText(third.get()), "0.1:real");
  // Pointers to pointers, and a loop in hand-made descriptors, still print.
  TIntermObj pp, loop;
  pp.TypeCode = otWord;
  // The parents are followed recursively: pp goes through ind, which goes through _p, so the
  // brackets nest twice.
  pp.SetParent(o.ind);
  EXPECT_EQ(QirOperandText(&pp), "[[_p:ptr]:byte]:word");
  // Its own parent, so following the chain would never end. The printer has to cut it off and mark
  // the cut with "..."; the depth at which it does so is left open here.
  loop.SetParent(&loop);
  EXPECT_NE(QirOperandText(&loop).find("..."), std::string::npos);
  EXPECT_EQ(QirTypeName(otVoid), "void");
  // A type code without a name prints as its number.
  EXPECT_EQ(QirTypeName(42), "42");

  // Types recorded by the optimizer before a conversion, and a removed instruction.
  TinstQIR inst;
  inst.Kind = qkRemoved;
  inst.Operator = qoAdd;
  inst.Dest = o.y;
  inst.Src1 = o.x;
  inst.Src2 = o.c5;
  // Extra2 and Extra3 give the types printed in parentheses after Src1 and Src2: the int of _y
  // after _x, and the word of T1 after the constant.
  inst.Extra2 = o.y;
  inst.Extra3 = o.t;
  inst.IntArg = otInteger;
  EXPECT_EQ(QirInstructionText(inst),
            "removed _y:int := _x:byte(int) + 5:short(word)  ; int");
  // The same instruction is changed step by step from here on, so fields set earlier remain. Dest
  // and IntArg are still filled, but a jump prints neither.
  inst.Kind = qkIfGoto;
  inst.Operator = qoEqual;
  inst.Text = "L4";
  EXPECT_EQ(QirInstructionText(inst), "if _x:byte(int) = 5:short(word) goto L4");
  inst.Kind = 0;
  // Pop prints no source operands although both are still set, and a kind without a name shows as
  // its number.
  inst.Operator = qoPop;
  EXPECT_EQ(QirInstructionText(inst), "kind0 _y:int := pop  ; int");
  inst.Kind = qkAssign;
  inst.Operator = qoPush;
  inst.Dest = nullptr;
  // Clearing Extra2 drops the "(int)" after _x. Src2 is still set, but push prints only its first
  // operand.
  inst.Extra2 = nullptr;
  EXPECT_EQ(QirInstructionText(inst), "push _x:byte  ; int");
  // Negation is unary too, so the constant left in Src2 does not appear.
  inst.Operator = qoNegate;
  inst.Dest = o.y;
  EXPECT_EQ(QirInstructionText(inst), "_y:int := -_x:byte  ; int");
  // An operator without a symbol prints as "op" and its number between the operands. Src2 shows
  // again, with the type that Extra3 has held since the start.
  inst.Operator = qoBinary27;
  EXPECT_EQ(QirInstructionText(inst), "_y:int := _x:byte op27 5:short(word)  ; int");
}

}  // namespace
