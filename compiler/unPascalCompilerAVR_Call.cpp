// Calls and the program's start-up code. A caller saves its frame pointer Y in Z, stores
// every argument below it with ST -Z into what becomes the callee's argument area, moves Z
// back into Y and calls. The arguments are evaluated completely before the first one is
// stored: a call, a read from program memory or a block copy inside an argument uses Z too.
#include <algorithm>

#include "BackEnd.h"
#include "ConstantFolding.h"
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

bool HasCharElements(const TVariable* v) {
  const TStructuredType* t = v ? v->VarType : nullptr;
  return t && t->Kind == tkArray && t->BaseType && t->BaseType->Kind == tkSimple && t->BaseType->TypeId == rtChar;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parameters

TVariable* TPascalCompiler::PrepareArgument(TVariable* param, TVariable* argument) {
  if (!param || !argument) return nullptr;
  TStructuredType* type = param->VarType;
  const bool structuredParam = type && (type->Kind == tkArray || type->Kind == tkRecord);
  const bool byReference = param->PassMode == 1;

  if (!structuredParam && !byReference) {
    // By value: the value itself, loaded, converted and as wide as the parameter.
    if (IsStructured(argument)) {
      Error(ecIncompatibleTypes, CurPosition(), TypeText(argument->VarType), TypeText(type));
      return nullptr;
    }
    TVariable* value = LoadIndirect(argument);
    if (IsReal(value) != IsReal(param)) {
      TVariable* p = param;
      PromoteOperands(p, value, param);
    }
    if (!IsConstantValue(value) && ValueSize(value) < TypeSize(type)) {
      TVariable* wide = NewTypedTemporary(type);
      TinstQIR* move = QIR->EmitMove(VariableOperand(wide), VariableOperand(value));
      move->IntArg = WidthTag(type);
      value = wide;
    }
    return value;
  }

  if (structuredParam && !byReference) {
    // A record by value: its bytes are stored one by one from its address.
    if (!IsStructured(argument) || argument->VarType->Kind != type->Kind || TypeSize(argument->VarType) < TypeSize(type)) {
      Error(ecIncompatibleTypes, CurPosition(), TypeText(argument->VarType), TypeText(type));
      return nullptr;
    }
    if (IsIndirect(argument)) return argument;
    return AddressOf(argument);
  }

  // By reference: an address.
  if (IsConstantValue(argument) && !(structuredParam && IsStructured(argument))) {
    Error(ecIncompatibleTypes, CurPosition(), "const " + TypeText(argument->VarType), "var " + TypeText(type));
    return nullptr;
  }
  if (structuredParam != IsStructured(argument)) {
    Error(ecIncompatibleTypes, CurPosition(), TypeText(argument->VarType), "var " + TypeText(type));
    return nullptr;
  }
  if (structuredParam && (IsConstantValue(argument) || IsProgramMemory(argument))) {
    // A constant string, or an array in program memory, reaches the routine as a copy in
    // a text buffer in data memory.
    const int size = IsConstantValue(argument) ? static_cast<int>(argument->Value.size()) + 1
                                               : TypeSize(argument->VarType);
    TVariable* buffer = LocalTextBuffer(size, Statement.TextBufferSlot++);
    if (IsConstantValue(argument)) EmitBlockCopy(buffer, argument, size, otArray);
    else EmitBlockCopy(buffer, argument, size, HasCharElements(argument) ? 20 : otArray);
    return AddressOf(buffer);
  }
  if (IsIndirect(argument)) return argument;  // it holds the address already
  return AddressOf(argument);
}

void TPascalCompiler::PassArgument(TVariable* param, TVariable* argument) {
  if (!param || !argument) return;
  TStructuredType* type = param->VarType;
  const bool record = type && type->Kind == tkRecord && param->PassMode == 0;
  auto push = [&](TIntermObj* dest, TIntermObj* value, int tag) {
    TinstQIR* inst = QIR->EmitMove(dest, value);
    inst->Operator = qoPush;
    inst->Text = "local";
    inst->IntArg = tag;
  };
  if (record) {
    // The bytes of the record from the last to the first, as a value of that size is stored.
    const std::string key = param->AsmName + "#byte";
    TIntermObj* slot = FindObject(key);
    if (!slot && Errors() == 0) {
      auto obj = std::make_unique<TIntermObj>();
      slot = obj.get();
      slot->Name = key;
      slot->DisplayName = param->Name;
      slot->TypeCode = otByte;
      slot->Size = 1;
      slot->ScopeClass = skParameter;
      slot->SetTypeTemplate(kTemplateByte);
      Operands.Adopt(key, std::move(obj));
    }
    for (int k = TypeSize(type) - 1; k >= 0; --k) {
      TVariable* address = NewAddressTemporary(unit_.ByteType, false);
      TIntermObj* base = VariableOperand(argument);
      if (k == 0) {
        TinstQIR* move = QIR->EmitMove(VariableOperand(address), base);
        move->IntArg = otWord;
      } else {
        TinstQIR* add = QIR->NewInstruction3(VariableOperand(address), base, VariableOperand(NewLiteralConstant(std::to_string(k))));
        add->Operator = qoAdd;
        add->IntArg = otWord;
      }
      push(slot, VariableOperand(LoadIndirect(address)), otByte);
    }
    return;
  }
  if (param->PassMode == 1 || (type && type->Kind == tkArray)) {
    // An address: of an indirect argument its pointer, of any other the address computed.
    push(VariableOperand(param), VariableOperand(argument), otWord);
    return;
  }
  push(VariableOperand(param), VariableOperand(argument), WidthTag(type));
}

// ---------------------------------------------------------------------------------------------
// Start-up code

void TPascalCompiler::EmitStartupCode() {
  if (!Processor) return;
  static const char* kWithoutStack[] = {"at90s1200", "at90s4433", "attiny11", "attiny12",
                                        "attiny15",  "attiny26",  "attiny28"};
  // A symbol table made for no device (a tool compiling a lone unit) has no stack to set.
  if (Processor->DeviceName.empty()) return;
  const TSourcePos position = CurPosition();
  // The values come from the device's layout, as the linker sees them; the stack-pointer
  // registers, which the code names, from the symbol table.
  const TDeviceLayout layout = Layout();
  // Chips without SRAM keep their return addresses in a hardware stack: nothing to set.
  // A RAMEND of 0 says so (a value that is no number counts as 0 here). Some chips of the
  // list (AT90S4433, ATtiny26) do have SRAM and a stack pointer that starts at 0, so their
  // device constants decide; only a device that declares no RAMEND goes by its name.
  if (layout.RamEnd && TDeviceLayout::ValueOr(layout.RamEnd, 0) == 0) return;
  const std::string device = platform::LowerCase(Processor->DeviceName);
  for (const char* name : kWithoutStack)
    if (device == name && !layout.RamEnd) return;
  auto reference = [&](TVariable* v) {
    TRoutineScope main(Statement, MainRoutine);
    ReferenceGlobal(v);
  };
  auto line = [&](const std::string& text) { QIR->EmitAsm(text, 0); };
  auto low = [](int64_t v) { return std::to_string(v & 0xFF); };
  auto high = [](int64_t v) { return std::to_string((v >> 8) & 0xFF); };

  if (!layout.RamEnd) {
    ErrorInPlace(ecUndeclaredIdentifier, position, "RAMEND");
    return;
  }
  const int64_t ramEnd = TDeviceLayout::ValueOr(layout.RamEnd, 0);
  TVariable* spl = Processor->FindGlobal("SPL");
  TVariable* sph = Processor->FindGlobal("SPH");
  if (!spl) {
    // Every device with a stack pointer in data memory defines SPL.
    ErrorInPlace(ecUndeclaredIdentifier, position, "SPL");
    return;
  }
  // The registers by their assembler-level names, which the final assembler knows. The
  // main routine references them like any global its code names: its unit file's reference
  // records then list them for the linker.
  line("LDI\tR28, " + low(ramEnd));
  line("OUT\t" + spl->AsmName + ", R28");
  reference(spl);
  if (sph) {
    line("LDI\tR29, " + high(ramEnd));
    line("OUT\t" + sph->AsmName + ", R29");
    reference(sph);
  } else {
    line("CLR\tR29");
  }
  if (!layout.LocalFrame) {
    ErrorInPlace(ecUndeclaredIdentifier, position, "LOCAL_FRAME");
    return;
  }
  // Y starts below main's own frame, which lies below the room of the hardware stack: the
  // linker fills in the address (at most LOCAL_FRAME less main's frame, lower when the
  // program's calls and interrupts need more stack than the device unit leaves).
  line(std::string("LDI\tR28, ") + kMainFrameLow);
  if (sph) line(std::string("LDI\tR29, ") + kMainFrameHigh);
}
