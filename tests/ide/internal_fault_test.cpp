// A fault of the tools themselves (an index out of range, memory exhausted) met in the middle
// of a build is reported as an internal error with the position reached; it is never taken
// for a fault of the source, and the build never ends in "Success".
#include <chrono>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "pascal_build_fixture.h"

namespace {

// The stage the probe faults in, how many passes of it it lets by first, and whether it is
// armed (the compiler stages arm it when the unit under test starts compiling).
TBuildStage g_stage = TBuildStage::Parse;
int g_passes = 0;
bool g_outOfMemory = false;
bool g_armed = false;

void FaultingProbe(TBuildStage stage) {
  if (!g_armed || stage != g_stage || g_passes-- > 0) return;
  if (g_outOfMemory) throw std::bad_alloc();
  throw std::out_of_range("injected index fault");
}

// The blink project of the shipped-compiler builds, with a main block of a few statements and
// every message kept whole.
class InternalFault : public PascalBuild {
protected:
  void SetUp() override {
    PascalBuild::SetUp();
    Write(dir + "blink.apas",
          "program blink;\nuses lcd;\nvar counter: byte;\nbegin\n  counter := 0;\n  LcdInit;\n"
          "  counter := counter + 1;\n  PORTB := counter;\nend.\n");
    driver->OnMessage = [this](std::unique_ptr<TErrorStructure> m) {
      messages.push_back(*m);
      rows.push_back(MessageRowLine(MakeMessageRow(*m, true)));
    };
    driver->OnShowProgress = [this](const std::string& text, int) {
      if (text == armingText) g_armed = true;
    };
  }
  void TearDown() override {
    FaultProbe = nullptr;
    PascalBuild::TearDown();
  }

  // Builds once without a fault (so that only the main unit is compiled the second time),
  // then again with the probe set.
  int BuildWithFault(TBuildStage stage, int passes, bool outOfMemory = false) {
    EXPECT_EQ(driver->BuildProject(project, false), 0);
    // blink's compile checks its uses clause before its blocks.
    Arm(stage, passes, outOfMemory, "Validating lcd");
    return BuildWithProbe();
  }
  // Sets the probe: the compiler stages fault only after the progress text `text`, which
  // stands at the start of the compile under test.
  void Arm(TBuildStage stage, int passes, bool outOfMemory, const std::string& text) {
    rows.clear();
    messages.clear();
    g_stage = stage;
    g_passes = passes;
    g_outOfMemory = outOfMemory;
    g_armed = stage != TBuildStage::Parse && stage != TBuildStage::CodeGen;
    armingText = text;
  }
  int BuildWithProbe() {
    FaultProbe = &FaultingProbe;
    const int result = driver->BuildProject(project, false);
    FaultProbe = nullptr;
    return result;
  }
  std::string AllRows() const {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
  }
  const TErrorStructure* InternalErrorMessage() const {
    for (const auto& m : messages)
      if (m.Kind == mkError && m.Text.find("Internal error") != std::string::npos) return &m;
    return nullptr;
  }

  std::vector<TErrorStructure> messages;
  std::string armingText;
};

}  // namespace

TEST_F(InternalFault, EveryStageReportsItsFaultAsAnInternalErrorAndFailsTheBuild) {
  struct Case {
    TBuildStage stage;
    int passes;
    bool positioned;    // the message carries the source line reached
    const char* where;  // a text the message names the place by, or ""
  };
  const Case cases[] = {
      {TBuildStage::Parse, 2, true, ""},
      {TBuildStage::CodeGen, 10, true, ""},
      {TBuildStage::Link, 1, false, "(at routine "},
      {TBuildStage::Hex, 5, true, ""},
      {TBuildStage::Listing, 20, false, "(at source line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stage));
    EXPECT_NE(BuildWithFault(c.stage, c.passes), 0);
    const std::string all = AllRows();
    EXPECT_NE(all.find("injected index fault"), std::string::npos) << all;
    EXPECT_EQ(all.find("Syntax error"), std::string::npos) << all;
    EXPECT_EQ(all.find("Success"), std::string::npos) << all;
    EXPECT_FALSE(driver->Compiled);
    const TErrorStructure* m = InternalErrorMessage();
    ASSERT_NE(m, nullptr) << all;
    if (c.positioned) {
      EXPECT_GT(PositionLine(m->Position), 0) << all;
    }
    if (*c.where) {
      EXPECT_NE(m->Text.find(c.where), std::string::npos) << m->Text;
    }
  }
}

TEST_F(InternalFault, FaultInTheGrammarNamesTheStatementReachedNotASyntaxError) {
  // The fault strikes as the third statement of the main block begins: the position reached
  // is the last token read, the ";" that ends line 6.
  EXPECT_NE(BuildWithFault(TBuildStage::Parse, 2), 0);
  const TErrorStructure* m = InternalErrorMessage();
  ASSERT_NE(m, nullptr) << AllRows();
  EXPECT_EQ(m->Text, "Internal error: injected index fault");
  EXPECT_EQ(m->Code, ecInternalError);
  EXPECT_EQ(m->FileName, "blink.apas");
  EXPECT_EQ(PositionLine(m->Position), 6) << AllRows();
  EXPECT_EQ(PositionColumn(m->Position), 10) << AllRows();
  // One message for one fault: no follow-on errors of a half-parsed source.
  int errors = 0;
  for (const auto& msg : messages) errors += msg.Kind == mkError ? 1 : 0;
  EXPECT_EQ(errors, 1) << AllRows();

  // The unit's compiled file is left empty, so the next build (without the fault) compiles
  // it again and succeeds instead of linking a half or an old compile.
  rows.clear();
  EXPECT_EQ(driver->BuildProject(project, false), 0) << AllRows();
  EXPECT_NE(AllRows().find("Success"), std::string::npos);
}

TEST_F(InternalFault, OutOfMemoryInTheCodeGeneratorIsAnInternalErrorOfTheUnit) {
  EXPECT_NE(BuildWithFault(TBuildStage::CodeGen, 3, true), 0);
  const TErrorStructure* m = InternalErrorMessage();
  ASSERT_NE(m, nullptr) << AllRows();
  EXPECT_EQ(m->Text, "Internal error: out of memory");
  EXPECT_EQ(m->FileName, "blink.apas");
  EXPECT_EQ(AllRows().find("Success"), std::string::npos);
}

TEST_F(InternalFault, AFaultInAUsedUnitIsReportedThereAndFailsTheUnitThatUsesIt) {
  ASSERT_EQ(driver->BuildProject(project, false), 0);
  // lcd changes, so the main unit's compile compiles it again; the fault strikes in lcd.
  Write(dir + "lcd.apas",
        "unit lcd;\nvar lcdpos: byte;\nimplementation\nprocedure LcdInit;\nbegin\n  lcdpos := 1;\nend;\nend.\n");
  std::filesystem::last_write_time(dir + "lcd.apas",
                                   std::filesystem::last_write_time(dir + "lcd.apas") + std::chrono::seconds(4));
  Arm(TBuildStage::Parse, 0, false, "Recompiling lcd.apas");
  EXPECT_NE(BuildWithProbe(), 0);
  const TErrorStructure* m = InternalErrorMessage();
  ASSERT_NE(m, nullptr) << AllRows();
  EXPECT_EQ(m->FileName, "lcd.apas") << AllRows();
  EXPECT_EQ(AllRows().find("Syntax error"), std::string::npos) << AllRows();
  EXPECT_EQ(AllRows().find("Success"), std::string::npos) << AllRows();
}

TEST(InternalFaultText, NamesTheExceptionBeingHandled) {
  auto textOf = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return InternalFaultText();
    }
    return std::string();
  };
  EXPECT_EQ(textOf([] { throw KInternalError("broken invariant"); }), "broken invariant");
  EXPECT_EQ(textOf([] { throw std::bad_alloc(); }), "out of memory");
  EXPECT_EQ(textOf([] { throw 42; }), "unknown fault");
}
