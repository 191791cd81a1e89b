// The compiled-unit file of the unit being compiled and the records the end-of-unit pass
// writes into it (see UnitWriter.h).
#include "UnitWriter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "NumberText.h"
#include "Paths.h"
#include "SymbolUtils.h"
#include "UlbRecords.h"
#include "unCompilerClasses.h"
#include "RealBytes.h"
#include "UnitFreshness.h"
#include "unPascalCompilerAVR.h"
#include "unULBFile.h"

namespace {

// Type chains are walked recursively; a chain deeper than this is cut rather than followed.
constexpr int kMaxChainDepth = kMaxTypeDepth;

void InsertAtHead(TULBFile& out, std::unique_ptr<TULBStructure> rec) { out.Insert(0, std::move(rec)); }

}  // namespace

TUnitWriter::TUnitWriter(const TUnitSymbols& symbols) : symbols_(symbols), file_(std::make_unique<TULBFile>()) {}

TUnitWriter::~TUnitWriter() = default;

void TUnitWriter::Clear() {
  file_->Clear();
  closingClock_.reset();
}

void TUnitWriter::WriteRoutineRecords(TProceduresList& routines, const std::string& fileName) {
  // Put at the head in one move, not one move of the whole list per routine.
  std::vector<std::unique_ptr<TULBStructure>> records;
  for (std::size_t i = 0; i < routines.Count(); ++i) {
    TFunction* f = routines[i];
    if (!platform::SameText(platform::ExtractFileName(f->FileName), fileName)) continue;
    f->Index = static_cast<int>(i);
    const std::string file = platform::ExtractFileName(f->FileName);
    records.push_back(MakeUlbRoutine({.resultType = symbols_.RecordTypeCodeOf(f->ResultType),
                                      .position = PositionToRecord(f->Position),
                                      .index = f->Index,
                                      .org = f->OrgAddress,
                                      .name = f->Name,
                                      .fileName = file,
                                      .asmName = f->AsmName}));
  }
  TULBFile& out = *file_;
  out.Records().insert(out.Records().begin(), std::make_move_iterator(records.rbegin()),
                       std::make_move_iterator(records.rend()));
}

void TUnitWriter::WriteUsesRecordAtHead(const std::string& unit, const std::string& fingerprint) {
  InsertAtHead(*file_, MakeUlbUses(unit, fingerprint));
}

void TUnitWriter::WriteRecordTypes(TStructuredTypeKontejner& types, int firstId) {
  int nextId = firstId;
  for (std::size_t i = 0; i < types.Count(); ++i) {
    TStructuredType* t = types.TypeAt(i);
    if (t->Kind == tkRecord) t->TypeId = nextId++;
  }
  for (std::size_t i = 0; i < types.Count(); ++i) {
    TStructuredType* t = types.TypeAt(i);
    if (t->Kind != tkRecord) continue;
    // A record declared inline (a field's or a variable's own record type) is written too, as
    // a private type: its fields are what the users of the unit read through that field.
    file_->Add(MakeUlbRecordType(t->Name, static_cast<int32_t>(t->Fields.Count()), t->TypeId,
                                 t->Private || !t->Named));
    for (const auto& field : t->Fields) {
      file_->Add(MakeUlbRecordField());
      WriteSymbolRecords(*field, true);
    }
  }
}

void TUnitWriter::WriteNamedTypes(const TProcessor* table) {
  // The declared pointer and array types, then the aliases: each name is written once, with
  // the type it stands for. Those of the implementation part stay the unit's own (its
  // variables of them carry their own chains).
  const TStructuredTypeKontejner& types = *symbols_.Types;
  for (std::size_t i = 0; i < types.Count(); ++i) {
    TStructuredType* t = types.TypeAt(i);
    if (t->Named && !t->Private && (t->Kind == tkPointer || t->Kind == tkArray))
      WriteNamedType(types.NameAt(i), t, PositionToRecord(t->Position));
  }
  for (const TUnitSymbols::TTypeAlias& alias : symbols_.Aliases()) {
    if (alias.Private) continue;
    if (TStructuredType* t = symbols_.FindType(alias.Name, table))
      WriteNamedType(alias.Name, t, PositionToRecord(alias.Position));
  }
}

void TUnitWriter::WriteNamedType(const std::string& name, TStructuredType* t, int32_t position) {
  file_->Add(MakeUlbNamedType(name, symbols_.RecordTypeCodeOf(t), position));
  if (t->Kind == tkSimple) return;
  // The chain a variable of the type has (its steps name the type's storage size).
  TVariable shape;
  shape.Name = name;
  shape.Position = PositionFromRecord(position);
  shape.SetType(t);
  WriteTypeChain(shape, t, 0);
}

void TUnitWriter::WriteHeadRecords(const std::string& fileName, const std::string& deviceName, bool clockDependent,
                                   double clock) {
  TULBFile& out = *file_;
  auto clockRecord = MakeClockRecord(clockDependent, clock);
  closingClock_ = std::make_unique<TULBStructure>(*clockRecord);
  InsertAtHead(out, std::move(clockRecord));
  InsertAtHead(out, MakeUlbDevice(deviceName));
  InsertAtHead(out, MakeUlbSourceName(fileName));
}

void TUnitWriter::WriteClosingClock() {
  if (closingClock_) file_->Add(std::move(closingClock_));
}

void TUnitWriter::WriteCallGraph(TFunction* main, const TProceduresList& routines) {
  std::set<TFunction*> visited;
  std::vector<std::unique_ptr<TULBStructure>> edges;
  WalkCallGraph(main, visited, edges);
  for (const auto& f : routines)
    if (platform::SameText(f->Name, "interrupt")) {
      WalkCallGraph(f.get(), visited, edges);
      break;
    }
  for (const auto& f : routines)
    if (f->OrgAddress > 0) WalkCallGraph(f.get(), visited, edges);
  // Each edge goes to the head: the last one walked stands first. One move of the list
  // instead of one per edge.
  TULBFile& out = *file_;
  out.Records().insert(out.Records().begin(), std::make_move_iterator(edges.rbegin()),
                       std::make_move_iterator(edges.rend()));
}

void TUnitWriter::WriteSourceDate(int32_t sourceDate) {
  InsertAtHead(*file_, MakeUlbSourceDate(sourceDate, UnitExportFingerprint(*file_)));
}

void TUnitWriter::WriteConstData(const TVariable& v) {
  TULBFile& out = *file_;
  const TStructuredType* t = v.VarType;
  if (t && t->Kind == tkArray) {
    const TStructuredType* elem = InnermostType(t);
    const int elemSize = std::clamp(TypeSize(elem), 1, 4);
    const bool real = elem && elem->Kind == tkSimple && elem->TypeId == rtReal;
    std::vector<uint8_t> image;
    for (double value : v.ArrayValues) {
      if (real) {
        const FloatBytes b = SingleBytes(value);
        image.insert(image.end(), b.begin(), b.end());
      } else {
        const int64_t n = std::isfinite(value) ? static_cast<int64_t>(value) : 0;
        for (int i = 0; i < elemSize; ++i) image.push_back(static_cast<uint8_t>((static_cast<uint64_t>(n) >> (8 * i)) & 0xFF));
      }
    }
    constexpr std::size_t kPerRecord = UlbConstData<TULBStructure>::kBytes;
    for (std::size_t i = 0; i < image.size(); i += kPerRecord)
      out.Add(MakeUlbConstBytes(std::span<const uint8_t>(image).subspan(i, std::min(kPerRecord, image.size() - i))));
    return;
  }
  std::array<int32_t, 4> fields{};
  if (t && t->Kind == tkSimple && t->TypeId == rtReal) {
    // The byte with the sign first.
    const FloatBytes b = SingleBytesOfText(v);
    for (int k = 0; k < 4; ++k) fields[k] = b[3 - k];
  } else {
    const uint64_t n = static_cast<uint64_t>(ValueAsInt64(v.Value));
    for (int k = 0; k < 4; ++k) fields[k] = static_cast<int32_t>((n >> (8 * k)) & 0xFF);
  }
  out.Add(MakeUlbConstValue(v.Name, v.Value, fields));
}

void TUnitWriter::WriteTypeChain(const TVariable& v, const TStructuredType* t, int depth) {
  TULBFile& out = *file_;
  if (!t || depth > kMaxChainDepth) return;
  switch (t->Kind) {
    case tkArray: {
      out.Add(MakeUlbArrayStep(depth == 0 ? StorageSize(&v) : TypeSize(t), t->Count,
                               t->LowBound, t->HighBound, t->Name));
      const TStructuredType* elem = t->BaseType;
      out.Add(MakeUlbTypeBase(!elem                     ? rtEnum
                              : elem->Kind == tkSimple ? elem->TypeId
                                                       : symbols_.RecordTypeCodeOf(elem)));
      if (elem && elem->Kind != tkSimple) WriteTypeChain(v, elem, depth + 1);
      return;
    }
    case tkRecord: {
      out.Add(MakeUlbRecordStep(TypeSize(t), t->TypeId));
      return;
    }
    case tkPointer: {
      const bool progmem = depth == 0 && v.Constness == vcProgramMemory;
      out.Add(MakeUlbPointerStep(progmem ? 4 : depth == 0 ? StorageSize(&v) : 2, progmem));
      const TStructuredType* target = t->BaseType;
      if (target && target->Kind != tkSimple) {
        // The target's code first, as for array elements, so that readers know which steps
        // follow.
        out.Add(MakeUlbTypeBase(symbols_.RecordTypeCodeOf(target), PositionToRecord(v.Position), v.Name));
        WriteTypeChain(v, target, depth + 1);
      } else {
        out.Add(MakeUlbTypeBase(target ? target->TypeId : rtEnum, PositionToRecord(v.Position), v.Name));
      }
      return;
    }
    default:
      return;
  }
}

void TUnitWriter::WriteSymbolRecords(const TVariable& v, bool asField) {
  TULBFile& out = *file_;
  const TStructuredType* t = v.VarType;
  const bool structured = t && t->Kind != tkSimple;
  int kind;
  if (asField)
    kind = structured ? rkTypeBase : rkVariable;
  else if (v.Constness == vcVariable || (t && t->Kind == tkPointer && v.Constness == vcProgramMemory))
    kind = rkVariable;
  else
    kind = rkConstant;
  const bool isPrivate = v.Scope == vsGlobal && v.FrameOrPrivate;

  int32_t address = v.Address;  // a constant's: its size
  if (kind == rkConstant)
    address = t && t->Kind == tkArray ? TypeSize(InnermostType(t)) * v.ElementCount() : TypeSize(t);
  const std::string file = platform::ExtractFileName(v.FileName);
  const std::string paramPosition = v.Scope == vsParameter ? std::to_string(v.ParamIndex) : "0";
  out.Add(MakeUlbSymbol(kind, {.typeCode = symbols_.RecordTypeCodeOf(t),
                               .position = PositionToRecord(v.Position),
                               .owner = v.Owner ? v.Owner->Index : -1,
                               .scope = RecordScopeCode(v),
                               .fileIndex = 0,
                               .address = address,
                               .displayName = isPrivate ? v.AsmName : v.Name,
                               .fileName = file,
                               .asmName = v.AsmName,
                               .paramPosition = paramPosition,
                               .isVolatile = v.Volatile,
                               .byReference = v.Scope == vsParameter && v.PassMode == 1,
                               .privateName = isPrivate ? std::string_view(v.Name) : std::string_view()}));
  if (structured) WriteTypeChain(v, t, 0);
  if (kind == rkConstant) WriteConstData(v);
}

void TUnitWriter::WalkCallGraph(TFunction* root, std::set<TFunction*>& visited,
                                std::vector<std::unique_ptr<TULBStructure>>& edges) {
  auto edge = [&](TFunction* f, TFunction* callee) {
    const int code = symbols_.RecordTypeCodeOf(f->ResultType);
    const std::string callerFile = platform::ExtractFileName(f->FileName);
    const std::string calleeFile = callee ? platform::ExtractFileName(callee->FileName) : std::string();
    edges.push_back(MakeUlbCallEdge({.resultType = (f->ResultType && f->ResultType->Kind != tkSimple) ? 0 : code,
                                     .position = PositionToRecord(f->Position),
                                     .org = callee ? 0 : f->OrgAddress,
                                     .caller = f->Name,
                                     .callerFile = callerFile,
                                     .callee = callee ? std::string_view(callee->Name)
                                                      : UlbCallEdge<const TULBStructure>::kNoCallee,
                                     .calleeFile = calleeFile}));
  };
  // Depth first, each routine once: the edges of a callee of this unit come before the edge
  // to it. A call chain is as long as the program makes it, so the walk keeps its own stack.
  struct Visit {
    TFunction* f;
    // Copy: the walk must not be disturbed by anything that adds callees meanwhile.
    std::vector<TFunction*> callees;
    std::size_t next = 0;
    bool descended = false;  // the walk went into callees[next] already
  };
  std::vector<Visit> stack;
  auto enter = [&](TFunction* f) {
    if (!f || !visited.insert(f).second) return;
    if (f->Callees.empty()) edge(f, nullptr);
    else stack.push_back({f, f->Callees});
  };
  enter(root);
  while (!stack.empty()) {
    Visit& top = stack.back();
    if (top.next == top.callees.size()) {
      stack.pop_back();
      continue;
    }
    TFunction* callee = top.callees[top.next];
    if (!callee) {
      ++top.next;
    } else if (!top.descended) {
      top.descended = true;
      if (platform::SameText(callee->UnitName, top.f->UnitName)) enter(callee);  // may move `top`
    } else {
      edge(top.f, callee);
      ++top.next;
      top.descended = false;
    }
  }
}
