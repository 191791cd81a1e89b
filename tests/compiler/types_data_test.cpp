// Type expressions and constant data: bounds and sizes of arrays, strings, records and
// pointers, bit fields, the initial values of typed constants, and the type chains and data
// records they give in the compiled-unit file.
#include <gtest/gtest.h>

#include <cstring>

#include "front_test_support.h"
#include "CompilerTestAccess.h"
#include "SymbolUtils.h"

using front::UlbView;
using front::Workspace;
using Access = TPascalCompilerTestAccess;

namespace {

// Compiles a program with the given declarations and an empty body.
void CompileDecls(Workspace& ws, const std::string& decls) {
  // The helper returns void because a fatal gtest assertion needs that. Such an assertion leaves
  // this function alone, so the calling test goes on to its next line. On failure the message
  // lists all errors of the workspace.
  ASSERT_EQ(ws.CompileText("t.apas", "program t;\n" + decls + "\nbegin end.", false), 0) << ws.AllErrors();
}

}  // namespace

// One compile feeds a table of expected layouts, and identity checks on the type objects follow.
// The sizes build on each other: pair takes 1 + 1 + 2 = 4 bytes, so four of them take 16, and rec
// takes 1 + 1 + 2 plus a 2-byte pointer, which makes 6.
TEST(Types, BoundsAndSizes) {
  Workspace ws;
  CompileDecls(ws,
               "type pair = record lo, hi: byte; w: word; end;\n"
               "var a10: array[10] of byte;\n"
               "    a110: array[1..10] of word;\n"
               "    chars: array[0..9] of char;\n"
               "    s8: string[8];\n"
               "    grid: array[2] of array[3] of integer;\n"
               "    pairs: array[4] of pair;\n"
               "    rec: record a, b: byte; c: word; p: ^byte; end;\n"
               "    ptrs: array[4] of ^word;\n"
               "    pw: ^word;\n"
               "    pr: ^pair;\n"
               "    pb: pointer;\n"
               "    flag: boolean;\n"
               "    l: longint; r: real; d: dword; sh: short;");
  TPascalCompiler& c = *ws.last;
  // Bounds and count are compared for arrays only, so the zeros in the other rows are fillers. A
  // single number in brackets is a count from 0: array[10] gives 0..9. A char array gets one
  // element more than declared: 0..9 becomes 0..10, count 11.
  struct Case {
    const char* name;
    int kind;
    int low, high, count;
    int typeSize, storageSize;
  } cases[] = {
      {"a10", tkArray, 0, 9, 10, 10, 10},
      {"a110", tkArray, 1, 10, 10, 20, 20},
      {"chars", tkArray, 0, 10, 11, 11, 11},  // room for the terminating 0
      {"s8", tkArray, 0, 8, 9, 9, 9},
      {"grid", tkArray, 0, 1, 2, 12, 12},
      {"pairs", tkArray, 0, 3, 4, 16, 16},
      {"rec", tkRecord, 0, 0, 0, 6, 6},
      {"ptrs", tkArray, 0, 3, 4, 8, 8},
      {"pw", tkPointer, 0, 0, 0, 2, 2},
      {"pr", tkPointer, 0, 0, 0, 2, 2},
      {"pb", tkPointer, 0, 0, 0, 2, 2},
      {"flag", tkSimple, 0, 0, 0, 1, 1},
      {"l", tkSimple, 0, 0, 0, 4, 4},
      {"r", tkSimple, 0, 0, 0, 4, 4},
      {"d", tkSimple, 0, 0, 0, 4, 4},
      {"sh", tkSimple, 0, 0, 0, 1, 1},
  };
  for (const Case& k : cases) {
    TVariable* v = Access::FindVariable(c, k.name);
    // These two stop the test before the lines below go through a null pointer.
    ASSERT_NE(v, nullptr) << k.name;
    ASSERT_NE(v->VarType, nullptr) << k.name;
    EXPECT_EQ(v->VarType->Kind, k.kind) << k.name;
    if (k.kind == tkArray) {
      EXPECT_EQ(v->VarType->LowBound, k.low) << k.name;
      EXPECT_EQ(v->VarType->HighBound, k.high) << k.name;
      EXPECT_EQ(v->VarType->Count, k.count) << k.name;
    }
    EXPECT_EQ(TypeSize(v->VarType), k.typeSize) << k.name;
    EXPECT_EQ(StorageSize(v), k.storageSize) << k.name;
  }
  EXPECT_EQ(Access::FindVariable(c, "flag")->VarType, c.UnitSymbols().ByteType);  // boolean is a byte unless declared
  // An untyped pointer is expected to point to bytes.
  EXPECT_EQ(Access::FindVariable(c, "pb")->VarType->BaseType, c.UnitSymbols().ByteType);
  EXPECT_EQ(Access::FindVariable(c, "pw")->VarType->BaseType, c.UnitSymbols().WordType);
  // Types are compared by address: the pointer must refer to the very object declared as pair, not
  // to an equal copy.
  EXPECT_EQ(Access::FindVariable(c, "pr")->VarType->BaseType, Access::FindType(c, "pair"));
  EXPECT_EQ(Access::FindVariable(c, "s8")->VarType->StringText, "string[8]");
  // Elements are counted through all dimensions, 2 * 3 = 6, while Count in the table above covers
  // the outer dimension alone and is 2.
  EXPECT_EQ(Access::FindVariable(c, "grid")->ElementCount(), 6);

  TStructuredType* inl = Access::FindVariable(c, "rec")->VarType;
  // The list "a, b: byte" gives one field for each name, so three declarations make four fields.
  ASSERT_EQ(inl->Fields.Count(), 4u);
  EXPECT_EQ(inl->Fields[0]->VarType, c.UnitSymbols().ByteType);
  EXPECT_EQ(inl->Fields[1]->VarType, c.UnitSymbols().ByteType);
  EXPECT_EQ(inl->Fields[2]->VarType, c.UnitSymbols().WordType);
  EXPECT_EQ(inl->Fields[3]->VarType->Kind, tkPointer);
  // The type text is rebuilt in a normal form: the declared array[4] of ^word comes back with
  // explicit bounds and a space after the caret.
  EXPECT_EQ(Access::FindVariable(c, "ptrs")->TypeText, "array[0..3] of ^ word");
}

TEST(Types, NamedTypesAndAliases) {
  Workspace ws;
  CompileDecls(ws,
               "type counter = word;\n"
               "type total = counter;\n"
               "type buf = array[4] of byte;\n"
               "var x: total; y: buf;");
  TPascalCompiler& c = *ws.last;
  // An alias makes no type of its own: total leads to counter, and that to the built-in word
  // object itself.
  EXPECT_EQ(Access::FindType(c, "total"), c.UnitSymbols().WordType);
  TStructuredType* buf = Access::FindType(c, "buf");
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf->Name, "buf");
  EXPECT_TRUE(buf->Named);
  EXPECT_EQ(Access::FindVariable(c, "y")->VarType, buf);
  EXPECT_EQ(Access::FindVariable(c, "y")->TypeText, "buf");
  UlbView ulb(ws.Path("t.ulb"));
  const long y = ulb.IndexOfSymbol("y");
  // A negative index means the symbol is not in the file; the records behind it are reached by
  // offset, so the test must stop here.
  ASSERT_GE(y, 0);
  EXPECT_EQ(ulb[y + 1].Ints[0], rkTypeStep);
  // For a variable of a named type, the step record right behind the symbol carries the type's
  // name.
  EXPECT_EQ(ulb[y + 1].Strs[0], "buf");
}

TEST(Types, BitFields) {
  Workspace ws;
  CompileDecls(ws, "type flags = bitfield ready: 1; mode: 3; Count: 12; end;");
  ASSERT_EQ(ws.last->UnitSymbols().BitFields.Count(), 1u);
  const TBitField& bf = *ws.last->UnitSymbols().BitFields[0];
  EXPECT_EQ(bf.Name, "flags");
  EXPECT_EQ(bf.TotalWidth(), 16);
  ASSERT_EQ(bf.Bits.Count(), 3u);
  // The lookup name is lower-cased, while SourceText keeps the spelling of the declaration.
  EXPECT_EQ(bf.Bits[2]->Name, "count");
  EXPECT_EQ(bf.Bits[2]->SourceText, "Count");
  // Each start bit is the sum of the widths before it: ready takes bit 0, mode starts at 1, count
  // at 1 + 3 = 4, and 4 + 12 gives the total of 16.
  EXPECT_EQ(bf.Bits[1]->StartBit, 1);
  EXPECT_EQ(bf.Bits[2]->StartBit, 4);
  EXPECT_EQ(bf.Bits[2]->Width, 12);
  EXPECT_EQ(Access::FindType(*ws.last, "flags"), nullptr);  // a bit field's name is no type

  Workspace open;
  // The source ends inside the bit field, so the first error must name the missing 'end'.
  EXPECT_NE(open.CompileText("t.apas", "program t;\ntype f = bitfield a: 3;", false), 0);
  ASSERT_FALSE(open.errors.empty());
  EXPECT_EQ(open.errors[0].text, "Syntax error: Expected 'end' but 'End of file' found");
}

TEST(Types, TypeChainsInTheCompiledFile) {
  Workspace ws;
  CompileDecls(ws,
               "type pair = record lo, hi: byte; end;\n"
               "var grid: array[1..2] of array[3] of word;\n"
               "    pw: ^word;\n"
               "    pr: ^pair;\n"
               "    one: pair;");
  UlbView ulb(ws.Path("t.ulb"));
  // The id ties variables to their record type: the steps of pr and one below must repeat it.
  const int pairId = ulb.OfKind(rkRecordType).at(0)->Ints[2];

  long i = ulb.IndexOfSymbol("grid");
  ASSERT_GE(i, 0);
  EXPECT_EQ(ulb[i].Ints[1], rtArray);
  // Outer array: storage size, count, bounds; element code; then the inner array.
  EXPECT_EQ(ulb[i + 1].Ints[0], rkTypeStep);
  // Two rows of three 2-byte words: 2 * 3 * 2 = 12 bytes. The inner array's own step then gives 3
  // * 2 = 6.
  EXPECT_EQ(ulb[i + 1].Ints[1], 12);
  EXPECT_EQ(ulb[i + 1].Ints[2], 2);
  EXPECT_EQ(ulb[i + 1].Ints[3], 1);
  EXPECT_EQ(ulb[i + 1].Ints[4], 2);
  EXPECT_EQ(ulb[i + 2].Ints[0], rkTypeBase);
  EXPECT_EQ(ulb[i + 2].Ints[1], rtArray);
  EXPECT_EQ(ulb[i + 3].Ints[0], rkTypeStep);
  EXPECT_EQ(ulb[i + 3].Ints[1], 6);
  EXPECT_EQ(ulb[i + 3].Ints[2], 3);
  EXPECT_EQ(ulb[i + 4].Ints[0], rkTypeBase);
  EXPECT_EQ(ulb[i + 4].Ints[1], rtWord);

  i = ulb.IndexOfSymbol("pw");
  EXPECT_EQ(ulb[i].Ints[1], rtPointer);
  EXPECT_EQ(ulb[i + 1].Ints[0], rkTypeStep);
  EXPECT_EQ(ulb[i + 1].Ints[1], 2);
  EXPECT_EQ(ulb[i + 1].Ints[2], 0);
  EXPECT_EQ(ulb[i + 2].Ints[0], rkTypeBase);
  EXPECT_EQ(ulb[i + 2].Ints[1], rtWord);
  // The closing base record repeats the symbol's third integer and its name.
  EXPECT_EQ(ulb[i + 2].Ints[2], ulb[i].Ints[2]);
  EXPECT_EQ(ulb[i + 2].Strs[0], "pw");

  // A structured target carries its code before its own steps.
  i = ulb.IndexOfSymbol("pr");
  EXPECT_EQ(ulb[i + 2].Ints[0], rkTypeBase);
  EXPECT_EQ(ulb[i + 2].Ints[1], rtRecord);
  EXPECT_EQ(ulb[i + 3].Ints[0], rkTypeStep);
  EXPECT_EQ(ulb[i + 3].Ints[1], 2);
  EXPECT_EQ(ulb[i + 3].Ints[2], pairId);

  i = ulb.IndexOfSymbol("one");
  EXPECT_EQ(ulb[i].Ints[1], rtRecord);
  // Two byte fields make 2 bytes. A plain record variable has its step directly behind the symbol,
  // with no base record between as for pr.
  EXPECT_EQ(ulb[i + 1].Ints[1], 2);
  EXPECT_EQ(ulb[i + 1].Ints[2], pairId);

  // The record type: header, then a marker and the record of every field.
  const auto kinds = ulb.Kinds();
  // The distance from the start of the kinds serves as the record's index in the file, and the
  // fields are found by offset from it.
  const long r = std::find(kinds.begin(), kinds.end(), rkRecordType) - kinds.begin();
  EXPECT_EQ(ulb[r].Ints[1], 2);
  EXPECT_EQ(ulb[r].Strs[0], "pair");
  EXPECT_EQ(ulb[r].Ints[3], 0);
  // Every field takes two records, so lo stands at r + 2 and hi at r + 4.
  EXPECT_EQ(ulb[r + 1].Ints[0], rkRecordField);
  EXPECT_EQ(ulb[r + 2].Ints[0], rkVariable);
  EXPECT_EQ(ulb[r + 2].Strs[0], "lo");
  EXPECT_EQ(ulb[r + 3].Ints[0], rkRecordField);
  EXPECT_EQ(ulb[r + 4].Strs[0], "hi");
}

// Constants are checked twice: as the compiler's element values, held as doubles, and as the bytes
// written to the file.
TEST(Types, ConstantArraysAndTheirData) {
  Workspace ws;
  CompileDecls(ws,
               "const bytes: array[3] of byte = (1, 2, 255);\n"
               "const words: array[1..3] of word = (1, 258, 65535);\n"
               "const nested: array[2] of array[2] of byte = ((1, 2), (3, 4));\n"
               "const abc: array[0..4] of char = 'abc';\n"
               "const msg = 'hi';\n"
               "const names: array[2] of array[0..2] of char = ('ab', 'c');\n"
               "const reals: array[1] of real = (1.5);\n"
               "const half = 0.5;");
  TPascalCompiler& c = *ws.last;
  EXPECT_EQ(Access::FindVariable(c, "bytes")->ArrayValues, (std::vector<double>{1, 2, 255}));
  // Nested lists are flattened row by row into one vector.
  EXPECT_EQ(Access::FindVariable(c, "nested")->ArrayValues, (std::vector<double>{1, 2, 3, 4}));
  // Bounds 0..4 give five characters plus the terminating element, six in all; what 'abc' leaves
  // over is filled with zeros.
  EXPECT_EQ(Access::FindVariable(c, "abc")->ArrayValues, (std::vector<double>{'a', 'b', 'c', 0, 0, 0}));
  // Without a declared type the array takes its length from the text, 2 + 1 for the 0, while Value
  // holds the text without it.
  EXPECT_EQ(Access::FindVariable(c, "msg")->ArrayValues, (std::vector<double>{'h', 'i', 0}));
  EXPECT_EQ(Access::FindVariable(c, "msg")->Value, "hi");
  // Each string fills its own element.
  EXPECT_EQ(Access::FindVariable(c, "names")->ArrayValues, (std::vector<double>{'a', 'b', 0, 0, 'c', 0, 0, 0}));
  EXPECT_EQ(Access::FindVariable(c, "bytes")->Constness, vcProgramMemory);

  UlbView ulb(ws.Path("t.ulb"));
  // Collects a constant's bytes from the records behind its symbol. It checks with EXPECT because
  // a fatal assertion cannot be used in a function that returns a value.
  auto data = [&](const char* name) {
    long i = ulb.IndexOfSymbol(name);
    EXPECT_GE(i, 0) << name;
    EXPECT_EQ(ulb[i].Ints[0], rkConstant);
    std::vector<int> bytes;
    for (std::size_t k = i + 1; k < ulb.Count(); ++k) {
      // The type chain stands between the symbol and its data and is skipped; the first record of
      // another kind ends the constant.
      if (ulb[k].Ints[0] == rkTypeStep || ulb[k].Ints[0] == rkTypeBase) continue;
      if (ulb[k].Ints[0] != rkConstData) break;
      // The bytes start at Ints[1], and Ints[5] tells how many of them count, so unused places in
      // a last, partly filled record are not read.
      for (int b = 0; b < ulb[k].Ints[5]; ++b) bytes.push_back(ulb[k].Ints[1 + b]);
    }
    return bytes;
  };
  EXPECT_EQ(data("bytes"), (std::vector<int>{1, 2, 255}));
  // Words are stored low byte first: 258 is 0x0102 and gives 2, 1.
  EXPECT_EQ(data("words"), (std::vector<int>{1, 0, 2, 1, 255, 255}));
  EXPECT_EQ(data("msg"), (std::vector<int>{'h', 'i', 0}));
  // 1.5 is 0x3FC00000 as an IEEE single; inside an array its low byte comes first, the reverse of
  // the simple constant below.
  EXPECT_EQ(data("reals"), (std::vector<int>{0, 0, 0xC0, 0x3F}));
  // Ints[6] of the symbol is the size of the data in bytes, not the element count: three words
  // give 6.
  EXPECT_EQ(ulb.Symbol("bytes")->Ints[6], 3);
  EXPECT_EQ(ulb.Symbol("words")->Ints[6], 6);
  EXPECT_EQ(ulb.Symbol("abc")->Ints[6], 6);
  // A 4-byte chunk per record, the rest in the last one.
  const long w = ulb.IndexOfSymbol("words");
  // Two type chain records follow the symbol, so the data starts at w + 3, and the six bytes split
  // into 4 and 2.
  EXPECT_EQ(ulb[w + 3].Ints[5], 4);
  EXPECT_EQ(ulb[w + 4].Ints[5], 2);

  // A simple real constant: its IEEE single bytes, the byte with the sign first.
  const long h = ulb.IndexOfSymbol("half");
  // A simple constant has no type chain here: its data record follows the symbol at once.
  ASSERT_EQ(ulb[h + 1].Ints[0], rkConstData);
  EXPECT_EQ(ulb[h].Ints[1], rtReal);
  // 0.5 is 0x3F000000, so 0x3F stands first and zeros follow.
  EXPECT_EQ(ulb[h + 1].Ints[1], 0x3F);
  EXPECT_EQ(ulb[h + 1].Ints[2], 0x00);
  EXPECT_EQ(ulb[h + 1].Ints[4], 0x00);
  EXPECT_EQ(ulb[h + 1].Strs[0], "half");
  EXPECT_EQ(ulb[h + 1].Strs[1], "0.5");
}

TEST(Types, StringsThatFitTheirArray) {
  // An array of n+1 chars holds n characters and the terminating 0.
  Workspace ws;
  // The text is as long as the declared range 0..4, and the 0 goes into the extra sixth element.
  CompileDecls(ws, "const s: array[0..4] of char = 'abcde';");
  EXPECT_EQ(Access::FindVariable(*ws.last, "s")->ArrayValues, (std::vector<double>{'a', 'b', 'c', 'd', 'e', 0}));
}
