// The generator's frame: the walk over the QIR list, the routine prologue and epilogue,
// inline assembler and calls. The records go out through the emitter (unAVRCodeGenEmit),
// an operand's texts and places come from unAVRCodeGenOperands, and the operation handlers
// live in the other unAVRCodeGen*.cpp files beside this one.
#include "unAVRCodeGen.h"

#include <charconv>

#include "UlbRecords.h"
#include "InstructionUtils.h"
#include "OperandDescriptors.h"
#include "Paths.h"

using namespace avr_operand;

// ---------------------------------------------------------------------------------------
// Creation

TAVRVirtualMachine::TAVRVirtualMachine() {
  ScratchOperand = std::make_unique<TIntermObj>();
  ScratchOperand->Name = "R0";
  ScratchOperand->DisplayName = "R0";
  ScratchOperand->ScopeClass = skTemporary;
}

TAVRVirtualMachine::~TAVRVirtualMachine() = default;

// ---------------------------------------------------------------------------------------
// Owned constants

TIntermObj* TAVRVirtualMachine::NewConstant(int64_t value) {
  auto c = std::make_unique<TIntermObj>();
  c->StorageClass = scConstValue;
  c->ScopeClass = skConstant;
  c->SetConstValue(value);
  c->Name = Decimal(value);
  c->DisplayName = c->Name;
  if (value >= -128 && value <= 127) {
    c->TypeCode = otShort, c->Size = 1, c->SetTypeTemplate(kTemplateShort);
  } else if (value >= 128 && value <= 255) {
    c->TypeCode = otByte, c->Size = 1, c->SetTypeTemplate(kTemplateByte);
  } else if (value >= -32768 && value <= 32767) {
    c->TypeCode = otInteger, c->Size = 2, c->SetTypeTemplate(kTemplateInteger);
  } else if (value >= 32768 && value <= 65535) {
    c->TypeCode = otWord, c->Size = 2, c->SetTypeTemplate(kTemplateWord);
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    c->TypeCode = otLongint, c->Size = 4, c->SetTypeTemplate(kTemplateLongint);
  } else if (value > INT32_MAX && value <= int64_t(UINT32_MAX)) {
    c->TypeCode = otDword, c->Size = 4, c->SetTypeTemplate(kTemplateDword);
  }
  OwnedOperands.push_back(std::move(c));
  return OwnedOperands.back().get();
}

TIntermObj* TAVRVirtualMachine::NewRealConstant(double value) {
  OwnedOperands.push_back(NewFloatConstant(value));
  TIntermObj* c = OwnedOperands.back().get();
  if (c->Name.empty()) c->Name = "real";
  return c;
}

// ---------------------------------------------------------------------------------------
// Frame access

// LDD and STD reach Y+63. A frame that the compiler's own temporaries make larger is
// reached by moving Y up for the one access and back; SREG and the borrowed R16 are kept,
// so a carry between the bytes of a sum survives. Interrupt routines never use the Y they
// interrupt, so the moved Y is seen by nobody else.
void TAVRVirtualMachine::FrameAccess(int number, const TIntermObj* op, int k, const std::string& reg) {
  const int64_t offset = op->ConstValue() + k;
  const bool load = number == aiLDD;
  if (offset <= kMaxDisplacement) {
    if (load) Emit2(aiLDD, reg, FrameText(op, k));
    else Emit2(aiSTD, FrameText(op, k), reg);
    return;
  }
  const int64_t shift = offset - kMaxDisplacement;
  auto moveY = [&](int64_t by) {
    Emit1(aiPUSH, "R16");
    Emit2(aiIN, "R16", "$3F");
    AddToY(by);
    Emit2(aiOUT, "$3F", "R16");
    Emit1(aiPOP, "R16");
  };
  moveY(shift);
  const std::string at = "Y+" + Decimal(kMaxDisplacement);
  if (load) Emit2(aiLDD, reg, at);
  else Emit2(aiSTD, at, reg);
  moveY(-shift);
}

void TAVRVirtualMachine::AddToY(int64_t bytes) {
  const uint32_t neg = uint32_t(-bytes);
  Emit2(aiSUBI, "R28", Decimal(neg & 0xFF));
  Emit2(aiSBCI, "R29", Decimal((neg >> 8) & 0xFF));
}

std::pair<int64_t, int64_t> TAVRVirtualMachine::FrameBytes(const TIntermObj* r) {
  int64_t locals = 0, params = 0;
  for (const TIntermObj* local : r->Locals)
    if (local && local->StorageClass == scRamVariable && local->TypeCode != otNone) locals += local->Size;
  for (const TIntermObj* param : r->Params)
    if (param && param->StorageClass == scRamVariable) params += param->Size;
  return {locals, params};
}

bool TAVRVirtualMachine::IsInterruptRoutine(const TIntermObj* routine) const {
  return routine && routine->Address > 0 && routine->Address < IntVectorsSize;
}

// ---------------------------------------------------------------------------------------
// The walk

void TAVRVirtualMachine::GenerateCode(TQIRmachine& machine) {
  for (const std::string& file : SourceFiles) Output.Add(MakeUlbSourceFile(file));
  machine_ = &machine;
  const int count = machine.Count();
  for (int i = 0; i < count; ++i) {
    TinstQIR* inst = machine.Items(i);
    if (!inst) continue;
    NextInstruction = machine.Items(i + 1);
    index_ = i;
    TranslateInstruction(*inst);
  }
  NextInstruction = nullptr;
  machine_ = nullptr;
  index_ = -1;
}

bool TAVRVirtualMachine::RoutineCalls(int index) const {
  if (!machine_) return true;
  for (int i = index + 1; i < machine_->Count(); ++i) {
    const TinstQIR* inst = machine_->Items(i);
    if (!inst) continue;
    if (inst->Kind == qkRoutineEnd || inst->Kind == qkRoutineBegin) return false;
    if (inst->Kind == qkCall) return true;
    if (inst->Kind == qkAsm && platform::LowerCase(inst->Text).find("call") != std::string::npos) return true;
  }
  return false;
}

void TAVRVirtualMachine::TranslateInstruction(TinstQIR& source) {
  if (source.Kind != qkRoutineBegin) MarkSourceLine(source);
  CurrentFileIndex = source.FileIndex;
  CurrentLine = source.Line;
  ProbeForFault(TBuildStage::CodeGen);
  switch (source.Kind) {
    case qkAssign: {
      Inst inst = ApplyOperandViews(source);
      DispatchOperation(inst);
      break;
    }
    case qkGoto:
      Emit1(aiRJMP, source.Text);
      break;
    case qkIfGoto: {
      Inst inst = ApplyOperandViews(source);
      DispatchConditionalJump(inst);
      break;
    }
    case qkCall: {
      Inst inst = source;
      GenerateCall(inst);
      break;
    }
    case qkReturn:
      if (!NextInstruction || NextInstruction->Kind != qkRoutineEnd) EarlyReturn();
      break;
    case qkLabel:
      EmitLabelRecord(source.Text);
      break;
    case qkRoutineBegin:
      if (!source.Src1) throw ECodeGenError("routine begin without a routine");
      CurrentRoutine = source.Src1;
      CurrentRoutineName = source.Src1->DisplayName;
      exitLabel_.clear();
      Prologue(source.Src1);
      MarkSourceLine(source);
      break;
    case qkRoutineEnd:
      Epilogue(source.Src1 ? source.Src1 : CurrentRoutine);
      break;
    case qkAsm:
      GenerateInlineAsm(source.Text, source.IntArg);
      break;
    default:  // removed instructions and boolean-expression markers
      break;
  }
}

TAVRVirtualMachine::Inst TAVRVirtualMachine::ApplyOperandViews(const TinstQIR& source) {
  Inst inst = source;
  auto makeView = [](TIntermObj& view, const TIntermObj& type, const TIntermObj& src) {
    view.AssignFrom(type);
    view.Name = src.Name;
    view.DisplayName = src.DisplayName;
    view.FileName = src.FileName;
    view.Address = src.Address;
    view.ScopeClass = src.ScopeClass;
    view.SetParent(src.Parent());
    view.ScopeClass = src.ScopeClass;
    view.SetConstValue(src.ConstValue());
    view.ValueBytes = src.ValueBytes;
    // A type descriptor the optimizer eliminated keeps its former type code in its value.
    if (view.TypeCode == otNone) view.TypeCode = int(int32_t(type.ConstValue()));
  };
  if (inst.Extra2 && inst.Src1) {
    makeView(Src1View, *inst.Extra2, *inst.Src1);
    inst.Src1 = &Src1View;
  }
  if (inst.Extra3 && inst.Src2) {
    makeView(Src2View, *inst.Extra3, *inst.Src2);
    inst.Src2 = &Src2View;
  }
  return inst;
}

// ---------------------------------------------------------------------------------------
// Prologue, epilogue, returns

void TAVRVirtualMachine::Prologue(TIntermObj* r) {
  {
    Output.Add(MakeUlbRoutineStart(r->DisplayName));
    UlbLabel(*Output.Add(MakeUlbLabel(r->Name))).SetRoutineName(r->DisplayName);
  }
  for (const auto& [name, ref] : r->ReferencedGlobals) {
    if (!ref) continue;
    Output.Add(ref->StorageClass == scRamVariable ? MakeUlbGlobalReference(ref->DisplayName, ref->FileName, ref->Name)
                                                  : MakeUlbConstantReference(ref->DisplayName, ref->FileName, ref->Name));
  }
  // Frame layout: locals at the bottom in declaration order, parameters above them with the
  // first parameter highest.
  int64_t offset = 0;
  for (TIntermObj* local : r->Locals) {
    if (!local || local->StorageClass != scRamVariable || local->TypeCode == otNone) continue;
    local->SetConstValue(offset);
    offset += local->Size;
  }
  for (auto it = r->Params.rbegin(); it != r->Params.rend(); ++it) {
    TIntermObj* param = *it;
    if (!param || param->StorageClass != scRamVariable) continue;
    param->SetConstValue(offset);
    offset += param->Size;
  }
  // An interrupt routine's frame, and the frames and arguments of what it calls, live in an
  // area of their own: below the interrupted Y the interrupted code may be storing the
  // arguments of a call.
  if (IsInterruptRoutine(r) && (!r->Locals.empty() || RoutineCalls(index_))) {
    Emit2(aiLDI, "R28", kIsrFrameLow + r->Name);
    Emit2(aiLDI, "R29", kIsrFrameHigh + r->Name);
  }
  if (!r->Locals.empty() && r->DisplayName != "main") {
    // SBIW reaches 63 bytes; a larger frame (the compiler's temporaries) is made with
    // SUBI and SBCI.
    const int64_t locals = FrameBytes(r).first;
    if (locals <= kMaxDisplacement) Emit2(aiSBIW, "R28", "#Push_" + r->Name);
    else AddToY(-locals);
  }
}

void TAVRVirtualMachine::Epilogue(TIntermObj* r) {
  if (!r) throw ECodeGenError("routine end without a routine");
  if (!exitLabel_.empty()) {
    EmitLabelRecord(exitLabel_);
    exitLabel_.clear();
  }
  // An interrupt routine's Y comes back with its context; its frame area is its own.
  if ((!r->Locals.empty() || !r->Params.empty()) && r->DisplayName != "main" && !IsInterruptRoutine(r)) {
    const auto [locals, params] = FrameBytes(r);
    if (locals + params <= kMaxDisplacement) Emit2(aiADIW, "R28", "#Pop_" + r->Name);
    else AddToY(locals + params);
    Emit2(aiMOV, "R30", "R28");
    Emit2(aiMOV, "R31", "R29");
  }
  if (IsInterruptRoutine(r)) {
    Emit0(aiRETI);
  } else if (platform::LowerCase(r->DisplayName) == "main") {
    const std::string self = NewLocalLabel();
    EmitLabelRecord(self);
    Emit1(aiRJMP, self);
  } else {
    Emit0(aiRET);
  }
  Output.Add(MakeUlbRoutineEnd(r->DisplayName));
}

// A return before the end of a routine leaves through the routine's one epilogue, so the
// frame is released and an interrupt routine restores its context and ends with RETI
// exactly as on the normal path.
void TAVRVirtualMachine::EarlyReturn() {
  if (exitLabel_.empty()) exitLabel_ = NewLocalLabel();
  Emit1(aiRJMP, exitLabel_);
}

// ---------------------------------------------------------------------------------------
// Inline assembler

void TAVRVirtualMachine::GenerateInlineAsm(const std::string& text, int flag) {
  std::string line = text;
  const size_t semicolon = line.find(';');
  if (semicolon != std::string::npos) line.erase(semicolon);
  line = platform::Trim(line);
  if (line.empty()) return;
  const size_t before = Output.Count();
  if (line.back() == ':') {
    AsmLineParts parts;
    SplitAsmLine(line, parts);
    std::string name = parts.mnemonic;
    if (!name.empty() && name.back() == ':') name.pop_back();
    EmitLabelRecord(name);
    return;
  }
  AsmLineParts parts;
  SplitAsmLine(line, parts);
  // An operand naming a frame register ("STACK_3+1") marks that register as used in the
  // routine's frame-extent mask.
  if (CurrentRoutine && parts.op1.rfind("STACK", 0) == 0) {
    int n = 0;
    const size_t plus = parts.op1.find('+');
    if (plus != std::string::npos) {
      int v = 0;
      const char* b = parts.op1.data() + plus + 1;
      auto r = std::from_chars(b, parts.op1.data() + parts.op1.size(), v);
      if (r.ec == std::errc()) n += v;
    }
    const size_t under = parts.op1.find("STACK_");
    if (under == 0) {
      // The register number written after "STACK_" (up to two digits).
      const std::string two = parts.op1.substr(6, 2);
      int v = 0;
      auto r = std::from_chars(two.data(), two.data() + two.size(), v);
      if (r.ec == std::errc()) n += v;
    }
    if (n >= 0 && n < 32) {
      const int base = CurrentRoutine->FrameExtent == kNoFrameExtent ? 0 : CurrentRoutine->FrameExtent;
      CurrentRoutine->FrameExtent = int(uint32_t(base) | (1u << n));
    }
  }
  const int number = MnemonicToOpcode(parts.mnemonic);
  if (parts.op2.empty()) {
    if (parts.op1.empty()) Emit0(number);
    else Emit1(number, parts.op1);
  } else {
    Emit2(number, parts.op1, parts.op2);
  }
  if (flag == 1 && Output.Count() > before) UlbInstruction(*Output.Last()).SetKind(rkAsmInstruction);
}

// ---------------------------------------------------------------------------------------
// Calls

void TAVRVirtualMachine::GenerateCall(Inst& inst) {
  if (!inst.Src1) throw ECodeGenError("call without a routine");
  if (inst.Src1->Parent()) {
    // A call through a pointer: the routine's word address goes into Z for ICALL. Z is
    // free here: the argument sequence has already moved it back into Y.
    ScratchPool pool(*this, 0);
    ReadByte(pool, "R30", inst.Src1->Parent(), 0, false);
    ReadByte(pool, "R31", inst.Src1->Parent(), 1, false);
    pool.Release();
    Emit0(aiICALL);
    return;
  }
  Emit1(aiRCALL, inst.Src1->Name);
}

// ---------------------------------------------------------------------------------------
// Dispatch

namespace {
// Width of an operation by its type code: 1, 2, 4, 7 for real, 0 for none.
int OperationWidth(int typeCode) {
  if (typeCode == otReal || typeCode == 6) return 7;
  return TypeWidth(typeCode);
}
}  // namespace

void TAVRVirtualMachine::DispatchOperation(Inst& inst) {
  const int width = OperationWidth(inst.IntArg);
  auto need = [&](bool cond, const char* what) {
    if (!cond) throw ECodeGenError(std::string("operation without ") + what);
  };
  switch (inst.Operator) {
    case qoAdd:
    case qoSub:
      need(inst.Dest && inst.Src1 && inst.Src2, "operands");
      if (width == 7) HandleRealArithmetic(inst, inst.Operator);
      else if (width) inst.Operator == qoAdd ? HandleAdd(inst, width) : HandleSub(inst, width);
      break;
    case qoMul:
      need(inst.Dest && inst.Src1 && inst.Src2, "operands");
      if (width == 7) HandleRealArithmetic(inst, qoMul);
      else if (width) HandleMultiply(inst, width);
      break;
    case qoDiv:
    case qoMod:
      need(inst.Dest && inst.Src1 && inst.Src2, "operands");
      if (width == 7) {
        if (inst.Operator == qoDiv) HandleRealArithmetic(inst, qoDiv);
      } else if (width) {
        HandleDivide(inst, width, inst.Operator == qoMod);
      }
      break;
    case qoEqual:
    case qoNotEqual:
    case qoGreater:
    case qoLess:
    case qoGreaterEqual:
    case qoLessEqual:
      need(inst.Dest && inst.Src1 && inst.Src2, "operands");
      if (width == 7) HandleRealComparison(inst, false);
      else if (width) HandleComparison(inst, false);
      break;
    case qoShr:
    case qoShl:
      need(inst.Dest && inst.Src1 && inst.Src2, "operands");
      HandleShift(inst, inst.Operator == qoShl);
      break;
    case qoAnd:
    case qoOr:
    case qoXor:
      need(inst.Dest && inst.Src1 && inst.Src2, "operands");
      if (inst.Operator != qoXor && IsConstant(inst.Src1) && !IsConstant(inst.Src2)) {
        std::swap(inst.Src1, inst.Src2);
      }
      if (width && width != 7) {
        if (inst.Operator == qoXor) HandleXor(inst, width);
        else HandleLogic(inst, width, inst.Operator);
      }
      break;
    case qoGetByte:
    case qoBinary27:
      need(inst.Dest && inst.Src1 && inst.Src2, "operands");
      HandleGetByte(inst);
      break;
    case qoNot:
      need(inst.Dest && inst.Src1, "operands");
      if (width && width != 7) HandleNot(inst, width);
      break;
    case qoAddr:
      need(inst.Dest && inst.Src1, "operands");
      HandleAddressOf(inst);
      break;
    case qoDeref:
      need(inst.Dest && inst.Src1 && inst.Extra, "operands");
      HandleDeref(inst);
      break;
    case qoTypeCast:
      need(inst.Dest && inst.Src1, "operands");
      HandleTypeCast(inst);
      break;
    case qoPush:
      need(inst.Src1 != nullptr, "a source");
      HandlePush(inst);
      break;
    case qoPop:
      need(inst.Dest != nullptr, "a destination");
      HandlePop(inst);
      break;
    case qoMove:
      need(inst.Dest && inst.Src1, "operands");
      HandleMove(inst);
      break;
    case qoSwap:
      need(inst.Dest && inst.Src1, "operands");
      HandleSwap(inst);
      break;
    default:  // check, negate, set bit and the operators that never reach an assignment
      break;
  }
}

void TAVRVirtualMachine::DispatchConditionalJump(Inst& inst) {
  if (IsComparisonOperator(inst.Operator)) {
    if (!inst.Src1 || !inst.Src2) throw ECodeGenError("comparison without operands");
    if (inst.IntArg == otReal) HandleRealComparison(inst, true);
    else HandleComparison(inst, true);
    return;
  }
  if (inst.Operator == qoMove || inst.Operator == qoLogicalNot) {
    if (!inst.Src1) throw ECodeGenError("conditional jump without a condition");
    HandleBooleanJump(inst);
    return;
  }
  // Dropping a jump would silently change the program.
  throw ECodeGenError("conditional jump with operator " + Decimal(inst.Operator));
}

void TAVRVirtualMachine::GenerateMove(TIntermObj* dest, TIntermObj* src) {
  if (!dest || !src) return;
  Inst inst;
  inst.Kind = qkAssign;
  inst.Operator = qoMove;
  inst.Dest = dest;
  inst.Src1 = src;
  inst.IntArg = dest->TypeCode;
  HandleMove(inst);
}
