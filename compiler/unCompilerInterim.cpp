// The expression and statement rules that the declarations rely on, in a minimal form:
// constant expressions with folding, variable and function references, assignments,
// procedure calls and compound statements. The full expression, statement, built-in and
// call-sequence rules replace this file as a whole; nothing else depends on its insides.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "NumberText.h"
#include "Paths.h"
#include "unCompilerUtils.h"
#include "unIntermObj.h"
#include "unPascalCompilerAVR.h"
#include "unPascalParser.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unULBFile.h"

namespace {

// Accepts decimal text alone: a leading $ or an x anywhere is refused even when the converter
// could read it. value is written only on success, so callers must not rely on it after a false
// result.
bool IsIntegerText(const std::string& text, int64_t& value) {
  auto n = platform::TextToInt(text);
  if (!n || text.empty() || text[0] == '$' || text.find('x') != std::string::npos) return false;
  value = *n;
  return true;
}

std::string FloatText(double v) { return platform::FloatToText(v); }

}  // namespace

// Picks a type from the spelling of the value. The dot test comes first, so text with a dot
// anywhere is typed real without being parsed. Callers that know better, such as the string and
// character cases in Factor, overwrite the result with SetType.
TStructuredType* TPascalCompiler::LiteralType(const std::string& value) {
  if (value.find('.') != std::string::npos) return RealType;
  int64_t n = 0;
  if (IsIntegerText(value, n) && n >= INT32_MIN && n <= INT32_MAX) {
    // The tests run from narrow to wide and prefer unsigned types for non-negative values: 200 is
    // byte, 300 word, 70000 longint, while -5 is short, -200 integer and -40000 longint.
    if (n >= 0 && n <= 255) return ByteType;
    if (n >= 256 && n <= 65535) return WordType;
    if (n >= 65536) return LongintType;
    if (n >= -128) return ShortType;
    if (n >= -32768) return IntegerType;
    return LongintType;
  }
  TStructuredType* s = AddAnonymousType(tkArray);
  s->BaseType = CharType;
  s->SetLowBound(0);
  s->SetHighBound(static_cast<int>(value.size()) - 1);
  s->StringText = "string[" + std::to_string(value.size()) + "]";
  return s;
}

// A null type or one that is not simple gives false. For real, being readable as a number is
// enough; the other types need decimal integer text.
bool TPascalCompiler::InTypeRange(const std::string& value, const TStructuredType* type) const {
  if (!type || type->Kind != tkSimple) return false;
  if (type->TypeId == rtReal) return platform::TextToFloat(value).has_value();
  int64_t n = 0;
  if (!IsIntegerText(value, n)) return false;
  switch (type->TypeId) {
    case rtShort: return n >= -128 && n <= 127;
    case rtWord: return n >= 0 && n <= 65535;
    case rtInteger: return n >= -32768 && n <= 32767;
    case rtLongint: return n >= INT32_MIN && n <= INT32_MAX;
    case rtDword: return n >= 0;
    case rtByte: case rtChar: return n >= 0 && n <= 255;
    default: return false;
  }
}

// The literal's text serves as both its name and its value. Literals takes ownership, so the
// returned pointer must not be deleted by the caller.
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
  v->SetType(LiteralType(value));
  return Literals.Add(std::move(sym));
}

TVariable* TPascalCompiler::NewZeroConstant() { return NewLiteralConstant("0"); }

TFunction* TPascalCompiler::FindRoutine(const std::string& name) {
  // Searches backwards so that the latest routine with a matching name wins, and the program's
  // routines hide the processor's. The index is tested before it is decremented, so an empty list
  // is skipped without wrapping the unsigned counter.
  for (std::size_t i = Routines->Count(); i-- > 0;)
    if (platform::SameText((*Routines)[i]->Name, name)) return (*Routines)[i];
  if (Processor)
    for (std::size_t i = Processor->Routines.Count(); i-- > 0;)
      if (platform::SameText(Processor->Routines[i]->Name, name)) return Processor->Routines[i];
  return nullptr;
}

// Null for a null routine as well as for one that has no result variable.
TVariable* TPascalCompiler::ResultVariable(TFunction* routine) { return routine ? routine->ResultVar : nullptr; }

bool TPascalCompiler::IsBuiltinRoutine(const std::string& name) {
  return std::any_of(BuiltinRoutines.begin(), BuiltinRoutines.end(),
                     [&](const std::string& b) { return platform::SameText(b, name); });
}

// Leaves the list empty, so IsBuiltinRoutine answers false for every name afterwards.
void TPascalCompiler::RegisterBuiltinRoutines() { BuiltinRoutines.clear(); }

void TPascalCompiler::EmitAsmLine(const std::string& line, int flag) { QIR->EmitAsm(line, flag); }

void TPascalCompiler::EmitStartupCode() {}

void TPascalCompiler::PrepareParam(TVariable* /*param*/) {}

void TPascalCompiler::PassArgument(TVariable* param, TVariable* argument) {
  QIR->EmitMove(VariableOperand(param), VariableOperand(argument));
}

// The counter advances on each call, which keeps labels distinct within a unit: with the counter
// at 7, unit Main gets Main_L_7 and then Main_L_8.
std::string TPascalCompiler::NewLabel() { return UnitName + "_L_" + std::to_string(LabelCounter++); }

// Exceptions end here as a null result, so callers test the pointer. The context is the variable
// that will receive the value, or null, and it steers the types chosen below.
TVariable* TPascalCompiler::ParseExpression(TVariable* context) {
  try {
    return ParseRelation(context);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// Folds two constant values; answers false when the operator does not apply.
bool Fold(const std::string& op, const std::string& a, const std::string& b, std::string& out) {
  // Both operands go through double, whatever the operator. Text that is not numeric makes the
  // fold fail, which Combine turns into error 41.
  auto x = platform::TextToFloat(a);
  auto y = platform::TextToFloat(b);
  if (!x || !y) return false;
  if (op == "+") out = FloatText(*x + *y);
  else if (op == "-") out = FloatText(*x - *y);
  else if (op == "*") out = FloatText(*x * *y);
  else if (op == "/") {
    if (*y == 0) return false;
    out = FloatText(*x / *y);
  } else {
    // The remaining operators drop the fraction, and all but div then keep the low 32 bits. Shifts
    // work on the unsigned pattern with the count masked to 0..31, so 1 shl 33 gives 2 and -1 shr
    // 28 gives 15.
    const int64_t i = static_cast<int64_t>(*x), j = static_cast<int64_t>(*y);
    const int32_t i32 = static_cast<int32_t>(i), j32 = static_cast<int32_t>(j);
    if (op == "div") {
      if (*y == 0) return false;
      // Divides as doubles and cuts toward zero, so -7 div 2 is -3.5 and becomes -3.
      out = std::to_string(static_cast<int64_t>(std::trunc(*x / *y)));
    } else if (op == "mod") {
      // Tests the converted divisor because a nonzero one such as 0.5 becomes 0 here. The
      // remainder takes the sign of the dividend: -7 mod 2 is -1.
      if (j32 == 0) return false;
      out = std::to_string(i32 % j32);
    } else if (op == "and") out = std::to_string(i32 & j32);
    else if (op == "or") out = std::to_string(i32 | j32);
    else if (op == "xor") out = std::to_string(i32 ^ j32);
    else if (op == "shl") out = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(i32) << (j32 & 31)));
    else if (op == "shr") out = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(i32) >> (j32 & 31)));
    else return false;
  }
  return true;
}

}  // namespace

// relation := simple [relop simple]; simple := term {addop term}; term := unary {mulop unary};
// unary := [+|-] factor; factor := number | string | char code | constant | variable |
// function call | "(" relation ")". Operations on constants fold; others go to a temporary.
TVariable* TPascalCompiler::ParseRelation(TVariable* context) {
  // A local struct lets the grammar rules call each other recursively while sharing the compiler
  // and the context. Each rule looks at the token ahead with Next and reads it through Cur once
  // Advance has consumed it.
  struct Rules {
    TPascalCompiler& c;
    TVariable* context;

    // A null operand means that its rule already failed, so the null is passed on without another
    // error.
    TVariable* Combine(const std::string& op, TVariable* left, TVariable* right) {
      if (!left || !right) return nullptr;
      if (left->Constness == vcConstant && right->Constness == vcConstant) {
        std::string value;
        if (Fold(op, left->Value, right->Value, value)) return c.NewLiteralConstant(value);
        c.Error(41, c.CurPosition(), op);
        return nullptr;
      }
      // The receiving variable's type is preferred for the intermediate result; without a context
      // the left operand decides.
      TVariable* t = c.NewTemporary(context && context->VarType ? context->VarType : left->VarType);
      c.QIR->NewInstruction3(c.VariableOperand(t), c.VariableOperand(left), c.VariableOperand(right));
      return t;
    }
    TVariable* Factor() {
      // This is a reference to the token ahead, not a copy, so it is read only before Advance or a
      // nested rule moves on.
      const TToken& n = c.Next();
      switch (n.Kind) {
        case tokNumber: case tokHex: case tokBinary: case tokFloat:
          return c.NewNumberConstant();
        case tokChar: {
          c.Advance();
          // Drops the leading mark, so #65 yields 65. The constant would be typed byte from its
          // digits, hence the explicit change to the character type.
          std::string code = c.Cur().Text.substr(1);
          auto v = platform::TextToInt(code);
          TVariable* k = c.NewLiteralConstant(std::to_string(v ? *v : 0));
          k->SetType(c.CharType);
          return k;
        }
        case tokString: {
          c.Advance();
          std::string text;
          for (char ch : c.Cur().Text)
            if (ch != '\'') text += ch;
          // A string of at most one character becomes its numeric code, so 'A' is 65 and an empty
          // string 0. When the context is an array it stays a string.
          if (text.size() <= 1 && !(context && context->VarType && context->VarType->Kind == tkArray))
            return c.NewLiteralConstant(std::to_string(text.empty() ? 0 : static_cast<unsigned char>(text[0])));
          TVariable* k = c.NewLiteralConstant(text);
          // The type chosen from the text is replaced, since a string such as '12' would otherwise
          // count as a byte. For 'abc' the bounds are 0..3 and the text is string[3].
          TStructuredType* s = c.AddAnonymousType(tkArray);
          s->BaseType = c.CharType;
          s->SetLowBound(0);
          s->SetHighBound(static_cast<int>(text.size()));  // room for the terminating 0
          s->StringText = "string[" + std::to_string(text.size()) + "]";
          k->SetType(s);
          return k;
        }
        default: break;
      }
      if (n.LowerText == "(") {
        c.Advance();
        TVariable* v = Relation();
        c.Advance();
        c.Expect(")");
        return v;
      }
      if (n.Kind == tokIdentifier) {
        // Routines are looked up before variables, so a function hides a variable of the same
        // name. A routine without a result variable falls through to the variable lookup.
        if (TFunction* f = c.FindRoutine(n.Text); f && f->ResultVar) {
          c.ParseCallArguments(f);
          TVariable* t = c.NewTemporary(f->ResultType);
          t->CallResult = true;
          // Redirects the most recent instruction to the temporary, which relies on the call being
          // the last thing emitted. Nothing may be emitted between parsing the arguments and this
          // line.
          if (TinstQIR* call = c.QIR->Last()) call->Dest = c.VariableOperand(t);
          return t;
        }
        c.Advance();
        TVariable* v = c.FindVariable(c.Cur().Text);
        if (!v) c.Error(3, c.CurPosition(), c.Cur().Text);
        return v;
      }
      return nullptr;
    }
    // A sign binds tighter than multiplication, so -a * b is (-a) * b. The rule calls itself,
    // which allows repeated signs.
    TVariable* Unary() {
      if (c.NextIs("-") || c.NextIs("+")) {
        const bool negate = c.NextIs("-");
        c.Advance();
        TVariable* v = Unary();
        if (!v || !negate) return v;
        // Constants are negated at once and typed anew: 5 is byte, but -5 becomes short. A dot in
        // the text selects the real path.
        if (v->Constness == vcConstant) {
          if (v->Value.find('.') != std::string::npos) {
            auto d = platform::TextToFloat(v->Value);
            return c.NewLiteralConstant(FloatText(d ? -*d : 0));
          }
          auto n = platform::TextToInt(v->Value);
          return c.NewLiteralConstant(std::to_string(n ? -*n : 0));
        }
        // At run time, negation is a subtraction from zero.
        return Combine("-", c.NewZeroConstant(), v);
      }
      TVariable* v = Factor();
      // Reports only when no error exists yet, so a failure already reported in Factor is not
      // followed by a second message.
      if (!v && c.ErrorCount == 0) c.Error(3, c.CurPosition(), c.Cur().Text);
      return v;
    }
    // One level of left-associative binary operators over the level below.
    TVariable* Level(bool (*isOperator)(std::string_view), TVariable* (Rules::*below)()) {
      TVariable* left = (this->*below)();
      while (!c.AtEnd() && isOperator(c.Next().LowerText)) {
        c.Advance();
        const std::string op = c.Cur().LowerText;
        // The result becomes the left operand of the next round, which gives left associativity:
        // 10 - 3 - 2 goes through 7 to 5. The operator was copied beforehand because parsing the
        // right side moves the current token.
        left = Combine(op, left, (this->*below)());
        if (!left) return nullptr;
      }
      return left;
    }
    TVariable* Term() { return Level(IsMultiplicativeOperator, &Rules::Unary); }
    TVariable* Simple() { return Level(IsAdditiveOperator, &Rules::Term); }
    TVariable* Relation() {
      TVariable* left = Simple();
      // Takes at most one comparison; a second operator is left unread for the caller. The result
      // is a byte temporary whatever the context, even for two constants.
      if (!c.AtEnd() && IsRelationalOperator(c.Next().LowerText)) {
        c.Advance();
        TVariable* right = Simple();
        if (!left || !right) return nullptr;
        TVariable* t = c.NewTemporary(c.ByteType);
        c.QIR->NewInstruction3(c.VariableOperand(t), c.VariableOperand(left), c.VariableOperand(right));
        return t;
      }
      return left;
    }
  };
  try {
    Rules r{*this, context};
    return r.Relation();
  } catch (...) {
    return nullptr;
  }
}

// Returns 0 on success and 1 on failure. The error count taken at entry makes errors from earlier
// statements irrelevant to the result.
int TPascalCompiler::ParseStatement() {
  try {
    const int errors = ErrorCount;
    if (NextIs("begin")) {
      Advance();
      ParseStatementList();
      Advance();
      Expect("end");
      return ErrorCount != errors ? 1 : 0;
    }
    if (Next().Kind != tokIdentifier) return 0;  // an empty statement
    // A name followed by := is treated as an assignment even if a routine has that name; otherwise
    // the routine is called.
    if (TFunction* f = FindRoutine(Next().Text); f && !NextIs(":=") && Next2().LowerText != ":=") {
      ParseCallArguments(f);
      return ErrorCount != errors ? 1 : 0;
    }
    Advance();
    TVariable* target = FindVariable(Cur().Text);
    if (!target) {
      Error(3, CurPosition(), Cur().Text);
      return 1;
    }
    // Constants and other non-variables are refused before the right side is parsed, so no code is
    // emitted for it.
    if (target->Constness != vcVariable) {
      Error(25, CurPosition());
      return 1;
    }
    Advance();
    // Expect returns true when the token does not match.
    if (Expect(":=")) return 1;
    // Passing the target as context gives temporaries its type and keeps a one-character string a
    // string when the target is an array.
    TVariable* value = ParseExpression(target);
    if (!value) {
      // Adds a general error only if the expression failed without reporting one itself.
      if (ErrorCount == errors) Error(3, CurPosition(), Cur().Text);
      return 1;
    }
    QIR->EmitMove(VariableOperand(target), VariableOperand(value));
    return ErrorCount != errors ? 1 : 0;
  } catch (...) {
    return 1;
  }
}
