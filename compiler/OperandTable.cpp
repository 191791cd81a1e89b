/*
 * Turns the compiler's symbols and routines into the operand descriptors that the intermediate
 * code points to. The table owns them by assembler-level name and hands out raw pointers, which
 * stay good until Clear or until Adopt replaces the entry. Routine and indirect operands are built
 * on VariableOperand, so a symbol has the same descriptor whichever way it is reached. The free
 * functions below the table give the width tags, type templates and operand tests, and the table
 * uses some of them itself.
 */
#include "OperandTable.h"

#include <algorithm>

#include "CompileMessages.h"
#include "Paths.h"
#include "SymbolUtils.h"
#include "unCompilerClasses.h"
#include "unIntermObj.h"
#include "unULBFile.h"

namespace {

bool IsSimpleType(const TStructuredType* t) { return t && t->Kind == tkSimple; }

}  // namespace

TOperandTable::TOperandTable(const TCompileMessages& messages) : messages_(messages) {}

TOperandTable::~TOperandTable() = default;

void TOperandTable::Clear() { operands_.clear(); }

TIntermObj* TOperandTable::FindObject(const std::string& name) const {
  auto it = operands_.find(name);
  return it == operands_.end() ? nullptr : it->second.get();
}

TIntermObj* TOperandTable::Adopt(const std::string& key, std::unique_ptr<TIntermObj> d) {
  // The raw pointer is taken first because the move empties d. A descriptor already under this key
  // is destroyed, so nothing may still point to it.
  TIntermObj* kept = d.get();
  operands_[key] = std::move(d);
  return kept;
}

// Copies the symbol's fields into its descriptor once; later calls return that descriptor as it
// is, so the symbol must be complete before the first call. Several fields are set more than once
// below and the last assignment wins, so the order of the steps matters. Returns null for a null
// symbol, and for a new one once an error was counted.
TIntermObj* TOperandTable::VariableOperand(TVariable* v) {
  if (!v) return nullptr;
  if (TIntermObj* d = FindObject(v->AsmName)) return d;
  if (messages_.Count() > 0) return nullptr;
  auto obj = std::make_unique<TIntermObj>();
  TIntermObj* d = obj.get();
  operands_[v->AsmName] = std::move(obj);

  const TStructuredType* t = v->VarType;
  // Wider than IsStructured below: pointers count here as well as arrays and records.
  const bool structured = t && t->Kind != tkSimple;
  const bool isPointer = t && t->Kind == tkPointer;
  const bool byRef = v->Scope == vsParameter && v->PassMode == 1;
  d->Name = v->AsmName;
  d->DisplayName = (v->Scope == vsGlobal && v->FrameOrPrivate) ? v->AsmName : v->Name;
  d->Address = v->Address;
  d->FileName = platform::ExtractFileName(v->FileName);
  d->SourcePos = PositionToRecord(v->Position);
  switch (v->Scope) {
    case vsParameter: d->ScopeClass = skParameter; break;
    case vsLocal: d->ScopeClass = skLocal; break;
    case vsGlobal: d->ScopeClass = skGlobal; break;
    default: d->ScopeClass = skAbsolute; break;
  }
  d->IsArray = t && t->Kind == tkArray;
  // A first choice that the next two steps correct: pointers into program memory and parameters go
  // back to RAM, because their own storage is there whatever their constness.
  d->StorageClass = v->Constness == vcVariable ? scRamVariable : scConstValue;
  if (isPointer && v->Constness == vcProgramMemory) d->StorageClass = scRamVariable;
  // A "const" parameter holds the caller's value in the frame; only its name is constant.
  if (v->Scope == vsParameter) d->StorageClass = scRamVariable;
  // The child describes what lies behind the operand: single bytes for a structured type, the
  // value's own width and size for a simple by-reference parameter.
  if (structured && v->Constness != vcConstant) {
    auto child = std::make_unique<TIntermObj>();
    child->TypeCode = otByte;
    child->Size = 1;
    if (v->Constness == vcProgramMemory) child->Descriptor[kDescAccess] = kAccessReference;
    d->AdoptChild(std::move(child));
  } else if (byRef && !structured) {
    auto child = std::make_unique<TIntermObj>();
    child->TypeCode = WidthTagOf(v);
    child->Size = TypeSize(t);
    d->AdoptChild(std::move(child));
  }
  d->CompletionName = v->CompletionName;
  d->CompletionItem = v->CompletionItem;
  if (v->IsTemporary) d->ScopeClass = skTemporary;
  // A register variable's stores are the program's to see at any time (its inline
  // assembler, the routines it calls), so the optimizer neither drops nor moves them.
  if (v->Volatile || v->IsRegister) d->Descriptor[kDescAccess] = kAccessVolatile;
  d->ChangesUnseen = v->Volatile && !v->IsTemporary && !v->ElementOfPlainVariable;
  SetTypeTemplateOf(d, t);
  d->Size = StorageSize(v);
  // A by-reference parameter occupies a two-byte address, not its value. Pointers and constant
  // arrays keep the size from StorageSize.
  if (byRef && !isPointer && !(v->Constness != vcVariable && t && t->Kind == tkArray)) d->Size = 2;
  d->TypeCode = isPointer ? otPointer : WidthTagOf(v);
  // Replaces the value's width tag where the operand is an address. A by-reference word parameter
  // thus ends with otPointer and Size 2, while its child holds otWord and the size of the word.
  if ((v->Constness != vcVariable && t && t->Kind == tkArray) || v->Constness == vcProgramMemory || byRef)
    d->TypeCode = otPointer;
  if (v->Constness == vcProgramMemory) {
    auto child = std::make_unique<TIntermObj>();
    child->TypeCode = otByte;
    child->Size = 1;
    child->Descriptor[kDescAccess] = kAccessReference;
    d->AdoptChild(std::move(child));
  }
  if (v->IsResult) d->ScopeClass = v->CallResult ? skCallResult : skLocal;
  // The storage test leaves out "const" parameters, which were set to RAM above and have no value
  // yet. Reals are stored as the bytes of a single, other values as an integer; an array gets no
  // value here.
  if (v->Constness == vcConstant && d->StorageClass == scConstValue) {
    if (t && t->TypeId == rtReal && t->Kind == tkSimple) {
      const FloatBytes b = SingleBytesOfText(*v);
      std::copy(b.begin(), b.end(), d->ValueBytes.begin());
    } else if (!(t && t->Kind == tkArray)) {
      d->SetConstValue(ValueAsInt64(v->Value));
    }
  }
  // Comes last so that it overrides the scope class set above: a constant declared in a routine
  // ends as skConstant, not skLocal.
  if (d->StorageClass == scConstValue) d->ScopeClass = skConstant;
  return d;
}

// Builds the routine's descriptor together with those of its result, locals and parameters. When
// the descriptor exists, only locals are added to it; the result and parameters stay as they were
// at the first call.
TIntermObj* TOperandTable::RoutineOperand(TFunction* f) {
  if (!f) return nullptr;
  if (TIntermObj* d = FindObject(f->AsmName)) {
    // A routine declared forward and called before its body got its operand at that call,
    // when only its heading (and a function's result) was known: the locals that the body
    // declares join it here, in their order, so that its frame holds them.
    for (TVariable* v : f->Variables)
      if (v && v->Scope == vsLocal)
        if (TIntermObj* local = VariableOperand(v);
            local && std::find(d->Locals.begin(), d->Locals.end(), local) == d->Locals.end())
          d->Locals.push_back(local);
    return d;
  }
  if (messages_.Count() > 0) return nullptr;
  auto obj = std::make_unique<TIntermObj>();
  TIntermObj* d = obj.get();
  operands_[f->AsmName] = std::move(obj);
  d->Name = f->AsmName;
  d->DisplayName = f->Name;
  d->Address = f->OrgAddress;
  d->FileName = f->FileName;
  d->SourcePos = PositionToRecord(f->Position);
  d->IsRoutine = true;
  d->TypeCode = otRoutine;
  d->CompletionName = f->CompletionName;
  d->CompletionItem = f->CompletionItem;
  d->ParamHint = f->ParamHint;
  d->ResultOperand = VariableOperand(f->ResultVar);
  for (TVariable* v : f->Variables)
    if (v && v->Scope == vsLocal) d->Locals.push_back(VariableOperand(v));
  for (TVariable* v : f->Variables)
    if (v && v->Scope == vsParameter) {
      // Must precede VariableOperand, which reads the parameter's fields once: a change made to
      // them afterwards would not reach the descriptor.
      PrepareParam(v);
      d->Params.push_back(VariableOperand(v));
    }
  return d;
}

// Gives the memory behind v a descriptor of its own, linked to the address through its parent.
// Null when v has no descriptor and none can be made.
TIntermObj* TOperandTable::IndirectOperand(TVariable* v) {
  TIntermObj* pointer = VariableOperand(v);
  if (!pointer) return nullptr;
  // The brackets keep the two entries apart: for a symbol P, "P" is the address and "[P]" the
  // memory there.
  const std::string key = "[" + v->AsmName + "]";
  if (TIntermObj* d = FindObject(key)) return d;
  auto obj = std::make_unique<TIntermObj>();
  TIntermObj* d = obj.get();
  const TStructuredType* t = v->VarType;
  d->Name = key;
  d->DisplayName = v->Name;
  d->StorageClass = scRamVariable;
  d->IsArray = t && t->Kind == tkArray;
  // The size of the value itself, where the address operand may have Size 2.
  d->Size = TypeSize(t);
  d->TypeCode = WidthTag(t);
  if (t && t->Kind == tkPointer) d->TypeCode = otPointer;
  SetTypeTemplateOf(d, t);
  d->SetParent(pointer);
  operands_[key] = std::move(obj);
  return d;
}

// ---------------------------------------------------------------------------------------------
// Width tags and type templates

int WidthTag(const TStructuredType* t, bool programMemory) {
  // The kind decides before the type id, which matters for simple types alone. A missing type and
  // simple types not listed count as a byte.
  if (!t) return otByte;
  switch (t->Kind) {
    case tkArray: return otArray;
    case tkRecord: return otRecord;
    case tkPointer: return programMemory ? otDword : otWord;
    default: break;
  }
  switch (t->TypeId) {
    case rtWord: return otWord;
    case rtDword: return otDword;
    case rtShort: return otShort;
    case rtInteger: return otInteger;
    case rtLongint: return otLongint;
    case rtReal: return otReal;
    default: return otByte;
  }
}

void SetTypeTemplateOf(TIntermObj* d, const TStructuredType* t) {
  // Leaves the descriptor untouched for arrays, records, pointers and a missing type.
  if (!d || !IsSimpleType(t)) return;
  switch (t->TypeId) {
    case rtShort: d->SetTypeTemplate(kTemplateShort); break;
    case rtWord: d->SetTypeTemplate(kTemplateWord); break;
    case rtInteger: d->SetTypeTemplate(kTemplateInteger); break;
    case rtDword: d->SetTypeTemplate(kTemplateDword); break;
    case rtLongint: d->SetTypeTemplate(kTemplateLongint); break;
    case rtReal: d->SetTypeTemplate(kTemplateReal); break;
    default: d->SetTypeTemplate(kTemplateByte); break;
  }
}

void MarkProgramMemoryPointer(TIntermObj* d) {
  if (!d) return;
  d->TypeCode = otPointer;
  // Four bytes agree with the otDword that WidthTag gives a pointer into program memory.
  d->Size = 4;
  auto child = std::make_unique<TIntermObj>();
  child->TypeCode = otByte;
  child->Size = 1;
  child->Descriptor[kDescAccess] = kAccessReference;
  d->AdoptChild(std::move(child));
}

// ---------------------------------------------------------------------------------------------
// What an operand is

bool IsStructured(const TVariable* v) {
  return v && v->VarType && (v->VarType->Kind == tkArray || v->VarType->Kind == tkRecord);
}

bool IsReal(const TVariable* v) { return v && IsSimpleType(v->VarType) && v->VarType->TypeId == rtReal; }

// Tests the pass mode without the scope, so it also holds for a symbol that is not a parameter,
// unlike byRef in VariableOperand.
bool IsIndirect(const TVariable* v) { return v && v->PassMode == 1; }

bool IsConstantValue(const TVariable* v) { return v && v->Constness == vcConstant && v->Scope != vsParameter; }

bool IsProgramMemory(const TVariable* v) { return v && v->Constness == vcProgramMemory; }

int WidthTagOf(const TVariable* v) { return v ? WidthTag(v->VarType, IsProgramMemory(v)) : otByte; }

// For a by-reference parameter this is the size of the value, not the two bytes of its address.
// Null gives 0, though WidthTagOf answers otByte for it.
int ValueSize(const TVariable* v) { return v ? TypeSize(v->VarType) : 0; }
