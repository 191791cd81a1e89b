/*
 * Sets up the parts that one compile shares, binds each grammar class to them by reference, and
 * limits how deep recursive rules may nest.
 */
#include "GrammarRules.h"

#include "CompilerSettings.h"
#include "unQIR.h"

TCompileParts::TCompileParts(const TCompilerSettings& settings)
    : messages(settings, tokens, statement), qir(std::make_unique<TQIRmachine>()), operands(messages) {}

TCompileParts::~TCompileParts() = default;

TGrammarRules::TGrammarRules(TCompileParts& parts)
    : Tokens(parts.tokens),
      Messages(parts.messages),
      QIR(parts.qir),
      Operands(parts.operands),
      unit_(parts.symbols),
      Statement(parts.statement),
      CurrentRoutine(parts.statement.Routine) {}

bool TGrammarRules::EnterNesting(int code) {
  TStatementContext& s = Statement;
  // The level counts even when it is refused, because NestingScope's destructor takes one off
  // either way. NestingExceeded keeps the unwinding rules from repeating the error.
  if (++s.NestingDepth <= kMaxNesting) return true;
  if (!s.NestingExceeded) Error(s.DeclarationDepth > 0 ? ecNestedTooDeeply : code, CurPosition());
  s.NestingExceeded = true;
  return false;
}
