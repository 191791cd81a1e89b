// Expressions: literal types, folding, widening and promotion as the QIR shows them, variable
// references with selectors, bits, the address operator and the errors of the Part.
#include <gtest/gtest.h>

#include "stmt_test_support.h"
#include "CompilerTestAccess.h"

namespace {

using stmt::InOrder;
using stmt::IndexOf;
using stmt::Project;

const char* kVars = R"(var
  a, b, c: byte;
  ch: char;
  w: word;
  i, k: integer;
  sh: short;
  l: longint;
  d: dword;
  r: real;
  s: array[0..9] of char;
  arr: array[1..10] of byte;
)";

// Compiles a body with the common variables and expects no error.
std::vector<std::string> Body(Project& p, const std::string& body, const std::string& decls = "") {
  EXPECT_EQ(p.CompileBody(kVars + decls, body), 0) << p.AllErrors() << p.Text();
  return p.Lines();
}

TEST(Expr, ConstantsFoldToTheirLiteralTypes) {
  struct Case {
    const char* body;
    const char* line;
  };
  const Case cases[] = {
      {"w := 200 + 100", "_w:word := prog_main_local_300=300:word  ; word"},
      {"r := 7 / 2", "_r:real := prog_main_local_3.5=3.5:real  ; real"},
      {"a := 7 div 2", "_a:byte := prog_main_local_3=3:byte  ; byte"},
      {"i := -7 div 2", "_i:int := prog_main_local_-3=-3:short  ; int"},
      {"i := -7 mod 2", "_i:int := prog_main_local_-1=-1:short  ; int"},
      {"l := 1 shl 33", "_l:long := prog_main_local_2=2:byte  ; long"},
      // A negative value shifts right arithmetically, as the signed shift does at run time.
      {"i := -8 shr 1", "_i:int := prog_main_local_-4=-4:short  ; int"},
      {"i := -5", "_i:int := prog_main_local_-5=-5:short  ; int"},
      {"i := -200", "_i:int := prog_main_local_-200=-200:int  ; int"},
      {"l := 70000", "_l:long := prog_main_local_70000=70000:long  ; long"},
      // Hexadecimal above 2^31 is a dword, an exponent makes a real.
      {"d := $FFFFFFFF", "_d:dword := prog_main_local_4294967295=4294967295:dword  ; dword"},
      {"r := 1e5", "_r:real := prog_main_local_1e5=1e+05:real  ; real"},
      {"r := 2.5 * 2", "_r:real := prog_main_local_5.0=5:real  ; real"},
      {"a := %1010", "_a:byte := prog_main_local_10=10:byte  ; byte"},
      {"a := 0x1F and $F0", "_a:byte := prog_main_local_16=16:byte  ; byte"},
      {"a := 'A'", "_a:byte := prog_main_local_65=65:byte  ; byte"},
      {"ch := #65", "_ch:byte := prog_main_local_65_char=65:byte  ; byte"},
      {"a := ord('A') + 1", "_a:byte := prog_main_local_66=66:byte  ; byte"},
  };
  for (const Case& c : cases) {
    Project p;
    const auto lines = Body(p, c.body);
    EXPECT_GE(IndexOf(lines, c.line), 0) << c.body << "\n" << p.Text();
  }
}

TEST(Expr, RealLiteralIsARealConstantWithoutConversion) {
  Project p;
  Body(p, "r := 1e5");
  EXPECT_TRUE(p.hints.empty()) << p.AllHints();
  // Its descriptor holds the IEEE single bytes of 100000.
  const TIntermObj* c = TPascalCompilerTestAccess::FindObject(*p.compiler, "prog_main_local_1e5");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->TypeCode, otReal);
  EXPECT_EQ(c->ValueBytes, (std::array<uint8_t, 4>{0x00, 0x50, 0xC3, 0x47}));
}

TEST(Expr, NarrowOperandIsWidenedToTheResult) {
  Project p;
  const auto lines = Body(p, "w := a + 1");
  EXPECT_TRUE(InOrder(lines, {"T0:word := _a:byte  ; word", "T1:word := T0:word + prog_main_local_1=1:byte  ; word",
                              "_w:word := T1:word  ; word"}))
      << p.Text();
}

TEST(Expr, IntegerOperandsOfARealContextBecomeRealWithWarnings) {
  Project p;
  const auto lines = Body(p, "r := a * 2");
  EXPECT_TRUE(InOrder(lines, {"T0:real := cast _a:byte  ; real", "T1:real := cast prog_main_local_2=2:byte  ; real",
                              "T2:real := T0:real * T1:real  ; real", "_r:real := T2:real  ; real"}))
      << p.Text();
  ASSERT_EQ(p.hints.size(), 2u);
  EXPECT_EQ(p.hints[0].Code, 9);
  EXPECT_EQ(p.hints[0].Kind, mkWarning);
  EXPECT_EQ(p.hints[0].Text, "Warning: Implicit typecast performed from byte to real");
  // The constant 0 converts silently.
  Project q;
  Body(q, "r := a * 0");
  EXPECT_EQ(q.hints.size(), 1u) << q.AllHints();
}

TEST(Expr, RealOperandOfAnIntegerContextIsConverted) {
  Project p;
  const auto lines = Body(p, "i := r + k");
  EXPECT_TRUE(InOrder(lines, {"T0:int := cast _r:real  ; real", "T1:int := T0:int + _k:int  ; int"})) << p.Text();
  // In a condition the integer side becomes real: nothing is cut.
  Project q;
  const auto cond = Body(q, "if r * 2 > 5 then a := 1");
  EXPECT_GE(IndexOf(cond, "T1:real := cast prog_main_local_2=2:byte  ; real"), 0) << q.Text();
  EXPECT_GE(IndexOf(cond, "T2:real := _r:real * T1:real  ; real"), 0) << q.Text();
}

TEST(Expr, UnaryMinusIsSignedAndWideEnough) {
  Project p;
  auto lines = Body(p, "i := -a");
  EXPECT_TRUE(InOrder(lines, {"T0:int := _a:byte  ; int", "T1:int := prog_main_local_0=0:byte - T0:int  ; int",
                              "_i:int := T1:int  ; int"}))
      << p.Text();
  // -k < 0 with an integer k compares an integer: true for k = 5.
  Project q;
  lines = Body(q, "if -k < 0 then a := 1");
  EXPECT_TRUE(InOrder(lines, {"T1:int := prog_main_local_0=0:byte - _k:int  ; int",
                              "T2:byte := T1:int < prog_main_local_0=0:byte  ; int", "ifnot T2:byte goto prog_L_2"}))
      << q.Text();
  // -w of a word is a longint.
  Project r;
  lines = Body(r, "l := -w");
  EXPECT_GE(IndexOf(lines, "T1:long := prog_main_local_0=0:byte - T0:long  ; long"), 0) << r.Text();
}

TEST(Expr, NotIsABitwiseComplement) {
  Project p;
  const auto lines = Body(p, "w := not a");
  EXPECT_TRUE(InOrder(lines, {"T0:word := _a:byte  ; word", "T1:word := not T0:word  ; word"})) << p.Text();
}

TEST(Expr, ComparisonOperandsShareOneType) {
  Project p;
  auto lines = Body(p, "if w > a then c := 1");
  EXPECT_TRUE(InOrder(lines, {"T1:word := _a:byte  ; word", "T2:byte := _w:word > T1:word  ; word"})) << p.Text();
  // A byte against a negative constant compares as a signed value.
  Project q;
  lines = Body(q, "if a > -1 then c := 1");
  EXPECT_TRUE(InOrder(lines, {"T1:int := _a:byte  ; int", "T2:byte := T1:int > prog_main_local_-1=-1:short  ; int"}))
      << q.Text();
}

// A comparison computes both sides in the wider of the two sides' types: byte arithmetic
// against a word (a variable, a function result or a constant of its own width) is read
// again in a word, on either side; two byte sides keep their byte arithmetic, and the value
// that receives a comparison does not type its sides.
TEST(Expr, ComparisonComputesBothSidesInTheWiderType) {
  struct Case {
    const char* body;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"if a * 100 + b = w then c := 1",
       {"T4:word := _a:byte  ; word", "T5:word := T4:word * prog_main_local_100=100:byte  ; word",
        "T6:word := _b:byte  ; word", "T7:word := T5:word + T6:word  ; word", "T8:byte := T7:word = _w:word  ; word"}},
      {"if w <= a * 100 then c := 1",
       {"T3:word := _a:byte  ; word", "T4:word := T3:word * prog_main_local_100=100:byte  ; word",
        "T5:byte := _w:word <= T4:word  ; word"}},
      {"if a * 100 > 299 then c := 1",
       {"T3:word := _a:byte  ; word", "T4:word := T3:word * prog_main_local_100=100:byte  ; word",
        "T5:byte := T4:word > prog_main_local_299=299:word  ; word"}},
      {"if a * 100 = k then c := 1",
       {"T3:int := _a:byte  ; int", "T4:int := T3:int * prog_main_local_100=100:byte  ; int",
        "T5:byte := T4:int = _k:int  ; int"}},
      {"if a * 100 = b then c := 1",
       {"T1:byte := _a:byte * prog_main_local_100=100:byte  ; byte", "T2:byte := T1:byte = _b:byte  ; byte"}},
      {"i := a + 1 = 0",
       {"T2:byte := _a:byte + prog_main_local_1=1:byte  ; byte", "T3:int := T2:byte = prog_main_local_0=0:byte  ; byte"}},
  };
  for (const Case& c : cases) {
    Project p;
    const auto lines = Body(p, c.body);
    EXPECT_TRUE(InOrder(lines, c.lines)) << c.body << "\n" << p.Text();
  }
}

// The value that receives a comparison does not type its sides: a real side of a Boolean
// assignment stays real, as in a condition, and the byte built-ins give a byte there.
TEST(Expr, ComparisonSidesAreNotTypedByTheReceiver) {
  Project p;
  const auto lines = Body(p, "c := r + 1 > 1.5;\nif lo(w) = 210 then c := 1;\nc := 210 = hi(w)");
  EXPECT_TRUE(InOrder(lines, {"T2:real := cast prog_main_local_1=1:byte  ; real", "T3:real := _r:real + T2:real  ; real",
                              "T4:byte := T3:real > prog_main_local_1.5=1.5:real  ; real",
                              "T6:byte := _w:word getbyte prog_main_local_0=0:byte  ; byte",
                              "T7:byte := T6:byte = prog_main_local_210=210:byte  ; byte",
                              "T8:byte := _w:word getbyte prog_main_local_1=1:byte  ; byte",
                              "T9:byte := prog_main_local_210=210:byte = T8:byte  ; byte"}))
      << p.Text();
}

// A comparison nested in a comparison's left side gives the byte that a condition gives,
// whatever receives the outer comparison: a short receiver would make it -1, which widens
// as negative in the arithmetic around it.
TEST(Expr, ANestedComparisonIsAByteUnderEveryReceiver) {
  for (const char* receiver : {"c", "sh", "i", "l", "r"}) {
    Project p;
    const std::string body = std::string(receiver) + " := ((b > 1) + i) > (-24561)";
    const auto lines = Body(p, body);
    int inner = 0;
    for (const std::string& line : lines) {
      if (line.find(" := _b:byte > ") == std::string::npos) continue;
      ++inner;
      EXPECT_EQ(line.rfind("T", 0) == 0 && line.find(":byte := _b:byte > ") != std::string::npos, true)
          << body << ": " << line;
    }
    EXPECT_EQ(inner, 1) << body << "\n" << p.Text();
  }
}

// Comparisons nested in the sides of comparisons, each side read again in a wider type:
// every comparison is decided once, so the reading grows with the nesting, not twice per
// level.
TEST(Expr, NestedComparisonSidesAreDecidedOnce) {
  std::string e = "a * 2 = w";
  for (int level = 0; level < 40; ++level) e = "f(" + e + ") * 2 = w";
  Project p;
  Body(p, "if " + e + " then c := 1", "function f(x: byte): byte; begin result := x; end;\n");
  int compares = 0;
  for (const std::string& l : p.Lines()) compares += l.find(":word = _w:word") != std::string::npos;
  EXPECT_EQ(compares, 41) << p.Text();
}

// A side read again gives its hints and warnings once, from the reading that stays.
TEST(Expr, ASideReadAgainWarnsOnce) {
  Project p;
  Body(p, "if half(a) * 2 = w then c := 1", "function half(x: real): byte; begin result := 1; end;\n");
  ASSERT_EQ(p.hints.size(), 1u) << p.AllHints() << p.Text();
  EXPECT_EQ(p.hints[0].Text, "Warning: Implicit typecast performed from byte to real");
}

TEST(Expr, StringLiterals) {
  struct Case {
    const char* body;
    const char* image;
  };
  // A doubled quote is one quote; the copy stores the characters and the final 0.
  for (const Case& c : {Case{"s := 'it''s'", "it's"}, Case{"s := 'AB'", "AB"}, Case{"s := 'A'", "A"},
                        Case{"s := ''", ""}, Case{"s := 'ab' + 'cd'", "abcd"}, Case{"s := 'x' + #13", "x\r"}}) {
    Project p;
    Body(p, c.body);
    const TinstQIR* copy = nullptr;
    for (const TinstQIR& inst : p.compiler->Instructions)
      if (inst.Kind == qkAssign && inst.Operator == qoMove && inst.Dest && inst.Dest->Name == "_s") copy = &inst;
    ASSERT_NE(copy, nullptr) << c.body << "\n" << p.Text();
    EXPECT_EQ(copy->Text, std::string(c.image) + std::string(1, '\0')) << c.body;
    ASSERT_NE(copy->Extra, nullptr);
    EXPECT_EQ(copy->Extra->ConstValue(), static_cast<int64_t>(std::string(c.image).size() + 1)) << c.body;
  }
}

TEST(Expr, ArrayElements) {
  Project p;
  auto lines = Body(p, "arr[3] := 7;\nc := arr[a]");
  EXPECT_GE(IndexOf(lines, "_arr+2:byte := prog_main_local_7=7:byte  ; byte"), 0) << p.Text();
  EXPECT_TRUE(InOrder(lines, {"T2:word := _a:byte  ; word", "T3:word := T2:word - prog_main_local_1=1:byte  ; word",
                              "T4:word := addr _arr:array  ; word", "T5:word := T4:word + T3:word  ; word",
                              "T6:byte := [T5:word]:byte  ; byte", "_c:byte := T6:byte  ; byte"}))
      << p.Text();
  // A named constant as the index keeps its own value.
  Project q;
  lines = Body(q, "arr[KK] := 1;\nc := KK", "const KK = 3;\n");
  EXPECT_GE(IndexOf(lines, "_arr+2:byte := prog_main_local_1=1:byte  ; byte"), 0) << q.Text();
  EXPECT_GE(IndexOf(lines, "_c:byte := kk=3:byte  ; byte"), 0) << q.Text();
  // Word elements: the index is scaled.
  Project r;
  lines = Body(r, "wa[2] := 1;\nwa[a] := 2", "var wa: array[0..3] of word;\n");
  EXPECT_GE(IndexOf(lines, "_wa+4:word := prog_main_local_1=1:byte  ; word"), 0) << r.Text();
  EXPECT_GE(IndexOf(lines, "T3:word := T2:word * prog_main_local_2=2:byte  ; word"), 0) << r.Text();
  // Two dimensions, written both ways.
  Project t;
  lines = Body(t, "m[1][2] := 5;\nm[2, 1] := 6", "var m: array[0..2] of array[0..3] of byte;\n");
  EXPECT_GE(IndexOf(lines, "_m+6:byte := prog_main_local_5=5:byte  ; byte"), 0) << t.Text();
  EXPECT_GE(IndexOf(lines, "_m+9:byte := prog_main_local_6=6:byte  ; byte"), 0) << t.Text();
  // The element at offset 0 is an operand of its own, not the whole array under its name.
  Project u;
  lines = Body(u, "z := arr;\nz[0] := 7;\nc := z[0]", "var z: array[0..9] of byte;\n");
  EXPECT_TRUE(InOrder(lines, {"_z:array := _arr:array  ; 20", "_z+0:byte := prog_main_local_7=7:byte  ; byte",
                              "_c:byte := _z+0:byte  ; byte"}))
      << u.Text();
}

TEST(Expr, RecordFieldsAndPointers) {
  const char* decls = R"(type
  TR = record
    p: ^byte;
    b: byte;
  end;
var
  rec: TR;
  q: ^byte;
  pa: array[0..3] of ^word;
)";
  Project p;
  auto lines = Body(p, "rec.b := 1;\nc := rec.p^;\nc := q^;\npa[1] := nil2", std::string(decls) + "var nil2: word;\n");
  // b lies after the 2-byte pointer.
  EXPECT_GE(IndexOf(lines, "_rec+2:byte := prog_main_local_1=1:byte  ; byte"), 0) << p.Text();
  // rec.p^: the pointer is read first, then the byte it points to.
  EXPECT_TRUE(InOrder(lines, {"T0:word := addr _rec:record  ; word", "T1:word := [T0:word]:word  ; word",
                              "T2:byte := [T1:word]:byte  ; byte", "_c:byte := T2:byte  ; byte"}))
      << p.Text();
  // q^: the value of q is the address, without a further load.
  EXPECT_TRUE(InOrder(lines, {"T3:word := _q:ptr  ; word", "T4:byte := [T3:word]:byte  ; byte"})) << p.Text();
  // An array of 4 pointers is 8 bytes: element 1 lies at offset 2.
  EXPECT_GE(IndexOf(lines, "_pa+2:ptr := _nil2:word  ; word"), 0) << p.Text();
}

TEST(Expr, Bits) {
  Project p;
  auto lines = Body(p, "c := a.3;\nc := w.9;\nc := a.b");
  EXPECT_TRUE(InOrder(lines, {"T0:byte := _a:byte and prog_main_local_8=8:byte  ; byte",
                              "T1:byte := T0:byte shr prog_main_local_3=3:byte  ; byte"}))
      << p.Text();
  EXPECT_GE(IndexOf(lines, "T2:word := _w:word and prog_main_local_512=512:word  ; word"), 0) << p.Text();
  EXPECT_TRUE(InOrder(lines, {"T4:byte := prog_main_local_1=1:byte  ; byte", "T5:byte := _b:byte  ; byte",
                              "T6:byte := T4:byte shl T5:byte  ; byte", "T7:byte := _a:byte and T6:byte  ; byte",
                              "T8:byte := T7:byte shr T5:byte  ; byte"}))
      << p.Text();
  // The temporaries of a run-time bit number are volatile.
  EXPECT_TRUE(TPascalCompilerTestAccess::FindObject(*p.compiler, "T4")->IsVolatile());
}

TEST(Expr, AddressOperator) {
  Project p;
  const auto lines = Body(p, "w := @a;\nw := @arr[2];\nw := @pb;\nw := @pb^", "var pb: ^byte;\n");
  EXPECT_GE(IndexOf(lines, "T0:word := addr _a:byte  ; word"), 0) << p.Text();
  EXPECT_GE(IndexOf(lines, "T2:word := addr _arr+1:byte  ; word"), 0) << p.Text();
  // A pointer variable is where it lives, like any variable; its value is the address only
  // of what it points to.
  EXPECT_TRUE(InOrder(lines, {"T3:word := addr _pb:ptr  ; word", "_w:word := T3:word  ; word",
                              "T4:word := _pb:ptr  ; word", "T5:word := T4:word  ; word"}))
      << p.Text();
}

TEST(Expr, FunctionCallResultIsATemporary) {
  Project p;
  ASSERT_EQ(p.Compile(R"(program p;
var a: byte;
function f(x: byte): byte;
begin
  result := x;
end;
begin
  a := f(2) + 1;
end.
)"),
            0)
      << p.AllErrors();
  const auto lines = p.Lines();
  EXPECT_TRUE(InOrder(lines, {"T1:byte := call prog_f \"prog_f\"", "T2:byte := T1:byte + prog_main_local_1=1:byte  ; byte"}))
      << p.Text();
  EXPECT_EQ(TPascalCompilerTestAccess::FindObject(*p.compiler, "T1")->ScopeClass, skCallResult);
}

// A source nested far too deep is refused with error 33, not by running out of stack.
TEST(Expr, DeepNestingIsRefused) {
  for (const std::string& expr : {std::string(100000, '(') + "1" + std::string(100000, ')'),
                                  [] {
                                    std::string e;
                                    for (int i = 0; i < 50000; ++i) e += "- ";
                                    return e + "a";
                                  }(),
                                  [] {
                                    std::string e;
                                    for (int i = 0; i < 50000; ++i) e += "not ";
                                    return e + "a";
                                  }()}) {
    Project p;
    p.CompileBody(kVars, "a := " + expr);
    ASSERT_FALSE(p.errors.empty());
    EXPECT_EQ(p.errors[0].Code, 33);
    EXPECT_EQ(p.errors[0].Text, "Expression is too complicated");
  }
  // Nesting within the limit compiles.
  Project q;
  Body(q, "a := " + std::string(60, '(') + "b + 1" + std::string(60, ')'));
}

struct ErrorCase {
  const char* body;
  int code;
  int line;    // 0 on the body's first line, 1 on the next
  int column;  // 0: not checked
  const char* text;
};

// Every error of expressions, with its text and position.
TEST(Expr, ErrorsWithTextAndPosition) {
  const ErrorCase cases[] = {
      {"a := zz", 3, 0, 6, "Identifier 'zz' was not declared"},
      {"a := (b + 1", 4, 1, 0, "Syntax error: Expected ')' but 'end' found"},
      {"a := 65536 * 65536", 5, 0, 0, "Argument is out of range "},
      {"a := 5000000000", 5, 0, 6, "Argument is out of range "},
      {"r := 1e39", 5, 0, 6, "Argument is out of range "},
      {"a := arr[12]", 5, 0, 0, "Argument is out of range \"12\""},
      {"a := arr[0]", 5, 0, 0, "Argument is out of range \"0\""},
      {"a := c.9", 5, 0, 0, "Argument is out of range "},
      {"a := arr[r]", 5, 0, 0, "Argument is out of range "},
      {"a := not r", 41, 0, 6, "Improper use of operator not"},
      {"a := -s", 41, 0, 6, "Improper use of operator -"},
      {"a := 5 mod 0", 41, 0, 0, "Improper use of operator mod"},
      {"a := 1.5 and 1", 41, 0, 0, "Improper use of operator and"},
      {"a := b in c", 41, 0, 0, "Improper use of operator in"},
      {"a := rec.zz", 3, 0, 0, "Identifier 'zz' was not declared"},
      {"s := s + s", 46, 0, 0, "Adding strings is not allowed, use \"concat\" procedure instead"},
      {"a := @(b + 1)", 4, 0, 0, "Syntax error: Expected 'simple expression' but 'complex expression' found"},
      {"a := -", 3, 0, 0, nullptr},
  };
  for (const ErrorCase& c : cases) {
    Project p;
    const std::string decls = std::string(kVars) + "rec: record x: byte; end;\n";
    p.CompileBody(decls, c.body);
    stmt::ExpectFirstError(p, c.code, c.text, stmt::BodyLine(decls) + c.line, c.column, c.body);
    ASSERT_FALSE(p.errors.empty());
    const TErrorStructure& e = p.errors.front();
    EXPECT_EQ(e.FileName, "prog.apas");
  }
}

}  // namespace
