// Symbol objects: assembler-level names, scope flags, type texts, bounds and the owning lists.
#include "unCompilerClasses.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// A unit's main routine and one routine of it, as the compiler sets them up.
struct UnitRoutines {
  TFunction main, routine;
  // The file name goes in before the name, so the unit part is already known when SetName builds
  // the assembler name from it.
  explicit UnitRoutines(const std::string& file, const std::string& routineName = "F") {
    main.SetFileName(file);
    main.SetName(UnitNameOfFile(file) + "_main");
    routine.SetFileName(file);
    routine.SetName(routineName);
  }
};

// The order of the setters matters: SetScope reads the constness to work out the flag, and SetName
// builds the assembler name from the owner, scope and flag, so it must come last.
std::string AsmNameOf(TFunction* owner, uint8_t scope, bool isPrivate, const std::string& name,
                      uint8_t constness = vcVariable) {
  TVariable v;
  v.SetConstness(constness);
  v.SetOwner(owner);
  v.SetScope(scope);
  // Only a global takes the caller's flag. SetScope decides the flag itself for parameters, locals
  // and absolutes, and writing over it would test a state the setters don't produce.
  if (scope == vsGlobal) v.FrameOrPrivate = isPrivate;
  v.SetName(name);
  return v.AsmName;
}

}  // namespace

TEST(Symbols, NewObjectsStartEmpty) {
  TVariable v;
  EXPECT_EQ(v.Address, -1);
  EXPECT_EQ(v.OwnerIndex, -1);
  EXPECT_TRUE(v.Reportable);
  EXPECT_EQ(v.Scope, 0);
  EXPECT_EQ(v.Constness, 0);
  EXPECT_EQ(v.Owner, nullptr);
  EXPECT_EQ(v.VarType, nullptr);
  // A variable without a type still counts as one element, so a size worked out from the count
  // doesn't fall to zero.
  EXPECT_EQ(v.ElementCount(), 1);
  TFunction f;
  EXPECT_EQ(f.OrgAddress, -1);
  EXPECT_EQ(f.ParameterCount(), 0);
  TStructuredType t;
  EXPECT_TRUE(t.Named);
  EXPECT_TRUE(t.Private);
  EXPECT_EQ(t.Size, 1);
  EXPECT_EQ(t.Kind, tkSimple);
}

TEST(Symbols, RoutineNamesAndUnitNames) {
  UnitRoutines lcd("/src/units/lcd.apas", "Lcd_Init");
  EXPECT_EQ(lcd.main.UnitName, "lcd");
  EXPECT_EQ(lcd.main.Name, "lcd_main");
  // The unit is put in front of a name that already holds it: "lcd" + "_" + "lcd_main".
  EXPECT_EQ(lcd.main.AsmName, "lcd_lcd_main");
  EXPECT_EQ(lcd.routine.AsmName, "lcd_lcd_init");
  // The unit name comes from the file name only: folders with dots, "\" folders and an
  // upper-case extension; assembler-level names are lower case whatever the file's case.
  TFunction f;
  f.SetFileName("C:\\my.dir\\Serial.APAS");
  EXPECT_EQ(f.UnitName, "Serial");
  f.SetName("Send");
  EXPECT_EQ(f.AsmName, "serial_send");
  // SetAsmName replaces the built name as a whole; no unit prefix is added to "main".
  f.SetAsmName("main");
  EXPECT_EQ(f.AsmName, "main");
}

TEST(Symbols, VariableAssemblerNames) {
  UnitRoutines lcd("lcd.apas", "F");
  UnitRoutines other("serial.apas", "F");
  struct Case {
    const char* what;
    TFunction* owner;
    uint8_t scope;
    bool isPrivate;
    const char* name;
    const char* want;
  };
  // The private global's prefix is "lcd_main", not the main routine's assembler name
  // "lcd_lcd_main", while parameters and locals start with the routine's "lcd_f". A public global
  // carries no unit at all, and an unknown scope gives a marked name instead of a failure.
  const Case cases[] = {
      {"private global", &lcd.main, vsGlobal, true, "X", "lcd_main_global_x"},
      {"public global", &lcd.main, vsGlobal, false, "X", "_x"},
      {"private global of another unit", &other.main, vsGlobal, true, "X", "serial_main_global_x"},
      {"parameter", &lcd.routine, vsParameter, false, "P", "lcd_f_param_p"},
      {"local", &lcd.routine, vsLocal, false, "V", "lcd_f_local_v"},
      {"absolute keeps its case", &lcd.main, vsAbsolute, false, "PORTB", "PORTB"},
      {"scope out of range", &lcd.routine, 9, false, "Q", "unknown_scope_q"},
  };
  for (const Case& c : cases) EXPECT_EQ(AsmNameOf(c.owner, c.scope, c.isPrivate, c.name), c.want) << c.what;
  // A private and a public global of the same name never share a name.
  EXPECT_NE(AsmNameOf(&lcd.main, vsGlobal, true, "count"), AsmNameOf(&other.main, vsGlobal, false, "count"));

  // Without an owner only the name changes.
  TVariable loose;
  // The preset value makes an unwanted rewrite of the assembler name visible.
  loose.AsmName = "before";
  loose.SetName("Temp");
  EXPECT_EQ(loose.Name, "Temp");
  EXPECT_EQ(loose.AsmName, "before");
}

TEST(Symbols, ScopeFlags) {
  struct Case {
    const char* what;
    uint8_t constness;
    uint8_t scope;
    bool privateBefore;
    bool wantPrivate;
    bool wantUsed;
  };
  const Case cases[] = {
      {"parameter sets the frame flag", vcVariable, vsParameter, false, true, false},
      {"local variable sets it", vcVariable, vsLocal, false, true, false},
      {"local constant does not", vcConstant, vsLocal, false, false, false},
      {"local constant in program memory does", vcProgramMemory, vsLocal, false, true, false},
      {"global keeps a private flag", vcVariable, vsGlobal, true, true, false},
      {"global keeps a public flag", vcVariable, vsGlobal, false, false, false},
      {"absolute clears it and counts as used", vcVariable, vsAbsolute, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVariable v;
    v.SetConstness(c.constness);
    // Seeding the flag before SetScope lets the table tell a scope that leaves it alone (global)
    // from one that sets it (parameter) or clears it (absolute).
    v.FrameOrPrivate = c.privateBefore;
    v.SetScope(c.scope);
    EXPECT_EQ(v.FrameOrPrivate, c.wantPrivate);
    EXPECT_EQ(v.Used, c.wantUsed);
  }
}

TEST(Symbols, RecordScopeCodes) {
  struct Case {
    uint8_t scope;
    bool frameOrPrivate;
    int want;
  };
  // The set flag adds 10 to the scope's own code: a global is 2 when public and 12 when private.
  const Case cases[] = {{vsLocal, false, 0}, {vsLocal, true, 10},     {vsParameter, true, 11},
                        {vsGlobal, false, 2}, {vsGlobal, true, 12},   {vsAbsolute, false, 3}};
  for (const Case& c : cases) {
    TVariable v;
    // The fields are written directly because SetScope would work out the flag for locals and
    // parameters and spoil the chosen pairs.
    v.Scope = c.scope;
    v.FrameOrPrivate = c.frameOrPrivate;
    EXPECT_EQ(RecordScopeCode(v), c.want) << int(c.scope) << " " << c.frameOrPrivate;
  }
}

TEST(Symbols, OwnerAndResult) {
  TFunction f;
  f.SetFileName("/p/blink.apas");
  TVariable v;
  v.SetOwner(&f);
  EXPECT_EQ(v.FileName, "/p/blink.apas");
  EXPECT_EQ(v.UnitName, "blink");

  TStructuredType byteType;
  byteType.SetName("byte");
  TVariable result;
  result.SetType(&byteType);
  f.SetResultVar(&result);
  EXPECT_EQ(f.ResultTypeText, "byte");
  f.SetResultVar(nullptr);
  EXPECT_EQ(f.ResultTypeText, "");

  TVariable p1, p2, local;
  p1.SetScope(vsParameter);
  p2.SetScope(vsParameter);
  local.SetScope(vsLocal);
  // The local between the two parameters shows that the count goes by each variable's scope, not
  // by its place in the list.
  f.Variables = {&p1, &local, &p2};
  EXPECT_EQ(f.ParameterCount(), 2);

  TFunction g, h;
  f.AddCallee(&g);
  f.AddCallee(&h);
  // Adding a callee again changes nothing: the list keeps one entry for each routine, in the order
  // of first calls.
  f.AddCallee(&g);
  EXPECT_EQ(f.Callees, (std::vector<TFunction*>{&g, &h}));
}

TEST(Symbols, TypeTexts) {
  TStructuredType byteType;
  byteType.SetName("byte");
  TStructuredType ptr;
  // A new type counts as named, and TypeText then answers with the name alone. Clearing the flag
  // makes it spell out the structure.
  ptr.Named = false;
  ptr.Kind = tkPointer;
  ptr.BaseType = &byteType;
  TStructuredType arr;
  arr.Named = false;
  arr.Kind = tkArray;
  arr.SetLowBound(0);
  arr.SetHighBound(9);
  arr.BaseType = &ptr;
  EXPECT_EQ(TypeText(&arr), "array[0..9] of ^ byte");

  TStructuredType rec;
  rec.Named = false;
  rec.Kind = tkRecord;
  TStructuredType named;
  named.Kind = tkArray;
  named.SetName("TBuffer");
  TStructuredType negative;
  negative.Named = false;
  negative.Kind = tkArray;
  negative.SetLowBound(-3);
  negative.SetHighBound(-1);
  negative.BaseType = &named;
  TStructuredType odd;
  odd.Named = false;
  odd.Kind = 5;
  TStructuredType noTarget;
  noTarget.Named = false;
  noTarget.Kind = tkPointer;
  EXPECT_EQ(TypeText(nullptr), "Unknown");
  EXPECT_EQ(TypeText(&rec), "record");
  EXPECT_EQ(TypeText(&named), "TBuffer");
  EXPECT_EQ(TypeText(&negative), "array[-3..-1] of TBuffer");
  EXPECT_EQ(TypeText(&odd), "Unknown");
  EXPECT_EQ(TypeText(&noTarget), "^ Unknown");

  TVariable v;
  v.SetType(&arr);
  EXPECT_EQ(v.TypeText, "array[0..9] of ^ byte");
  // The walk passes through arrays and pointers alike: array, then pointer, then byte.
  EXPECT_EQ(InnermostType(&arr), &byteType);
  EXPECT_EQ(InnermostType(&byteType), &byteType);
  EXPECT_EQ(InnermostType(static_cast<TStructuredType*>(nullptr)), nullptr);
}

TEST(Symbols, SelfReferringTypesDoNotHang) {
  TStructuredType loop;
  loop.Named = false;
  loop.Kind = tkPointer;
  // The type is its own target, so following BaseType never meets null; the walk has to stop by a
  // limit, and the text then ends as it does for a missing target.
  loop.BaseType = &loop;
  const std::string text = TypeText(&loop);
  EXPECT_EQ(text.substr(0, 4), "^ ^ ");
  EXPECT_EQ(text.substr(text.size() - 7), "Unknown");
  EXPECT_NE(InnermostType(&loop), nullptr);

  TStructuredType arrLoop;
  arrLoop.Named = false;
  arrLoop.Kind = tkArray;
  // The bounds 0..1 give a count of 2, so each pass round the loop doubles the product and 31
  // passes exceed INT_MAX. A count of 1 would never grow.
  arrLoop.SetHighBound(1);
  arrLoop.BaseType = &arrLoop;
  TVariable v;
  v.SetType(&arrLoop);
  EXPECT_EQ(v.ElementCount(), INT_MAX);  // the product saturates
}

TEST(Symbols, BoundsKeepTheCount) {
  TStructuredType a;
  a.SetHighBound(9);
  a.SetLowBound(2);
  // Each setter recomputes the count from both bounds, so either may come first: 9 - 2 + 1 = 8.
  EXPECT_EQ(a.Count, 8);
  a.SetLowBound(-5);
  a.SetHighBound(5);
  EXPECT_EQ(a.Count, 11);
  a.SetLowBound(INT_MIN);
  a.SetHighBound(INT_MAX);  // the count does not fit: it saturates instead of wrapping
  EXPECT_EQ(a.Count, INT_MAX);
  a.SetLowBound(3);
  a.SetHighBound(1);
  // Reversed bounds are not clamped to zero: 1 - 3 + 1 = -1, so callers can meet a negative count.
  EXPECT_EQ(a.Count, -1);

  // Two array levels multiply; the element of a pointer is not a level.
  TStructuredType inner;
  inner.Kind = tkArray;
  inner.SetLowBound(1);
  inner.SetHighBound(4);
  TStructuredType outer;
  outer.Kind = tkArray;
  outer.SetHighBound(2);
  outer.BaseType = &inner;
  TVariable v;
  v.SetType(&outer);
  // The outer bounds 0..2 give 3 and the inner 1..4 give 4, so 3 * 4 = 12.
  EXPECT_EQ(v.ElementCount(), 12);
  TStructuredType ptr;
  ptr.Kind = tkPointer;
  ptr.BaseType = &outer;
  v.SetType(&ptr);
  EXPECT_EQ(v.ElementCount(), 1);
}

TEST(Symbols, StructuredTypeNames) {
  TStructuredType t;
  t.SetFileName("/x/Lcd.apas");
  t.SetName("TPoint");
  EXPECT_EQ(t.UnitName, "Lcd");
  // The qualified name keeps the case of the unit and the type, unlike the lower-case assembler
  // names.
  EXPECT_EQ(t.QualifiedName, "Lcd_TPoint");
}

namespace {
struct Tracked {
  // The destructor logs only while this points to a vector, which must outlive every logged item.
  static inline std::vector<int>* log = nullptr;
  int id = 0;
  ~Tracked() {
    if (log) log->push_back(id);
  }
};
}  // namespace

TEST(Symbols, OwningListsFreeTheirItemsLastFirst) {
  std::vector<int> freed;
  Tracked::log = &freed;
  {
    TOwningList<Tracked> list;
    for (int i = 1; i <= 3; ++i) list.Add()->id = i;
    Tracked* second = list[1];
    // Extract hands ownership to the caller, so the item lives on outside the list, and a second
    // Extract of it finds nothing.
    std::unique_ptr<Tracked> taken = list.Extract(second);
    EXPECT_EQ(taken.get(), second);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Extract(second), nullptr);
    list.Delete(7);  // out of range: nothing
    taken.reset();
    EXPECT_EQ(freed, std::vector<int>{2});
  }
  // Item 2 went first, through the reset; the list then freed its remaining 1 and 3 from the back.
  EXPECT_EQ(freed, (std::vector<int>{2, 3, 1}));
  // The vector is local to this test, so the shared pointer must be cleared before it goes out of
  // scope.
  Tracked::log = nullptr;

  TVariablesList vars;
  vars.Add()->Name = "Counter";
  EXPECT_EQ(vars.FindByName("COUNTER"), vars[0]);
  // Case is ignored, but the whole name must match: a leading part of "Counter" is not enough.
  EXPECT_EQ(vars.FindByName("count"), nullptr);
  TProceduresList procs;
  procs.Add()->SetName("Init");
  EXPECT_EQ(procs.FindByName("init"), procs[0]);
  EXPECT_THROW(procs[3], std::out_of_range);
}

TEST(Symbols, TypeContainerLooksUpWithoutRegardToCase) {
  TStructuredTypeKontejner types;
  auto t = std::make_unique<TStructuredType>();
  t->SetName("TPoint");
  TStructuredType* point = types.Add("TPoint", std::move(t));
  // This type gets no name of its own; lookups go by the name passed to Add.
  TStructuredType* second = types.Add("tpoint", std::make_unique<TStructuredType>());
  EXPECT_EQ(types.Find("TPOINT"), point);  // the first of equal names wins
  EXPECT_EQ(types.Find("TLine"), nullptr);
  EXPECT_EQ(types.IndexOf("tpoint"), 0);
  EXPECT_EQ(types.Count(), 2u);
  // Deleting the first entry moves the second to index 0 and uncovers it for lookups; the pointer
  // to the first must not be used from here on.
  types.Delete(0);
  EXPECT_EQ(types.Find("TPoint"), second);
  EXPECT_EQ(types.NameAt(0), "tpoint");
}

TEST(Symbols, BitFieldsAndLabels) {
  TBitField bf;
  bf.Name = "TFlags";
  TBit* lo = bf.AddBit("LOW", "Low", 0, 4);
  bf.AddBit("MID", "Mid", 4, 8);
  bf.AddBit("HIGH", "High", 12, 4);
  EXPECT_EQ(lo->Owner, &bf);
  EXPECT_EQ(bf.FindBit("mid")->StartBit, 4);
  EXPECT_EQ(bf.FindBit("none"), nullptr);
  // The three fields lie side by side without gaps: 4 + 8 + 4 = 16.
  EXPECT_EQ(bf.TotalWidth(), 16);
  TBit plain;
  EXPECT_EQ(plain.Width, 1);

  TLabelStack labels;
  // Pop and Top may be called on an empty stack; they answer with a string instead of failing.
  EXPECT_EQ(labels.Pop(), "");
  EXPECT_EQ(labels.Top(), "");
  labels.Push("L1");
  labels.Push("L2");
  EXPECT_EQ(labels.Top(), "L2");
  EXPECT_EQ(labels.Pop(), "L2");
  EXPECT_EQ(labels.Count(), 1u);
}
