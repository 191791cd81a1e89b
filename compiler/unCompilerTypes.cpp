// Types and constant data of TPascalCompiler: type lookup, type expressions (named types,
// arrays, strings, pointers, records), record fields, the initial values of typed
// constants and bit fields.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "NumberText.h"
#include "Paths.h"
#include "DeclarationRules.h"
#include "unPascalCompilerAVR.h"
#include "SymbolUtils.h"
#include "unPascalParser.h"
#include "unProcessor.h"
#include "unULBFile.h"

TStructuredType* TPascalCompiler::FindType(const std::string& name) const { return unit_.FindType(name, Processor); }

namespace {

// Element counts beyond what any AVR data or program memory holds are rejected: they could
// only come from a typing error, and sizes computed from them would overflow.
constexpr int64_t kMaxArrayCount = 65536;

}  // namespace

TDeclarationRules::TDeclarationRules(TCompileParts& parts, TPascalCompiler& compiler)
    : TGrammarRules(parts), c_(compiler) {}

// Reads an integer constant for an array bound or a string length; reports the error and
// answers false when the expression is not one.
bool TDeclarationRules::ParseConstInteger(int64_t& value) {
  const int before = Errors();
  TVariable* expr = c_.ParseExpression(nullptr);
  if (!expr) {
    if (Errors() == before) Error(ecExpected, CurPosition(), "constant", Cur().Text);
    return false;
  }
  if (expr->Constness != vcConstant) {
    Error(ecExpected, CurPosition(), "constant", "variable");
    return false;
  }
  auto n = platform::TextToInt(expr->Value);
  if (!n) {
    Error(ecExpected, CurPosition(), "numeric constant", expr->Value);
    return false;
  }
  value = *n;
  return true;
}

namespace {

// Levels of array elements, pointer targets and record fields below `t` (0 for a simple
// type); the walk stops once `limit` is passed. Types are shared (a record type may be the
// type of many fields), so each is measured once. A record may point to its own type (a list
// node's link): the walk ends at a type it is still measuring, as it ends at a simple one.
int TypeDepth(const TStructuredType* t, int limit, std::unordered_map<const TStructuredType*, int>& known, int level = 0) {
  if (!t || t->Kind == tkSimple) return 0;
  if (level > limit) return limit + 1;
  if (auto it = known.find(t); it != known.end()) return it->second;
  known.emplace(t, 0);  // being measured
  int below = 0;
  if (t->Kind == tkRecord) {
    for (const auto& f : t->Fields) {
      below = std::max(below, TypeDepth(f->VarType, limit, known, level + 1));
      if (below > limit) break;
    }
  } else {
    below = TypeDepth(t->BaseType, limit, known, level + 1);
  }
  const int depth = std::min(below + 1, limit + 1);
  known[t] = depth;
  return depth;
}

}  // namespace

bool TDeclarationRules::RefuseDeepType(const TStructuredType* t, TSourcePos position) {
  std::unordered_map<const TStructuredType*, int> known;
  if (TypeDepth(t, kMaxTypeDepth, known) <= kMaxTypeDepth) return false;
  if (!Statement.NestingExceeded) Error(ecNestedTooDeeply, position);
  Statement.NestingExceeded = true;
  return true;
}

TStructuredType* TDeclarationRules::ParseType() {
  // Arrays of arrays and records in records recurse here.
  NestingScope level(*this, ecNestedTooDeeply);
  if (!level.Ok()) return nullptr;
  Advance();
  const std::string word = Cur().LowerText;
  if (word != "string")
    if (TStructuredType* t = c_.FindType(Cur().Text)) return t;

  if (word == "boolean") return unit_.ByteType;

  if (word == "pointer") {
    TStructuredType* p = unit_.AddAnonymousType(tkPointer);
    p->BaseType = unit_.ByteType;
    return p;
  }

  if (word == "string") {
    Advance();
    if (Expect("[")) return nullptr;
    int64_t length = 0;
    if (!ParseConstInteger(length)) return nullptr;
    if (length < 0 || length >= kMaxArrayCount) {
      Error(ecArgumentOutOfRange, CurPosition(), "\"" + std::to_string(length) + "\"");
      return nullptr;
    }
    Advance();
    if (Expect("]")) return nullptr;
    TStructuredType* s = unit_.AddAnonymousType(tkArray);
    s->BaseType = unit_.CharType;
    s->SetLowBound(0);
    s->SetHighBound(static_cast<int>(length));
    s->StringText = "string[" + std::to_string(length) + "]";
    return s;
  }

  if (word == "array") {
    Advance();
    if (Expect("[")) return nullptr;
    int64_t first = 0, low = 0, high = 0;
    if (!ParseConstInteger(first)) return nullptr;
    if (NextIs("..")) {
      Advance();
      if (Expect("..")) return nullptr;
      if (!ParseConstInteger(high)) return nullptr;
      low = first;
    } else {
      low = 0;
      high = first - 1;
    }
    if (high < low || high - low + 1 > kMaxArrayCount || low < INT32_MIN || high > INT32_MAX - 1) {
      Error(ecArgumentOutOfRange, CurPosition(), "\"" + std::to_string(high - low + 1) + "\"");
      return nullptr;
    }
    Advance();
    if (Expect("]")) return nullptr;
    Advance();
    if (Expect("of")) return nullptr;
    const int before = Errors();
    TStructuredType* elem = ParseType();
    if (!elem) {
      if (Errors() == before) Error(ecUnknownTypeQuoted, CurPosition(), Cur().Text);
      return nullptr;
    }
    TStructuredType* a = unit_.AddAnonymousType(tkArray);
    a->BaseType = elem;
    a->SetLowBound(static_cast<int>(low));
    // Room for the terminating 0 of a char array.
    a->SetHighBound(static_cast<int>(elem == unit_.CharType ? high + 1 : high));
    return RefuseDeepType(a, CurPosition()) ? nullptr : a;
  }

  if (word == "^") {
    Advance();
    // The target must be a type known here: a pointer to nothing would take whatever its
    // uses make of it.
    TStructuredType* target = c_.FindType(Cur().Text);
    if (!target) {
      Error(ecUnknownTypeQuoted, CurPosition(), Cur().Text);
      return nullptr;
    }
    TStructuredType* p = unit_.AddAnonymousType(tkPointer);
    p->BaseType = target;
    return RefuseDeepType(p, CurPosition()) ? nullptr : p;
  }

  if (word == "record") {
    TStructuredType* r = unit_.AddAnonymousType(tkRecord);
    r->Position = CurPosition();
    return ParseRecordFields(r, std::string(), CurPosition()) == 0 ? r : nullptr;
  }
  return nullptr;
}

TVariable* TDeclarationRules::DeclareField(TVariablesList& fields) {
  Advance();
  if (Cur().Kind != tokIdentifier) Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
  const std::string name = Cur().Text;
  // A repeated field name: the table has no message of its own for it.
  if (fields.FindByName(name)) Error(ecAlreadyDeclared, CurPosition(), name, c_.SourceFileName());
  auto f = std::make_unique<TVariable>();
  TVariable* v = f.get();
  v->SetOwner(CurrentRoutine);
  v->PassMode = 0;
  v->SetScope(c_.AtGlobalLevel ? vsGlobal : vsLocal);
  v->FrameOrPrivate = false;
  v->Position = CurPosition();
  v->SetName(name);
  return fields.Add(std::move(f));
}

int TDeclarationRules::ParseConstArrayValues(TStructuredType* type, TVariable* constant, std::size_t& index) {
  if (!type || !constant) return 1;
  NestingScope level(*this, ecNestedTooDeeply);
  if (!level.Ok()) return 1;
  auto store = [&](std::size_t i, double value) {
    if (i < constant->ArrayValues.size()) constant->ArrayValues[i] = value;
  };
  switch (type->Kind) {
    case tkSimple: {
      TVariable* expr = ParseConstantValue(nullptr);
      if (!expr) return 1;
      auto value = platform::TextToFloat(expr->Value);
      if (!value) {
        Error(ecExpected, CurPosition(), "numeric constant", expr->Value);
        return 1;
      }
      store(index, *value);
      return 0;
    }
    case tkArray: {
      const int count = std::max(type->Count, 0);
      if (type->BaseType == unit_.CharType && Next().Kind == tokString) {
        // The constant (an array) as context: a one-character text stays a string.
        TVariable* expr = ParseConstantValue(constant);
        if (!expr) return 1;
        const std::string& text = expr->Value;
        if (static_cast<int64_t>(text.size()) >= count) {
          Error(ecTooManyCharactersIn, CurPosition(), std::to_string(text.size()));
          return 1;
        }
        // The characters, then zeros up to the end of this array (its terminator).
        for (int i = 0; i < count; ++i)
          store(index + i, i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0);
        if (count > 0) index += static_cast<std::size_t>(count - 1);
        return 0;
      }
      Advance();
      if (Expect("(")) return 1;
      for (int i = 0; i < count; ++i) {
        if (i > 0) {
          ++index;
          Advance();
          if (Expect(",")) return 1;
        }
        if (ParseConstArrayValues(type->BaseType, constant, index) != 0) return 1;
      }
      Advance();
      if (Expect(")")) return 1;
      return 0;
    }
    default:
      Error(ecTooComplicated, CurPosition());
      return 1;
  }
}

int TDeclarationRules::ParseBitField(const std::string& name) {
  const int errors = Errors();
  TBitField* bf = unit_.BitFields.Add();
  bf->Name = name;
  int sum = 0;
  while (sum != 16) {
    if (AtEnd()) {
      Error(ecExpected, CurPosition(), "end", "End of file");
      return 1;
    }
    Advance();
    const std::string text = Cur().Text;
    const std::string lower = Cur().LowerText;
    Advance();
    if (Expect(":")) return 1;
    Advance();
    int width = 1;
    std::optional<int64_t> n;
    if (Cur().Kind == tokNumber) n = platform::TextToInt(Cur().Text);
    if (!n)
      Error(ecExpected, CurPosition(), "number", Cur().Text);
    else
      width = static_cast<int>(std::clamp<int64_t>(*n, 0, 255));
    const int start = sum;
    sum += width;
    if (sum > 16) {
      Error(ecArgumentOutOfRange, CurPosition(), "");
      break;
    }
    bf->AddBit(lower, text, static_cast<uint8_t>(start), static_cast<uint8_t>(width));
    Advance();
    if (Expect(";")) return 1;
  }
  if (Errors() == errors) {
    Advance();
    Expect("end");
  }
  return Errors() != errors ? 1 : 0;
}
