// Expressions of TPascalCompiler: literals and their types, the precedence levels, operand
// promotion, constant folding, variable references with their selectors, bits and the
// address operator. Each routine reads tokens and appends QIR as it goes and answers the
// operand that holds the value (null after an error).
#include <algorithm>
#include <cmath>

#include "ConstantFolding.h"
#include "NumberText.h"
#include "Paths.h"
#include "OperatorWords.h"
#include "unIntermObj.h"
#include "SymbolUtils.h"
#include "ReferenceRules.h"
#include "unPascalCompilerAVR.h"
#include "unPascalParser.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unULBFile.h"

namespace {

bool IsSimpleType(const TStructuredType* t) { return t && t->Kind == tkSimple; }
bool IsRealType(const TStructuredType* t) { return IsSimpleType(t) && t->TypeId == rtReal; }
bool IsSignedType(const TStructuredType* t) {
  return IsSimpleType(t) && (t->TypeId == rtShort || t->TypeId == rtInteger || t->TypeId == rtLongint);
}
bool IsCharArray(const TStructuredType* t) {
  return t && t->Kind == tkArray && t->BaseType && t->BaseType->Kind == tkSimple && t->BaseType->TypeId == rtChar;
}

int QirOperatorOf(const std::string& op) {
  if (op == "+") return qoAdd;
  if (op == "-") return qoSub;
  if (op == "or") return qoOr;
  if (op == "xor") return qoXor;
  if (op == "*") return qoMul;
  if (op == "/" || op == "div") return qoDiv;
  if (op == "mod") return qoMod;
  if (op == "and") return qoAnd;
  if (op == "shl") return qoShl;
  if (op == "shr") return qoShr;
  return qoNone;
}

int ComparisonOperatorOf(const std::string& op) {
  if (op == "=") return qoEqual;
  if (op == "<>") return qoNotEqual;
  if (op == ">") return qoGreater;
  if (op == "<") return qoLess;
  if (op == ">=") return qoGreaterEqual;
  if (op == "<=") return qoLessEqual;
  return qoNone;
}

// The text of a string token without its quotes; a doubled quote inside stands for one.
std::string UnquoteString(const std::string& token) {
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    if (c != '\'') {
      out += c;
    } else if (quoted && i + 1 < token.size() && token[i + 1] == '\'') {
      out += '\'';
      ++i;
    } else {
      quoted = !quoted;
    }
  }
  return out;
}

int64_t IntegerValueOf(const TVariable* v) {
  int64_t n = 0;
  if (v && ReadIntegerText(v->Value, n)) return n;
  double d = 0;
  if (v && ReadNumberText(v->Value, d) && std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<int64_t>(d);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Types of literals and operands

bool TPascalCompiler::InTypeRange(const std::string& value, const TStructuredType* type) const {
  if (!IsSimpleType(type)) return false;
  if (type->TypeId == rtReal) return ClassifyValueText(value) != TValueKind::Text;
  int64_t n = 0;
  if (!ReadIntegerText(value, n)) return false;
  switch (type->TypeId) {
    case rtByte: case rtChar: case rtBoolean: return n >= 0 && n <= 255;
    case rtShort: return n >= -128 && n <= 127;
    case rtWord: return n >= 0 && n <= 65535;
    case rtInteger: return n >= -32768 && n <= 32767;
    case rtLongint: return n >= -2147483648LL && n <= 2147483647LL;
    case rtDword: return n >= 0 && n <= 4294967295LL;
    default: return false;
  }
}

TStructuredType* TPascalCompiler::SignedTypeFor(const TStructuredType* t, const TStructuredType* context) const {
  if (IsRealType(t) || IsRealType(context)) return unit_.RealType;
  int need = std::max(TypeSize(t), 1);
  if (!IsSignedType(t)) need *= 2;  // an unsigned value needs one byte more to keep its sign
  if (IsSimpleType(context)) need = std::max(need, TypeSize(context));
  if (need <= 1) return unit_.ShortType;
  if (need <= 2) return unit_.IntegerType;
  return unit_.LongintType;
}

// ---------------------------------------------------------------------------------------------
// Constants and temporaries

TVariable* TPascalCompiler::NewLiteralConstant(const std::string& value) {
  auto sym = std::make_unique<TVariable>();
  TVariable* v = sym.get();
  v->SetOwner(CurrentRoutine);
  v->SetConstness(vcConstant);
  v->SetScope(vsLocal);
  v->SetName(value);
  v->Position = CurPosition();
  v->Value = value;
  v->Reportable = false;
  v->Used = true;
  v->SetType(unit_.LiteralType(value));
  return Literals.Add(std::move(sym));
}

TVariable* TPascalCompiler::NewZeroConstant() { return NewLiteralConstant("0"); }

TVariable* TPascalCompiler::NewTypedConstant(const std::string& value, TStructuredType* type) {
  TVariable* v = NewLiteralConstant(value);
  if (type && v->VarType != type) {
    // Literals share a descriptor by name; a constant of another type must not share one
    // with the literal of the same value.
    v->AsmName += "_" + platform::LowerCase(TypeText(type));
    v->SetType(type);
  }
  return v;
}

TVariable* TPascalCompiler::NewStringConstant(const std::string& text) {
  int sum = 0;
  for (unsigned char c : text) sum += c;
  auto sym = std::make_unique<TVariable>();
  TVariable* v = sym.get();
  v->SetOwner(CurrentRoutine);
  v->SetConstness(vcConstant);
  v->SetScope(vsLocal);
  v->Name = "?" + text + std::to_string(sum);
  v->AsmName = "?" + v->Name;
  v->Position = CurPosition();
  v->Value = text;
  v->Reportable = false;
  v->Used = true;
  v->SetType(unit_.NewStringType(text.size()));
  return Literals.Add(std::move(sym));
}

TVariable* TPascalCompiler::NewTypedTemporary(TStructuredType* type) {
  TVariable* t = NewTemporary(type);
  VariableOperand(t);
  return t;
}

TVariable* TPascalCompiler::NewAddressTemporary(TStructuredType* target, bool programMemory) {
  TVariable* t = NewTemporary(programMemory ? unit_.LongintType : unit_.WordType);
  // A pointer into program memory: the code generator reads through it with LPM.
  if (TIntermObj* d = VariableOperand(t); programMemory) MarkProgramMemoryPointer(d);
  t->SetType(target);
  t->PassMode = 1;
  if (programMemory) t->Constness = vcProgramMemory;
  return t;
}

TinstQIR* TPascalCompiler::EmitOperation(int op, TVariable* dest, TVariable* a, TVariable* b, int widthTag) {
  TinstQIR* inst = QIR->NewInstruction3(VariableOperand(dest), VariableOperand(a), b ? VariableOperand(b) : nullptr);
  inst->Operator = static_cast<uint8_t>(op);
  inst->IntArg = widthTag;
  return inst;
}

void TPascalCompiler::ReferenceGlobal(TVariable* v) {
  if (!v || !CurrentRoutine || v->IsTemporary) return;
  if (v->Scope != vsGlobal && v->Scope != vsAbsolute) return;
  if (v->Constness == vcConstant) return;  // a simple constant is its value
  for (const std::string& name : CurrentRoutine->UsedGlobals)
    if (platform::SameText(name, v->Name)) return;
  CurrentRoutine->UsedGlobals.push_back(v->Name);
}

// ---------------------------------------------------------------------------------------------
// Loads, addresses, conversions

TVariable* TPascalCompiler::LoadIndirect(TVariable* v) {
  if (!IsIndirect(v) || IsStructured(v)) return v;
  TVariable* t = NewTypedTemporary(v->VarType);
  TinstQIR* inst = QIR->EmitDeref(VariableOperand(t), IndirectOperand(v));
  inst->IntArg = WidthTag(v->VarType);
  return t;
}

TVariable* TPascalCompiler::AddressOf(TVariable* v) {
  if (!v) return nullptr;
  if (v->IsTemporary && !IsIndirect(v)) {
    Error(ecExpected, CurPosition(), "simple expression", "complex expression");
    return nullptr;
  }
  if (IsConstantValue(v)) {
    Error(ecExpected, CurPosition(), "variable", "constant");
    return nullptr;
  }
  // A pointer variable is a variable like any other: "@p" is where p lives, in data memory
  // (a pointer into program memory too), not the address p holds. Only an indirect operand
  // holds its own address already; a selector chain that starts from a pointer's value
  // (p^.x) takes that value itself.
  const bool pointer = v->VarType && v->VarType->Kind == tkPointer;
  const bool programMemory = IsProgramMemory(v) && !pointer;
  TVariable* address = NewTemporary(programMemory ? unit_.LongintType : unit_.WordType);
  TIntermObj* d = VariableOperand(address);
  if (programMemory) MarkProgramMemoryPointer(d);
  TinstQIR* inst = IsIndirect(v) ? QIR->EmitMove(d, VariableOperand(v)) : QIR->EmitAddr(d, VariableOperand(v));
  inst->IntArg = programMemory ? otLongint : otWord;
  ReferenceGlobal(v);
  return address;
}

TVariable* TPascalCompiler::ConvertOperand(TVariable* v, TStructuredType* target, bool warnForZero) {
  if (!v || !target) return v;
  if (warnForZero || !(IsConstantValue(v) && v->Value == "0"))
    Warning(hcImplicitTypecast, CurPosition(), TypeText(v->VarType), TypeText(target));
  TVariable* t = NewTypedTemporary(target);
  TinstQIR* inst = QIR->EmitTypeCast(VariableOperand(t), VariableOperand(v));
  inst->IntArg = otReal;
  return t;
}

TVariable* TPascalCompiler::WidenOperand(TVariable* v, TStructuredType* type) {
  if (!v || !type || IsConstantValue(v) || IsStructured(v) || IsReal(v) || !IsSimpleType(type)) return v;
  if (v->VarType && v->VarType->Kind == tkPointer) return v;
  if (TypeSize(v->VarType) >= TypeSize(type)) return v;
  TVariable* t = NewTypedTemporary(type);
  TinstQIR* inst = QIR->EmitMove(VariableOperand(t), VariableOperand(v));
  inst->IntArg = WidthTag(type);
  return t;
}

void TPascalCompiler::PromoteOperands(TVariable*& left, TVariable*& right, TVariable* context) {
  if (!left || !right) return;
  if (context == comparisonSide_.get()) context = nullptr;
  if (IsStructured(left) || IsStructured(right) || IsStructured(context)) return;
  const bool l = IsReal(left), r = IsReal(right), c = IsReal(context);
  if (l && r) return;
  if (l != r) {
    // Without a context (a comparison's operands) the integer side becomes real, which keeps
    // the value; an integer context takes the real side to its own type.
    if (c || !context) {
      if (l) right = ConvertOperand(right, unit_.RealType, false);
      else left = ConvertOperand(left, unit_.RealType, false);
    } else {
      TStructuredType* target = context->VarType;
      if (l) left = ConvertOperand(left, target, false);
      else right = ConvertOperand(right, target, false);
    }
    return;
  }
  if (c) {
    left = ConvertOperand(left, unit_.RealType, false);
    right = ConvertOperand(right, unit_.RealType, false);
  }
}

TStructuredType* TPascalCompiler::BinaryResultType(TVariable* left, TVariable* right, TVariable* context) const {
  // The left operand's type when it is at least as wide as both others; the context's when
  // the right operand is narrower than the widest; else the right operand's.
  TStructuredType* ctx = context && IsSimpleType(context->VarType) ? context->VarType : unit_.ByteType;
  const int ls = ValueSize(left), rs = ValueSize(right), cs = TypeSize(ctx);
  if (ls >= rs && ls >= cs) return left->VarType;
  if (rs < std::max({ls, rs, cs})) return ctx;
  return right->VarType;
}

// ---------------------------------------------------------------------------------------------
// Folding

TVariable* TPascalCompiler::FoldConstants(const std::string& op, TVariable* left, TVariable* right) {
  if (!left || !right) return nullptr;
  // "+" of strings (and of a character with a string) is their concatenation.
  if (op == "+" && (IsStructured(left) || IsStructured(right))) {
    auto text = [&](const TVariable* v, std::string& out) {
      if (IsCharArray(v->VarType)) {
        out = v->Value;
        return true;
      }
      int64_t n = 0;
      if (IsSimpleType(v->VarType) && !IsReal(v) && ReadIntegerText(v->Value, n) && n >= 0 && n <= 255) {
        out.assign(1, static_cast<char>(n));
        return true;
      }
      return false;
    };
    std::string a, b;
    if (text(left, a) && text(right, b)) return NewStringConstant(a + b);
    Error(ecImproperOperator, CurPosition(), op);
    return nullptr;
  }
  if (IsStructured(left) || IsStructured(right)) {
    Error(ecImproperOperator, CurPosition(), op);
    return nullptr;
  }
  const TFoldResult r = FoldNumberTexts(op, left->Value, right->Value,
                                        left->VarType ? std::optional<bool>(IsSignedType(left->VarType)) : std::nullopt);
  switch (r.Status) {
    case TFoldStatus::Ok:
      return NewLiteralConstant(r.Value);
    case TFoldStatus::OutOfRange:
      Error(ecArgumentOutOfRange, CurPosition());
      return nullptr;
    default:
      Error(ecImproperOperator, CurPosition(), op);
      return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// The precedence levels

TVariable* TPascalCompiler::ParseExpression(TVariable* context) {
  return ParseRelation(context);
}

// One side of a comparison, in a temporary of `type` (none: in its own type), loaded.
TVariable* TPascalCompiler::ParseComparisonSide(TStructuredType* type) {
  TVariable* side = ParseSimpleExpression(type ? NewTypedTemporary(type) : comparisonSide_.get());
  return side ? LoadIndirect(side) : nullptr;
}

// The relational operator after a comparison's left side; false when there is none.
bool TPascalCompiler::TakeRelationalOperator(std::string& op, TSourcePos& position) {
  if (AtEnd() || !IsRelationalOperator(Next().LowerText)) return false;
  Advance();
  op = Cur().LowerText;
  position = CurPosition();
  return true;
}

TVariable* TPascalCompiler::ParseRelation(TVariable* context) {
  NestingScope level(*this);
  if (!level.Ok()) return nullptr;
  // The operands of a condition are typed by themselves, not by the byte that receives
  // the comparison.
  TVariable* const side = comparisonSide_.get();
  TVariable* operandContext = context == ConditionContext ? side : context;
  const int start = Next().Position;
  TVariable* left = nullptr;
  TVariable* right = nullptr;
  std::string op;
  TSourcePos position = 0;
  if (auto known = comparisonSides_.find(start); known != comparisonSides_.end()) {
    // A comparison read before, now read again as part of an outer comparison's side: its
    // sides are read at once in the types found the first time.
    left = ParseComparisonSide(known->second.first);
    if (!left || !TakeRelationalOperator(op, position)) return nullptr;
    right = ParseComparisonSide(known->second.second);
    if (!right) return nullptr;
  } else {
    RereadScope leftStart(*this);
    left = ParseSimpleExpression(operandContext);
    if (!left || AtEnd() || !IsRelationalOperator(Next().LowerText)) return left;
    // A comparison: its sides are typed by themselves also where a value receives it, so a
    // left side that the receiver's type shaped (a wider, a signed or a real one) is read
    // again: under a short a comparison nested in it would be -1 and widen as negative.
    if (operandContext && operandContext != side && leftStart.Clean() &&
        QIR->Count() > leftStart.Mark().Instructions &&
        (!IsSimpleType(operandContext->VarType) || IsReal(operandContext) || TypeSize(operandContext->VarType) > 1 ||
         IsSignedType(operandContext->VarType) || EmittedSince(leftStart.Mark(), qoTypeCast))) {
      leftStart.Reread();
      left = ParseSimpleExpression(side);
      if (!left) return nullptr;
    }
    left = LoadIndirect(left);
    if (!TakeRelationalOperator(op, position)) return nullptr;
    RereadScope rightStart(*this);
    right = ParseComparisonSide(nullptr);
    if (!right) return nullptr;
    // Both sides are computed in the comparison's type: a side narrower than the other that
    // computed its value in its own type (byte arithmetic against a word) is read again in
    // it. Two sides of one width keep their own arithmetic.
    TStructuredType* leftType = nullptr;
    TStructuredType* rightType = nullptr;
    TStructuredType* common = leftStart.Clean() && !IsStructured(left) && !IsStructured(right)
                                  ? ComparisonType(left, right)
                                  : nullptr;
    if (common && ValueSize(right) < ValueSize(left) && ComputedSince(rightStart.Mark(), right)) {
      rightType = common;
      rightStart.Reread();
      right = ParseComparisonSide(rightType);
      if (!right) return nullptr;
    } else if (common && ValueSize(left) < ValueSize(right) && ComputedSince(leftStart.Mark(), left)) {
      leftType = common;
      leftStart.Reread();
      left = ParseComparisonSide(leftType);
      if (!left || !TakeRelationalOperator(op, position)) return nullptr;
      right = ParseComparisonSide(nullptr);
      if (!right) return nullptr;
    }
    // An outer comparison that reads this one again reads its sides in these types at once,
    // so that comparisons nested in sides are not read again at every level.
    if (leftStart.Clean()) comparisonSides_[start] = {leftType, rightType};
  }
  if (IsStructured(left) || IsStructured(right)) {
    Error(ecImproperOperator, position, op);
    return nullptr;
  }
  if (IsReal(left) != IsReal(right)) {
    if (IsReal(left)) right = ConvertOperand(right, unit_.RealType, true);
    else left = ConvertOperand(left, unit_.RealType, true);
  }
  const int width = CompareInOneType(left, right);
  TStructuredType* resultType = context && IsSimpleType(context->VarType) && !IsReal(context) ? context->VarType : unit_.ByteType;
  TVariable* result = NewTypedTemporary(resultType);
  EmitOperation(ComparisonOperatorOf(op), result, left, right, width);
  return result;
}

bool TPascalCompiler::EmittedSince(const RereadMark& mark, int op) {
  for (int i = mark.Instructions; i < QIR->Count(); ++i) {
    const TinstQIR* inst = QIR->Items(i);
    if (inst->Kind == qkAssign && inst->Operator == op) return true;
  }
  return false;
}

bool TPascalCompiler::ComputedSince(const RereadMark& mark, TVariable* v) {
  const TIntermObj* d = v ? FindObject(v->AsmName) : nullptr;
  if (!d) return false;
  for (int i = QIR->Count(); i-- > mark.Instructions;) {
    const TinstQIR* inst = QIR->Items(i);
    if (inst->Kind != qkAssign || inst->Dest != d) continue;
    switch (inst->Operator) {
      case qoAdd: case qoSub: case qoMul: case qoDiv: case qoMod: case qoAnd: case qoOr: case qoXor:
      case qoShl: case qoShr: case qoNot:
        return true;
      default:
        return false;
    }
  }
  return false;
}

// The one type both sides of a comparison are read in: wide enough for both values and
// signed when either is, so that the comparison reads no byte beyond an operand and a
// negative value compares as negative. None for reals and pointers.
TStructuredType* TPascalCompiler::ComparisonType(const TVariable* left, const TVariable* right) {
  auto isPointer = [](const TVariable* v) { return v->VarType && v->VarType->Kind == tkPointer; };
  if (IsReal(left) || IsReal(right) || isPointer(left) || isPointer(right)) return nullptr;
  auto isSigned = [&](const TVariable* v) {
    return IsConstantValue(v) ? IntegerValueOf(v) < 0 : IsSignedType(v->VarType);
  };
  const bool anySigned = isSigned(left) || isSigned(right);
  auto size = [&](const TVariable* v) {
    if (!IsConstantValue(v)) return std::max(ValueSize(v), 1);
    // A constant takes the size of a type that holds its value: in a signed comparison
    // 160 needs an integer, as a short it would be -96.
    const int64_t value = IntegerValueOf(v);
    if (anySigned && value >= 0) return value <= 127 ? 1 : value <= 32767 ? 2 : 4;
    return std::max(TypeSize(unit_.LiteralType(v->Value)), 1);
  };
  int need = 1;
  for (const TVariable* v : {left, right}) {
    int s = size(v);
    if (anySigned && !isSigned(v) && !IsConstantValue(v)) s *= 2;
    need = std::max(need, s);
  }
  need = need <= 1 ? 1 : need <= 2 ? 2 : 4;
  return anySigned ? (need == 1 ? unit_.ShortType : need == 2 ? unit_.IntegerType : unit_.LongintType)
                   : (need == 1 ? unit_.ByteType : need == 2 ? unit_.WordType : unit_.DwordType);
}

// Brings the two operands of a comparison into their comparison type and answers the
// comparison's width tag; reals and pointers compare in the wider operand's own width.
int TPascalCompiler::CompareInOneType(TVariable*& left, TVariable*& right) {
  TStructuredType* common = ComparisonType(left, right);
  if (!common) return ValueSize(left) >= ValueSize(right) ? WidthTagOf(left) : WidthTagOf(right);
  left = WidenOperand(left, common);
  right = WidenOperand(right, common);
  return WidthTag(common);
}

TVariable* TPascalCompiler::ParseSimpleExpression(TVariable* context) {
  TVariable* left = ParseTerm(context);
  while (left && !AtEnd() && IsAdditiveOperator(Next().LowerText)) {
    left = LoadIndirect(left);
    Advance();
    const std::string op = Cur().LowerText;
    TVariable* right = ParseTerm(context);
    if (!right) return nullptr;
    right = LoadIndirect(right);
    if (IsConstantValue(left) && IsConstantValue(right)) {
      left = FoldConstants(op, left, right);
      continue;
    }
    if (op == "+" && IsStructured(left) && IsStructured(right) && IsCharArray(left->VarType)) {
      Error(ecAddingStrings, CurPosition());
      return nullptr;
    }
    if (IsStructured(left) || IsStructured(right)) {
      Error(ecImproperOperator, CurPosition(), op);
      return nullptr;
    }
    PromoteOperands(left, right, context);
    TStructuredType* type = BinaryResultType(left, right, context);
    if (IsProgramMemory(left) || IsProgramMemory(right)) type = IsProgramMemory(left) ? left->VarType : right->VarType;
    left = WidenOperand(left, type);
    right = WidenOperand(right, type);
    TVariable* result = NewTypedTemporary(type);
    EmitOperation(QirOperatorOf(op), result, left, right, WidthTag(type));
    left = result;
  }
  return left;
}

TVariable* TPascalCompiler::ParseTerm(TVariable* context) {
  TVariable* left = ParseUnary(context);
  while (left && !AtEnd() && IsMultiplicativeOperator(Next().LowerText)) {
    left = LoadIndirect(left);
    Advance();
    const std::string op = Cur().LowerText;
    const TSourcePos position = CurPosition();
    TVariable* right = ParseUnary(context);
    if (!right) break;
    right = LoadIndirect(right);
    if (op == "in") {
      // No set type exists for "in" to test membership in.
      Error(ecImproperOperator, position, op);
      return nullptr;
    }
    if (IsConstantValue(left) && IsConstantValue(right)) {
      left = FoldConstants(op, left, right);
      continue;
    }
    if (IsStructured(left) || IsStructured(right)) {
      Error(ecImproperOperator, position, op);
      return nullptr;
    }
    const bool shift = op == "shl" || op == "shr";
    if (!shift) PromoteOperands(left, right, context);
    if ((IsReal(left) || IsReal(right)) && (shift || op == "mod" || op == "and")) {
      Error(ecImproperOperator, position, op);
      return nullptr;
    }
    // The count of a shift does not widen the value.
    TStructuredType* type = BinaryResultType(left, shift ? left : right, context);
    left = WidenOperand(left, type);
    if (!shift) right = WidenOperand(right, type);
    TVariable* result = NewTypedTemporary(type);
    if (shift && IsConstantValue(right) && IntegerValueOf(right) == 0) {
      TinstQIR* move = QIR->EmitMove(VariableOperand(result), VariableOperand(left));
      move->IntArg = WidthTag(type);
    } else {
      EmitOperation(QirOperatorOf(op), result, left, right, WidthTag(type));
    }
    left = result;
  }
  return left;
}

TVariable* TPascalCompiler::ParseUnary(TVariable* context) {
  NestingScope level(*this);
  if (!level.Ok()) return nullptr;
  if (!AtEnd() && IsUnaryOperator(Next().LowerText)) {
    Advance();
    const std::string op = Cur().LowerText;
    const TSourcePos position = CurPosition();
    const int errors = Errors();
    TVariable* operand = (!AtEnd() && IsUnaryOperator(Next().LowerText)) ? ParseUnary(context) : ParseFactor(context);
    if (!operand) {
      if (Errors() == errors) Error(ecUndeclaredIdentifier, CurPosition(), Cur().Text);
      return nullptr;
    }
    if (op == "+") return operand;
    if (op == "@") return AddressOf(operand);
    if (op == "-") {
      if (IsStructured(operand)) {
        Error(ecImproperOperator, position, "-");
        return nullptr;
      }
      if (IsConstantValue(operand)) {
        const TFoldResult r = NegateNumberText(operand->Value);
        if (r.Status == TFoldStatus::Ok) return NewLiteralConstant(r.Value);
        if (r.Status == TFoldStatus::OutOfRange) Error(ecArgumentOutOfRange, position);
        else Error(ecImproperOperator, position, "-");
        return nullptr;
      }
      if (Errors() > 0) return nullptr;
      operand = LoadIndirect(operand);
      // The negation is computed in a signed type that holds it: -k of a byte or an integer
      // k = 5 is -5, not 251.
      TStructuredType* type = SignedTypeFor(operand->VarType, context ? context->VarType : nullptr);
      if (IsRealType(type) && !IsReal(operand)) operand = ConvertOperand(operand, unit_.RealType, false);
      TVariable* zero = IsRealType(type) ? NewLiteralConstant("0.0") : NewZeroConstant();
      operand = WidenOperand(operand, type);
      TVariable* result = NewTypedTemporary(type);
      EmitOperation(qoSub, result, zero, operand, WidthTag(type));
      return result;
    }
    // "not": a bitwise complement (Boolean results are 0 and 255, so it negates them too).
    if (IsStructured(operand) || IsReal(operand)) {
      Error(ecImproperOperator, position, "not");
      return nullptr;
    }
    if (Errors() > 0) return nullptr;
    operand = LoadIndirect(operand);
    if (IsConstantValue(operand)) {
      TVariable* t = NewTypedTemporary(operand->VarType);
      TinstQIR* move = QIR->EmitMove(VariableOperand(t), VariableOperand(operand));
      move->IntArg = WidthTagOf(t);
      operand = t;
    }
    if (context && IsSimpleType(context->VarType) && !IsReal(context) && TypeSize(context->VarType) > 1)
      operand = WidenOperand(operand, context->VarType);
    TVariable* result = NewTypedTemporary(operand->VarType);
    TinstQIR* inst = QIR->EmitNot(VariableOperand(result), VariableOperand(operand));
    inst->IntArg = WidthTagOf(operand);
    return result;
  }
  const int errors = Errors();
  const int before = Cur().Position;
  const TToken next = Next();
  TVariable* v = ParseFactor(context);
  if (!v && Errors() == errors) {
    // Nothing made a value: name what stood there.
    if (Cur().Position != before) Error(ecUndeclaredIdentifier, CurPosition(), Cur().Text);
    else Error(ecUndeclaredIdentifier, MakePosition(next.Line, next.Column), next.Text);
  }
  return v;
}

TVariable* TPascalCompiler::ParseFactor(TVariable* context) {
  const TToken& n = Next();
  // A parameter or local of the routine hides a routine of its name; any declared variable
  // or constant in scope hides a built-in of its name.
  const bool ownVariable = n.Kind == tokIdentifier && NamesOwnVariable(n.Text);
  const bool declared = ownVariable || (n.Kind == tokIdentifier && NameHidesBuiltin(n.Text));
  if ((n.Kind == tokIdentifier || n.Kind == tokKeyword) && !declared && IsBuiltinRoutine(n.Text))
    return CallBuiltin(context);
  switch (n.Kind) {
    case tokNumber:
    case tokHex:
    case tokBinary:
    case tokFloat: {
      const bool integerToken = n.Kind != tokFloat;
      TVariable* v = NewNumberConstant();
      if (!v) {
        Error(ecArgumentOutOfRange, CurPosition(), "\"" + Cur().Text + "\"");
        return nullptr;
      }
      const TValueKind kind = ClassifyValueText(v->Value);
      if (integerToken && kind != TValueKind::Integer) {
        Error(ecArgumentOutOfRange, CurPosition());
        return nullptr;
      }
      double value = 0;
      ReadNumberText(v->Value, value);
      if (kind == TValueKind::Text || (kind == TValueKind::Real && std::fabs(value) > kMaxRealMagnitude) ||
          (kind == TValueKind::Integer && (value < kMinFoldedInteger || value > kMaxFoldedInteger))) {
        Error(ecArgumentOutOfRange, CurPosition());
        return nullptr;
      }
      return v;
    }
    case tokChar: {
      Advance();
      const auto code = platform::TextToInt(Cur().Text.substr(1));
      if (!code || *code < 0 || *code > 255) {
        Error(ecArgumentOutOfRange, CurPosition(), "\"" + Cur().Text + "\"");
        return nullptr;
      }
      return NewTypedConstant(std::to_string(*code), unit_.CharType);
    }
    case tokString: {
      Advance();
      const std::string text = UnquoteString(Cur().Text);
      if (text.size() > 1 || (context && context->VarType && context->VarType->Kind == tkArray))
        return NewStringConstant(text);
      return NewLiteralConstant(std::to_string(text.empty() ? 0 : static_cast<unsigned char>(text[0])));
    }
    default:
      break;
  }
  if (n.LowerText == "(") {
    Advance();
    TVariable* v = ParseRelation(context);
    Advance();
    Expect(")");
    return v;
  }
  if (n.Kind != tokIdentifier) return nullptr;
  if (TFunction* f = ownVariable ? nullptr : FindRoutine(n.Text); f && ResultVariable(f)) {
    const int calls = QIR->Count();
    ParseCallArguments(f);
    TinstQIR* call = QIR->Last();
    if (!call || call->Kind != qkCall || QIR->Count() == calls) return nullptr;
    TVariable* t = NewTemporary(f->ResultType);
    t->IsResult = true;
    t->CallResult = true;
    call->Dest = VariableOperand(t);
    return t;
  }
  return ReferenceRules.ParseVariableReference(context);
}

// ---------------------------------------------------------------------------------------------
// Variable references

TVariable* TReferenceRules::ParseIndex(TStructuredType* arrayType) {
  if (!arrayType) return nullptr;
  // An index of a range that reaches below zero is computed signed, in at least 16 bits so
  // that a byte operand's arithmetic (j - 2 with j = 1) keeps its sign: the context wins
  // over operands narrower than it. Other indexes are computed in the unsigned type of the
  // element count.
  TStructuredType* indexType = unit_.LiteralType(std::to_string(std::max(arrayType->Count, 0)));
  if (arrayType->LowBound < 0) {
    const bool fits16 = arrayType->LowBound >= -32768 && arrayType->HighBound <= 32767 && arrayType->Count <= 32767;
    indexType = fits16 ? unit_.IntegerType : unit_.LongintType;
  }
  TVariable* context = c_.NewTemporary(indexType);
  TVariable* index = c_.ParseExpression(context);
  if (!index) return nullptr;
  index = c_.LoadIndirect(index);
  if (IsStructured(index) || IsReal(index)) {
    Error(ecArgumentOutOfRange, CurPosition());
    return nullptr;
  }
  if (IsConstantValue(index)) {
    int64_t n = 0;
    if (!ReadIntegerText(index->Value, n) || n < arrayType->LowBound || n > arrayType->HighBound) {
      Error(ecArgumentOutOfRange, CurPosition(), "\"" + index->Value + "\"");
      return nullptr;
    }
    return c_.NewLiteralConstant(std::to_string(n - arrayType->LowBound));
  }
  // A variable index: widened to an address-sized value before the low bound goes.
  TVariable* wide = c_.WidenOperand(index, unit_.WordType);
  if (arrayType->LowBound == 0) return wide;
  TVariable* result = c_.NewTypedTemporary(wide->VarType);
  c_.EmitOperation(qoSub, result, wide, c_.NewLiteralConstant(std::to_string(arrayType->LowBound)), WidthTagOf(result));
  return result;
}

// The state of a selector chain: where the element lies, as a base plus offsets.
TReferenceRules::TReferenceRules(TCompileParts& parts, TPascalCompiler& compiler)
    : TGrammarRules(parts), c_(compiler) {}

struct TReferenceRules::SelectorChain {
  TVariable* var = nullptr;         // the variable named in the source
  TVariable* base = nullptr;        // an operand holding the base address; null: var's own
  bool programMemory = false;
  bool viaPointer = false;          // the base came from a pointer
  int64_t constOffset = 0;          // bytes
  TVariable* dynOffset = nullptr;   // a temporary of the address type, or null
  TStructuredType* type = nullptr;  // the type at the current position
  TStructuredType* addressType = nullptr;  // of the addresses computed: word, or longint in program memory
  bool selected = false;            // a selector was applied
  bool ownBase = false;             // the base is a temporary of this chain, used nowhere else

  // A global (not an indirect operand) reached without a pointer, an address or a run-time
  // index.
  bool DirectGlobal() const {
    return !programMemory && !viaPointer && !dynOffset && var->PassMode != 1 &&
           (var->Scope == vsGlobal || var->Scope == vsAbsolute);
  }
};

TVariable* TReferenceRules::ParseVariableReference(TVariable* /*context*/) {
  Advance();
  const std::string name = Cur().Text;
  const TSourcePos position = CurPosition();
  TVariable* v = nullptr;
  if (TVariable* other = c_.OtherRoutinesLocal(name)) {
    // Another routine's frame is out of reach (a global of the same name is not what the
    // name means here); a constant is its value.
    if (!IsConstantValue(other)) {
      Error(ecLocalOfOtherRoutine, position, name, other->Owner ? other->Owner->Name : std::string());
      return nullptr;
    }
    other->Used = true;
    v = c_.NewTypedConstant(other->Value, other->VarType);
  } else {
    v = c_.FindVariable(name);
  }
  if (!v) {
    Error(ecUndeclaredIdentifier, position, name);
    return nullptr;
  }
  c_.ReferenceGlobal(v);

  SelectorChain chain;
  chain.var = v;
  chain.type = v->VarType;
  chain.programMemory = IsProgramMemory(v) && !(v->VarType && v->VarType->Kind == tkPointer);
  chain.addressType = chain.programMemory ? unit_.LongintType : unit_.WordType;

  const bool structuredStart = v->VarType && v->VarType->Kind != tkSimple;
  while (structuredStart && chain.type && !AtEnd()) {
    const uint8_t kind = chain.type->Kind;
    bool ok = true;
    if (kind == tkArray && NextIs("[")) ok = SelectElements(chain);
    else if (kind == tkRecord && NextIs(".")) ok = SelectField(chain);
    else if (kind == tkPointer && NextIs("^")) ok = Dereference(chain);
    else break;
    if (!ok) return nullptr;
  }

  TVariable* result = ChainResult(chain, name);
  if (!result) return nullptr;
  return ParseBitSelection(result);
}

TVariable* TReferenceRules::ChainAddress(SelectorChain& chain) {
  TVariable* base = chain.base;
  if (!base) {
    base = c_.AddressOf(chain.var);
    if (!base) return nullptr;
  }
  TStructuredType* addressType = chain.addressType;
  TVariable* address = base;
  if (chain.constOffset != 0) {
    TVariable* sum = c_.NewTypedTemporary(addressType);
    c_.EmitOperation(qoAdd, sum, address, c_.NewLiteralConstant(std::to_string(chain.constOffset)), WidthTag(addressType));
    address = sum;
  }
  if (chain.dynOffset) {
    TVariable* sum = c_.NewTypedTemporary(addressType);
    c_.EmitOperation(qoAdd, sum, address, chain.dynOffset, WidthTag(addressType));
    address = sum;
  }
  return address;
}

TVariable* TReferenceRules::ChainElement(SelectorChain& chain, TStructuredType* type) {
  TVariable* address = ChainAddress(chain);
  if (!address) return nullptr;
  if ((address != chain.base || chain.ownBase) && address->IsTemporary && !chain.programMemory) {
    // A new word temporary of this chain: it becomes the element's address itself.
    address->SetType(type);
    address->PassMode = 1;
    return address;
  }
  TVariable* element = c_.NewAddressTemporary(type, chain.programMemory);
  TinstQIR* move = QIR->EmitMove(VariableOperand(element), VariableOperand(address));
  move->IntArg = chain.programMemory ? otLongint : otWord;
  return element;
}

bool TReferenceRules::SelectElements(SelectorChain& chain) {
  TStructuredType* addressType = chain.addressType;
  Advance();
  do {
    if (!chain.type || chain.type->Kind != tkArray) {
      Error(ecExpected, CurPosition(), "]", Next().Text);
      return false;
    }
    TVariable* index = ParseIndex(chain.type);
    if (!index) return false;
    TStructuredType* element = chain.type->BaseType;
    const int elementSize = TypeSize(element);
    if (IsConstantValue(index)) {
      chain.constOffset += IntegerValueOf(index) * elementSize;
    } else {
      TVariable* scaled = c_.WidenOperand(index, addressType);
      if (elementSize != 1) {
        TVariable* product = c_.NewTypedTemporary(addressType);
        c_.EmitOperation(qoMul, product, scaled, c_.NewLiteralConstant(std::to_string(elementSize)), WidthTag(addressType));
        scaled = product;
      }
      if (chain.dynOffset) {
        TVariable* sum = c_.NewTypedTemporary(addressType);
        c_.EmitOperation(qoAdd, sum, chain.dynOffset, scaled, WidthTag(addressType));
        scaled = sum;
      }
      chain.dynOffset = scaled;
    }
    chain.type = element;
    chain.selected = true;
    if (!NextIs(",")) break;
    Advance();  // a[i, j] is a[i][j]
  } while (true);
  Advance();
  return !Expect("]");
}

bool TReferenceRules::SelectField(SelectorChain& chain) {
  Advance();
  Advance();
  const std::string fieldName = Cur().Text;
  int64_t offset = 0;
  TVariable* field = nullptr;
  for (const auto& f : chain.type->Fields) {
    if (platform::SameText(f->Name, fieldName)) {
      field = f.get();
      break;
    }
    offset += TypeSize(f->VarType);
  }
  if (!field) {
    Error(ecUndeclaredIdentifier, CurPosition(), fieldName);
    return false;
  }
  chain.constOffset += offset;
  chain.type = field->VarType;
  chain.selected = true;
  return true;
}

bool TReferenceRules::Dereference(SelectorChain& chain) {
  Advance();
  TVariable* v = chain.var;
  TStructuredType* pointerType = chain.type;
  TVariable* pointerValue = nullptr;
  const bool pointerInProgramMemory = !chain.selected && IsProgramMemory(v);
  if (!chain.selected && !chain.base) {
    // The pointer variable itself: its value is the address.
    pointerValue = c_.NewTypedTemporary(pointerInProgramMemory ? unit_.LongintType : unit_.WordType);
    TinstQIR* move = QIR->EmitMove(VariableOperand(pointerValue), VariableOperand(v));
    move->IntArg = pointerInProgramMemory ? otLongint : otWord;
  } else {
    // A pointer held in a field or an element: read it from memory first.
    TVariable* slot = ChainElement(chain, unit_.WordType);
    if (!slot) return false;
    pointerValue = c_.LoadIndirect(slot);
  }
  chain.base = pointerValue;
  chain.ownBase = true;
  chain.programMemory = pointerInProgramMemory;
  chain.addressType = chain.programMemory ? unit_.LongintType : unit_.WordType;
  if (pointerInProgramMemory) MarkProgramMemoryPointer(VariableOperand(pointerValue));
  chain.viaPointer = true;
  chain.constOffset = 0;
  chain.dynOffset = nullptr;
  chain.type = pointerType->BaseType;
  chain.selected = true;
  return true;
}

TVariable* TReferenceRules::ChainResult(SelectorChain& chain, const std::string& name) {
  TVariable* v = chain.var;
  if (!chain.selected) return v;
  if (!chain.type) {
    Error(ecUnknownTypeQuoted, CurPosition(), name);
    return nullptr;
  }
  if (chain.programMemory && !chain.viaPointer && !chain.dynOffset && !v->ArrayValues.empty() &&
      IsSimpleType(chain.type))
    return ConstantArrayElement(chain);
  if (chain.DirectGlobal() && chain.constOffset == 0 && chain.type == v->VarType) return v;
  if (chain.DirectGlobal() && (IsSimpleType(chain.type) || chain.type->Kind == tkPointer)) return GlobalElement(chain);
  return ChainElement(chain, chain.type);
}

TVariable* TReferenceRules::ConstantArrayElement(SelectorChain& chain) {
  // An element of a constant array with a constant index is its value.
  TVariable* v = chain.var;
  const int elementSize = std::max(TypeSize(chain.type), 1);
  const int64_t flat = chain.constOffset / elementSize;
  if (flat < 0 || flat >= static_cast<int64_t>(v->ArrayValues.size())) {
    Error(ecArgumentOutOfRange, CurPosition(), "\"" + std::to_string(flat) + "\"");
    return nullptr;
  }
  const double value = v->ArrayValues[static_cast<std::size_t>(flat)];
  const std::string text = IsRealType(chain.type) ? RealValueText(value) : std::to_string(static_cast<int64_t>(value));
  return c_.NewLiteralConstant(text);
}

TVariable* TReferenceRules::GlobalElement(SelectorChain& chain) {
  // A global's element at a known offset is named directly.
  TVariable* v = chain.var;
  std::string asmName = v->AsmName;
  int64_t offset = chain.constOffset;
  if (const auto plus = asmName.find('+'); plus != std::string::npos) {
    offset += platform::TextToInt(asmName.substr(plus + 1)).value_or(0);
    asmName.resize(plus);
  }
  auto sym = std::make_unique<TVariable>();
  TVariable* element = sym.get();
  element->SetOwner(v->Owner);
  element->Scope = v->Scope;
  element->FrameOrPrivate = v->FrameOrPrivate;
  element->Name = v->Name;
  // Always with its offset, "+0" too: the whole variable keeps the bare name, and the
  // operand table keys its descriptors by name, so an element sharing it would get the
  // whole variable's descriptor (its type and width) or hand it its own.
  element->AsmName = asmName + "+" + std::to_string(offset);
  element->Address = v->Address >= 0 ? static_cast<int>(v->Address + chain.constOffset) : v->Address;
  element->SetType(chain.type);
  element->Volatile = true;
  element->ElementOfPlainVariable = !v->Volatile || v->ElementOfPlainVariable;
  element->Reportable = false;
  element->Used = true;
  return c_.Literals.Add(std::move(sym));
}

TVariable* TReferenceRules::ParseBitSelection(TVariable* value) {
  // A bit of the value: v.3.
  if (c_.DesignatorMode || !NextIs(".") || IsStructured(value)) return value;
  Advance();
  TVariable* bit = c_.ParseFactor(nullptr);
  if (!bit) {
    Error(ecExpected, CurPosition(), "bit number", Cur().Text);
    return nullptr;
  }
  return c_.ReadBit(c_.LoadIndirect(value), c_.LoadIndirect(bit));
}

// ---------------------------------------------------------------------------------------------
// Bits

TVariable* TPascalCompiler::ReadBit(TVariable* v, TVariable* bit) {
  if (!v || !bit) return nullptr;
  if (IsStructured(v) || IsReal(v) || IsStructured(bit) || IsReal(bit)) {
    Error(ecImproperOperator, CurPosition(), ".");
    return nullptr;
  }
  const int size = std::max(ValueSize(v), 1);
  // The bit is isolated in the unsigned type of the variable's width: the sign bit of a
  // short, an integer or a longint reads as 1, not as -1 (a signed shift would copy it).
  TStructuredType* type = size == 1 ? unit_.ByteType : size == 2 ? unit_.WordType : unit_.DwordType;
  if (IsConstantValue(bit)) {
    const int64_t n = IntegerValueOf(bit);
    if (n < 0 || n > size * 8 - 1) {
      Error(ecArgumentOutOfRange, CurPosition());
      return nullptr;
    }
    TVariable* mask = NewLiteralConstant(std::to_string(int64_t{1} << n));
    TVariable* masked = NewTypedTemporary(type);
    EmitOperation(qoAnd, masked, v, mask, WidthTag(type));
    if (n == 0) return masked;
    TVariable* result = NewTypedTemporary(type);
    EmitOperation(qoShr, result, masked, NewLiteralConstant(std::to_string(n)), WidthTag(type));
    return result;
  }
  // A bit number known only at run time: a mask made by shifting 1, in the variable's width.
  auto volatileByte = [&](TVariable* value) {
    TVariable* t = NewTemporary(unit_.ByteType);
    t->Volatile = true;
    TinstQIR* move = QIR->EmitMove(VariableOperand(t), VariableOperand(value));
    move->IntArg = otByte;
    return t;
  };
  TVariable* one = volatileByte(NewLiteralConstant("1"));
  TVariable* count = volatileByte(bit);
  TVariable* mask = NewTypedTemporary(type);
  EmitOperation(qoShl, mask, one, count, WidthTag(type));
  TVariable* masked = NewTypedTemporary(type);
  EmitOperation(qoAnd, masked, v, mask, WidthTag(type));
  TVariable* result = NewTypedTemporary(type);
  EmitOperation(qoShr, result, masked, count, WidthTag(type));
  return result;
}

TVariable* TPascalCompiler::ChangeBit(TVariable* v, TVariable* bit, bool set) {
  if (!v || !bit) return v;
  bit = LoadIndirect(bit);
  if (IsStructured(v) || IsReal(v) || IsStructured(bit) || IsReal(bit)) {
    Error(ecImproperOperator, CurPosition(), set ? "SetBit" : "ClearBit");
    return nullptr;
  }
  TStructuredType* type = v->VarType;
  const int tag = WidthTag(type);
  TVariable* value = LoadIndirect(v);
  TVariable* result = NewTypedTemporary(type);
  if (IsConstantValue(bit)) {
    const uint32_t one = uint32_t{1} << (static_cast<uint64_t>(IntegerValueOf(bit)) & 31u);
    const int64_t mask = set ? static_cast<int64_t>(static_cast<int32_t>(one))
                             : static_cast<int64_t>(static_cast<int32_t>(~one));
    // A mask beyond the variable's width keeps to the low bytes the operation touches.
    EmitOperation(set ? qoOr : qoAnd, result, value, NewLiteralConstant(std::to_string(mask)), tag);
  } else {
    auto volatileByte = [&](TVariable* x) {
      TVariable* t = NewTemporary(unit_.ByteType);
      t->Volatile = true;
      TinstQIR* move = QIR->EmitMove(VariableOperand(t), VariableOperand(x));
      move->IntArg = otByte;
      return t;
    };
    TVariable* one = volatileByte(NewLiteralConstant("1"));
    TVariable* count = volatileByte(bit);
    TVariable* mask = NewTypedTemporary(type);
    EmitOperation(qoShl, mask, one, count, tag);
    if (set) {
      EmitOperation(qoOr, result, value, mask, tag);
    } else {
      TVariable* inverted = NewTypedTemporary(type);
      TinstQIR* inst = QIR->EmitNot(VariableOperand(inverted), VariableOperand(mask));
      inst->IntArg = tag;
      EmitOperation(qoAnd, result, value, inverted, tag);
    }
  }
  StoreValue(v, result);
  return v;
}
