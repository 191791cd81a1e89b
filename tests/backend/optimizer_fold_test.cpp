// Constant propagation, folding of every operator and width, interned constants, real
// folding in IEEE single precision, and algebraic simplification.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <stdexcept>

#include "optimizer_test_support.h"

using namespace opt_test;

namespace {

// One pass does two steps: the known value 3 replaces x in the add, and the add, now of two
// constants, is folded to 7 at once. The move to x itself stays, since x is a global.
TEST(OptimizerPropagation, ConstantReachesTheNextUseAndFolds) {
  Qir q;
  q.Begin();
  TIntermObj* x = q.Global("x");
  TIntermObj* y = q.Global("y");
  q.Move(x, q.Const(3));
  q.Op(qoAdd, y, x, q.Const(4), otByte);
  q.End();
  EXPECT_EQ(q.Body(),
            "  _x:byte := 3:short  ; byte\n"
            "  _y:byte := _x:byte + 4:short  ; byte\n");
  Toptimizer& opt = q.Attach();
  opt.ConstantPropagation(0);
  EXPECT_EQ(q.Body(),
            "  _x:byte := 3:short  ; byte\n"
            "  _y:byte := 7:short  ; byte\n");
  // The folded value is the interned constant of that value: short, one byte.
  const TIntermObj* seven = q.m[2]->Src1;
  EXPECT_EQ(seven, opt.InternConstant(7));
  EXPECT_EQ(seven->TypeCode, otShort);
  EXPECT_EQ(seven->Size, 1);
}

TEST(OptimizerPropagation, StopsAtLabelsCallsWritesAndVolatiles) {
  Qir q;
  q.Begin();
  TIntermObj* x = q.Global("x");
  TIntermObj* y = q.Global("y");
  TIntermObj* v = q.Volatile(q.Global("v"));
  TIntermObj* p = q.Global("p", otPointer);
  q.Move(x, q.Const(1));
  // A constant stored to a volatile teaches the pass nothing, because the value may be different
  // by the next read.
  q.Move(v, q.Const(2));
  // The propagated constant is printed as 1:byte and not 1:short: it takes the type of the
  // variable it replaces.
  q.Op(qoAdd, y, v, x, otByte);  // x folds in, the volatile does not
  q.m.EmitLabel("L1");
  q.Op(qoAdd, y, x, q.Const(1), otByte);  // a new block knows nothing
  q.Move(x, q.Const(5));
  q.m.EmitCall(nullptr, q.Global("f", otRoutine), "");
  q.Op(qoAdd, y, x, q.Const(1), otByte);  // after a call
  q.Move(x, q.Const(6));
  q.Move(q.At(p), q.Const(0));  // a store through a pointer may hit x
  q.Op(qoAdd, y, x, q.Const(1), otByte);
  q.Move(x, q.Const(7));
  // The source is replaced before the destination is forgotten: this line reads the known 7 and
  // then ends that knowledge. Forgetting first would lose the replacement, and not forgetting at
  // all would wrongly fold the next add to 8.
  q.Op(qoAdd, x, x, y, otByte);  // x is overwritten by something unknown
  q.Op(qoAdd, y, x, q.Const(1), otByte);
  q.End();
  q.Attach().ConstantPropagation(0);
  EXPECT_EQ(q.Body(),
            "  _x:byte := 1:short  ; byte\n"
            "  _v:byte := 2:short  ; byte\n"
            "  _y:byte := _v:byte + 1:byte  ; byte\n"
            "L1:\n"
            "  _y:byte := _x:byte + 1:short  ; byte\n"
            "  _x:byte := 5:short  ; byte\n"
            "  call _f\n"
            "  _y:byte := _x:byte + 1:short  ; byte\n"
            "  _x:byte := 6:short  ; byte\n"
            "  [_p:ptr]:byte := 0:short  ; byte\n"
            "  _y:byte := _x:byte + 1:short  ; byte\n"
            "  _x:byte := 7:short  ; byte\n"
            "  _x:byte := 7:byte + _y:byte  ; byte\n"
            "  _y:byte := _x:byte + 1:short  ; byte\n");
}

// A word and its low byte declared absolute on one address, a byte right after the word:
// a store to the low byte changes the word, not the neighbour.
TEST(OptimizerPropagation, AStoreEndsWhatWasKnownOfEveryVariableSharingItsBytes) {
  Qir q;
  q.Begin();
  // What counts is the overlap of byte ranges, not equal names or start addresses: w covers 0x100
  // and 0x101, lo the first of these, and next starts just past the end.
  TIntermObj* w = q.Absolute("w", otWord, 0x100);
  TIntermObj* lo = q.Absolute("lo", otByte, 0x100);
  TIntermObj* next = q.Absolute("next", otByte, 0x102);
  TIntermObj* y = q.Global("y", otWord);
  q.Move(w, q.Const(0x1234, otWord));
  q.Move(next, q.Const(7));
  q.Move(lo, q.Const(-1));
  q.Op(qoAdd, y, w, q.Const(1), otWord);     // w is $12FF now: not folded
  q.Op(qoAdd, y, next, q.Const(1), otWord);  // next did not change
  // The store of -1 left 255 in this byte, so the word add gives 256, not 0. The result no longer
  // fits a byte and comes out as an int constant.
  q.Op(qoAdd, y, lo, q.Const(1), otWord);
  q.End();
  q.Attach().ConstantPropagation(0);
  EXPECT_EQ(q.Body(),
            "  _w:word := 4660:word  ; word\n"
            "  _next:byte := 7:short  ; byte\n"
            "  _lo:byte := -1:short  ; byte\n"
            "  _y:word := _w:word + 1:short  ; word\n"
            "  _y:word := 8:short  ; word\n"
            "  _y:word := 256:int  ; word\n");
}

TEST(OptimizerPropagation, ConstantTakesTheDestinationsWidth) {
  // x := 300 into a byte stores 44; what propagates is 44, not 300.
  Qir q;
  q.Begin();
  TIntermObj* b = q.Global("b");
  TIntermObj* w = q.Global("w", otWord);
  q.Move(b, q.Const(300, otInteger));
  q.Op(qoAdd, w, b, q.Const(1), otWord);
  q.End();
  q.Attach().ConstantPropagation(0);
  // 300 mod 256 is 44, and 44 + 1 is 45. Propagating the literal unconverted would give 301, since
  // the add itself is a word wide and would not cut it down.
  EXPECT_EQ(q.m[2]->Src1->ConstValue(), 45);
}

// ---------------------------------------------------------------------------------------
// Folding: every operator at every width, checked against C++ fixed-width arithmetic.

struct FoldCase {
  uint8_t op;
  int64_t a;
  int aType;
  int64_t b;  // ignored for one-operand operators
  int bType;
  // The type the operation is done in, used for both the destination and the instruction. It may
  // differ from the operand types: 200 + 100 is 44 at otByte and 300 at otWord.
  int width;
  // The result as a number with the signedness of the width: not 0 is 255 at otByte and -1 at
  // otShort. Comparisons and the logical not are the exception, as true is -1 even at otByte.
  int64_t expected;
};

class FoldTable : public ::testing::TestWithParam<FoldCase> {};

// Each case folds a single instruction built by hand, without the propagation pass. A successful
// fold rewrites it in place into a qoMove of one constant and clears Src2, since a move has no
// second operand.
TEST_P(FoldTable, GivesWhatTheTargetComputes) {
  const FoldCase& c = GetParam();
  Qir q;
  q.Begin();
  TIntermObj* t = q.Temp("T", c.width);
  TinstQIR* inst = q.Op(c.op, t, q.Const(c.a, c.aType),
                        IsTwoOperandOperator(c.op) ? q.Const(c.b, c.bType) : nullptr, c.width);
  q.End();
  q.Attach().FoldConstants(*inst);
  // An ASSERT, because an unfolded instruction still has its first operand in Src1, and comparing
  // that with the expected result would say nothing.
  ASSERT_EQ(inst->Operator, qoMove) << QirInstructionText(*inst);
  EXPECT_EQ(inst->Src2, nullptr);
  EXPECT_EQ(inst->Src1->ConstValue(), c.expected) << QirInstructionText(*inst);
}

// Some rows pin down details that are easily lost. 40000 > 300 must be true although 40000 is
// negative as a signed 16-bit number. -8 shr 1 is -4, so the shift keeps the sign of a signed
// operand. -7 / 2 is -3 and -7 mod 2 is -1. A shift by 70 gives 0, which needs its own handling,
// because C++ leaves a shift by the operand's width or more undefined.
INSTANTIATE_TEST_SUITE_P(
    Operators, FoldTable,
    ::testing::Values(
        // + at each width: wraps as the registers do
        FoldCase{qoAdd, 200, otByte, 100, otShort, otByte, int64_t(uint8_t(200 + 100))},
        FoldCase{qoAdd, 200, otByte, 100, otShort, otWord, 300},
        FoldCase{qoAdd, 100, otShort, 100, otShort, otShort, int64_t(int8_t(uint8_t(200)))},
        FoldCase{qoAdd, 30000, otInteger, 30000, otInteger, otInteger, int64_t(int16_t(uint16_t(60000)))},
        FoldCase{qoAdd, 4000000000, otDword, 500000000, otDword, otDword, int64_t(uint32_t(4500000000u))},
        FoldCase{qoAdd, 2147483647, otLongint, 1, otShort, otLongint, INT32_MIN},
        // -
        FoldCase{qoSub, 5, otByte, 10, otByte, otByte, int64_t(uint8_t(5 - 10))},
        FoldCase{qoSub, 5, otShort, 10, otShort, otShort, -5},
        FoldCase{qoSub, 0, otWord, 1, otShort, otWord, 65535},
        FoldCase{qoSub, 0, otDword, 1, otShort, otDword, 4294967295},
        // *
        FoldCase{qoMul, 16, otByte, 17, otByte, otByte, int64_t(uint8_t(16 * 17))},
        FoldCase{qoMul, 300, otInteger, 300, otInteger, otInteger, int64_t(int16_t(uint16_t(90000)))},
        FoldCase{qoMul, 100000, otLongint, 100000, otLongint, otLongint,
                 int64_t(int32_t(uint32_t(10000000000ull)))},
        FoldCase{qoMul, -3, otShort, 7, otShort, otShort, -21},
        // / and mod: toward zero, as the library routines
        FoldCase{qoDiv, -7, otShort, 2, otShort, otShort, -7 / 2},
        FoldCase{qoMod, -7, otShort, 2, otShort, otShort, -7 % 2},
        FoldCase{qoDiv, 65535, otWord, 256, otInteger, otWord, 255},
        FoldCase{qoDiv, 200, otByte, 3, otShort, otByte, 66},
        FoldCase{qoMod, 200, otByte, 7, otShort, otByte, 200 % 7},
        FoldCase{qoDiv, 4000000000, otDword, 3, otShort, otDword, 4000000000 / 3},
        // comparisons: 1 or 0
        FoldCase{qoLess, 3, otShort, 5, otShort, otByte, -1},
        FoldCase{qoLess, -1, otShort, 1, otShort, otByte, -1},
        FoldCase{qoEqual, 5, otShort, 5, otShort, otByte, -1},
        FoldCase{qoNotEqual, 5, otShort, 5, otShort, otByte, 0},
        FoldCase{qoGreater, 7, otShort, 9, otShort, otByte, 0},
        FoldCase{qoGreaterEqual, 9, otShort, 9, otShort, otByte, -1},
        FoldCase{qoLessEqual, 10, otShort, 9, otShort, otByte, 0},
        FoldCase{qoGreater, 40000, otWord, 300, otInteger, otWord, -1},
        // shifts
        FoldCase{qoShr, 200, otByte, 3, otShort, otByte, 200 >> 3},
        FoldCase{qoShr, -8, otShort, 1, otShort, otShort, -4},
        FoldCase{qoShl, 1, otShort, 7, otShort, otByte, 128},
        FoldCase{qoShl, 1, otShort, 8, otShort, otByte, 0},
        FoldCase{qoShl, 1, otShort, 15, otShort, otWord, 32768},
        FoldCase{qoShl, 3, otShort, 70, otShort, otDword, 0},
        // bitwise
        FoldCase{qoAnd, 0xF0, otByte, 0x3C, otShort, otByte, 0x30},
        FoldCase{qoOr, 0xF0, otByte, 0x3C, otShort, otByte, 0xFC},
        FoldCase{qoXor, 0xF0, otByte, 0x3C, otShort, otByte, 0xCC},
        FoldCase{qoXor, -1, otShort, 1, otShort, otInteger, -2},
        FoldCase{qoNot, 0, otShort, 0, otShort, otByte, 255},
        FoldCase{qoNot, 0, otShort, 0, otShort, otShort, -1},
        FoldCase{qoNot, 0x00FF, otInteger, 0, otShort, otWord, 0xFF00},
        FoldCase{qoLogicalNot, 0, otShort, 0, otShort, otByte, -1},
        FoldCase{qoLogicalNot, 5, otShort, 0, otShort, otByte, 0}));

// Constant operands alone do not make an instruction foldable. An operator that FoldConstants does
// not handle must come through unchanged instead of turning into a move of some default value.
TEST(OptimizerFolding, LeavesOperatorsWithoutAFoldAlone) {
  for (uint8_t op : {qoGetByte, qoNegate, qoSwap, qoTypeCast, qoCheck, qoSetBit}) {
    Qir q;
    q.Begin();
    TinstQIR* inst = q.Op(op, q.Temp("T"), q.Const(3), IsTwoOperandOperator(op) ? q.Const(1) : nullptr, otByte);
    q.End();
    q.Attach().FoldConstants(*inst);
    EXPECT_EQ(inst->Operator, op);
  }
}

TEST(OptimizerFolding, AddressesAndProgramMemoryAreNoNumbers) {
  // The address of a variable is a constant with a child; its ConstValue means nothing.
  Qir q;
  q.Begin();
  TIntermObj* address = q.Const(0, otWord);
  // With the child set, this operand means the address of buffer, so adding 4 to it must not fold
  // to the number 4.
  address->Child = q.Global("buffer");
  TIntermObj* flash = q.Const(0, otWord);
  // The storage class is what tells this operand from a plain 0, so it has to be looked at before
  // ConstValue is used.
  flash->StorageClass = scConstData;
  TinstQIR* a = q.Op(qoAdd, q.Temp("T1", otWord), address, q.Const(4), otWord);
  // Seen as a number its value would be 0, and v + 0 would drop it.
  TinstQIR* b = q.Op(qoAdd, q.Temp("T2", otWord), q.Global("v", otWord), flash, otWord);
  q.End();
  Toptimizer& opt = q.Attach();
  // Both passes run on both instructions, since each add tempts a different one: the first looks
  // like 0 + 4 to the folding, the second like v + 0 to the simplifier.
  opt.FoldConstants(*a);
  opt.SimplifyAlgebra(*a);
  opt.FoldConstants(*b);
  opt.SimplifyAlgebra(*b);
  EXPECT_EQ(a->Operator, qoAdd);
  EXPECT_EQ(b->Operator, qoAdd);
}

// The run-time routines define a division by zero; folding leaves it to them rather than
// failing a build that only the optimizer's knowledge of a value would fail.
TEST(OptimizerFolding, DivisionByZeroIsLeftToRunTime) {
  Qir q;
  q.Begin();
  TIntermObj* x = q.Global("x");
  q.Move(x, q.Const(0));
  // The divisor becomes a known 0 only through propagation of x. The result goes to a global, so
  // dead code removal has no ground to drop the instruction, and it can still be inspected after
  // the whole optimizer has run.
  TinstQIR* div = q.Op(qoDiv, q.Global("y"), q.Const(10), x, otByte);
  q.End();
  EXPECT_NO_THROW(RunOptimizer(q.m));
  EXPECT_EQ(div->Operator, qoDiv);
  Qir r;
  r.Begin();
  // The same rule for mod, with the zero given as a literal and the folding step run alone.
  TinstQIR* inst = r.Op(qoMod, r.Temp("T"), r.Const(10), r.Const(0), otByte);
  r.End();
  r.Attach().FoldConstants(*inst);
  EXPECT_EQ(inst->Operator, qoMod);
}

TEST(OptimizerFolding, InternedConstantsTakeTheSmallestType) {
  Qir q;
  q.Begin();
  q.End();
  Toptimizer& opt = q.Attach();
  struct Row {
    int64_t value;
    int type;
    int size;
  };
  // When a signed and an unsigned type of one size both hold the value, the signed one wins: 127
  // is a short but 200 a byte, 300 an integer but 65535 a word. 2 to the power 32 fits none of the
  // types and gets otNone with size 0, yet its value is kept.
  for (const Row& row : {Row{300, otInteger, 2}, Row{65535, otWord, 2}, Row{65536, otLongint, 4},
                         Row{4294967295, otDword, 4}, Row{-1, otShort, 1}, Row{127, otShort, 1},
                         Row{200, otByte, 1}, Row{-200, otInteger, 2}, Row{-40000, otLongint, 4},
                         Row{int64_t(1) << 32, otNone, 0}}) {
    const TIntermObj* c = opt.InternConstant(row.value);
    EXPECT_EQ(c->TypeCode, row.type) << row.value;
    EXPECT_EQ(c->Size, row.size) << row.value;
    EXPECT_EQ(c->ConstValue(), row.value);
    EXPECT_EQ(c->StorageClass, scConstValue);
    EXPECT_EQ(opt.InternConstant(row.value), c) << "one descriptor per value";
  }
}

// ---------------------------------------------------------------------------------------
// Reals: the IEEE single layout of the rest of the toolchain.

uint32_t Bits(const TIntermObj* c) {
  uint32_t v = 0;
  // Starts at byte 3, the most significant, and shifts each lower one in: 00 00 40 40 gives
  // 0x40400000, whatever the byte order of the machine running the test.
  for (int k = 3; k >= 0; --k) v = (v << 8) | c->ValueBytes[size_t(k)];
  return v;
}

TEST(OptimizerFolding, RealsFoldInSinglePrecision) {
  struct Row {
    uint8_t op;
    float a, b, expected;
  };
  // The expected values are float expressions in C++, so the folding has to round as single
  // precision does. 3e38 * 10 exceeds the largest float and must fold to infinity; overflow is no
  // reason to leave the operation alone.
  for (const Row& row : {Row{qoMul, 1.5f, 2.0f, 3.0f}, Row{qoAdd, 0.1f, 0.2f, 0.1f + 0.2f},
                         Row{qoDiv, 1.0f, 3.0f, 1.0f / 3.0f}, Row{qoSub, 1e-3f, 1e8f, 1e-3f - 1e8f},
                         Row{qoMul, 3e38f, 10.0f, 3e38f * 10.0f}}) {
    Qir q;
    q.Begin();
    TinstQIR* inst = q.Op(row.op, q.Temp("T", otReal), q.Real(row.a), q.Real(row.b), otReal);
    q.End();
    q.Attach().FoldConstants(*inst);
    ASSERT_EQ(inst->Operator, qoMove);
    EXPECT_EQ(inst->Src1->TypeCode, otReal);
    // Bit patterns are compared, so a result that is off in the last bit fails, and so would a
    // zero of the wrong sign.
    EXPECT_EQ(Bits(inst->Src1), std::bit_cast<uint32_t>(row.expected)) << row.a << " op " << row.b;
  }
  // 3.0 is 0x40400000, least significant byte first.
  Qir q;
  q.Begin();
  TinstQIR* inst = q.Op(qoMul, q.Temp("T", otReal), q.Real(1.5), q.Real(2.0), otReal);
  TinstQIR* less = q.Op(qoLess, q.Temp("B"), q.Real(1.5), q.Real(2.0), otByte);
  TinstQIR* zero = q.Op(qoDiv, q.Temp("Z", otReal), q.Real(1.0), q.Real(0.0), otReal);
  q.End();
  Toptimizer& opt = q.Attach();
  opt.FoldConstants(*inst);
  EXPECT_EQ(inst->Src1->ValueBytes, (std::array<uint8_t, 4>{0x00, 0x00, 0x40, 0x40}));
  EXPECT_EQ(QirInstructionText(*inst), "T:real := 3:real  ; real");
  opt.FoldConstants(*less);
  EXPECT_EQ(less->Src1->ConstValue(), -1);  // true: every bit set, as the program computes it
  // A division by zero is left to run time, which gives the infinity.
  opt.FoldConstants(*zero);
  EXPECT_EQ(zero->Operator, qoDiv);
}

// ---------------------------------------------------------------------------------------
// Algebraic simplification.

struct AlgebraCase {
  const char* name;
  uint8_t op;
  // Constants are shifted by 100 to keep them apart from the codes 0 and 1: 108 is the constant 8,
  // 101 is 1 and 100 is 0.
  int left;   // 0: the variable, 1: the signed variable, else a constant value - 100
  int right;
  const char* expected;
};

class AlgebraTable : public ::testing::TestWithParam<AlgebraCase> {};

TEST_P(AlgebraTable, Simplifies) {
  const AlgebraCase& c = GetParam();
  Qir q;
  q.Begin();
  TIntermObj* v = q.Global("v");
  TIntermObj* s = q.Global("s", otShort);
  // Code 0 returns the same descriptor each time, so v - v has the identical pointer on both
  // sides.
  auto operand = [&](int k) -> TIntermObj* {
    if (k == 0) return v;
    if (k == 1) return s;
    return q.Const(k - 100);
  };
  TinstQIR* inst = q.Op(c.op, q.Temp("T"), operand(c.left), operand(c.right), otByte);
  q.End();
  q.Attach().SimplifyAlgebra(*inst);
  EXPECT_EQ(QirInstructionText(*inst), c.expected) << c.name;
}

// 8 is 2 to the power 3, so v * 8 becomes shl 3, and 8 * v also swaps its operands, since the
// shift needs the variable on the left. Subtraction and division do not commute, so 0 - v and 8 /
// v stay. The rows for v and 0 and for v < v record that these are not simplified; a new rule for
// them means changing the expected text here.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlgebraTable,
    ::testing::Values(
        AlgebraCase{"v*8", qoMul, 0, 108, "T:byte := _v:byte shl 3:short  ; byte"},
        AlgebraCase{"8*v", qoMul, 108, 0, "T:byte := _v:byte shl 3:short  ; byte"},
        AlgebraCase{"v/8 unsigned", qoDiv, 0, 108, "T:byte := _v:byte shr 3:short  ; byte"},
        AlgebraCase{"s/8 signed stays", qoDiv, 1, 108, "T:byte := _s:short / 8:short  ; byte"},
        AlgebraCase{"8/v stays", qoDiv, 108, 0, "T:byte := 8:short / _v:byte  ; byte"},
        AlgebraCase{"v+0", qoAdd, 0, 100, "T:byte := _v:byte  ; byte"},
        AlgebraCase{"0+v", qoAdd, 100, 0, "T:byte := _v:byte  ; byte"},
        AlgebraCase{"v*1", qoMul, 0, 101, "T:byte := _v:byte  ; byte"},
        AlgebraCase{"1*v", qoMul, 101, 0, "T:byte := _v:byte  ; byte"},
        AlgebraCase{"v-0", qoSub, 0, 100, "T:byte := _v:byte  ; byte"},
        AlgebraCase{"v or 0", qoOr, 0, 100, "T:byte := _v:byte  ; byte"},
        AlgebraCase{"v xor 0", qoXor, 0, 100, "T:byte := _v:byte  ; byte"},
        AlgebraCase{"v*0", qoMul, 0, 100, "T:byte := 0:short  ; byte"},
        AlgebraCase{"0/v", qoDiv, 100, 0, "T:byte := 0:short  ; byte"},
        AlgebraCase{"v/1", qoDiv, 0, 101, "T:byte := _v:byte  ; byte"},
        AlgebraCase{"0-v stays", qoSub, 100, 0, "T:byte := 0:short - _v:byte  ; byte"},
        AlgebraCase{"v and 0 stays", qoAnd, 0, 100, "T:byte := _v:byte and 0:short  ; byte"},
        AlgebraCase{"v+8 stays", qoAdd, 0, 108, "T:byte := _v:byte + 8:short  ; byte"},
        AlgebraCase{"v-v", qoSub, 0, 0, "T:byte := 0:short  ; byte"},
        AlgebraCase{"v=v", qoEqual, 0, 0, "T:byte := -1:short  ; byte"},
        AlgebraCase{"v<>v", qoNotEqual, 0, 0, "T:byte := 0:short  ; byte"},
        AlgebraCase{"v<v stays", qoLess, 0, 0, "T:byte := _v:byte < _v:byte  ; byte"}));

TEST(OptimizerAlgebra, VolatilesAndRealsKeepTheirReads) {
  Qir q;
  q.Begin();
  TIntermObj* w = q.Volatile(q.Global("w"));
  TIntermObj* r = q.Global("r", otReal);
  // Each read of a volatile may give another value, so w - w is not known to be 0, and the product
  // with 0 below may not drop its read either.
  TinstQIR* twice = q.Op(qoSub, q.Temp("T1"), w, w, otByte);
  TinstQIR* times0 = q.Op(qoMul, q.Temp("T2"), w, q.Const(0), otByte);
  TinstQIR* realOne = q.Op(qoMul, q.Temp("T3", otReal), r, q.Real(1.0), otReal);
  // A factor of 2 is a power of two, but shifting the bits of a real does not multiply it, so this
  // stays, while the factor 1 above leaves a plain copy.
  TinstQIR* realTwo = q.Op(qoMul, q.Temp("T4", otReal), q.Real(2.0), r, otReal);
  TinstQIR* realZero = q.Op(qoAdd, q.Temp("T5", otReal), q.Real(0.0), r, otReal);
  TinstQIR* realTimes0 = q.Op(qoMul, q.Temp("T7", otReal), r, q.Real(0.0), otReal);
  TinstQIR* zeroByReal = q.Op(qoDiv, q.Temp("T8", otReal), q.Real(0.0), r, otReal);
  TinstQIR* realLessItself = q.Op(qoSub, q.Temp("T9", otReal), r, r, otReal);
  TinstQIR* realEqualsItself = q.Op(qoEqual, q.Temp("T10"), r, r, otReal);
  // Subtracting +0 changes nothing even for -0, since -0 - 0 is -0. This may therefore become a
  // copy, while adding +0 may not.
  TinstQIR* realLessZero = q.Op(qoSub, q.Temp("T11", otReal), r, q.Real(0.0), otReal);
  // The integer constant 8 must not lead to shl 3 here, because the other operand and the
  // instruction are real.
  TinstQIR* intTimesReal = q.Op(qoMul, q.Temp("T6", otReal), r, q.Const(8), otReal);
  q.End();
  Toptimizer& opt = q.Attach();
  for (TinstQIR* i : {twice, times0, realOne, realTwo, realZero, intTimesReal, realTimes0, zeroByReal, realLessItself,
                      realEqualsItself, realLessZero})
    opt.SimplifyAlgebra(*i);
  EXPECT_EQ(QirInstructionText(*twice), "T1:byte := _w:byte - _w:byte  ; byte");
  EXPECT_EQ(QirInstructionText(*times0), "T2:byte := _w:byte * 0:short  ; byte");
  EXPECT_EQ(QirInstructionText(*realOne), "T3:real := _r:real  ; real");
  EXPECT_EQ(QirInstructionText(*realTwo), "T4:real := 2:real * _r:real  ; real");
  // For reals only what holds for infinities, NaNs and -0 too: -0 + 0 is +0, inf - inf,
  // 0 * inf and 0 / 0 are NaNs, and a NaN equals nothing.
  EXPECT_EQ(QirInstructionText(*realZero), "T5:real := 0:real + _r:real  ; real");
  EXPECT_EQ(QirInstructionText(*realTimes0), "T7:real := _r:real * 0:real  ; real");
  EXPECT_EQ(QirInstructionText(*zeroByReal), "T8:real := 0:real / _r:real  ; real");
  EXPECT_EQ(QirInstructionText(*realLessItself), "T9:real := _r:real - _r:real  ; real");
  EXPECT_EQ(QirInstructionText(*realEqualsItself), "T10:byte := _r:real = _r:real  ; real");
  EXPECT_EQ(QirInstructionText(*realLessZero), "T11:real := _r:real  ; real");
  EXPECT_EQ(QirInstructionText(*intTimesReal), "T6:real := _r:real * 8:short  ; real");
}

TEST(OptimizerAlgebra, SignedDivisionByAPowerOfTwoIsNoShift) {
  // -7 div 2 is -3; -7 shr 1 (arithmetic) would be -4. Only unsigned dividends shift.
  struct Row {
    int type;
    bool shifts;
  };
  for (const Row& row : {Row{otByte, true}, Row{otWord, true}, Row{otDword, true}, Row{otShort, false},
                         Row{otInteger, false}, Row{otLongint, false}}) {
    Qir q;
    q.Begin();
    TIntermObj* x = q.Global("x", row.type);
    TinstQIR* inst = q.Op(qoDiv, q.Temp("T", row.type), x, q.Const(4), row.type);
    q.End();
    q.Attach().SimplifyAlgebra(*inst);
    EXPECT_EQ(inst->Operator, row.shifts ? qoShr : qoDiv) << QirTypeName(row.type);
  }
  // A dividend seen through a signed type (a view recorded by copy propagation) counts too.
  Qir q;
  q.Begin();
  TinstQIR* inst = q.Op(qoDiv, q.Temp("T"), q.Global("x", otByte), q.Const(4), otShort);
  // The variable itself is an unsigned byte, so its type alone would allow the shift. A byte of
  // 249 seen as a short is -7: -7 div 4 is -1, but an arithmetic shift right by 2 gives -2.
  inst->Extra2 = q.Global("s", otShort);
  q.End();
  q.Attach().SimplifyAlgebra(*inst);
  EXPECT_EQ(inst->Operator, qoDiv);
}

}  // namespace
