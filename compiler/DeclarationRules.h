#pragma once
// The declaration rules: the label, const, type and var sections' declarations, type
// expressions (arrays, strings, records, pointers, bit fields) and the values of constant
// data. Each reads its tokens and declares into the unit's symbols through the compile's
// parts (TGrammarRules); the code is in unCompilerDecl.cpp (the declarations) and
// unCompilerTypes.cpp (types and constant data).
//
// The constant expressions they read, the symbol lookup and the compile's settings are
// still the compiler's: the rules reach them through the compiler they belong to (c_).
#include <cstddef>
#include <cstdint>
#include <string>

#include "GrammarRules.h"

class TPascalCompiler;
class TStructuredType;
class TVariable;
class TVariablesList;

class TDeclarationRules : public TGrammarRules {
public:
  TDeclarationRules(TCompileParts& parts, TPascalCompiler& compiler);

  // The declarations after "label", "const", "type" and "var" (the current token is the
  // word); each answers 0 on success.
  int ParseLabelList();
  int ParseConstDeclarations();
  int ParseTypeDeclarations();
  int ParseVarDeclarations();
  // A type expression or the name of a type; null after an error.
  TStructuredType* ParseType();
  // True (after error 54 at `position`) when a new type nests deeper than a unit file can
  // hold (kMaxTypeDepth).
  bool RefuseDeepType(const TStructuredType* t, TSourcePos position);
  // The fields of a record up to its "end" (consumed); a field of the type `selfName` is a
  // recursive type. An empty record is reported at `position`.
  int ParseRecordFields(TStructuredType* record, const std::string& selfName, TSourcePos position);

private:
  // An expression that must be a constant; null after an error (reported).
  TVariable* ParseConstantValue(TVariable* context);
  int ParseRecordTypeDeclaration(const std::string& name, TSourcePos position);
  // Reads an integer constant (an array bound, a string length); false after an error.
  bool ParseConstInteger(int64_t& value);
  TVariable* DeclareField(TVariablesList& fields);
  int ParseConstArrayValues(TStructuredType* type, TVariable* constant, std::size_t& index);
  int ParseBitField(const std::string& name);

  TPascalCompiler& c_;
};
