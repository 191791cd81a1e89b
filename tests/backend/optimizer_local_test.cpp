// Copy propagation and redundant expressions inside one block.
#include <gtest/gtest.h>

#include "optimizer_test_support.h"

using namespace opt_test;

namespace {

TEST(OptimizerCopies, UsesReadTheOriginalUntilEitherSideChanges) {
  Qir q;
  q.Begin();
  TIntermObj* a = q.Global("a");
  TIntermObj* b = q.Global("b");
  TIntermObj* x = q.Global("x");
  TIntermObj* y = q.Global("y");
  q.Move(a, x);
  q.Move(b, x);
  q.Op(qoAdd, q.Temp("T1"), b, q.Const(1), otByte);
  q.Move(x, y);
  q.Op(qoAdd, q.Temp("T2"), b, q.Const(1), otByte);
  q.Op(qoAdd, q.Temp("T3"), a, x, otByte);
  q.End();
  q.Attach().CopyPropagation(0);
  EXPECT_EQ(q.Body(),
            "  _a:byte := _x:byte  ; byte\n"
            "  _b:byte := _x:byte  ; byte\n"
            "  T1:byte := _x:byte + 1:short  ; byte\n"
            "  _x:byte := _y:byte  ; byte\n"
            "  T2:byte := _b:byte + 1:short  ; byte\n"
            "  T3:byte := _a:byte + _y:byte  ; byte\n");
}

TEST(OptimizerCopies, ANarrowerCopyReadsTheWiderSourceThroughItsOwnType) {
  Qir q;
  q.Begin();
  TIntermObj* w = q.Global("w", otWord);
  TIntermObj* b = q.Global("b");
  TIntermObj* b2 = q.Global("b2");
  TIntermObj* w2 = q.Global("w2", otWord);
  q.Move(b, w);   // truncation: b may stand for w seen as a byte
  q.Move(w2, b);  // widening: w2 may not stand for b
  q.Op(qoAdd, q.Temp("T1"), b, q.Const(1), otByte);
  q.Op(qoAdd, q.Temp("T2", otWord), w2, q.Const(1), otWord);
  q.Move(b2, b);
  q.End();
  q.Attach().CopyPropagation(0);
  EXPECT_EQ(q.Body(),
            "  _b:byte := _w:word  ; byte\n"
            "  _w2:word := _w:word(byte)  ; word\n"
            "  T1:byte := _w:word(byte) + 1:short  ; byte\n"
            "  T2:word := _w2:word + 1:short  ; word\n"
            "  _b2:byte := _w:word(byte)  ; byte\n");
}

TEST(OptimizerCopies, VolatilesMemoryReadsAndBlockEndsAreNotCopied) {
  Qir q;
  q.Begin();
  TIntermObj* v = q.Volatile(q.Global("v"));
  TIntermObj* x = q.Global("x");
  TIntermObj* y = q.Global("y");
  TIntermObj* p = q.Global("p", otPointer);
  q.Move(x, v);      // a volatile source
  q.Move(v, y);      // a volatile destination
  q.Move(y, q.At(p));  // memory: p or an alias of it may change
  q.Move(p, q.Global("p2", otPointer));
  q.Op(qoAdd, q.Temp("T1"), x, v, otByte);
  q.Op(qoAdd, q.Temp("T2"), y, q.Const(1), otByte);
  q.Move(x, y);
  q.m.EmitCall(nullptr, q.Global("f", otRoutine), "");
  q.Op(qoAdd, q.Temp("T3"), x, q.Const(1), otByte);
  q.Move(x, y);
  q.m.EmitLabel("L");
  q.Op(qoAdd, q.Temp("T4"), x, q.Const(1), otByte);
  q.End();
  q.Attach().CopyPropagation(0);
  EXPECT_EQ(q.Body(),
            "  _x:byte := _v:byte  ; byte\n"
            "  _v:byte := _y:byte  ; byte\n"
            "  _y:byte := [_p:ptr]:byte  ; byte\n"
            "  _p:ptr := _p2:ptr  ; ptr\n"
            "  T1:byte := _x:byte + _v:byte  ; byte\n"
            "  T2:byte := _y:byte + 1:short  ; byte\n"
            "  _x:byte := _y:byte  ; byte\n"
            "  call _f\n"
            "  T3:byte := _x:byte + 1:short  ; byte\n"
            "  _x:byte := _y:byte  ; byte\n"
            "L:\n"
            "  T4:byte := _x:byte + 1:short  ; byte\n");
}

// A word and its high byte declared absolute on overlapping addresses: a store to either
// ends the copies of the other; a variable right after them keeps its copy.
TEST(OptimizerCopies, AStoreEndsTheCopiesOfEveryVariableSharingItsBytes) {
  Qir q;
  q.Begin();
  TIntermObj* w = q.Absolute("w", otWord, 0x100);
  TIntermObj* hi = q.Absolute("hi", otByte, 0x101);
  TIntermObj* next = q.Absolute("next", otByte, 0x102);
  TIntermObj* x = q.Global("x", otWord);
  TIntermObj* b = q.Global("b");
  TIntermObj* c = q.Global("c");
  q.Move(x, w);
  q.Move(b, hi);
  q.Move(c, next);
  q.Move(hi, q.Global("z"));                                 // changes w
  q.Op(qoAdd, q.Temp("T1", otWord), x, q.Const(1), otWord);  // x still holds the old w
  q.Op(qoAdd, q.Temp("T2"), c, q.Const(1), otByte);
  q.Move(w, q.Global("v", otWord));                          // changes hi
  q.Op(qoAdd, q.Temp("T3"), b, q.Const(1), otByte);
  q.End();
  q.Attach().CopyPropagation(0);
  EXPECT_EQ(q.Body(),
            "  _x:word := _w:word  ; word\n"
            "  _b:byte := _hi:byte  ; byte\n"
            "  _c:byte := _next:byte  ; byte\n"
            "  _hi:byte := _z:byte  ; byte\n"
            "  T1:word := _x:word + 1:short  ; word\n"
            "  T2:byte := _next:byte + 1:short  ; byte\n"
            "  _w:word := _v:word  ; word\n"
            "  T3:byte := _b:byte + 1:short  ; byte\n");
}

TEST(OptimizerCopies, PointersAreReplacedWithoutChangingSharedOperands) {
  Qir q;
  q.Begin();
  TIntermObj* p = q.Global("p", otPointer);
  TIntermObj* p2 = q.Global("p2", otPointer);
  TIntermObj* at = q.At(p);
  q.Move(p, p2);
  TinstQIR* deref = q.m.EmitDeref(q.Temp("T1"), at);
  q.Move(at, q.Const(5));
  q.End();
  q.Attach().CopyPropagation(0);
  EXPECT_EQ(q.Body(),
            "  _p:ptr := _p2:ptr  ; ptr\n"
            "  T1:byte := [_p2:ptr]:byte  ; byte\n"
            "  [_p2:ptr]:byte := 5:short  ; byte\n");
  EXPECT_EQ(deref->Src1, p2);
  EXPECT_EQ(deref->Extra->Parent(), p2);
  EXPECT_EQ(at->Parent(), p) << "the operand the parser made is left as it was";
}

// ---------------------------------------------------------------------------------------
// Redundant expressions.

TEST(OptimizerRedundant, ASecondComputationReadsTheFirstResult) {
  Qir q;
  q.Begin();
  TIntermObj* a = q.Global("a");
  TIntermObj* b = q.Global("b");
  q.Op(qoAdd, q.Temp("T1"), a, b, otByte);
  q.Op(qoAdd, q.Temp("T2"), a, b, otByte);
  q.Op(qoAdd, q.Temp("T3"), b, a, otByte);  // commutative, crosswise
  q.Op(qoSub, q.Temp("T4"), a, b, otByte);
  q.Op(qoSub, q.Temp("T5"), b, a, otByte);  // not commutative
  q.Op(qoAdd, q.Temp("T6"), a, b, otWord);  // another width: another result
  q.Op(qoNot, q.Temp("T7"), a, nullptr, otByte);
  q.Op(qoNot, q.Temp("T8"), a, nullptr, otByte);
  q.m.EmitIfGoto(a, b, "L", qoLess);
  q.End();
  // The comparison in the jump is only found once computed before.
  TinstQIR* less = q.m.Insert(q.m.Count() - 2, std::make_unique<TinstQIR>());
  less->Kind = qkAssign;
  less->Operator = qoLess;
  less->Dest = q.Temp("T9");
  less->Src1 = a;
  less->Src2 = b;
  q.Attach().RedundantExpressions(0);
  EXPECT_EQ(q.Body(),
            "  T1:byte := _a:byte + _b:byte  ; byte\n"
            "  T2:byte := T1:byte  ; byte\n"
            "  T3:byte := T1:byte  ; byte\n"
            "  T4:byte := _a:byte - _b:byte  ; byte\n"
            "  T5:byte := _b:byte - _a:byte  ; byte\n"
            "  T6:byte := _a:byte + _b:byte  ; word\n"
            "  T7:byte := not _a:byte  ; byte\n"
            "  T8:byte := T7:byte  ; byte\n"
            "  T9:byte := _a:byte < _b:byte  ; byte\n"
            "  if T9:byte goto L\n");
}

TEST(OptimizerRedundant, AWrittenOperandOrResultEndsTheEntry) {
  Qir q;
  q.Begin();
  TIntermObj* a = q.Global("a");
  TIntermObj* b = q.Global("b");
  TIntermObj* t2 = q.Temp("T2");
  q.Op(qoAdd, q.Temp("T1"), a, b, otByte);
  q.Move(a, q.Const(5));
  q.Op(qoAdd, t2, a, b, otByte);            // a changed: computed again
  q.Op(qoAdd, t2, t2, q.Const(1), otByte);  // the result changed (and reads itself)
  q.Op(qoAdd, q.Temp("T3"), a, b, otByte);  // T2 no longer holds a + b
  q.Op(qoAdd, q.Temp("T4"), t2, q.Const(1), otByte);  // T2 + 1 was never a stored value
  q.End();
  q.Attach().RedundantExpressions(0);
  EXPECT_EQ(q.Body(),
            "  T1:byte := _a:byte + _b:byte  ; byte\n"
            "  _a:byte := 5:short  ; byte\n"
            "  T2:byte := _a:byte + _b:byte  ; byte\n"
            "  T2:byte := T2:byte + 1:short  ; byte\n"
            "  T3:byte := _a:byte + _b:byte  ; byte\n"
            "  T4:byte := T2:byte + 1:short  ; byte\n");
}

// A store to a variable that shares bytes with an operand or with a stored result of an
// entry ends the entry, as a store to the variable itself does.
TEST(OptimizerRedundant, AStoreToSharedBytesEndsTheEntry) {
  Qir q;
  q.Begin();
  TIntermObj* w = q.Absolute("w", otWord, 0x100);
  TIntermObj* lo = q.Absolute("lo", otByte, 0x100);
  TIntermObj* hi = q.Absolute("hi", otByte, 0x101);
  TIntermObj* next = q.Absolute("next", otByte, 0x102);
  TIntermObj* a = q.Global("a");
  TIntermObj* b = q.Global("b");
  TIntermObj* one = q.Const(1);
  q.Op(qoAdd, q.Temp("T1", otWord), w, one, otWord);
  q.Op(qoAdd, lo, a, b, otByte);                      // a + b stored into lo
  q.Op(qoAdd, q.Temp("T2"), next, one, otByte);
  q.Move(hi, q.Const(0));
  q.Op(qoAdd, q.Temp("T3", otWord), w, one, otWord);  // w changed
  q.Op(qoAdd, q.Temp("T4"), next, one, otByte);       // next did not
  q.Op(qoAdd, q.Temp("T5"), a, b, otByte);            // lo still holds a + b
  q.Move(w, q.Const(0));
  q.Op(qoAdd, q.Temp("T6"), a, b, otByte);            // lo was overwritten
  q.End();
  q.Attach().RedundantExpressions(0);
  EXPECT_EQ(q.Body(),
            "  T1:word := _w:word + 1:short  ; word\n"
            "  _lo:byte := _a:byte + _b:byte  ; byte\n"
            "  T2:byte := _next:byte + 1:short  ; byte\n"
            "  _hi:byte := 0:short  ; byte\n"
            "  T3:word := _w:word + 1:short  ; word\n"
            "  T4:byte := T2:byte  ; byte\n"
            "  T5:byte := _lo:byte  ; byte\n"
            "  _w:word := 0:short  ; word\n"
            "  T6:byte := _a:byte + _b:byte  ; byte\n");
}

TEST(OptimizerRedundant, ReadingTheSameBitTwiceGivesTheBitBothTimes) {
  // Reading bit 2 of x: the mask, x and mask, then the result shifted down in place. The
  // second read must not take the first read's temporary, which the shift overwrote.
  Qir q;
  q.Begin();
  TIntermObj* x = q.Global("x");
  TIntermObj* y = q.Global("y");
  TIntermObj* z = q.Global("z");
  for (int k = 1; k <= 2; ++k) {
    TIntermObj* mask = q.Temp("M" + std::to_string(k));
    TIntermObj* t = q.Temp("T" + std::to_string(k));
    q.Move(mask, q.Const(4));
    q.Op(qoAnd, t, x, mask, otByte);
    q.Op(qoShr, t, t, q.Const(2), otByte);
    q.Move(k == 1 ? y : z, t);
  }
  q.End();
  Toptimizer& opt = q.Attach();
  opt.ConstantPropagation(0);
  opt.CopyPropagation(0);
  opt.RedundantExpressions(0);
  EXPECT_EQ(q.Body(),
            "  M1:byte := 4:short  ; byte\n"
            "  T1:byte := _x:byte and 4:byte  ; byte\n"
            "  T1:byte := T1:byte shr 2:short  ; byte\n"
            "  _y:byte := T1:byte  ; byte\n"
            "  M2:byte := 4:short  ; byte\n"
            "  T2:byte := _x:byte and 4:byte  ; byte\n"
            "  T2:byte := T2:byte shr 2:short  ; byte\n"
            "  _z:byte := T2:byte  ; byte\n");
}

TEST(OptimizerRedundant, WritesCallsAndAssemblerEndWhatTheyMayChange) {
  Qir q;
  q.Begin();
  TIntermObj* g = q.Global("g");
  TIntermObj* p = q.Global("p", otPointer);
  TIntermObj* at = q.At(p);
  q.m.EmitDeref(q.Temp("T1"), at);
  q.Move(g, q.Const(1));  // g may be what p points to
  q.m.EmitDeref(q.Temp("T2"), at);
  q.Op(qoNot, q.Temp("T3"), g, nullptr, otByte);
  q.m.EmitAsm("sts _g, r16", 1);  // the user's assembler may write g
  q.Op(qoNot, q.Temp("T4"), g, nullptr, otByte);
  q.Op(qoTypeCast, q.Temp("T5", otWord), g, nullptr, otReal);
  q.Op(qoTypeCast, q.Temp("T6", otReal), g, nullptr, otReal);  // another target type
  q.Op(qoTypeCast, q.Temp("T7", otWord), g, nullptr, otReal);
  q.End();
  q.Attach().RedundantExpressions(0);
  EXPECT_EQ(q.Body(),
            "  T1:byte := [_p:ptr]:byte  ; byte\n"
            "  _g:byte := 1:short  ; byte\n"
            "  T2:byte := [_p:ptr]:byte  ; byte\n"
            "  T3:byte := not _g:byte  ; byte\n"
            "  asm 1 \"sts _g, r16\"\n"
            "  T4:byte := not _g:byte  ; byte\n"
            "  T5:word := cast _g:byte  ; real\n"
            "  T6:real := cast _g:byte  ; real\n"
            "  T7:word := T5:word  ; real\n");
}

}  // namespace
