// The symbols of one unit: the built-in types a build's units share through the symbol
// table, type lookup through the aliases of type declarations, and the types of literals.
#include <gtest/gtest.h>

#include "UnitSymbols.h"
#include "unProcessor.h"
#include "unULBFile.h"

TEST(UnitSymbols, BuiltinTypesAreMadeOnceForAllUnitsOfATable) {
  TProcessor table;
  TUnitSymbols first;
  first.Reset(&table, "u.apas");
  // The first unit makes the simple types in the table and keeps its own copies, which its
  // lookups find first.
  ASSERT_NE(first.ByteType, nullptr);
  EXPECT_EQ(first.ByteType, first.Types->Find("byte"));
  EXPECT_EQ(first.Types->Count(), 8u);
  EXPECT_EQ(first.LongintType->Size, 4);
  EXPECT_EQ(first.LongintType->TypeId, rtLongint);
  EXPECT_EQ(first.UnknownType, table.FindType("unknown"));
  const std::size_t tableTypes = table.Types.Count();

  // Every later unit of the table finds them there and makes none.
  TUnitSymbols second;
  second.Reset(&table, "u.apas");
  EXPECT_EQ(second.Types->Count(), 0u);
  EXPECT_EQ(table.Types.Count(), tableTypes);
  EXPECT_EQ(second.ByteType, table.FindType("byte"));
  EXPECT_EQ(second.RealType, table.FindType("real"));
  EXPECT_EQ(second.RecordTypeCodeOf(second.WordType), rtWord);
  EXPECT_EQ(second.FindType("word", &table), second.WordType);

  // Without a table there is only "unknown", and every built-in type is it.
  TUnitSymbols alone;
  alone.Reset(nullptr, "u.apas");
  ASSERT_NE(alone.UnknownType, nullptr);
  EXPECT_EQ(alone.Types->Count(), 1u);
  for (TStructuredType* t : {alone.BooleanType, alone.ByteType, alone.CharType, alone.WordType, alone.ShortType,
                             alone.IntegerType, alone.LongintType, alone.DwordType, alone.RealType})
    EXPECT_EQ(t, alone.UnknownType);
}

TEST(UnitSymbols, AliasesChainToTheirTypeAndEndWithTheUnit) {
  TProcessor table;
  TUnitSymbols unit;
  unit.Reset(&table, "u.apas");
  unit.AddAlias("counter", "word");
  unit.AddAlias("Total", "COUNTER");
  unit.AddAlias("a", "b");
  unit.AddAlias("b", "a");
  EXPECT_EQ(unit.FindType("total", &table), unit.WordType);  // names ignore case
  EXPECT_EQ(unit.FindType("a", &table), nullptr);              // a loop ends
  EXPECT_EQ(unit.FindType("none", &table), nullptr);
  EXPECT_EQ(unit.FindType("total", nullptr), nullptr);  // no table, no aliases

  // An anonymous type is named by the number of types before it.
  TStructuredType* t = unit.AddAnonymousType(tkArray);
  EXPECT_EQ(t->Name, "?8");
  EXPECT_EQ(t->FileName, "u.apas");
  EXPECT_FALSE(t->Named);
  EXPECT_EQ(unit.FindType("?8", &table), t);

  // The next unit starts without them.
  unit.Reset(&table, "u.apas");
  EXPECT_EQ(unit.FindType("total", &table), nullptr);
  EXPECT_EQ(unit.FindType("?8", &table), nullptr);
}

TEST(UnitSymbols, LiteralsTakeTheSmallestTypeThatHoldsThem) {
  TProcessor table;
  TUnitSymbols unit;
  unit.Reset(&table, "u.apas");
  const struct {
    const char* value;
    TStructuredType* type;
  } cases[] = {
      {"0", unit.ByteType},          {"255", unit.ByteType},        {"256", unit.WordType},
      {"65535", unit.WordType},      {"65536", unit.LongintType},   {"2147483648", unit.DwordType},
      {"4294967295", unit.DwordType}, {"-1", unit.ShortType},       {"-128", unit.ShortType},
      {"-129", unit.IntegerType},    {"-32769", unit.LongintType},  {"1.5", unit.RealType},
  };
  for (const auto& c : cases) EXPECT_EQ(unit.LiteralType(c.value), c.type) << c.value;

  // A text, and a number beyond 32 bits, is a string of its characters and the final 0.
  for (const char* text : {"abc", "4294967296"}) {
    TStructuredType* s = unit.LiteralType(text);
    ASSERT_EQ(s->Kind, tkArray) << text;
    EXPECT_EQ(s->BaseType, unit.CharType);
    EXPECT_EQ(s->Count, static_cast<int>(std::string(text).size()) + 1) << text;
    EXPECT_EQ(s->StringText, "string[" + std::to_string(std::string(text).size()) + "]");
  }
}
