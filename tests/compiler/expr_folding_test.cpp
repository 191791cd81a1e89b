// Folding of constant value texts: the results the generated code would compute.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ConstantFolding.h"

namespace {

struct FoldCase {
  const char* op;
  const char* left;
  const char* right;
  const char* value;  // nullptr: an error
  TFoldStatus status;
};

void ExpectFold(const FoldCase& c) {
  const TFoldResult r = FoldNumberTexts(c.op, c.left, c.right);
  EXPECT_EQ(r.Status, c.status) << c.left << " " << c.op << " " << c.right;
  EXPECT_EQ(r.Value, c.value ? c.value : "") << c.left << " " << c.op << " " << c.right;
}

TEST(ExprFolding, IntegerAndRealResults) {
  const FoldCase cases[] = {
      {"+", "200", "100", "300", TFoldStatus::Ok},
      {"*", "2", "3", "6", TFoldStatus::Ok},
      {"/", "7", "2", "3.5", TFoldStatus::Ok},
      {"/", "6", "2", "3", TFoldStatus::Ok},
      {"-", "5", "7", "-2", TFoldStatus::Ok},
      {"*", "1.5", "2", "3.0", TFoldStatus::Ok},  // a real operand keeps the result real
      {"+", "1e5", "1", "100001.0", TFoldStatus::Ok},
      {"*", "65536", "65535", "4294901760", TFoldStatus::Ok},
      {"+", "2147483647", "1", "2147483648", TFoldStatus::Ok},
      // Outside 32 bits: out of range, never a text.
      {"*", "65536", "65536", nullptr, TFoldStatus::OutOfRange},
      {"+", "4294967295", "1", nullptr, TFoldStatus::OutOfRange},
      {"-", "-2147483648", "1", nullptr, TFoldStatus::OutOfRange},
      {"*", "1e30", "1e30", nullptr, TFoldStatus::OutOfRange},
      {"/", "1", "0", nullptr, TFoldStatus::ImproperOperator},
      {"/", "1.5", "0", nullptr, TFoldStatus::ImproperOperator},
  };
  for (const FoldCase& c : cases) ExpectFold(c);
}

// Signed division and right shift give what the run-time code gives: division truncates
// toward zero, the remainder takes the dividend's sign, and a negative value shifts right
// arithmetically (the code generator's signed shift copies the sign bit in).
TEST(ExprFolding, SignedDivisionAndShiftMatchRunTime) {
  const FoldCase cases[] = {
      {"div", "7", "2", "3", TFoldStatus::Ok},
      {"div", "-7", "2", "-3", TFoldStatus::Ok},
      {"div", "7", "-2", "-3", TFoldStatus::Ok},
      {"div", "-7", "-2", "3", TFoldStatus::Ok},
      {"mod", "-7", "2", "-1", TFoldStatus::Ok},
      {"mod", "7", "-2", "1", TFoldStatus::Ok},
      {"div", "-2147483648", "-1", "2147483648", TFoldStatus::Ok},
      {"div", "7.5", "2", "3", TFoldStatus::Ok},
      {"div", "-7.5", "2", "-3", TFoldStatus::Ok},
      {"div", "5", "0", nullptr, TFoldStatus::ImproperOperator},
      {"mod", "5", "0", nullptr, TFoldStatus::ImproperOperator},
      {"shr", "-8", "1", "-4", TFoldStatus::Ok},
      {"shr", "-1", "31", "-1", TFoldStatus::Ok},
      {"shr", "-128", "4", "-8", TFoldStatus::Ok},
      {"shr", "248", "1", "124", TFoldStatus::Ok},
      {"shr", "4294967295", "4", "268435455", TFoldStatus::Ok},
      {"shl", "1", "33", "2", TFoldStatus::Ok},  // shift counts are taken modulo 32
      {"shl", "1", "31", "2147483648", TFoldStatus::Ok},
      {"shl", "-1", "4", "-16", TFoldStatus::Ok},
      // 32 bits with the left operand's sign: a longint literal stays a longint.
      {"shl", "1704152407", "29", "-536870912", TFoldStatus::Ok},
      {"shl", "2147483647", "6", "-64", TFoldStatus::Ok},
      {"shl", "65536", "15", "-2147483648", TFoldStatus::Ok},
      {"shl", "65535", "16", "4294901760", TFoldStatus::Ok},        // a word: unsigned
      {"shl", "3758096384", "1", "3221225472", TFoldStatus::Ok},   // a dword: unsigned
  };
  for (const FoldCase& c : cases) ExpectFold(c);
}

// A typed constant's own type decides the sign of its left shift, not its value.
TEST(ExprFolding, LeftShiftTakesTheSignOfTheLeftOperandsType) {
  EXPECT_EQ(FoldNumberTexts("shl", "100000", "16", false).Value, "2258632704");  // a dword
  EXPECT_EQ(FoldNumberTexts("shl", "100000", "16", true).Value, "-2036334592");  // a longint
  EXPECT_EQ(FoldNumberTexts("shl", "100000", "16").Value, "-2036334592");        // literal: longint
}

TEST(ExprFolding, BitOperatorsOnThirtyTwoBits) {
  const FoldCase cases[] = {
      {"and", "4294967295", "255", "255", TFoldStatus::Ok},
      {"or", "2147483648", "1", "2147483649", TFoldStatus::Ok},
      {"xor", "-1", "255", "-256", TFoldStatus::Ok},
      {"and", "-1", "255", "255", TFoldStatus::Ok},
      {"or", "1.5", "1", nullptr, TFoldStatus::ImproperOperator},
      {"shl", "2.0", "1", nullptr, TFoldStatus::ImproperOperator},
      {"mod", "7", "2.5", nullptr, TFoldStatus::ImproperOperator},
      {"and", "abc", "1", nullptr, TFoldStatus::ImproperOperator},
      {"in", "1", "1", nullptr, TFoldStatus::ImproperOperator},
  };
  for (const FoldCase& c : cases) ExpectFold(c);
}

TEST(ExprFolding, ValueTextsAndNegation) {
  EXPECT_EQ(ClassifyValueText("42"), TValueKind::Integer);
  EXPECT_EQ(ClassifyValueText("-42"), TValueKind::Integer);
  EXPECT_EQ(ClassifyValueText("1e5"), TValueKind::Real);
  EXPECT_EQ(ClassifyValueText("3.5"), TValueKind::Real);
  EXPECT_EQ(ClassifyValueText("$FF"), TValueKind::Text);  // value texts are decimal
  EXPECT_EQ(ClassifyValueText("it's"), TValueKind::Text);
  EXPECT_EQ(ClassifyValueText(""), TValueKind::Text);
  EXPECT_EQ(RealValueText(3), "3.0");
  EXPECT_EQ(RealValueText(-0.0), "0.0");
  EXPECT_EQ(RealValueText(0.25), "0.25");
  EXPECT_EQ(RealValueText(1e20), "1e+20");
  EXPECT_EQ(ClassifyValueText(RealValueText(1e20)), TValueKind::Real);
  EXPECT_EQ(NegateNumberText("5").Value, "-5");
  EXPECT_EQ(NegateNumberText("1e5").Value, "-100000.0");
  EXPECT_EQ(NegateNumberText("2147483648").Value, "-2147483648");
  EXPECT_EQ(NegateNumberText("4294967295").Status, TFoldStatus::OutOfRange);
  EXPECT_EQ(NegateNumberText("x").Status, TFoldStatus::ImproperOperator);
}

}  // namespace
