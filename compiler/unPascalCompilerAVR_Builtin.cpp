// The built-in routines of TPascalCompiler: delays, single instructions, increments, byte
// extraction, bit operations, type conversions, clock constants and control words. They are
// compiled inline; a name of the list hides any variable or routine of the same name.
//
// Each name has one entry in a table (BuiltIns.h): how its arguments are written and the
// handler that compiles a call, and how the IDE lists it. The dispatcher reads the "(" of
// the shapes that open with one; the handler reads the rest. Adding a built-in: its row and
// its handler here, its help in help/builtins.html and help/keywords.txt, and, when the IDE
// lists it, its line in the shipped "built_in.txt" (the tests say what is missing).
#include <algorithm>
#include <cmath>

#include "BuiltIns.h"
#include "ConstantFolding.h"
#include "DelayLoops.h"
#include "NumberText.h"
#include "Paths.h"
#include "unIntermObj.h"
#include "SymbolUtils.h"
#include "unPascalCompilerAVR.h"
#include "unPascalParser.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unULBFile.h"

namespace {

// The value of a constant as a 64-bit integer (a real truncated toward zero).
int64_t ConstantInteger(const std::string& text) {
  int64_t n = 0;
  if (ReadIntegerText(text, n)) return n;
  double d = 0;
  if (ReadNumberText(text, d) && std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<int64_t>(d);
  return 0;
}

// The name as the messages write it: "lo" -> "Lo".
std::string ShownName(const std::string& name) {
  std::string shown = name;
  if (!shown.empty()) shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
  return shown;
}

// The integer type a conversion names, by its Variant.
enum IntegerConversion { icByte, icShort, icWord, icInteger, icLongint };

}  // namespace

// The handlers, and the table that names them, are a part of the compiler: they compile
// the calls with the grammar's own rules.
struct TPascalCompiler::Builtins {
  static bool OpenParen(TPascalCompiler& c) {
    c.Advance();
    return !c.Expect("(");
  }

  static bool CloseParen(TPascalCompiler& c) {
    c.Advance();
    return !c.Expect(")");
  }

  // The rest of "(" expression ")" once the "(" is read: the expression, read with `context`,
  // and the ")"; null after an error. With `load` an indirect argument is read into a
  // temporary before the ")".
  static TVariable* ValueThenClose(TPascalCompiler& c, TVariable* context, bool load) {
    TVariable* arg = c.ParseExpression(context);
    if (!arg) return nullptr;
    if (load) arg = c.LoadIndirect(arg);
    if (!CloseParen(c)) return nullptr;
    return arg;
  }

  // The same for the value of a conversion: a simple one (error 27 for an array or a record),
  // read into a temporary when it is indirect.
  static TVariable* ConvertedValueThenClose(TPascalCompiler& c, TVariable* context) {
    TVariable* arg = ValueThenClose(c, context, false);
    if (!arg) return nullptr;
    if (IsStructured(arg)) {
      c.Error(ecIncompatibleTypes, c.CurPosition(), "complex type", "simple type");
      return nullptr;
    }
    return c.LoadIndirect(arg);
  }

  // "," and a bit number; null after an error.
  static TVariable* BitNumber(TPascalCompiler& c) {
    c.Advance();
    if (c.Expect(",")) return nullptr;
    return c.ParseRelation(nullptr);
  }

  // delay_cyc (Variant 0) counts cycles; delay_us (1) and delay_ms (1000) count time at the
  // clock.
  static TVariable* CompileDelay(TPascalCompiler& c, const BuiltinCall& call) {
    if (c.NextIs(")")) {
      c.Error(ecExpected, c.CurPosition(), "constant", "not expression");
      return nullptr;
    }
    TVariable* amount = c.ParseExpression(nullptr);
    if (!amount) {
      if (c.Errors() == call.Errors) c.Error(ecExpected, c.CurPosition(), "constant", "not expression");
      return nullptr;
    }
    if (!IsConstantValue(amount) || IsStructured(amount)) {
      c.Error(ecExpected, c.CurPosition(), "constant", "variable");
      return nullptr;
    }
    double value = 0;
    ReadNumberText(amount->Value, value);
    const double clock = call.Variant == 0 ? 1 : c.Processor ? c.Processor->Clock : c.Clock;
    const int64_t cycles = DelayCyclesFor(value, clock, std::max(call.Variant, 1));
    if (cycles > kMaxDelayCycles) {
      c.Error(ecArgumentOutOfRange, c.CurPosition());
      return nullptr;
    }
    if (!CloseParen(c)) return nullptr;
    c.EmitDelay(cycles);
    return nullptr;
  }

  // One instruction of the same name.
  static TVariable* CompileInstruction(TPascalCompiler& c, const BuiltinCall& call) {
    c.EmitAsmLine(platform::UpperCase(call.Name), 0);
    return nullptr;
  }

  // inc(v) and inc(v, n); the Variant is the QIR operator (add or subtract).
  static TVariable* CompileIncrement(TPascalCompiler& c, const BuiltinCall& call) {
    TVariable* v = c.ParseTargetReference();
    if (!v) return nullptr;
    if (IsStructured(v) || IsReal(v)) {
      c.Error(ecArgumentOutOfRange, c.CurPosition());
      return nullptr;
    }
    if (!c.CheckAssignable(v)) return nullptr;
    TVariable* step = nullptr;
    if (c.NextIs(",")) {
      // inc(v, n): the step as a second argument.
      c.Advance();
      step = c.ParseExpression(v);
      if (!step) return nullptr;
      step = c.LoadIndirect(step);
      if (IsStructured(step) || IsReal(step)) {
        c.Error(ecArgumentOutOfRange, c.CurPosition());
        return nullptr;
      }
    } else {
      step = c.NewLiteralConstant("1");
    }
    if (!CloseParen(c)) return nullptr;
    v->Used = true;
    TVariable* value = c.LoadIndirect(v);
    step = c.WidenOperand(step, v->VarType);
    TVariable* result = c.NewTypedTemporary(v->VarType);
    c.EmitOperation(call.Variant, result, value, step, WidthTagOf(v));
    c.StoreValue(v, result);
    return v;
  }

  // lo, hi, higher, highest: the byte of that number (the Variant) of a value.
  static TVariable* CompileByteOf(TPascalCompiler& c, const BuiltinCall& call) {
    const int k = call.Variant;
    TVariable* arg = ValueThenClose(c, call.Context, true);
    if (!arg) return nullptr;
    if (IsStructured(arg)) {
      c.Error(ecImproperOperator, c.CurPosition(), ShownName(call.Name));
      return nullptr;
    }
    if (IsConstantValue(arg) && !IsReal(arg)) {
      const uint64_t bits = static_cast<uint64_t>(ConstantInteger(arg->Value));
      return c.NewLiteralConstant(std::to_string((bits >> (8 * k)) & 0xFF));
    }
    if (!call.Context) {
      c.Error(ecImproperOperator, c.CurPosition(), ShownName(call.Name));
      return nullptr;
    }
    TVariable* context = call.Context;
    TStructuredType* type =
        context->VarType && context->VarType->Kind == tkSimple && !IsReal(context) ? context->VarType : c.UnitSymbols().ByteType;
    TVariable* result = c.NewTypedTemporary(type);
    c.EmitOperation(qoGetByte, result, arg, c.NewLiteralConstant(std::to_string(k)), WidthTag(type));
    return result;
  }

  // swap: the two halves of a byte exchanged.
  static TVariable* CompileSwap(TPascalCompiler& c, const BuiltinCall& call) {
    TVariable* arg = ValueThenClose(c, call.Context, true);
    if (!arg) return nullptr;
    if (!call.Context || TypeSize(call.Context->VarType) != 1 || IsStructured(arg) || ValueSize(arg) != 1) {
      c.Error(ecImproperOperator, c.CurPosition(), "Swap");
      return nullptr;
    }
    if (IsConstantValue(arg)) {
      const int64_t b = ConstantInteger(arg->Value) & 0xFF;
      return c.NewLiteralConstant(std::to_string(((b & 0x0F) << 4) | (b >> 4)));
    }
    TVariable* result = c.NewTypedTemporary(c.UnitSymbols().ByteType);
    TinstQIR* inst = c.Intermediate().EmitSwap(c.VariableOperand(result), c.VariableOperand(arg));
    inst->IntArg = otByte;
    return result;
  }

  // setbit (Variant 1) and clearbit (0).
  static TVariable* CompileChangeBit(TPascalCompiler& c, const BuiltinCall& call) {
    TVariable* v = c.ParseTargetReference();
    if (!v) return nullptr;
    TVariable* bit = BitNumber(c);
    if (!bit) return nullptr;
    if (!CloseParen(c) || !c.CheckAssignable(v)) return nullptr;
    v->Used = true;
    return c.ChangeBit(v, bit, call.Variant != 0);
  }

  static TVariable* CompileTestBit(TPascalCompiler& c, const BuiltinCall&) {
    TVariable* v = c.ReferenceRules.ParseVariableReference(nullptr);
    if (!v) return nullptr;
    v = c.LoadIndirect(v);
    TVariable* bit = BitNumber(c);
    if (!bit) return nullptr;
    bit = c.LoadIndirect(bit);
    if (!CloseParen(c)) return nullptr;
    return c.ReadBit(v, bit);
  }


  static TStructuredType* ConversionType(TPascalCompiler& c, int variant) {
    switch (variant) {
      case icByte: return c.UnitSymbols().ByteType;
      case icShort: return c.UnitSymbols().ShortType;
      case icWord: return c.UnitSymbols().WordType;
      case icInteger: return c.UnitSymbols().IntegerType;
      default: return c.UnitSymbols().LongintType;
    }
  }

  // byte, short, word, integer, longint: a value read in that type.
  static TVariable* CompileIntegerConversion(TPascalCompiler& c, const BuiltinCall& call) {
    TStructuredType* type = ConversionType(c, call.Variant);
    TVariable* result = c.NewTemporary(type);
    TVariable* arg = ConvertedValueThenClose(c, result);
    if (!arg) return nullptr;
    if (IsConstantValue(arg) && !IsReal(arg)) {
      // A constant keeps its low bytes, read in the target type.
      const int size = std::max(TypeSize(type), 1);
      uint64_t bits = static_cast<uint64_t>(ConstantInteger(arg->Value));
      if (size < 8) bits &= (uint64_t{1} << (8 * size)) - 1;
      int64_t value = static_cast<int64_t>(bits);
      const bool isSigned = type == c.UnitSymbols().ShortType || type == c.UnitSymbols().IntegerType || type == c.UnitSymbols().LongintType;
      if (isSigned && size < 8 && (bits >> (8 * size - 1)) & 1) value -= int64_t{1} << (8 * size);
      return c.NewTypedConstant(std::to_string(value), type);
    }
    TinstQIR* inst = IsReal(arg) ? c.Intermediate().EmitTypeCast(c.VariableOperand(result), c.VariableOperand(arg))
                                   : c.Intermediate().EmitMove(c.VariableOperand(result), c.VariableOperand(arg));
    inst->IntArg = IsReal(arg) ? otReal : WidthTag(type);
    return result;
  }

  // real, float: a value as a real.
  static TVariable* CompileRealConversion(TPascalCompiler& c, const BuiltinCall&) {
    TVariable* arg = ConvertedValueThenClose(c, nullptr);
    if (!arg) return nullptr;
    if (IsReal(arg)) return arg;
    if (IsConstantValue(arg)) {
      double value = 0;
      ReadNumberText(arg->Value, value);
      return c.NewLiteralConstant(RealValueText(value));
    }
    TVariable* result = c.NewTypedTemporary(c.UnitSymbols().RealType);
    TinstQIR* inst = c.Intermediate().EmitTypeCast(c.VariableOperand(result), c.VariableOperand(arg));
    inst->IntArg = otReal;
    return result;
  }

  // clock_khz (Variant 1000) and clock_mhz (1): the project's clock as a constant.
  static TVariable* CompileClockConstant(TPascalCompiler& c, const BuiltinCall& call) {
    if (c.NextIs("(")) {
      c.Advance();
      if (!CloseParen(c)) return nullptr;
    }
    const int64_t value = DelayCyclesFor(1, c.Clock, call.Variant);
    return c.NewLiteralConstant(std::to_string(std::max<int64_t>(value, 0)));
  }

  // chr(x): the character of a code.
  static TVariable* CompileChr(TPascalCompiler& c, const BuiltinCall&) {
    TVariable* arg = ValueThenClose(c, nullptr, false);
    if (!arg) return nullptr;
    if (IsStructured(arg) || IsReal(arg)) {
      c.Error(ecExpected, c.CurPosition(), "integer constant", arg->Value.empty() ? TypeText(arg->VarType) : arg->Value);
      return nullptr;
    }
    if (IsConstantValue(arg)) {
      int64_t code = 0;
      if (!ReadIntegerText(arg->Value, code)) {
        c.Error(ecExpected, c.CurPosition(), "integer constant", arg->Value);
        code = 0;
      }
      return c.NewTypedConstant(std::to_string(code & 0xFF), c.UnitSymbols().CharType);
    }
    // A character computed at run time: the low byte of the value.
    arg = c.LoadIndirect(arg);
    TVariable* result = c.NewTypedTemporary(c.UnitSymbols().CharType);
    TinstQIR* inst = c.Intermediate().EmitMove(c.VariableOperand(result), c.VariableOperand(arg));
    inst->IntArg = otByte;
    return result;
  }

  // ord(x): the ordinal value of a character (or of any integer value).
  static TVariable* CompileOrd(TPascalCompiler& c, const BuiltinCall&) {
    TVariable* arg = ValueThenClose(c, nullptr, false);
    if (!arg) return nullptr;
    if (IsStructured(arg) || IsReal(arg)) {
      c.Error(ecIncompatibleTypes, c.CurPosition(), TypeText(arg->VarType), "ordinal type");
      return nullptr;
    }
    if (IsConstantValue(arg)) return c.NewLiteralConstant(std::to_string(ConstantInteger(arg->Value)));
    arg = c.LoadIndirect(arg);
    if (arg->VarType != c.UnitSymbols().CharType) return arg;
    TVariable* result = c.NewTypedTemporary(c.UnitSymbols().ByteType);
    TinstQIR* inst = c.Intermediate().EmitMove(c.VariableOperand(result), c.VariableOperand(arg));
    inst->IntArg = otByte;
    return result;
  }

  // goto: a jump to a label of the current routine.
  static TVariable* CompileGoto(TPascalCompiler& c, const BuiltinCall&) {
    c.Advance();
    const std::string label = c.Cur().LowerText;
    const std::vector<std::string>& labels = c.Routine()->Labels;
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
      c.Error(ecUndeclaredIdentifier, c.CurPosition(), c.Cur().Text);
      return nullptr;
    }
    c.Intermediate().EmitGoto(c.Routine()->AsmName + "_" + label);
    return nullptr;
  }

  // return: leaves the current routine (not the main block).
  static TVariable* CompileReturn(TPascalCompiler& c, const BuiltinCall&) {
    if (c.Routine()->Name == "main") c.Error(ecExitFromMain, c.CurPosition());
    else c.Intermediate().EmitGoto(c.Routine()->ExitLabel);
    return nullptr;
  }

  // gosub is reserved: a call is reported as undeclared.
  static TVariable* CompileGosub(TPascalCompiler& c, const BuiltinCall&) {
    c.Error(ecUndeclaredIdentifier, c.CurPosition(), "gosub");
    return nullptr;
  }

  // The table: handlers are the compiler's own, so the table is too; BuiltinTable() hands
  // it out.
  static std::span<const BuiltinEntry> Table();
};

std::span<const BuiltinEntry> TPascalCompiler::Builtins::Table() {
  using A = BuiltinArgs;
  // name, arguments, clock-dependent, handler, variant, {place in the IDE's lists, name as
  // listed, completion kind, completion text after the name}
  static constexpr BuiltinEntry kBuiltins[] = {
      {"delay_cyc", A::Constant, false, CompileDelay, 0, {3, "Delay_cyc", "procedure", "(Number_in_cycles: longint);"}},
      {"delay_us", A::Constant, true, CompileDelay, 1, {4, "Delay_us", "procedure", "(Time_In_us: longint);"}},
      {"delay_ms", A::Constant, true, CompileDelay, 1000, {5, "Delay_ms", "procedure", "(Time_In_ms: word);"}},
      {"nop", A::None, false, CompileInstruction, 0, {}},
      {"reti", A::None, false, CompileInstruction, 0, {}},
      {"inc", A::Target, false, CompileIncrement, qoAdd, {10, "Inc", "function", "(Argument: Byte..LongInt): Byte..LongInt;"}},
      {"dec", A::Target, false, CompileIncrement, qoSub, {11, "Dec", "function", "(Argument: Byte..LongInt): Byte..LongInt;"}},
      {"lo", A::Value, false, CompileByteOf, 0, {6, "Lo", "function", "(Argument: Byte..LongInt): byte;"}},
      {"hi", A::Value, false, CompileByteOf, 1, {7, "Hi", "function", "(Argument: Word..LongInt): byte;"}},
      {"higher", A::Value, false, CompileByteOf, 2, {8, "Higher", "function", "(Argument: LongInt): byte;"}},
      {"highest", A::Value, false, CompileByteOf, 3, {9, "Highest", "function", "(Argument: LongInt): byte;"}},
      {"setbit", A::Target, false, CompileChangeBit, 1, {2, "SetBit", "procedure", "(var Register: byte; Position: byte);"}},
      {"clearbit", A::Target, false, CompileChangeBit, 0, {1, "ClearBit", "procedure", "(var Register: byte; Position: byte);"}},
      {"testbit", A::Target, false, CompileTestBit, 0, {0, "TestBit", "function", "(Register: byte; Position: byte): byte;"}},
      {"byte", A::Value, false, CompileIntegerConversion, icByte, {}},
      {"short", A::Value, false, CompileIntegerConversion, icShort, {}},
      {"word", A::Value, false, CompileIntegerConversion, icWord, {}},
      {"integer", A::Value, false, CompileIntegerConversion, icInteger, {}},
      {"longint", A::Value, false, CompileIntegerConversion, icLongint, {}},
      {"goto", A::Label, false, CompileGoto, 0, {}},
      {"real", A::Value, false, CompileRealConversion, 0, {}},
      {"clock_khz", A::EmptyParens, true, CompileClockConstant, 1000, {12, "Clock_KHz", "function", ": Word;"}},
      {"chr", A::Value, false, CompileChr, 0, {14, "Chr", "function", "(Argument: Byte): Char;"}},
      {"ord", A::Value, false, CompileOrd, 0, {15, "Ord", "function", "(Argument: Char): Byte;"}},
      {"clock_mhz", A::EmptyParens, true, CompileClockConstant, 1, {13, "Clock_MHz", nullptr, nullptr}},
      {"float", A::Value, false, CompileRealConversion, 0, {}},
      {"gosub", A::None, false, CompileGosub, 0, {}},
      {"return", A::None, false, CompileReturn, 0, {}},
      {"swap", A::Value, false, CompileSwap, 0, {16, "Swap", "function", "(Argument: Byte): Byte;"}},
      {"cli", A::None, false, CompileInstruction, 0, {18, "CLI", "asm", ""}},
      {"sei", A::None, false, CompileInstruction, 0, {17, "SEI", "asm", ""}},
  };
  return kBuiltins;
}

std::span<const BuiltinEntry> BuiltinTable() { return TPascalCompiler::Builtins::Table(); }

void TPascalCompiler::RegisterBuiltinRoutines() {
  BuiltinRoutines.clear();
  for (const BuiltinEntry& entry : BuiltinTable()) BuiltinRoutines.emplace_back(entry.Name);
}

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

TVariable* TPascalCompiler::CallBuiltin(TVariable* context) {
  Advance();
  const std::string name = Cur().LowerText;
  const BuiltinEntry* entry = FindBuiltin(name);
  if (!entry) return nullptr;
  const BuiltinCall call{name, entry->Variant, context, Errors()};
  if (entry->UsesClock) ClockDependent = true;
  if (OpensWithParen(entry->Args) && !Builtins::OpenParen(*this)) return nullptr;
  return entry->Handler(*this, call);
}
