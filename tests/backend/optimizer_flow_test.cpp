// Routines, basic blocks, unreachable code, jumps to the next label, dead code, dead first
// definitions, constant conditions and boolean jump threading.
#include <gtest/gtest.h>

#include "optimizer_test_support.h"

using namespace opt_test;

namespace {

// Renders the routine's blocks as "First-Last " pairs in list order, both ends being inclusive
// instruction indices. Each pair carries a trailing space, so expected strings end in one, and a
// routine without blocks gives an empty string. The index into RoutineList is not checked, so a
// test must assert the list's size first.
std::string BlockText(const Toptimizer& opt, int routine) {
  std::string out;
  for (const auto& b : opt.RoutineList[size_t(routine)]->Blocks)
    out += std::to_string(b->First) + "-" + std::to_string(b->Last) + " ";
  return out;
}

TEST(OptimizerBlocks, RoutinesAndTheirBlocks) {
  Qir q;
  TIntermObj* x = q.Global("x");
  q.m.EmitLabel("outside");                 // 0: not in a routine
  q.Begin("a");                             // 1
  q.Move(x, q.Const(1));                    // 2
  q.m.EmitCall(nullptr, q.Global("f", otRoutine), "");  // 3: a call does not end a block
  q.Move(x, q.Const(2));                    // 4
  q.m.EmitIfGoto(x, q.Const(1), "L1", qoEqual);  // 5
  q.Move(x, q.Const(3));                    // 6
  q.m.EmitLabel("L1");                      // 7
  q.m.EmitReturn(nullptr);                  // 8
  q.Move(x, q.Const(4));                    // 9
  q.End();                                  // 10
  // The begin at 12 arrives before any end, so index 11 opens nothing: the list must hold two
  // routines, not three, and the second must start at 12.
  q.m.EmitRoutineBegin(q.Global("lost", otRoutine));  // 11: a begin without an end...
  q.Begin("b");                             // 12
  q.End();                                  // 13: ...and an empty routine
  Toptimizer& opt = q.Attach();
  ASSERT_EQ(opt.RoutineList.size(), 2u);
  EXPECT_EQ(opt.RoutineList[0]->BeginIndex, 1);
  EXPECT_EQ(opt.RoutineList[0]->EndIndex, 10);
  EXPECT_EQ(opt.RoutineList[1]->BeginIndex, 12);
  EXPECT_EQ(opt.RoutineList[1]->EndIndex, 13);
  // The begin at 1 and the end at 10 belong to no block. The conditional jump closes 2-5, the
  // label at 7 opens a block although 6 falls into it, and the return at 8 closes 7-8, which
  // leaves 9 alone.
  EXPECT_EQ(BlockText(opt, 0), "2-5 6-6 7-8 9-9 ");
  EXPECT_EQ(BlockText(opt, 1), "");
}

// Reachability follows jump targets and fall-through from the routine's start. The goto reaches
// ahead, the conditional jump there reaches Back, and Back falls into Dead, so those stay. What
// lies between the goto and ahead goes, the call and the label Unused included.
TEST(OptimizerBlocks, UnreachableBlocksGoWithEverythingInThem) {
  Qir q;
  q.Begin();
  TIntermObj* x = q.Global("x");
  q.m.EmitGoto("Ahead");
  q.Move(x, q.Const(1));            // after a goto, no label: never reached
  q.m.EmitCall(nullptr, q.Global("f", otRoutine), "");
  q.m.EmitLabel("Unused");          // nothing jumps here, nothing falls through
  q.Move(x, q.Const(2));
  q.m.EmitLabel("ahead");           // the jump names it in another case
  q.m.EmitIfGoto(x, q.Const(0), "Back", qoEqual);
  q.m.EmitReturn(nullptr);
  q.m.EmitLabel("Back");
  q.Move(x, q.Const(3));
  q.m.EmitLabel("Dead");
  q.m.EmitGoto("Nowhere");          // a target that labels no block
  q.End();
  Toptimizer& opt = q.Attach();
  opt.RemoveUnreachableBlocks(0);
  EXPECT_EQ(q.Body(),
            "  goto Ahead\n"
            "ahead:\n"
            "  if _x:byte = 0:short goto Back\n"
            "  return\n"
            "Back:\n"
            "  _x:byte := 3:short  ; byte\n"
            "Dead:\n"
            "  goto Nowhere\n");
}

// Only the label directly after a goto counts, compared without regard to case, so l1 matches L1.
// The goto L3 stays although just the label L2 separates it from its target: the pass does not
// look past another label.
TEST(OptimizerBlocks, AGotoToTheNextLabelGoesTheLabelStays) {
  Qir q;
  q.Begin();
  q.m.EmitGoto("l1");
  q.m.EmitLabel("L1");
  q.m.EmitGoto("L3");
  q.m.EmitLabel("L2");
  q.m.EmitLabel("L3");
  q.End();
  q.Attach().RemoveJumpsToNextLabel(0);
  EXPECT_EQ(q.Body(), "L1:\n  goto L3\nL2:\nL3:\n");
}

// ---------------------------------------------------------------------------------------
// Dead code.

TEST(OptimizerDeadCode, UnreadTemporariesAndLocalsGoAndAreMarked) {
  Qir q;
  q.Begin();
  TIntermObj* t = q.Temp("T1", otWord);
  TIntermObj* local = q.Local("_l", otInteger);
  TIntermObj* usedLocal = q.Local("_u");
  TIntermObj* g = q.Global("g");
  q.Op(qoAdd, t, g, q.Const(1), otWord);
  // Removing this copy takes away the only reader of T1, so the add above has to go as a
  // consequence; a single check against the original uses would leave it behind.
  q.Move(local, t);                 // local read by nobody: dead, and so is T1
  q.Move(usedLocal, q.Const(7));
  q.Op(qoAdd, q.Temp("T2"), usedLocal, q.Const(1), otByte);
  q.Move(g, q.m.Last()->Dest);      // read into a global: all of it lives
  q.End();
  q.Attach().DeadCodeElimination(0);
  EXPECT_EQ(q.Body(),
            "  _u:byte := 7:short  ; byte\n"
            "  T2:byte := _u:byte + 1:short  ; byte\n"
            "  _g:byte := T2:byte  ; byte\n");
  EXPECT_EQ(t->TypeCode, otNone);
  EXPECT_EQ(t->ConstValue(), otWord) << "the former type code is kept";
  EXPECT_EQ(local->TypeCode, otNone);
  EXPECT_EQ(local->ConstValue(), otInteger);
  EXPECT_EQ(usedLocal->TypeCode, otByte);
}

TEST(OptimizerDeadCode, WhatOutlivesTheRoutineOrActsStays) {
  Qir q;
  q.Begin();
  TIntermObj* result = q.Local("result");
  // A local that nothing reads would otherwise be dead; being the routine's ResultOperand is what
  // makes the store to it below count.
  q.routine->ResultOperand = result;
  TIntermObj* device = q.Var("PORTB", otByte, skAbsolute);
  device->Address = 0x38;
  TIntermObj* reg = q.Volatile(q.Global("UDR"));
  TIntermObj* dummy = q.Local("dummy");
  TIntermObj* popped = q.Temp("T9");
  TIntermObj* p = q.Local("p", otPointer);
  q.Move(q.Global("g"), q.Const(1));
  q.Move(q.Param("FARG_proc"), q.Const(2));
  q.Move(q.Var("R", otByte, skCallResult), q.Const(3));
  q.Move(q.Volatile(q.Local("v")), q.Const(4));
  q.Move(result, q.Const(5));      // the function's exit returns it
  q.Move(device, q.Const(6));      // a register at a fixed address
  q.Move(dummy, reg);              // reading the register has an effect of its own
  q.Op(qoPush, nullptr, q.Const(8), nullptr, otByte);
  // T9 has no reader, yet the pop must stay: without it the byte pushed before would remain on the
  // stack.
  q.Op(qoPop, popped, nullptr, nullptr, otByte);
  q.Op(qoAddr, p, q.Local("buf"), nullptr, otWord);  // p is read through below
  // p appears here only as the address of a destination. That is still a read of p, so the qoAddr
  // that sets it has to live.
  q.Move(q.At(p), q.Const(9));
  const std::string before = q.Body();
  q.Attach().DeadCodeElimination(0);
  q.End();
  EXPECT_EQ(q.Body(), before);
  EXPECT_EQ(popped->TypeCode, otByte);
}

// No temporary here ends up in a variable. T1 is read by a conditional jump, T3 as the address of
// an indirect call, T2 by the copy to T4, and T4 by the return. A pass that looked only at stores
// to variables would delete code that is still needed.
TEST(OptimizerDeadCode, ReadsThroughCallsJumpsAndReturnsKeepTheirSources) {
  Qir q;
  q.Begin();
  TIntermObj* t1 = q.Temp("T1");
  TIntermObj* t2 = q.Temp("T2");
  TIntermObj* t3 = q.Temp("T3", otPointer);
  TIntermObj* t4 = q.Temp("T4");
  q.Op(qoAdd, t1, q.Global("a"), q.Const(1), otByte);
  q.m.EmitIfGoto(t1, q.Const(3), "L", qoLess);
  q.Move(t3, q.Global("fp", otPointer));
  TinstQIR* call = q.m.EmitCall(nullptr, q.At(t3, otRoutine), "");
  (void)call;
  q.Move(t2, q.Const(2));
  q.Move(t4, t2);
  q.m.EmitReturn(t4);
  q.m.EmitLabel("L");
  q.End();
  const std::string before = q.Body();
  q.Attach().DeadCodeElimination(0);
  EXPECT_EQ(q.Body(), before);
}

// ---------------------------------------------------------------------------------------
// Def-use: a dead first definition, constant conditions, fused comparisons.

TEST(OptimizerDefUse, ATemporaryAssignedTwiceLosesTheFirstAssignment) {
  Qir q;
  q.Begin();
  TIntermObj* t = q.Temp("T1");
  TIntermObj* u = q.Temp("T2");
  TIntermObj* g = q.Global("g");
  q.Move(t, q.Global("a"));
  q.Move(t, q.Global("b"));         // nothing read T1 in between: the first goes
  q.Move(g, t);
  q.Move(u, q.Global("a"));
  // The path to L leaves with the first value of T2 in place, so that assignment cannot be dropped
  // the way the first one of T1 is.
  q.m.EmitIfGoto(g, q.Const(0), "L", qoEqual);
  q.m.EmitLabel("M");
  q.Move(u, q.Global("b"));         // a jump lies between: both stay
  q.Move(g, u);
  q.m.EmitLabel("L");
  q.End();
  Toptimizer& opt = q.Attach();
  opt.BuildDefUse(0);
  EXPECT_TRUE(opt.MultiDefined.count(u));
  EXPECT_FALSE(opt.MultiDefined.count(t));
  ASSERT_NE(opt.FindRecord(t), nullptr);
  // These are positions before deletion: the first assignment, at 1, is still in the list until
  // ApplyDeleteList runs, so the second is at 2 and its read at 3.
  EXPECT_EQ(opt.FindRecord(t)->DefIndex, 2);
  EXPECT_EQ(opt.FindRecord(t)->UseIndices, std::vector<int>{3});
  opt.ApplyDeleteList();
  EXPECT_EQ(q.Body(),
            "  T1:byte := _b:byte  ; byte\n"
            "  _g:byte := T1:byte  ; byte\n"
            "  T2:byte := _a:byte  ; byte\n"
            "  if _g:byte = 0:short goto L\n"
            "M:\n"
            "  T2:byte := _b:byte  ; byte\n"
            "  _g:byte := T2:byte  ; byte\n"
            "L:\n");
}

TEST(OptimizerDefUse, ClobberingOperationsMakeResults) {
  Qir q;
  q.Begin();
  TIntermObj* t = q.Temp("T1");
  TIntermObj* g = q.Global("g");
  q.Op(qoMul, t, q.Global("a"), q.Global("b"), otByte);
  q.Op(qoMul, g, q.Global("a"), q.Global("b"), otByte);  // a variable stays a variable
  q.Move(g, t);
  q.m.EmitCall(nullptr, q.Global("f", otRoutine), "");
  q.m.EmitAsm("rcall somewhere", 1);
  q.m.EmitAsm("ldi r16, 5", 1);
  q.End();
  Toptimizer& opt = q.Attach();
  opt.BuildDefUse(0);
  EXPECT_EQ(t->ScopeClass, skCallResult);
  EXPECT_EQ(g->ScopeClass, skGlobal);
  // Both multiplications count as clobbering, as do the call and the assembler line holding an
  // rcall. The ldi at 6 is not in this list: it changes one named register and is recorded
  // separately with a mask, in which bit 16 stands for r16.
  EXPECT_EQ(opt.ClobberPositions, (std::vector<int>{1, 2, 4, 5}));
  ASSERT_EQ(opt.AsmClobbers.size(), 1u);
  EXPECT_EQ(opt.AsmClobbers[0], std::make_pair(6, uint32_t(1) << 16));
}

TEST(OptimizerConditions, ConstantJumpsBecomeGotosOrVanish) {
  Qir q;
  q.Begin();
  q.m.EmitIfTrueGoto(q.Const(0), "A");    // never taken
  // Truth means nonzero, not equal to 1, so 3 turns this into a plain goto.
  q.m.EmitIfTrueGoto(q.Const(3), "B");    // always taken
  q.m.EmitLabel("C");
  q.m.EmitIfNotGoto(q.Const(0), "D");     // always taken
  q.m.EmitLabel("E");
  q.m.EmitIfNotGoto(q.Const(1), "F");     // never taken
  q.m.EmitLabel("A");
  q.m.EmitLabel("B");
  q.m.EmitLabel("D");
  q.m.EmitLabel("F");
  q.End();
  Toptimizer& opt = q.Attach();
  opt.BuildDefUse(0);
  opt.FoldConstantConditions(0);
  opt.ApplyDeleteList();
  EXPECT_EQ(q.Body(), "  goto B\nC:\n  goto D\nE:\nA:\nB:\nD:\nF:\n");
}

TEST(OptimizerConditions, AComparisonReadOnlyByItsJumpMovesIntoTheJump) {
  Qir q;
  q.Begin();
  TIntermObj* a = q.Global("a");
  TIntermObj* b = q.Global("b");
  q.Op(qoLess, q.Temp("T1"), a, b, otByte);
  q.m.EmitIfNotGoto(q.m.Last()->Dest, "L1");       // jump when false: inverted
  q.Op(qoEqual, q.Temp("T2"), a, b, otByte);
  q.m.EmitIfTrueGoto(q.m.Last()->Dest, "L2");
  q.Op(qoLogicalNot, q.Temp("T3"), a, nullptr, otByte);
  q.m.EmitIfNotGoto(q.m.Last()->Dest, "L3");       // not a, jump when false: jump when a
  TIntermObj* t4 = q.Temp("T4");
  q.Op(qoLess, t4, a, b, otByte);
  // Moving a < b down into the jump would compare the new a, 0, with b instead of the old one, so
  // T4 has to be computed before this store and kept.
  q.Move(a, q.Const(0));                           // a changes before the jump
  q.m.EmitIfTrueGoto(t4, "L4");
  q.m.EmitLabel("L1");
  q.m.EmitLabel("L2");
  q.m.EmitLabel("L3");
  q.m.EmitLabel("L4");
  q.End();
  Toptimizer& opt = q.Attach();
  opt.BuildDefUse(0);
  opt.FoldConstantConditions(0);
  // The fold runs twice before the delete list is applied. The second run must leave the jumps
  // rewritten by the first as they are, neither inverted again nor lost.
  opt.FoldConstantConditions(0);
  opt.ApplyDeleteList();
  EXPECT_EQ(q.Body(),
            "  if _a:byte >= _b:byte goto L1\n"
            "  if _a:byte = _b:byte goto L2\n"
            "  if _a:byte goto L3\n"
            "  T4:byte := _a:byte < _b:byte  ; byte\n"
            "  _a:byte := 0:short  ; byte\n"
            "  if T4:byte goto L4\n"
            "L1:\nL2:\nL3:\nL4:\n");
}

TEST(OptimizerConditions, BooleanMarkersThreadTheirJumps) {
  // if (a < b) as a value: t := 0, goto E, T: t := 1, E:, marker, if t goto L.
  Qir q;
  q.Begin();
  TIntermObj* t = q.Temp("T1");
  q.m.EmitIfGoto(q.Global("a"), q.Global("b"), "T", qoLess);  // v-6
  q.Move(t, q.Const(0));          // v-5
  q.m.EmitGoto("E");              // v-4
  q.m.EmitLabel("T");             // v-3
  q.Move(t, q.Const(1));          // v-2
  q.m.EmitLabel("E");             // v-1
  q.m.EmitBoolMarker();           // v = 7
  q.m.EmitIfTrueGoto(t, "L");     // J
  q.Move(q.Global("g"), q.Const(2));
  q.m.EmitLabel("L");
  q.End();
  Toptimizer& opt = q.Attach();
  // With a < b, t would be 1 and the jump to L taken, so the comparison now jumps to L directly.
  // Otherwise t would be 0 and control would pass the jump, so it goes to a new label right behind
  // it, named after the marker's index 7 and the target L. The goto to the very next label
  // remains; it has the form that RemoveJumpsToNextLabel deletes.
  opt.ThreadBooleanJumps(0);
  opt.ApplyDeleteList();
  EXPECT_EQ(q.Body(),
            "  if _a:byte < _b:byte goto L\n"
            "  goto L7_ex_L\n"
            "L7_ex_L:\n"
            "  _g:byte := 2:short  ; byte\n"
            "L:\n");
}

}  // namespace
