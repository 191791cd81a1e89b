#pragma once
// Helpers for the code generator tests: operands named the way the optimizer names them
// (registers, frame slots, globals, constants), a QIR list built by hand, and the emitted
// records as readable lines ("LDI R18, 44", "L_unit_p_0:").
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "UlbRecords.h"
#include "unAVRCodeGen.h"
#include "InstructionUtils.h"
#include "OperandDescriptors.h"
#include "unIntermObj.h"
#include "unQIR.h"
#include "unULBFile.h"

namespace cgtest {

inline void SetType(TIntermObj& o, int typeCode) {
  o.TypeCode = typeCode;
  switch (typeCode) {
    case otByte: o.Size = 1; o.SetTypeTemplate(kTemplateByte); break;
    case otShort: o.Size = 1; o.SetTypeTemplate(kTemplateShort); break;
    case otWord: o.Size = 2; o.SetTypeTemplate(kTemplateWord); break;
    case otInteger: o.Size = 2; o.SetTypeTemplate(kTemplateInteger); break;
    case otDword: o.Size = 4; o.SetTypeTemplate(kTemplateDword); break;
    case otLongint: o.Size = 4; o.SetTypeTemplate(kTemplateLongint); break;
    case otReal: o.Size = 4; o.SetTypeTemplate(kTemplateReal); break;
    default: break;
  }
}

// Owns the descriptors and the QIR list of one test.
class Unit {
 public:
  TIntermObjList objs;
  TQIRmachine qir;
  TAVRVirtualMachine gen;
  std::vector<std::pair<std::string, std::string>> calls;

  Unit() {
    gen.SourceFiles = {"unit.apas"};
    gen.OnCall = [this](const std::string& a, const std::string& b) { calls.emplace_back(a, b); };
  }

  // A register temporary the allocator named ("R16").
  TIntermObj* R(const std::string& name, int typeCode = otByte) {
    TIntermObj* o = objs.New();
    o->Name = o->DisplayName = name;
    o->ScopeClass = skTemporary;
    SetType(*o, typeCode);
    return o;
  }
  // A local at a frame offset (the prologue of a routine sets the offset again).
  TIntermObj* Local(const std::string& name, int offset, int typeCode = otByte) {
    TIntermObj* o = objs.New();
    o->Name = name;
    o->DisplayName = name;
    o->ScopeClass = skLocal;
    o->SetConstValue(offset);
    SetType(*o, typeCode);
    return o;
  }
  TIntermObj* Param(const std::string& name, int typeCode = otByte) {
    TIntermObj* o = Local(name, 0, typeCode);
    o->ScopeClass = skParameter;
    return o;
  }
  TIntermObj* Global(const std::string& name, int typeCode = otByte, int address = -1) {
    TIntermObj* o = objs.New();
    o->Name = name;
    o->DisplayName = name;
    o->ScopeClass = skGlobal;
    o->Address = address;
    SetType(*o, typeCode);
    return o;
  }
  TIntermObj* Const(int64_t v, int typeCode) {
    TIntermObj* o = objs.New();
    o->StorageClass = scConstValue;
    o->ScopeClass = skConstant;
    o->Name = std::to_string(v);
    o->SetConstValue(v);
    SetType(*o, typeCode);
    return o;
  }
  TIntermObj* RealConst(double v) {
    return objs.Add(NewFloatConstant(v));
  }
  // An indirect operand through the pointer `pointer`.
  TIntermObj* Ind(TIntermObj* pointer, int typeCode = otByte, const std::string& name = "ind") {
    TIntermObj* o = objs.New();
    o->Name = name;
    SetType(*o, typeCode);
    o->SetParent(pointer);
    return o;
  }
  TIntermObj* Routine(const std::string& name, const std::string& display) {
    TIntermObj* o = objs.New();
    o->Name = name;
    o->DisplayName = display;
    o->IsRoutine = true;
    o->TypeCode = otRoutine;
    return o;
  }

  TinstQIR* Op(int op, TIntermObj* d, TIntermObj* a, TIntermObj* b, int intArg) {
    TinstQIR* i = b ? qir.NewInstruction3(d, a, b) : qir.NewInstruction2(d, a);
    i->Operator = uint8_t(op);
    i->IntArg = intArg;
    i->Line = 10;
    return i;
  }
  TinstQIR* Jump(int op, TIntermObj* a, TIntermObj* b, const std::string& label, int intArg) {
    TinstQIR* i = nullptr;
    if (b) i = qir.EmitIfGoto(a, b, label, uint8_t(op));
    else if (op == qoLogicalNot) i = qir.EmitIfNotGoto(a, label);
    else i = qir.EmitIfTrueGoto(a, label);
    i->IntArg = intArg;
    i->Line = 10;
    return i;
  }

  // Wraps the instructions emitted so far in routine `routine` (begin at the head, end at
  // the tail) and generates.
  void RunInRoutine(TIntermObj* routine) {
    qir.Insert(0, std::make_unique<TinstQIR>());
    TinstQIR* begin = qir.Items(0);
    begin->Kind = qkRoutineBegin;
    begin->Src1 = routine;
    begin->Line = 9;
    TinstQIR* end = qir.EmitRoutineEnd(routine);
    end->Line = 11;
    gen.GenerateCode(qir);
  }

  // Generates the instructions in a routine "unit_p" with no frame and answers the body
  // lines only (between the routine's label and its RET).
  std::vector<std::string> Body() {
    TIntermObj* r = Routine("unit_p", "p");
    RunInRoutine(r);
    return BodyLines();
  }

  std::vector<std::string> BodyLines() const;

  std::vector<std::string> AllLines() const {
    std::vector<std::string> out;
    for (const auto& rec : gen.Output.Records()) out.push_back(Line(*rec));
    return out;
  }

  static std::string Line(const TULBStructure& rec) {
    switch (rec.Kind()) {
      case rkLabel: return std::string(UlbLabel(rec).Text());
      case rkInstruction:
      case rkAsmInstruction: {
        const UlbInstruction in(rec);
        std::string m(MnemonicOf(in.Number()));
        if (m.empty()) m = "#" + std::to_string(in.Number());
        if (rec.Kind() == rkAsmInstruction) m = "asm " + m;
        if (!in.Op1().empty()) m += " " + std::string(in.Op1());
        if (!in.Op2().empty()) m += ", " + std::string(in.Op2());
        return m;
      }
      case rkSourceLine: return "line " + std::to_string(UlbSourceLine(rec).Line());
      case rkRoutineStart: return "start " + std::string(UlbRoutineStart(rec).Name());
      case rkRoutineEnd: return "end " + std::string(UlbRoutineEnd(rec).Text());
      case rkSourceFile: return "file " + std::string(UlbSourceFile(rec).FileName());
      case rkRefGlobal: return "refglobal " + std::string(UlbReference(rec).AsmName());
      case rkRefConstant: return "refconst " + std::string(UlbReference(rec).AsmName());
      default: return "kind " + std::to_string(rec.Kind());
    }
  }
};

using Lines = std::vector<std::string>;

// One operation (kind 2) on operands made by `make`, and the body lines it must give.
struct OpCase {
  const char* what;
  int op;
  int intArg;
  std::function<std::tuple<TIntermObj*, TIntermObj*, TIntermObj*>(Unit&)> make;
  Lines want;
};

inline void RunOpCases(const std::vector<OpCase>& cases) {
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.what);
    Unit u;
    auto [d, a, b] = c.make(u);
    u.Op(c.op, d, a, b, c.intArg);
    EXPECT_EQ(u.Body(), c.want);
  }
}

// The records of a routine's body: after its own label, up to its RET or its end.
inline std::vector<const TULBStructure*> BodyRecords(const TULBFile& out);

inline std::vector<std::string> Unit::BodyLines() const {
  std::vector<std::string> out;
  for (const TULBStructure* rec : BodyRecords(gen.Output)) {
    if (rec->Kind() != rkSourceLine) out.push_back(Line(*rec));
  }
  return out;
}

inline std::vector<const TULBStructure*> BodyRecords(const TULBFile& out) {
  std::vector<const TULBStructure*> body;
  bool in = false;
  for (const auto& rec : out.Records()) {
    if (rec->Kind() == rkLabel && !UlbLabel(*rec).RoutineName().empty()) {
      in = true;
      continue;
    }
    if (!in) continue;
    if (rec->Kind() == rkInstruction && UlbInstruction(*rec).Number() == aiRET) break;
    if (rec->Kind() == rkRoutineEnd) break;
    body.push_back(rec.get());
  }
  return body;
}

}  // namespace cgtest
