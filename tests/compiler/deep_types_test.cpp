// Types nested as deep as a unit file holds are written and read back whole; one level
// deeper is refused at its declaration, whichever way the nesting is built (named types
// built on each other, nesting written out, records in records).
#include <gtest/gtest.h>

#include <string>

#include "front_test_support.h"
#include "CompilerTestAccess.h"
#include "SymbolUtils.h"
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
    EXPECT_EQ(TypeSize(g->VarType), 1);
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

// A record may point to its own type, as a list node does, directly, through an array of
// pointers or through a record inside it: the cycle is no nesting, so the type is declared,
// written to the unit file and read back, its link a pointer to the record itself. (A record
// written inside a record is not written to unit files with its fields; that unit is only
// compiled.)
TEST(DeepTypes, ARecordThatPointsToItsOwnTypeIsNoDeepNesting) {
  struct Row {
    const char* link;
    int size;  // 0: not read back
  };
  for (const auto& [link, size] : {Row{"next: ^TNode;", 4}, Row{"kids: array[0..1] of ^TNode;", 6},
                                   Row{"inner: record up: ^TNode; end;", 0}}) {
    const std::string source = std::string("unit deep;\n\ntype TNode = record\n  val: word;\n  ") + link +
                               "\nend;\nvar g: TNode;\n  list: array[0..3] of TNode;\n  p: ^TNode;\nimplementation\nend.\n";
    Workspace ws;
    ASSERT_EQ(ws.CompileText("deep.apas", source, true), 0) << link << "\n" << ws.AllErrors();
    if (size == 0) continue;

    Workspace reader;
    ASSERT_EQ(reader.CompileText("first.apas", "unit first;\nimplementation\nend.\n", true), 0) << reader.AllErrors();
    auto c = reader.NewCompiler();
    ASSERT_EQ(TPascalCompilerTestAccess::ImportUnit(*c, ws.Path("deep.ulb")), 0) << link << "\n" << reader.AllErrors();
    const TVariable* g = reader.processor->FindGlobal("g");
    ASSERT_NE(g, nullptr) << link;
    ASSERT_NE(g->VarType, nullptr) << link;
    EXPECT_EQ(g->VarType->Kind, tkRecord) << link;
    EXPECT_EQ(TypeSize(g->VarType), size) << link;
    const TVariable* p = reader.processor->FindGlobal("p");
    ASSERT_NE(p, nullptr) << link;
    ASSERT_NE(p->VarType, nullptr) << link;
    EXPECT_EQ(p->VarType->Kind, tkPointer) << link;
    EXPECT_EQ(p->VarType->BaseType, g->VarType) << link;
  }
}
