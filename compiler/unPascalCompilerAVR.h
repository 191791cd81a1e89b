#pragma once
// The compiler object: compiles one source file, a program or a unit, into intermediate code
// and from there into the unit's compiled-unit file (".ulb") beside the source. It is a
// hand-written recursive-descent parser that emits QIR while it checks the program. Two
// objects of their own do the rest: the uses processing (TUnitUses, UnitUses.h) makes the
// used units available, and the end-of-unit pass (TEndOfUnitPass, EndOfUnitPass.h)
// optimizes, generates and writes the unit. FinishUnit, which runs that pass, is virtual:
// the tests look at the parser's QIR there.
//
// Driving one compile (the IDE's build and the uses processing both follow this order):
//   TCompilerSettings s;                          // see CompilerSettings.h
//   s.BuildAll = ...; s.SearchPaths = ...; s.Processor = ...; s.BackEnd = ...; ...
//   TPascalCompiler c(s);                         // Create
//   c.SetFileName(path);
//   c.SetSource(text, 1);
//   int result = c.Compile(isUnit);               // 0 on success
//
// The source files of this object: unPascalCompilerAVR.cpp (object, pipeline, messages,
// QIR operands), unCompilerUses.cpp (uses clause; also TUnitUses's code),
// unCompilerDecl.cpp (block sections, routine headers, symbol lookup), unCompilerTypes.cpp
// (type expressions, constant data, bit fields), unPascalCompilerAVR_Expr.cpp
// (expressions), _Stmt.cpp (statements, asm blocks), _Builtin.cpp (built-in routines,
// delays) and _Call.cpp (arguments, start-up code). Its parts: CompilerSettings.h (what a
// compile is set up with), StatementContext.h (where the rules stand), UnitSymbols.h (the
// unit's routines, symbols and types), UnitUses.h and EndOfUnitPass.h (above; the unit file
// and its records are UnitWriter.h's).
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BuiltIns.h"
#include "CompilerSettings.h"
#include "DeviceLayout.h"
#include "EndOfUnitPass.h"
#include "GrammarRules.h"
#include "StatementContext.h"
#include "DeclarationRules.h"
#include "ReferenceRules.h"
#include "StatementRules.h"
#include "UnitSymbols.h"
#include "unCompilerClasses.h"
#include "unMessages.h"

class TIntermObj;
class TPascalPreprocessor;
class TProcessor;
class TProjectInfo;
class TQIRmachine;
class TToken;
class TinstQIR;
class TULBFile;
class TUnitUses;
struct TUsesHistory;
class IBackEnd;

class TPascalCompiler : public TCompilerSettings, private TCompileParts, public TGrammarRules {
public:
  // The settings (TCompilerSettings) are the compiler's base: the caller may still set one
  // field after another. Settings() is the whole value, which nested compiles of used
  // units are made from.
  explicit TPascalCompiler(const TCompilerSettings& settings);
  TPascalCompiler();
  virtual ~TPascalCompiler();
  TPascalCompiler(const TPascalCompiler&) = delete;
  TPascalCompiler& operator=(const TPascalCompiler&) = delete;
  const TCompilerSettings& Settings() const { return *this; }

  // Stores the device name for the unit's device record.
  void SetDevice(const std::string& name);
  void SetFileName(const std::string& path);
  // Loads the source text (preprocessed when Preprocess is set and the unit is not the
  // device unit) and takes the source file's date stamp for the compiled file.
  void SetSource(const std::string& text, int firstLine);
  // Compiles the loaded source as a unit or a program; 0 on success.
  int Compile(bool isUnit);

  // ---------------------------------------------------------------------------------------
  // What a compile leaves for its callers.
  // Errors counted so far (TGrammarRules::Errors).
  // The unit's routines, symbols and types.
  const TUnitSymbols& UnitSymbols() const { return unit_; }
  // The intermediate code the rules emit (the optimizer rewrites it in FinishUnit); a
  // test's FinishUnit reads it.
  TQIRmachine& Intermediate() { return *QIR; }
  const TQIRmachine& Intermediate() const { return *QIR; }

protected:
  // Runs the end-of-unit pass (TEndOfUnitPass), which optimizes the unit's code, generates
  // it and writes the unit file. Tests override it to look at the QIR as the rules emitted it.
  virtual int FinishUnit();

private:
  // The grammar, the rules and their state are the compiler's own. Two parts read them:
  // the built-in routines' handlers (unPascalCompilerAVR_Builtin.cpp), and the tests'
  // lookups of what a compile declared (tests/support/CompilerTestAccess.h).
  struct Builtins;
  friend std::span<const BuiltinEntry> BuiltinTable();  // the table of those handlers
  friend struct TPascalCompilerTestAccess;
  friend class TStatementRules;  // reads the expressions, calls and lookups below
  friend class TDeclarationRules;  // reads constant expressions, lookups and settings
  friend class TReferenceRules;    // reads index expressions, temporaries and lookups

  // The routine whose declarations or statements are being read.
  TFunction* Routine() const { return Statement.Routine; }

  // The device's layout: the settings' one, else the symbol table's device constants.
  TDeviceLayout Layout() const { return DeviceLayoutOf(Settings()); }
  // True when the layout's RAMEND is 0: a chip without data memory.
  bool DeviceHasNoRam() const;
  // The most elements a constant array may have (its values are held in memory).
  static constexpr int kMaxConstantElements = 65536;

  // ---------------------------------------------------------------------------------------
  // Messages: Error, Hint, Warning, ErrorInPlace and Expect are TGrammarRules's.
  // Reports "Compiling " and the file name through OnProgress; a cancel sets the error count
  // to 101.
  void NotifyUnitProgress();

  // ---------------------------------------------------------------------------------------
  // Grammar rules of the declarations and the pipeline; each answers 0 on success.
  int ParseProgramHeader();
  int ParseUnitHeader();
  // The word, a name and ";", after any leading comments and switches.
  int ParseHeader(const char* word);
  int ParseUsesClause();
  int ProcessUses();
  int ParseBlock();
  int ParseLabelSection();
  int ParseConstSection();
  int ParseTypeSection();
  int ParseVarSection();
  int ParseRoutineSections();
  int ParseBlockBody();
  int ParseImplementation();
  int ParseRoutineDeclaration();
  // A routine's parameter list and result type, up to the ";" after them.
  int ParseRoutineHeading(TFunction* routine, bool isFunction);
  // What follows a routine's heading: "org", then "forward" (left for the caller) or the
  // routine's block.
  int ParseRoutineRest(TFunction* routine);
  // The body of a routine declared "forward" (the current token is its name): its heading,
  // when it gives one, must agree with the forward one.
  int ParseForwardBody(TFunction* routine, bool isFunction);
  // The routine of that name declared "forward" whose body has not come yet, or null.
  TFunction* PendingForward(const std::string& name) const;

  // Declaration helpers.
  // A section: runs `next`, then, while the next token is `keyword`, the declarations, the
  // ";" after them and `next` again. Const and var declarations may have taken that ";".
  int ParseSection(const char* keyword, int (TDeclarationRules::*declarations)(), int (TPascalCompiler::*next)(),
                   bool mayTakeSemicolon);
  // Consumes the ";" that ends a const or var section, unless the declarations took it.
  void EndDeclarations();
  int ParseRoutineDeclarationList();
  int ParseParameterList();
  int ParseParameterGroup();
  // The arguments and the call of a declared routine (the next token is its name).
  TVariable* ParseCallArguments(TFunction* routine);
  // A literal number token (decimal, "%" binary, "$" or "0x" hexadecimal) as a constant.
  TVariable* NewNumberConstant();
  // A new compiler temporary of the given type (byte when none).
  TVariable* NewTemporary(TStructuredType* type = nullptr);

  // Symbol lookup.
  TVariable* FindVariable(const std::string& name);
  TFunction* FindRoutineAny(const std::string& name);
  // True when a parameter or local of the routine being read (not the unit's main routine)
  // has that name: inside its routine it hides a routine or built-in of the same name, as
  // it hides a global.
  bool NamesOwnVariable(const std::string& name) const;
  // True when `name` is a variable or constant in scope: the routine's own, the unit's, or a
  // used unit's. A declared name hides the built-in routine of the same name, as it would
  // otherwise be unusable ("Expected '('" at every use).
  bool NameHidesBuiltin(const std::string& name) const;
  // The variable of another routine that `name` would name in the routine being read, when
  // that routine has none of its own: a parameter or local of a routine around it, or a local
  // of the main routine (declared after the first routine). The routine cannot reach their
  // frames; their constants it can use.
  TVariable* OtherRoutinesLocal(const std::string& name) const;
  // A routine of this unit that a declaration of the main routine's scope would clash with
  // (error 14 reported at `position`): a name there is either a routine or a variable.
  bool ClashesWithRoutine(const std::string& name, TSourcePos position);

  // ---------------------------------------------------------------------------------------
  // Types and constant data.
  // The type of that name, the unit's or the symbol table's (see TUnitSymbols::FindType).
  TStructuredType* FindType(const std::string& name) const;
  // The declarations of labels, constants, types and variables, type expressions and
  // constant data are TDeclarationRules's (DeclarationRules.h).

  // ---------------------------------------------------------------------------------------
  // Uses processing (the uses_ object's, see UnitUses.h): this compile hands it the nested
  // compile of a used unit that must be compiled again.
  bool CompileUsedUnit(const std::string& source, TUsesHistory& history);

  // ---------------------------------------------------------------------------------------
  // Expression and statement rules.
  TVariable* ParseExpression(TVariable* context);
  TVariable* ParseRelation(TVariable* context);
  TVariable* NewLiteralConstant(const std::string& value);
  TVariable* NewZeroConstant();
  TFunction* FindRoutine(const std::string& name);
  TVariable* ResultVariable(TFunction* routine);
  bool IsBuiltinRoutine(const std::string& name);
  void RegisterBuiltinRoutines();
  void EmitAsmLine(const std::string& line, int flag);
  void EmitStartupCode();
  // A new label: the unit's name, "_L_" and a counter.
  std::string NewLabel();
  void PassArgument(TVariable* param, TVariable* argument);
  // Whether a constant value text fits a type.
  bool InTypeRange(const std::string& value, const TStructuredType* type) const;

  // Called for every call instruction the code generator emits.
  void CallEmitted(const std::string& callerAsmName, const std::string& calleeAsmName);
  // Adds the routine of that assembler-level name to the main routine's callees.
  void AddCallee(const std::string& asmName);
  TFunction* FindRoutineByAsmName(const std::string& name);
  TVariable* FindVariableByAsmName(const std::string& name);

  // =======================================================================================
  // Expressions, statements, built-in routines, delay loops, start-up code and calls
  // (unPascalCompilerAVR_Expr.cpp, _Stmt.cpp, _Builtin.cpp, _Call.cpp).
  //
  // An operand is a TVariable: a declared symbol, a literal constant or a temporary. Its
  // Constness says where the value is: vcVariable in data memory or a register, vcConstant
  // known now (its Value text), vcProgramMemory in program memory. PassMode 1 marks an
  // indirect operand: the operand holds an address and stands for the memory there (a
  // by-reference parameter, or a temporary that a selector chain computed).

  // Precedence levels; each answers the operand that holds the value, or null after an error.
  TVariable* ParseSimpleExpression(TVariable* context);
  TVariable* ParseTerm(TVariable* context);
  TVariable* ParseUnary(TVariable* context);
  TVariable* ParseFactor(TVariable* context);
  // A variable reference and its selectors are TReferenceRules's (ReferenceRules.h).

  // Operand helpers (what an operand is: IsStructured, IsReal, WidthTagOf... in
  // OperandTable.h).
  // The type of a binary operation's result: the widest of the operands and the context.
  TStructuredType* BinaryResultType(TVariable* left, TVariable* right, TVariable* context) const;
  // A new temporary whose descriptor exists at once.
  TVariable* NewTypedTemporary(TStructuredType* type);
  // A temporary that holds an address: a word for data memory, a longint marked as a
  // pointer into program memory otherwise; it stands for memory of type `target`.
  TVariable* NewAddressTemporary(TStructuredType* target, bool programMemory);
  // Loads an indirect operand into a new temporary of its type; other operands as they are.
  TVariable* LoadIndirect(TVariable* v);
  // The address of an operand (error 4 for a temporary); null after an error.
  TVariable* AddressOf(TVariable* v);
  // Converts an operand to real or from real (type cast, warning 9).
  TVariable* ConvertOperand(TVariable* v, TStructuredType* target, bool warnForZero);
  // Moves an operand into a temporary of a wider type (nothing for constants or wide ones).
  TVariable* WidenOperand(TVariable* v, TStructuredType* type);
  void PromoteOperands(TVariable*& left, TVariable*& right, TVariable* context);
  // The one integer type both sides of a comparison are read in (none for reals and
  // pointers), and the widening of both sides into it; answers the comparison's width tag.
  TStructuredType* ComparisonType(const TVariable* left, const TVariable* right);
  int CompareInOneType(TVariable*& left, TVariable*& right);
  // Folds `op` over two constants; null (after error 41 or 5) when it cannot.
  TVariable* FoldConstants(const std::string& op, TVariable* left, TVariable* right);
  // A constant of a type and value text, shared by name like every literal.
  TVariable* NewTypedConstant(const std::string& value, TStructuredType* type);
  // A string constant of the text, of a new array-of-char type (room for the final 0).
  TVariable* NewStringConstant(const std::string& text);
  // The value of one bit (0 or 1) of a variable.
  TVariable* ReadBit(TVariable* v, TVariable* bit);
  // setbit/clearbit: stores the variable with one bit set or cleared; answers the variable.
  TVariable* ChangeBit(TVariable* v, TVariable* bit, bool set);
  // Emits a three-operand operation of a QIR operator with its width tag.
  TinstQIR* EmitOperation(int op, TVariable* dest, TVariable* a, TVariable* b, int widthTag);
  // Adds a global to the current routine's referenced globals (by source name, once).
  void ReferenceGlobal(TVariable* v);
  // Signed type that holds the negation of a value of this type.
  TStructuredType* SignedTypeFor(const TStructuredType* t, const TStructuredType* context) const;
  // Emits a block copy (see docs/qir-block-copy.md).
  void EmitBlockCopy(TVariable* target, TVariable* value, int count, int widthTag);

  // A variable reference that is to be written (no bit selection); null after an error.
  TVariable* ParseTargetReference();
  // False after error 25 when the operand is a constant, which cannot be written.
  bool CheckAssignable(TVariable* v);

  // The statement rules are TStatementRules's (StatementRules.h); the store of a value is
  // shared with the built-in routines and the calls.
  void StoreValue(TVariable* target, TVariable* value);
  // The shared buffer through which constant strings reach array parameters, grown to
  // `size` bytes; `slot` tells apart the strings of one statement.
  TVariable* LocalTextBuffer(int size, int slot);

  // Built-in routines.
  TVariable* CallBuiltin(TVariable* context);
  // The delay loop for a number of cycles (nothing for 0 or fewer).
  void EmitDelay(int64_t cycles);

  // Calls: the argument of one parameter, evaluated completely before any argument is
  // stored (so that calls, program-memory reads and block copies inside an argument cannot
  // disturb the argument pointer); PassArgument then only stores it.
  TVariable* PrepareArgument(TVariable* param, TVariable* argument);
  // Clears the state above at the start of a compile.
  void ResetStatementState();
  // =======================================================================================

  // Token helpers (Cur, Next, Advance...) are TGrammarRules's.

  // Reading a stretch of tokens again (a comparison's side, read once more in another
  // type): Reread(mark) shows the tokens from the mark on again (TTokenCursor's replay), and
  // drops the code emitted and the hints and warnings given since the mark (held back while
  // a mark is held, TCompileMessages's hold).
  struct RereadMark {
    std::size_t Window = 0;
    int Instructions = 0;
    int Errors = 0;
    std::size_t Messages = 0;
    int TextBufferSlot = 0;
  };
  RereadMark MarkForReread();
  void Reread(const RereadMark& mark);
  // Sends the held messages when the last mark goes and `send` is set (not while an
  // exception unwinds the rules: the internal fault's report sends them first).
  void ReleaseRereadMark(bool send);
  // A mark held while the scope lasts.
  class RereadScope {
  public:
    explicit RereadScope(TPascalCompiler& c) : c_(c), mark_(c.MarkForReread()) {}
    ~RereadScope() { c_.ReleaseRereadMark(std::uncaught_exceptions() == 0); }
    RereadScope(const RereadScope&) = delete;
    RereadScope& operator=(const RereadScope&) = delete;
    const RereadMark& Mark() const { return mark_; }
    // No error was counted since the mark: what was read may be read again.
    bool Clean() const { return c_.Errors() == mark_.Errors; }
    void Reread() { c_.Reread(mark_); }

  private:
    TPascalCompiler& c_;
    RereadMark mark_;
  };
  // Whether the code emitted since the mark computed `v` with an arithmetic or logic
  // operation (a value that another type would give otherwise).
  bool ComputedSince(const RereadMark& mark, TVariable* v);
  // Whether an operation `op` was emitted since the mark.
  bool EmittedSince(const RereadMark& mark, int op);
  // The types the two sides of the comparison that starts at a text offset were read in
  // (none: in their own types), kept for the comparisons read again inside an outer one.
  std::map<int, std::pair<TStructuredType*, TStructuredType*>> comparisonSides_;
  TVariable* ParseComparisonSide(TStructuredType* type);
  // The context a comparison's side is read in by its own types: a byte, which gives the
  // byte built-ins (lo, swap) their result type and which a promotion takes as no context
  // (an integer side of a real comparison becomes real).
  std::unique_ptr<TVariable> comparisonSide_;
  bool TakeRelationalOperator(std::string& op, TSourcePos& position);

  // Clears the lists of the last compile and creates the built-in types.
  void ResetCompile();
  // Answers the source file name without folder.
  std::string SourceFileName() const;

  // An internal fault that ended the compile, reported once as an internal error (the
  // exception being handled gives its text) at the position of the stage it happened in.
  void ReportInternalFault();

  // ---------------------------------------------------------------------------------------
  // State of a compile.
  std::string SourcePath;
  std::string UnitName;  // file name without folder and extension, lower case
  bool IsUnit = false;
  bool ClockDependent = false;
  TFunction* MainRoutine = nullptr;
  // Where the rules stand (TGrammarRules's Statement): two of its fields under the names the
  // expression rules know.
  TVariable*& ConditionContext = Statement.Condition;
  bool& DesignatorMode = Statement.DesignatorMode;
  // The tokens, the messages, the QIR and its operand descriptors, the unit's symbols are
  // TCompileParts's, reached through TGrammarRules.
  std::unique_ptr<TPascalPreprocessor> Preprocessor;
  // The statement rules, which read statements with these parts.
  TStatementRules StatementRules;
  // The declaration rules (labels, constants, types, variables).
  TDeclarationRules DeclarationRules;
  // The rules of a variable reference and its selectors.
  TReferenceRules ReferenceRules;

  // Bookkeeping of the rules.
  int SourceLength = 0;
  bool AtGlobalLevel = true;
  bool InImplementation = false;
  int TempCounter = 0;
  TVariablesList Literals;
  // Routines declared "forward" whose body has not come yet; a routine whose body never
  // comes is an error at the end of the unit.
  std::vector<TFunction*> ForwardRoutines;
  // The headings that bodies of forward routines repeated, kept for the literals they own.
  std::vector<std::unique_ptr<TFunction>> ForwardHeadings;
  std::vector<std::string> UsedUnits;       // names written as uses records
  std::vector<std::string> DirectUses;      // file names of the units called directly
  std::vector<std::string> BuiltinRoutines;  // names of the built-in routines
  // Date stamp of the source (DOS date-time), taken by SetSource.
  int32_t SourceDate = 0;
  // Number of the next generated label.
  int LabelCounter = 0;

  std::unique_ptr<TUnitUses> uses_;
  std::unique_ptr<TEndOfUnitPass> finish_;
};
