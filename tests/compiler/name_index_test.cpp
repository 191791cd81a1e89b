// Hashed name lookups of the symbol lists: they answer exactly what a scan of the list in
// declaration order answers (first or last of equal names, case ignored as SameText ignores
// it), after appends, removals, renames and whole reassignments of the list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NameIndex.h"
#include "Paths.h"
#include "unCompilerClasses.h"

namespace {

std::unique_ptr<TVariable> Var(const std::string& name, const std::string& asmName = {}) {
  auto v = std::make_unique<TVariable>();
  v->Name = name;
  v->AsmName = asmName.empty() ? name : asmName;
  return v;
}

std::unique_ptr<TFunction> Routine(const std::string& name, const std::string& asmName) {
  auto f = std::make_unique<TFunction>();
  f->Name = name;
  f->AsmName = asmName;
  return f;
}

}  // namespace

TEST(NameIndex, FoldsOnlyAsciiLettersAsSameTextDoes) {
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {{"abc", "ABC"}, {"a_1", "A_1"}, {"", ""}, {"x", "xy"}, {"[", "{"}, {"@", "`"},
               {"\xE4", "\xC4"}, {"_", "\x7F"}, {"Zz", "zZ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const bool same = platform::SameText(c.a, c.b);
    EXPECT_EQ(SameName(c.a, c.b), same);
    if (same) {
      EXPECT_EQ(TNameHash{}(c.a), TNameHash{}(c.b));
    }
  }
}

TEST(NameIndex, FirstAndLastOfEqualNamesInListOrder) {
  std::vector<std::string> names = {"Alpha", "beta", "ALPHA", "gamma", "alpha", "Beta"};
  auto key = [&](std::size_t i) { return &names[i]; };
  TNameIndex index;
  struct Case {
    const char* name;
    std::size_t first;
    std::size_t last;
  } cases[] = {{"alpha", 0, 4}, {"BETA", 1, 5}, {"Gamma", 3, 3}, {"delta", TNameIndex::npos, TNameIndex::npos}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(index.FindFirst(names.size(), key, c.name), c.first);
    EXPECT_EQ(index.FindLast(names.size(), key, c.name), c.last);
  }
  // Only the items below the count given are seen; later ones join when the count grows, and
  // a list that became shorter is indexed anew.
  EXPECT_EQ(index.FindLast(3, key, "alpha"), 2u);
  TNameIndex fresh;
  EXPECT_EQ(fresh.FindLast(3, key, "alpha"), 2u);
  EXPECT_EQ(fresh.FindLast(3, key, "gamma"), TNameIndex::npos);
  names.push_back("GAMMA");
  EXPECT_EQ(fresh.FindLast(names.size(), key, "gamma"), 6u);
  EXPECT_EQ(fresh.FindFirst(names.size(), key, "gamma"), 3u);
}

TEST(NameIndex, ItemsWithoutNameAreSkippedAndRenamesAreFollowed) {
  std::vector<std::string> names = {"a", "b", "c", "b"};
  std::vector<bool> present = {true, true, true, false};
  auto key = [&](std::size_t i) { return present[i] ? &names[i] : nullptr; };
  TNameIndex index;
  EXPECT_EQ(index.FindLast(names.size(), key, "b"), 1u);
  // A rename told to the index.
  index.Renamed(2, names[2], "b");
  names[2] = "b";
  EXPECT_EQ(index.FindLast(names.size(), key, "b"), 2u);
  EXPECT_EQ(index.FindFirst(names.size(), key, "c"), TNameIndex::npos);
  // A rename behind its back that turns the indexed item into another name: the lookup
  // notices the stale answer and scans.
  names[2] = "z";
  EXPECT_EQ(index.FindLast(names.size(), key, "b"), 1u);
  EXPECT_EQ(index.FindLast(names.size(), key, "z"), 2u);
}

TEST(NameIndex, VariableListsAfterRemovals) {
  TVariablesList list;
  TVariable* a1 = list.Add(Var("a"));
  TVariable* b = list.Add(Var("b"));
  TVariable* a2 = list.Add(Var("A"));
  EXPECT_EQ(list.FindByName("a"), a1);
  EXPECT_EQ(list.FindLastByName("a"), a2);
  list.Delete(0);
  EXPECT_EQ(list.FindByName("A"), a2);
  list.DeleteIf([&](TVariable* v) { return v == a2; });
  EXPECT_EQ(list.FindByName("a"), nullptr);
  EXPECT_EQ(list.FindLastByName("B"), b);
  ASSERT_EQ(list.Count(), 1u);
  list.Clear();
  TVariable* c = list.Add(Var("b"));
  EXPECT_EQ(list.FindByName("b"), c);
}

TEST(NameIndex, RoutineListsByNameAsmNameOrEither) {
  TProceduresList list;
  TFunction* f1 = list.Add(Routine("Init", "u_init"));
  TFunction* f2 = list.Add(Routine("u_init", "v_other"));
  TFunction* f3 = list.Add(Routine("Other", "u_INIT"));
  EXPECT_EQ(list.FindByName("init"), f1);
  EXPECT_EQ(list.FindLastByName("U_Init"), f2);
  EXPECT_EQ(list.FindLastByAsmName("u_init"), f3);
  // Either name: the last routine that has it as one or the other.
  EXPECT_EQ(list.FindLastByNameOrAsmName("u_init"), f3);
  EXPECT_EQ(list.FindLastByNameOrAsmName("v_other"), f2);
  EXPECT_EQ(list.FindLastByNameOrAsmName("INIT"), f1);
  EXPECT_EQ(list.FindLastByNameOrAsmName("none"), nullptr);
  EXPECT_EQ(list.Extract(f3).get(), f3);
  EXPECT_EQ(list.FindLastByNameOrAsmName("u_init"), f2);
}

TEST(NameIndex, RoutineVariablesFollowAsmNameChangesAndReassignment) {
  TVariablesList owner;
  TVariable* p = owner.Add(Var("p", "f_param_p"));
  TVariable* x = owner.Add(Var("x", "f_local_x"));
  TVariable* x2 = owner.Add(Var("X", "f_local_x2"));
  TRoutineVariables vars;
  vars.push_back(p);
  vars.push_back(nullptr);  // a hole is never found
  vars.push_back(x);
  EXPECT_EQ(vars.FindLastByName("x"), x);
  EXPECT_EQ(vars.FindLastByAsmName("F_PARAM_P"), p);
  vars.push_back(x2);
  EXPECT_EQ(vars.FindLastByName("x"), x2);
  // A parameter's AsmName becomes its place in the argument block.
  p->AsmName = "FARG_f";
  vars.AsmNamesChanged();
  EXPECT_EQ(vars.FindLastByAsmName("farg_F"), p);
  EXPECT_EQ(vars.FindLastByAsmName("f_param_p"), nullptr);
  vars = {x2, p};
  EXPECT_EQ(vars.FindLastByName("x"), x2);
  EXPECT_EQ(vars.FindLastByAsmName("f_local_x"), nullptr);
  EXPECT_EQ(vars.size(), 2u);
}

TEST(NameIndex, TypeContainerFindsTheFirstAndFollowsRenames) {
  TStructuredTypeKontejner types;
  TStructuredType* t0 = types.Add("byte", std::make_unique<TStructuredType>());
  TStructuredType* anon = types.Add("?1", std::make_unique<TStructuredType>());
  TStructuredType* t2 = types.Add("Byte", std::make_unique<TStructuredType>());
  EXPECT_EQ(types.Find("BYTE"), t0);
  EXPECT_EQ(types.Find("?1"), anon);
  // An anonymous type takes its declared name.
  types.Rename(1, "TArr");
  EXPECT_EQ(types.Find("?1"), nullptr);
  EXPECT_EQ(types.Find("tarr"), anon);
  EXPECT_EQ(types.IndexOf("TARR"), 1);
  // Renamed to a name that an earlier entry holds: the earlier one still wins.
  types.Rename(1, "byte");
  EXPECT_EQ(types.Find("byte"), t0);
  types.Delete(0);
  EXPECT_EQ(types.Find("byte"), anon);
  types.Delete(0);
  EXPECT_EQ(types.Find("byte"), t2);
  types.Clear();
  EXPECT_EQ(types.Find("byte"), nullptr);
  TStructuredType* again = types.Add("byte", std::make_unique<TStructuredType>());
  EXPECT_EQ(types.Find("byte"), again);
}
