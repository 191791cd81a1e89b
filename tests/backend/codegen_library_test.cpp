// Multiply, divide, modulo, real arithmetic and conversions through the run-time routines.
#include "codegen_test_support.h"

using namespace cgtest;

namespace {
// Table entries hold a description, the operation, its type, a lambda that builds destination,
// left and right operand on the Unit it is given, and the expected lines. Those lines are text, so
// R17 and R16+1, though one register, are different expectations.
const auto RunCases = RunOpCases;
}  // namespace

// The routines take the left factor at R16, the right one at R20, and leave the product at R20.
// The order of factors does not matter, so R20 times R16 needs no exchange. Dword and longint
// share one routine because the low 32 bits of a product do not depend on the sign.
TEST(CodegenLibrary, MultiplyLoadsCallsAndTakesTheProduct) {
  // Sign extension: CLR R17 assumes a positive value, SBRC skips the COM when bit 7 of R16 is
  // clear, and otherwise COM turns 0 into 255. With -2 in R8 the pair R17:R16 becomes 255:254,
  // which is -2 as an integer.
  RunCases({
      {"byte temporaries", qoMul, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R19"), u.R("R17"), u.R("R18")); },
       {"MOV R16, R17", "MOV R20, R18", "RCALL math_mpy8u", "MOV R19, R20"}},
      {"R20 by R16 into R20 needs no move", qoMul, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R20"), u.R("R20"), u.R("R16")); }, {"RCALL math_mpy8u"}},
      {"signed bytes", qoMul, otShort,
       [](Unit& u) { return std::make_tuple(u.R("R19", otShort), u.R("R17", otShort), u.R("R18", otShort)); },
       {"MOV R16, R17", "MOV R20, R18", "RCALL math_mpy8s", "MOV R19, R20"}},
      {"signed words", qoMul, otInteger,
       [](Unit& u) { return std::make_tuple(u.R("R4", otInteger), u.R("R16", otInteger), u.R("R8", otInteger)); },
       {"MOV R20, R8", "MOV R21, R8+1", "RCALL math_mpy16s", "MOV R4, R20", "MOV R4+1, R21"}},
      {"unsigned words", qoMul, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R20", otWord), u.R("R16", otWord), u.R("R20", otWord)); },
       {"RCALL math_mpy16u"}},
      {"unsigned dwords call the 32-bit routine", qoMul, otDword,
       [](Unit& u) { return std::make_tuple(u.R("R20", otDword), u.R("R16", otDword), u.R("R20", otDword)); },
       {"RCALL math_mpy32s"}},
      {"longint product into a local", qoMul, otLongint,
       [](Unit& u) { return std::make_tuple(u.Local("x", 2, otLongint), u.R("R16", otLongint), u.R("R20", otLongint)); },
       {"RCALL math_mpy32s", "STD Y+2, R20", "STD Y+3, R21", "STD Y+4, R22", "STD Y+5, R23"}},
      // A narrower operand is extended by its own signedness inside the operand group: the
      // registers next to the operand are never written.
      {"a signed byte times an integer", qoMul, otInteger,
       [](Unit& u) { return std::make_tuple(u.R("R4", otInteger), u.R("R8", otShort), u.R("R10", otInteger)); },
       {"MOV R16, R8", "CLR R17", "SBRC R16, 7", "COM R17", "MOV R20, R10", "MOV R21, R10+1", "RCALL math_mpy16s",
        "MOV R4, R20", "MOV R4+1, R21"}},
      {"a local operand", qoMul, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R4"), u.Local("x", 3), u.R("R5")); },
       {"LDD R16, Y+3", "MOV R20, R5", "RCALL math_mpy8u", "MOV R4, R20"}},
  });
}

// Dividend and divisor are loaded at R16 and R20. The quotient comes back at R16 and the remainder
// at R12, so modulo calls the same routines and fetches its result elsewhere. Signedness matters
// at 32 bits too, unlike in a product: 0xFFFFFFFE div 2 is 2147483647 as a dword but -1 as a
// longint.
TEST(CodegenLibrary, DivideAndModulo) {
  // Order counts in a division, so crossed operands have to change places. Pops run in reverse:
  // after PUSH R20, PUSH R21 the high byte is on top and goes to R17 first. With different widths
  // the divisor is parked on the stack, because loading R16 would destroy its low byte and loading
  // R21 would destroy the dividend.
  RunCases({
      {"R20 by R16: the groups are exchanged through the stack", qoDiv, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R17"), u.R("R20"), u.R("R16")); },
       {"PUSH R20", "MOV R20, R16", "POP R16", "RCALL math_div8u", "MOV R17, R16"}},
      {"word exchange", qoDiv, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R20", otWord), u.R("R16", otWord)); },
       {"PUSH R20", "PUSH R21", "MOV R20, R16", "MOV R21, R17", "POP R17", "POP R16", "RCALL math_div16u"}},
      {"signed dividend", qoDiv, otShort,
       [](Unit& u) { return std::make_tuple(u.R("R4", otShort), u.R("R17", otShort), u.Const(2, otByte)); },
       {"MOV R16, R17", "LDI R20, 2", "RCALL math_div8s", "MOV R4, R16"}},
      {"2-byte modulo of two bytes", qoMod, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R4", otWord), u.R("R17"), u.R("R18")); },
       {"MOV R16, R17", "CLR R17", "MOV R20, R18", "CLR R21", "RCALL math_div16u", "MOV R4, R12", "MOV R4+1, R13"}},
      {"longint modulo", qoMod, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R4", otLongint), u.R("R16", otLongint), u.R("R20", otLongint)); },
       {"RCALL math_div32s", "MOV R4, R12", "MOV R4+1, R13", "MOV R4+2, R14", "MOV R4+3, R15"}},
      {"dword quotient", qoDiv, otDword,
       [](Unit& u) { return std::make_tuple(u.R("R4", otDword), u.R("R16", otDword), u.R("R20", otDword)); },
       {"RCALL math_div32u", "MOV R4, R16", "MOV R4+1, R17", "MOV R4+2, R18", "MOV R4+3, R19"}},
      // Both operands in each other's group but not an exact exchange.
      {"crossed operands of different widths", qoDiv, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R4", otWord), u.R("R21"), u.R("R16", otWord)); },
       {"PUSH R16", "PUSH R16+1", "MOV R16, R21", "CLR R17", "POP R21", "POP R20", "RCALL math_div16u",
        "MOV R4, R16", "MOV R4+1, R17"}},
  });
}

// A shift may replace the call where it gives the same value as the routine. Unsigned div 4
// becomes two LSR: 13 gives 6, then 3. A left shift is exact for signed values as well: -3 is
// 0xFFFD and shifts to 0xFFFA, which is -6.
TEST(CodegenLibrary, PowersOfTwoBecomeShiftsOnlyWhereExact) {
  // For times 8 the count 3 goes into R16, borrowed and restored around the loop. The count is
  // tested before each shift, so LSL runs three times and 5 becomes 40. In the word cases LSL puts
  // bit 7 of the low byte into the carry and ROL takes it in, so the low byte must go first:
  // 0x0180 becomes 0x0300.
  RunCases({
      {"unsigned byte div 4 is a right shift", qoDiv, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R18"), u.R("R17"), u.Const(4, otByte)); },
       {"MOV R18, R17", "LSR R18", "LSR R18"}},
      // -7 div 2 is -3: an arithmetic shift would give -4, so the routine divides.
      {"signed dividend div 2 calls the routine", qoDiv, otShort,
       [](Unit& u) { return std::make_tuple(u.R("R18", otShort), u.R("R17", otShort), u.Const(2, otByte)); },
       {"MOV R16, R17", "LDI R20, 2", "RCALL math_div8s", "MOV R18, R16"}},
      {"times 8 is a left shift with its count loaded", qoMul, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R18"), u.R("R17"), u.Const(8, otByte)); },
       {"MOV R18, R17", "PUSH R16", "LDI R16, 3", "L_unit_p_0:", "OR R16, R16", "BREQ L_unit_p_1", "LSL R18",
        "DEC R16", "RJMP L_unit_p_0", "L_unit_p_1:", "POP R16"}},
      {"a constant first factor is exchanged first", qoMul, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.Const(2, otByte), u.R("R16", otWord)); },
       {"LSL R16", "ROL R16+1"}},
      {"signed times 2 is a left shift too", qoMul, otInteger,
       [](Unit& u) { return std::make_tuple(u.R("R16", otInteger), u.R("R16", otInteger), u.Const(2, otByte)); },
       {"LSL R16", "ROL R16+1"}},
  });
}

// An integer identity drops the call but still has to write the whole destination: x mod 1 into a
// word emits LDI for the low byte and CLR for the high one, or the upper register would keep its
// old contents.
TEST(CodegenLibrary, AlgebraicShortcutsGiveTheRightValue) {
  // Subtracting 0.0 can be dropped although adding it cannot: -0 - 0 stays -0. Real x / x is
  // computed because 0 / 0 is a NaN, not 1. The computed cases load R8 into both groups and need
  // no copy back, since the result is already at R16.
  RunCases({
      {"x * 1 is x", qoMul, otByte, [](Unit& u) { return std::make_tuple(u.R("R4"), u.R("R5"), u.Const(1, otByte)); },
       {"MOV R4, R5"}},
      {"1 * x is x", qoMul, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R4", otWord), u.Const(1, otByte), u.R("R6", otWord)); },
       {"MOV R4, R6", "MOV R4+1, R6+1"}},
      {"x * 0 is 0", qoMul, otByte, [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R5"), u.Const(0, otByte)); },
       {"LDI R16, 0"}},
      {"x / 1 is x", qoDiv, otByte, [](Unit& u) { return std::make_tuple(u.R("R4"), u.R("R5"), u.Const(1, otByte)); },
       {"MOV R4, R5"}},
      {"0 / x is 0", qoDiv, otByte, [](Unit& u) { return std::make_tuple(u.R("R16"), u.Const(0, otByte), u.R("R5")); },
       {"LDI R16, 0"}},
      {"x / x is 1", qoDiv, otByte, [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R5"), u.R("R5")); },
       {"LDI R16, 1"}},
      {"x mod 1 is 0", qoMod, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R5", otWord), u.Const(1, otByte)); },
       {"LDI R16, 0", "CLR R16+1"}},
      {"x mod x is 0", qoMod, otByte, [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R5"), u.R("R5")); },
       {"LDI R16, 0"}},
      {"0 mod x is 0", qoMod, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.Const(0, otByte), u.R("R5")); }, {"LDI R16, 0"}},
      // For reals only the identities that hold for infinities, NaNs and -0 too: x - x,
      // x / x and x + 0 are computed (inf - inf is a NaN, -0 + 0 is +0).
      {"real x - x is computed", qoSub, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R8", otReal), u.R("R8", otReal)); },
       {"MOV R16, R8", "MOV R17, R8+1", "MOV R18, R8+2", "MOV R19, R8+3", "MOV R20, R8", "MOV R21, R8+1",
        "MOV R22, R8+2", "MOV R23, R8+3", "RCALL math_double_float_fpsub1"}},
      {"real x + 0.0 is computed", qoAdd, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R8", otReal), u.RealConst(0.0)); },
       {"MOV R16, R8", "MOV R17, R8+1", "MOV R18, R8+2", "MOV R19, R8+3", "LDI R20, 0", "LDI R21, 0", "LDI R22, 0",
        "LDI R23, 0", "RCALL math_double_float_fpadd1"}},
      {"real x - 0.0 is x", qoSub, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R8", otReal), u.RealConst(0.0)); },
       {"MOV R16, R8", "MOV R16+1, R8+1", "MOV R16+2, R8+2", "MOV R16+3, R8+3"}},
      {"real x * 1.0 is x", qoMul, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.RealConst(1.0), u.R("R8", otReal)); },
       {"MOV R16, R8", "MOV R16+1, R8+1", "MOV R16+2, R8+2", "MOV R16+3, R8+3"}},
      {"real x / x is computed", qoDiv, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R8", otReal), u.R("R8", otReal)); },
       {"MOV R16, R8", "MOV R17, R8+1", "MOV R18, R8+2", "MOV R19, R8+3", "MOV R20, R8", "MOV R21, R8+1",
        "MOV R22, R8+2", "MOV R23, R8+3", "RCALL math_double_float_fpdiv1"}},
      // Two indirect operands of one name through different pointers are two values.
      {"not the same value", qoMod, otByte,
       [](Unit& u) {
         // Both operands are called T, so a comparison by name alone would fold this to 0. The
         // first is read while X still holds its pointer; X is then saved, loaded from R8 for the
         // second read and restored.
         return std::make_tuple(u.R("R4"), u.Ind(u.R("R26", otWord), otByte, "T"), u.Ind(u.R("R8", otWord), otByte, "T"));
       },
       {"LD R16, X", "PUSH R26", "PUSH R27", "MOV R26, R8", "MOV R27, R8+1", "LD R20, X", "POP R27", "POP R26",
        "RCALL math_div8u", "MOV R4, R12"}},
  });
}

// When the optimizer stores a result that lives in the frame from R0 right after the
// operation, the result is handed over in R0.. and the move that follows stores it.
TEST(CodegenLibrary, ResultHandedOverInR0WhenTheOptimizerReloadsFromIt) {
  Unit u;
  TIntermObj* slot = u.Local("FLOC_p+3", 3, otWord);
  u.Op(qoMul, slot, u.R("R16", otWord), u.R("R20", otWord), otWord);
  // This operand is built like a frame slot, offset 3 included, and just its name says R0. The
  // generator has to go by the name, or it would reload Y+3 instead of using the register.
  TIntermObj* r0 = u.Local("R0", 3, otWord);  // "a descriptor with the slot's attributes named R0"
  // This move decides how the multiplication above ends: with it next in line the product goes to
  // R0 and R0+1, without it straight to the slot, as the next test shows.
  u.Op(qoMove, slot, r0, nullptr, otWord);
  EXPECT_EQ(u.Body(), (Lines{"RCALL math_mpy16u", "MOV R0, R20", "MOV R0+1, R21", "STD Y+3, R0", "STD Y+4, R0+1"}));
}

TEST(CodegenLibrary, ResultStoredStraightIntoAFrameSlotOtherwise) {
  Unit u;
  TIntermObj* slot = u.Local("FLOC_p+3", 3, otWord);
  u.Op(qoMul, slot, u.R("R16", otWord), u.R("R20", otWord), otWord);
  EXPECT_EQ(u.Body(), (Lines{"RCALL math_mpy16u", "STD Y+3, R20", "STD Y+4, R21"}));
}

// Reals use four registers per operand, left in R16 to R19 and right in R20 to R23, with the
// result in R16 to R19, not at R20 as for an integer product. Addition commutes, so crossed
// operands are left alone; subtraction does not, so all four bytes are exchanged through the
// stack.
TEST(CodegenLibrary, RealArithmetic) {
  // Constants are loaded as IEEE singles, lowest byte first: 2.0 is 0x40000000, hence 0, 0, 0, 64,
  // and 3.0 is 0x40400000, hence 0, 0, 64, 64. The integer constant 3 is converted because the
  // operation is real.
  RunCases({
      {"add in the groups", qoAdd, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R16", otReal), u.R("R20", otReal)); },
       {"RCALL math_double_float_fpadd1"}},
      {"add exchanges crossed operands", qoAdd, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R20", otReal), u.R("R16", otReal)); },
       {"RCALL math_double_float_fpadd1"}},
      {"subtract keeps the order", qoSub, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R20", otReal), u.R("R16", otReal)); },
       {"PUSH R20", "PUSH R21", "PUSH R22", "PUSH R23", "MOV R20, R16", "MOV R21, R17", "MOV R22, R18",
        "MOV R23, R19", "POP R19", "POP R18", "POP R17", "POP R16", "RCALL math_double_float_fpsub1"}},
      {"multiply from other registers", qoMul, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R4", otReal), u.R("R8", otReal), u.R("R0", otReal)); },
       {"MOV R16, R8", "MOV R17, R8+1", "MOV R18, R8+2", "MOV R19, R8+3", "MOV R20, R0", "MOV R21, R0+1",
        "MOV R22, R0+2", "MOV R23, R0+3", "RCALL math_double_float_fpmul1", "MOV R4, R16", "MOV R4+1, R17",
        "MOV R4+2, R18", "MOV R4+3, R19"}},
      {"divide by a real constant", qoDiv, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R16", otReal), u.RealConst(2.0)); },
       {"LDI R20, 0", "LDI R21, 0", "LDI R22, 0", "LDI R23, 64", "RCALL math_double_float_fpdiv1"}},
      {"an integer constant in a real operation is a real", qoAdd, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R16", otReal), u.Const(3, otByte)); },
       {"LDI R20, 0", "LDI R21, 0", "LDI R22, 64", "LDI R23, 64", "RCALL math_double_float_fpadd1"}},
  });
}

// Casts read and write exactly the bytes of the source and the destination.
TEST(CodegenLibrary, TypeCasts) {
  // Integers are widened to four bytes before the conversion, by their own sign. A word filled
  // with zeros fits a positive longint (65535 at most), but a dword of 0x80000000 or more would be
  // taken as negative, so it has its own routine. In the other direction the destination's width
  // says how many result bytes are stored. The constant -2.75 becomes -2, bytes 254 and 255;
  // rounding would give -3 and 253.
  RunCases({
      {"real to word", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R4", otWord), u.R("R20", otReal), nullptr); },
       {"MOV R16, R20", "MOV R17, R20+1", "MOV R18, R20+2", "MOV R19, R20+3", "RCALL math_double_float_fpint",
        "MOV R4, R16", "MOV R4+1, R17"}},
      {"real to byte", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R4", otByte), u.R("R16", otReal), nullptr); },
       {"RCALL math_double_float_fpint", "MOV R4, R16"}},
      {"real to longint local", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.Local("x", 0, otLongint), u.R("R16", otReal), nullptr); },
       {"RCALL math_double_float_fpint", "STD Y+0, R16", "STD Y+1, R17", "STD Y+2, R18", "STD Y+3, R19"}},
      {"byte to real", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R5"), nullptr); },
       {"MOV R16, R5", "CLR R17", "CLR R18", "CLR R19", "RCALL math_double_float_long2fp"}},
      {"short to real", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R8", otReal), u.R("R5", otShort), nullptr); },
       {"MOV R16, R5", "CLR R17", "SBRC R16, 7", "COM R17", "MOV R18, R17", "MOV R19, R17",
        "RCALL math_double_float_long2fp", "MOV R8, R16", "MOV R8+1, R17", "MOV R8+2, R18", "MOV R8+3, R19"}},
      {"longint to real", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R16", otLongint), nullptr); },
       {"RCALL math_double_float_long2fp"}},
      {"dword to real", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R16", otDword), nullptr); },
       {"RCALL math_double_float_dword2fp"}},
      {"word to real widens with zeros for the longint routine", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.R("R6", otWord), nullptr); },
       {"MOV R16, R6", "MOV R17, R6+1", "CLR R18", "CLR R19", "RCALL math_double_float_long2fp"}},
      {"between integers it is a move", qoTypeCast, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R6", otWord), u.R("R5"), nullptr); }, {"MOV R6, R5", "CLR R6+1"}},
      {"a real constant is truncated at compile time", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otInteger), u.RealConst(-2.75), nullptr); },
       {"LDI R16, 254", "SER R16+1"}},
      {"an integer constant becomes a real constant", qoTypeCast, otReal,
       [](Unit& u) { return std::make_tuple(u.R("R16", otReal), u.Const(3, otByte), nullptr); },
       {"LDI R16, 0", "LDI R16+1, 0", "LDI R16+2, 64", "LDI R16+3, 64"}},
  });
}
