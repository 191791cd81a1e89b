// The symbols of one unit: the built-in types a build's units share through the symbol
// table, and type lookup through the aliases of type declarations.
#include <gtest/gtest.h>

#include "UnitSymbols.h"
#include "unProcessor.h"
#include "unULBFile.h"

TEST(UnitSymbols, BuiltinTypesAreMadeOnceForAllUnitsOfATable) {
  TProcessor table;
  TUnitSymbols first;
  first.Reset(&table);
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
  second.Reset(&table);
  EXPECT_EQ(second.Types->Count(), 0u);
  EXPECT_EQ(table.Types.Count(), tableTypes);
  EXPECT_EQ(second.ByteType, table.FindType("byte"));
  EXPECT_EQ(second.RealType, table.FindType("real"));
  EXPECT_EQ(second.RecordTypeCodeOf(second.WordType), rtWord);
  EXPECT_EQ(second.FindType("word", &table), second.WordType);

  // Without a table there is only "unknown", and every built-in type is it.
  TUnitSymbols alone;
  alone.Reset(nullptr);
  ASSERT_NE(alone.UnknownType, nullptr);
  EXPECT_EQ(alone.Types->Count(), 1u);
  for (TStructuredType* t : {alone.BooleanType, alone.ByteType, alone.CharType, alone.WordType, alone.ShortType,
                             alone.IntegerType, alone.LongintType, alone.DwordType, alone.RealType})
    EXPECT_EQ(t, alone.UnknownType);
}

TEST(UnitSymbols, AliasesChainToTheirTypeAndEndWithTheUnit) {
  TProcessor table;
  TUnitSymbols unit;
  unit.Reset(&table);
  unit.AddAlias("counter", "word");
  unit.AddAlias("Total", "COUNTER");
  unit.AddAlias("a", "b");
  unit.AddAlias("b", "a");
  EXPECT_EQ(unit.FindType("total", &table), unit.WordType);  // names ignore case
  EXPECT_EQ(unit.FindType("a", &table), nullptr);              // a loop ends
  EXPECT_EQ(unit.FindType("none", &table), nullptr);
  EXPECT_EQ(unit.FindType("total", nullptr), nullptr);  // no table, no aliases

  // An anonymous type is named by the number of types before it.
  TStructuredType* t = unit.AddAnonymousType(tkArray, "u.apas");
  EXPECT_EQ(t->Name, "?8");
  EXPECT_FALSE(t->Named);
  EXPECT_EQ(unit.FindType("?8", &table), t);

  // The next unit starts without them.
  unit.Reset(&table);
  EXPECT_EQ(unit.FindType("total", &table), nullptr);
  EXPECT_EQ(unit.FindType("?8", &table), nullptr);
}
