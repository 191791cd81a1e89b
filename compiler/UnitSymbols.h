#pragma once
// The symbols of the unit being compiled: its routines, its variables and constants (with
// the temporaries and literals the rules make), its structured types, its bit fields, the
// other names its type declarations give to types, and the built-in simple types that the
// rules type values with. The symbol table (TProcessor) holds what the used units declared;
// a lookup here searches the unit first and the table after it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NameIndex.h"
#include "unCompilerClasses.h"

class TProcessor;

class TUnitSymbols {
public:
  TUnitSymbols();
  ~TUnitSymbols();
  TUnitSymbols(const TUnitSymbols&) = delete;
  TUnitSymbols& operator=(const TUnitSymbols&) = delete;

  // Starts the unit of the source file `fileName`: empties the lists, the bit fields and
  // the type aliases and creates the built-in types. With a symbol table the simple types
  // are shared by every unit of a build: a type the table lacks is made there and in this
  // unit (whose copy wins the lookups), and the pointers below name what the lookup finds.
  // Without one there is only "unknown", which every pointer then names.
  void Reset(TProcessor* table, const std::string& fileName);

  std::unique_ptr<TProceduresList> Routines;
  std::unique_ptr<TVariablesList> Symbols;
  std::unique_ptr<TStructuredTypeKontejner> Types;
  TOwningList<TBitField> BitFields;

  TStructuredType* BooleanType = nullptr;
  TStructuredType* ByteType = nullptr;
  TStructuredType* CharType = nullptr;
  TStructuredType* WordType = nullptr;
  TStructuredType* ShortType = nullptr;
  TStructuredType* IntegerType = nullptr;
  TStructuredType* LongintType = nullptr;
  TStructuredType* DwordType = nullptr;
  TStructuredType* RealType = nullptr;
  TStructuredType* UnknownType = nullptr;

  // The type of that name: the unit's, else the table's, else the one an alias names (an
  // alias may name another alias). Without a table only the unit's types are searched.
  TStructuredType* FindType(const std::string& name, const TProcessor* table) const;
  // Another name that a type declaration gives to the type `Target` names.
  struct TTypeAlias {
    std::string Name;
    std::string Target;
    bool Private = false;  // declared in a unit's implementation part
    TSourcePos Position = 0;
  };
  // Makes `alias` another name of the type `target` names.
  void AddAlias(const std::string& alias, const std::string& target, bool isPrivate = false,
                TSourcePos position = 0);
  // The aliases in the order of their declarations.
  const std::vector<TTypeAlias>& Aliases() const { return typeAliases_; }
  // Adds an anonymous type; its name is "?" and the number of types the unit held before it.
  TStructuredType* AddAnonymousType(uint8_t kind);
  // A new array-of-char type for a text of `length` characters, with room for the final 0.
  TStructuredType* NewStringType(std::size_t length);
  // The type of a value text: real; for an integer the first of byte, word, longint, dword
  // (from 0 on) or short, integer, longint (below 0) that holds it; else a new string type.
  TStructuredType* LiteralType(const std::string& value);
  // A local of `owner` for a frame temporary of `size` bytes that the optimizer made
  // without a name, of a new byte array type of that size; both are named "?T", the
  // number of types before it, "_" and the routine's assembler name.
  TVariable* AddFrameTemporary(TFunction* owner, int size);
  // The record type code of a type, as the compiled-unit format stores it.
  int RecordTypeCodeOf(const TStructuredType* t) const;

private:
  std::string fileName_;  // the unit's source file, which its anonymous types name
  // Alias names that type declarations give to existing types.
  std::vector<TTypeAlias> typeAliases_;
  mutable TNameIndex typeAliasIndex_;  // over the alias names; reset with them
};
