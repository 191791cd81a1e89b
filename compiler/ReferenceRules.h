#pragma once
// The rules of a variable reference: a name and its selectors ("[i, j]", ".field", "^"),
// followed along a chain of where the element lies (a base plus offsets), then the operand
// where the chain ended (the variable, a constant array's element, a global's element named
// directly, or an address standing for the element), and ".n" bit selections after a simple
// value. They read tokens and emit QIR through the compile's parts (TGrammarRules); the code
// is in unPascalCompilerAVR_Expr.cpp.
//
// The index expressions, the temporaries and constants, and the symbol lookup are still the
// compiler's: the rules reach them through the compiler they belong to (c_).
#include <string>

#include "GrammarRules.h"

class TPascalCompiler;
class TStructuredType;
class TVariable;

class TReferenceRules : public TGrammarRules {
public:
  TReferenceRules(TCompileParts& parts, TPascalCompiler& compiler);

  // A variable reference (the next token is its name); null after an error.
  TVariable* ParseVariableReference(TVariable* context);

private:
  // The index between brackets, less the array's low bound.
  TVariable* ParseIndex(TStructuredType* arrayType);
  // Steps of ParseVariableReference, over the chain of its selectors.
  struct SelectorChain;
  // The address the chain has reached (base plus offsets), as a new temporary.
  TVariable* ChainAddress(SelectorChain& chain);
  // An address temporary that stands for the memory of `type` at the chain's position.
  TVariable* ChainElement(SelectorChain& chain, TStructuredType* type);
  // The selectors "[i, j]", ".field" and "^"; each false after an error.
  bool SelectElements(SelectorChain& chain);
  bool SelectField(SelectorChain& chain);
  bool Dereference(SelectorChain& chain);
  // The operand where the chain ended: the variable, the value of a constant array's
  // element, a global's element named directly, or an address; null after an error.
  TVariable* ChainResult(SelectorChain& chain, const std::string& name);
  TVariable* ConstantArrayElement(SelectorChain& chain);
  TVariable* GlobalElement(SelectorChain& chain);
  // ".n" after a simple value (outside a designator): that bit's value; else the value.
  TVariable* ParseBitSelection(TVariable* value);

  TPascalCompiler& c_;
};
