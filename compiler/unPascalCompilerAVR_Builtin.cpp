// The built-in routines of TPascalCompiler: delays, single instructions, increments, byte
// extraction, bit operations, type conversions, clock constants and control words. They are
// compiled inline; a name of the list hides any variable or routine of the same name.
#include <algorithm>
#include <array>
#include <cmath>

#include "ConstantFolding.h"
#include "DelayLoops.h"
#include "NumberText.h"
#include "Paths.h"
#include "unIntermObj.h"
#include "unPascalCompilerAVR.h"
#include "unPascalParser.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unULBFile.h"

namespace {

// The position of a name in the list is its number.
constexpr std::array<const char*, 31> kBuiltinNames = {
    "delay_cyc", "delay_us", "delay_ms", "nop",   "reti",    "inc",  "dec",      "lo",
    "hi",        "higher",   "highest",  "setbit", "clearbit", "testbit", "byte",  "short",
    "word",      "integer",  "longint",  "goto",  "real",    "clock_khz", "chr",  "ord",
    "clock_mhz", "float",    "gosub",    "return", "swap",   "cli",  "sei"};

enum Builtin {
  bDelayCyc, bDelayUs, bDelayMs, bNop, bReti, bInc, bDec, bLo, bHi, bHigher, bHighest, bSetBit, bClearBit,
  bTestBit, bByte, bShort, bWord, bInteger, bLongint, bGoto, bReal, bClockKhz, bChr, bOrd, bClockMhz, bFloat,
  bGosub, bReturn, bSwap, bCli, bSei,
};

// The value of a constant as a 64-bit integer (a real truncated toward zero).
int64_t ConstantInteger(const std::string& text) {
  int64_t n = 0;
  if (ReadIntegerText(text, n)) return n;
  double d = 0;
  if (ReadNumberText(text, d) && std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<int64_t>(d);
  return 0;
}

}  // namespace

void TPascalCompiler::RegisterBuiltinRoutines() { BuiltinRoutines.assign(kBuiltinNames.begin(), kBuiltinNames.end()); }

bool TPascalCompiler::IsBuiltinRoutine(const std::string& name) {
  const std::string lower = platform::LowerCase(name);
  return std::find(BuiltinRoutines.begin(), BuiltinRoutines.end(), lower) != BuiltinRoutines.end();
}

TFunction* TPascalCompiler::FindRoutine(const std::string& name) {
  if (TFunction* f = unit_.Routines->FindLastByName(name)) return f;
  return Processor ? Processor->FindRoutine(name) : nullptr;
}

TVariable* TPascalCompiler::ResultVariable(TFunction* routine) { return routine ? routine->ResultVar : nullptr; }

void TPascalCompiler::EmitDelay(int64_t cycles) {
  for (const TDelayLine& line : PlanDelayLoop(cycles, [this] { return NewLabel(); })) {
    if (line.IsLabel) QIR->EmitLabel(line.Text);
    else QIR->EmitAsm(line.Text, line.Flag);
  }
}

void TPascalCompiler::CompileDelayCycles() {
  Advance();
  if (Expect("(")) return;
  if (NextIs(")")) {
    Error(ecExpected, CurPosition(), "constant", "not expression");
    return;
  }
  const int errors = ErrorCount;
  TVariable* count = ParseExpression(nullptr);
  if (!count) {
    if (ErrorCount == errors) Error(ecExpected, CurPosition(), "constant", "not expression");
    return;
  }
  if (!IsConstantValue(count) || IsStructured(count)) {
    Error(ecExpected, CurPosition(), "constant", "variable");
    return;
  }
  double value = 0;
  ReadNumberText(count->Value, value);
  const int64_t cycles = DelayCyclesFor(value, 1, 1);
  if (cycles > kMaxDelayCycles) {
    Error(ecArgumentOutOfRange, CurPosition());
    return;
  }
  Advance();
  if (Expect(")")) return;
  EmitDelay(cycles);
}

TVariable* TPascalCompiler::CallBuiltin(TVariable* context) {
  Advance();
  const std::string name = Cur().LowerText;
  const auto found = std::find(BuiltinRoutines.begin(), BuiltinRoutines.end(), name);
  if (found == BuiltinRoutines.end()) return nullptr;
  const int which = static_cast<int>(found - BuiltinRoutines.begin());
  const int errors = ErrorCount;
  // "(" argument ")": the argument, read with a context; null after an error.
  auto openParen = [&] {
    Advance();
    return !Expect("(");
  };
  auto closeParen = [&] {
    Advance();
    return !Expect(")");
  };

  switch (which) {
    case bDelayCyc:
      CompileDelayCycles();
      return nullptr;

    case bDelayUs:
    case bDelayMs: {
      ClockDependent = true;
      if (!openParen()) return nullptr;
      if (NextIs(")")) {
        Error(ecExpected, CurPosition(), "constant", "not expression");
        return nullptr;
      }
      TVariable* amount = ParseExpression(nullptr);
      if (!amount) {
        if (ErrorCount == errors) Error(ecExpected, CurPosition(), "constant", "not expression");
        return nullptr;
      }
      if (!IsConstantValue(amount) || IsStructured(amount)) {
        Error(ecExpected, CurPosition(), "constant", "variable");
        return nullptr;
      }
      double value = 0;
      ReadNumberText(amount->Value, value);
      const double clock = Processor ? Processor->Clock : Clock;
      const int64_t cycles = DelayCyclesFor(value, clock, which == bDelayUs ? 1 : 1000);
      if (cycles > kMaxDelayCycles) {
        Error(ecArgumentOutOfRange, CurPosition());
        return nullptr;
      }
      if (!closeParen()) return nullptr;
      EmitDelay(cycles);
      return nullptr;
    }

    case bNop:
    case bCli:
    case bSei:
    case bReti:
      // One instruction of the same name.
      EmitAsmLine(platform::UpperCase(name), 0);
      return nullptr;

    case bInc:
    case bDec: {
      if (!openParen()) return nullptr;
      TVariable* v = ParseTargetReference();
      if (!v) return nullptr;
      if (IsStructured(v) || IsReal(v)) {
        Error(ecArgumentOutOfRange, CurPosition());
        return nullptr;
      }
      if (!CheckAssignable(v)) return nullptr;
      TVariable* step = nullptr;
      if (NextIs(",")) {
        // inc(v, n): the step as a second argument.
        Advance();
        step = ParseExpression(v);
        if (!step) return nullptr;
        step = LoadIndirect(step);
        if (IsStructured(step) || IsReal(step)) {
          Error(ecArgumentOutOfRange, CurPosition());
          return nullptr;
        }
      } else {
        step = NewLiteralConstant("1");
      }
      if (!closeParen()) return nullptr;
      v->Used = true;
      TVariable* value = LoadIndirect(v);
      step = WidenOperand(step, v->VarType);
      TVariable* result = NewTypedTemporary(v->VarType);
      EmitOperation(which == bInc ? qoAdd : qoSub, result, value, step, WidthTagOf(v));
      StoreValue(v, result);
      return v;
    }

    case bLo:
    case bHi:
    case bHigher:
    case bHighest: {
      static const char* kNames[] = {"Lo", "Hi", "Higher", "Highest"};
      const int k = which - bLo;
      if (!openParen()) return nullptr;
      TVariable* arg = ParseExpression(context);
      if (!arg) return nullptr;
      arg = LoadIndirect(arg);
      if (!closeParen()) return nullptr;
      if (IsStructured(arg)) {
        Error(ecImproperOperator, CurPosition(), kNames[k]);
        return nullptr;
      }
      if (IsConstantValue(arg) && !IsReal(arg)) {
        const uint64_t bits = static_cast<uint64_t>(ConstantInteger(arg->Value));
        return NewLiteralConstant(std::to_string((bits >> (8 * k)) & 0xFF));
      }
      if (!context) {
        Error(ecImproperOperator, CurPosition(), kNames[k]);
        return nullptr;
      }
      TStructuredType* type =
          context->VarType && context->VarType->Kind == tkSimple && !IsReal(context) ? context->VarType : unit_.ByteType;
      TVariable* result = NewTypedTemporary(type);
      EmitOperation(qoGetByte, result, arg, NewLiteralConstant(std::to_string(k)), WidthTag(type));
      return result;
    }

    case bSwap: {
      if (!openParen()) return nullptr;
      TVariable* arg = ParseExpression(context);
      if (!arg) return nullptr;
      arg = LoadIndirect(arg);
      if (!closeParen()) return nullptr;
      if (!context || TypeSize(context->VarType) != 1 || IsStructured(arg) || ValueSize(arg) != 1) {
        Error(ecImproperOperator, CurPosition(), "Swap");
        return nullptr;
      }
      if (IsConstantValue(arg)) {
        const int64_t b = ConstantInteger(arg->Value) & 0xFF;
        return NewLiteralConstant(std::to_string(((b & 0x0F) << 4) | (b >> 4)));
      }
      TVariable* result = NewTypedTemporary(unit_.ByteType);
      TinstQIR* inst = QIR->EmitSwap(VariableOperand(result), VariableOperand(arg));
      inst->IntArg = otByte;
      return result;
    }

    case bSetBit:
    case bClearBit: {
      if (!openParen()) return nullptr;
      TVariable* v = ParseTargetReference();
      if (!v) return nullptr;
      Advance();
      if (Expect(",")) return nullptr;
      TVariable* bit = ParseRelation(nullptr);
      if (!bit) return nullptr;
      if (!closeParen() || !CheckAssignable(v)) return nullptr;
      v->Used = true;
      return ChangeBit(v, bit, which == bSetBit);
    }

    case bTestBit: {
      if (!openParen()) return nullptr;
      TVariable* v = ParseVariableReference(nullptr);
      if (!v) return nullptr;
      v = LoadIndirect(v);
      Advance();
      if (Expect(",")) return nullptr;
      TVariable* bit = ParseRelation(nullptr);
      if (!bit) return nullptr;
      bit = LoadIndirect(bit);
      if (!closeParen()) return nullptr;
      return ReadBit(v, bit);
    }

    case bByte:
    case bShort:
    case bWord:
    case bInteger:
    case bLongint: {
      TStructuredType* type = which == bByte    ? unit_.ByteType
                              : which == bShort ? unit_.ShortType
                              : which == bWord  ? unit_.WordType
                              : which == bInteger ? unit_.IntegerType
                                                  : unit_.LongintType;
      if (!openParen()) return nullptr;
      TVariable* result = NewTemporary(type);
      TVariable* arg = ParseExpression(result);
      if (!arg) return nullptr;
      if (!closeParen()) return nullptr;
      if (IsStructured(arg)) {
        Error(ecIncompatibleTypes, CurPosition(), "complex type", "simple type");
        return nullptr;
      }
      arg = LoadIndirect(arg);
      if (IsConstantValue(arg) && !IsReal(arg)) {
        // A constant keeps its low bytes, read in the target type.
        const int size = std::max(TypeSize(type), 1);
        uint64_t bits = static_cast<uint64_t>(ConstantInteger(arg->Value));
        if (size < 8) bits &= (uint64_t{1} << (8 * size)) - 1;
        int64_t value = static_cast<int64_t>(bits);
        const bool isSigned = type == unit_.ShortType || type == unit_.IntegerType || type == unit_.LongintType;
        if (isSigned && size < 8 && (bits >> (8 * size - 1)) & 1) value -= int64_t{1} << (8 * size);
        return NewTypedConstant(std::to_string(value), type);
      }
      TinstQIR* inst = IsReal(arg) ? QIR->EmitTypeCast(VariableOperand(result), VariableOperand(arg))
                                   : QIR->EmitMove(VariableOperand(result), VariableOperand(arg));
      inst->IntArg = IsReal(arg) ? otReal : WidthTag(type);
      return result;
    }

    case bReal:
    case bFloat: {
      if (!openParen()) return nullptr;
      TVariable* arg = ParseExpression(nullptr);
      if (!arg) return nullptr;
      if (!closeParen()) return nullptr;
      if (IsStructured(arg)) {
        Error(ecIncompatibleTypes, CurPosition(), "complex type", "simple type");
        return nullptr;
      }
      arg = LoadIndirect(arg);
      if (IsReal(arg)) return arg;
      if (IsConstantValue(arg)) {
        double value = 0;
        ReadNumberText(arg->Value, value);
        return NewLiteralConstant(RealValueText(value));
      }
      TVariable* result = NewTypedTemporary(unit_.RealType);
      TinstQIR* inst = QIR->EmitTypeCast(VariableOperand(result), VariableOperand(arg));
      inst->IntArg = otReal;
      return result;
    }

    case bClockKhz:
    case bClockMhz: {
      if (NextIs("(")) {
        Advance();
        Advance();
        if (Expect(")")) return nullptr;
      }
      ClockDependent = true;
      const int64_t value = DelayCyclesFor(1, Clock, which == bClockKhz ? 1000 : 1);
      return NewLiteralConstant(std::to_string(std::max<int64_t>(value, 0)));
    }

    case bChr: {
      if (!openParen()) return nullptr;
      TVariable* arg = ParseExpression(nullptr);
      if (!arg) return nullptr;
      if (!closeParen()) return nullptr;
      if (IsStructured(arg) || IsReal(arg)) {
        Error(ecExpected, CurPosition(), "integer constant", arg->Value.empty() ? TypeText(arg->VarType) : arg->Value);
        return nullptr;
      }
      if (IsConstantValue(arg)) {
        int64_t code = 0;
        if (!ReadIntegerText(arg->Value, code)) {
          Error(ecExpected, CurPosition(), "integer constant", arg->Value);
          code = 0;
        }
        return NewTypedConstant(std::to_string(code & 0xFF), unit_.CharType);
      }
      // A character computed at run time: the low byte of the value.
      arg = LoadIndirect(arg);
      TVariable* result = NewTypedTemporary(unit_.CharType);
      TinstQIR* inst = QIR->EmitMove(VariableOperand(result), VariableOperand(arg));
      inst->IntArg = otByte;
      return result;
    }

    case bOrd: {
      // ord(x): the ordinal value of a character (or of any integer value).
      if (!openParen()) return nullptr;
      TVariable* arg = ParseExpression(nullptr);
      if (!arg) return nullptr;
      if (!closeParen()) return nullptr;
      if (IsStructured(arg) || IsReal(arg)) {
        Error(ecIncompatibleTypes, CurPosition(), TypeText(arg->VarType), "ordinal type");
        return nullptr;
      }
      if (IsConstantValue(arg)) return NewLiteralConstant(std::to_string(ConstantInteger(arg->Value)));
      arg = LoadIndirect(arg);
      if (arg->VarType != unit_.CharType) return arg;
      TVariable* result = NewTypedTemporary(unit_.ByteType);
      TinstQIR* inst = QIR->EmitMove(VariableOperand(result), VariableOperand(arg));
      inst->IntArg = otByte;
      return result;
    }

    case bGoto: {
      Advance();
      const std::string label = Cur().LowerText;
      if (std::find(CurrentRoutine->Labels.begin(), CurrentRoutine->Labels.end(), label) ==
          CurrentRoutine->Labels.end()) {
        Error(ecUndeclaredIdentifier, CurPosition(), Cur().Text);
        return nullptr;
      }
      QIR->EmitGoto(CurrentRoutine->AsmName + "_" + label);
      return nullptr;
    }

    case bReturn:
      if (CurrentRoutine->Name == "main") Error(ecExitFromMain, CurPosition());
      else QIR->EmitGoto(CurrentRoutine->ExitLabel);
      return nullptr;

    case bGosub:
      Error(ecUndeclaredIdentifier, CurPosition(), "gosub");
      return nullptr;

    default:
      return nullptr;
  }
}
