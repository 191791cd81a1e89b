// Types nested as deep as a unit file holds are written and read back whole; one level
// deeper is refused at its declaration, whichever way the nesting is built (named types
// built on each other, nesting written out, records in records).
#include <gtest/gtest.h>

#include <string>

#include "front_test_support.h"
#include "CompilerTestAccess.h"
#include "unProcessor.h"
#include "unULBFile.h"

using namespace front;

namespace {

// "type t1 = array[1..1] of byte; type t2 = array[1..1] of t1; ..." up to t<levels>, one
// per line from line 3, and a global of the deepest.
std::string NamedArrays(int levels) {
  std::string s = "unit deep;\n\ntype t1 = array[1..1] of byte;\n";
  for (int i = 2; i <= levels; ++i)
    s += "type t" + std::to_string(i) + " = array[1..1] of t" + std::to_string(i - 1) + ";\n";
  return s + "var g: t" + std::to_string(levels) + ";\nimplementation\nend.\n";
}

std::string NamedRecords(int levels) {
  std::string s = "unit deep;\n\ntype r1 = record x: byte; end;\n";
  for (int i = 2; i <= levels; ++i)
    s += "type r" + std::to_string(i) + " = record x: r" + std::to_string(i - 1) + "; end;\n";
  return s + "var g: r" + std::to_string(levels) + ";\nimplementation\nend.\n";
}

std::string WrittenOut(int levels) {
  std::string s = "unit deep;\nvar g: ";
  for (int i = 0; i < levels; ++i) s += "array[1..1] of ";
  return s + "byte;\nimplementation\nend.\n";
}

int ArrayLevels(const TStructuredType* t) {
  int n = 0;
  for (; t && t->Kind == tkArray; t = t->BaseType) ++n;
  return n;
}

}  // namespace

TEST(DeepTypes, TheDeepestTypeIsWrittenAndReadBackWhole) {
  for (const auto& source : {NamedArrays(kMaxTypeDepth), WrittenOut(kMaxTypeDepth)}) {
    Workspace ws;
    ASSERT_EQ(ws.CompileText("deep.apas", source, true), 0) << ws.AllErrors();

    // A fresh symbol table (with the built-in types a first compile enters), as a later
    // build that only imports the unit has.
    Workspace reader;
    ASSERT_EQ(reader.CompileText("first.apas", "unit first;\nimplementation\nend.\n", true), 0) << reader.AllErrors();
    auto c = reader.NewCompiler();
    ASSERT_EQ(TPascalCompilerTestAccess::ImportUnit(*c, ws.Path("deep.ulb")), 0) << reader.AllErrors();
    const TVariable* g = reader.processor->FindGlobal("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ArrayLevels(g->VarType), kMaxTypeDepth);
    const TStructuredType* inner = InnermostType(g->VarType);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Kind, tkSimple);
    EXPECT_EQ(c->TypeSize(g->VarType), 1);
  }
}

TEST(DeepTypes, OneLevelDeeperIsRefusedAtItsDeclaration) {
  struct Row {
    const char* name;
    std::string source;
    int line;
  };
  const int deeper = kMaxTypeDepth + 1;
  for (const Row& row : {Row{"named arrays", NamedArrays(deeper), 2 + deeper},
                         Row{"named records", NamedRecords(deeper), 2 + deeper},
                         Row{"written out", WrittenOut(deeper), 2},
                         Row{"far deeper", NamedArrays(3 * kMaxTypeDepth), 2 + deeper}}) {
    Workspace ws;
    EXPECT_NE(ws.CompileText("deep.apas", row.source, true), 0) << row.name;
    ASSERT_FALSE(ws.errors.empty()) << row.name;
    EXPECT_EQ(ws.errors[0].code, 54) << row.name << "\n" << ws.AllErrors();
    EXPECT_EQ(ws.errors[0].text, "Declaration is nested too deeply") << row.name;
    EXPECT_EQ(ws.errors[0].line, row.line) << row.name << "\n" << ws.AllErrors();
    EXPECT_FALSE(ws.Exists("deep.ulb")) << row.name;
  }
}
