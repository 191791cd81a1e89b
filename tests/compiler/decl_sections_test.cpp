// Declarations: the block sections, routine headers and parameter lists, assembler-level
// names and the symbol records they give, and every declaration error with its number, text
// and position.
#include <gtest/gtest.h>

#include "front_test_support.h"
#include "CompilerTestAccess.h"

using front::UlbView;
using front::Workspace;

namespace {

// Compiles small Pascal sources through a Workspace and checks what declarations leave behind:
// messages when the compile fails, symbol and routine records in a .ulb file when it succeeds. The
// rows of kErrorCases feed one parameterised test that compares the first error, while the
// Declarations tests carry their own sources. Each test sets up its own Workspace, compiles, and
// then looks at ws.errors, ws.hints or ws.last, or opens the .ulb with UlbView, so the compile has
// to come first. Record fields are addressed by position in Ints and Strs, which ties the
// expectations here to the record layout.
struct ErrorCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters and digits, as gtest demands of parameter names.
  const char* name;
  const char* source;  // a program unless it starts with "unit"
  // The message number alone does not identify a message: 5 is an out-of-range error in this table
  // but the number of a warning in the test of overridden constants, so the kind is checked as
  // well.
  int code;
  // A text that ends in a space is compared as a prefix, because the path that follows it varies;
  // any other text must match in full. Ending a row's text with a space therefore loosens its
  // check.
  const char* text;
  int line;
  // Counted from 1 and pointing at the offending word, not at the start of the declaration: in
  // "const 5 = 1;" the word const fills columns 1 to 5, the space is column 6, and the error is at
  // 7.
  int column;
};

// The first error of each source, as the message window gets it.
const ErrorCase kErrorCases[] = {
    {"ConstNameNotIdentifier", "program t;\nconst 5 = 1;\nbegin end.", 1, "'5' is not a valid identifier", 2, 7},
    {"ConstTwiceInOneFile", "program t;\nconst a = 1;\n  a = 2;\nbegin end.", 14,
     "Identifier \"a\" has been already declared in t.apas", 3, 3},
    {"ConstNotConstant", "program t;\nvar v: byte;\nconst c = v;\nbegin end.", 4,
     "Syntax error: Expected 'constant expression' but 'complex expression' found", 3, 11},
    {"TypedConstUnknownType", "program t;\nconst c: foo = 1;\nbegin end.", 37, "Unknown type \"foo\"", 2, 10},
    {"TypedConstOutOfRange", "program t;\nconst c: byte = 300;\nbegin end.", 5, "Argument is out of range \"300\"", 2, 17},
    {"TypedConstShortOutOfRange", "program t;\nconst c: short = -129;\nbegin end.", 5,
     "Argument is out of range \"-129\"", 2, 19},
    {"ConstArrayInRoutine", "program t;\nprocedure p;\nconst s = 'abc';\nbegin end;\nbegin end.", 26,
     "Constant array must be declared as global", 3, 7},
    {"VarNameNotIdentifier", "program t;\nvar 7: byte;\nbegin end.", 1, "'7' is not a valid identifier", 2, 5},
    {"VarTwice", "program t;\nvar a: byte;\n  a: word;\nbegin end.", 14,
     "Identifier \"a\" has been already declared in ", 3, 3},
    {"VarUnknownType", "program t;\nvar a: foo;\nbegin end.", 37, "Unknown type \"foo\"", 2, 8},
    {"VarOfTypeUnknown", "program t;\nvar a: unknown;\nbegin end.", 37, "Unknown type \"unknown\"", 2, 8},
    // A pointer's target must be a type known at that place: one declared later is not.
    {"PointerToUnknownType", "program t;\nvar p: ^nothing;\nbegin end.", 37, "Unknown type \"nothing\"", 2, 9},
    {"PointerToLaterType", "program t;\ntype pn = ^node;\n  node = record v: byte; end;\nbegin end.", 37,
     "Unknown type \"node\"", 2, 12},
    {"FieldPointerToUnknownType", "program t;\ntype r = record v: byte; p: ^vv; end;\nbegin end.", 37,
     "Unknown type \"vv\"", 2, 30},
    {"AbsoluteNotConstant", "program t;\nvar b: byte;\nvar a: byte; absolute b;\nbegin end.", 4,
     "Syntax error: Expected 'constant' but 'b' found", 3, 23},
    // A register variable is the register its name gives, one of those the generated code
    // leaves alone (R4..R11), with room for all its bytes; the first of a group that is
    // not is named.
    {"RegisterVariableNotARegister", "program t;\nvar fast: byte; register;\nbegin end.", 58,
     "Register variable 'fast' must be one of R4 to R11, with all its bytes up to R11", 2, 5},
    {"RegisterVariableOfTheTemporaries", "program t;\nvar R4, R2: byte; register;\nbegin end.", 58,
     "Register variable 'R2' must be one of R4 to R11, with all its bytes up to R11", 2, 9},
    {"RegisterVariableOfTheLibrary", "program t;\nprocedure p;\nvar r12: byte; register;\nbegin end;\nbegin end.",
     58, "Register variable 'r12' must be one of R4 to R11, with all its bytes up to R11", 3, 5},
    {"RegisterVariableBeyondR11", "program t;\nvar R10: longint; register;\nbegin end.", 58,
     "Register variable 'R10' must be one of R4 to R11, with all its bytes up to R11", 2, 5},
    {"RegisterVariableHigh", "program t;\nvar R20: byte; register;\nbegin end.", 58,
     "Register variable 'R20' must be one of R4 to R11, with all its bytes up to R11", 2, 5},
    {"RegisterVariableStructured", "program t;\nvar R4: array[2] of byte; register;\nbegin end.", 35,
     "Complex type cannot be declared here", 2, 5},
    {"LabelNotIdentifier", "program t;\nlabel 12;\nbegin end.", 1, "'12' is not a valid identifier", 2, 7},
    {"TypeNameNotIdentifier", "program t;\ntype 3 = byte;\nbegin end.", 1, "'3' is not a valid identifier", 2, 6},
    {"RecursiveRecord", "program t;\ntype r = record a: r; end;\nbegin end.", 45, "Recursive types are not allowed", 2,
     18},
    {"RecordFieldUnknownType", "program t;\ntype r = record a: foo; end;\nbegin end.", 37, "Unknown type \"foo\"", 2,
     20},
    {"EmptyRecord", "program t;\ntype r = record end;\nbegin end.", 36, "Record is empty", 2, 6},
    {"TypeUnknown", "program t;\ntype r = foo;\nbegin end.", 37, "Unknown type \"foo\"", 2, 10},
    {"RoutineTwice", "program t;\nprocedure p;\nbegin end;\nprocedure p;\nbegin end;\nbegin end.", 14,
     "Identifier \"p\" has been already declared in ", 4, 11},
    {"RoutineNamedLikeVariable", "program t;\nvar v: byte;\nprocedure v;\nbegin end;\nbegin end.", 14,
     "Identifier \"v\" has been already declared in ", 3, 11},
    // After the first routine the main routine's declarations share the routines' names:
    // a name there is a routine or a variable, not both.
    {"MainVarNamedLikeRoutine", "program t;\nfunction lim: byte;\nbegin end;\nvar LIM: byte;\nbegin end.", 14,
     "Identifier \"LIM\" has been already declared in ", 4, 5},
    {"MainConstNamedLikeRoutine", "program t;\nprocedure p;\nbegin end;\nconst P = 3;\nbegin end.", 14,
     "Identifier \"P\" has been already declared in ", 4, 7},
    // A routine cannot reach the frame of another: not the locals and parameters of the
    // routines around it, however deep, nor the main routine's locals, with or without a
    // global of the same name.
    {"NestedReadsEnclosingLocalNotTheGlobal",
     "program t;\nvar x, r: byte;\nfunction outer: byte;\nvar x: byte;\n  function inner: byte;\n  begin\n"
     "    result := x + 1;\n  end;\nbegin\n  x := 70;\n  result := inner;\nend;\nbegin\n  x := 5;\n"
     "  r := outer;\nend.",
     55, "Identifier 'x' belongs to routine outer and cannot be used in another routine", 7, 15},
    {"NestedReadsEnclosingLocal",
     "program t;\nprocedure outer;\nvar x: byte;\n  procedure inner;\n  var y: byte;\n  begin\n    y := X;\n"
     "  end;\nbegin\n  inner;\nend;\nbegin\nend.",
     55, "Identifier 'X' belongs to routine outer and cannot be used in another routine", 7, 10},
    {"NestedWritesEnclosingParameter",
     "program t;\nvar n: byte;\nprocedure outer(n: byte);\n  procedure inner;\n  begin\n    n := 1;\n"
     "  end;\nbegin\n  inner;\nend;\nbegin\n  outer(2);\nend.",
     55, "Identifier 'n' belongs to routine outer and cannot be used in another routine", 6, 5},
    {"NestedReadsEnclosingResult",
     "program t;\nfunction outer: byte;\n  procedure inner;\n  var y: byte;\n  begin\n    y := result;\n"
     "  end;\nbegin\n  result := 1;\nend;\nbegin\nend.",
     55, "Identifier 'result' belongs to routine outer and cannot be used in another routine", 6, 10},
    {"ThirdLevelReadsTheNearestEnclosingLocal",
     "program t;\nvar x: byte;\nprocedure outer;\nvar x: byte;\n  procedure middle;\n  var x: byte;\n"
     "    procedure inner;\n    begin\n      inc(x);\n    end;\n  begin\n    inner;\n  end;\nbegin\n"
     "  middle;\nend;\nbegin\nend.",
     55, "Identifier 'x' belongs to routine middle and cannot be used in another routine", 9, 11},
    {"ThirdLevelReadsTheOutermostRoutinesLocal",
     "program t;\nvar k: byte;\nprocedure outer(k: byte);\n  procedure middle;\n    procedure inner;\n"
     "    begin\n      for k := 1 to 2 do;\n    end;\n  begin\n    inner;\n  end;\nbegin\n  middle;\n"
     "end;\nbegin\nend.",
     55, "Identifier 'k' belongs to routine outer and cannot be used in another routine", 7, 11},
    {"RoutineReadsALocalOfMain",
     "program t;\nvar g: byte;\nprocedure a;\nbegin\nend;\nvar z: byte;\nprocedure b;\nbegin\n  g := z;\n"
     "end;\nbegin\n  b;\nend.",
     55, "Identifier 'z' belongs to routine main and cannot be used in another routine", 9, 8},
    // A forward routine's body agrees with its heading, and comes.
    {"ForwardHeadingDiffers",
     "program t;\nprocedure p(a: byte); forward;\nprocedure q;\nbegin\n  p(1);\nend;\nprocedure p(a: word);\n"
     "begin\nend;\nbegin\nend.",
     56, "Heading of 'p' differs from its forward declaration at line 2", 7, 11},
    {"ForwardWithoutBody", "program t;\nvar r: word;\nfunction f(n: byte): word; forward;\nbegin\n  r := f(1);\nend.",
     57, "Routine 'f' is declared forward, but its body is missing", 3, 10},
    {"ForwardWithoutBodyInUnit", "unit u;\nimplementation\nprocedure p; forward;\nprocedure q;\nbegin\n  p;\nend;\nend.",
     57, "Routine 'p' is declared forward, but its body is missing", 3, 11},
    {"ForwardTwice", "program t;\nprocedure p; forward;\nprocedure p; forward;\nprocedure p;\nbegin\nend;\nbegin\nend.",
     14, "Identifier \"p\" has been already declared in ", 3, 11},
    {"RoutineNameNotIdentifier", "program t;\nprocedure 5;\nbegin end;\nbegin end.", 1,
     "'5' is not a valid identifier", 2, 11},
    {"FunctionResultUnknown", "program t;\nfunction f: foo;\nbegin end;\nbegin end.", 37, "Unknown type \"foo\"", 2,
     13},
    {"FunctionResultStructured", "program t;\nfunction f: array[2] of byte;\nbegin end;\nbegin end.", 35,
     "Complex type cannot be declared here", 2, 25},
    {"VarConstParameter", "program t;\nprocedure p(var const a: byte);\nbegin end;\nbegin end.", 39,
     "Constant parameter cannot be passed by reference", 2, 17},
    {"PointerByReference", "program t;\nprocedure p(var a: ^byte);\nbegin end;\nbegin end.", 40,
     "Pointer parameter cannot be passed by reference", 2, 17},
    {"ArrayByValue", "program t;\nprocedure p(a: array[3] of byte);\nbegin end;\nbegin end.", 43,
     "Array parameter must be passed by reference", 2, 13},
    {"ParameterUnknownType", "program t;\nprocedure p(a: foo);\nbegin end;\nbegin end.", 37, "Unknown type \"foo\"", 2,
     16},
    {"RecursiveCall", "program t;\nprocedure p;\nbegin\n  p;\nend;\nbegin end.", 49,
     "Recursive function call is not allowed", 4, 3},
    {"RoutineOrgNotConstant", "program t;\nvar v: byte;\nprocedure p; org v;\nbegin end;\nbegin end.", 4,
     "Syntax error: Expected 'constant' but 'variable' found", 3, 18},
    {"MainOrgNotNumber", "program t;\norg x;\nbegin end.", 4, "Syntax error: Expected 'decimal constant' but 'x' found",
     2, 5},
    {"BitfieldWidthNotNumber", "program t;\ntype b = bitfield lo: x; hi: 15; end;\nbegin end.", 4,
     "Syntax error: Expected 'number' but 'x' found", 2, 23},
    {"BitfieldTooWide", "program t;\ntype b = bitfield lo: 10; hi: 7; end;\nbegin end.", 5, "Argument is out of range ",
     2, 31},
    {"BitfieldTooShort", "program t;\ntype b = bitfield lo: 4; hi: 8; end;\nbegin end.", 4,
     "Syntax error: Expected ':' but ';' found", 2, 36},
    {"ArrayBoundNotConstant", "program t;\nvar n: byte;\nvar a: array[n] of byte;\nbegin end.", 4,
     "Syntax error: Expected 'constant' but 'variable' found", 3, 14},
    {"ArrayBoundNotInteger", "program t;\nvar a: array[1.5] of byte;\nbegin end.", 4,
     "Syntax error: Expected 'numeric constant' but '1.5' found", 2, 14},
    {"ArrayElementUnknown", "program t;\nvar a: array[2] of foo;\nbegin end.", 37, "Unknown type \"foo\"", 2, 20},
    {"ArrayTooLarge", "program t;\nvar a: array[0..70000] of byte;\nbegin end.", 5, "Argument is out of range \"70001\"",
     2, 17},
    {"StringTooLong", "program t;\nconst s: array[0..4] of char = 'abcdef';\nbegin end.", 28, "Too many characters (6)", 2,
     32},
    {"RecordConstant", "program t;\ntype r = record a: byte; end;\nconst c: array[2] of r = (1, 2);\nbegin end.", 33,
     "Expression is too complicated", 3, 26},
    {"ConstArrayTooFewValues", "program t;\nconst c: array[3] of byte = (1, 2);\nbegin end.", 4,
     "Syntax error: Expected ',' but ')' found", 2, 34},
    {"DuplicateField", "program t;\ntype r = record a: byte; A: word; end;\nbegin end.", 14,
     "Identifier \"A\" has been already declared in t.apas", 2, 26},
};

// Needs no members of its own: the base class supplies the row through GetParam, and the workspace
// is local to the test body.
class DeclarationError : public ::testing::TestWithParam<ErrorCase> {};

}  // namespace

// Only the first error of a row is compared; a source may give further ones without failing the
// test. They are printed through AllErrors when the number or the position does not match.
TEST_P(DeclarationError, IsReportedWithNumberTextAndPosition) {
  const ErrorCase& c = GetParam();
  Workspace ws;
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" test. ForwardWithoutBodyInUnit begins with "unit u;" and gives true; a source beginning
  // with "program t;" gives npos and so false.
  const bool isUnit = std::string(c.source).rfind("unit", 0) == 0;
  // The file name has to agree with the rows: ConstTwiceInOneFile and DuplicateField expect
  // "t.apas" inside the message text. A nonzero result means the compile failed, and EXPECT lets
  // the test go on to the message itself.
  EXPECT_NE(ws.CompileText(isUnit ? "u.apas" : "t.apas", c.source, isUnit), 0);
  // Must stop the test here, since taking errors[0] of an empty vector is undefined.
  ASSERT_FALSE(ws.errors.empty()) << c.source;
  // Refers into ws.errors, so nothing may be compiled or cleared in this workspace while m is in
  // use.
  const front::Msg& m = ws.errors[0];
  EXPECT_EQ(m.code, c.code) << ws.AllErrors();
  // Messages that name the declaring file carry its whole path: compare their start only.
  if (std::string(c.text).size() && std::string(c.text).back() == ' ')
    EXPECT_EQ(m.text.rfind(c.text, 0), 0u) << m.text;
  else
    EXPECT_EQ(m.text, c.text);
  EXPECT_EQ(m.line, c.line) << ws.AllErrors();
  EXPECT_EQ(m.column, c.column) << ws.AllErrors();
  EXPECT_EQ(m.kind, mkError);
}

// Without this the rows would not run at all. The lambda replaces gtest's running index with the
// row's name, giving for example
// Table/DeclarationError.IsReportedWithNumberTextAndPosition/EmptyRecord, so a row can be picked
// with a filter and moved without renaming its test.
INSTANTIATE_TEST_SUITE_P(Table, DeclarationError, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// A routine whose declarations fail is left behind like any other: a call of it from the
// main block is not a call of the routine to itself, so the one fault gives one error.
TEST(Declarations, AFailedRoutineDeclarationGivesOneError) {
  struct Case {
    const char* source;
    int code;  // of the one error
  };
  // Both sources put a constant array inside Fill, which is error 26. The second calls Fill twice,
  // so an error repeated at each call would show as three messages instead of one.
  const Case cases[] = {
      {"program t;\nvar r: byte;\nprocedure Fill;\nconst T: array[3] of byte = (1, 2, 3);\nbegin\n  r := 1;\nend;\n"
       "begin\n  Fill;\nend.",
       26},
      {"program t;\nvar r: byte;\nprocedure Fill;\nconst S = 'abc';\nbegin\n  r := 1;\nend;\nbegin\n  Fill;\n  Fill;\nend.",
       26},
  };
  for (const Case& c : cases) {
    // Made anew for each source, so the count below covers the messages of this source alone.
    Workspace ws;
    EXPECT_NE(ws.CompileText("t.apas", c.source, false), 0);
    // The exact count is the point of the test: a call of Fill from the main block taken as Fill
    // calling itself would add error 49, the one the RecursiveCall row expects. It also guards the
    // access to errors[0].
    ASSERT_EQ(ws.errors.size(), 1u) << ws.AllErrors();
    EXPECT_EQ(ws.errors[0].code, c.code) << ws.AllErrors();
  }
}

TEST(Declarations, ConstantsOfAnotherUnitAreOverriddenWithAWarning) {
  Workspace ws;
  // Only the source of lib is written, with no lib.ulb beside it, so compiling t has to compile
  // lib first. That is where the first of the two hints comes from.
  ws.Write("lib.apas", "unit lib;\nconst speed = 3;\nend.\n");
  // The result is still 0: overriding an imported constant is a warning, unlike a second
  // declaration in the same file, which is error 14.
  ASSERT_EQ(ws.CompileText("t.apas", "program t;\nuses lib;\nconst speed = 4;\nbegin end.", false), 0) << ws.AllErrors();
  // The warning is read at index 1, so the count is asserted first; a further hint ahead of it
  // would shift the index.
  ASSERT_EQ(ws.hints.size(), 2u);  // the recompile of lib, then the warning
  EXPECT_EQ(ws.hints[1].code, 5);
  EXPECT_EQ(ws.hints[1].kind, mkWarning);
  EXPECT_EQ(ws.hints[1].text, "Warning: Identifier \"speed\" overrides declaration in unit \"lib.apas\"");
  UlbView ulb(ws.Path("t.ulb"));
  // The overriding constant gets its own record in the program's file; its value is not compared
  // here.
  ASSERT_NE(ulb.Symbol("speed"), nullptr);
}

// const and var each appear twice with other sections between them, so a parser that accepts a
// section once, or in a fixed order, fails here.
TEST(Declarations, SectionsInAnyOrderAndRepeated) {
  Workspace ws;
  ASSERT_EQ(ws.CompileText("t.apas",
                           "program t;\n"
                           "const a = 1; b = 2;\n"
                           "var x: byte;\n"
                           "type w = word;\n"
                           "const c = 3;\n"
                           "var y: w; z: byte;\n"
                           "label l1, L2;\n"
                           "begin\nend.",
                           false),
            0)
      << ws.AllErrors();
  UlbView ulb(ws.Path("t.ulb"));
  for (const char* name : {"a", "b", "c", "x", "y", "z"}) EXPECT_NE(ulb.Symbol(name), nullptr) << name;
  // y is declared with the type name w, yet its record carries the code of word: a type alias is
  // resolved before the record is written.
  EXPECT_EQ(ulb.Symbol("y")->Ints[1], rtWord);
  // Labels are kept on the main routine in the order declared and in lower case, so L2 is expected
  // as l2.
  EXPECT_EQ(ws.last->UnitSymbols().Routines->FindLastByName("main")->Labels, (std::vector<std::string>{"l1", "l2"}));
}

// The second line of the type section, "b = word;", lacks its own "type". That is where the error
// falls, unlike const and var, whose sections go on over several declarations.
TEST(Declarations, EveryTypeDeclarationNeedsItsOwnWord) {
  Workspace ws;
  EXPECT_NE(ws.CompileText("t.apas", "program t;\ntype a = byte;\n  b = word;\nbegin end.", false), 0);
  ASSERT_FALSE(ws.errors.empty());
  EXPECT_EQ(ws.errors[0].line, 3);
  // The declaration before the error stays in the compiler's type table although the compile
  // failed, while b, where the error arose, was not entered.
  ASSERT_NE(TPascalCompilerTestAccess::FindType(*ws.last, "a"), nullptr);
  EXPECT_EQ(TPascalCompilerTestAccess::FindType(*ws.last, "b"), nullptr);
}

TEST(Declarations, LiteralNumbers) {
  Workspace ws;
  // Covers each notation once: %1010 is 8 + 2 = 10, and both $1F and 0x1F are 16 + 15 = 31. 300
  // does not fit a byte and becomes a word; the negative -5 becomes a short.
  ASSERT_EQ(ws.CompileText("t.apas",
                           "program t;\nconst b = %1010; h = $1F; x = 0x1F; d = 300; n = -5;\nbegin end.", false),
            0)
      << ws.AllErrors();
  UlbView ulb(ws.Path("t.ulb"));
  struct {
    const char* name;
    // The value as the record spells it, in decimal text whatever the notation in the source.
    const char* value;
    int code;
  } expected[] = {{"b", "10", rtByte}, {"h", "31", rtByte}, {"x", "31", rtByte}, {"d", "300", rtWord},
                  {"n", "-5", rtShort}};
  for (const auto& e : expected) {
    // An index is needed rather than a record pointer, because the constant's value is in the
    // record right after it, at i + 1.
    const long i = ulb.IndexOfSymbol(e.name);
    ASSERT_GE(i, 0) << e.name;
    EXPECT_EQ(ulb[i].Ints[0], rkConstant);
    EXPECT_EQ(ulb[i].Ints[1], e.code) << e.name;
    EXPECT_EQ(ulb[i].Strs[2], e.name);  // a constant's assembler-level name is its name
    // Asserted before the value is read: if records came to be written in another order, Strs[1]
    // of the neighbour would mean something else.
    ASSERT_EQ(ulb[i + 1].Ints[0], rkConstData);
    EXPECT_EQ(ulb[i + 1].Strs[1], e.value) << e.name;
  }
  // -5 as four bytes, least significant first.
  const long n = ulb.IndexOfSymbol("n");
  // In two's complement -5 is 0xFFFFFFFB. Ints[0] holds the record kind, so the value's bytes run
  // from Ints[1], the lowest (0xFB), to Ints[4], the highest (0xFF).
  EXPECT_EQ(ulb[n + 1].Ints[1], 0xFB);
  EXPECT_EQ(ulb[n + 1].Ints[4], 0xFF);
  // The constant's size follows its type, one byte for a short, although the data record spells
  // out four bytes.
  EXPECT_EQ(ulb[n].Ints[6], 1);  // size in bytes
}

// Locals below are volatile where the test needs their records: a local whose every write
// the optimizer removes gets the "eliminated" hint instead of a record. A parameter's
// record carries its frame slot name ("FARG_", routine, "+" offset), which the final
// assembler counts as argument bytes.
TEST(Declarations, AssemblerLevelNamesAndTheirRecords) {
  Workspace ws;
  // Gives one symbol of each sort: interface globals (plain, absolute, register), an
  // implementation global, the three ways to pass a parameter, and a local. The last argument,
  // true, compiles it as a unit.
  ASSERT_EQ(ws.CompileText("lcd.apas",
                           "unit lcd;\n"
                           "var pub: byte;\n"
                           "var port: byte; absolute $38;\n"
                           "var R4: byte; register;\n"
                           "implementation\n"
                           "var priv: word;\n"
                           "procedure show(a: byte; var b: word; const c: integer);\n"
                           "var t: byte; volatile;\n"
                           "begin\n  t := a;\n  b := t;\nend;\n"
                           "end.\n",
                           true),
            0)
      << ws.AllErrors();
  UlbView ulb(ws.Path("lcd.ulb"));
  struct Expected {
    const char* name;
    // An interface global gets an underscore before its name, and a register variable keeps the
    // register's name. Parameters are named by frame offset: a takes one byte, so b is at +1; b
    // takes two, so c is at +3.
    const char* asmName;
    // In these rows the last digit tells the sort: 0 a local, 1 a parameter, 2 a global. Ten is
    // added for names declared after "implementation", so pub has 2 and priv 12.
    int scope;
    // Position in the parameter list, counted from 0 and stored as text. Symbols that are not
    // parameters have "0" too, so this field alone does not show that a is a parameter.
    const char* paramIndex;
    // "0" marks passing by reference, here the var parameter b alone; the const parameter c counts
    // as passed by value.
    const char* byValue;
  } expected[] = {
      {"pub", "_pub", 2, "0", "1"},
      {"port", "_port", 2, "0", "1"},
      {"R4", "R4", 2, "0", "1"},
      {"priv", "lcd_main_global_priv", 12, "0", "1"},
      {"a", "FARG_show", 11, "0", "1"},
      {"b", "FARG_show+1", 11, "1", "0"},
      {"c", "FARG_show+3", 11, "2", "1"},
      {"t", "lcd_show_local_t", 10, "0", "1"},
  };
  for (const Expected& e : expected) {
    const TULBStructure* r = ulb.Symbol(e.name);
    // Stops before the pointer is used, and dumps the whole file so that the records actually
    // written can be seen.
    ASSERT_NE(r, nullptr) << e.name << "\n" << ulb.Dump();
    EXPECT_EQ(r->Strs[2], e.asmName) << e.name;
    EXPECT_EQ(r->Ints[4], e.scope) << e.name;
    EXPECT_EQ(r->Strs[3], e.paramIndex) << e.name;
    EXPECT_EQ(r->Strs[5], e.byValue) << e.name;
    EXPECT_EQ(r->Strs[1], "lcd.apas");
  }
  // For a variable, Ints[6] is the fixed address given with "absolute"; a variable without one has
  // -1, as pub shows.
  EXPECT_EQ(ulb.Symbol("port")->Ints[6], 0x38);
  EXPECT_EQ(ulb.Symbol("pub")->Ints[6], -1);
  EXPECT_EQ(ulb.Symbol("c")->Ints[0], rkConstant);  // a const parameter
  EXPECT_EQ(ulb.Symbol("c")->Ints[1], rtInteger);
  // Parameters and locals belong to their routine's index; the routine record tells it.
  const TULBStructure* show = ulb.Routine("show");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->Strs[2], "lcd_show");
  // Ints[3] ties a symbol to its routine: both records hold the same routine index. It is compared
  // with the routine's record rather than a literal, so the numbering may change freely.
  EXPECT_EQ(ulb.Symbol("a")->Ints[3], show->Ints[3]);
  // Unit globals are owned by the unit's main routine, which is named after the unit, lcd_main,
  // where a program's is plain main.
  EXPECT_EQ(ulb.Symbol("pub")->Ints[3], ulb.Routine("lcd_main")->Ints[3]);
  // The same rule that makes lcd_show from show puts the unit name in front of lcd_main, hence the
  // doubled prefix.
  EXPECT_EQ(ulb.Routine("lcd_main")->Strs[2], "lcd_lcd_main");
}

TEST(Declarations, VarAfterTheFirstRoutineIsALocalOfMain) {
  Workspace ws;
  // late follows the body of p, which is what makes it a local of main. It is volatile so that its
  // record survives the optimizer and can be examined.
  ASSERT_EQ(ws.CompileText("t.apas",
                           "program t;\nprocedure p;\nbegin end;\nvar late: byte; volatile;\nbegin\n  late := 1;\n  p;\nend.",
                           false),
            0)
      << ws.AllErrors();
  UlbView ulb(ws.Path("t.ulb"));
  const TULBStructure* late = ulb.Symbol("late");
  ASSERT_NE(late, nullptr) << ulb.Dump();
  // Only the last digit of the scope matters here; the remainder drops the ten that may be added
  // to it.
  EXPECT_EQ(late->Ints[4] % 10, 0);  // local
  EXPECT_EQ(late->Strs[2], "t_main_local_late");

  // The same local written but never read is removed by the optimizer: hint 11 names it
  // with its routine, and no record is written for it.
  ws.ClearMessages();
  // Compiled again under the same name in the same workspace, so its result takes the place of the
  // first t.ulb. The messages were cleared before, so that the hint count covers this compile
  // alone.
  ASSERT_EQ(ws.CompileText("t.apas", "program t;\nprocedure p;\nbegin end;\nvar late: byte;\nbegin\n  late := 1;\n  p;\nend.",
                           false),
            0)
      << ws.AllErrors();
  // The elimination hint must be the sole one, and it must not make the compile fail.
  ASSERT_EQ(ws.hints.size(), 1u);
  EXPECT_EQ(ws.hints[0].code, 11);
  EXPECT_EQ(ws.hints[0].text, "Hint: Variable 'late (main)' has been eliminated by optimizer");
  // Needs a view of its own: ulb above was opened on the result of the first compile, where late
  // still had a record.
  EXPECT_EQ(UlbView(ws.Path("t.ulb")).Symbol("late"), nullptr);
}

TEST(Declarations, AbsoluteVolatileAndRegisterMarkOnlyTheirGroup) {
  Workspace ws;
  // A modifier belongs to the declaration just before it. Groups with and without modifiers
  // alternate, so one that leaks forwards or backwards shows up in a neighbour, and g takes two
  // modifiers in a row.
  ASSERT_EQ(ws.CompileText("t.apas",
                           "program t;\n"
                           "var a: byte;\n"
                           "    b: byte; volatile;\n"
                           "    c, d: byte; absolute $20;\n"
                           "    e: byte;\n"
                           "    R6: byte; register;\n"
                           "    g: word; absolute 40; volatile;\n"
                           "begin end.",
                           false),
            0)
      << ws.AllErrors();
  UlbView ulb(ws.Path("t.ulb"));
  // The name must have a record in the file, as the result of Symbol is used without a check.
  auto volatileOf = [&](const char* n) { return ulb.Symbol(n)->Strs[4]; };
  // a is left as declared: "volatile" after b marks b's group alone.
  EXPECT_EQ(volatileOf("a"), "");
  EXPECT_EQ(volatileOf("b"), "VLTL");
  EXPECT_EQ(volatileOf("e"), "");
  EXPECT_EQ(volatileOf("g"), "VLTL");
  // $20 is 32. Both names of the group c, d get that same address; d is not moved on by the size
  // of c.
  EXPECT_EQ(ulb.Symbol("c")->Ints[6], 32);
  EXPECT_EQ(ulb.Symbol("d")->Ints[6], 32);
  EXPECT_EQ(ulb.Symbol("g")->Ints[6], 40);
  // e comes right after the absolute group, so an address carried over would appear here as 32
  // instead of -1.
  EXPECT_EQ(ulb.Symbol("e")->Ints[6], -1);
  EXPECT_EQ(ulb.Symbol("e")->Strs[2], "_e");
  EXPECT_EQ(ulb.Symbol("R6")->Strs[2], "R6");
}

TEST(Declarations, FunctionsAndOrg) {
  Workspace ws;
  // "org" occurs in both its places: after a routine heading, where a named constant is accepted,
  // and before the main block, where a number is written.
  ASSERT_EQ(ws.CompileText("t.apas",
                           "program t;\n"
                           "const vec = 4;\n"
                           "procedure isr; org vec;\nbegin end;\n"
                           "function twice(x: byte): char;\nbegin\n  result := x;\nend;\n"
                           "org $10;\n"
                           "begin\n  isr;\nend.",
                           false),
            0)
      << ws.AllErrors();
  UlbView ulb(ws.Path("t.ulb"));
  // In a routine record Ints[6] is the address set by "org": vec gives 4 for isr, and $10 gives 16
  // for main.
  EXPECT_EQ(ulb.Routine("isr")->Ints[6], 4);
  EXPECT_EQ(ulb.Routine("main")->Ints[6], 16);
  const TULBStructure* twice = ulb.Routine("twice");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->Ints[1], rtByte);  // a char result becomes byte
  // twice is the only function in the source, so the lookup by the name "result" can only find its
  // result variable.
  const TULBStructure* result = ulb.Symbol("result");
  ASSERT_NE(result, nullptr);
  // A function's result is named like any local of that function, and the next check shows that it
  // carries the function's routine index.
  EXPECT_EQ(result->Strs[2], "t_twice_local_result");
  EXPECT_EQ(result->Ints[3], twice->Ints[3]);
  // The symbol table must agree with the file: the routine points at its result variable, and that
  // variable is flagged as a result.
  EXPECT_EQ(ws.last->UnitSymbols().Routines->FindLastByName("twice")->ResultVar->IsResult, true);
}

// Neither routine is called in the source, so the edges from u_main are added for the unit itself:
// its routines may be called from other units and must count as reached.
TEST(Declarations, UnitRoutinesAreAllReachedFromTheMainRoutine) {
  Workspace ws;
  ASSERT_EQ(ws.CompileText("u.apas",
                           "unit u;\nprocedure a;\nbegin end;\nprocedure b;\nbegin end;\nend.\n", true),
            0)
      << ws.AllErrors();
  UlbView ulb(ws.Path("u.ulb"));
  std::vector<std::pair<std::string, std::string>> edges;
  // Each edge record holds the caller in Strs[0] and the routine called in Strs[2]. The pairs keep
  // the order of the records, so the comparison below checks order too.
  for (const TULBStructure* r : ulb.OfKind(rkCallEdge)) edges.emplace_back(r->Strs[0], r->Strs[2]);
  // Routines come out last declared first, b before a. Each gives its edge from u_main and then
  // its own edge to "nil", which stands for a routine that calls nothing.
  EXPECT_EQ(edges, (std::vector<std::pair<std::string, std::string>>{
                       {"u_main", "b"}, {"b", "nil"}, {"u_main", "a"}, {"a", "nil"}}));
}
