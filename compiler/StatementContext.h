#pragma once
// Where the compiler stands inside the code it reads: the routine whose body it is in, the
// labels that break and continue go to, the byte a condition is read into, and how deeply
// the rules nest. The scopes below change one part of it for the time a rule runs and put
// it back however the rule ends (an error return included), so that no rule saves and
// restores a field by hand.
#include <string>
#include <vector>

class TFunction;
class TVariable;

struct TStatementContext {
  // The routine whose declarations or statements are being read (the unit's main routine
  // between routines).
  TFunction* Routine = nullptr;
  // Exit and continuation labels of the loops around the statement, innermost last.
  std::vector<std::string> BreakLabels;
  std::vector<std::string> ContinueLabels;
  // The hidden limits of the for loops around the statement: a loop inside them needs its own.
  std::vector<TVariable*> ForLimits;
  // The routines whose declarations enclose the routine being declared, outermost first
  // (the unit's main routine first of all).
  std::vector<TFunction*> EnclosingRoutines;
  // The byte temporary a statement's condition is read into (its operands are not typed by it).
  TVariable* Condition = nullptr;
  // A designator statement is being read: a selector after a simple value is no bit field.
  bool DesignatorMode = false;
  // Inside an asm block (its lines report the line before the current token).
  bool InAsmBlock = false;
  // Number of strings passed through text buffers in the statement being compiled.
  int TextBufferSlot = 0;

  // Depth of nested expressions, statements, types and constant data being read; a source
  // nested deeper than kMaxNesting is refused at the line (error 33 for expressions and
  // statements, 54 for declarations) instead of exhausting the stack.
  static constexpr int kMaxNesting = 200;
  int NestingDepth = 0;
  // Levels of NestingDepth that are types or constant data: a limit reached inside them (an
  // array bound's expression included) is reported as a declaration nested too deeply.
  int DeclarationDepth = 0;
  // Set once the limit was reached: the rules that unwind then add no follow-on errors.
  bool NestingExceeded = false;
  // Routines declared inside routines (EnclosingRoutines.size() levels): every level holds
  // the whole declaration chain of a block on the stack, so a source nesting them deeper
  // than kMaxRoutineNesting is refused at the first routine too deep (error 54, like any
  // other declaration nested too deeply).
  static constexpr size_t kMaxRoutineNesting = 64;

  // The state at the start of a compile; the routine is left as it is.
  void Reset() {
    TFunction* routine = Routine;
    *this = TStatementContext{};
    Routine = routine;
  }
};

// Makes `routine` the current one until the scope ends.
class TRoutineScope {
public:
  TRoutineScope(TStatementContext& context, TFunction* routine) : context_(context), saved_(context.Routine) {
    context_.Routine = routine;
  }
  ~TRoutineScope() { context_.Routine = saved_; }
  TRoutineScope(const TRoutineScope&) = delete;
  TRoutineScope& operator=(const TRoutineScope&) = delete;

private:
  TStatementContext& context_;
  TFunction* saved_;
};

// A routine declared inside the current one: the current routine encloses it until the
// scope ends.
class TEnclosingRoutineScope {
public:
  explicit TEnclosingRoutineScope(TStatementContext& context) : context_(context) {
    context_.EnclosingRoutines.push_back(context.Routine);
  }
  ~TEnclosingRoutineScope() {
    if (!context_.EnclosingRoutines.empty()) context_.EnclosingRoutines.pop_back();
  }
  TEnclosingRoutineScope(const TEnclosingRoutineScope&) = delete;
  TEnclosingRoutineScope& operator=(const TEnclosingRoutineScope&) = delete;

private:
  TStatementContext& context_;
};

// A loop's exit and continuation labels, for the break and continue statements inside it.
class TLoopScope {
public:
  TLoopScope(TStatementContext& context, const std::string& exit, const std::string& next) : context_(context) {
    context_.BreakLabels.push_back(exit);
    context_.ContinueLabels.push_back(next);
  }
  ~TLoopScope() {
    if (!context_.BreakLabels.empty()) context_.BreakLabels.pop_back();
    if (!context_.ContinueLabels.empty()) context_.ContinueLabels.pop_back();
  }
  TLoopScope(const TLoopScope&) = delete;
  TLoopScope& operator=(const TLoopScope&) = delete;

private:
  TStatementContext& context_;
};

// A for loop's hidden limit, held while the loop's body is read.
class TForLimitScope {
public:
  TForLimitScope(TStatementContext& context, TVariable* limit) : context_(context) {
    context_.ForLimits.push_back(limit);
  }
  ~TForLimitScope() {
    if (!context_.ForLimits.empty()) context_.ForLimits.pop_back();
  }
  TForLimitScope(const TForLimitScope&) = delete;
  TForLimitScope& operator=(const TForLimitScope&) = delete;

private:
  TStatementContext& context_;
};

// Sets one flag or pointer of the context until the scope ends (the condition byte, the
// designator mode, the asm block).
template <typename T>
class TContextValueScope {
public:
  TContextValueScope(T& field, T value) : field_(field), saved_(field) { field_ = value; }
  ~TContextValueScope() { field_ = saved_; }
  TContextValueScope(const TContextValueScope&) = delete;
  TContextValueScope& operator=(const TContextValueScope&) = delete;

private:
  T& field_;
  T saved_;
};
