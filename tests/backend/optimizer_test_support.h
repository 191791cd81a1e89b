#pragma once
// Hand-built QIR for the optimizer tests: operands as the parser hands them over, one
// routine at a time, and the machine's own text form to compare before and after.
#include <cstdint>
#include <string>

#include "AvrBackEnd.h"
#include "OperandDescriptors.h"
#include "unIntermObj.h"
#include "unOptimizer.h"
#include "unQIR.h"

namespace opt_test {

inline int SizeOf(int type) {
  switch (type) {
    case otByte: case otShort: return 1;
    case otWord: case otInteger: case otPointer: return 2;
    case otDword: case otLongint: case otReal: return 4;
    default: return 1;
  }
}

inline TypeTemplate TemplateOf(int type) {
  switch (type) {
    case otShort: return kTemplateShort;
    case otWord: return kTemplateWord;
    case otInteger: return kTemplateInteger;
    case otDword: return kTemplateDword;
    case otLongint: return kTemplateLongint;
    case otReal: return kTemplateReal;
    default: return kTemplateByte;
  }
}

class Qir {
 public:
  TQIRmachine m;
  TIntermObjList own;
  TIntermObj* routine = nullptr;

  TIntermObj* Var(const std::string& name, int type, uint8_t scope) {
    TIntermObj* d = own.New();
    d->Name = name;
    d->DisplayName = name;
    d->TypeCode = type;
    d->Size = SizeOf(type);
    d->ScopeClass = scope;
    if (type != otPointer) d->SetTypeTemplate(TemplateOf(type));
    return d;
  }
  TIntermObj* Global(const std::string& name, int type = otByte) { return Var("_" + name, type, skGlobal); }
  // A global declared absolute: its bytes lie at `address` in data memory.
  TIntermObj* Absolute(const std::string& name, int type, int address) {
    TIntermObj* d = Global(name, type);
    d->Address = address;
    return d;
  }
  TIntermObj* Param(const std::string& name, int type = otByte) { return Var(name, type, skParameter); }
  TIntermObj* Temp(const std::string& name, int type = otByte) { return Var(name, type, skTemporary); }
  TIntermObj* Local(const std::string& name, int type = otByte) {
    TIntermObj* d = Var(name, type, skLocal);
    d->Descriptor[kDescFrame] = kFrameMark;
    if (routine) routine->Locals.push_back(d);
    return d;
  }
  // A variable declared volatile (a device register is one).
  TIntermObj* Volatile(TIntermObj* d) {
    d->Descriptor[kDescAccess] = kAccessVolatile;
    d->ChangesUnseen = true;
    return d;
  }
  // An element named directly ("a+1"): marked volatile, but plain memory unless its
  // variable was declared volatile.
  TIntermObj* Element(const std::string& name, bool ofVolatile = false) {
    TIntermObj* d = Global(name);
    d->Descriptor[kDescAccess] = kAccessVolatile;
    d->ChangesUnseen = ofVolatile;
    return d;
  }
  TIntermObj* Const(int64_t v, int type = otShort) {
    TIntermObj* d = own.New();
    d->StorageClass = scConstValue;
    d->TypeCode = type;
    d->Size = SizeOf(type);
    d->SetTypeTemplate(TemplateOf(type));
    d->SetConstValue(v);
    return d;
  }
  TIntermObj* Real(double v) { return own.Add(NewFloatConstant(v)); }
  // The memory a pointer addresses.
  TIntermObj* At(TIntermObj* pointer, int type = otByte) {
    TIntermObj* d = own.New();
    d->TypeCode = type;
    d->Size = SizeOf(type);
    d->SetTypeTemplate(TemplateOf(type));
    d->SetParent(pointer);
    return d;
  }

  // Starts a routine (its begin instruction) named `name`.
  TIntermObj* Begin(const std::string& name = "proc") {
    routine = own.New();
    routine->Name = name;
    routine->DisplayName = name;
    routine->TypeCode = otRoutine;
    routine->IsRoutine = true;
    routine->ScopeClass = skGlobal;
    m.EmitRoutineBegin(routine);
    return routine;
  }
  void End() { m.EmitRoutineEnd(routine); }

  // An operation with its width tag (the result's type code).
  TinstQIR* Op(uint8_t op, TIntermObj* dest, TIntermObj* a, TIntermObj* b, int width) {
    TinstQIR* i = m.NewInstruction3(dest, a, b);
    i->Operator = op;
    i->IntArg = width;
    return i;
  }
  TinstQIR* Move(TIntermObj* dest, TIntermObj* src) {
    TinstQIR* i = m.EmitMove(dest, src);
    i->IntArg = dest && dest->TypeCode >= 0 ? dest->TypeCode : 0;
    return i;
  }

  // The routine's instructions only, one per line, without the begin and end lines.
  std::string Body() {
    m.SaveQIR();
    std::string out;
    for (const std::string& line : m.Lines) {
      if (line.rfind("routine ", 0) == 0 || line.rfind("end ", 0) == 0) continue;
      out += line;
      out += '\n';
    }
    return out;
  }

  // Prepares the optimizer for single passes over routine 0.
  Toptimizer& Attach() {
    Toptimizer& opt = OptimizerOf(m);
    opt.Attach(m);
    opt.CurrentRoutine = routine;
    return opt;
  }
};

}  // namespace opt_test
