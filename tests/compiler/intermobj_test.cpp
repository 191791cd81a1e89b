// Operand descriptors and the utility tests on them.
#include "unIntermObj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "OperandDescriptors.h"
#include "RealBytes.h"

namespace {

using Bytes = std::array<uint8_t, 4>;

TEST(IntermObj, NewDescriptorDefaults) {
  TIntermObj d;
  // The default is negative, and PointsToReference treats a negative code on its first operand
  // like a pointer, so an untyped descriptor does not behave like a plain value there.
  EXPECT_EQ(d.TypeCode, -1000);
  EXPECT_EQ(d.Address, -1);
  EXPECT_EQ(d.SourcePos, -1);
  EXPECT_EQ(d.StorageClass, 3);
  EXPECT_EQ(d.ScopeClass, 0);
  EXPECT_EQ(d.RegClass, 1);
  EXPECT_EQ(d.Size, 0);
  EXPECT_EQ(d.Alignment, 1);
  EXPECT_EQ(d.FrameExtent, 1000000);
  EXPECT_EQ(d.ConstValue(), 0);
  EXPECT_TRUE(d.Name.empty());
  EXPECT_EQ(d.Parent(), nullptr);
  EXPECT_EQ(d.Child, nullptr);
  EXPECT_TRUE(d.Params.empty() && d.Locals.empty() && d.Members.empty());
  EXPECT_EQ(d.Descriptor, (std::array<uint8_t, 6>{}));
  EXPECT_FALSE(d.IsArray || d.IsRoutine);
}

TEST(IntermObj, ValueSettersFillTheValueBytes) {
  TIntermObj d;
  d.SetConstValue(300);
  // The bytes are stored lowest first: 300 is 1 * 256 + 44, hence 44, 1, 0, 0.
  EXPECT_EQ(d.ValueBytes, (Bytes{44, 1, 0, 0}));
  d.SetConstValue(-1);
  EXPECT_EQ(d.ValueBytes, (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(d.ConstValue(), -1);
  d.SetConstValue(0x123456789ALL);  // only the low four bytes are kept as bytes
  EXPECT_EQ(d.ValueBytes, (Bytes{0x9A, 0x78, 0x56, 0x34}));
  // The low half comes first and the high half second. Both are needed for a negative number:
  // FFFFFFFE with a high half of zero would be 4294967294 instead of -2.
  d.SetValue(0xFFFFFFFEu, 0xFFFFFFFFu);
  EXPECT_EQ(d.ConstValue(), -2);
  d.SetValue(5, 1);
  EXPECT_EQ(d.ConstValue(), 0x100000005LL);
  // The high half reaches ConstValue but not the bytes, so the two views differ once a value needs
  // more than 32 bits.
  EXPECT_EQ(d.ValueBytes, (Bytes{5, 0, 0, 0}));
}

TEST(IntermObj, ParentMakesTheOperandScopeless) {
  TIntermObj p, d;
  d.ScopeClass = skLocal;
  d.SetParent(nullptr);
  EXPECT_EQ(d.ScopeClass, skLocal);
  // A real parent overwrites the scope class, whereas null above left it alone. Code that wants
  // another scope for a child has to set it after SetParent.
  d.SetParent(&p);
  EXPECT_EQ(d.Parent(), &p);
  EXPECT_EQ(d.ScopeClass, skConstant);
}

TEST(IntermObj, AssignFromCopiesTypeAndValueButNotIdentity) {
  // The source gets a distinct value in every field that is checked, so a field that was not
  // copied cannot pass by matching the default in dst.
  TIntermObj child, member, src, dst;
  src.Name = "_a";
  src.DisplayName = "a";
  src.StorageClass = scConstValue;
  src.SetConstValue(77);
  src.Size = 2;
  src.Child = &child;
  src.Members = {&member};
  src.IsArray = true;
  src.IsRoutine = true;
  src.Descriptor = {4, 2, 1, 0, 0, 3};
  src.Dimensions = {10};
  src.IsPointer = 1;
  src.TypeCode = otInteger;
  src.ScopeClass = skParameter;
  src.Address = 0x60;
  dst.Name = "_b";
  dst.ScopeClass = skLocal;
  dst.AssignFrom(src);
  EXPECT_EQ(dst.StorageClass, scConstValue);
  EXPECT_EQ(dst.ConstValue(), 77);
  EXPECT_EQ(dst.ValueBytes, src.ValueBytes);
  EXPECT_EQ(dst.Size, 2);
  // The pointer itself is copied, not the descriptor behind it: both operands now share one child,
  // and the same holds for Members. The child must therefore outlive both.
  EXPECT_EQ(dst.Child, &child);
  EXPECT_EQ(dst.Members, src.Members);
  EXPECT_TRUE(dst.IsArray && dst.IsRoutine);
  EXPECT_EQ(dst.Descriptor, src.Descriptor);
  EXPECT_EQ(dst.Dimensions, src.Dimensions);
  EXPECT_EQ(dst.IsPointer, 1);
  EXPECT_EQ(dst.TypeCode, otInteger);
  EXPECT_EQ(dst.Name, "_b");
  EXPECT_EQ(dst.ScopeClass, skLocal);
  // The address still has its default and not 0x60, so a copy does not claim the storage of its
  // source.
  EXPECT_EQ(dst.Address, -1);
  // Assigning a descriptor to itself must leave it intact; clearing the target before copying
  // would lose the value.
  dst.AssignFrom(dst);
  EXPECT_EQ(dst.ConstValue(), 77);
}

TEST(IntermObj, AdoptedChildLivesWithItsDescriptor) {
  TIntermObjList list;
  TIntermObj* d = list.New();
  auto c = std::make_unique<TIntermObj>();
  c->TypeCode = otByte;
  c->Size = 1;
  // Ownership passes to d, and the returned raw pointer is just a view of the child. The list
  // still counts one entry at the end, because an adopted child is not registered there.
  TIntermObj* child = d->AdoptChild(std::move(c));
  EXPECT_EQ(d->Child, child);
  EXPECT_EQ(child->Size, 1);
  // Adopting null clears Child, so the pointer saved in child must not be used after this line.
  EXPECT_EQ(d->AdoptChild(nullptr), nullptr);
  EXPECT_EQ(d->Child, nullptr);
  EXPECT_EQ(list.Count(), 1);
}

// ---------------------------------------------------------------------------------------
// Utility tests on descriptors.

TEST(DescriptorTests, ConstantAndFrameMarks) {
  TIntermObj d;
  const std::vector<std::pair<int, bool>> storage = {{0, false}, {1, true}, {2, true},
                                                     {3, false}, {4, false}};
  for (auto [s, expected] : storage) {
    d.StorageClass = uint8_t(s);
    EXPECT_EQ(IsConstant(&d), expected) << s;
  }
  EXPECT_FALSE(IsConstant(nullptr));
  EXPECT_FALSE(IsFrameVariable(&d));
  d.Descriptor[5] = 3;
  EXPECT_TRUE(IsFrameVariable(&d));
  // The mark is the exact value 3 and not a bit test: 2 shares a bit with 3 and still does not
  // count.
  d.Descriptor[5] = 2;
  EXPECT_FALSE(IsFrameVariable(&d));
  EXPECT_FALSE(IsFrameVariable(nullptr));
}

TEST(DescriptorTests, PointsToReference) {
  TIntermObj d, e;
  e.Descriptor[kDescAccess] = kAccessReference;
  d.TypeCode = otWord;  // not a pointer: false whatever e is
  EXPECT_FALSE(PointsToReference(&d, &e));
  d.TypeCode = otByte;
  EXPECT_FALSE(PointsToReference(&d, &e));
  d.TypeCode = otPointer;  // no child: e's mark decides
  EXPECT_TRUE(PointsToReference(&d, &e));
  e.Descriptor[kDescAccess] = kAccessVolatile;
  EXPECT_FALSE(PointsToReference(&d, &e));
  EXPECT_FALSE(PointsToReference(&d, nullptr));
  d.TypeCode = otNone;  // negative codes count like a pointer
  e.Descriptor[kDescAccess] = kAccessReference;
  EXPECT_TRUE(PointsToReference(&d, &e));

  // With a child chain, the first pointer or reference mark along it decides.
  TIntermObj c1, c2, c3;
  d.TypeCode = otPointer;
  d.Child = &c1;
  c1.Child = &c2;
  c2.Child = &c3;
  // With a child present, the mark on e no longer matters: it still says reference, yet the answer
  // is false.
  EXPECT_FALSE(PointsToReference(&d, &e));  // end of chain
  c3.Descriptor[kDescAccess] = kAccessReference;
  // The search passes c1 and c2 to reach c3, although their type codes are still the negative
  // default. Along the chain a negative code does not stop the search as it counts for the first
  // operand.
  EXPECT_TRUE(PointsToReference(&d, &e));
  c2.TypeCode = otPointer;
  EXPECT_FALSE(PointsToReference(&d, &e));
  c1.Descriptor[kDescAccess] = kAccessReference;
  EXPECT_TRUE(PointsToReference(&d, &e));
  // A cyclic chain ends instead of spinning.
  c1.Descriptor[kDescAccess] = 0;
  // The pointer code has to go, or the search would stop at c2 and not reach the cycle. The ring
  // c1, c2, c3 does not contain d, so comparing with the starting descriptor alone would not end
  // the walk.
  c2.TypeCode = otByte;
  c3.Descriptor[kDescAccess] = 0;
  c3.Child = &c1;
  EXPECT_FALSE(PointsToReference(&d, &e));
}

TEST(DescriptorTests, IsRoutineOperand) {
  EXPECT_FALSE(IsRoutineOperand(nullptr));
  TIntermObj r;
  r.IsRoutine = true;
  EXPECT_TRUE(IsRoutineOperand(&r));
  // The routine flag alone is not enough: a first descriptor byte of 12 or the array flag each
  // overrule it.
  r.Descriptor[0] = 12;
  EXPECT_FALSE(IsRoutineOperand(&r));
  r.Descriptor[0] = 0;
  r.IsArray = true;
  EXPECT_FALSE(IsRoutineOperand(&r));
  r.IsArray = false;
  TIntermObj v;  // a variable whose child is a routine
  EXPECT_FALSE(IsRoutineOperand(&v));
  v.Child = &r;
  EXPECT_TRUE(IsRoutineOperand(&v));
  v.IsPointer = 1;  // a pointer stops the search
  EXPECT_FALSE(IsRoutineOperand(&v));
  TIntermObj loop;
  loop.Child = &loop;
  EXPECT_FALSE(IsRoutineOperand(&loop));
}

TEST(DescriptorTests, PowerOfTwoExponent) {
  // Zero gives 0 just like one, so a caller that turns a multiplication into a shift has to handle
  // zero itself. The largest accepted power is 2^31; 2^32 gives -1 although it is a power of two,
  // and so does the smallest int64, which has a single bit set.
  const std::vector<std::pair<int64_t, int>> cases = {
      {0, 0},       {1, 0},          {2, 1},           {1024, 10},       {6, -1},
      {3, -1},      {-1, -1},        {-2, -1},         {int64_t(1) << 31, 31},
      {int64_t(1) << 32, -1},        {(int64_t(1) << 31) + 1, -1},
      {std::numeric_limits<int64_t>::min(), -1},       {std::numeric_limits<int64_t>::max(), -1}};
  for (auto [v, k] : cases) EXPECT_EQ(PowerOfTwoExponent(v), k) << v;
}

TEST(FloatConstants, NewFloatConstantHoldsIeeeSingleBytes) {
  auto one = NewFloatConstant(1.0);
  EXPECT_EQ(one->StorageClass, scConstValue);
  EXPECT_EQ(one->ScopeClass, skConstant);
  EXPECT_EQ(one->TypeCode, otReal);
  EXPECT_EQ(one->Size, 4);
  EXPECT_EQ(one->Descriptor[0], 7);
  EXPECT_EQ(one->Descriptor[1], 0);
  EXPECT_EQ(one->ValueBytes, (Bytes{0x00, 0x00, 0x80, 0x3F}));
  // ConstValue returns the bit pattern of the single and not the number: 1.0 reads as 0x3F800000.
  // FloatConstantValue is the way back to the number.
  EXPECT_EQ(one->ConstValue(), 0x3F800000);
  EXPECT_EQ(NewFloatConstant(-2.0)->ValueBytes, (Bytes{0x00, 0x00, 0x00, 0xC0}));
  EXPECT_EQ(NewFloatConstant(-2.5)->ValueBytes, (Bytes{0x00, 0x00, 0x20, 0xC0}));
  // The layout the compiler writes for its own real constants and the one folding writes
  // are the same: what one writes the other reads back.
  for (double v : {1.0, -2.0, -2.5, 0.1, 3.0, 1e-40, 3.4028234663852886e38, -1.17549435e-38}) {
    auto d = NewFloatConstant(v);
    EXPECT_EQ(d->ValueBytes, SingleBytes(v)) << v;
    // The expected value is rounded to single first, because 0.1 stored in four bytes does not
    // read back as the double 0.1.
    EXPECT_EQ(FloatConstantValue(*d), double(float(v))) << v;
  }
  // Large and tiny magnitudes keep their size (no halving).
  EXPECT_EQ(FloatConstantValue(*NewFloatConstant(3e38)), double(3e38f));
  EXPECT_EQ(FloatConstantValue(*NewFloatConstant(5e-39)), double(5e-39f));
  EXPECT_TRUE(std::isinf(FloatConstantValue(*NewFloatConstant(1e39))));
  // NaN differs from itself, so an equality check would fail even for a correct result.
  EXPECT_TRUE(std::isnan(FloatConstantValue(*NewFloatConstant(std::nan("")))));
}

TEST(FloatConstants, ThreeByteFormOfOtherTypeCodes) {
  TIntermObj d;
  d.TypeCode = otLongint;
  // A single holds 1.0 as 00 00 80 3F. This form drops the lowest mantissa byte and moves the
  // others down by one place, giving 00 80 3F; the 99 is there to show that the last byte has no
  // effect.
  d.ValueBytes = {0x00, 0x80, 0x3F, 0x99};  // the single's bytes 1..3; byte 3 ignored
  EXPECT_EQ(FloatConstantValue(d), 1.0);
  d.ValueBytes = {0x00, 0x20, 0xC0, 0x00};
  EXPECT_EQ(FloatConstantValue(d), -2.5);
}

TEST(FloatConstants, ValueTextReadsAtDoublePrecision) {
  struct Case {
    const char* text;
    std::optional<uint32_t> bits;
  };
  // The limits of double decide what is rejected, not those of single: "1e39" fits a double and
  // becomes the single infinity 7F800000, while "1e999" and "1e-999" give no value. Blanks around
  // the number and one sign are accepted; a decimal comma, trailing letters and the word "inf" are
  // not.
  const Case cases[] = {
      {"1.0", 0x3F800000},     {"-2.5", 0xC0200000},   {" 0.1 ", 0x3DCCCCCD},
      {"+4", 0x40800000},      {"1e3", 0x447A0000},    {"1.5E-3", 0x3AC49BA6},
      {"3.4028235e38", 0x7F7FFFFF}, {"1e39", 0x7F800000},
      {"1e-40", 0x000116C2},
      {"1e999", std::nullopt},  {"1e-999", std::nullopt}, {"inf", std::nullopt},
      {"1,5", std::nullopt},   {"", std::nullopt},     {"abc", std::nullopt},
      {"1.5x", std::nullopt},  {"--1", std::nullopt},  {"e5", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<FloatBytes> got = SingleBytesOfValueText(c.text);
    // Once this holds, both sides have a value or neither has, so the test of got below also
    // covers reading c.bits.
    ASSERT_EQ(got.has_value(), c.bits.has_value()) << c.text;
    if (!got) continue;
    // The bytes are widened before shifting, since a byte would otherwise become a signed int and
    // a top byte such as C0 would shift into the sign bit. Building the number this way does not
    // depend on the byte order of the host.
    uint32_t bits = uint32_t((*got)[0]) | (uint32_t((*got)[1]) << 8) |
                    (uint32_t((*got)[2]) << 16) | (uint32_t((*got)[3]) << 24);
    EXPECT_EQ(bits, *c.bits) << c.text;
  }
}

}  // namespace
