#pragma once
// The statement rules: the dispatcher that tells one statement from another, assignments to
// a variable or one of its bits, the control statements (if, while, repeat, for, case,
// break, continue) with the labels they generate, statement labels and exit, and inline asm
// blocks. Each reads its tokens and emits its QIR through the compile's parts
// (TGrammarRules); the code is in unPascalCompilerAVR_Stmt.cpp.
//
// The expressions a statement reads, the store of a value, calls, built-in routines and the
// symbol lookup are still the compiler's: the rules reach them through the compiler they
// belong to (c_).
#include <string>

#include "GrammarRules.h"

class TPascalCompiler;
class TStructuredType;
class TVariable;

class TStatementRules : public TGrammarRules {
public:
  TStatementRules(TCompileParts& parts, TPascalCompiler& compiler);

  // Each answers the number of failures (0 when none).
  int ParseStatement();
  // Statements separated by ";" (and statement labels), up to the word that ends them.
  int ParseStatementList();

private:
  int ParseDesignator();
  int ParseIf();
  int ParseWhile();
  int ParseRepeat();
  int ParseFor();
  // The hidden local that holds a for loop's limit for the current routine, in the control
  // variable's type.
  TVariable* ForLimitVariable(const TVariable* control, TStructuredType* type);
  int ParseCase();
  int ParseCaseBranches(TVariable* selector);
  int ParseBreak();
  int ParseContinue();
  int ParseAsmBlock();
  // One line of an asm block; errors are reported at `position` (the current token's when -1).
  void CompileAsmLine(const std::string& line, TSourcePos position = -1);
  // A condition: a comparison or value read into a byte temporary.
  TVariable* ParseCondition();

  TPascalCompiler& c_;
};
