// Integer add, subtract, logic and shifts.
#include "codegen_test_support.h"

using namespace cgtest;

namespace {
// Each row below gives a title, the operation, its type, a function that makes the operands, and
// the exact instructions expected. The tuple is destination, first operand, second operand. The
// operands are made inside the function because they belong to the unit of that one case. In the
// expected texts R16+1 is the register after R16, and a value's lowest byte sits in the lowest
// register.
const auto RunCases = RunOpCases;
}  // namespace

// The order of the operands does not matter for a sum, so a destination equal to either one takes
// the other in place, without a move. Otherwise the first operand is copied to the destination
// before the addition. Wider values add the low byte with ADD and carry upwards with ADC, so the
// bytes must go from low to high.
TEST(CodegenArith, Add) {
  // AVR has SUBI and SBCI but no add with a constant for single registers. Adding 300 to a word
  // therefore subtracts 65536 - 300 = 65236, which is 254 * 256 + 212, hence 212 and 254; adding 1
  // to a byte subtracts 255. The immediate forms reach R16 to R31 only, so for R3 the constant is
  // loaded into R16, whose value is saved and restored around it.
  RunCases({
      {"into the first operand", qoAdd, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R16"), u.R("R18")); }, {"ADD R16, R18"}},
      {"into the second operand", qoAdd, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R18"), u.R("R16"), u.R("R18")); }, {"ADD R18, R16"}},
      {"into a third register", qoAdd, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R20"), u.R("R16"), u.R("R18")); }, {"MOV R20, R16", "ADD R20, R18"}},
      {"two bytes into a third", qoAdd, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R20", otWord), u.R("R16", otWord), u.R("R18", otWord)); },
       {"MOV R20, R16", "MOV R20+1, R16+1", "ADD R20, R18", "ADC R20+1, R18+1"}},
      {"four bytes in place", qoAdd, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R16", otLongint), u.R("R16", otLongint), u.R("R20", otLongint)); },
       {"ADD R16, R20", "ADC R16+1, R20+1", "ADC R16+2, R20+2", "ADC R16+3, R20+3"}},
      {"four bytes into the second operand", qoAdd, otDword,
       [](Unit& u) { return std::make_tuple(u.R("R20", otDword), u.R("R16", otDword), u.R("R20", otDword)); },
       {"ADD R20, R16", "ADC R20+1, R16+1", "ADC R20+2, R16+2", "ADC R20+3, R16+3"}},
      {"a constant is subtracted negated (no add-immediate)", qoAdd, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R16", otWord), u.Const(300, otWord)); },
       {"SUBI R16, 212", "SBCI R16+1, 254"}},
      {"a constant first operand", qoAdd, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R17"), u.Const(1, otByte), u.R("R16")); },
       {"MOV R17, R16", "SUBI R17, 255"}},
      {"a constant added to a low register", qoAdd, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R3"), u.R("R3"), u.Const(5, otByte)); },
       {"PUSH R16", "LDI R16, 5", "ADD R3, R16", "POP R16"}},
  });
}

// Operands of a difference cannot be exchanged, so a constant on the left is loaded into the
// destination first and the right side is subtracted from it. The borrow travels from the low byte
// up through SBC or SBCI. The MOV and LDI between those instructions are harmless because neither
// changes the flags; an instruction that did would spoil the upper bytes.
TEST(CodegenArith, Subtract) {
  // 300 is 1 * 256 + 44, so the low byte subtracts 44 and the high byte 1 with the borrow; 258
  // likewise splits into 2 and 1. When the destination is also the second operand, copying the
  // first one into it would destroy the value still to be subtracted. The difference is then built
  // in R18 and R19, moved over, and the two are popped in reverse order of the pushes.
  RunCases({
      {"constant 300 from R16 into R20", qoSub, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R20", otWord), u.R("R16", otWord), u.Const(300, otWord)); },
       {"MOV R20, R16", "SUBI R20, 44", "MOV R20+1, R16+1", "SBCI R20+1, 1"}},
      {"in place", qoSub, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R16"), u.R("R17")); }, {"SUB R16, R17"}},
      {"four bytes into a third register", qoSub, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R20", otLongint), u.R("R16", otLongint), u.R("R8", otLongint)); },
       {"MOV R20, R16", "SUB R20, R8", "MOV R20+1, R16+1", "SBC R20+1, R8+1", "MOV R20+2, R16+2",
        "MOV R20+3, R16+3", "SBC R20+2, R8+2", "SBC R20+3, R8+3"}},
      // d := a - d: the destination is the subtrahend; the difference is built aside.
      {"destination is the second operand", qoSub, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R20", otWord), u.R("R16", otWord), u.R("R20", otWord)); },
       {"PUSH R18", "PUSH R19", "MOV R18, R16", "MOV R19, R16+1", "SUB R18, R20", "SBC R19, R20+1", "MOV R20, R18",
        "MOV R20+1, R19", "POP R19", "POP R18"}},
      {"a constant first operand (unary minus)", qoSub, otInteger,
       [](Unit& u) { return std::make_tuple(u.R("R16", otInteger), u.Const(0, otByte), u.R("R18", otInteger)); },
       {"LDI R16, 0", "LDI R16+1, 0", "SUB R16, R18", "SBC R16+1, R18+1"}},
      {"a constant from a low register", qoSub, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R2", otWord), u.R("R2", otWord), u.Const(258, otWord)); },
       {"PUSH R16", "LDI R16, 2", "SUB R2, R16", "LDI R16, 1", "SBC R2+1, R16", "POP R16"}},
  });
}

// Both operations allow their operands to be exchanged, so a constant on the left moves to the
// right, where ANDI or ORI can take it. No carry links the bytes, and each one is computed on its
// own.
TEST(CodegenArith, AndOr) {
  // A word constant is split by byte: 0x8001 gives 1 for the low register and 128 for the high
  // one. ANDI cannot reach R4, so that row borrows R16 for the constant and gives it back
  // afterwards.
  RunCases({
      {"and with a constant", qoAnd, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R17"), u.Const(15, otByte)); },
       {"MOV R16, R17", "ANDI R16, 15"}},
      {"a constant first operand is exchanged", qoAnd, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.Const(15, otByte), u.R("R17")); },
       {"MOV R16, R17", "ANDI R16, 15"}},
      {"or into the second operand", qoOr, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R17"), u.R("R16"), u.R("R17")); }, {"OR R17, R16"}},
      {"or in place, two bytes", qoOr, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R16", otWord), u.R("R18", otWord)); },
       {"OR R16, R18", "OR R16+1, R18+1"}},
      {"or of four bytes into a third register", qoOr, otDword,
       [](Unit& u) { return std::make_tuple(u.R("R20", otDword), u.R("R16", otDword), u.R("R8", otDword)); },
       {"MOV R20, R16", "OR R20, R8", "MOV R20+1, R16+1", "OR R20+1, R8+1", "MOV R20+2, R16+2", "MOV R20+3, R16+3",
        "OR R20+2, R8+2", "OR R20+3, R8+3"}},
      {"and with a constant in a low register", qoAnd, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R4"), u.R("R4"), u.Const(7, otByte)); },
       {"PUSH R16", "LDI R16, 7", "AND R4, R16", "POP R16"}},
      {"or with a word constant", qoOr, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R16", otWord), u.Const(0x8001, otWord)); },
       {"ORI R16, 1", "ORI R16+1, 128"}},
  });
}

// A byte that a narrower operand lacks counts as 0, and x xor 0 is x. The upper bytes are
// therefore copied from the wider operand, whichever side it is on, and cleared when neither
// operand has them.
TEST(CodegenArith, Xor) {
  // The constant needs a scratch register, and R18 is taken because R16 and R17 are in use by the
  // operands. For a longint with a word in place, bytes 2 and 3 already hold their result, so two
  // instructions are enough.
  RunCases({
      {"one byte", qoXor, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R17"), u.R("R18")); }, {"MOV R16, R17", "EOR R16, R18"}},
      {"into the second operand", qoXor, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R18"), u.R("R17"), u.R("R18")); }, {"EOR R18, R17"}},
      // There is no EOR with an immediate: a constant goes through a register.
      {"with a constant", qoXor, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R17"), u.Const(5, otByte)); },
       {"MOV R16, R17", "PUSH R18", "LDI R18, 5", "EOR R16, R18", "POP R18"}},
      {"two one-byte operands into a word", qoXor, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R16"), u.R("R18")); },
       {"EOR R16, R18", "CLR R16+1"}},
      {"a word with a byte", qoXor, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R20", otWord), u.R("R16", otWord), u.R("R18")); },
       {"MOV R20, R16", "EOR R20, R18", "MOV R20+1, R16+1"}},
      {"a byte with a word", qoXor, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R20", otWord), u.R("R18"), u.R("R16", otWord)); },
       {"MOV R20, R18", "EOR R20, R16", "MOV R20+1, R16+1"}},
      {"a longint with a word", qoXor, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R20", otLongint), u.R("R20", otLongint), u.R("R16", otWord)); },
       {"EOR R20, R16", "EOR R20+1, R16+1"}},
      {"two longints", qoXor, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R20", otLongint), u.R("R20", otLongint), u.R("R8", otLongint)); },
       {"EOR R20, R8", "EOR R20+1, R8+1", "EOR R20+2, R8+2", "EOR R20+3, R8+3"}},
  });
}

// The source is widened with zeros before it is inverted, so each byte it lacks comes out as 255.
// With 0x0F in R18 the word result is 0xFFF0: COM gives 0xF0 for the low byte and SER sets the
// high one.
TEST(CodegenArith, Not) {
  // SER works on R16 to R31 only. In the row with R4 the upper byte is therefore cleared and then
  // inverted, which gives the same 255.
  RunCases({
      {"one byte into two", qoNot, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R18"), nullptr); },
       {"MOV R16, R18", "COM R16", "SER R16+1"}},
      {"in place", qoNot, otByte, [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R16"), nullptr); },
       {"COM R16"}},
      {"a word into a longint", qoNot, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R20", otLongint), u.R("R16", otWord), nullptr); },
       {"MOV R20, R16", "COM R20", "MOV R20+1, R16+1", "COM R20+1", "SER R20+2", "SER R20+3"}},
      // Only one byte of source: bytes 2 and 3 are ones too, never the source's neighbours.
      {"a byte into a longint", qoNot, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R20", otLongint), u.R("R16"), nullptr); },
       {"MOV R20, R16", "COM R20", "SER R20+1", "SER R20+2", "SER R20+3"}},
      {"a longint", qoNot, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R20", otLongint), u.R("R8", otLongint), nullptr); },
       {"MOV R20, R8", "COM R20", "MOV R20+1, R8+1", "COM R20+1", "MOV R20+2, R8+2", "MOV R20+3, R8+3", "COM R20+2",
        "COM R20+3"}},
      {"a byte into a low word", qoNot, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R4", otWord), u.R("R4"), nullptr); },
       {"COM R4", "CLR R4+1", "COM R4+1"}},
  });
}

// Small constant counts are written out without a loop. A left shift starts at the low byte and a
// right shift at the high byte, since each byte hands its lost bit to the next one through the
// carry: 0x0180 shifted left by 1 leaves 0x00 with carry in the low byte, and the high byte
// becomes 0x03. A shift by 2 repeats the whole chain, because the carry holds just one bit.
TEST(CodegenArith, ShiftsByOneOrTwo) {
  // For a signed right shift the sign is put into the carry first: SBRC skips the SEC when the top
  // bit is clear, and ROR then brings the carry in from above. So 0xFE, which is -2, becomes 0xFF,
  // which is -1. The widened signed byte uses the same skip: its upper byte is cleared, and
  // inverted to 255 if the value is negative.
  RunCases({
      {"word left by 2", qoShl, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R16", otWord), u.Const(2, otByte)); },
       {"LSL R16", "ROL R16+1", "LSL R16", "ROL R16+1"}},
      {"longint left by 1 into another register", qoShl, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R20", otLongint), u.R("R16", otLongint), u.Const(1, otByte)); },
       {"MOV R20, R16", "MOV R20+1, R16+1", "MOV R20+2, R16+2", "MOV R20+3, R16+3", "LSL R20", "ROL R20+1",
        "ROL R20+2", "ROL R20+3"}},
      {"signed byte right by 1", qoShr, otShort,
       [](Unit& u) { return std::make_tuple(u.R("R16", otShort), u.R("R16", otShort), u.Const(1, otByte)); },
       {"CLC", "SBRC R16, 7", "SEC", "ROR R16"}},
      {"unsigned byte right by 1", qoShr, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R16"), u.Const(1, otByte)); }, {"LSR R16"}},
      {"unsigned word right by 2", qoShr, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R16", otWord), u.Const(2, otByte)); },
       {"LSR R16+1", "ROR R16", "LSR R16+1", "ROR R16"}},
      {"signed longint right by 1", qoShr, otLongint,
       [](Unit& u) { return std::make_tuple(u.R("R16", otLongint), u.R("R16", otLongint), u.Const(1, otByte)); },
       {"CLC", "SBRC R16+3, 7", "SEC", "ROR R16+3", "ROR R16+2", "ROR R16+1", "ROR R16"}},
      // A signed byte widened for a left shift keeps its sign.
      {"signed byte left by 1 into an integer", qoShl, otInteger,
       [](Unit& u) { return std::make_tuple(u.R("R16", otInteger), u.R("R20", otShort), u.Const(1, otByte)); },
       {"MOV R16, R20", "CLR R16+1", "SBRC R16, 7", "COM R16+1", "LSL R16", "ROL R16+1"}},
      {"by the constant 0 only moves", qoShl, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R17"), u.Const(0, otByte)); }, {"MOV R16, R17"}},
  });
}

// Other counts run a loop on a scratch register. ORing the counter with itself sets the zero flag,
// and this test stands at the top, so a count of 0 shifts nothing. Both the normal exit and the
// zero count leave through the same label, ahead of the POPs, which keeps the stack balanced.
TEST(CodegenArith, ShiftLoops) {
  // Wide counts need their upper bytes checked: 256 has a low byte of 0 and would otherwise shift
  // nothing. If an upper byte is not zero the counter becomes 8 for a byte or 16 for a word,
  // enough to empty it. The label numbers do not follow the order in the text, so L_unit_p_2
  // stands before L_unit_p_0. In the row that shifts a word by 8 into a byte, 0x1234 ends as
  // 0x0012 in R17 and R18, and the 0x12 is moved to R16.
  RunCases({
      {"word left by the constant 3", qoShl, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R16", otWord), u.Const(3, otByte)); },
       {"PUSH R18", "LDI R18, 3", "L_unit_p_0:", "OR R18, R18", "BREQ L_unit_p_1", "LSL R16", "ROL R16+1",
        "DEC R18", "RJMP L_unit_p_0", "L_unit_p_1:", "POP R18"}},
      // The count register is copied: the loop counts the copy down, the count survives.
      {"byte right by a register count", qoShr, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R17"), u.R("R20")); },
       {"MOV R16, R17", "PUSH R18", "MOV R18, R20", "L_unit_p_0:", "OR R18, R18", "BREQ L_unit_p_1", "LSR R16",
        "DEC R18", "RJMP L_unit_p_0", "L_unit_p_1:", "POP R18"}},
      {"signed word right by a register count", qoShr, otInteger,
       [](Unit& u) { return std::make_tuple(u.R("R16", otInteger), u.R("R16", otInteger), u.R("R4")); },
       {"PUSH R18", "MOV R18, R4", "L_unit_p_0:", "OR R18, R18", "BREQ L_unit_p_1", "CLC", "SBRC R16+1, 7", "SEC",
        "ROR R16+1", "ROR R16", "DEC R18", "RJMP L_unit_p_0", "L_unit_p_1:", "POP R18"}},
      // A right shift into a narrower destination shifts the whole source aside, then keeps
      // the low byte: no register next to the destination is touched.
      {"word right by 8 into a byte", qoShr, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R20", otWord), u.Const(8, otByte)); },
       {"PUSH R17", "PUSH R18", "MOV R17, R20", "MOV R18, R20+1", "PUSH R19", "LDI R19, 8", "L_unit_p_0:",
        "OR R19, R19", "BREQ L_unit_p_1", "LSR R18", "ROR R17", "DEC R19", "RJMP L_unit_p_0", "L_unit_p_1:",
        "MOV R16, R17", "POP R19", "POP R18", "POP R17"}},
      // A count wider than a byte: a bit set above its low byte makes the loop count the
      // shifted width, which shifts every bit out.
      {"byte left by a word count", qoShl, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R16"), u.R("R20", otWord)); },
       {"PUSH R17", "MOV R17, R20", "OR R20+1, R20+1", "BREQ L_unit_p_2", "LDI R17, 8", "L_unit_p_2:",
        "L_unit_p_0:", "OR R17, R17", "BREQ L_unit_p_1", "LSL R16", "DEC R17", "RJMP L_unit_p_0", "L_unit_p_1:",
        "POP R17"}},
      {"word right by a dword count in memory", qoShr, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R16", otWord), u.Global("_n", otDword)); },
       {"PUSH R18", "LDS R18, _n", "PUSH R19", "LDS R19, _n+1", "OR R19, R19", "BRNE L_unit_p_2",
        "LDS R19, _n+2", "OR R19, R19", "BRNE L_unit_p_2", "LDS R19, _n+3", "OR R19, R19", "BREQ L_unit_p_3",
        "L_unit_p_2:", "LDI R18, 16", "L_unit_p_3:", "L_unit_p_0:", "OR R18, R18", "BREQ L_unit_p_1", "LSR R16+1",
        "ROR R16", "DEC R18", "RJMP L_unit_p_0", "L_unit_p_1:", "POP R19", "POP R18"}},
  });
}
