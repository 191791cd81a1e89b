// Register allocation: low and high registers, values saved across calls, frame slots,
// spills, delay loops and loops, and the whole optimizer run with operand preparation off.
#include <gtest/gtest.h>

#include <algorithm>

#include "optimizer_test_support.h"

using namespace opt_test;

namespace {

TEST(OptimizerAllocation, ValuesThatDoNotOverlapShareARegister) {
  Qir q;
  q.Begin("proc");
  TIntermObj* t1 = q.Temp("T1");
  TIntermObj* t2 = q.Temp("T2");
  q.Op(qoAdd, t1, q.Local("_a"), q.Local("_b"), otByte);
  q.Op(qoAdd, t2, t1, q.Const(1), otByte);
  q.Move(q.Global("g"), t2);
  q.End();
  RunOptimizer(q.m);
  // _a and _b are loaded into two registers that overlap; T1 takes over the register of
  // the last one read, T2 that of T1.
  EXPECT_EQ(q.Body(),
            "  R1:byte := _a:byte  ; byte\n"
            "  R0:byte := _b:byte  ; byte\n"
            "  R0:byte := R1:byte + R0:byte  ; byte\n"
            "  R16:byte := 1:short  ; byte\n"
            "  R0:byte := R0:byte + R16:byte  ; byte\n"
            "  _g:byte := R0:byte  ; byte\n");
  EXPECT_EQ(q.routine->Size, 2);
  EXPECT_EQ(q.routine->FrameExtent, 1) << "the high allocator's mask: R16";
  EXPECT_EQ(q.routine->Locals.size(), 2u) << "no frame slots, no frame area";
}

TEST(OptimizerAllocation, AValueReadAfterACallIsSavedInAFrameSlot) {
  Qir q;
  q.Begin("proc");
  TIntermObj* t1 = q.Temp("T1");
  q.Op(qoAdd, t1, q.Local("_a"), q.Local("_b"), otByte);
  q.m.EmitCall(nullptr, q.Global("f", otRoutine), "");
  q.Op(qoAdd, q.Temp("T2"), t1, q.Const(1), otByte);
  q.Move(q.Global("g"), q.m.Last()->Dest);
  q.Local("_c", otWord);
  q.End();
  RunOptimizer(q.m);
  // The copy lives in the frame after the 4 bytes of locals; every read after the call
  // reloads it.
  EXPECT_EQ(q.Body(),
            "  R1:byte := _a:byte  ; byte\n"
            "  R0:byte := _b:byte  ; byte\n"
            "  R16:byte := R1:byte + R0:byte  ; byte\n"
            "  FLOC_proc+4:byte := R16:byte  ; byte\n"
            "  call _f\n"
            "  R0:byte := FLOC_proc+4:byte  ; byte\n"
            "  R16:byte := 1:short  ; byte\n"
            "  R0:byte := R0:byte + R16:byte  ; byte\n"
            "  _g:byte := R0:byte  ; byte\n");
  EXPECT_EQ(q.routine->Size, 5) << "locals and the slot";
  ASSERT_EQ(q.routine->Locals.size(), 4u);
  const TIntermObj* area = q.routine->Locals.back();
  EXPECT_EQ(area->TypeCode, otArray);
  EXPECT_EQ(area->Size, 1);
  EXPECT_TRUE(area->Name.empty()) << "the compiler names frame areas";
  ASSERT_NE(area->Child, nullptr);
  EXPECT_EQ(area->Child->TypeCode, otByte);
  const TIntermObj* slot = q.m[4]->Dest;
  EXPECT_EQ(slot->DisplayName, "?FLOC_proc+0");
  EXPECT_EQ(slot->ConstValue(), 4) << "the frame offset the code generator addresses";
  EXPECT_EQ(slot->ScopeClass, skLocal);
}

TEST(OptimizerAllocation, LibraryOperandsGoHighAndTheRightOperandOfADivisionFromR20) {
  Qir q;
  q.Begin("proc");
  TIntermObj* t1 = q.Temp("T1");
  q.Op(qoMul, t1, q.Local("_a"), q.Local("_b"), otByte);
  q.m.EmitCall(nullptr, q.Global("f", otRoutine), "");
  q.Op(qoDiv, q.Temp("T2"), q.Global("g"), t1, otByte);
  q.Move(q.Global("g"), q.m.Last()->Dest);
  q.End();
  RunOptimizer(q.m);
  EXPECT_EQ(q.Body(),
            "  R21:byte := _a:byte  ; byte\n"
            "  R16:byte := _b:byte  ; byte\n"
            "  R0:byte := R21:byte * R16:byte  ; byte\n"
            "  FLOC_proc+2:byte := R0:byte  ; byte\n"
            "  call _f\n"
            "  R20:byte := FLOC_proc+2:byte  ; byte\n"
            "  R0:byte := _g:byte  ; byte\n"
            "  R0:byte := R0:byte / R20:byte  ; byte\n"
            "  _g:byte := R0:byte  ; byte\n");
  EXPECT_EQ(t1->ScopeClass, skCallResult) << "the product is a result, in R0";
}

TEST(OptimizerAllocation, AResultStillNeededAfterACallMovesToTheFrameFromR0) {
  // Without the split of live ranges (run pass by pass), the product itself lives across
  // the call: it moves to the frame and takes what the multiplication left in R0.
  Qir q;
  q.Begin("proc");
  TIntermObj* t1 = q.Temp("T1");
  q.Local("_x", otWord);
  q.Op(qoMul, t1, q.Global("a"), q.Global("b"), otByte);
  q.m.EmitCall(nullptr, q.Global("f", otRoutine), "");
  q.Move(q.Global("g"), t1);
  q.End();
  Toptimizer& opt = q.Attach();
  opt.BuildDefUse(0);
  opt.BuildInterference(0);
  opt.AllocateLowRegisters(0);
  opt.AllocateHighRegisters(0);
  opt.SpillOverflow();
  EXPECT_EQ(q.Body(),
            "  FLOC_proc+2:byte := _a:byte * _b:byte  ; byte\n"
            "  FLOC_proc+2:byte := R0:byte  ; byte\n"
            "  call _f\n"
            "  _g:byte := FLOC_proc+2:byte  ; byte\n");
  EXPECT_EQ(t1->ScopeClass, skLocal);
  EXPECT_EQ(q.routine->Size, 3);
}

TEST(OptimizerAllocation, SixteenLiveBytesOverflowIntoASpilledFrameSlot) {
  Qir q;
  q.Begin("proc");
  std::vector<TIntermObj*> t;
  for (int k = 0; k < 16; ++k) {
    t.push_back(q.Temp("T" + std::to_string(k)));
    q.Op(qoAdd, t.back(), q.Local("_l" + std::to_string(k)), q.Const(1), otByte);
  }
  for (int k = 15; k >= 0; --k) q.Move(q.Global("g" + std::to_string(k)), t[size_t(k)]);
  q.End();
  RunOptimizer(q.m);
  // R0..R14 hold fifteen of them (R15 is never given); the first one overflows into the
  // frame and every instruction that touches it is wrapped in PUSH and POP of a free
  // register pair from R16 up (R16 holds the loaded constant: R18).
  EXPECT_EQ(t[0]->DisplayName, "?FLOC_proc+0");
  EXPECT_EQ(t[0]->Name, "FLOC_proc+16");
  EXPECT_EQ(t[0]->ScopeClass, skAbsolute);
  for (int k = 1; k < 16; ++k) EXPECT_EQ(t[size_t(k)]->Name, "R" + std::to_string(15 - k)) << k;
  const std::string body = q.Body();
  EXPECT_NE(body.find("  push R18:byte  ; byte\n"
                      "  R18:byte := R0:byte + R16:byte  ; byte\n"
                      "  FLOC_proc+16:byte := R18:byte  ; byte\n"
                      "  R18:byte := pop  ; byte\n"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("  push R16:byte  ; byte\n"
                      "  R16:byte := FLOC_proc+16:byte  ; byte\n"
                      "  _g0:byte := R16:byte  ; byte\n"
                      "  R16:byte := pop  ; byte\n"),
            std::string::npos)
      << body;
  EXPECT_EQ(q.routine->Size, 17);
}

TEST(OptimizerAllocation, ADelayLoopsRegistersHoldNoLiveValue) {
  Qir q;
  q.Begin("proc");
  TIntermObj* t1 = q.Temp("T1", otWord);
  q.Op(qoAddr, t1, q.Global("a"), nullptr, otWord);  // an address: a high register
  q.m.EmitAsm("LDI\tR16, 10", 69);
  q.m.EmitLabel("D1");
  q.m.EmitAsm("DEC R16", 1);
  q.m.EmitAsm("BRNE D1", 1);
  q.Move(q.Global("g", otWord), t1);
  q.End();
  RunOptimizer(q.m);
  // R16 would be its register; the loop counts R16 down, so the address waits in the
  // frame and is brought back into a saved register where it is read.
  EXPECT_EQ(q.Body(),
            "  push R16:word  ; byte\n"
            "  R16:word := addr _a:byte  ; word\n"
            "  FLOC_proc+0:word := R16:word  ; byte\n"
            "  R16:word := pop  ; byte\n"
            "  asm 69 \"LDI\tR16, 10\"\n"
            "D1:\n"
            "  asm 1 \"DEC R16\"\n"
            "  asm 1 \"BRNE D1\"\n"
            "  push R16:word  ; byte\n"
            "  R16:word := FLOC_proc+0:word  ; byte\n"
            "  _g:word := R16:word  ; word\n"
            "  R16:word := pop  ; byte\n");

  // A loop on R18 leaves a value in R16:R17 where it is.
  Qir r;
  r.Begin("proc");
  TIntermObj* u1 = r.Temp("T1", otWord);
  r.Op(qoAddr, u1, r.Global("a"), nullptr, otWord);
  r.m.EmitAsm("LDI R18, 10", 1);
  r.Move(r.Global("g", otWord), u1);
  r.End();
  RunOptimizer(r.m);
  EXPECT_EQ(u1->Name, "R16");
}

TEST(OptimizerAllocation, AValueReadAtTheTopOfALoopKeepsItsRegisterThroughTheLoop) {
  Qir q;
  q.Begin("proc");
  TIntermObj* t1 = q.Temp("T1");
  TIntermObj* g = q.Global("g");
  q.Op(qoAdd, t1, q.Global("a"), q.Const(1), otByte);
  q.m.EmitLabel("L");
  q.Op(qoAdd, q.Temp("T2"), t1, q.Global("b"), otByte);  // the last read, in order
  q.Move(g, q.m.Last()->Dest);
  q.Op(qoAdd, q.Temp("T3"), q.Global("c"), q.Const(1), otByte);
  q.Move(q.Global("h"), q.m.Last()->Dest);
  q.m.EmitIfGoto(g, q.Const(10), "L", qoLess);  // ... but the loop reads it again
  q.End();
  RunOptimizer(q.m);
  ASSERT_EQ(t1->Name.rfind("R", 0), 0u);
  bool inLoop = false;
  for (int i = 0; i < q.m.Count(); ++i) {
    const TinstQIR& inst = *q.m[i];
    if (inst.Kind == qkLabel && inst.Text == "L") inLoop = true;
    if (inLoop && inst.Kind == qkAssign && inst.Dest) {
      EXPECT_NE(inst.Dest->Name, t1->Name) << "written in the loop: " << QirInstructionText(inst);
    }
  }
}

TEST(OptimizerAllocation, WithoutOperandPreparationNothingIsLoaded) {
  Qir q;
  q.Begin("proc");
  TIntermObj* t1 = q.Temp("T1");
  q.Op(qoAdd, t1, q.Local("_a"), q.Local("_b"), otByte);
  q.Op(qoMul, q.Temp("T2"), t1, q.Const(3), otByte);
  q.Move(q.Global("g"), q.m.Last()->Dest);
  q.Move(q.Global("h"), q.Const(7));
  q.End();
  OptimizerOf(q.m).PrepareOperandsSetting = false;
  RunOptimizer(q.m);
  EXPECT_EQ(q.Body(),
            "  R16:byte := _a:byte + _b:byte  ; byte\n"
            "  R0:byte := R16:byte * 3:short  ; byte\n"
            "  _g:byte := R0:byte  ; byte\n"
            "  _h:byte := 7:short  ; byte\n");
}

TEST(OptimizerAllocation, ArraysAndRecordsGetFrameSlots) {
  Qir q;
  q.Begin("proc");
  TIntermObj* buffer = q.Temp("T1", otArray);
  buffer->Size = 6;
  TIntermObj* point = q.Temp("T2", otRecord);
  point->Size = 4;
  // Volatile sources: no copy may stand in for the temporaries.
  q.Op(qoMove, buffer, q.Volatile(q.Global("src", otArray)), nullptr, otArray);
  q.Op(qoMove, point, q.Volatile(q.Global("where", otRecord)), nullptr, otRecord);
  q.Op(qoMove, q.Global("dst", otArray), buffer, nullptr, otArray);
  q.Op(qoMove, q.Global("here", otRecord), point, nullptr, otRecord);
  q.End();
  RunOptimizer(q.m);
  EXPECT_EQ(buffer->ScopeClass, skAbsolute);
  EXPECT_EQ(point->ScopeClass, skAbsolute);
  EXPECT_EQ(buffer->Name.rfind("FLOC_proc+", 0), 0u) << buffer->Name;
  EXPECT_EQ(point->Name.rfind("FLOC_proc+", 0), 0u) << point->Name;
  EXPECT_NE(buffer->ConstValue(), point->ConstValue()) << "both are live at once";
  EXPECT_EQ(q.routine->Size, 10);
}

TEST(OptimizerAllocation, EveryRegisterOperandIsNamedAfterARun) {
  // Whatever the optimizer leaves for the code generator names a register, a frame slot
  // or the X pair: no temporary keeps the name the parser or the optimizer gave it.
  Qir q;
  q.Begin("proc");
  TIntermObj* p = q.Global("p", otPointer);
  TIntermObj* t1 = q.Temp("T1");
  TIntermObj* t2 = q.Temp("T2", otWord);
  TIntermObj* t3 = q.Temp("T3", otLongint);
  q.m.EmitDeref(t1, q.At(p));
  q.Op(qoMul, t2, t1, q.Global("w", otWord), otWord);
  q.Op(qoTypeCast, t3, t2, nullptr, otReal);
  q.m.EmitCall(nullptr, q.Global("f", otRoutine), "");
  q.Op(qoAdd, q.Temp("T4", otLongint), t3, t3, otLongint);
  q.Move(q.At(p, otLongint), q.m.Last()->Dest);
  q.m.EmitIfGoto(t1, q.Const(3), "L", qoGreater);
  q.Op(qoSub, q.Temp("T5"), t1, q.Global("a"), otByte);
  q.Move(q.Global("a"), q.m.Last()->Dest);
  q.m.EmitLabel("L");
  q.End();
  RunOptimizer(q.m);
  for (int i = 0; i < q.m.Count(); ++i) {
    const TinstQIR& inst = *q.m[i];
    for (const TIntermObj* d : {inst.Dest, inst.Src1, inst.Src2}) {
      if (!d) continue;
      const TIntermObj* v = d->Parent() ? d->Parent() : d;
      if (v->ScopeClass == skTemporary || v->ScopeClass == skCallResult) {
        EXPECT_EQ(v->Name[0], 'R') << QirInstructionText(inst);
      }
      if (v->ScopeClass == skAbsolute && v->Address < 0) {
        EXPECT_EQ(v->Name.rfind("FLOC_", 0), 0u) << QirInstructionText(inst);
      }
    }
  }
}

}  // namespace
