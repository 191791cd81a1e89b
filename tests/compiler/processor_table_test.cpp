// The symbol table of a device: stack pseudo variables, lookups, unloading of units (with the
// units they use) and the code-model elements built from the loaded routines.
#include <gtest/gtest.h>

#include "front_test_support.h"
#include "unElements.h"

using front::Workspace;

namespace {

TVariable* AddVar(TProcessor& p, TFunction* owner, const std::string& name, uint8_t scope, TStructuredType* type,
                  uint8_t passMode = 0, uint8_t constness = vcVariable) {
  auto v = std::make_unique<TVariable>();
  v->SetOwner(owner);
  v->SetConstness(constness);
  v->SetScope(scope);
  v->PassMode = passMode;
  v->SetName(name);
  v->SetType(type);
  TVariable* added = p.Variables.Add(std::move(v));
  owner->Variables.push_back(added);
  p.AddToIndex(added);
  return added;
}

}  // namespace

TEST(Processor, StackPseudoVariables) {
  TProcessor p;
  ASSERT_EQ(p.Variables.Count(), 60u);
  EXPECT_EQ(p.Variables[0]->AsmName, "STACK_0");
  EXPECT_EQ(p.Variables[29]->AsmName, "STACK_29");
  EXPECT_EQ(p.Variables[30]->AsmName, "STACK_I_0");
  EXPECT_EQ(p.Variables[59]->AsmName, "STACK_I_29");
  EXPECT_EQ(p.Variables[29]->Name, "?STACK_29");
  EXPECT_EQ(p.Variables[29]->Owner, nullptr);
  EXPECT_EQ(p.Variables[29]->VarType, nullptr);
  EXPECT_EQ(p.Variables[29]->Address, -1);
  EXPECT_EQ(p.FindGlobal("?stack_29"), p.Variables[29]);
  EXPECT_EQ(p.IndexLookup("stack_i_0"), p.Variables[30]);
  EXPECT_EQ(p.NameIndex.size(), 60u);
  EXPECT_TRUE(p.Units.empty());
  EXPECT_TRUE(p.Elements->Empty());
}

TEST(Processor, LookupsAnswerTheLastLoaded) {
  TProcessor p;
  for (const char* file : {"a.apas", "b.apas"}) {
    auto f = std::make_unique<TFunction>();
    f->SetFileName(file);
    f->SetName("Init");
    p.Routines.Add(std::move(f));
  }
  ASSERT_NE(p.FindRoutine("init"), nullptr);
  EXPECT_EQ(p.FindRoutine("INIT")->UnitName, "b");
  EXPECT_EQ(p.FindRoutine("nosuch"), nullptr);

  // The name index keeps the first variable added under a name.
  TFunction* owner = p.Routines[0];
  TVariable* first = AddVar(p, owner, "x", vsGlobal, nullptr);
  TVariable* second = AddVar(p, owner, "X", vsGlobal, nullptr);
  EXPECT_EQ(p.IndexLookup("_x"), first);
  EXPECT_EQ(p.FindGlobal("x"), second);

  auto t = std::make_unique<TStructuredType>();
  t->SetName("Rec");
  t->TypeId = 4242;
  TStructuredType* rec = p.Types.Add("Rec", std::move(t));
  EXPECT_EQ(p.FindType("rec"), rec);
  EXPECT_EQ(p.FindTypeById(4242), rec);
  EXPECT_EQ(p.FindTypeById(4243), nullptr);
}

TEST(Processor, FindUnitSourceSearchesEachFolderCaseInsensitively) {
  Workspace one("one"), two("two");
  two.Write("Delays.APAS", "unit delays;\nend.\n");
  one.Write("other.apas", "");
  TProcessor p;
  p.SearchPath = {platform::IncludeTrailingSeparator(one.Dir()), platform::IncludeTrailingSeparator(two.Dir())};
  std::string name = "some/folder/delays.ulb";
  ASSERT_TRUE(p.FindUnitSource(name, ".apas"));
  EXPECT_EQ(name, two.Path("Delays.APAS"));
  std::string missing = "nosuch";
  EXPECT_FALSE(p.FindUnitSource(missing, ".apas"));
  EXPECT_EQ(missing, "nosuch");
}

namespace {

// Units b (which uses c) and d, loaded by compiling a program that uses b and d.
void LoadUnitsBCD(Workspace& ws) {
  ws.Write("c.apas", "unit c;\ntype rc = record v: byte; end;\nvar cv: byte;\nprocedure cp;\nbegin end;\nend.\n");
  ws.Write("b.apas", "unit b;\nuses c;\nvar bv: byte;\nend.\n");
  ws.Write("d.apas", "unit d;\nvar dv: byte;\nend.\n");
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses b, d;\nbegin end.", false), 0) << ws.AllErrors();
  ASSERT_TRUE(ws.processor->HasUnit("b") && ws.processor->HasUnit("c") && ws.processor->HasUnit("d"));
}

}  // namespace

TEST(Processor, UnloadUnitTakesTheUnitsItUsesAlong) {
  Workspace ws;
  ASSERT_NO_FATAL_FAILURE(LoadUnitsBCD(ws));
  TProcessor& p = *ws.processor;
  const std::size_t types = p.Types.Count();

  // A path without a file, or a kept unit, changes nothing, not even for the units it uses.
  p.UnloadUnit(ws.Path("nosuch.apas"));
  p.KeptUnits = {"B"};
  p.UnloadUnit(ws.Path("b.apas"));
  EXPECT_TRUE(p.HasUnit("b") && p.HasUnit("c"));

  p.KeptUnits.clear();
  p.UnloadUnit(ws.Path("b.apas"));
  EXPECT_FALSE(p.HasUnit("b"));
  EXPECT_FALSE(p.HasUnit("c"));
  EXPECT_TRUE(p.HasUnit("d"));
  EXPECT_EQ(p.FindGlobal("bv"), nullptr);
  EXPECT_EQ(p.FindGlobal("cv"), nullptr);
  EXPECT_EQ(p.IndexLookup("_cv"), nullptr);
  EXPECT_EQ(p.FindRoutine("cp"), nullptr);
  EXPECT_NE(p.FindGlobal("dv"), nullptr);
  EXPECT_EQ(p.Types.Count(), types);  // types stay
  EXPECT_NE(p.FindType("rc"), nullptr);
  EXPECT_EQ(p.Variables.Count(), 60u + 1u);  // the pseudo variables and dv

  // A unit that is not loaded: nothing is removed.
  p.UnloadUnit(ws.Path("b.apas"));
  EXPECT_TRUE(p.HasUnit("d"));
}

// A unit compiled again within a build loses only its own symbols: the units it uses that
// this build loaded already match their files, and a nested compile would only read them
// back (in a chain of units, every unit below each recompiled one). Units loaded before the
// build began go along as UnloadUnit takes them.
TEST(Processor, UnloadForRecompileKeepsTheUnitsThisBuildLoaded) {
  Workspace ws;
  ASSERT_NO_FATAL_FAILURE(LoadUnitsBCD(ws));
  TProcessor& p = *ws.processor;
  EXPECT_TRUE(p.LoadedThisBuild("C"));

  p.UnloadForRecompile(ws.Path("b.apas"));
  EXPECT_FALSE(p.HasUnit("b"));
  EXPECT_EQ(p.FindGlobal("bv"), nullptr);
  EXPECT_TRUE(p.HasUnit("c"));
  EXPECT_NE(p.FindGlobal("cv"), nullptr);
  EXPECT_NE(p.FindRoutine("cp"), nullptr);
  EXPECT_TRUE(p.HasUnit("d"));

  // The next build: c was loaded before it began, and goes with the unit that uses it.
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses b, d;\nbegin end.", false), 0) << ws.AllErrors();
  ASSERT_TRUE(p.HasUnit("b") && p.HasUnit("c"));
  p.BeginBuild();
  EXPECT_FALSE(p.LoadedThisBuild("c"));
  p.KeptUnits = {"b"};
  p.UnloadForRecompile(ws.Path("b.apas"));
  EXPECT_TRUE(p.HasUnit("b") && p.HasUnit("c")) << "a kept unit stays, with what it uses";
  p.KeptUnits.clear();
  p.UnloadForRecompile(ws.Path("b.apas"));
  EXPECT_FALSE(p.HasUnit("b"));
  EXPECT_FALSE(p.HasUnit("c"));
  EXPECT_EQ(p.FindGlobal("cv"), nullptr);
  EXPECT_EQ(p.IndexLookup("_cv"), nullptr);
  EXPECT_TRUE(p.HasUnit("d"));
}

TEST(Processor, BuildElements) {
  TProcessor p;
  auto byteType = std::make_unique<TStructuredType>();
  byteType->SetName("byte");
  auto wordType = std::make_unique<TStructuredType>();
  wordType->SetName("word");
  auto intType = std::make_unique<TStructuredType>();
  intType->SetName("integer");
  TStructuredType* b = p.Types.Add("byte", std::move(byteType));
  TStructuredType* w = p.Types.Add("word", std::move(wordType));
  TStructuredType* i = p.Types.Add("integer", std::move(intType));

  auto mainFn = std::make_unique<TFunction>();
  mainFn->SetFileName("m.apas");
  mainFn->SetName("m_main");
  mainFn->Position = MakePosition(1, 1);
  TFunction* main = p.Routines.Add(std::move(mainFn));
  AddVar(p, main, "pub", vsGlobal, b);
  TVariable* priv = AddVar(p, main, "priv", vsGlobal, b);
  priv->FrameOrPrivate = true;
  TVariable* k = AddVar(p, main, "k", vsGlobal, b, 0, vcConstant);
  k->Value = "7";
  AddVar(p, main, "table", vsGlobal, b, 0, vcProgramMemory);
  TVariable* reg = AddVar(p, main, "r", vsGlobal, b);
  reg->IsRegister = true;

  auto fn = std::make_unique<TFunction>();
  fn->SetFileName("m.apas");
  fn->SetName("f");
  fn->Position = MakePosition(12, 10);
  TFunction* f = p.Routines.Add(std::move(fn));
  AddVar(p, f, "a", vsParameter, b, 1);
  AddVar(p, f, "b", vsParameter, w);
  AddVar(p, f, "c", vsLocal, b);
  auto res = std::make_unique<TVariable>();
  res->SetType(i);
  f->SetResultVar(res.get());

  p.BuildElements();
  ASSERT_EQ(p.Elements->Count(), 2u);
  const TElement& em = *(*p.Elements)[0];
  EXPECT_EQ(em.Name, "m_main");
  EXPECT_EQ(em.Kind, ekProcedure);
  ASSERT_EQ(em.Children.Count(), 4u);  // the private global is left out
  EXPECT_EQ(em.Children[0]->Name, "pub");
  EXPECT_EQ(em.Children[0]->ParamMode, pmNone);
  EXPECT_EQ(em.Children[1]->Kind, ekConstant);
  EXPECT_EQ(em.Children[1]->TypeText, "7");
  EXPECT_EQ(em.Children[2]->Kind, ekNone);
  EXPECT_EQ(em.Children[2]->TypeText, "");
  EXPECT_EQ(em.Children[3]->IsRegister, 1);

  const TElement& ef = *(*p.Elements)[1];
  EXPECT_EQ(ef.Name, "f");
  EXPECT_EQ(ef.Kind, ekFunction);
  EXPECT_EQ(ef.TypeText, ": integer");
  EXPECT_EQ(ef.Line, 12);
  EXPECT_EQ(ef.Column, 10);
  ASSERT_EQ(ef.Children.Count(), 3u);
  struct {
    const char* name;
    int mode;
    const char* type;
  } expected[] = {{"a", pmVar, "byte"}, {"b", pmValue, "word"}, {"c", pmLocal, "byte"}};
  for (std::size_t n = 0; n < 3; ++n) {
    const TElement& c = *ef.Children[n];
    EXPECT_EQ(c.Name, expected[n].name);
    EXPECT_EQ(c.Kind, ekVariable);
    EXPECT_EQ(c.ParamMode, expected[n].mode);
    EXPECT_EQ(c.TypeText, expected[n].type);
    EXPECT_EQ(c.Line, 12);
    EXPECT_EQ(c.Column, 10);
    EXPECT_EQ(c.IsRegister, 0);
  }

  // Rebuilding replaces the list.
  p.BuildElements();
  EXPECT_EQ(p.Elements->Count(), 2u);
}

TEST(Processor, NewElementDefaults) {
  TElement e;
  EXPECT_EQ(e.Line, 0);
  EXPECT_EQ(e.Column, 0);
  EXPECT_EQ(e.Kind, ekNone);
  EXPECT_EQ(e.ParamMode, pmNone);
  EXPECT_TRUE(e.Children.Empty());
  EXPECT_TRUE(e.Name.empty());
  EXPECT_TRUE(e.TypeText.empty());
}
