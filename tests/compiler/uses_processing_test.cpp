// Uses processing: fresh units are imported from their compiled files, stale ones recompiled
// by a nested compiler, library-only units loaded as they are; the import rebuilds routines,
// variables, constants and record types; units that use each other are reported, not followed
// without end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "front_test_support.h"
#include "CompilerTestAccess.h"
#include "UlbRecords.h"
#include "UnitFreshness.h"

using front::UlbView;
using front::Workspace;
using front::Msg;
using front::ReadFile;

namespace {

const char* kLib =
    "unit lib;\n"
    "const limit = 10;\n"
    "var counter: byte;\n"
    "procedure bump;\n"
    "begin\n"
    "  counter := limit;\n"
    "end;\n"
    "end.\n";

const char* kMain =
    "program main1;\n"
    "uses lib;\n"
    "begin\n"
    "  counter := limit;\n"
    "  bump;\n"
    "end.\n";

bool Saw(const std::vector<std::string>& progress, const std::string& text) {
  return std::find(progress.begin(), progress.end(), text) != progress.end();
}

void MoveSourceTime(Workspace& ws, const std::string& name, std::chrono::hours by) {
  namespace fs = std::filesystem;
  fs::last_write_time(ws.Path(name), fs::last_write_time(ws.Path(name)) + by);
}

// Rewrites both clock records of a compiled unit.
void SetStoredClock(const std::string& ulbPath, const std::string& clock) {
  TULBFile f;
  ASSERT_EQ(f.LoadFromFile(ulbPath), 0);
  for (auto& r : f.Records())
    if (r->Kind() == rkClock) {
      const UlbClock c(*r);
      c.SetClockDependent(1);
      c.SetClockText(clock);
    }
  ASSERT_EQ(f.SaveToFile(ulbPath), 0);
}

}  // namespace

TEST(UsesProcessing, StaleUnitIsRecompiledFreshOneImported) {
  Workspace ws;
  ws.Write("lib.apas", kLib);
  ASSERT_EQ(ws.CompileText("main1.apas", kMain, false), 0) << ws.AllErrors();
  // No compiled file yet: compiled by a nested compiler, then imported.
  EXPECT_TRUE(ws.Exists("lib.ulb"));
  ASSERT_EQ(ws.hints.size(), 1u);
  EXPECT_EQ(ws.hints[0].code, 10);
  EXPECT_EQ(ws.hints[0].text, "Hint: Unit 'lib.apas' has been recompiled");
  EXPECT_TRUE(Saw(ws.progress, "Validating lib"));
  EXPECT_TRUE(Saw(ws.progress, "Recompiling lib.apas"));
  EXPECT_TRUE(ws.processor->HasUnit("lib"));
  EXPECT_NE(ws.processor->FindRoutine("bump"), nullptr);
  EXPECT_EQ(ws.processor->LinkFiles, std::vector<std::string>{"lib"});

  // A new symbol table: the fresh file is imported, not compiled again.
  ws.processor = std::make_unique<TProcessor>();
  ws.processor->SearchPath.push_back(platform::IncludeTrailingSeparator(ws.Dir()));
  ws.ClearMessages();
  ASSERT_EQ(ws.Compile("main1.apas", false), 0) << ws.AllErrors();
  EXPECT_TRUE(ws.hints.empty());
  EXPECT_TRUE(Saw(ws.progress, "Loading lib"));
  EXPECT_FALSE(Saw(ws.progress, "Recompiling lib.apas"));
  ASSERT_NE(ws.processor->FindGlobal("counter"), nullptr);
  EXPECT_EQ(ws.processor->FindGlobal("counter")->AsmName, "_counter");
  EXPECT_EQ(ws.processor->FindGlobal("limit")->Value, "10");

  // Loaded already: neither imported nor compiled.
  ws.ClearMessages();
  ASSERT_EQ(ws.Compile("main1.apas", false), 0);
  EXPECT_FALSE(Saw(ws.progress, "Loading lib"));
  EXPECT_TRUE(ws.hints.empty());

  // The source changed: stale, so compiled again.
  MoveSourceTime(ws, "lib.apas", std::chrono::hours(1));
  ws.ClearMessages();
  ASSERT_EQ(ws.Compile("main1.apas", false), 0) << ws.AllErrors();
  EXPECT_EQ(ws.HintCodes(), std::vector<int>{10});
  EXPECT_EQ(std::count_if(ws.processor->Routines.begin(), ws.processor->Routines.end(),
                          [](const auto& f) { return f->Name == "bump"; }),
            1);  // unloaded before the new import
}

TEST(UsesProcessing, ClockTest) {
  Workspace ws;
  ws.Write("lib.apas", kLib);
  ws.Write("main1.apas", kMain);
  ASSERT_EQ(ws.Compile("main1.apas", false, 8), 0) << ws.AllErrors();
  // "zzz": never recompiled for a clock change.
  ws.processor = std::make_unique<TProcessor>();
  ws.processor->SearchPath.push_back(platform::IncludeTrailingSeparator(ws.Dir()));
  ws.ClearMessages();
  ASSERT_EQ(ws.Compile("main1.apas", false, 16), 0);
  EXPECT_TRUE(ws.hints.empty());

  // A unit that stores its clock is compiled again for another clock only.
  SetStoredClock(ws.Path("lib.ulb"), "7.3728");
  ws.processor = std::make_unique<TProcessor>();
  ws.processor->SearchPath.push_back(platform::IncludeTrailingSeparator(ws.Dir()));
  ws.ClearMessages();
  ASSERT_EQ(ws.Compile("main1.apas", false, 7.3728), 0);
  EXPECT_TRUE(ws.hints.empty());
  ws.ClearMessages();
  ASSERT_EQ(ws.Compile("main1.apas", false, 8), 0);
  EXPECT_EQ(ws.HintCodes(), std::vector<int>{10});
}

TEST(UsesProcessing, UnitSavedWithErrorsIsRecompiledEveryTime) {
  Workspace ws;
  ws.Write("bad.apas", "unit bad;\nvar x: nosuchtype;\nend.\n");
  ws.Write("main1.apas", "program main1;\nuses bad;\nbegin\nend.\n");
  for (int round = 0; round < 2; ++round) {
    ws.ClearMessages();
    EXPECT_NE(ws.Compile("main1.apas", false), 0);
    // One error per fault: the unit's own, and where it is used; never "not found" for a
    // unit that exists.
    ASSERT_EQ(ws.ErrorCodes(), (std::vector<int>{37, 44})) << ws.AllErrors();
    EXPECT_EQ(ws.errors[0].file, "bad.apas");
    EXPECT_EQ(ws.errors[1].text, "Error occured while compiling bad.apas");
    EXPECT_EQ(ws.errors[1].file, "main1.apas");
    EXPECT_TRUE(Saw(ws.progress, "Recompiling bad.apas"));
  }
  EXPECT_FALSE(ws.Exists("main1.ulb"));
}

TEST(UsesProcessing, MissingUnitIsFileNotFound) {
  Workspace ws;
  EXPECT_NE(ws.CompileText("main1.apas", "program main1;\nuses nosuch;\nbegin\nend.\n", false), 0);
  ASSERT_EQ(ws.ErrorCodes(), std::vector<int>{7});
  EXPECT_EQ(ws.errors[0].text, "File 'nosuch' not found");
  EXPECT_FALSE(ws.processor->HasUnit("nosuch"));
}

TEST(UsesProcessing, LibraryOnlyUnitIsLoadedWithoutTests) {
  Workspace lib("libonly");
  lib.Write("lib.apas", kLib);
  ASSERT_EQ(lib.Compile("lib.apas", true), 0);

  Workspace ws;
  std::filesystem::copy_file(lib.Path("lib.ulb"), ws.Path("lib.ulb"));
  // Another clock and a stored clock that differs: no matter without a source.
  SetStoredClock(ws.Path("lib.ulb"), "3");
  ASSERT_EQ(ws.CompileText("main1.apas", kMain, false, 8), 0) << ws.AllErrors();
  EXPECT_TRUE(ws.hints.empty());
  EXPECT_TRUE(Saw(ws.progress, "Loading lib"));
  EXPECT_NE(ws.processor->FindRoutine("bump"), nullptr);
}

TEST(UsesProcessing, BuildAllRecompilesEveryUnitWithASource) {
  Workspace ws;
  ws.Write("lib.apas", kLib);
  ws.Write("other.apas", "unit other;\nvar o: word;\nend.\n");
  ws.Write("main1.apas", "program main1;\nuses lib, other;\nbegin\nend.\n");
  ASSERT_EQ(ws.Compile("main1.apas", false), 0) << ws.AllErrors();
  ws.processor = std::make_unique<TProcessor>();
  ws.processor->SearchPath.push_back(platform::IncludeTrailingSeparator(ws.Dir()));
  ws.ClearMessages();
  ASSERT_EQ(ws.Compile("main1.apas", false, 0, true), 0) << ws.AllErrors();
  EXPECT_EQ(ws.HintCodes(), (std::vector<int>{10, 10}));
  EXPECT_EQ(ws.hints[0].text, "Hint: Unit 'lib.apas' has been recompiled");
  EXPECT_EQ(ws.hints[1].text, "Hint: Unit 'other.apas' has been recompiled");
  UlbView main(ws.Path("main1.ulb"));
  auto uses = main.OfKind(rkUses);
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(UlbUses(*uses[0]).UnitName(), "lib");
  EXPECT_EQ(UlbUses(*uses[1]).UnitName(), "other");
}

// Instruction records of a compiled unit, as text.
std::vector<std::string> CodeOf(const std::string& ulbPath) {
  UlbView view(ulbPath);
  std::vector<std::string> code;
  for (const TULBStructure* r : view.OfKind(rkInstruction)) code.push_back(r->Strs[0] + " " + r->Strs[1] + " " + r->Strs[2]);
  return code;
}

int CountOf(const std::vector<Msg>& messages, const std::string& text) {
  return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const Msg& m) { return m.text == text; }));
}

// A build-all compiles every unit with the build's settings, the units that only other
// units use included, and each of them once however many units use it.
TEST(UsesProcessing, BuildAllRecompilesUnitsUsedThroughOtherUnitsOnceWithTheBuildsSettings) {
  Workspace ws;
  ws.Write("deep.apas",
           "unit deep;\nvar d: byte;\nprocedure twice;\nvar x, y: byte;\nbegin\n  x := d;\n  y := x + 1;\n"
           "  y := y + x;\n  d := y;\nend;\nend.\n");
  ws.Write("lib.apas", "unit lib;\nuses deep;\nprocedure bump;\nbegin\n  twice;\nend;\nend.\n");
  ws.Write("main1.apas", "program main1;\nuses lib;\nbegin\n  bump;\nend.\n");
  ws.Write("main2.apas", "program main2;\nuses lib, deep;\nbegin\n  bump;\n  twice;\nend.\n");
  ASSERT_EQ(ws.Compile("main2.apas", false), 0) << ws.AllErrors();
  const std::vector<std::string> optimized = CodeOf(ws.Path("deep.ulb"));

  // The same unit compiled on its own without the optimizing passes.
  Workspace alone("alone");
  alone.Write("deep.apas", ReadFile(ws.Path("deep.apas")));
  {
    auto c = alone.NewCompiler();
    c->Optimizer.OptimizePasses = false;
    c->SetFileName(alone.Path("deep.apas"));
    c->SetSource(ReadFile(alone.Path("deep.apas")), 1);
    ASSERT_EQ(c->Compile(true), 0) << alone.AllErrors();
  }
  const std::vector<std::string> unoptimized = CodeOf(alone.Path("deep.ulb"));
  ASSERT_NE(unoptimized, optimized);

  // Built all without the passes: "deep" only through "lib", then used by both.
  for (const char* program : {"main1.apas", "main2.apas"}) {
    SCOPED_TRACE(program);
    ws.processor = std::make_unique<TProcessor>();
    ws.processor->SearchPath.push_back(platform::IncludeTrailingSeparator(ws.Dir()));
    ws.ClearMessages();
    auto c = ws.NewCompiler(0, true);
    c->Optimizer.OptimizePasses = false;
    c->SetFileName(ws.Path(program));
    c->SetSource(ReadFile(ws.Path(program)), 1);
    ASSERT_EQ(c->Compile(false), 0) << ws.AllErrors();
    EXPECT_EQ(CountOf(ws.hints, "Hint: Unit 'lib.apas' has been recompiled"), 1);
    EXPECT_EQ(CountOf(ws.hints, "Hint: Unit 'deep.apas' has been recompiled"), 1);
    EXPECT_EQ(CodeOf(ws.Path("deep.ulb")), unoptimized);
    // Back to the optimized code for the next program.
    ASSERT_EQ(ws.Compile("main2.apas", false, 0, true), 0) << ws.AllErrors();
    ASSERT_EQ(CodeOf(ws.Path("deep.ulb")), optimized);
  }
}

// The device unit reads the same whether a unit that uses it compiles it or it is compiled
// on its own: never through the preprocessor.
TEST(UsesProcessing, DeviceUnitCompiledOnItsOwnSkipsThePreprocessorToo) {
  Workspace ws;
  ws.device = "ATmega16";
  ws.Write("atmega16.apas", "unit atmega16;\nvar PORTB: byte;\n{$IFDEF NEVER}\nvar hidden: byte;\nend.\n");
  ASSERT_EQ(ws.Compile("atmega16.apas", true), 0) << ws.AllErrors();
  UlbView unit(ws.Path("atmega16.ulb"));
  EXPECT_NE(unit.Symbol("hidden"), nullptr) << unit.Dump();
  // Any other unit still goes through it.
  ws.ClearMessages();
  ws.Write("other.apas", "unit other;\nvar shown: byte;\n{$IFDEF NEVER}\nvar hidden: byte;\n{$ENDIF}\nend.\n");
  ASSERT_EQ(ws.Compile("other.apas", true), 0) << ws.AllErrors();
  EXPECT_EQ(UlbView(ws.Path("other.ulb")).Symbol("hidden"), nullptr);
}

TEST(UsesProcessing, CancelWhileValidatingEndsWithoutMessage) {
  Workspace ws;
  ws.Write("lib.apas", kLib);
  ws.cancelOn = "Validating";
  EXPECT_NE(ws.CompileText("main1.apas", kMain, false), 0);
  EXPECT_TRUE(ws.errors.empty());
  EXPECT_FALSE(ws.Exists("lib.ulb"));
}

TEST(UsesProcessing, DeviceUnitIsCompiledWithoutThePreprocessor) {
  Workspace ws;
  ws.device = "ATmega16";
  // With preprocessing the unclosed conditional would fail and hide the variable.
  ws.Write("atmega16.apas", "unit atmega16;\nvar PORTB: byte;\n{$IFDEF NEVER}\nvar hidden: byte;\nend.\n");
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses atmega16;\nbegin\nend.\n", false), 0)
      << ws.AllErrors();
  EXPECT_NE(ws.processor->FindGlobal("hidden"), nullptr);
  EXPECT_NE(ws.processor->FindGlobal("PORTB"), nullptr);
}

TEST(UsesProcessing, PrivateGlobalsStayInTheirUnit) {
  Workspace ws;
  ws.Write("lcd.apas",
           "unit lcd;\nvar shown: byte;\nimplementation\nvar hidden: byte;\n"
           "procedure show;\nbegin\n  hidden := shown;\nend;\nend.\n");
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses lcd;\nbegin\n  shown := 1;\nend.\n", false), 0)
      << ws.AllErrors();
  UlbView lcd(ws.Path("lcd.ulb"));
  const TULBStructure* hiddenRecord = lcd.Symbol("hidden");
  ASSERT_NE(hiddenRecord, nullptr) << lcd.Dump();
  const UlbSymbol hidden(*hiddenRecord);
  EXPECT_EQ(hidden.DisplayName(), "lcd_main_global_hidden");
  EXPECT_EQ(hidden.PrivateName(), "hidden");
  EXPECT_EQ(hidden.AsmName(), "lcd_main_global_hidden");
  EXPECT_EQ(hidden.Scope(), usGlobal + usFrameOrPrivate);
  const TULBStructure* shownRecord = lcd.Symbol("shown");
  ASSERT_NE(shownRecord, nullptr) << lcd.Dump();
  const UlbSymbol shown(*shownRecord);
  EXPECT_EQ(shown.AsmName(), "_shown");
  EXPECT_EQ(shown.Scope(), usGlobal);

  ws.ClearMessages();
  EXPECT_NE(ws.CompileText("main2.apas", "program main2;\nuses lcd;\nbegin\n  hidden := 1;\nend.\n", false), 0);
  ASSERT_FALSE(ws.errors.empty());
  EXPECT_EQ(ws.errors[0].text, "Identifier 'hidden' was not declared");
}

TEST(UsesProcessing, ImportRebuildsSymbols) {
  Workspace ws;
  ws.Write("defs.apas",
           "unit defs;\n"
           "type point = record x, y: byte; z: word; end;\n"
           "const small = -5;\n"
           "const mid: integer = -300;\n"
           "const big: longint = -70000;\n"
           "const ratio = 1.5;\n"
           "const table: array[3] of word = (1, 300, 65535);\n"
           "const title = 'ab';\n"
           "var where: point;\n"
           "var grid: array[1..4] of byte;\n"
           "var ptr: ^word;\n"
           "function twice(a: byte; var b: word): word;\n"
           "var tmp: byte; volatile;\n"  // kept by the optimizer, so it has a record
           "begin\n  tmp := a;\n  b := tmp;\n  result := b;\nend;\n"
           "end.\n");
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses defs;\nbegin\nend.\n", false), 0) << ws.AllErrors();
  TProcessor& p = *ws.processor;

  // Negative constants of signed types keep their sign.
  ASSERT_NE(p.FindGlobal("small"), nullptr);
  EXPECT_EQ(p.FindGlobal("small")->Value, "-5");
  EXPECT_EQ(p.FindGlobal("mid")->Value, "-300");
  EXPECT_EQ(p.FindGlobal("big")->Value, "-70000");
  EXPECT_EQ(p.FindGlobal("ratio")->Value, "1.5000000e+00");
  EXPECT_EQ(p.FindGlobal("table")->ArrayValues, (std::vector<double>{1, 300, 65535}));
  EXPECT_EQ(p.FindGlobal("table")->Constness, vcProgramMemory);
  EXPECT_EQ(p.FindGlobal("title")->ArrayValues, (std::vector<double>{'a', 'b', 0}));

  // The record type with its fields in order.
  TStructuredType* point = p.FindType("point");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->Kind, tkRecord);
  ASSERT_EQ(point->Fields.Count(), 3u);
  EXPECT_EQ(point->Fields[0]->Name, "x");
  EXPECT_EQ(point->Fields[1]->Name, "y");
  EXPECT_EQ(point->Fields[2]->Name, "z");
  EXPECT_EQ(point->Fields[2]->VarType, p.FindType("word"));
  EXPECT_EQ(p.FindGlobal("where")->VarType, point);

  TVariable* grid = p.FindGlobal("grid");
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(grid->VarType, nullptr);
  EXPECT_EQ(grid->VarType->Kind, tkArray);
  EXPECT_EQ(grid->VarType->LowBound, 1);
  EXPECT_EQ(grid->VarType->HighBound, 4);
  EXPECT_EQ(grid->VarType->BaseType, p.FindType("byte"));
  TVariable* ptr = p.FindGlobal("ptr");
  ASSERT_NE(ptr->VarType, nullptr);
  EXPECT_EQ(ptr->VarType->Kind, tkPointer);
  EXPECT_EQ(ptr->VarType->BaseType, p.FindType("word"));

  // The routine with its parameters, local and result.
  TFunction* twice = p.FindRoutine("twice");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->AsmName, "defs_twice");
  ASSERT_EQ(twice->Variables.size(), 4u);
  EXPECT_EQ(twice->Variables[0]->Name, "a");
  EXPECT_EQ(twice->Variables[0]->Scope, vsParameter);
  EXPECT_EQ(twice->Variables[1]->PassMode, 1);
  EXPECT_EQ(twice->Variables[1]->ParamIndex, 1);
  ASSERT_NE(twice->ResultVar, nullptr);
  EXPECT_EQ(twice->ResultVar->Name, "result");
  EXPECT_EQ(twice->ResultType, p.FindType("word"));
}

// What the import takes from the marks of the records: a volatile local, a pointer parameter
// into program memory, a routine's fixed address and a record type of the implementation part.
TEST(UsesProcessing, ImportKeepsTheMarksOfSymbolsAndRoutines) {
  Workspace ws;
  ws.Write("marks.apas",
           "unit marks;\n"
           "implementation\n"
           "type inner = record v: byte; end;\n"
           "var cell: inner;\n"
           "procedure show(const s: ^char);\n"
           "var seen: byte; volatile;\n"
           "begin\n  seen := 1;\nend;\n"
           "procedure tick;\norg 18;\nbegin\nend;\n"
           "end.\n");
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses marks;\nbegin\nend.\n", false), 0)
      << ws.AllErrors();
  TProcessor& p = *ws.processor;
  TFunction* show = p.FindRoutine("show");
  ASSERT_NE(show, nullptr);
  auto local = [&](const char* name) -> TVariable* {
    for (TVariable* v : show->Variables)
      if (v->Name == name) return v;
    return nullptr;
  };
  ASSERT_NE(local("s"), nullptr);
  EXPECT_EQ(local("s")->Scope, vsParameter);
  EXPECT_EQ(local("s")->Constness, vcProgramMemory);
  ASSERT_NE(local("seen"), nullptr);
  EXPECT_TRUE(local("seen")->Volatile);
  TFunction* tick = p.FindRoutine("tick");
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(tick->OrgAddress, 18);
  TStructuredType* inner = p.FindType("inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->Private);
  EXPECT_FALSE(inner->Named);
}

// The pointer, array and alias types a unit declares by name come back from its file under
// their names: an alias as the very type it names, a pointer or an array as a type of the
// same shape (targets and elements of record types the unit's own), those of the
// implementation part not at all.
TEST(UsesProcessing, NamedPointerArrayAndAliasTypesAreReadBack) {
  Workspace ws;
  ws.Write("shapes.apas",
           "unit shapes;\n"
           "type cell = record v: byte; w: word; end;\n"
           "type counter = word;\n"
           "type tally = counter;\n"
           "type pword = ^word;\n"
           "type row = array[1..4] of counter;\n"
           "type pcell = ^cell;\n"
           "type cells = array[3] of cell;\n"
           "type prow = ^row;\n"
           "type box = cell;\n"
           "implementation\n"
           "type hidden = ^byte;\n"
           "type secret = word;\n"
           "end.\n");
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses shapes;\nbegin\nend.\n", false), 0)
      << ws.AllErrors();
  TProcessor& p = *ws.processor;
  TStructuredType* cell = p.FindType("cell");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(p.FindType("counter"), p.FindType("word"));
  EXPECT_EQ(p.FindType("TALLY"), p.FindType("word"));
  EXPECT_EQ(p.FindType("box"), cell);
  auto shape = [&](const char* name, uint8_t kind) -> TStructuredType* {
    TStructuredType* t = p.FindType(name);
    if (!t || t->Kind != kind || !t->Named || t->Private) {
      ADD_FAILURE() << name;
      return nullptr;
    }
    return t;
  };
  if (TStructuredType* t = shape("pword", tkPointer)) {
    EXPECT_EQ(t->BaseType, p.FindType("word"));
  }
  if (TStructuredType* t = shape("row", tkArray)) {
    EXPECT_EQ(t->LowBound, 1);
    EXPECT_EQ(t->HighBound, 4);
    EXPECT_EQ(t->BaseType, p.FindType("word"));
  }
  if (TStructuredType* t = shape("pcell", tkPointer)) {
    EXPECT_EQ(t->BaseType, cell);
  }
  if (TStructuredType* t = shape("cells", tkArray)) {
    EXPECT_EQ(t->Count, 3);
    EXPECT_EQ(t->BaseType, cell);
  }
  if (TStructuredType* t = shape("prow", tkPointer)) {
    ASSERT_NE(t->BaseType, nullptr);
    EXPECT_EQ(t->BaseType->Kind, tkArray);
    EXPECT_EQ(t->BaseType->Count, 4);
  }
  EXPECT_EQ(p.FindType("hidden"), nullptr);
  EXPECT_EQ(p.FindType("secret"), nullptr);

  // One record per public name, in the file's symbol part; a file without them (as written
  // before) imports its record types and variables as it did.
  const UlbView ulb(ws.Path("shapes.ulb"));
  std::vector<std::string> names;
  for (const TULBStructure* r : ulb.OfKind(rkNamedType)) names.emplace_back(UlbNamedType(*r).Name());
  EXPECT_EQ(names, (std::vector<std::string>{"pword", "row", "pcell", "cells", "prow", "counter", "tally", "box"}));
  TULBFile before;
  for (std::size_t i = 0; i < ulb.Count(); ++i) {
    if (ulb[i].Kind() == rkNamedType) {
      while (i + 1 < ulb.Count() && (ulb[i + 1].Kind() == rkTypeStep || ulb[i + 1].Kind() == rkTypeBase)) ++i;
      continue;
    }
    before.Add()->Assign(ulb[i]);
  }
  ASSERT_EQ(before.SaveToFile(ws.Path("before.ulb")), 0);
  TProcessor fresh;
  TPascalCompiler c;
  c.Processor = &fresh;
  ASSERT_EQ(TPascalCompilerTestAccess::ImportUnit(c, ws.Path("before.ulb")), 0);
  ASSERT_NE(fresh.FindType("cell"), nullptr);
  EXPECT_EQ(fresh.FindType("cell")->Fields.Count(), 2u);
  EXPECT_EQ(fresh.FindType("pcell"), nullptr);
}

TEST(UsesProcessing, PointerToRecordTypeIsReadBack) {
  Workspace ws;
  ws.Write("shapes.apas",
           "unit shapes;\ntype cell = record v: byte; end;\nvar p: ^cell;\nvar cells: array[2] of cell;\nend.\n");
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses shapes;\nbegin\nend.\n", false), 0) << ws.AllErrors();
  TStructuredType* cell = ws.processor->FindType("cell");
  ASSERT_NE(cell, nullptr);
  TVariable* p = ws.processor->FindGlobal("p");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->VarType, nullptr);
  EXPECT_EQ(p->VarType->Kind, tkPointer);
  EXPECT_EQ(p->VarType->BaseType, cell);
  TVariable* cells = ws.processor->FindGlobal("cells");
  ASSERT_NE(cells->VarType, nullptr);
  EXPECT_EQ(cells->VarType->BaseType, cell);
}

TEST(UsesProcessing, RecordTypeIdentitiesAreStableAndApartBetweenUnits) {
  Workspace ws;
  ws.Write("a.apas", "unit a;\ntype ra = record x: byte; end;\ntype rb = record y: word; end;\nend.\n");
  ws.Write("b.apas", "unit b;\nuses a;\ntype rc = record z: byte; end;\nvar fromA: ra;\nend.\n");
  ASSERT_EQ(ws.CompileText("main1.apas", "program main1;\nuses b;\nbegin\nend.\n", false), 0) << ws.AllErrors();
  auto ids = [&](const std::string& file) {
    std::vector<int> v;
    const UlbView ulb(ws.Path(file));
    for (const TULBStructure* r : ulb.OfKind(rkRecordType)) v.push_back(UlbRecordType(*r).TypeId());
    return v;
  };
  const std::vector<int> a1 = ids("a.ulb"), b1 = ids("b.ulb");
  ASSERT_EQ(a1.size(), 2u);
  ASSERT_EQ(b1.size(), 1u);
  EXPECT_EQ(a1[1], a1[0] + 1);
  EXPECT_EQ(a1[0], RecordTypeIdBase("a"));
  EXPECT_NE(b1[0], a1[0]);
  EXPECT_NE(b1[0], a1[1]);
  for (int id : {a1[0], a1[1], b1[0]}) EXPECT_GT(id, 100);

  // The same numbers after a recompile.
  ws.processor = std::make_unique<TProcessor>();
  ws.processor->SearchPath.push_back(platform::IncludeTrailingSeparator(ws.Dir()));
  ASSERT_EQ(ws.Compile("main1.apas", false, 0, true), 0);
  EXPECT_EQ(ids("a.ulb"), a1);
  EXPECT_EQ(ids("b.ulb"), b1);
  // b's variable of a's record type finds a's type again.
  TVariable* fromA = ws.processor->FindGlobal("fromA");
  ASSERT_NE(fromA, nullptr);
  EXPECT_EQ(fromA->VarType, ws.processor->FindType("ra"));
}

TEST(UsesProcessing, UnitsThatUseEachOtherAreReported) {
  Workspace ws;
  ws.Write("ping.apas", "unit ping;\nuses pong;\nvar a: byte;\nend.\n");
  ws.Write("pong.apas", "unit pong;\nuses ping;\nvar b: byte;\nend.\n");
  EXPECT_NE(ws.CompileText("main1.apas", "program main1;\nuses ping;\nbegin\nend.\n", false), 0);
  const std::vector<int> codes = ws.ErrorCodes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 22) << ws.AllErrors();
  EXPECT_EQ(ws.errors.front().file, "pong.apas");
  EXPECT_EQ(codes.back(), 44);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 7), 0) << ws.AllErrors();
}

TEST(UsesProcessing, CompiledFilesWhoseUsesFormACycleDoNotRecurse) {
  Workspace ws;
  ws.Write("ping.apas", "unit ping;\nvar a: byte;\nend.\n");
  ws.Write("pong.apas", "unit pong;\nvar b: byte;\nend.\n");
  ASSERT_EQ(ws.Compile("ping.apas", true), 0);
  ASSERT_EQ(ws.Compile("pong.apas", true), 0);
  // Each compiled file now names the other in a uses record; the sources do not.
  for (const auto& [file, other] : {std::pair<std::string, std::string>{"ping.ulb", "pong"}, {"pong.ulb", "ping"}}) {
    TULBFile f;
    ASSERT_EQ(f.LoadFromFile(ws.Path(file)), 0);
    // Compiled against the other as it is.
    f.Insert(1, MakeUlbUses(other, ReadUnitFingerprint(ws.Path(other + ".ulb"))));
    ASSERT_EQ(f.SaveToFile(ws.Path(file)), 0);
  }
  ws.processor = std::make_unique<TProcessor>();
  ws.processor->SearchPath.push_back(platform::IncludeTrailingSeparator(ws.Dir()));
  TPascalCompiler c;
  c.Processor = ws.processor.get();
  c.SearchPaths = ws.processor->SearchPath;
  std::vector<int> codes;
  c.OnError = [&](std::unique_ptr<TErrorStructure> m) { codes.push_back(m->Code); };
  EXPECT_EQ(TPascalCompilerTestAccess::ImportUnit(c, ws.Path("ping.ulb")), 1);
  EXPECT_EQ(codes, std::vector<int>{22});

  // Unloading follows the uses records too, and stops at the cycle.
  ws.processor->AddUnit("ping");
  ws.processor->AddUnit("pong");
  ws.processor->UnloadUnit(ws.Path("ping.apas"));
  EXPECT_TRUE(ws.processor->Units.empty());
}

TEST(UsesProcessing, HostileCompiledFilesAreRejectedNotFollowed) {
  Workspace ws;
  ws.Write("defs.apas",
           "unit defs;\ntype r = record a, b: byte; end;\ntype pr = ^r;\ntype ta = array[2] of pr;\ntype al = r;\n"
           "var v: r;\nvar g: array[3] of ^word;\nend.\n");
  ASSERT_EQ(ws.Compile("defs.apas", true), 0);
  TULBFile good;
  ASSERT_EQ(good.LoadFromFile(ws.Path("defs.ulb")), 0);
  // Every file cut short at any record must import or fail cleanly.
  for (std::size_t cut = 0; cut <= good.Count(); ++cut) {
    TULBFile f;
    for (std::size_t i = 0; i < cut; ++i) {
      auto r = std::make_unique<TULBStructure>();
      r->Assign(good[i]);
      f.Add(std::move(r));
    }
    ASSERT_EQ(f.SaveToFile(ws.Path("cut.ulb")), 0);
    TProcessor p;
    TPascalCompiler c;
    c.Processor = &p;
    TPascalCompilerTestAccess::ImportUnit(c, ws.Path("cut.ulb"));
  }
  // The same walk over records held in memory, with every integer of every record bent.
  for (std::size_t i = 0; i < good.Count(); ++i)
    for (int k = 1; k < 7; ++k)
      for (int32_t value : {-1, INT32_MIN, INT32_MAX, 1000000}) {
        TULBFile f;
        for (std::size_t j = 0; j < good.Count(); ++j) {
          auto r = std::make_unique<TULBStructure>();
          r->Assign(good[j]);
          if (j == i) r->Ints[k] = value;
          f.Add(std::move(r));
        }
        TProcessor p;
        TPascalCompiler c;
        c.Processor = &p;
        TPascalCompilerTestAccess::ImportRecords(c, f, ws.Path("bent.ulb"));
      }
}

TEST(UsesProcessing, FreshUnitOverAStaleOneIsRecompiled) {
  Workspace ws;
  ws.Write("base.apas", "unit base;\nvar b: byte;\nend.\n");
  ws.Write("lib.apas", "unit lib;\nuses base;\nvar l: byte;\nend.\n");
  ws.Write("main1.apas", "program main1;\nuses lib;\nbegin\nend.\n");
  ASSERT_EQ(ws.Compile("main1.apas", false), 0) << ws.AllErrors();
  MoveSourceTime(ws, "base.apas", std::chrono::hours(1));

  // lib's file is fresh, but the unit it uses is not: importing lib fails, so lib is compiled
  // again, and base with it.
  ws.processor = std::make_unique<TProcessor>();
  ws.processor->SearchPath.push_back(platform::IncludeTrailingSeparator(ws.Dir()));
  ws.ClearMessages();
  ASSERT_EQ(ws.Compile("main1.apas", false), 0) << ws.AllErrors();
  ASSERT_EQ(ws.HintCodes(), (std::vector<int>{10, 10}));
  EXPECT_EQ(ws.hints[0].text, "Hint: Unit 'base.apas' has been recompiled");
  EXPECT_EQ(ws.hints[1].text, "Hint: Unit 'lib.apas' has been recompiled");
  EXPECT_NE(ws.processor->FindGlobal("b"), nullptr);
  EXPECT_NE(ws.processor->FindGlobal("l"), nullptr);
}

// A unit that exists only compiled, replaced on disk while the session goes on: the next
// compile imports the new file, not the symbols the session kept from the old one.
TEST(UsesProcessing, LibraryOnlyUnitReplacedOnDiskIsImportedAgain) {
  Workspace older("libold");
  older.Write("lib.apas", kLib);
  ASSERT_EQ(older.Compile("lib.apas", true), 0) << older.AllErrors();
  Workspace newer("libnew");
  newer.Write("lib.apas", "unit lib;\nvar counter, level: byte;\nprocedure reset;\nbegin\n  level := 0;\nend;\nend.\n");
  ASSERT_EQ(newer.Compile("lib.apas", true), 0) << newer.AllErrors();

  Workspace ws;
  std::filesystem::copy_file(older.Path("lib.ulb"), ws.Path("lib.ulb"));
  ASSERT_EQ(ws.CompileText("main1.apas", kMain, false), 0) << ws.AllErrors();
  EXPECT_NE(ws.processor->FindRoutine("bump"), nullptr);

  std::filesystem::copy_file(newer.Path("lib.ulb"), ws.Path("lib.ulb"),
                             std::filesystem::copy_options::overwrite_existing);
  ws.errors.clear();
  ASSERT_EQ(ws.CompileText("main2.apas", "program main2;\nuses lib;\nbegin\n  level := 1;\n  reset;\nend.\n", false), 0)
      << ws.AllErrors();
  EXPECT_EQ(ws.processor->FindRoutine("bump"), nullptr);
  EXPECT_NE(ws.processor->FindRoutine("reset"), nullptr);

  // Unchanged, it is not read again.
  ws.progress.clear();
  ASSERT_EQ(ws.CompileText("main2.apas", "program main2;\nuses lib;\nbegin\n  reset;\nend.\n", false), 0)
      << ws.AllErrors();
  EXPECT_FALSE(Saw(ws.progress, "Loading lib"));
}

// A compiled unit refused half-way through its import (here: a use of a unit that is not
// there, recorded after its routines and variables) leaves none of its names in the session.
TEST(UsesProcessing, FailedImportLeavesNoSymbolsBehind) {
  Workspace maker("halfmaker");
  maker.Write("base.apas", "unit base;\nvar b: byte;\nend.\n");
  maker.Write("lib.apas",
              "unit lib;\nuses base;\nvar counter: byte;\nprocedure bump;\nbegin\n  counter := b;\nend;\nend.\n");
  ASSERT_EQ(maker.Compile("lib.apas", true), 0) << maker.AllErrors();
  TULBFile f;
  ASSERT_EQ(f.LoadFromFile(maker.Path("lib.ulb")), 0);
  auto& records = f.Records();
  const auto uses = std::find_if(records.begin(), records.end(), [](const auto& r) { return r->Kind() == rkUses; });
  ASSERT_NE(uses, records.end());
  std::unique_ptr<TULBStructure> moved = std::move(*uses);
  records.erase(uses);
  ASSERT_EQ(records.back()->Kind(), rkClock);
  f.Insert(records.size() - 1, std::move(moved));

  Workspace ws;
  ASSERT_EQ(f.SaveToFile(ws.Path("lib.ulb")), 0);
  EXPECT_NE(ws.CompileText("main1.apas", "program main1;\nuses lib;\nbegin\n  bump;\nend.\n", false), 0);
  EXPECT_EQ(ws.processor->FindRoutine("bump"), nullptr);
  EXPECT_EQ(ws.processor->IndexLookup("_counter"), nullptr);
  EXPECT_FALSE(ws.processor->HasUnit("lib"));

  // A later program of the session that does not use the unit cannot reach its names.
  ws.errors.clear();
  EXPECT_NE(ws.CompileText("main2.apas", "program main2;\nbegin\n  bump;\nend.\n", false), 0);
  ASSERT_FALSE(ws.errors.empty());
  EXPECT_EQ(ws.errors[0].code, 3) << ws.AllErrors();
}

// A register variable must not be a register that the temporaries of a used unit's routine
// take: that unit was compiled without knowing the variable. A unit whose routines stay
// below it is fine, and so is one that knows the variable (it uses the unit declaring it).
TEST(UsesProcessing, RegisterVariableTakenByAUsedUnitsTemporariesIsRefused) {
  const char* wide =
      "unit wide;\nvar a, b, c, d: longint;\nprocedure mix;\nbegin\n"
      "  d := (a + b) * (b - c) + (a - c) * (b + d);\nend;\nend.\n";
  Workspace ws("regtaken");
  ws.Write("wide.apas", wide);
  EXPECT_NE(ws.CompileText("p1.apas", "program p1;\nuses wide;\nvar R6: byte; register;\nbegin\n  mix;\nend.\n", false), 0);
  ASSERT_EQ(ws.ErrorCodes(), std::vector<int>{59}) << ws.AllErrors();
  EXPECT_EQ(ws.errors[0].text, "Register variable 'R6' would be overwritten by routine mix (wide.apas), whose unit "
                               "does not know it");
  EXPECT_EQ(ws.errors[0].line, 3);
  EXPECT_EQ(ws.errors[0].column, 5);

  Workspace fine("regfine");
  fine.Write("narrow.apas", "unit narrow;\nvar n: byte;\nprocedure step;\nbegin\n  n := n + 1;\nend;\nend.\n");
  fine.Write("regs.apas", "unit regs;\nuses narrow;\nvar R6: byte; register;\nend.\n");
  fine.Write("aware.apas",
             "unit aware;\nuses regs;\nvar a, b, c, d: longint;\nprocedure mix2;\nbegin\n"
             "  d := (a + b) * (b - c) + (a - c) * (b + d);\n  R6 := R6 + 1;\nend;\nend.\n");
  EXPECT_EQ(fine.CompileText("p2.apas", "program p2;\nuses aware;\nbegin\n  step;\n  mix2;\n  R6 := 1;\nend.\n", false),
            0)
      << fine.AllErrors();
}
