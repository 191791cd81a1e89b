// Declarations of TPascalCompiler: the chain of block sections (labels, constants, types,
// variables, routines, "implementation" and the block body), routine headers with their
// parameter lists and "org", the call of a declared routine, literal numbers, storage sizes
// and the symbol lookup that every other rule uses.
#include <algorithm>

#include "NumberText.h"
#include "Paths.h"
#include "OperatorWords.h"
#include "RegisterVariables.h"
#include "unIntermObj.h"
#include "SymbolUtils.h"
#include "DeclarationRules.h"
#include "unPascalCompilerAVR.h"
#include "unPascalParser.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unULBFile.h"

namespace {

// A declaration section stops early once this many errors were counted, so that a source
// full of garbage does not produce a message for every token.
constexpr int kMaxDeclarationErrors = 20;

// Compares the file names alone, ignoring folder and case, so "src/Main.pas" and "lib/main.pas"
// count as one file. ParseConstDeclarations uses it to choose between an error and a mere warning
// when a constant's name is already taken.
bool SameFile(const std::string& a, const std::string& b) {
  return platform::SameText(platform::ExtractFileName(a), platform::ExtractFileName(b));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The block chain: every section parser first runs the next one, then loops on its keyword.

int TPascalCompiler::ParseBlock() {
  // Entering at the label section is enough: ParseSection calls down through const, type and var
  // to ParseRoutineSections before it looks at its own keyword, so a routine's body is reached
  // from the deepest level of the chain.
  return ParseLabelSection();
}

// Running `next` before the loop and again after every section lets sections come in any order and
// repeat. For "var a: byte; const c = 1; var b: byte;" the const level first lets the var level
// read a, finds "const" and reads c, then calls down again for b. The result adds up what the
// parts report; 0 means none of them failed.
int TPascalCompiler::ParseSection(const char* keyword, int (TDeclarationRules::*declarations)(),
                                  int (TPascalCompiler::*next)(), bool mayTakeSemicolon) {
  int result = (this->*next)();
  while (NextIs(keyword)) {
    result += (DeclarationRules.*declarations)();
    // These declaration loops step over a ";" when an identifier or a directive follows it, so the
    // closing ";" may be the current token already. EndDeclarations handles both cases; the plain
    // Advance and Expect below would ask for a second one.
    if (mayTakeSemicolon) {
      EndDeclarations();
    } else {
      Advance();
      Expect(";");
    }
    result += (this->*next)();
  }
  return result;
}

// ParseLabelList stops on the last label with the ";" still ahead, hence false for
// `mayTakeSemicolon`.
int TPascalCompiler::ParseLabelSection() {
  return ParseSection("label", &TDeclarationRules::ParseLabelList, &TPascalCompiler::ParseConstSection, false);
}

int TPascalCompiler::ParseConstSection() {
  return ParseSection("const", &TDeclarationRules::ParseConstDeclarations, &TPascalCompiler::ParseTypeSection, true);
}

// One run of ParseTypeDeclarations reads one declaration and leaves its ";" to ParseSection, so
// the flag is false here, unlike for const and var.
int TPascalCompiler::ParseTypeSection() {
  return ParseSection("type", &TDeclarationRules::ParseTypeDeclarations, &TPascalCompiler::ParseVarSection, false);
}

int TPascalCompiler::ParseVarSection() {
  return ParseSection("var", &TDeclarationRules::ParseVarDeclarations, &TPascalCompiler::ParseRoutineSections, true);
}

// The body is tried first because a block without routines goes straight to "begin" or "end". When
// "procedure" or "function" comes next, ParseBlockBody takes nothing but an "implementation" or
// "org" before it, and the loop reads the routines. Inside a routine the same code reads the
// nested ones, then that routine's own body.
int TPascalCompiler::ParseRoutineSections() {
  int result = ParseBlockBody();
  if (IsUnit && NextIs("end")) {
    Advance();
    return result;
  }
  // ParseRoutineDeclarationList reads a whole run of routines and stops before the ";" that closes
  // the last one, which is taken here. CurrentRoutine is by then the surrounding routine again,
  // and the test below depends on that to tell a unit's own level from a nested one.
  while (NextIs("procedure") || NextIs("function")) {
    result += ParseRoutineDeclarationList();
    Advance();
    Expect(";");
    // A unit's routines end with the unit; those declared inside a routine, with its body.
    if (IsUnit && CurrentRoutine == MainRoutine) {
      Advance();
      Expect("end");
      // Every routine of a unit can be reached by its users: the call graph starts at all
      // of them. A routine is not its own callee.
      for (const auto& f : *unit_.Routines)
        if (f.get() != CurrentRoutine) CurrentRoutine->AddCallee(f.get());
    } else {
      result = ParseBlockBody();
    }
  }
  return result;
}

// The flag is set here and stays set for the declarations that follow: constants and variables
// copy it into FrameOrPrivate, types into Private. FindVariable later passes over a used unit's
// globals marked this way when it tries the "_" name.
int TPascalCompiler::ParseImplementation() {
  if (NextIs("implementation")) {
    Advance();
    InImplementation = true;
  }
  return 0;
}

// Handles what may stand before a body ("implementation", then "org") and the body itself. A block
// with "end" but no "begin" just has its "end" consumed; with neither word ahead nothing is taken,
// so calling it early, as ParseRoutineSections does, is harmless. Errors counted along the way add
// 1 to the result, however many there were.
int TPascalCompiler::ParseBlockBody() {
  int result = ParseImplementation();
  const int errors = Errors();
  // This "org" belongs to the main routine and takes a literal number, decimal or hex. The "org"
  // after a routine's heading is read by ParseRoutineRest, which accepts a constant expression.
  if (NextIs("org")) {
    Advance();
    Advance();
    std::optional<int64_t> address;
    if (Cur().Kind == tokNumber || Cur().Kind == tokHex) address = platform::TextToInt(Cur().Text);
    if (address && MainRoutine)
      MainRoutine->SetOrg(static_cast<int>(*address));
    else
      Error(ecExpected, CurPosition(), "decimal constant", Cur().Text);
    Advance();
    Expect(";");
  }
  if (NextIs("begin")) {
    TFunction* routine = CurrentRoutine;
    QIR->EmitRoutineBegin(RoutineOperand(routine));
    Advance();
    if (routine == MainRoutine) MainRoutine->Position = CurPosition();
    Expect("begin");
    routine->BeginPosition = CurPosition();
    // The exit label must exist before the statements are parsed, so that they can refer to it. It
    // is emitted after them but before the result is copied, which means that a jump to it still
    // returns the routine's result.
    routine->ExitLabel = NewLabel();
    // A unit's main routine is named after the unit with "_main" added, so the test for "main"
    // keeps the startup code to programs.
    if (Processor && routine == MainRoutine && routine->Name == "main") EmitStartupCode();
    result += StatementRules.ParseStatementList();
    // Done after the statement list, so that names added to UsedGlobals while it was parsed are
    // included. Names that no longer resolve are skipped, and a name already listed in another
    // letter case is not added twice.
    if (TIntermObj* rd = FindObject(routine->AsmName)) {
      for (const std::string& name : routine->UsedGlobals) {
        TVariable* g = FindVariable(name);
        if (!g) continue;
        const bool listed = std::any_of(rd->ReferencedGlobals.begin(), rd->ReferencedGlobals.end(),
                                        [&](const auto& p) { return platform::SameText(p.first, name); });
        if (!listed) rd->ReferencedGlobals.emplace_back(name, VariableOperand(g));
      }
    }
    QIR->EmitLabel(routine->ExitLabel);
    // A function's result is moved from its own variable into a fresh temporary marked
    // skCallResult, and that temporary is returned. A procedure has no ResultVar and skips this
    // step.
    if (routine->ResultVar) {
      TVariable* copy = NewTemporary(routine->ResultType);
      TIntermObj* cd = VariableOperand(copy);
      if (cd) cd->ScopeClass = skCallResult;
      QIR->EmitMove(cd, VariableOperand(routine->ResultVar));
      QIR->EmitReturn(cd);
    }
    Advance();
    Expect("end");
    QIR->EmitRoutineEnd(RoutineOperand(routine));
    routine->EndPosition = CurPosition();
    // The body is done, so code after it counts as the main routine's. For a nested routine this
    // is not the last word: the TRoutineScope in ParseRoutineDeclaration puts the surrounding
    // routine back.
    CurrentRoutine = MainRoutine;
  } else if (NextIs("end")) {
    Advance();
  }
  return result + (Errors() != errors ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Labels, constants, types, variables

TVariable* TDeclarationRules::ParseConstantValue(TVariable* context) {
  // The error count is compared rather than just the pointer, since an expression may report an
  // error and still yield a variable. When ParseExpression fails silently or gives something not
  // constant, the error is raised here. Callers can therefore stop on nullptr without a message of
  // their own.
  const int before = Errors();
  TVariable* expr = c_.ParseExpression(context);
  if (Errors() != before) return nullptr;
  if (!expr || expr->Constness != vcConstant) {
    Error(ecExpected, CurPosition(), "constant expression", "complex expression");
    return nullptr;
  }
  return expr;
}

void TPascalCompiler::EndDeclarations() {
  // The declarations consume the ";" after their last one only when another declaration
  // seemed to follow; a compiler switch between two sections ("{$R+}") can make it look so.
  if (Cur().LowerText == ";" && !NextIs(";")) return;
  Advance();
  Expect(";");
}

// Names are kept in lower case because the duplicate check compares them exactly: "label Again,
// AGAIN;" stores "again" once. The list goes to CurrentRoutine, so labels belong to the routine
// whose block declares them.
int TDeclarationRules::ParseLabelList() {
  const int errors = Errors();
  Advance();  // "label"
  for (;;) {
    Advance();
    if (Cur().Kind != tokIdentifier) {
      Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
      break;
    }
    const std::string name = Cur().LowerText;
    if (std::find(CurrentRoutine->Labels.begin(), CurrentRoutine->Labels.end(), name) ==
        CurrentRoutine->Labels.end())
      CurrentRoutine->Labels.push_back(name);
    if (!NextIs(",") || AtEnd()) break;
    Advance();
  }
  return Errors() != errors ? 1 : 0;
}

// Reads declarations until a reserved word comes next. Each problem leaves the loop by `break`,
// and the final comparison of error counts turns it into the return value 1. A symbol is created
// only after its type and, for a simple type, its value are known; array values are read
// afterwards, straight into the symbol.
int TDeclarationRules::ParseConstDeclarations() {
  const int errors = Errors();
  Advance();  // "const"
  while (!NextIsReservedWord() && !AtEnd()) {
    Advance();
    if (Cur().Kind != tokIdentifier) {
      Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
      break;
    }
    const std::string name = Cur().Text;
    const TSourcePos position = CurPosition();
    // A name from this source file is refused, but one from another file may be redeclared with a
    // warning. The new constant then wins, because FindVariable searches the current and the main
    // routine before it asks the processor's index.
    if (TVariable* existing = c_.FindVariable(name)) {
      if (SameFile(existing->FileName, c_.SourcePath)) {
        Error(ecAlreadyDeclared, position, name, platform::ExtractFileName(existing->FileName));
        break;
      }
      Warning(hcOverridesDeclaration, position, name, existing->FileName);
    }
    if (c_.ClashesWithRoutine(name, position)) break;
    Advance();
    TStructuredType* type = nullptr;
    std::string value;
    bool haveValue = false;
    const int before = Errors();
    if (Cur().LowerText != ":") {
      // An untyped constant: its value decides the type.
      if (Expect("=")) break;
      TVariable* expr = ParseConstantValue(nullptr);
      if (!expr) break;
      value = expr->Value;
      haveValue = true;
      // When the expression carries no type, the type is chosen from the value's text.
      type = expr->VarType ? expr->VarType : unit_.LiteralType(value);
      if (!type) {
        Error(ecExpected, position, "constant expression", value);
        break;
      }
    } else {
      type = ParseType();
      if (!type) {
        if (Errors() == before) Error(ecUnknownTypeQuoted, CurPosition(), Cur().Text);
        break;
      }
      // Only a simple type has its value read here. An array type goes on without one: `haveValue`
      // stays false, and its "=" and element list are read further down, once the symbol exists to
      // receive them.
      if (type->Kind == tkSimple) {
        Advance();
        if (Expect("=")) break;
        TVariable* expr = ParseConstantValue(nullptr);
        if (!expr) break;
        value = expr->Value;
        haveValue = true;
        if (!c_.InTypeRange(value, type)) {
          Error(ecArgumentOutOfRange, CurPosition(), "\"" + value + "\"");
          break;
        }
      }
    }

    if (type->Kind != tkRecord) {
      auto sym = std::make_unique<TVariable>();
      TVariable* v = sym.get();
      v->SetOwner(CurrentRoutine);
      // A simple constant is a value known to the compiler; other kinds are data and are marked as
      // lying in program memory. The scope below follows suit: a pointer constant is global even
      // when a routine declares it.
      v->SetConstness(type->Kind == tkSimple ? vcConstant : vcProgramMemory);
      v->FrameOrPrivate = c_.InImplementation;
      v->SetScope(type->Kind == tkPointer || c_.AtGlobalLevel ? vsGlobal : vsLocal);
      v->Name = name;
      v->AsmName = platform::LowerCase(name);
      v->Position = position;
      v->SetType(type);
      v->Value = value;
      unit_.Symbols->Add(std::move(sym));
      CurrentRoutine->Variables.push_back(v);
      if (type->Kind == tkArray) {
        if (!c_.AtGlobalLevel) {
          // The error skips to the declaration's end: its values are not read again.
          Error(ecConstantArrayNotGlobal, position);
          break;
        }
        if (haveValue) {
          // A string: its character codes and the terminating 0.
          v->ArrayValues.clear();
          // The loop variable is unsigned so that codes above 127 stay positive. The value AB
          // gives 65, 66, 0, one element more than the text has characters.
          for (unsigned char c : value) v->ArrayValues.push_back(c);
          v->ArrayValues.push_back(0);
        } else {
          // ElementCount multiplies all array levels: array[0..1] of array[0..2] gives 2 * 3 = 6.
          // The range check comes before the allocation, so a huge bound is reported instead of
          // reserving memory for it. The zeros are then replaced by ParseConstArrayValues,
          // starting at index 0.
          const int count = v->ElementCount();
          if (count < 1 || count > c_.kMaxConstantElements) {
            Error(ecArgumentOutOfRange, position, "\"" + std::to_string(count) + "\"");
            break;
          }
          v->ArrayValues.assign(static_cast<std::size_t>(count), 0.0);
          Advance();
          if (Expect("=")) break;
          std::size_t index = 0;
          if (ParseConstArrayValues(type, v, index) != 0) break;
        }
      }
    }
    if (Errors() != before) break;
    // The ";" is taken only when another declaration seems to follow. Otherwise it stays ahead for
    // EndDeclarations.
    if (NextIs(";") && (Next2().Kind == tokIdentifier || Next2().Kind == tokDirective)) {
      Advance();
      continue;
    }
    break;
  }
  return Errors() != errors ? 1 : 0;
}

// Looks at the word after "=" to choose the path: a record, a bit field, an alias of a known type,
// or a type expression left to ParseType. "string" is kept out of the alias path and always goes
// to ParseType.
int TDeclarationRules::ParseTypeDeclarations() {
  const int errors = Errors();
  Advance();  // "type"
  Advance();
  if (Cur().Kind != tokIdentifier) {
    Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
    return 1;
  }
  const std::string name = Cur().Text;
  const TSourcePos position = CurPosition();
  Advance();
  if (Expect("=")) return 1;
  const std::string word = Next().LowerText;
  if (word == "record") {
    Advance();
    return ParseRecordTypeDeclaration(name, position);
  }
  if (word == "bitfield") {
    Advance();
    return ParseBitField(name);
  }
  if (word != "string" && c_.FindType(Next().Text)) {
    unit_.AddAlias(name, Next().Text, c_.InImplementation, position);
    Advance();
    return Errors() != errors ? 1 : 0;
  }
  // Remembering the count separates types that ParseType creates from those that were there
  // before. Only an entry added since then and identical to the result is renamed; element types
  // created on the way keep their names, and so does an existing type that ParseType merely
  // returned.
  const std::size_t count = unit_.Types->Count();
  TStructuredType* t = ParseType();
  if (!t) {
    if (Errors() == errors) Error(ecUnknownTypeQuoted, CurPosition(), Cur().Text);
    return 1;
  }
  // A type the expression created takes the declared name.
  for (std::size_t i = count; i < unit_.Types->Count(); ++i)
    if (unit_.Types->TypeAt(i) == t) {
      // Rename updates the container's key and its name index together. Changing only t->Name
      // would leave lookups by the declared name without a result.
      unit_.Types->Rename(i, name);
      t->Name = name;
      t->QualifiedName = name;
      t->Named = true;
      t->Private = c_.InImplementation;
      t->Position = position;
      break;
    }
  return Errors() != errors ? 1 : 0;
}

int TDeclarationRules::ParseRecordTypeDeclaration(const std::string& name, TSourcePos position) {
  const int errors = Errors();
  auto type = std::make_unique<TStructuredType>();
  // The file name comes before the name, because QualifiedName is built from the unit name that
  // SetFileName derives.
  type->SetFileName(c_.SourcePath);
  type->SetName(name);
  type->Kind = tkRecord;
  type->Private = c_.InImplementation;
  type->Position = position;
  TStructuredType* t = unit_.Types->Add(name, std::move(type));
  ParseRecordFields(t, name, position);
  return Errors() != errors ? 1 : 0;
}

// Each round reads a group of names, a ":" and one type, then walks backwards giving that type to
// the fields that have none. For "a, b: byte; c: word" the second walk sets c and stops at b,
// which is typed already. A record must therefore not hold an untyped field from an earlier group.
// An empty `selfName` switches off the test for a record containing itself.
int TDeclarationRules::ParseRecordFields(TStructuredType* record, const std::string& selfName, TSourcePos position) {
  const int errors = Errors();
  while (!NextIs("end") && !AtEnd() && Errors() == errors) {
    for (;;) {
      DeclareField(record->Fields);
      if (!NextIs(",") || AtEnd()) break;
      Advance();
    }
    if (Errors() != errors) break;
    Advance();
    if (Expect(":")) break;
    if (!selfName.empty() && platform::SameText(Next().Text, selfName)) {
      Error(ecRecursiveType, CurPosition());
      break;
    }
    TStructuredType* ft = ParseType();
    if (!ft) {
      if (Errors() == errors) Error(ecUnknownTypeQuoted, CurPosition(), Cur().Text);
      break;
    }
    // The group's fields are the last ones, still without a type.
    for (std::size_t i = record->Fields.Count(); i-- > 0 && !record->Fields[i]->VarType;)
      record->Fields[i]->SetType(ft);
    Advance();
    if (Expect(";")) break;
  }
  // Too deep: the enclosing records would each miss their "end" as well.
  if (Statement.NestingExceeded) return 1;
  Advance();
  Expect("end");
  if (record->Fields.Count() == 0) Error(ecEmptyRecord, position);
  // The depth is checked only for a record read without errors, when all its fields have their
  // types.
  if (Errors() == errors) RefuseDeepType(record, position);
  return Errors() != errors ? 1 : 0;
}

// Each round reads a group of names with one type and then its optional markers, looked for in the
// order "absolute", "volatile", "register". `before` holds the error count at the start of the
// round, so that a failed step can leave the loop without disturbing the count for the whole
// section.
int TDeclarationRules::ParseVarDeclarations() {
  const int errors = Errors();
  Advance();  // "var"
  while (!NextIsReservedWord() && !AtEnd()) {
    const int before = Errors();
    std::vector<TVariable*> group;
    for (;;) {
      Advance();
      if (Cur().Kind != tokIdentifier) {
        Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
        break;
      }
      const std::string name = Cur().Text;
      if (TVariable* existing = c_.FindVariable(name)) {
        // A routine may reuse a global's name, since the search finds the routine's own variables
        // first. Refused are a second declaration in the same routine and, at global level, a
        // public global owned by another routine, such as one from a used unit.
        const bool sameRoutine = existing->Owner == CurrentRoutine;
        const bool publicGlobalElsewhere = existing->Scope == vsGlobal && !existing->FrameOrPrivate &&
                                           c_.AtGlobalLevel && existing->Owner != CurrentRoutine;
        if (sameRoutine || publicGlobalElsewhere) {
          Error(ecAlreadyDeclared, CurPosition(), name,
                existing->Owner ? existing->Owner->FileName : existing->FileName);
          break;
        }
      }
      if (c_.ClashesWithRoutine(name, CurPosition())) break;
      auto sym = std::make_unique<TVariable>();
      TVariable* v = sym.get();
      v->SetOwner(CurrentRoutine);
      v->PassMode = 0;
      v->FrameOrPrivate = c_.InImplementation;
      v->SetScope(c_.AtGlobalLevel ? vsGlobal : vsLocal);
      v->Position = CurPosition();
      // SetName derives AsmName from the owner and the scope, so both must be set by now. After
      // this the symbol list owns the variable; the routine and `group` hold plain pointers to it.
      v->SetName(name);
      unit_.Symbols->Add(std::move(sym));
      CurrentRoutine->Variables.push_back(v);
      group.push_back(v);
      if (!NextIs(",") || AtEnd()) break;
      Advance();
    }
    if (Errors() != before) break;
    Advance();
    if (Expect(":")) break;
    TStructuredType* type = ParseType();
    // Variables of the char type are stored as bytes, and the same replacement is made for
    // parameters and function results. Code that compares a variable's type with CharType will not
    // match these.
    if (type && type == unit_.CharType) type = unit_.ByteType;
    if (!type || type == unit_.UnknownType) {
      if (Errors() == before) Error(ecUnknownTypeQuoted, CurPosition(), Cur().Text);
      break;
    }
    for (TVariable* v : group) v->SetType(type);

    const bool absolute = NextIs(";") && Next2().LowerText == "absolute";
    if (absolute) {
      Advance();
      Expect(";");
      Advance();
      int address = 0;
      TVariable* expr = c_.ParseExpression(nullptr);
      if (!expr)
        Error(ecExpected, CurPosition(), "constant", Cur().Text);
      else if (expr->Constness != vcConstant)
        Error(ecExpected, CurPosition(), "constant", expr->Name);
      else if (auto n = platform::TextToInt(expr->Value))
        address = static_cast<int>(*n);
      for (TVariable* v : group) v->Address = address;
    }
    // "volatile" and "register" mark the group they follow, and only that group.
    if (NextIs(";") && Next2().LowerText == "volatile") {
      Advance();
      Expect(";");
      Advance();
      for (TVariable* v : group) v->Volatile = true;
    }
    if (NextIs(";") && Next2().LowerText == "register") {
      Advance();
      Expect(";");
      Advance();
      for (TVariable* v : group) {
        v->IsRegister = true;
        v->AsmName = v->Name;
      }
      // AsmName was just changed on variables already in the list. Without this call the hashed
      // index would still find them under their former names.
      CurrentRoutine->Variables.AsmNamesChanged();
      // The name is the register that holds the variable: one the generated code leaves to
      // register variables, with room for every byte. Anything else would either share its
      // register with the code's own use of it or quietly live in RAM.
      for (TVariable* v : group) {
        if (type->Kind == tkArray || type->Kind == tkRecord) {
          Error(ecComplexTypeHere, v->Position);
          break;
        }
        const uint32_t registers = RegisterVariableMask(v->Name, StorageSize(v));
        if (registers == 0) {
          Error(ecRegisterVariable, v->Position, v->Name);
          break;
        }
        // A routine of a used unit compiled without this variable may keep its temporaries
        // in the same registers.
        if (c_.Processor)
          for (const auto& f : c_.Processor->Routines) {
            const auto taken = c_.Processor->RoutineRegisters.find(f->AsmName);
            if (taken != c_.Processor->RoutineRegisters.end() && (taken->second & registers) != 0) {
              Error(ecRegisterVariableTaken, v->Position, v->Name, f->Name + " (" + f->FileName + ")");
              break;
            }
          }
        // The `break` in the routine loop leaves only that loop. This test ends the walk over the
        // group, and the one after it ends the section.
        if (Errors() != before) break;
      }
      if (Errors() != before) break;
    }
    // A global lives in data memory: on a chip without any, say so here rather than let the
    // assembler find its address out of range.
    if (c_.AtGlobalLevel && !absolute && !group.empty() && !group.front()->IsRegister && c_.DeviceHasNoRam()) {
      Error(ecNoRamOnDevice, group.front()->Position, group.front()->Name, c_.DeviceName);
      break;
    }
    if (Errors() > kMaxDeclarationErrors) break;
    if (NextIs(";") && (Next2().Kind == tokComment || Next2().Kind == tokIdentifier ||
                        Next2().Kind == tokDirective)) {
      Advance();
      continue;
    }
    break;
  }
  return Errors() != errors ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Routines

int TPascalCompiler::ParseRoutineDeclarationList() {
  int result = ParseRoutineDeclaration();
  for (;;) {
    // A heading that ends in "forward" gets its body later; the list goes on after it (the
    // routines of a unit are one list).
    if (NextIs("forward")) Advance();
    if (!NextIs(";") || (Next2().LowerText != "function" && Next2().LowerText != "procedure")) break;
    Advance();
    result += ParseRoutineDeclaration();
  }
  return result;
}

int TPascalCompiler::ParseRoutineDeclaration() {
  // Whatever ends the declaration (an error in its heading or declarations included), the
  // code after it belongs to the routine around it again: a call from there is no call of
  // the routine to itself.
  TRoutineScope restore(Statement, CurrentRoutine);
  // Both scope objects are built before CurrentRoutine changes below, so they still see the
  // routine around this one.
  TEnclosingRoutineScope enclosing(Statement);
  const int errors = Errors();
  // From here on declarations count as local. Variables the main routine declares after its first
  // routine thus get vsLocal, the case OtherRoutinesLocal tests for at its end.
  AtGlobalLevel = false;
  Advance();
  if (Statement.EnclosingRoutines.size() > TStatementContext::kMaxRoutineNesting) {
    // Refused at its heading; what follows only unwinds, without follow-on errors.
    if (!Statement.NestingExceeded) Error(ecNestedTooDeeply, CurPosition());
    Statement.NestingExceeded = true;
    return 1;
  }
  const bool isFunction = Cur().LowerText == "function";
  Advance();
  const std::string name = Cur().Text;
  // Must come before the duplicate check: a routine declared forward is already in the unit's
  // list, and FindRoutine would report its body as a second declaration.
  if (TFunction* declared = PendingForward(name)) return ParseForwardBody(declared, isFunction) + (Errors() != errors ? 1 : 0);
  if (TFunction* existing = FindRoutine(name)) {
    Error(ecAlreadyDeclared, CurPosition(), name, existing->FileName);
    return 1;
  }
  if (TVariable* existing = FindVariable(name)) {
    Error(ecAlreadyDeclared, CurPosition(), name, existing->FileName);
    return 1;
  }
  if (Cur().Kind != tokIdentifier) {
    Error(ecInvalidIdentifier, CurPosition(), name);
    return 1;
  }
  auto fn = std::make_unique<TFunction>();
  fn->SetFileName(SourcePath);
  fn->Position = CurPosition();
  fn->SetName(name);
  // The routine joins the unit before its heading and body are read, so its own name can be found
  // inside the body. ParseCallArguments uses this to report a recursive call.
  TFunction* routine = unit_.Routines->Add(std::move(fn));
  // When a "main" routine and SREG both exist, SREG is entered once in main's UsedGlobals, which
  // ParseBlockBody later turns into referenced globals. The FindVariable call also marks SREG as
  // used.
  if (FindRoutineAny("main") && FindVariable("SREG")) {
    TFunction* main = FindRoutineAny("main");
    if (std::find(main->UsedGlobals.begin(), main->UsedGlobals.end(), "SREG") == main->UsedGlobals.end())
      main->UsedGlobals.push_back("SREG");
  }
  CurrentRoutine = routine;
  if (ParseRoutineHeading(routine, isFunction) != 0) return 1;
  if (NextIs("forward")) ForwardRoutines.push_back(routine);
  return ParseRoutineRest(routine) + (Errors() != errors ? 1 : 0);
}

// CurrentRoutine must be `routine` when this is called, because ParseParameterGroup adds the
// parameters to CurrentRoutine and does not see the argument. Both callers see to that. The
// heading ends on its ";".
int TPascalCompiler::ParseRoutineHeading(TFunction* routine, bool isFunction) {
  if (NextIs("(") && ParseParameterList() != 0) return 1;

  if (isFunction) {
    Advance();
    if (Expect(":")) return 1;
    const int before = Errors();
    TStructuredType* type = DeclarationRules.ParseType();
    if (!type) {
      if (Errors() == before) Error(ecUnknownTypeQuoted, CurPosition(), Cur().Text);
      return 1;
    }
    // A function can return only a simple type. Its result is an ordinary local named "result",
    // added after the parameters.
    if (type->Kind != tkSimple) {
      Error(ecComplexTypeHere, CurPosition());
      return 1;
    }
    if (type == unit_.CharType) type = unit_.ByteType;
    routine->SetResultType(type);
    auto res = std::make_unique<TVariable>();
    TVariable* r = res.get();
    r->SetOwner(routine);
    r->SetScope(vsLocal);
    r->Position = routine->Position;
    r->SetName("result");
    r->SetType(type);
    r->IsResult = true;
    unit_.Symbols->Add(std::move(res));
    routine->Variables.push_back(r);
    // Comes after SetType, since SetResultVar copies the variable's type text. A non-null
    // ResultVar is also how the rest of the code tells a function from a procedure.
    routine->SetResultVar(r);
  }
  Advance();
  return Expect(";") ? 1 : 0;
}

int TPascalCompiler::ParseRoutineRest(TFunction* routine) {
  const int errors = Errors();
  if (NextIs("org")) {
    Advance();
    TVariable* expr = ParseExpression(nullptr);
    if (!expr) {
      Error(ecUndeclaredIdentifier, CurPosition(), Cur().Text);
    } else if (expr->Constness == vcConstant) {
      if (auto n = platform::TextToInt(expr->Value)) routine->SetOrg(static_cast<int>(*n));
    } else {
      Error(ecExpected, CurPosition(), "constant", "variable");
    }
    Advance();
    Expect(";");
  }

  // "forward" is left as the next token; ParseRoutineDeclarationList steps over it and continues
  // with the next routine.
  if (NextIs("forward")) return Errors() != errors ? 1 : 0;
  const int body = ParseBlock();
  return body + (Errors() != errors ? 1 : 0);
}

// Finds a routine still waiting for its body, ignoring case. ParseForwardBody removes it from the
// list once the body arrives, so a third declaration of the name falls through to the duplicate
// check.
TFunction* TPascalCompiler::PendingForward(const std::string& name) const {
  for (TFunction* f : ForwardRoutines)
    if (platform::SameText(f->Name, name)) return f;
  return nullptr;
}

namespace {

// A routine's parameters in their order.
std::vector<const TVariable*> ParametersOf(const TFunction& f) {
  std::vector<const TVariable*> params;
  for (const TVariable* v : f.Variables)
    if (v && v->Scope == vsParameter) params.push_back(v);
  std::stable_sort(params.begin(), params.end(),
                   [](const TVariable* a, const TVariable* b) { return a->ParamIndex < b->ParamIndex; });
  return params;
}

// Whether two headings of one routine agree: the same parameters (names, types, "var" and
// "const", in order) and the same result type.
bool SameHeading(const TFunction& a, const TFunction& b) {
  const std::vector<const TVariable*> pa = ParametersOf(a), pb = ParametersOf(b);
  if (pa.size() != pb.size() || (a.ResultVar != nullptr) != (b.ResultVar != nullptr)) return false;
  if (a.ResultVar && TypeText(a.ResultType) != TypeText(b.ResultType)) return false;
  for (std::size_t i = 0; i < pa.size(); ++i)
    if (!platform::SameText(pa[i]->Name, pb[i]->Name) || pa[i]->PassMode != pb[i]->PassMode ||
        pa[i]->Constness != pb[i]->Constness || TypeText(pa[i]->VarType) != TypeText(pb[i]->VarType))
      return false;
  return true;
}

}  // namespace

int TPascalCompiler::ParseForwardBody(TFunction* routine, bool isFunction) {
  const int errors = Errors();
  const TSourcePos position = CurPosition();
  // `routine` comes from PendingForward, so the search succeeds. The iterator is used again
  // further down, so nothing in between may add to or remove from ForwardRoutines.
  const auto pending = std::find(ForwardRoutines.begin(), ForwardRoutines.end(), routine);
  // The body may give the name alone; a heading it gives is read into a routine of its own,
  // which is compared with the forward one and then dropped: its symbols are not the unit's.
  bool same = isFunction == (routine->ResultVar != nullptr);
  if (NextIs(";")) {
    Advance();
  } else {
    auto heading = std::make_unique<TFunction>();
    heading->SetFileName(SourcePath);
    heading->Position = position;
    heading->SetName(routine->Name);
    int failed = 0;
    {
      // Makes the temporary routine current, so that parameters and result are added to it and not
      // to the forward one. The inner block ends the scope before the comparison.
      TRoutineScope scope(Statement, heading.get());
      failed = ParseRoutineHeading(heading.get(), isFunction);
    }
    same = same && SameHeading(*routine, *heading);
    // Extract hands over ownership and the returned pointer is dropped at once, which frees the
    // variable. So the comparison has to come before this loop, and the list of now dangling
    // pointers is emptied right after it.
    for (TVariable* v : heading->Variables) unit_.Symbols->Extract(v);
    heading->Variables = {};
    // Literals of the heading (an array bound) keep it as their owner.
    ForwardHeadings.push_back(std::move(heading));
    if (failed) {
      ForwardRoutines.erase(pending);
      return 1;
    }
  }
  if (NextIs("forward")) {
    // Declared forward twice: the first declaration still waits for the body.
    Error(ecAlreadyDeclared, position, routine->Name, routine->FileName);
    return 1;
  }
  ForwardRoutines.erase(pending);
  // A differing heading is reported, yet the body is still parsed, with the parameters of the
  // first heading.
  if (!same)
    ErrorInPlace(ecForwardHeadingDiffers, position, routine->Name,
                 "line " + std::to_string(PositionLine(routine->Position)));
  CurrentRoutine = routine;
  return ParseRoutineRest(routine) + (Errors() != errors ? 1 : 0);
}

// Reads groups separated by ";" until ")" comes next. Empty parentheses are refused in a heading,
// since the group expects an identifier, while ParseCallArguments accepts them in a call.
int TPascalCompiler::ParseParameterList() {
  const int errors = Errors();
  Advance();  // "("
  while (!NextIs(";") && !AtEnd()) {
    if (ParseParameterGroup() != 0 || NextIs(")")) break;
    Advance();
    if (Expect(";")) break;
  }
  if (Errors() != errors) return 1;
  Advance();
  Expect(")");
  return Errors() != errors ? 1 : 0;
}

// "var" is read once and holds for the whole group, while "const" is looked for before each name
// and marks just that one. The two cannot be combined.
int TPascalCompiler::ParseParameterGroup() {
  const int errors = Errors();
  TFunction* routine = CurrentRoutine;
  bool byRef = false;
  if (NextIs("var")) {
    Advance();
    byRef = true;
  }
  std::vector<TVariable*> group;
  for (;;) {
    bool isConst = false;
    if (NextIs("const")) {
      Advance();
      isConst = true;
      if (byRef) {
        Error(ecConstantByReference, CurPosition());
        return 1;
      }
    }
    Advance();
    if (Cur().Kind != tokIdentifier) {
      Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
      return 1;
    }
    auto sym = std::make_unique<TVariable>();
    TVariable* v = sym.get();
    v->SetConstness(isConst ? vcConstant : vcVariable);
    v->SetOwner(routine);
    v->PassMode = byRef ? 1 : 0;
    v->SetScope(vsParameter);
    v->Position = CurPosition();
    // The new parameter is not in Variables yet, so the count of those before it is its index: in
    // "(a: byte; b, c: word)" they get 0, 1 and 2.
    v->SetParamIndex(routine->ParameterCount());
    v->SetName(Cur().Text);
    unit_.Symbols->Add(std::move(sym));
    routine->Variables.push_back(v);
    group.push_back(v);
    if (!NextIs(",") || AtEnd()) break;
    Advance();
  }
  Advance();
  if (Expect(":")) return 1;
  TStructuredType* type = DeclarationRules.ParseType();
  if (type && type == unit_.CharType) type = unit_.ByteType;
  if (!type) {
    if (Errors() == errors) Error(ecUnknownTypeQuoted, CurPosition(), Cur().Text);
    return 1;
  }
  for (TVariable* v : group) {
    // A pointer goes by value only and an array by reference only. A constant pointer parameter is
    // then marked as pointing into program memory, which SameHeading also compares, through
    // Constness.
    if (type->Kind == tkPointer && v->PassMode == 1) {
      Error(ecPointerByReference, v->Position);
      return 1;
    }
    if (type->Kind == tkArray && v->PassMode == 0) {
      Error(ecArrayByValue, v->Position);
      return 1;
    }
    v->SetType(type);
    if (v->Constness == vcConstant && type->Kind == tkPointer) v->SetConstness(vcProgramMemory);
  }
  return Errors() != errors ? 1 : 0;
}

// Returns the routine's result variable, which is nullptr for a procedure as well as after a
// failure; callers have to tell these apart by the routine or the error count.
TVariable* TPascalCompiler::ParseCallArguments(TFunction* routine) {
  if (!routine) return nullptr;
  std::vector<TVariable*> params;
  for (TVariable* v : routine->Variables)
    if (v && v->Scope == vsParameter) params.push_back(v);
  std::stable_sort(params.begin(), params.end(),
                   [](const TVariable* a, const TVariable* b) { return a->ParamIndex < b->ParamIndex; });
  Advance();  // the routine's name
  if (!params.empty()) {
    Advance();
    Expect("(");
    // Every argument is evaluated before the first one is stored: what an argument
    // computes (a call, a read from program memory) uses Z, the argument pointer.
    std::vector<TVariable*> values;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (i > 0) {
        Advance();
        if (Expect(",")) break;
      }
      PrepareParam(params[i]);
      TVariable* arg = ParseExpression(params[i]);
      if (!arg) {
        Messages.CountUnreported();
        break;
      }
      values.push_back(PrepareArgument(params[i], arg));
    }
    // Y (R29:R28) is copied to Z (R31:R30) before the arguments are stored and Z back to Y after
    // them, so Y ends up where Z stands after the last argument. Code emitted in between must not
    // use Z for anything else. If an argument failed, `values` is shorter than `params`, and the
    // loop runs over the values.
    EmitAsmLine("MOV\tR30, R28", 1);
    EmitAsmLine("MOV\tR31, R29", 1);
    for (std::size_t i = 0; i < values.size(); ++i) PassArgument(params[i], values[i]);
    EmitAsmLine("MOV\tR28, R30", 0);
    EmitAsmLine("MOV\tR29, R31", 0);
    Advance();
    Expect(")");
  } else if (NextIs("(")) {
    Advance();
    Advance();
    Expect(")");
  }
  // Tested after the arguments, so that their tokens are consumed before the error is raised.
  if (routine == CurrentRoutine) {
    Error(ecRecursiveCall, CurPosition());
    return nullptr;
  }
  CurrentRoutine->AddCallee(routine);
  QIR->EmitCall(VariableOperand(routine->ResultVar), RoutineOperand(routine), routine->AsmName);
  return routine->ResultVar;
}

// ---------------------------------------------------------------------------------------------
// Literals, sizes, lookup

TVariable* TPascalCompiler::NewNumberConstant() {
  Advance();
  const std::string text = Cur().Text;
  std::string value = text;
  if (!text.empty() && text[0] == '%') {
    value = std::to_string(BitStringValue(std::string_view(text).substr(1)));
  } else if (!text.empty() && (text[0] == '$' || (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')))) {
    auto n = platform::TextToInt(text);
    if (!n) return nullptr;
    value = std::to_string(*n);
  }
  return NewLiteralConstant(value);
}

// Source names come before assembler-level names, and the current routine before the main one, so
// a local hides a global. Next comes the processor's index, first with the name as given and then
// with "_" in front, where private symbols are passed over. A hit has side effects: it is marked
// as used, and a parameter is prepared. Code that only wants to test a name should use the const
// methods below.
TVariable* TPascalCompiler::FindVariable(const std::string& name) {
  if (!CurrentRoutine) return nullptr;
  TVariable* found = nullptr;
  auto bySource = [&](TFunction* f) { return f ? f->Variables.FindLastByName(name) : nullptr; };
  auto byAsm = [&](TFunction* f) { return f ? f->Variables.FindLastByAsmName(name) : nullptr; };
  found = bySource(CurrentRoutine);
  if (!found) found = bySource(MainRoutine);
  if (!found) found = byAsm(CurrentRoutine);
  if (!found) found = byAsm(MainRoutine);
  if (!found && Processor) found = Processor->IndexLookup(name);
  if (!found && Processor && !Processor->Units.empty()) {
    TVariable* v = Processor->IndexLookup("_" + name);
    if (v && !v->FrameOrPrivate) found = v;
  }
  if (found) {
    found->Used = true;
    if (found->Scope == vsParameter) PrepareParam(found);
  }
  return found;
}

// False in the main routine, whose variables are globals and not a routine's own.
bool TPascalCompiler::NamesOwnVariable(const std::string& name) const {
  return CurrentRoutine && CurrentRoutine != MainRoutine && CurrentRoutine->Variables.FindLastByName(name);
}

bool TPascalCompiler::NameHidesBuiltin(const std::string& name) const {
  if (NamesOwnVariable(name)) return true;
  if (MainRoutine && MainRoutine->Variables.FindLastByName(name)) return true;
  if (!Processor || Processor->Units.empty()) return false;
  // A used unit's global, found by its assembler-level name as FindVariable finds it.
  const TVariable* v = Processor->IndexLookup("_" + name);
  return v && !v->FrameOrPrivate;
}

// Finds a variable that belongs to a routine around the current one, searching from the innermost
// outwards, so the nearest declaration wins. A name the current routine declares itself gives
// nullptr, because it hides the outer one.
TVariable* TPascalCompiler::OtherRoutinesLocal(const std::string& name) const {
  if (!CurrentRoutine || CurrentRoutine == MainRoutine || CurrentRoutine->Variables.FindLastByName(name)) return nullptr;
  const std::vector<TFunction*>& around = Statement.EnclosingRoutines;
  for (auto it = around.rbegin(); it != around.rend(); ++it)
    if (*it && *it != MainRoutine)
      if (TVariable* v = (*it)->Variables.FindLastByName(name)) return v;
  // The main routine's variables are the unit's globals, and after the first routine its
  // locals, which live in its frame.
  TVariable* v = MainRoutine ? MainRoutine->Variables.FindLastByName(name) : nullptr;
  return v && v->Scope == vsLocal ? v : nullptr;
}

// Applies to the main routine's declarations alone: a local inside a routine may share a routine's
// name. The error is reported here, so callers simply stop on true.
bool TPascalCompiler::ClashesWithRoutine(const std::string& name, TSourcePos position) {
  if (CurrentRoutine != MainRoutine) return false;
  TFunction* routine = unit_.Routines->FindLastByName(name);
  if (!routine || routine == MainRoutine) return false;
  Error(ecAlreadyDeclared, position, name, routine->FileName);
  return true;
}

// Routines of the unit being compiled win over those the processor holds, and among equal names
// the last one added is taken. Without a processor only the unit's own list is searched.
TFunction* TPascalCompiler::FindRoutineAny(const std::string& name) {
  if (TFunction* f = unit_.Routines->FindLastByNameOrAsmName(name)) return f;
  return Processor ? Processor->Routines.FindLastByNameOrAsmName(name) : nullptr;
}
