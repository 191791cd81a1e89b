// Operator words, bit strings, real constant texts and the code-assistant texts.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "OperatorWords.h"
#include "unCompilerClasses.h"
#include "SymbolUtils.h"
#include "unElements.h"

namespace {

// Each row runs through all four predicates, so a word must also be refused by the classes it does
// not belong to. "+" and "-" are additive and unary at once. The last four rows fix the exact
// matching: "OR" and "<> " match nothing, so case is not folded and blanks are not trimmed here,
// and the empty string is no operator.
TEST(ParserWords, OperatorClasses) {
  struct Row {
    const char* word;
    // The order of these flags is the order of the columns below; {"+", false, true, false, true}
    // reads as additive and unary.
    bool rel, add, mul, unary;
  };
  const Row rows[] = {
      {"<", true, false, false, false},   {"<=", true, false, false, false},
      {"=", true, false, false, false},   {"<>", true, false, false, false},
      {">=", true, false, false, false},  {">", true, false, false, false},
      {"+", false, true, false, true},    {"-", false, true, false, true},
      {"or", false, true, false, false},  {"xor", false, true, false, false},
      {"*", false, false, true, false},   {"/", false, false, true, false},
      {"div", false, false, true, false}, {"mod", false, false, true, false},
      {"and", false, false, true, false}, {"shl", false, false, true, false},
      {"shr", false, false, true, false}, {"in", false, false, true, false},
      {"not", false, false, false, true}, {"@", false, false, false, true},
      {"OR", false, false, false, false}, {"==", false, false, false, false},
      {"", false, false, false, false},   {"<> ", false, false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsRelationalOperator(r.word), r.rel) << r.word;
    EXPECT_EQ(IsAdditiveOperator(r.word), r.add) << r.word;
    EXPECT_EQ(IsMultiplicativeOperator(r.word), r.mul) << r.word;
    EXPECT_EQ(IsUnaryOperator(r.word), r.unary) << r.word;
  }
}

// The kinds are 1 for record, 0 for bitfield and 2 for other words, the empty one included, so 2
// does not prove that the word was "array". Unlike the operator predicates, this lookup ignores
// case.
TEST(ParserWords, StructKeywordAndBitStrings) {
  EXPECT_EQ(StructKeywordKind("record"), 1);
  EXPECT_EQ(StructKeywordKind("RECORD"), 1);
  EXPECT_EQ(StructKeywordKind("BitField"), 0);
  EXPECT_EQ(StructKeywordKind("array"), 2);
  EXPECT_EQ(StructKeywordKind(""), 2);

  // A blank takes no place, but another foreign character takes one as a zero digit: "1010 0101"
  // gives 0xA5, while "1x1" reads as 101, which is 5. With 64 digits the leading 1 lands in the
  // sign bit and gives the smallest int64_t.
  const std::vector<std::pair<std::string, int64_t>> bits = {
      {"", 0},         {"1", 1},          {"10", 2},         {"1010 0101", 0xA5},
      {"0000 0001", 1}, {"1x1", 5},       {"11111111 11111111", 0xFFFF},
      {"1" + std::string(63, '0'), std::numeric_limits<int64_t>::min()},
      {"1" + std::string(64, '0'), 0},  // beyond 64 places: ignored, not undefined
  };
  for (const auto& [text, value] : bits) EXPECT_EQ(BitStringValue(text), value) << text;
}

// The text in Value becomes an IEEE single, lowest byte first. -2.5 is -1.25 * 2^1, so its sign
// bit, exponent 128 and fraction 0x200000 make 0xC0200000, stored as 00 00 20 C0.
TEST(RealTexts, SingleBytesOfAConstantsValue) {
  TVariable v;
  v.Value = "-2.5";
  EXPECT_EQ(SingleBytesOfText(v), (FloatBytes{0x00, 0x00, 0x20, 0xC0}));
  v.Value = "1.0";
  EXPECT_EQ(SingleBytesOfText(v), (FloatBytes{0x00, 0x00, 0x80, 0x3F}));
  // Text that is no number raises no error: it gives four zero bytes, the same as the value 0.0.
  v.Value = "not a number";
  EXPECT_EQ(SingleBytesOfText(v), (FloatBytes{0, 0, 0, 0}));
}

// VariableCompletionItem returns its results in the variable itself: the plain name in
// CompletionName and the marked-up list line in CompletionItem. A constant shows its Value after
// "=", a variable its TypeText after a colon.
TEST(CompletionTexts, Variables) {
  TVariable c;
  c.Name = "MaxCount";
  c.Constness = vcConstant;
  c.Value = "10";
  VariableCompletionItem(c);
  EXPECT_EQ(c.CompletionName, "MaxCount");
  EXPECT_EQ(c.CompletionItem,
            "\\color{16711808} const \\color{-16711808} \\column{} \\color{0} "
            "\\style{+B}MaxCount\\style{-B} = 10; ");
  TVariable v;
  v.Name = "x";
  v.TypeText = "byte";
  VariableCompletionItem(v);
  EXPECT_EQ(v.CompletionName, "x");
  EXPECT_EQ(v.CompletionItem,
            "\\color{8404992} var\\style{-B} \\color{-8404992} \\style{+B}\\column{} "
            "\\color{0} x\\style{-B}: byte; ");
  v.Constness = vcProgramMemory;  // constants in program memory list like variables
  VariableCompletionItem(v);
  // Twenty characters reach just past the word "var", enough to tell this line from one that
  // starts with the const colour and word.
  EXPECT_EQ(v.CompletionItem.substr(0, 20), "\\color{8404992} var\\");
}

// p sets neither ResultVar nor ResultTypeText and is listed as a procedure; f and g set both and
// are listed as functions. RoutineCompletionItem fills the name, the list line and the parameter
// hint in one call.
TEST(CompletionTexts, Routines) {
  TFunction p;
  p.Name = "p";
  RoutineCompletionItem(p);
  EXPECT_EQ(p.CompletionName, "p");
  // Without parameters the brackets are dropped and the semicolon follows the name directly; the
  // hint stays empty.
  EXPECT_EQ(p.CompletionItem, " \\color{4227140} procedure  \\color{-4227140} \\column{}p;");
  EXPECT_EQ(p.ParamHint, "");

  // f(var a: byte; b: word): integer with a local c, listed out of parameter order.
  TVariable a, b, c, r, stray;
  a.Name = "a";
  a.TypeText = "byte";
  // PassMode 1 puts "var" before the parameter; b leaves the field at its default and gets no such
  // word.
  a.PassMode = 1;
  a.Scope = vsParameter;
  a.ParamIndex = 0;
  b.Name = "b";
  b.TypeText = "word";
  b.Scope = vsParameter;
  b.ParamIndex = 1;
  c.Name = "c";
  c.TypeText = "integer";
  c.Scope = vsLocal;
  stray.Name = "late";  // no parameter has index 2: the list stops before index 3
  stray.Scope = vsParameter;
  stray.ParamIndex = 3;
  TFunction f;
  f.Name = "f";
  // The order is mixed on purpose. The texts must follow ParamIndex, giving a then b, and leave
  // out c, whose scope is local.
  f.Variables = {&c, &stray, &b, &a};
  f.ResultVar = &r;
  f.ResultTypeText = "integer";
  RoutineCompletionItem(f);
  EXPECT_EQ(f.CompletionName, "f");
  EXPECT_EQ(f.CompletionItem,
            " \\color{136} function  \\color{-136} \\column{}f \\style{-B}(\\style{+B}var"
            "\\style{-B} a: byte; b: word): integer;");
  // The hint carries no style codes. Each parameter is quoted with its own semicolon and followed
  // by a comma, the last one too.
  EXPECT_EQ(f.ParamHint, " \"var a: byte;\", \"b: word;\",");

  TFunction g;  // a function without parameters
  g.Name = "g";
  g.ResultVar = &r;
  g.ResultTypeText = "byte";
  RoutineCompletionItem(g);
  EXPECT_EQ(g.CompletionItem, " \\color{136} function  \\color{-136} \\column{}g: byte;");
}

}  // namespace

namespace {

// The count of an array is its range, high - low + 1, times the count of its base type: outer has
// 5 - 1 + 1 = 5 elements of 4 each, so 20.
TEST(TypeHelpers, ElementCountsOfNestedArrays) {
  TStructuredType byteType, inner, outer, ptr;
  inner.Kind = tkArray;
  inner.SetLowBound(0);
  inner.SetHighBound(3);  // 4 elements
  inner.BaseType = &byteType;
  outer.Kind = tkArray;
  outer.SetLowBound(1);
  outer.SetHighBound(5);  // 5 elements of inner
  outer.BaseType = &inner;
  ptr.Kind = tkPointer;
  ptr.BaseType = &outer;
  // A null type counts as one element, like a simple type, so the result can be used as a factor
  // without a null check.
  EXPECT_EQ(TypeElementCount(nullptr), 1);
  EXPECT_EQ(TypeElementCount(&byteType), 1);
  EXPECT_EQ(TypeElementCount(&inner), 4);
  EXPECT_EQ(TypeElementCount(&outer), 20);
  EXPECT_EQ(TypeElementCount(&ptr), 1);  // a pointer is not an array
  // Unlike the count, this walk does go through pointers: ptr, outer, inner, then byteType, which
  // has no base type to follow.
  EXPECT_EQ(InnermostType(&ptr), &byteType);
}

}  // namespace


namespace {

// Appends one child to a routine element. Parameters and locals share the Children list and the
// kind ekVariable here, so mode is what sets them apart.
TElement* Child(TElement& parent, const char* name, const char* type, uint8_t mode,
                uint8_t kind = ekVariable) {
  TElement* c = parent.Children.Add();
  c->Name = name;
  c->TypeText = type;
  c->ParamMode = mode;
  c->Kind = kind;
  return c;
}

// The element functions return their texts instead of storing them, and their format differs from
// that of the TFunction texts: no semicolon ends the line. Parameters appear in the order of
// Children, and the pmLocal child is skipped.
TEST(CompletionTexts, RoutineElements) {
  TElement p;  // procedure p(a: byte; var b: word) with a local c
  p.Kind = ekProcedure;
  p.Name = "p";
  Child(p, "a", "byte", pmValue);
  Child(p, "b", "word", pmVar);
  Child(p, "c", "integer", pmLocal);
  EXPECT_EQ(ElementParamList(p), "a: byte; \\style{+B} var \\style{-B}b: word");
  EXPECT_EQ(ElementCompletionItem(p),
            "\\color{4227140} procedure \\color{-4227140} \\column{}p\\style{-B} "
            "(a: byte; \\style{+B} var \\style{-B}b: word)");
  // Here the quoted parameters are parted by a blank, with neither semicolons nor commas, and the
  // style codes are gone.
  EXPECT_EQ(ElementParamHint(p), "\"a: byte\" \"var b: word\"");

  TElement f;  // function f(var a: byte; b: word): integer
  f.Kind = ekFunction;
  f.Name = "f";
  // An element's result text already contains the colon, so it is appended as it is;
  // ResultTypeText of a TFunction holds the bare type name.
  f.TypeText = ": integer";
  Child(f, "a", "byte", pmVar);
  Child(f, "b", "word", pmValue);
  EXPECT_EQ(ElementCompletionItem(f),
            "\\color{136} function \\color{-136} \\column{}f\\style{-B} "
            "(\\style{+B} var \\style{-B}a: byte; b: word): integer");
  // A first var parameter gives the hint one more leading blank.
  EXPECT_EQ(ElementParamHint(f), " \"var a: byte\" \"b: word\"");

  TElement q;  // no parameters: the empty brackets go
  q.Kind = ekProcedure;
  q.Name = "q";
  Child(q, "local", "byte", pmLocal);
  EXPECT_EQ(ElementParamList(q), "");
  EXPECT_EQ(ElementCompletionItem(q),
            "\\color{4227140} procedure \\color{-4227140} \\column{}q\\style{-B} ");
  EXPECT_EQ(ElementParamHint(q), "");
  TElement g;
  g.Kind = ekFunction;
  g.Name = "g";
  g.TypeText = ": byte";
  // With the brackets gone, the blank that stood before them remains, so the result reads " :
  // byte".
  EXPECT_EQ(ElementCompletionItem(g),
            "\\color{136} function \\color{-136} \\column{}g\\style{-B} : byte");
}

// ParamMode picks the word in front of a variable, and IsRegister turns a value parameter into
// "register". The rest of the line is the same for each row, so the expected text is built around
// that word.
TEST(CompletionTexts, VariableConstantAndOtherElements) {
  struct Row {
    uint8_t mode;
    int isRegister;
    const char* word;
  };
  const Row rows[] = {
      {pmLocal, 0, "var"},
      {pmNone, 0, "var"},
      {pmValue, 0, "parameter"},
      {pmVar, 0, "\\color{458992}var parameter\\color{-458992}"},
      {pmValue, 1, "register"},
  };
  for (const Row& r : rows) {
    TElement v;
    v.Kind = ekVariable;
    v.Name = "v";
    v.TypeText = "byte";
    v.ParamMode = r.mode;
    v.IsRegister = r.isRegister;
    EXPECT_EQ(ElementCompletionItem(v),
              std::string("\\color{8404992} ") + r.word +
                  "\\style{-B} \\color{-8404992} \\style{+B}\\column{} \\color{0} v\\style{-B}"
                  "\\column{} : byte; ");
  }
  // A constant element has its value in TypeText, where a variable element has its type, and the
  // line shows it after "=".
  TElement c;
  c.Kind = ekConstant;
  c.Name = "Max";
  c.TypeText = "10";
  EXPECT_EQ(ElementCompletionItem(c),
            "\\color{16711808} const \\color{-16711808} \\column{} \\color{0} "
            "\\style{+B}Max\\style{-B} = 10; ");
  // These kinds have no markup of their own: the completion line is the bare name.
  for (uint8_t kind : {ekUsedUnit, ekType, ekNone}) {
    TElement e;
    e.Kind = kind;
    e.Name = "delays";
    EXPECT_EQ(ElementCompletionItem(e), "delays");
  }
}

}  // namespace
