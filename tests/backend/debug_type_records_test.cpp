// The type records the linker copies into the ".dbg" for arrays, records and by-reference
// parameters, read back by the debugger's loader.
#include <gtest/gtest.h>

#include "DebugTypeRecords.h"
#include "unULBFile.h"

namespace {

TULBStructure* Add(TULBFile& f, int kind, std::initializer_list<int> ints, const std::string& s0 = "",
                   const std::string& s2 = "") {
  TULBStructure* r = f.Add(kind);
  int k = 1;
  for (int v : ints) r->Ints[size_t(k++)] = v;
  r->Strs[0] = s0;
  r->Strs[2] = s2;
  return r;
}

// A unit with the record type 7 (x: integer; inner: record type 8) and type 8 (b: byte),
// a variable "pts: array[3] of type 7" at index 10 and a record variable of type 8 at 14.
void MakeUnit(TULBFile& u) {
  Add(u, rkRoutine, {0, 1, 0});
  Add(u, rkRecordType, {2, 7}, "TPoint");
  Add(u, rkRecordField, {});
  Add(u, rkVariable, {rtInteger}, "x", "x");
  Add(u, rkRecordField, {});
  Add(u, rkTypeBase, {rtRecord}, "inner", "inner");
  Add(u, rkTypeStep, {1, 8});
  Add(u, rkRecordType, {1, 8}, "TInner");
  Add(u, rkRecordField, {});
  Add(u, rkVariable, {rtByte}, "b", "b");
  Add(u, rkVariable, {rtArray, 0, 0, 2, 0, 0x60}, "pts", "u_pts");  // 10
  Add(u, rkTypeStep, {9, 3});
  Add(u, rkTypeBase, {rtRecord});
  Add(u, rkTypeStep, {3, 7});
  Add(u, rkVariable, {rtRecord, 0, 0, 2, 0, 0x70}, "one", "u_one");  // 14
  Add(u, rkTypeStep, {1, 8});
  Add(u, rkLabel, {});
}

}  // namespace

TEST(DebugTypeRecords, CopiesChainsAndTheTypesTheyReachWithNumbersUniqueInTheFile) {
  TULBFile a, b;
  MakeUnit(a);
  MakeUnit(b);  // the same type numbers in another unit
  TULBFile out;
  out.Add(rkDebugVariable);
  AppendDebugTypeRecords(out, {{&a, 10, "u_pts", 0x123}, {&b, 14, "v_one", -1}, {&a, 99, "gone", 0}});
  std::vector<int> kinds;
  for (size_t i = 0; i < out.Count(); ++i) kinds.push_back(out[i].Kind());
  // Types first (a's 7 and b's 8 that the variables use, then a's 8 that a's 7 reaches),
  // numbered in that order; then the two variables.
  EXPECT_EQ(kinds, (std::vector<int>{rkDebugVariable, rkRecordType, rkRecordField, rkVariable, rkRecordField,
                                     rkTypeBase, rkTypeStep, rkRecordType, rkRecordField, rkVariable,
                                     rkRecordType, rkRecordField, rkVariable, rkVariable, rkTypeStep, rkTypeBase,
                                     rkTypeStep, rkVariable, rkTypeStep}));
  EXPECT_EQ(out[1].Ints[2], 1);   // a's type 7
  EXPECT_EQ(out[6].Ints[2], 3);   // its field refers to a's type 8
  EXPECT_EQ(out[7].Ints[2], 2);   // b's type 8: a number of its own
  EXPECT_EQ(out[10].Ints[2], 3);  // a's type 8
  EXPECT_EQ(out[13].Strs[2], "u_pts");
  EXPECT_EQ(out[13].Ints[6], 0x123);
  EXPECT_EQ(out[16].Ints[2], 1);  // the elements are a's type 7
  EXPECT_EQ(out[17].Strs[2], "v_one");
  EXPECT_EQ(out[17].Ints[6], -1);
  EXPECT_EQ(out[18].Ints[2], 2);
  // The units themselves are untouched.
  EXPECT_EQ(a[13].Ints[2], 7);
}

TEST(DebugTypeRecords, NothingToCopyAddsNothing) {
  TULBFile out;
  AppendDebugTypeRecords(out, {});
  EXPECT_EQ(out.Count(), 0u);
  TULBFile cut;
  Add(cut, rkVariable, {rtRecord}, "r", "r");
  Add(cut, rkTypeStep, {2, 55});  // a type the unit does not define
  AppendDebugTypeRecords(out, {{&cut, 0, "r", 0x60}});
  ASSERT_EQ(out.Count(), 2u);
  EXPECT_EQ(out[1].Ints[2], 1);
}
