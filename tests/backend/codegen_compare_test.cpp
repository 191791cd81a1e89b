// Comparisons into Booleans, conditional jumps on comparisons and on Boolean values, and
// the real comparisons through the run-time routines.
#include "codegen_test_support.h"

using namespace cgtest;

namespace {

// The long-jump tail with the first two labels of routine unit_p.
Lines Tail(const std::string& branch, const std::string& target = "T") {
  // The branch only hops over one RJMP, because an AVR conditional branch reaches about 64 words
  // while RJMP reaches about 2K words. When the condition holds, control goes to label 1 and on to
  // the target; otherwise the first RJMP leaves through label 0. The label numbers are fixed, so
  // this text fits only the first jump generated in a new Unit.
  return {branch + " L_unit_p_1", "RJMP L_unit_p_0", "L_unit_p_1:", "RJMP " + target, "L_unit_p_0:"};
}

// The first list is taken by value, so appending to it leaves the caller's list as it was.
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The operands are built by a function rather than stored, because each case runs in a Unit of its
// own and its descriptors are made through that Unit.
struct JumpCase {
  const char* what;
  int op;
  int intArg;
  std::function<std::pair<TIntermObj*, TIntermObj*>(Unit&)> make;
  Lines want;
};

}  // namespace

TEST(CodegenCompare, ConditionalJumpsOnComparisons) {
  // AVR has no single branch for "greater" or "lower or same", so > and <= swap the operands: with
  // a = 7 and b = 3, CP R17, R16 computes 3 - 7 and BRLO is taken. CPI works only on R16 to R31,
  // so the 7 compared with R4 is loaded into R16 first. The word constant 300 is 1 * 256 + 44: 44
  // meets the low byte, and 1 meets the high byte together with the carry.
  const std::vector<JumpCase> cases = {
      {"a = 5 on a byte register", qoEqual, otByte,
       [](Unit& u) { return std::make_pair(u.R("R16"), u.Const(5, otByte)); }, Join({"CPI R16, 5"}, Tail("BREQ"))},
      {"a <> b", qoNotEqual, otByte, [](Unit& u) { return std::make_pair(u.R("R4"), u.R("R5")); },
       Join({"CP R4, R5"}, Tail("BRNE"))},
      {"word a < b unsigned", qoLess, otWord,
       [](Unit& u) { return std::make_pair(u.R("R16", otWord), u.R("R18", otWord)); },
       Join({"CP R16, R18", "CPC R16+1, R18+1"}, Tail("BRLO"))},
      {"word a < b signed", qoLess, otInteger,
       [](Unit& u) { return std::make_pair(u.R("R16", otInteger), u.R("R18", otWord)); },
       Join({"CP R16, R18", "CPC R16+1, R18+1"}, Tail("BRLT"))},
      {"a > b exchanges the operands", qoGreater, otByte,
       [](Unit& u) { return std::make_pair(u.R("R16"), u.R("R17")); }, Join({"CP R17, R16"}, Tail("BRLO"))},
      {"a >= b signed", qoGreaterEqual, otShort,
       [](Unit& u) { return std::make_pair(u.R("R16", otShort), u.R("R17", otShort)); },
       Join({"CP R16, R17"}, Tail("BRGE"))},
      {"a <= b unsigned exchanges and tests >=", qoLessEqual, otByte,
       [](Unit& u) { return std::make_pair(u.R("R16"), u.R("R17")); }, Join({"CP R17, R16"}, Tail("BRSH"))},
      {"longint equality", qoEqual, otLongint,
       [](Unit& u) { return std::make_pair(u.R("R16", otLongint), u.R("R20", otLongint)); },
       Join({"CP R16, R20", "CPC R16+1, R20+1", "CPC R16+2, R20+2", "CPC R16+3, R20+3"}, Tail("BREQ"))},
      // CPC has no immediate form: the constant's upper byte goes through a register, and
      // the loads and the saves leave the flags alone.
      {"word against a constant", qoLess, otWord,
       [](Unit& u) { return std::make_pair(u.R("R16", otWord), u.Const(300, otWord)); },
       Join({"CPI R16, 44", "PUSH R18", "LDI R18, 1", "CPC R16+1, R18", "POP R18"}, Tail("BRLO"))},
      {"constant against a low register", qoEqual, otByte,
       [](Unit& u) { return std::make_pair(u.R("R4"), u.Const(7, otByte)); },
       Join({"PUSH R16", "LDI R16, 7", "CP R4, R16", "POP R16"}, Tail("BREQ"))},
  };
  for (const JumpCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Label numbers start at 0 in a new Unit, which the fixed labels in Tail rely on.
    Unit u;
    auto [a, b] = c.make(u);
    u.Jump(c.op, a, b, "T", c.intArg);
    EXPECT_EQ(u.Body(), c.want);
  }
}

TEST(CodegenCompare, BooleanResults) {
  struct Case {
    const char* what;
    int op;
    int intArg;
    // The tuple holds the destination first, then the left and the right operand.
    std::function<std::tuple<TIntermObj*, TIntermObj*, TIntermObj*>(Unit&)> make;
    Lines want;
  };
  // CLR has to come before the compare because it changes the flags itself. The branch tests the
  // opposite condition and skips COM, so false stays 0 and true becomes 255: for signed a <= b
  // with a = 3 and b = 5, the compare is 5 with 3, BRLT is not taken and COM runs. Wider results
  // copy the finished low byte upwards, so true is 255 in each byte. The branch spans a single COM
  // and needs no long tail. A scratch register is restored only after the result has been stored.
  const std::vector<Case> cases = {
      {"a = b into a word", qoEqual, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R20", otWord), u.R("R16"), u.R("R17")); },
       {"CLR R20", "CP R16, R17", "BRNE L_unit_p_0", "COM R20", "L_unit_p_0:", "MOV R20+1, R20"}},
      {"a <> b into a longint", qoNotEqual, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R20", otLongint), u.R("R16"), u.R("R17")); },
       {"CLR R20", "CP R16, R17", "BREQ L_unit_p_0", "COM R20", "L_unit_p_0:", "MOV R20+1, R20", "MOV R20+2, R20",
        "MOV R20+3, R20"}},
      {"signed a < b", qoLess, otShort,
       [](Unit& u) { return std::make_tuple(u.R("R20"), u.R("R16", otShort), u.R("R17", otShort)); },
       {"CLR R20", "CP R16, R17", "BRGE L_unit_p_0", "COM R20", "L_unit_p_0:"}},
      {"unsigned word a > b", qoGreater, otWord,
       [](Unit& u) { return std::make_tuple(u.R("R20"), u.R("R16", otWord), u.R("R18", otWord)); },
       {"CLR R20", "CP R18, R16", "CPC R18+1, R16+1", "BRSH L_unit_p_0", "COM R20", "L_unit_p_0:"}},
      {"unsigned a >= b", qoGreaterEqual, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R20"), u.R("R16"), u.R("R17")); },
       {"CLR R20", "CP R16, R17", "BRLO L_unit_p_0", "COM R20", "L_unit_p_0:"}},
      {"signed a <= b", qoLessEqual, otInteger,
       [](Unit& u) { return std::make_tuple(u.R("R20"), u.R("R16", otInteger), u.R("R18", otInteger)); },
       {"CLR R20", "CP R18, R16", "CPC R18+1, R16+1", "BRLT L_unit_p_0", "COM R20", "L_unit_p_0:"}},
      // The result shares its register with an operand: it is built aside, so the CLR does
      // not destroy the operand before the compare.
      {"result in an operand's register", qoEqual, otByte,
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R16"), u.R("R17")); },
       {"PUSH R18", "CLR R18", "CP R16, R17", "BRNE L_unit_p_0", "COM R18", "L_unit_p_0:", "MOV R16, R18",
        "POP R18"}},
      {"result into a local", qoEqual, otByte,
       [](Unit& u) { return std::make_tuple(u.Local("f", 1, otWord), u.R("R16"), u.R("R17")); },
       {"PUSH R18", "CLR R18", "CP R16, R17", "BRNE L_unit_p_0", "COM R18", "L_unit_p_0:", "STD Y+1, R18",
        "STD Y+2, R18", "POP R18"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit u;
    auto [d, a, b] = c.make(u);
    u.Op(c.op, d, a, b, c.intArg);
    EXPECT_EQ(u.Body(), c.want);
  }
}

TEST(CodegenCompare, BooleanJumps) {
  struct Case {
    const char* what;
    // qoLogicalNot jumps when the value is zero, qoMove when it is not.
    int op;
    std::function<TIntermObj*(Unit&)> make;
    Lines want;
  };
  // OR of a register with itself sets the zero flag without changing the value. For "jump when
  // true" one non-zero byte is enough, so each byte branches to the jump; for "jump when false" a
  // non-zero byte leaves at once and only four zero bytes fall into RJMP T. POP keeps the flags,
  // so scratch registers are restored before the branch and the stack is balanced on both paths.
  // Constants are decided while generating and leave either a plain RJMP or no code.
  const std::vector<Case> cases = {
      {"byte, jump when false", qoLogicalNot, [](Unit& u) { return u.R("R16"); },
       Join({"OR R16, R16"}, Tail("BREQ"))},
      {"byte, jump when true", qoMove, [](Unit& u) { return u.R("R16"); }, Join({"OR R16, R16"}, Tail("BRNE"))},
      // Every branch to the QIR label goes through the long tail.
      {"word, jump when true", qoMove, [](Unit& u) { return u.R("R16", otWord); },
       {"OR R16, R16", "BRNE L_unit_p_1", "OR R16+1, R16+1", "BRNE L_unit_p_1", "RJMP L_unit_p_0", "L_unit_p_1:",
        "RJMP T", "L_unit_p_0:"}},
      {"longint, jump when false", qoLogicalNot, [](Unit& u) { return u.R("R20", otLongint); },
       {"OR R20, R20", "BRNE L_unit_p_0", "OR R20+1, R20+1", "BRNE L_unit_p_0", "OR R20+2, R20+2",
        "BRNE L_unit_p_0", "OR R20+3, R20+3", "BRNE L_unit_p_0", "RJMP T", "L_unit_p_0:"}},
      {"a global byte", qoLogicalNot, [](Unit& u) { return u.Global("_flag"); },
       Join({"PUSH R16", "LDS R16, _flag", "OR R16, R16", "POP R16"}, Tail("BREQ"))},
      {"a word local", qoMove, [](Unit& u) { return u.Local("w", 2, otWord); },
       Join({"PUSH R16", "LDD R16, Y+2", "PUSH R17", "LDD R17, Y+3", "OR R16, R17", "OR R16, R16", "POP R17",
             "POP R16"},
            Tail("BRNE"))},
      {"constant true, jump when true", qoMove, [](Unit& u) { return u.Const(255, otByte); }, {"RJMP T"}},
      {"constant false, jump when true", qoMove, [](Unit& u) { return u.Const(0, otByte); }, {}},
      {"constant false, jump when false", qoLogicalNot, [](Unit& u) { return u.Const(0, otByte); }, {"RJMP T"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit u;
    // The type argument is otByte even for the word and longint cases, so the number of bytes
    // tested follows the operand's own type.
    u.Jump(c.op, c.make(u), nullptr, "T", otByte);
    EXPECT_EQ(u.Body(), c.want);
  }
}

TEST(CodegenCompare, LocalLabelsInCreationOrder) {
  Unit u;
  u.Jump(qoLess, u.R("R16"), u.R("R17"), "T", otByte);  // two labels
  u.Op(qoEqual, u.R("R20"), u.R("R16"), u.R("R17"), otByte);  // one label
  Lines body = u.Body();
  Lines labels;
  for (const auto& l : body) {
    // back() needs a non-empty string, so this relies on Body giving no empty lines.
    if (l.back() == ':') labels.push_back(l);
  }
  // Numbers are given when a label is created, not when it is placed: the long tail places its
  // second label before its first. The Boolean result then continues with 2.
  EXPECT_EQ(labels, (Lines{"L_unit_p_1:", "L_unit_p_0:", "L_unit_p_2:"}));
}

// The comparison routine answers 255 or 0 in R16; that answer drives the branch or
// becomes the Boolean.
TEST(CodegenCompare, RealComparisonsUseTheRoutinesAnswer) {
  struct Case {
    int op;
    const char* routine;
  };
  // Each relation has a routine of its own, so > and <= need no swapped operands here.
  const std::vector<Case> cases = {{qoLess, "op_less"},      {qoGreater, "op_big"},     {qoEqual, "op_equ"},
                                   {qoNotEqual, "op_diff"}, {qoLessEqual, "op_lequ"}, {qoGreaterEqual, "op_gequ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    {
      Unit u;
      // The operands already sit in R16 to R19 and R20 to R23, where the routine expects them, so
      // no moves come before the call. The routine has settled the relation, so the branch is BRNE
      // for all six operators.
      u.Jump(c.op, u.R("R16", otReal), u.R("R20", otReal), "T", otReal);
      EXPECT_EQ(u.Body(), Join({std::string("RCALL math_double_float_") + c.routine, "OR R16, R16"}, Tail("BRNE")));
    }
    {
      Unit u;
      // The answer is already 255 or 0, so it is copied into both bytes of the word without CLR
      // and COM.
      u.Op(c.op, u.R("R5", otWord), u.R("R16", otReal), u.R("R20", otReal), otReal);
      EXPECT_EQ(u.Body(), (Lines{std::string("RCALL math_double_float_") + c.routine, "MOV R5, R16", "MOV R5+1, R16"}));
    }
  }
}

TEST(CodegenCompare, RealComparisonOperandLoading) {
  {
    // Ordered: the operands keep their places (exchanged through the stack).
    Unit u;
    // The left operand must end in R16 to R19. It is pushed from R20 up to R23, the right operand
    // is copied over it, and the pops run from R19 down to R16 because the last byte pushed comes
    // back first.
    u.Jump(qoLess, u.R("R20", otReal), u.R("R16", otReal), "T", otReal);
    EXPECT_EQ(u.Body(), Join({"PUSH R20", "PUSH R21", "PUSH R22", "PUSH R23", "MOV R20, R16", "MOV R21, R17",
                              "MOV R22, R18", "MOV R23, R19", "POP R19", "POP R18", "POP R17", "POP R16",
                              "RCALL math_double_float_op_less", "OR R16, R16"},
                             Tail("BRNE")));
  }
  {
    // Equality may exchange them.
    Unit u;
    // a = b gives the same answer as b = a, so the operands stay where they are and the exchange
    // is saved.
    u.Jump(qoEqual, u.R("R20", otReal), u.R("R16", otReal), "T", otReal);
    EXPECT_EQ(u.Body(), Join({"RCALL math_double_float_op_equ", "OR R16, R16"}, Tail("BRNE")));
  }
  {
    Unit u;
    // 2.5 as a single-precision value is 0x40200000, loaded low byte first as 0, 0, 32, 64.
    u.Op(qoGreater, u.Local("b", 0, otByte), u.R("R8", otReal), u.RealConst(2.5), otReal);
    EXPECT_EQ(u.Body(), (Lines{"MOV R16, R8", "MOV R17, R8+1", "MOV R18, R8+2", "MOV R19, R8+3", "LDI R20, 0",
                               "LDI R21, 0", "LDI R22, 32", "LDI R23, 64", "RCALL math_double_float_op_big",
                               "STD Y+0, R16"}));
  }
}
