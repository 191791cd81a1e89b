// The compiled-unit file of the unit being compiled and the records the end-of-unit pass
// writes into it (see UnitWriter.h).
#include "UnitWriter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "NumberText.h"
#include "Paths.h"
#include "SymbolUtils.h"
#include "unCompilerClasses.h"
#include "unCompilerUtils.h"
#include "unPascalCompilerAVR.h"
#include "unULBFile.h"

namespace {

// Type chains are walked recursively; a chain deeper than this is cut rather than followed.
constexpr int kMaxChainDepth = kMaxTypeDepth;

std::unique_ptr<TULBStructure> NewRecord(int kind) { return std::make_unique<TULBStructure>(kind); }

void InsertAtHead(TULBFile& out, std::unique_ptr<TULBStructure> rec) { out.Insert(0, std::move(rec)); }

}  // namespace

TUnitWriter::TUnitWriter(const TPascalCompiler& compiler) : compiler_(compiler), file_(std::make_unique<TULBFile>()) {}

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
    auto rec = NewRecord(rkRoutine);
    rec->Ints[1] = compiler_.UnitSymbols().RecordTypeCodeOf(f->ResultType);
    rec->Ints[2] = PositionToRecord(f->Position);
    rec->Ints[3] = f->Index;
    rec->Ints[6] = f->OrgAddress;
    rec->Strs[0] = f->Name;
    rec->Strs[1] = platform::ExtractFileName(f->FileName);
    rec->Strs[2] = f->AsmName;
    records.push_back(std::move(rec));
  }
  TULBFile& out = *file_;
  out.Records().insert(out.Records().begin(), std::make_move_iterator(records.rbegin()),
                       std::make_move_iterator(records.rend()));
}

void TUnitWriter::WriteUsesRecordAtHead(const std::string& unit, const std::string& fingerprint) {
  auto rec = NewRecord(rkUses);
  rec->Strs[0] = unit;
  rec->Strs[1] = fingerprint;
  InsertAtHead(*file_, std::move(rec));
}

void TUnitWriter::WriteRecordTypes(TStructuredTypeKontejner& types, int firstId) {
  int nextId = firstId;
  for (std::size_t i = 0; i < types.Count(); ++i) {
    TStructuredType* t = types.TypeAt(i);
    if (t->Kind == tkRecord) t->TypeId = nextId++;
  }
  for (std::size_t i = 0; i < types.Count(); ++i) {
    TStructuredType* t = types.TypeAt(i);
    if (t->Kind != tkRecord || !t->Named) continue;
    auto rec = NewRecord(rkRecordType);
    rec->Ints[1] = static_cast<int32_t>(t->Fields.Count());
    rec->Ints[2] = t->TypeId;
    rec->Ints[3] = t->Private ? 1 : 0;
    rec->Strs[0] = t->Name;
    file_->Add(std::move(rec));
    for (const auto& field : t->Fields) {
      file_->Add(NewRecord(rkRecordField));
      WriteSymbolRecords(*field, true);
    }
  }
}

void TUnitWriter::WriteHeadRecords(const std::string& fileName, const std::string& deviceName, bool clockDependent,
                                   double clock) {
  TULBFile& out = *file_;
  auto clockRecord = NewRecord(rkClock);
  if (clockDependent) {
    clockRecord->Ints[6] = 1;
    clockRecord->Strs[1] = platform::FloatToText(clock);
  } else {
    clockRecord->Ints[6] = 0;
    clockRecord->Strs[1] = "zzz";
  }
  closingClock_ = NewRecord(rkClock);
  closingClock_->Assign(*clockRecord);
  InsertAtHead(out, std::move(clockRecord));
  auto device = NewRecord(rkDevice);
  device->Strs[0] = deviceName;
  InsertAtHead(out, std::move(device));
  auto source = NewRecord(rkSourceName);
  source->Strs[0] = fileName;
  InsertAtHead(out, std::move(source));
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
  auto date = NewRecord(rkSourceDate);
  date->Ints[1] = sourceDate;
  date->Strs[0] = UnitExportFingerprint(*file_);
  InsertAtHead(*file_, std::move(date));
}

void TUnitWriter::WriteConstData(const TVariable& v) {
  TULBFile& out = *file_;
  const TStructuredType* t = v.VarType;
  if (t && t->Kind == tkArray) {
    const TStructuredType* elem = InnermostType(t);
    const int elemSize = std::clamp(compiler_.TypeSize(elem), 1, 4);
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
    for (std::size_t i = 0; i < image.size(); i += 4) {
      auto rec = NewRecord(rkConstData);
      const std::size_t n = std::min<std::size_t>(4, image.size() - i);
      for (std::size_t k = 0; k < n; ++k) rec->Ints[1 + k] = image[i + k];
      rec->Ints[5] = static_cast<int32_t>(n);
      out.Add(std::move(rec));
    }
    return;
  }
  auto rec = NewRecord(rkConstData);
  rec->Strs[0] = v.Name;
  rec->Strs[1] = v.Value;
  if (t && t->Kind == tkSimple && t->TypeId == rtReal) {
    // The byte with the sign first.
    const FloatBytes b = SingleBytesOfText(v);
    for (int k = 0; k < 4; ++k) rec->Ints[1 + k] = b[3 - k];
  } else {
    const uint64_t n = static_cast<uint64_t>(ValueAsInt64(v.Value));
    for (int k = 0; k < 4; ++k) rec->Ints[1 + k] = static_cast<int32_t>((n >> (8 * k)) & 0xFF);
  }
  out.Add(std::move(rec));
}

void TUnitWriter::WriteTypeChain(const TVariable& v, const TStructuredType* t, int depth) {
  TULBFile& out = *file_;
  if (!t || depth > kMaxChainDepth) return;
  switch (t->Kind) {
    case tkArray: {
      auto step = NewRecord(rkTypeStep);
      step->Ints[1] = depth == 0 ? compiler_.StorageSize(&v) : compiler_.TypeSize(t);
      step->Ints[2] = t->Count;
      step->Ints[3] = t->LowBound;
      step->Ints[4] = t->HighBound;
      step->Strs[0] = t->Name;
      out.Add(std::move(step));
      const TStructuredType* elem = t->BaseType;
      auto base = NewRecord(rkTypeBase);
      base->Ints[1] = !elem ? rtEnum : elem->Kind == tkSimple ? elem->TypeId : compiler_.UnitSymbols().RecordTypeCodeOf(elem);
      out.Add(std::move(base));
      if (elem && elem->Kind != tkSimple) WriteTypeChain(v, elem, depth + 1);
      return;
    }
    case tkRecord: {
      auto step = NewRecord(rkTypeStep);
      step->Ints[1] = compiler_.TypeSize(t);
      step->Ints[2] = t->TypeId;
      out.Add(std::move(step));
      return;
    }
    case tkPointer: {
      const bool progmem = depth == 0 && v.Constness == vcProgramMemory;
      auto step = NewRecord(rkTypeStep);
      step->Ints[1] = progmem ? 4 : depth == 0 ? compiler_.StorageSize(&v) : 2;
      step->Ints[2] = progmem ? 1 : 0;
      step->Ints[3] = progmem ? 1 : 0;
      out.Add(std::move(step));
      const TStructuredType* target = t->BaseType;
      if (target && target->Kind != tkSimple) {
        // The target's code first, as for array elements, so that readers know which steps
        // follow.
        auto base = NewRecord(rkTypeBase);
        base->Ints[1] = compiler_.UnitSymbols().RecordTypeCodeOf(target);
        base->Ints[2] = PositionToRecord(v.Position);
        base->Strs[0] = v.Name;
        out.Add(std::move(base));
        WriteTypeChain(v, target, depth + 1);
      } else {
        auto base = NewRecord(rkTypeBase);
        base->Ints[1] = target ? target->TypeId : rtEnum;
        base->Ints[2] = PositionToRecord(v.Position);
        base->Strs[0] = v.Name;
        out.Add(std::move(base));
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

  auto rec = NewRecord(kind);
  rec->Ints[1] = compiler_.UnitSymbols().RecordTypeCodeOf(t);
  rec->Ints[2] = PositionToRecord(v.Position);
  rec->Ints[3] = v.Owner ? v.Owner->Index : -1;
  rec->Ints[4] = RecordScopeCode(v);
  rec->Ints[5] = 0;
  if (kind == rkConstant) {
    if (t && t->Kind == tkArray)
      rec->Ints[6] = compiler_.TypeSize(InnermostType(t)) * v.ElementCount();
    else
      rec->Ints[6] = compiler_.TypeSize(t);
  } else {
    rec->Ints[6] = v.Address;
  }
  rec->Strs[0] = isPrivate ? v.AsmName : v.Name;
  rec->Strs[1] = platform::ExtractFileName(v.FileName);
  rec->Strs[2] = v.AsmName;
  rec->Strs[3] = v.Scope == vsParameter ? std::to_string(v.ParamIndex) : "0";
  rec->Strs[4] = v.Volatile ? "VLTL" : "";
  rec->Strs[5] = (v.Scope == vsParameter && v.PassMode == 1) ? "0" : "1";
  rec->Strs[6] = isPrivate ? v.Name : "";
  out.Add(std::move(rec));
  if (structured) WriteTypeChain(v, t, 0);
  if (kind == rkConstant) WriteConstData(v);
}

void TUnitWriter::WalkCallGraph(TFunction* f, std::set<TFunction*>& visited,
                                std::vector<std::unique_ptr<TULBStructure>>& edges) {
  if (!f || !visited.insert(f).second) return;
  auto edge = [&](TFunction* callee) {
    auto rec = NewRecord(rkCallEdge);
    const int code = compiler_.UnitSymbols().RecordTypeCodeOf(f->ResultType);
    rec->Ints[1] = (f->ResultType && f->ResultType->Kind != tkSimple) ? 0 : code;
    rec->Ints[2] = PositionToRecord(f->Position);
    rec->Ints[6] = callee ? 0 : f->OrgAddress;
    rec->Strs[0] = f->Name;
    rec->Strs[1] = platform::ExtractFileName(f->FileName);
    rec->Strs[2] = callee ? callee->Name : "nil";
    rec->Strs[3] = callee ? platform::ExtractFileName(callee->FileName) : "";
    edges.push_back(std::move(rec));
  };
  if (f->Callees.empty()) {
    edge(nullptr);
    return;
  }
  // Copy: the walk must not be disturbed by anything that adds callees meanwhile.
  const std::vector<TFunction*> callees = f->Callees;
  for (TFunction* callee : callees) {
    if (!callee) continue;
    if (platform::SameText(callee->UnitName, f->UnitName)) WalkCallGraph(callee, visited, edges);
    edge(callee);
  }
}
