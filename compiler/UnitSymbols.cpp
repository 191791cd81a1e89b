// The symbols of the unit being compiled: the built-in types, type lookup through the
// aliases, anonymous and literal types, frame temporaries, and the record type codes.
#include "UnitSymbols.h"

#include <algorithm>

#include "ConstantFolding.h"
#include "unProcessor.h"
#include "unULBFile.h"

namespace {

struct BuiltinType {
  const char* name;
  int size;
  int code;
};

// Sizes are in bytes: here "short" has one and "integer" two, which LiteralType's ranges depend
// on.
constexpr BuiltinType kBuiltinTypes[] = {
    {"byte", 1, rtByte},      {"char", 1, rtChar},       {"short", 1, rtShort},   {"word", 2, rtWord},
    {"integer", 2, rtInteger}, {"dword", 4, rtDword},    {"longint", 4, rtLongint}, {"real", 4, rtReal},
};

// `code` is stored as the TypeId, which RecordTypeCodeOf later reads back to recognise the type.
std::unique_ptr<TStructuredType> NewSimpleType(const std::string& name, int size, int code) {
  auto t = std::make_unique<TStructuredType>();
  t->SetName(name);
  t->Kind = tkSimple;
  t->Size = size;
  t->TypeId = code;
  t->Named = true;
  return t;
}

// Aliases may name other aliases; a chain longer than this is a loop.
constexpr int kMaxAliasDepth = 16;

}  // namespace

TUnitSymbols::TUnitSymbols()
    : Routines(std::make_unique<TProceduresList>()),
      Symbols(std::make_unique<TVariablesList>()),
      Types(std::make_unique<TStructuredTypeKontejner>()) {}

TUnitSymbols::~TUnitSymbols() = default;

// The lists are replaced, not emptied, so pointers taken from the old ones must not be used after
// this call.
void TUnitSymbols::Reset(TProcessor* table, const std::string& fileName) {
  fileName_ = fileName;
  typeAliases_.clear();
  typeAliasIndex_.Reset();
  Symbols = std::make_unique<TVariablesList>();
  Routines = std::make_unique<TProceduresList>();
  Types = std::make_unique<TStructuredTypeKontejner>();
  BitFields.Clear();
  if (table) {
    for (const BuiltinType& b : kBuiltinTypes) {
      // A type the table already has is not created for the unit either, and FindType below then
      // answers the table's object. Otherwise two objects are made, as each container takes
      // ownership of its own.
      if (table->FindType(b.name)) continue;
      Types->Add(b.name, NewSimpleType(b.name, b.size, b.code));
      table->Types.Add(b.name, NewSimpleType(b.name, b.size, b.code));
    }
    if (!table->FindType("unknown")) table->Types.Add("unknown", NewSimpleType("unknown", 0, rtEnum));
    // "boolean" is not among kBuiltinTypes, so this is null unless the table supplies it.
    BooleanType = FindType("boolean", table);
    ByteType = FindType("byte", table);
    CharType = FindType("char", table);
    WordType = FindType("word", table);
    ShortType = FindType("short", table);
    IntegerType = FindType("integer", table);
    LongintType = FindType("longint", table);
    DwordType = FindType("dword", table);
    RealType = FindType("real", table);
    UnknownType = FindType("unknown", table);
  } else {
    Types->Add("unknown", NewSimpleType("unknown", 0, rtEnum));
    UnknownType = FindType("unknown", table);
    // Without a table the built-in types all point at the same "unknown" object, so none of them
    // is null.
    BooleanType = ByteType = CharType = WordType = ShortType = IntegerType = LongintType = DwordType = RealType =
        UnknownType;
  }
}

// The unit's own types come first, then the table's, and aliases last, so an alias cannot hide a
// real type of the same name. Aliases are followed only when a table is given. Sixteen rounds
// reach a type through at most fifteen aliases; a longer chain or a loop such as a to b to a ends
// in null.
TStructuredType* TUnitSymbols::FindType(const std::string& name, const TProcessor* table) const {
  std::string n = name;
  for (int depth = 0; depth < kMaxAliasDepth; ++depth) {
    if (TStructuredType* t = Types->Find(n)) return t;
    if (!table) return nullptr;
    if (TStructuredType* t = table->FindType(n)) return t;
    const std::size_t alias = typeAliasIndex_.FindFirst(
        typeAliases_.size(), [this](std::size_t i) { return &typeAliases_[i].Name; }, n);
    if (alias == TNameIndex::npos) return nullptr;
    n = typeAliases_[alias].Target;
  }
  return nullptr;
}

// The target is not looked up here but on each FindType, so it may be declared after the alias.
void TUnitSymbols::AddAlias(const std::string& alias, const std::string& target, bool isPrivate,
                            TSourcePos position) {
  typeAliases_.push_back({alias, target, isPrivate, position});
}

TStructuredType* TUnitSymbols::AddAnonymousType(uint8_t kind) {
  auto t = std::make_unique<TStructuredType>();
  // The count before the insertion makes the name: with 8 types present it is "?8", and adding the
  // type raises the count for the next one.
  const std::string name = "?" + std::to_string(Types->Count());
  t->SetFileName(fileName_);
  t->SetName(name);
  t->Kind = kind;
  t->Named = false;
  return Types->Add(name, std::move(t));
}

// For "abc" the bounds are 0 to 3, four elements. The cap of 1048576 keeps the cast to int in
// range, while StringText still shows the full length.
TStructuredType* TUnitSymbols::NewStringType(std::size_t length) {
  TStructuredType* s = AddAnonymousType(tkArray);
  s->BaseType = CharType;
  s->SetLowBound(0);
  // One element more than characters: the terminating 0 that block copies store.
  s->SetHighBound(static_cast<int>(std::min<std::size_t>(length, 1u << 20)));
  s->StringText = "string[" + std::to_string(length) + "]";
  return s;
}

// Picks a type by the value alone: 200 is a byte, 300 a word, 70000 a longint, 3000000000 a dword,
// -5 a short and -200 an integer. Text gets a new anonymous type on every call, so two equal
// strings have different type objects.
TStructuredType* TUnitSymbols::LiteralType(const std::string& value) {
  switch (ClassifyValueText(value)) {
    case TValueKind::Real:
      return RealType;
    case TValueKind::Integer: {
      int64_t n = 0;
      ReadIntegerText(value, n);
      if (n >= 0 && n <= 255) return ByteType;
      if (n >= 256 && n <= 65535) return WordType;
      if (n >= 65536 && n <= 2147483647LL) return LongintType;
      if (n >= 2147483648LL && n <= 4294967295LL) return DwordType;
      if (n >= -128 && n < 0) return ShortType;
      if (n >= -32768 && n < -128) return IntegerType;
      if (n >= -2147483648LL && n < -32768) return LongintType;
      // Such a value is treated as text: "5000000000" gets the type string[10].
      break;  // beyond 32 bits: not a number this language holds
    }
    case TValueKind::Text:
      break;
  }
  return NewStringType(value.size());
}

// Reserves `size` bytes as a local byte array, so 6 gives the bounds 0 to 5; `size` must be at
// least 1 and `owner` not null. Type and variable share one name, made distinct by the type count
// and the owner's AsmName.
TVariable* TUnitSymbols::AddFrameTemporary(TFunction* owner, int size) {
  const std::string name = "?T" + std::to_string(Types->Count()) + "_" + owner->AsmName;
  auto type = std::make_unique<TStructuredType>();
  type->SetFileName(fileName_);
  type->Name = name;
  type->QualifiedName = name;
  type->Kind = tkArray;
  type->Named = false;
  type->BaseType = ByteType;
  type->SetLowBound(0);
  type->SetHighBound(size - 1);
  // The move leaves `type` empty, so the variable is given the pointer that Types returns.
  TStructuredType* tt = Types->Add(name, std::move(type));
  auto sym = std::make_unique<TVariable>();
  sym->SetOwner(owner);
  sym->SetScope(vsLocal);
  sym->Name = name;
  sym->AsmName = name;
  sym->SetType(tt);
  return Symbols->Add(std::move(sym));
}

// Kind is tested before TypeId, so arrays, records and pointers get their code whatever their
// TypeId holds. Null gives rtNoType.
int TUnitSymbols::RecordTypeCodeOf(const TStructuredType* t) const {
  if (!t) return rtNoType;
  switch (t->Kind) {
    case tkArray: return rtArray;
    case tkRecord: return rtRecord;
    case tkPointer: return rtPointer;
    default: break;
  }
  // Built-in simple types are known by their type id, which the symbol table's copies
  // share with the unit's own objects.
  switch (t->TypeId) {
    case rtByte: case rtShort: case rtWord: case rtDword: case rtInteger: case rtLongint: case rtReal:
    case rtChar:
      return t->TypeId;
    default: break;
  }
  // Boolean is recognised by the object itself, not by its id; a simple type that matches nothing
  // here gets the byte code.
  if (t == BooleanType) return rtBoolean;
  return rtByte;
}
