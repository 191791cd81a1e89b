#pragma once
// What every grammar class of the compiler works with: the tokens it reads, where its
// messages go, the intermediate code it emits with the operand descriptors, the unit's
// symbols, and where the rules stand (the current routine, the loops, the nesting). One
// compile owns these parts (TCompileParts); each grammar class (the compiler itself, the
// statement rules) reaches them through a TGrammarRules base, under the short names the
// rules are written with: Cur(), Advance(), Error(), QIR->, unit_, Statement.
#include <memory>
#include <string>

#include "CompileMessages.h"
#include "OperandTable.h"
#include "StatementContext.h"
#include "TokenCursor.h"
#include "UnitSymbols.h"
#include "unMessages.h"

class TFunction;
class TIntermObj;
class TQIRmachine;
class TToken;
class TVariable;
struct TCompilerSettings;

// The parts of one compile, owned together; the order is the order they are made in (and
// the reverse of the one they go in).
struct TCompileParts {
  explicit TCompileParts(const TCompilerSettings& settings);
  ~TCompileParts();
  TCompileParts(const TCompileParts&) = delete;
  TCompileParts& operator=(const TCompileParts&) = delete;

  TStatementContext statement;
  TUnitSymbols symbols;
  TTokenCursor tokens;
  TCompileMessages messages;
  std::unique_ptr<TQIRmachine> qir;
  TOperandTable operands;
};

class TGrammarRules {
public:
  // Errors counted so far (reported or not: from the 100th on nothing is reported).
  int Errors() const { return Messages.Count(); }

protected:
  explicit TGrammarRules(TCompileParts& parts);
  TGrammarRules(const TGrammarRules&) = delete;
  TGrammarRules& operator=(const TGrammarRules&) = delete;

  // Tokens (see TokenCursor.h): the current token is the one last consumed, the next one
  // follows it.
  const TToken& Cur() const { return Tokens.Cur(); }
  const TToken& Next() const { return Tokens.Next(); }
  const TToken& Next2() const { return Tokens.Next2(); }
  void Advance() { Tokens.Advance(); }
  bool AtEnd() const { return Tokens.AtEnd(); }
  TSourcePos CurPosition() const { return Tokens.CurPosition(); }
  bool NextIs(const char* lowerText) const { return Tokens.NextIs(lowerText); }
  bool NextIsReservedWord() const { return Tokens.NextIsReservedWord(); }

  // Messages (see CompileMessages.h).
  int Error(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {}) {
    return Messages.Error(code, position, a1, a2);
  }
  void Hint(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {}) {
    Messages.Hint(code, position, a1, a2);
  }
  void Warning(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {}) {
    Messages.Warning(code, position, a1, a2);
  }
  void ErrorInPlace(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {}) {
    Messages.ErrorInPlace(code, position, a1, a2);
  }
  bool Expect(const std::string& text) { return Messages.Expect(text); }

  // QIR operands (see OperandTable.h).
  TIntermObj* VariableOperand(TVariable* v) { return Operands.VariableOperand(v); }
  TIntermObj* RoutineOperand(TFunction* f) { return Operands.RoutineOperand(f); }
  TIntermObj* FindObject(const std::string& name) const { return Operands.FindObject(name); }
  // The descriptor of the memory an indirect operand stands for (its Parent is the address).
  TIntermObj* IndirectOperand(TVariable* v) { return Operands.IndirectOperand(v); }

  // Enters one level of nesting; false (after error 33, or 54 inside a declaration) when
  // that is too deep.
  static constexpr int kMaxNesting = TStatementContext::kMaxNesting;
  bool EnterNesting(int code = ecTooComplicated);
  // One level of nesting for a recursive rule, left however the rule ends. Ok() is false
  // (after the error) when the level is one too deep.
  class NestingScope {
  public:
    explicit NestingScope(TGrammarRules& c, int code = ecTooComplicated) : c_(c), declaration_(code == ecNestedTooDeeply) {
      if (declaration_) ++c_.Statement.DeclarationDepth;
      ok_ = c_.EnterNesting(code);
    }
    ~NestingScope() {
      --c_.Statement.NestingDepth;
      if (declaration_) --c_.Statement.DeclarationDepth;
    }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
    bool Ok() const { return ok_; }

  private:
    TGrammarRules& c_;
    bool declaration_;
    bool ok_ = false;
  };

  // The parts, lent by the compile.
  TTokenCursor& Tokens;
  TCompileMessages& Messages;
  std::unique_ptr<TQIRmachine>& QIR;
  TOperandTable& Operands;
  // The unit's routines, symbols, types, bit fields and built-in types.
  TUnitSymbols& unit_;
  // Where the rules stand (see StatementContext.h), and its current routine under the name
  // the rules know.
  TStatementContext& Statement;
  TFunction*& CurrentRoutine;
};
