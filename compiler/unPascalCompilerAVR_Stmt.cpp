// Statements of TPascalCompiler: the dispatcher, assignment and the store rules, the control
// statements with the labels they generate, labels and goto, break, continue and exit, and
// inline asm blocks.
#include <algorithm>
#include <string>
#include <vector>

#include "ConstantFolding.h"
#include "NumberText.h"
#include "Paths.h"
#include "InstructionUtils.h"
#include "unIntermObj.h"
#include "SymbolUtils.h"
#include "StatementRules.h"
#include "unPascalCompilerAVR.h"
#include "unPascalParser.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unULBFile.h"

namespace {

bool IsCharArrayType(const TStructuredType* t) {
  return t && t->Kind == tkArray && t->BaseType && t->BaseType->Kind == tkSimple && t->BaseType->TypeId == rtChar;
}

}  // namespace

void TPascalCompiler::ResetStatementState() {
  Statement.Reset();
  LabelCounter = 0;
}

std::string TPascalCompiler::NewLabel() { return UnitName + "_L_" + std::to_string(LabelCounter++); }

TStatementRules::TStatementRules(TCompileParts& parts, TPascalCompiler& compiler)
    : TGrammarRules(parts), c_(compiler) {}

// ---------------------------------------------------------------------------------------------
// The dispatcher

int TStatementRules::ParseStatement() {
  NestingScope level(*this);
  if (!level.Ok()) return 1;
  ProbeForFault(TBuildStage::Parse);
  const int errors = Errors();
  Statement.TextBufferSlot = 0;
  const TToken& n = Next();
  const std::string word = n.LowerText;
  if (n.Kind == tokEnd || word == "end" || word == "until" || word == ";" || word == "else") return 0;
  if ((n.Kind == tokIdentifier || n.Kind == tokKeyword) && c_.IsBuiltinRoutine(n.Text) &&
      !(n.Kind == tokIdentifier && c_.NameHidesBuiltin(n.Text))) {
    c_.CallBuiltin(nullptr);
  } else if (n.Kind == tokLabel) {
    Advance();
    std::string name = Cur().LowerText;
    if (!name.empty() && name.back() == ':') name.pop_back();
    name = platform::Trim(name);
    if (std::find(CurrentRoutine->Labels.begin(), CurrentRoutine->Labels.end(), name) == CurrentRoutine->Labels.end())
      Error(ecUndeclaredIdentifier, CurPosition(), name);
    QIR->EmitLabel(CurrentRoutine->AsmName + "_" + name);
  } else if (n.Kind == tokIdentifier && (c_.FindVariable(n.Text) || c_.OtherRoutinesLocal(n.Text))) {
    ParseDesignator();
  } else if (word == "begin") {
    Advance();
    ParseStatementList();
    Advance();
    Expect("end");
  } else if (word == "if") {
    ParseIf();
  } else if (word == "asm") {
    ParseAsmBlock();
  } else if (word == "while") {
    ParseWhile();
  } else if (word == "for") {
    ParseFor();
  } else if (word == "case") {
    ParseCase();
  } else if (word == "repeat") {
    ParseRepeat();
  } else if (word == "exit") {
    Advance();
    if (CurrentRoutine->Name == "main") Error(ecExitFromMain, CurPosition());
    else QIR->EmitGoto(CurrentRoutine->ExitLabel);
  } else if (word == "break") {
    ParseBreak();
  } else if (word == "continue") {
    ParseContinue();
  } else if (TFunction* f = n.Kind == tokIdentifier ? c_.FindRoutineAny(n.Text) : nullptr) {
    const int count = QIR->Count();
    c_.ParseCallArguments(f);
    TinstQIR* call = QIR->Last();
    if (f->ResultVar && call && call->Kind == qkCall && QIR->Count() != count) {
      TVariable* t = c_.NewTemporary(f->ResultType);
      t->IsResult = true;
      t->CallResult = true;
      call->Dest = VariableOperand(t);
    }
  } else if (word == "with") {
    // There are no record scopes to open.
    Advance();
    Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
  } else if (Next2().LowerText == ":") {
    Advance();
    Expect(":");
  } else {
    Error(ecUndeclaredIdentifier, MakePosition(n.Line, n.Column), n.Text);
  }
  return Errors() != errors ? 1 : 0;
}

int TStatementRules::ParseStatementList() {
  int result = ParseStatement();
  while ((NextIs(";") || Cur().Kind == tokLabel) && !AtEnd()) {
    const int before = Cur().Position;
    if (NextIs(";")) Advance();
    result += ParseStatement();
    if (Cur().Position == before) break;  // nothing was consumed
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Assignment and the store rules

TVariable* TPascalCompiler::ParseTargetReference() {
  TContextValueScope<bool> designator(Statement.DesignatorMode, true);
  return ReferenceRules.ParseVariableReference(nullptr);
}

bool TPascalCompiler::CheckAssignable(TVariable* v) {
  if (!v || v->Constness == vcVariable || IsIndirect(v)) return true;
  Error(ecAssignToConstant, CurPosition());
  return false;
}

int TStatementRules::ParseDesignator() {
  const int errors = Errors();
  TVariable* target = c_.ParseTargetReference();
  if (!target || !c_.CheckAssignable(target)) return 1;
  target->Used = true;
  TVariable* bit = nullptr;
  if (NextIs(".")) {
    Advance();
    bit = c_.ParseExpression(c_.NewTypedTemporary(unit_.ByteType));
    if (!bit) return 1;
    bit = c_.LoadIndirect(bit);
    if (IsStructured(target) || IsStructured(bit)) {
      Error(ecImproperOperator, CurPosition(), ".");
      return 1;
    }
  }
  Advance();
  if (Expect(":=")) return 1;
  TVariable* value = c_.ParseRelation(target);
  if (!value) return 1;
  // x := x stores nothing; x.3 := x still sets or clears the bit.
  if (value == target && !bit) return 0;
  if (bit && IsConstantValue(value) && !IsStructured(value)) {
    double number = 0;
    ReadNumberText(value->Value, number);
    c_.ChangeBit(target, bit, number != 0);
  } else if (bit) {
    value = c_.LoadIndirect(value);
    const std::string set = c_.NewLabel();
    const std::string done = c_.NewLabel();
    TVariable* isZero = c_.NewTypedTemporary(unit_.ByteType);
    c_.EmitOperation(qoEqual, isZero, value, IsReal(value) ? c_.NewLiteralConstant("0.0") : c_.NewZeroConstant(), WidthTagOf(value));
    QIR->EmitIfNotGoto(VariableOperand(isZero), set);
    c_.ChangeBit(target, bit, false);
    QIR->EmitGoto(done);
    QIR->EmitLabel(set);
    c_.ChangeBit(target, bit, true);
    QIR->EmitLabel(done);
  } else {
    c_.StoreValue(target, value);
  }
  return Errors() != errors ? 1 : 0;
}

void TPascalCompiler::EmitBlockCopy(TVariable* target, TVariable* value, int count, int widthTag) {
  if (!target || !value || count <= 0) return;
  TIntermObj* dest = IsIndirect(target) ? IndirectOperand(target) : VariableOperand(target);
  TIntermObj* src = nullptr;
  std::string image;
  if (IsConstantValue(value)) {
    // A string: its characters and the terminating 0, as many as the copy takes.
    image = value->Value;
    image.push_back('\0');
    image.resize(static_cast<std::size_t>(count), '\0');
    src = VariableOperand(value);
  } else if (IsIndirect(value)) {
    src = IndirectOperand(value);
  } else {
    src = VariableOperand(value);
  }
  TinstQIR* inst = QIR->EmitMove(dest, src);
  inst->IntArg = widthTag;
  inst->Text = image;
  inst->Extra = VariableOperand(NewLiteralConstant(std::to_string(count)));
  ReferenceGlobal(target);
  ReferenceGlobal(value);
}

void TPascalCompiler::StoreValue(TVariable* target, TVariable* value) {
  if (!target || !value) return;
  const bool targetStructured = IsStructured(target);
  const bool valueStructured = IsStructured(value);
  if (!targetStructured && !valueStructured) {
    value = LoadIndirect(value);
    if (IsReal(value) != IsReal(target)) {
      TVariable* t = target;
      PromoteOperands(t, value, target);
    }
    if (IsIndirect(target)) {
      TinstQIR* inst = QIR->EmitMove(IndirectOperand(target), VariableOperand(value));
      inst->IntArg = WidthTagOf(target);
    } else {
      TinstQIR* inst = QIR->EmitMove(VariableOperand(target), VariableOperand(value));
      inst->IntArg = WidthTagOf(target);
    }
    return;
  }
  // A single character stored into a string: the one-character string.
  if (targetStructured && !valueStructured && IsCharArrayType(target->VarType) && IsConstantValue(value) &&
      value->VarType && value->VarType->Kind == tkSimple && value->VarType->TypeId == rtChar) {
    int64_t code = 0;
    ReadIntegerText(value->Value, code);
    value = NewStringConstant(std::string(1, static_cast<char>(code)));
  }
  if (targetStructured != IsStructured(value)) {
    Error(ecIncompatibleTypes, CurPosition(), TypeText(value->VarType), TypeText(target->VarType));
    return;
  }
  const int targetSize = TypeSize(target->VarType);
  const bool charElements = IsCharArrayType(target->VarType);
  if (IsConstantValue(value)) {
    // A constant string: the characters and a terminating 0 when it fits.
    if (!IsCharArrayType(value->VarType) || target->VarType->Kind != tkArray) {
      Error(ecIncompatibleTypes, CurPosition(), TypeText(value->VarType), TypeText(target->VarType));
      return;
    }
    // Char arrays keep a byte for the terminating 0; a string must leave it room.
    const int length = static_cast<int>(value->Value.size());
    if (length + 1 > targetSize) {
      Error(ecTooManyCharactersIn, CurPosition(), std::to_string(length));
      return;
    }
    EmitBlockCopy(target, value, length + 1, otArray);
    return;
  }
  const TStructuredType* vt = value->VarType;
  const TStructuredType* tt = target->VarType;
  if (vt->Kind != tt->Kind || (tt->Kind == tkRecord && vt != tt)) {
    Error(ecIncompatibleTypes, CurPosition(), TypeText(value->VarType), TypeText(target->VarType));
    return;
  }
  const int valueSize = TypeSize(vt);
  if (targetSize < valueSize) {
    Error(ecIncompatibleTypes, CurPosition(), TypeText(value->VarType), TypeText(target->VarType));
    return;
  }
  int tag = charElements ? otArray : 20;
  if (IsProgramMemory(value)) tag = charElements ? 20 : otArray;
  EmitBlockCopy(target, value, valueSize, tag);
}

// ---------------------------------------------------------------------------------------------
// The shared text buffers of constant strings passed to array parameters

TVariable* TPascalCompiler::LocalTextBuffer(int size, int slot) {
  // One buffer per routine and per string of a statement: the strings of one call (and of
  // calls inside its arguments) never share one, nor do a routine and the routines it calls.
  const std::string suffix = "_" + CurrentRoutine->AsmName + (slot > 0 ? "_" + std::to_string(slot) : "");
  const std::string asmName = "?_Local_Text" + suffix;
  TVariable* buffer = nullptr;
  for (TVariable* v : MainRoutine->Variables)
    if (v && v->AsmName == asmName) buffer = v;
  if (!buffer) {
    TStructuredType* type = unit_.AddAnonymousType(tkArray);
    type->BaseType = unit_.CharType;
    type->SetLowBound(0);
    type->SetHighBound(std::max(size, 1) - 1);
    auto sym = std::make_unique<TVariable>();
    buffer = sym.get();
    buffer->SetOwner(MainRoutine);
    buffer->SetScope(vsGlobal);
    buffer->FrameOrPrivate = true;
    buffer->Name = "?Local_Text" + suffix;
    buffer->AsmName = asmName;
    buffer->Position = CurPosition();
    buffer->SetType(type);
    buffer->Used = true;
    unit_.Symbols->Add(std::move(sym));
    MainRoutine->Variables.push_back(buffer);
  } else if (buffer->VarType && buffer->VarType->Count < size) {
    buffer->VarType->SetHighBound(size - 1);
    buffer->TypeText = TypeText(buffer->VarType);
    if (TIntermObj* d = FindObject(asmName)) d->Size = size;
  }
  ReferenceGlobal(buffer);
  return buffer;
}

// ---------------------------------------------------------------------------------------------
// Control statements

TVariable* TStatementRules::ParseCondition() {
  TVariable* condition;
  {
    TContextValueScope<TVariable*> byte(Statement.Condition, c_.NewTypedTemporary(unit_.ByteType));
    condition = c_.ParseRelation(Statement.Condition);
  }
  if (!condition) return nullptr;
  if (IsStructured(condition)) {
    Error(ecIncompatibleTypes, CurPosition(), TypeText(condition->VarType), "boolean");
    return nullptr;
  }
  return c_.LoadIndirect(condition);
}

int TStatementRules::ParseIf() {
  const int errors = Errors();
  Advance();  // "if"
  const std::string thenLabel = c_.NewLabel();
  const std::string elseLabel = c_.NewLabel();
  const std::string endLabel = c_.NewLabel();
  TVariable* condition = ParseCondition();
  if (!condition) return 1;
  QIR->EmitIfNotGoto(VariableOperand(condition), elseLabel);
  Advance();
  if (Expect("then")) return 1;
  QIR->EmitLabel(thenLabel);
  ParseStatement();
  if (!AtEnd() && !NextIs(";") && !NextIs("end") && !NextIs("until")) {
    QIR->EmitGoto(endLabel);
    Advance();
    if (Expect("else")) return 1;
    QIR->EmitLabel(elseLabel);
    ParseStatement();
  } else {
    QIR->EmitLabel(elseLabel);
  }
  QIR->EmitLabel(endLabel);
  return Errors() != errors ? 1 : 0;
}

int TStatementRules::ParseWhile() {
  const int errors = Errors();
  Advance();  // "while"
  const std::string start = c_.NewLabel();
  const std::string exit = c_.NewLabel();
  TLoopScope loop(Statement, exit, start);
  QIR->EmitLabel(start);
  TVariable* condition = ParseCondition();
  if (!condition) return 1;
  QIR->EmitIfNotGoto(VariableOperand(condition), exit);
  Advance();
  if (Expect("do")) return 1;
  ParseStatement();
  QIR->EmitGoto(start);
  QIR->EmitLabel(exit);
  return Errors() != errors ? 1 : 0;
}

int TStatementRules::ParseRepeat() {
  const int errors = Errors();
  Advance();  // "repeat"
  const std::string top = c_.NewLabel();
  const std::string next = c_.NewLabel();
  const std::string exit = c_.NewLabel();
  TLoopScope loop(Statement, exit, next);
  QIR->EmitLabel(top);
  ParseStatementList();
  Advance();
  if (Expect("until")) return 1;
  QIR->EmitLabel(next);
  TVariable* condition = ParseCondition();
  if (!condition) return 1;
  QIR->EmitIfNotGoto(VariableOperand(condition), top);
  QIR->EmitLabel(exit);
  return Errors() != errors ? 1 : 0;
}

TVariable* TStatementRules::ForLimitVariable(const TVariable* control, TStructuredType* type) {
  // The operand table holds one object per assembler-level name, so the name tells the
  // routines apart, and a loop's limit has its own name when an earlier one of the routine
  // with the same control variable's name has another type or belongs to a loop around it.
  // Loops one after another share one.
  const std::string base = platform::LowerCase(CurrentRoutine->AsmName + "_local_?" + control->Name);
  std::string asmName = base;
  for (int n = 2;; ++n) {
    TVariable* earlier = CurrentRoutine->Variables.FindLastByAsmName(asmName);
    if (!earlier) break;
    const auto& open = Statement.ForLimits;
    if (earlier->VarType == type && std::find(open.begin(), open.end(), earlier) == open.end()) return earlier;
    asmName = base + "_" + std::to_string(n);
  }
  auto sym = std::make_unique<TVariable>();
  TVariable* held = sym.get();
  held->SetOwner(CurrentRoutine);
  held->SetScope(vsLocal);
  held->Name = "?" + control->Name;
  held->AsmName = asmName;
  held->Position = CurPosition();
  held->SetType(type);
  held->Used = true;  // and written with the routine's locals: its frame holds it
  unit_.Symbols->Add(std::move(sym));
  CurrentRoutine->Variables.push_back(held);
  if (TIntermObj* rd = FindObject(CurrentRoutine->AsmName)) {
    TIntermObj* d = VariableOperand(held);
    if (d && (rd->Locals.empty() || rd->Locals.back() != d)) rd->Locals.push_back(d);
  }
  return held;
}

int TStatementRules::ParseFor() {
  const int errors = Errors();
  Advance();  // "for"
  TVariable* control = c_.ParseTargetReference();
  if (!control) {
    if (Errors() == errors) Error(ecUndeclaredIdentifier, CurPosition(), Cur().Text);
    return 1;
  }
  Advance();
  if (Expect(":=")) return 1;
  control->Used = true;
  TStructuredType* type = control->VarType;
  auto badBound = [&](TVariable* bound) {
    return !bound || IsStructured(bound) || IsReal(bound) || IsReal(control) || IsStructured(control) ||
           (type && type->Kind != tkSimple) || (IsConstantValue(bound) && !c_.InTypeRange(bound->Value, type));
  };
  TVariable* start = c_.ParseExpression(control);
  if (badBound(start)) {
    if (start || Errors() == errors) Error(ecArgumentOutOfRange, CurPosition());
    return 1;
  }
  if (!c_.CheckAssignable(control)) return 1;
  const std::string top = c_.NewLabel();
  const std::string next = c_.NewLabel();
  const std::string exit = c_.NewLabel();
  TLoopScope loop(Statement, exit, next);
  start = c_.LoadIndirect(start);
  c_.StoreValue(control, start);
  Advance();
  const bool down = Cur().LowerText == "downto";
  if (!down && Expect("to")) return 1;
  TVariable* limit = c_.ParseExpression(c_.NewTypedTemporary(type));
  if (badBound(limit)) {
    if (limit || Errors() == errors) Error(ecArgumentOutOfRange, CurPosition());
    return 1;
  }
  limit = c_.LoadIndirect(limit);
  if (!IsConstantValue(limit)) {
    // The limit is read once, before the first pass: a body that changes the variable or
    // expression it came from does not change the number of passes.
    TVariable* held = ForLimitVariable(control, type);
    c_.StoreValue(held, limit);
    limit = held;
  }
  TForLimitScope holding(Statement, limit);
  // The first pass only when the range is not empty; the bounds are compared once.
  TVariable* first = IsConstantValue(start) ? start : c_.LoadIndirect(control);
  TVariable* enter = c_.NewTypedTemporary(unit_.ByteType);
  c_.EmitOperation(down ? qoGreaterEqual : qoLessEqual, enter, first, limit, WidthTag(type));
  QIR->EmitIfNotGoto(VariableOperand(enter), exit);
  QIR->EmitLabel(top);
  Advance();
  if (Expect("do")) return 1;
  ParseStatement();
  // After the pass in which the control variable equals the limit the loop ends, so the
  // variable never steps past the limit (and never wraps around at the end of its type).
  QIR->EmitLabel(next);
  TVariable* current = c_.LoadIndirect(control);
  TVariable* more = c_.NewTypedTemporary(unit_.ByteType);
  c_.EmitOperation(qoNotEqual, more, current, limit, WidthTag(type));
  QIR->EmitIfNotGoto(VariableOperand(more), exit);
  TVariable* stepped = c_.NewTypedTemporary(type);
  c_.EmitOperation(down ? qoSub : qoAdd, stepped, current, c_.NewLiteralConstant("1"), WidthTag(type));
  c_.StoreValue(control, stepped);
  QIR->EmitGoto(top);
  QIR->EmitLabel(exit);
  return Errors() != errors ? 1 : 0;
}

int TStatementRules::ParseCase() {
  const int errors = Errors();
  Advance();  // "case"
  TVariable* selector = c_.ParseExpression(c_.NewTypedTemporary(unit_.ByteType));
  if (!selector) return 1;
  selector = c_.LoadIndirect(selector);
  if (IsStructured(selector) || IsReal(selector)) {
    Error(ecImproperOperator, CurPosition(), "case");
    return 1;
  }
  Advance();
  if (Expect("of")) return 1;
  if (Next().Kind == tokLabel) {
    Advance();
    Error(ecExpected, CurPosition(), "expression", "label");
    return 1;
  }
  ParseCaseBranches(selector);
  Advance();
  Expect("end");
  return Errors() != errors ? 1 : 0;
}

int TStatementRules::ParseCaseBranches(TVariable* selector) {
  const int errors = Errors();
  const std::string end = c_.NewLabel();
  while (!AtEnd() && !NextIs("end")) {
    if (NextIs("else")) {
      // The else part: the statements that run when no value matched.
      Advance();
      ParseStatementList();
      if (NextIs(";")) Advance();
      break;
    }
    if (Next().Kind == tokLabel) {
      Advance();
      Error(ecExpected, CurPosition(), "expression", "label");
      return 1;
    }
    // Every label's value is computed before the first test: the code of a later label
    // placed between the tests would sit behind the jump to the body and never run.
    const std::string body = c_.NewLabel();
    std::vector<TVariable*> values;
    do {
      if (!values.empty()) Advance();  // ","
      TVariable* value = c_.ParseExpression(selector);
      if (!value) return 1;
      value = c_.LoadIndirect(value);
      if (IsStructured(value) || IsReal(value)) {
        Error(ecImproperOperator, CurPosition(), "case");
        return 1;
      }
      // A constant the selector's type cannot hold would never match: refused as a for
      // statement refuses such a bound. The rest of the case is read on, so that the one
      // label gives one message.
      if (IsConstantValue(value) && !IsConstantValue(selector) && selector->VarType &&
          selector->VarType->Kind == tkSimple && !c_.InTypeRange(value->Value, selector->VarType))
        ErrorInPlace(ecArgumentOutOfRange, CurPosition());
      values.push_back(value);
    } while (NextIs(","));
    std::string next;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (!next.empty()) QIR->EmitLabel(next);
      next = c_.NewLabel();
      // A label is tested as "=" compares: both sides in one type, by their values.
      TVariable* left = selector;
      TVariable* right = values[k];
      const int width = c_.CompareInOneType(left, right);
      TinstQIR* test = QIR->EmitIfGoto(VariableOperand(left), VariableOperand(right), next, qoNotEqual);
      test->IntArg = width;
      if (k + 1 < values.size()) QIR->EmitGoto(body);
    }
    Advance();
    if (Expect(":")) return 1;
    QIR->EmitLabel(body);
    ParseStatement();
    QIR->EmitGoto(end);
    QIR->EmitLabel(next);
    if (NextIs(";")) {
      Advance();
    } else if (!NextIs("else") && !NextIs("end")) {
      Advance();
      if (Expect(";")) return 1;
    }
  }
  QIR->EmitLabel(end);
  return Errors() != errors ? 1 : 0;
}

int TStatementRules::ParseBreak() {
  Advance();
  if (Statement.BreakLabels.empty()) {
    Error(ecOutOfLoop, CurPosition(), "break");
    return 1;
  }
  QIR->EmitGoto(Statement.BreakLabels.back());
  return 0;
}

int TStatementRules::ParseContinue() {
  Advance();
  if (Statement.ContinueLabels.empty()) {
    Error(ecOutOfLoop, CurPosition(), "continue");
    return 1;
  }
  QIR->EmitGoto(Statement.ContinueLabels.back());
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Inline asm

int TStatementRules::ParseAsmBlock() {
  const int errors = Errors();
  TContextValueScope<bool> inAsm(Statement.InAsmBlock, true);
  Advance();
  if (Expect("asm")) return 1;
  Advance();
  int line = Cur().Line;
  TSourcePos linePosition = CurPosition();
  std::string text;
  bool startOfInstruction = true;
  auto flush = [&] {
    const std::string upper = platform::UpperCase(text);
    text.clear();
    startOfInstruction = true;
    if (!platform::Trim(upper).empty()) CompileAsmLine(upper, linePosition);
  };
  while (true) {
    if (Cur().Kind == tokEnd) {
      flush();
      break;
    }
    if (Cur().Line != line) {
      flush();
      line = Cur().Line;
      linePosition = CurPosition();
    }
    if (Cur().LowerText == "end") {
      flush();
      break;
    }
    if (startOfInstruction) {
      text += Cur().LowerText + "\t";
      startOfInstruction = false;
    } else {
      text += Cur().LowerText;
    }
    if (Cur().LowerText == ":") {
      text += "\t";
      startOfInstruction = true;
    }
    if (AtEnd()) {
      flush();
      break;
    }
    Advance();
  }
  return Errors() != errors ? 1 : 0;
}

void TStatementRules::CompileAsmLine(const std::string& line, TSourcePos position) {
  if (position < 0) position = CurPosition();
  std::string instruction = line;
  if (const auto colon = line.find(':'); colon != std::string::npos) {
    QIR->EmitLabel(platform::Trim(line.substr(0, colon)));
    instruction = line.substr(colon + 1);
  }
  instruction = platform::Trim(instruction);
  if (instruction.empty()) return;
  std::string mnemonic, first, second;
  SplitAsmLine2(instruction, mnemonic, first, second);
  const int opcode = MnemonicToOpcode(mnemonic);
  if (opcode == 0) {
    // Reported, but still emitted; the rest of the block is not skipped, so that every bad
    // line is named.
    ErrorInPlace(ecInvalidAsmInstruction, position, mnemonic);
  }
  // The operand that names a data or I/O address, by the form of the instruction.
  std::string* symbol = nullptr;
  switch (AvrInstructionOf(opcode).Form) {
    case AvrForm::IOB: case AvrForm::STS: case AvrForm::IO6Out: symbol = &first; break;
    case AvrForm::LDS: case AvrForm::IO6In: symbol = &second; break;
    default: break;
  }
  if (symbol && !symbol->empty())
    if (TVariable* v = c_.FindVariable(*symbol)) {
      const bool listed = std::any_of(CurrentRoutine->UsedGlobals.begin(), CurrentRoutine->UsedGlobals.end(),
                                      [&](const std::string& s) { return platform::SameText(s, v->Name); });
      if (!listed) CurrentRoutine->UsedGlobals.push_back(v->Name);
      // The final assembler knows a variable by its assembler-level name (PORTB is _portb).
      if (*symbol != v->AsmName) {
        *symbol = v->AsmName;
        instruction = mnemonic + "\t" + first + (second.empty() ? std::string() : "," + second);
      }
    }
  c_.EmitAsmLine(instruction, 1);
}

void TPascalCompiler::EmitAsmLine(const std::string& line, int flag) {
  QIR->EmitAsm(line, flag);
  if (!OnProgress) return;
  bool abort = false;
  // The offset in the text, as SourceLength counts it.
  OnProgress("Compiling " + UnitName, Cur().Position, abort, SourceLength);
  if (abort) Messages.SetCount(21);
}
