// Operand preparation: loads into temporaries, widening, reuse of loaded values, and the
// X pair for indirect access.
#include <gtest/gtest.h>

#include "optimizer_test_support.h"

using namespace opt_test;

namespace {

TEST(OptimizerPrepare, OperandsAreLoadedByTheRulesOfTheirOperation) {
  Qir q;
  q.Begin();
  TIntermObj* a = q.Global("a");
  TIntermObj* b = q.Global("b");
  TIntermObj* w = q.Global("w", otWord);
  TIntermObj* n = q.Global("n");
  TIntermObj* high = q.Temp("T2");
  high->RegClass = 16;
  q.Move(q.Global("x"), q.Const(5));             // constants go through a register
  q.Move(q.Temp("T1"), q.Const(5));
  q.Move(high, q.Const(5));                      // ... unless the temporary is a high one
  q.Move(q.Global("x"), q.Global("y"));          // memory to memory through a register
  q.Move(w, b);                                  // widened on the way
  q.Op(qoAdd, q.Temp("T3"), a, q.Const(1), otByte);
  q.Op(qoAdd, q.Temp("T4"), a, q.Const(2), otByte);   // a is loaded already
  q.Op(qoAdd, q.Temp("T5", otWord), a, w, otWord);    // the narrower side widens
  q.Op(qoLess, q.Temp("T6"), b, w, otWord);           // to the other operand's type
  q.Op(qoShl, q.Temp("T7"), a, q.Const(1), otByte);   // a count of 1 stays a constant
  q.Op(qoShl, q.Temp("T8"), a, n, otByte);            // a count register is counted down:
  q.Op(qoShl, q.Temp("T9"), a, n, otByte);            // never reused
  q.Op(qoMul, q.Temp("T10"), a, b, otByte);           // a library call: forget all loads
  q.Op(qoAdd, q.Temp("T11"), a, q.Const(1), otByte);
  q.Move(a, q.Const(0));                              // a changed: its load is stale
  q.Op(qoAdd, q.Temp("T12"), a, q.Const(1), otByte);
  q.Op(qoTypeCast, q.Temp("T13", otReal), b, nullptr, otReal);  // no widening into a real
  q.Op(qoAddr, q.Temp("T14", otWord), q.Local("?i"), nullptr, otWord);
  TIntermObj* t15 = q.Temp("T15", otWord);
  q.Op(qoAddr, t15, a, nullptr, otWord);
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  TI0:byte := 5:short  ; byte\n"
            "  _x:byte := TI0:byte  ; byte\n"
            "  TI1:byte := 5:short  ; byte\n"
            "  T1:byte := TI1:byte  ; byte\n"
            "  T2:byte := 5:short  ; byte\n"
            "  TI2:byte := _y:byte  ; byte\n"
            "  _x:byte := TI2:byte  ; byte\n"
            "  TI3:word := _b:byte  ; byte\n"
            "  _w:word := TI3:word  ; word\n"
            "  TI4:byte := _a:byte  ; byte\n"
            "  TI5:byte := 1:short  ; byte\n"
            "  T3:byte := TI4:byte + TI5:byte  ; byte\n"
            "  TI6:byte := 2:short  ; byte\n"
            "  T4:byte := TI4:byte + TI6:byte  ; byte\n"
            "  TI7:word := _a:byte  ; byte\n"
            "  TI8:word := _w:word  ; byte\n"
            "  T5:word := TI7:word + TI8:word  ; word\n"
            "  TI9:word := _b:byte  ; byte\n"
            "  T6:byte := TI9:word < TI8:word  ; word\n"
            "  T7:byte := TI4:byte shl 1:short  ; byte\n"
            "  TI10:byte := _n:byte  ; byte\n"
            "  T8:byte := TI4:byte shl TI10:byte  ; byte\n"
            "  TI11:byte := _n:byte  ; byte\n"
            "  T9:byte := TI4:byte shl TI11:byte  ; byte\n"
            "  TI12:byte := _b:byte  ; byte\n"
            "  T10:byte := TI4:byte * TI12:byte  ; byte\n"
            "  TI13:byte := _a:byte  ; byte\n"
            "  TI14:byte := 1:short  ; byte\n"
            "  T11:byte := TI13:byte + TI14:byte  ; byte\n"
            "  TI15:byte := 0:short  ; byte\n"
            "  _a:byte := TI15:byte  ; byte\n"
            "  TI16:byte := _a:byte  ; byte\n"
            "  TI17:byte := 1:short  ; byte\n"
            "  T12:byte := TI16:byte + TI17:byte  ; byte\n"
            "  TI18:byte := _b:byte  ; byte\n"
            "  T13:real := cast TI18:byte  ; real\n"
            "  R26:word := addr ?i:byte  ; word\n"
            "  T15:word := addr _a:byte  ; word\n");
  // Loaded constants go to the high registers, as does an address.
  EXPECT_EQ(q.m[1]->Dest->RegClass, 16);
  EXPECT_EQ(q.m[10]->Dest->RegClass, 1);
  EXPECT_EQ(t15->RegClass, 16);
  EXPECT_TRUE(q.m[1]->Dest->IsVolatile()) << "the optimizer's temporaries are volatile";
}

// A device register or a variable that an interrupt changes is loaded again at every
// read, with no store of the program's own between: a = TCNT1L; b = TCNT1L stores two
// readings. An element of a plain array is marked volatile too, but reuses its load.
TEST(OptimizerPrepare, VolatileMemoryIsLoadedAtEveryRead) {
  Qir q;
  q.Begin();
  TIntermObj* timer = q.Volatile(q.Global("tcnt1l"));
  timer->Address = 0x4C;
  timer->ScopeClass = skAbsolute;
  TIntermObj* ticks = q.Volatile(q.Global("ticks"));
  TIntermObj* shared = q.Element("buf+1", true);
  TIntermObj* plain = q.Element("data+1");
  TIntermObj* p = q.Volatile(q.Global("p", otPointer));
  q.Move(q.Global("a"), timer);
  q.Move(q.Global("b"), timer);
  q.Op(qoAdd, q.Temp("T1"), ticks, q.Const(1), otByte);
  q.Op(qoAdd, q.Temp("T2"), ticks, q.Const(2), otByte);
  q.Move(q.Global("c"), shared);
  q.Move(q.Global("d"), shared);
  q.Move(q.Global("e"), plain);
  q.Move(q.Global("f"), plain);
  TIntermObj* at = q.At(p);
  q.m.EmitDeref(q.Temp("T3"), at);  // a pointer that an interrupt may change goes into X anew
  q.m.EmitDeref(q.Temp("T4"), at);
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  TI0:byte := _tcnt1l:byte  ; byte\n"
            "  _a:byte := TI0:byte  ; byte\n"
            "  TI1:byte := _tcnt1l:byte  ; byte\n"
            "  _b:byte := TI1:byte  ; byte\n"
            "  TI2:byte := _ticks:byte  ; byte\n"
            "  TI3:byte := 1:short  ; byte\n"
            "  T1:byte := TI2:byte + TI3:byte  ; byte\n"
            "  TI4:byte := _ticks:byte  ; byte\n"
            "  TI5:byte := 2:short  ; byte\n"
            "  T2:byte := TI4:byte + TI5:byte  ; byte\n"
            "  TI6:byte := _buf+1:byte  ; byte\n"
            "  _c:byte := TI6:byte  ; byte\n"
            "  TI7:byte := _buf+1:byte  ; byte\n"
            "  _d:byte := TI7:byte  ; byte\n"
            "  TI8:byte := _data+1:byte  ; byte\n"
            "  _e:byte := TI8:byte  ; byte\n"
            "  _f:byte := TI8:byte  ; byte\n"
            "  R26:word := _p:ptr  ; byte\n"
            "  T3:byte := [R26:word]:byte  ; byte\n"
            "  R26:word := _p:ptr  ; byte\n"
            "  T4:byte := [R26:word]:byte  ; byte\n");
}

TEST(OptimizerPrepare, IndirectAccessGoesThroughTheXPair) {
  Qir q;
  q.Begin();
  TIntermObj* p = q.Global("p", otPointer);
  TIntermObj* at = q.At(p);
  TIntermObj* t1 = q.Temp("T1");
  q.m.EmitDeref(t1, at);
  q.m.EmitDeref(q.Temp("T2"), at);   // X still holds p after a one-byte read
  q.Move(at, q.Const(3));            // a store
  q.Move(q.Global("g"), t1);
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  R26:word := _p:ptr  ; byte\n"
            "  T1:byte := [R26:word]:byte  ; byte\n"
            "  T2:byte := [R26:word]:byte  ; byte\n"
            "  R26:word := _p:ptr  ; byte\n"
            "  TI2:byte := 3:short  ; byte\n"
            "  [R26:word]:byte := TI2:byte  ; byte\n"
            "  _g:byte := T1:byte  ; byte\n");
  EXPECT_EQ(at->Parent(), p) << "the parser's operand is left as it was";
}

// X holds a pointer from one access through it to the next only while nothing loads X or
// steps it: a pointer loaded as another type takes X, and so does a word read through the
// same pointer, which leaves X on the byte after the word.
TEST(OptimizerPrepare, TheXPairIsForgottenWhenLoadedOrStepped) {
  Qir q;
  q.Begin();
  TIntermObj* p = q.Global("p", otPointer);
  TIntermObj* r = q.Global("r", otPointer);
  q.m.EmitDeref(q.Temp("T1"), q.At(p));
  q.m.EmitDeref(q.Temp("T2", otWord), q.At(r, otWord))->Extra2 = q.Temp("V", otWord);
  q.m.EmitDeref(q.Temp("T3"), q.At(p));            // X holds r
  q.m.EmitDeref(q.Temp("T4", otWord), q.At(p, otWord));  // X holds p: read with X+
  q.m.EmitDeref(q.Temp("T5"), q.At(p));            // X is two bytes on
  q.Move(q.At(p), q.Temp("U1"));                   // a one-byte store leaves X on p
  q.m.EmitDeref(q.Temp("T6"), q.At(p));
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  R26:word := _p:ptr  ; byte\n"
            "  T1:byte := [R26:word]:byte  ; byte\n"
            "  R26:word := _r:ptr  ; byte\n"
            "  T2:word := [R26:word]:word  ; byte\n"
            "  R26:word := _p:ptr  ; byte\n"
            "  T3:byte := [R26:word]:byte  ; byte\n"
            "  T4:word := [R26:word]:word  ; byte\n"
            "  R26:word := _p:ptr  ; byte\n"
            "  T5:byte := [R26:word]:byte  ; byte\n"
            "  R26:word := _p:ptr  ; byte\n"
            "  [R26:word]:byte := U1:byte  ; byte\n"
            "  T6:byte := [R26:word]:byte  ; byte\n");

  // A string's address stays in X only when nothing steps X before its last use.
  Qir s;
  s.Begin();
  TIntermObj* text = s.Temp("T1", otWord);
  s.Op(qoAddr, text, s.Local("?abc"), nullptr, otWord);
  s.m.EmitDeref(s.Temp("T2", otWord), s.At(text, otWord));
  s.Move(s.Param("FARG_f", otWord), text);
  s.End();
  s.Attach().PrepareOperands(0);
  EXPECT_EQ(text->Name, "T1");
  EXPECT_EQ(text->RegClass, 16);
}

// A store to a variable ends the loads of every variable that shares bytes with it (a word
// and its high byte declared absolute); a variable right after them keeps its load.
TEST(OptimizerPrepare, AStoreEndsTheLoadsOfEveryVariableSharingItsBytes) {
  Qir q;
  q.Begin();
  TIntermObj* w = q.Absolute("w", otWord, 0x100);
  TIntermObj* hi = q.Absolute("hi", otByte, 0x101);
  TIntermObj* next = q.Absolute("next", otByte, 0x102);
  q.Op(qoAdd, q.Temp("T1", otWord), w, q.Temp("U1", otWord), otWord);
  q.Op(qoAdd, q.Temp("T2"), next, q.Temp("U2"), otByte);
  q.Move(hi, q.Temp("U3"));
  q.Op(qoAdd, q.Temp("T3", otWord), w, q.Temp("U4", otWord), otWord);
  q.Op(qoAdd, q.Temp("T4"), next, q.Temp("U5"), otByte);
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  TI0:word := _w:word  ; byte\n"
            "  T1:word := TI0:word + U1:word  ; word\n"
            "  TI1:byte := _next:byte  ; byte\n"
            "  T2:byte := TI1:byte + U2:byte  ; byte\n"
            "  _hi:byte := U3:byte  ; byte\n"
            "  TI2:word := _w:word  ; byte\n"
            "  T3:word := TI2:word + U4:word  ; word\n"
            "  T4:byte := TI1:byte + U5:byte  ; byte\n");
}

// A string constant's address may wait in the X pair for its use only while nothing else
// takes X: with two literal arguments of one call pending, the first goes to a register of
// its own; and a pointer that X held before the address is loaded into X again.
TEST(OptimizerPrepare, AStringAddressKeepsTheXPairOnlyUntilItsUse) {
  Qir q;
  q.Begin();
  TIntermObj* first = q.Temp("T1", otWord);
  TIntermObj* second = q.Temp("T2", otWord);
  q.Op(qoAddr, first, q.Local("?abc"), nullptr, otWord);
  q.Op(qoAddr, second, q.Local("?xyz"), nullptr, otWord);
  q.Move(q.Param("FARG_f", otWord), first);
  q.Move(q.Param("FARG_f+2", otWord), second);
  TIntermObj* p = q.Global("p", otPointer);
  TIntermObj* at = q.At(p);
  q.Move(at, q.Const(1));                                   // X := p
  q.Op(qoAddr, q.Temp("T3", otWord), q.Local("?q"), nullptr, otWord);  // X := the address
  q.Move(at, q.Const(2));                                   // so X := p again
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  T1:word := addr ?abc:byte  ; word\n"
            "  R26:word := addr ?xyz:byte  ; word\n"
            "  FARG_f:word := T1:word  ; word\n"
            "  TI0:word := R26:word  ; byte\n"
            "  FARG_f+2:word := TI0:word  ; word\n"
            "  R26:word := _p:ptr  ; byte\n"
            "  TI2:byte := 1:short  ; byte\n"
            "  [R26:word]:byte := TI2:byte  ; byte\n"
            "  R26:word := addr ?q:byte  ; word\n"
            "  R26:word := _p:ptr  ; byte\n"
            "  TI4:byte := 2:short  ; byte\n"
            "  [R26:word]:byte := TI4:byte  ; byte\n");
  EXPECT_EQ(first->RegClass, 16) << "an address goes to the high registers";
}

// A block copy reads its source from memory: a source loaded into a temporary would leave
// the generator copying from a register (or from the constant's value as an address).
TEST(OptimizerPrepare, BlockCopiesKeepTheirSourceAndLoadOnlyPointers) {
  Qir q;
  q.Begin();
  auto array = [&](TIntermObj* d, int size) {
    d->TypeCode = otArray;
    d->Size = size;
    return d;
  };
  TIntermObj* s = array(q.Global("s"), 11);
  TIntermObj* t = array(q.Global("t"), 11);
  TIntermObj* r1 = q.Global("r1");
  r1->TypeCode = otRecord;
  r1->Size = 3;
  TIntermObj* r2 = q.Global("r2");
  r2->TypeCode = otRecord;
  r2->Size = 3;
  TIntermObj* image = q.Const(0, otPointer);
  image->Name = "??hello";
  q.Move(s, t);                             // array from array
  q.Move(s, image)->Text = std::string("hello") + '\0';  // a constant image
  q.Move(r1, r2)->IntArg = 20;              // a record
  TIntermObj* p = q.Global("p", otPointer);
  TIntermObj* at = array(q.At(p), 11);
  q.Move(at, t)->IntArg = otArray;          // through a pointer: only the pointer is loaded
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  _s:array := _t:array  ; array\n"
            "  _s:array := ??hello=0:ptr  ; array\n"
            "  _r1:record := _r2:record  ; 20\n"
            "  R26:word := _p:ptr  ; byte\n"
            "  [R26:word]:array := _t:array  ; array\n");
}

TEST(OptimizerPrepare, JumpsCallsAndLabelsForgetTheLoads) {
  Qir q;
  q.Begin();
  TIntermObj* a = q.Global("a");
  q.Op(qoAdd, q.Temp("T1"), a, q.Temp("U1"), otByte);
  q.m.EmitIfGoto(a, q.Const(0), "L", qoEqual);
  q.Op(qoAdd, q.Temp("T2"), a, q.Temp("U2"), otByte);
  q.m.EmitLabel("L");
  q.Op(qoAdd, q.Temp("T3"), a, q.Temp("U3"), otByte);
  q.m.EmitAsm("nop", 0);
  q.Op(qoAdd, q.Temp("T4"), a, q.Temp("U4"), otByte);
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  TI0:byte := _a:byte  ; byte\n"
            "  T1:byte := TI0:byte + U1:byte  ; byte\n"
            "  TI1:byte := 0:short  ; byte\n"
            "  if TI0:byte = TI1:byte goto L\n"
            "  TI2:byte := _a:byte  ; byte\n"
            "  T2:byte := TI2:byte + U2:byte  ; byte\n"
            "L:\n"
            "  TI3:byte := _a:byte  ; byte\n"
            "  T3:byte := TI3:byte + U3:byte  ; byte\n"
            "  asm 0 \"nop\"\n"
            "  TI4:byte := _a:byte  ; byte\n"
            "  T4:byte := TI4:byte + U4:byte  ; byte\n");
}

TEST(OptimizerPrepare, ArraysAreReadWhereTheyLie) {
  // A copy between two addressed arrays loads only the target pointer into X (the source
  // pointer is a temporary already); the first byte of an array is read from the array.
  Qir q;
  q.Begin();
  TIntermObj* a = q.Global("a", otArray);
  a->Size = 20;
  TIntermObj* b = q.Global("b", otArray);
  b->Size = 20;
  TIntermObj* to = q.Temp("T1", otWord);
  TIntermObj* from = q.Temp("T2", otWord);
  q.Op(qoAddr, to, a, nullptr, otWord);
  q.Op(qoAddr, from, b, nullptr, otWord);
  TinstQIR* copy = q.Op(qoMove, q.At(to, otArray), q.At(from, otArray), nullptr, otArray);
  copy->Extra = q.Const(8);
  q.Op(qoMove, q.Global("c"), b, nullptr, otByte);  // the first byte of an array
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  T1:word := addr _a:array  ; word\n"
            "  T2:word := addr _b:array  ; word\n"
            "  R26:word := T1:word  ; byte\n"
            "  [R26:word]:array := [T2:word]:array  ; array\n"
            "  _c:byte := _b:array  ; byte\n");
}

}  // namespace

namespace {

// A comparison reads every byte of its width: one-byte constants in a two-byte comparison
// are loaded widened, each by its own sign (a for loop from -3 to 3 over an integer), and a
// constant that is not negative is loaded unsigned, so that it never makes the comparison
// signed.
TEST(OptimizerPrepare, ComparedOperandsAreLoadedInTheComparisonsWidth) {
  Qir q;
  q.Begin();
  q.Op(qoLessEqual, q.Temp("T1"), q.Const(-3), q.Const(3), otInteger);
  q.Op(qoGreater, q.Temp("T2"), q.Global("d", otDword), q.Const(100000, otLongint), otDword);
  q.End();
  q.Attach().PrepareOperands(0);
  EXPECT_EQ(q.Body(),
            "  TI0:int := -3:short  ; byte\n"
            "  TI1:word := 3:short  ; byte\n"
            "  T1:byte := TI0:int <= TI1:word  ; int\n"
            "  TI2:dword := _d:dword  ; byte\n"
            "  TI3:dword := 100000:long  ; byte\n"
            "  T2:byte := TI2:dword > TI3:dword  ; dword\n");
}

}  // namespace
