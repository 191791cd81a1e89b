// The uses clause (a rule of TPascalCompiler) and the uses processing (TUnitUses): making the
// symbols of every used unit available (import of a fresh compiled-unit file, or
// recompilation of a stale unit by a nested compiler), and the import that turns the records
// of a ".ulb" back into routines, variables and types of the symbol table.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "DosDateTime.h"
#include "ReadFile.h"
#include "NumberText.h"
#include "Paths.h"
#include "UlbRecords.h"
#include "UnitHeader.h"
#include "RealBytes.h"
#include "RegisterVariables.h"
#include "UnitCache.h"
#include "UnitFreshness.h"
#include "UnitUses.h"
#include "unPascalCompilerAVR.h"
#include "SymbolUtils.h"
#include "unPascalParser.h"
#include "unProcessor.h"
#include "unULBFile.h"

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return platform::SameText(s, name); });
}

void AddUnique(std::vector<std::string>& list, const std::string& name) {
  if (!Contains(list, name)) list.push_back(name);
}

void RemoveName(std::vector<std::string>& list, const std::string& name) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const std::string& s) { return platform::SameText(s, name); }),
             list.end());
}

// "%.7e" without the process locale.
std::string ScientificText(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 7);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.0000000e+00");
}

// Chains of a hostile file could nest without end; deeper ones than the compiler writes are
// refused.
constexpr int kMaxImportChainDepth = kMaxTypeDepth;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The uses clause

int TPascalCompiler::ParseUsesClause() {
  if (!NextIs("uses")) return 0;
  int result = 0;
  UsedUnits.clear();
  Advance();
  while (!NextIs(";") && !AtEnd()) {
    Advance();
    if (Cur().Kind != tokIdentifier) {
      Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
      result = 1;
    } else if (platform::SameText(Cur().Text, UnitName)) {
      Error(ecRecursiveUses, CurPosition());
      result = 1;
      break;
    } else {
      const std::string name = Cur().LowerText;
      UsedUnits.push_back(name);
      if (Processor) AddUnique(Processor->LinkFiles, name);
    }
    if (NextIs(",")) Advance();
  }
  Advance();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Uses processing

int TPascalCompiler::ProcessUses() {
  if (uses_->Process(UsedUnits, UnitName) != 0) return 1;
  // Every used unit is there (compiled first where it had to be): this unit's own compile
  // begins, and the progress names it.
  const int errorsBefore = Errors();
  NotifyUnitProgress();
  return Errors() != errorsBefore ? 1 : 0;  // cancelled
}

bool TPascalCompiler::CompileUsedUnit(const std::string& source, TUsesHistory& history) {
  TPascalCompiler nested(Settings());
  nested.uses_->History() = history;
  nested.SetFileName(source);
  std::string text;
  const bool read = platform::ReadRegularFile(source, text).Ok();
  nested.SetSource(text, 1);
  nested.Messages.SetCount(0);
  if (OnProgress) {
    bool ignored = false;
    OnProgress("Recompiling " + platform::ExtractFileName(source), 90, ignored, 100);
  }
  const int result = read ? nested.Compile(true) : 1;
  history = nested.uses_->History();
  return result == 0 && nested.Errors() == 0;
}

bool MustRecompile(const TRecompileQuestion& q) {
  // A file whose head cannot be read, or that is incomplete (saved after errors), is
  // stale whatever the project clock, 0 included.
  TUnitHeader head;
  bool stale = (q.BuildAll && !q.RecompiledAlready) || !q.ReadHead(head) ||
               (q.SourceStamp != -1 && q.SourceStamp != head.SourceDate) || q.UsesChanged(head);
  if (!stale && head.Clock != "zzz") {
    auto mhz = platform::TextToFloat(head.Clock);
    if (!mhz || *mhz != q.Clock) stale = true;
  }
  // A fresh unit that is not loaded yet is read whole for its import: one damaged between
  // its head and its end is compiled again, as a stale one.
  if (!stale && !q.Loaded() && !q.WholeFileReads()) stale = true;
  return stale;
}

TUnitUses::TUnitUses(const TCompilerSettings& settings, THost host) : settings_(settings), host_(std::move(host)) {}

int TUnitUses::Process(std::vector<std::string> used, const std::string& unitName) {
  // `used` is a copy: the loop is safe whatever a nested compile does with shared state.
  TProcessor* const processor = settings_.Processor;
  const auto& onProgress = settings_.OnProgress;
  const int total = static_cast<int>(used.size()) - 1;
  for (std::size_t i = 0; i < used.size(); ++i) {
    const std::string& u = used[i];
    const int position = static_cast<int>(i);
    if (onProgress) {
      bool abort = false;
      onProgress("Validating " + u, position, abort, total);
      if (abort) return 1;
    }
    // A unit that is being compiled further out would be compiled inside its own compile:
    // units that use each other.
    if (Contains(history_.CompileChain, u)) {
      host_.Error(ecRecursiveUses, {}, {});
      return 1;
    }

    std::string path = u;
    bool stale = false;
    bool libraryOnly = false;
    // The units the device step of this build compiled or loaded stay in the symbol table
    // and are never unloaded: compiling one of them again (a build-all asks for every unit)
    // would declare each of its routines a second time.
    const bool kept = processor && processor->HasUnit(u) && Contains(processor->KeptUnits, u);
    if (kept) {
      path = u;
    } else if (LocateFile(path, ".apas")) {
      // The head of the compiled file decides; a stale unit's old file is never read whole.
      const std::string ulb = CompiledUnitPath(path);
      TRecompileQuestion q;
      q.BuildAll = settings_.BuildAll;
      q.RecompiledAlready = Contains(history_.RecompiledUnits, u);
      q.SourceStamp = platform::FileAgeDos(path);
      q.Clock = settings_.Clock;
      q.ReadHead = [&](TUnitHeader& head) {
        std::string why;
        return ReadUnitHeader(ulb, head, why);
      };
      q.UsesChanged = [this](const TUnitHeader& head) { return UsesChanged(head); };
      q.Loaded = [&] { return processor && processor->HasUnit(u); };
      q.WholeFileReads = [&] {
        const auto whole = TULBFileCache::LoadShared(ulb);
        return whole && IsWholeUnitFile(*whole);
      };
      stale = MustRecompile(q);
    } else {
      path = u;
      if (LocateFile(path, ".ulb")) libraryOnly = true;
    }

    bool available = false;
    const int errorsBefore = host_.ErrorCount();
    if (!stale || libraryOnly) {
      const std::string ulb = libraryOnly ? path : CompiledUnitPath(path);
      // A unit that exists only compiled has no source whose date would tell that its file
      // was replaced since this session imported it: the file itself tells.
      if (libraryOnly && processor && processor->HasUnit(u)) {
        const auto stamp = processor->UnitFileStamps.find(u);
        if (stamp == processor->UnitFileStamps.end() || stamp->second != UnitFileStamp(ulb)) processor->DropUnit(u);
      }
      if (!processor || !processor->HasUnit(u)) {
        if (onProgress) {
          bool abort = false;
          onProgress("Loading " + u, position, abort, total);
        }
        available = ImportUnit(ulb) == 0;
      } else {
        available = true;
      }
    }
    AddUnique(processed_, u);
    if (processor) processor->AddUnit(u);

    if (stale || !available) {
      std::string source = platform::ChangeFileExt(path, ".apas");
      if (LocateFile(source, ".apas")) {
        if (processor) processor->UnloadForRecompile(source);
        TUsesHistory nested = history_;
        nested.CompileChain.push_back(unitName);
        const bool compiled = host_.CompileUnit(source, nested);
        history_.RecompiledUnits = nested.RecompiledUnits;
        AddUnique(history_.RecompiledUnits, u);
        if (compiled) {
          if (ImportUnit(CompiledUnitPath(source)) == 0) {
            available = true;
            host_.Hint(hcUnitRecompiled, platform::ExtractFileName(source));
            AddUnique(processed_, u);
            if (processor) processor->AddUnit(u);
          } else {
            available = false;
            host_.Error(ecUnitCompileFailed, platform::ExtractFileName(source), {});
          }
        } else {
          available = false;
          host_.Error(ecUnitCompileFailed, platform::ExtractFileName(source), {});
        }
      } else {
        available = false;
        RemoveName(processed_, u);
        if (processor) processor->RemoveUnit(u);
      }
    }
    if (!available) {
      // A unit whose compile failed has been reported already; "not found" would be a
      // second, wrong message about the same fault.
      if (host_.ErrorCount() == errorsBefore) host_.Error(ecFileNotFound, UnitNameFromPath(u), {});
      return 1;
    }
  }
  return 0;
}

bool TUnitUses::LocateFile(std::string& path, const std::string& extension) const {
  const std::string given = platform::ToNativeSeparators(path);
  // A bare name is never looked up in the process's current folder; a path (as found on the
  // search path earlier) is taken as it stands.
  bool found = given.find('/') != std::string::npos && platform::FileExists(given);
  const std::string name = platform::ChangeFileExt(platform::ExtractFileName(given), extension);
  for (const std::string& dir : settings_.SearchPaths) {
    if (dir.empty()) continue;
    const std::string folder = platform::ToNativeSeparators(dir);
    std::string candidate = extension == ".ulb" ? platform::FindCompiledUnit(folder, name)
                                                : platform::FindFileInFolder(folder, name);
    if (!candidate.empty()) {
      path = candidate;
      return true;
    }
  }
  if (found) path = given;
  return found;
}

// ---------------------------------------------------------------------------------------------
// Export fingerprints of used units

std::string TUnitUses::UsedUnitFingerprint(const std::string& unitName) const {
  std::string name = unitName;
  if (platform::ExtractFileExt(name).empty()) name += ".ulb";
  if (!LocateFile(name, ".ulb")) return {};
  TUnitHeader head;
  std::string why;
  return ReadUnitHeader(name, head, why) ? head.Fingerprint : std::string();
}

bool TUnitUses::UsesChanged(const TUnitHeader& head) const {
  for (const TUnitHeader::Use& use : head.Uses)
    if (use.Fingerprint != UsedUnitFingerprint(use.Name)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Import of a compiled-unit file

namespace {

// The state of one file's import.
struct ImportState {
  const TULBFile& file;
  TProcessor& processor;
  bool foreign = false;
  std::string lastUses;
  // Record types of this file by the identity the file gives them.
  std::map<int, TStructuredType*> recordTypes;
  // The variables and routines this file added to the symbol table so far.
  std::set<const void*> added;

  const TULBStructure* At(std::size_t i) const { return i < file.Count() ? &file[i] : nullptr; }
};

TStructuredType* SimpleTypeByCode(TProcessor& p, int code) {
  switch (code) {
    case rtByte: return p.FindType("byte");
    case rtShort: return p.FindType("short");
    case rtBoolean: return p.FindType("boolean");
    case rtWord: return p.FindType("word");
    case rtInteger: return p.FindType("integer");
    case rtLongint: return p.FindType("longint");
    case rtReal: return p.FindType("real");
    case rtChar: return p.FindType("char");
    case rtDword: return p.FindType("dword");
    case rtEnum: return p.FindType("byte");
    default: return nullptr;
  }
}

TStructuredType* RecordTypeById(ImportState& s, int id) {
  auto it = s.recordTypes.find(id);
  if (it != s.recordTypes.end()) return it->second;
  return s.processor.FindTypeById(id);
}

// A type of a chain: it keeps the name its step gives (what its text shows), but is listed
// under a name no source can write. Only a named-type record makes a name of the unit's
// known to its users; a chain that merely passes through a type of that name must not hide
// it.
TStructuredType* NewImportedType(ImportState& s, uint8_t kind, const std::string& name) {
  auto t = std::make_unique<TStructuredType>();
  const std::string key = "?" + std::to_string(s.processor.Types.Count());
  t->SetName(name.empty() ? key : name);
  t->Kind = kind;
  t->Named = false;
  t->Private = true;
  return s.processor.Types.Add(key, std::move(t));
}

// The type a type code stands for; reads the chain records that follow at `next` and leaves
// `next` after the last of them. Answers false for a chain that is cut short or too deep.
bool ReadImportedType(ImportState& s, int code, std::size_t& next, TVariable& v, TStructuredType*& type, int depth) {
  type = nullptr;
  if (depth > kMaxImportChainDepth) return false;
  // The step record at `next`, consumed.
  auto takeStep = [&]() -> const TULBStructure* {
    const TULBStructure* step = s.At(next);
    if (!step || step->Kind() != rkTypeStep) return nullptr;
    ++next;
    return step;
  };
  // The element or target type named by the record at `next` and the steps behind it.
  auto takeBase = [&](TStructuredType*& base) {
    const TULBStructure* r = s.At(next);
    if (!r) return false;
    ++next;
    return ReadImportedType(s, UlbTypeBase(*r).TypeCode(), next, v, base, depth + 1);
  };
  switch (code) {
    case rtByte: case rtShort: case rtBoolean: case rtWord: case rtInteger: case rtLongint: case rtReal:
    case rtChar: case rtDword: case rtEnum:
      type = SimpleTypeByCode(s.processor, code);
      return true;
    case rtStructured:
      return true;
    case rtPointer: {
      const TULBStructure* rec = takeStep();
      if (!rec) return false;
      const UlbTypeStep step(*rec);
      TStructuredType* p = NewImportedType(s, tkPointer, std::string(step.TypeName()));
      if (step.TargetKind() == 1) v.SetConstness(vcProgramMemory);
      if (!takeBase(p->BaseType)) return false;
      type = p;
      return true;
    }
    case rtRecord: {
      const TULBStructure* rec = takeStep();
      if (!rec) return false;
      type = RecordTypeById(s, UlbTypeStep(*rec).RecordTypeId());
      return true;
    }
    case rtArray: {
      const TULBStructure* rec = takeStep();
      if (!rec) return false;
      const UlbTypeStep step(*rec);
      TStructuredType* a = NewImportedType(s, tkArray, std::string(step.TypeName()));
      a->SetLowBound(step.LowBound());
      a->SetHighBound(step.HighBound());
      if (!takeBase(a->BaseType)) return false;
      type = a;
      return true;
    }
    default:
      type = s.processor.FindTypeById(code);
      return true;
  }
}

// A constant's raw bytes as the value of its simple type: the signed types keep their sign.
int64_t SignedByType(uint32_t raw, const TStructuredType* t) {
  if (t && t->Kind == tkSimple) {
    switch (t->TypeId) {
      case rtShort: return static_cast<int8_t>(raw & 0xFF);
      case rtInteger: return static_cast<int16_t>(raw & 0xFFFF);
      case rtLongint: return static_cast<int32_t>(raw);
      default: break;
    }
  }
  return raw;
}

// The value of a constant from its data records, which start at `next`.
void ReadConstantValue(ImportState& s, std::size_t next, TVariable& v) {
  const TStructuredType* t = v.VarType;
  if (t && t->Kind == tkArray) {
    // The element values, rebuilt from the data image.
    std::vector<uint8_t> image;
    for (const TULBStructure* rec = s.At(next); rec && rec->Kind() == rkConstData; rec = s.At(++next)) {
      const UlbConstData d(*rec);
      const int n = std::clamp(d.ByteCount(), 0, static_cast<int32_t>(d.kBytes));
      for (int k = 0; k < n; ++k) image.push_back(static_cast<uint8_t>(d.Byte(static_cast<std::size_t>(k))));
    }
    const TStructuredType* elem = InnermostType(t);
    const std::size_t size = static_cast<std::size_t>(std::clamp(TypeSize(elem), 1, 4));
    const bool real = elem && elem->Kind == tkSimple && elem->TypeId == rtReal && size == 4;
    v.ArrayValues.clear();
    for (std::size_t i = 0; i + size <= image.size(); i += size) {
      if (real) {
        const FloatBytes b{image[i], image[i + 1], image[i + 2], image[i + 3]};
        v.ArrayValues.push_back(SingleValue(b));
      } else {
        uint32_t n = 0;
        for (std::size_t k = 0; k < size; ++k) n |= static_cast<uint32_t>(image[i + k]) << (8 * k);
        v.ArrayValues.push_back(static_cast<double>(SignedByType(n, elem)));
      }
    }
    return;
  }
  const TULBStructure* rec = s.At(next);
  if (!rec || rec->Kind() != rkConstData) return;
  const UlbConstData d(*rec);
  if (t && t->Kind == tkSimple && t->TypeId == rtReal) {
    // Lowest address first; the record holds the byte with the sign first.
    const FloatBytes b{static_cast<uint8_t>(d.Byte(3)), static_cast<uint8_t>(d.Byte(2)),
                       static_cast<uint8_t>(d.Byte(1)), static_cast<uint8_t>(d.Byte(0))};
    v.Value = ScientificText(SingleValue(b));
    return;
  }
  const uint32_t raw = static_cast<uint32_t>(d.Byte(3) & 0xFF) << 24 | static_cast<uint32_t>(d.Byte(2) & 0xFF) << 16 |
                       static_cast<uint32_t>(d.Byte(1) & 0xFF) << 8 | static_cast<uint32_t>(d.Byte(0) & 0xFF);
  v.Value = std::to_string(SignedByType(raw, t));
}

// A variable from a 2001 or 2002 record (or a field's record) at `i`; `next` is left after its
// type chain. Null for a chain that is cut short.
std::unique_ptr<TVariable> MakeVariable(ImportState& s, std::size_t i, std::size_t& next) {
  const UlbSymbol r(s.file[i]);
  auto v = std::make_unique<TVariable>();
  v->SetConstness(vcVariable);
  v->Position = PositionFromRecord(r.Position());
  int scope = r.Scope();
  if (scope >= usFrameOrPrivate) {
    v->FrameOrPrivate = true;
    scope -= usFrameOrPrivate;
  }
  switch (scope) {
    case usLocal: v->SetScope(vsLocal); break;
    case usParameter: v->SetScope(vsParameter); break;
    case usOther: v->SetScope(vsAbsolute); break;
    default: v->SetScope(vsGlobal); break;
  }
  // By reference when the mark begins with "0" (a writer only ever writes "0" or "1").
  v->PassMode = r.PassMark().starts_with('0') ? 1 : 0;
  v->Address = r.Address();
  v->SetFileName(std::string(r.FileName()));
  v->Name = r.DisplayName();
  v->AsmName = r.AsmName();
  v->Volatile = r.Volatile();
  // A register variable keeps its declared name, a register's, as its assembler-level name;
  // no other global has such a name.
  v->IsRegister = v->Scope == vsGlobal && r.Kind() != rkConstant && v->AsmName == v->Name &&
                  RegisterVariableNumber(v->AsmName) >= 0;
  if (!r.ParamPosition().empty())
    if (auto n = platform::TextToInt(std::string(r.ParamPosition())))
      v->ParamIndex = static_cast<int>(std::clamp<int64_t>(*n, 0, INT32_MAX));
  v->OwnerIndex = r.Owner();
  next = i + 1;
  TStructuredType* type = nullptr;
  if (!ReadImportedType(s, r.TypeCode(), next, *v, type, 0)) return nullptr;
  v->SetType(type);
  if (r.Kind() == rkConstant) {
    v->SetConstness(type && type->Kind == tkArray ? vcProgramMemory : vcConstant);
    ReadConstantValue(s, next, *v);
  }
  return v;
}

// The result type of an imported routine: a type of the symbol table, which outlives the
// compiler that imports.
TStructuredType* RoutineResultType(TProcessor& p, int code) {
  switch (code) {
    case rtByte: return p.FindType("byte");
    case rtShort: return p.FindType("short");
    case rtBoolean: return p.FindType("boolean");
    case rtWord: case rtPointer: return p.FindType("word");
    case rtInteger: return p.FindType("integer");
    case rtLongint: return p.FindType("longint");
    case rtReal: return p.FindType("real");
    case rtChar: return p.FindType("char");
    default: return p.FindType("unknown");
  }
}

}  // namespace

int TUnitUses::ImportUnit(const std::string& path) {
  std::vector<std::string> importing;
  return ImportUnitFile(path, importing);
}

int TUnitUses::ImportUnitFile(const std::string& path, std::vector<std::string>& importing) {
  if (!settings_.Processor) return 0;
  if (!platform::FileExists(path)) return 1;
  const std::string unit = UnitNameFromPath(path);
  // Compiled files whose uses records lead back to a unit whose import is under way.
  if (Contains(importing, unit)) {
    host_.Error(ecRecursiveUses, {}, {});
    return 1;
  }
  std::string readError;
  const auto file = TULBFileCache::LoadShared(path, &readError);
  if (!file || !IsWholeUnitFile(*file)) {
    // A file changed, cut short, unreadable or left incomplete is never imported, not even in
    // part: its routines would link without their code or their ends, or with other code. A
    // source beside it makes it stale before it gets here, so this is a unit that only exists
    // compiled. A file without a check is refused too: what it holds cannot be told from
    // damage, and only its source could make it anew.
    std::vector<std::string>& reported = history_.DamagedUnitsReported;
    if (std::find(reported.begin(), reported.end(), path) == reported.end()) {
      reported.push_back(path);
      host_.Error(ecDamagedUnit, path, WhyNotWholeUnitFile(file.get(), readError));
    } else {
      host_.CountError();  // reported by an enclosing compile already
    }
    return 1;
  }
  importing.push_back(unit);
  struct PopOnExit {
    std::vector<std::string>& list;
    ~PopOnExit() { list.pop_back(); }
  } pop{importing};
  const int answer = ImportRecords(*file, path, importing);
  if (answer == 0) settings_.Processor->UnitFileStamps[unit] = UnitFileStamp(path);
  return answer;
}

namespace {

// The result variable a routine of a foreign (C) unit gets: its file names the result's type
// only by the routine's result code.
void AddForeignResult(TProcessor& p, TFunction* f, int resultType) {
  const char* typeName = "byte";
  switch (resultType) {
    case rtShort: typeName = "short"; break;
    case rtWord: typeName = "word"; break;
    case rtInteger: typeName = "integer"; break;
    case rtLongint: typeName = "longint"; break;
    case rtReal: typeName = "float"; break;
    case rtDword: typeName = "dword"; break;
    default: break;
  }
  auto res = std::make_unique<TVariable>();
  TVariable* v = res.get();
  v->SetScope(vsLocal);
  v->SetFileName(f->FileName);
  v->Owner = f;
  v->Name = "result";
  v->SetName("result");
  v->IsResult = true;
  v->SetType(p.FindType(typeName));
  p.Variables.Add(std::move(res));
  f->Variables.push_back(v);
  p.AddToIndex(v);
  f->SetResultType(v->VarType);
  f->SetResultVar(v);
}

void ImportRoutine(ImportState& s, const TULBStructure& r) {
  TProcessor& p = s.processor;
  const UlbRoutine routine(r);
  auto fn = std::make_unique<TFunction>();
  fn->SetFileName(std::string(routine.FileName()));
  fn->Position = PositionFromRecord(routine.Position());
  fn->SetName(std::string(routine.Name()));
  fn->SetAsmName(std::string(routine.AsmName()));
  fn->SetResultType(RoutineResultType(p, routine.ResultType()));
  fn->Index = routine.Index();
  fn->SetOrg(routine.Org());
  TFunction* f = p.Routines.Add(std::move(fn));
  s.added.insert(f);
  p.RoutineRegisters[f->AsmName] = static_cast<uint32_t>(routine.FrameExtent()) & kLowRegisters;
  if (!s.foreign) return;
  for (const auto& e : s.file.Records()) {
    if (e->Kind() != rkCallEdge) continue;
    const UlbCallEdge edge(*e);
    if (edge.Caller() == f->Name) {
      f->SetFileName(std::string(edge.CallerFile()));
      break;
    }
  }
  if (routine.ResultType() != rtNoType) {
    AddForeignResult(p, f, routine.ResultType());
    s.added.insert(f->ResultVar);
  }
}

// The routine a symbol of the file belongs to: by its index within its own file (any file
// of a foreign unit), else within the unit named by the last uses record, else, for index
// -1, the unit's main routine. Null when none is loaded.
TFunction* SymbolOwner(const ImportState& s, int32_t ownerIndex, const std::string& symbolFile) {
  TProcessor& p = s.processor;
  const std::string fileName = platform::ExtractFileName(symbolFile);
  for (std::size_t k = p.Routines.Count(); k-- > 0;) {
    TFunction* f = p.Routines[k];
    if (f->Index != ownerIndex) continue;
    if (s.foreign || platform::SameText(platform::ExtractFileName(f->FileName), fileName)) return f;
  }
  if (!s.lastUses.empty())
    for (std::size_t k = p.Routines.Count(); k-- > 0;) {
      TFunction* f = p.Routines[k];
      const std::string fn = platform::ExtractFileName(f->FileName);
      if (f->Index == ownerIndex && fn.size() > s.lastUses.size() &&
          platform::SameText(fn.substr(0, s.lastUses.size() + 1), s.lastUses + "."))
        return f;
    }
  if (ownerIndex == -1) {
    const std::string mainName = UnitNameFromPath(symbolFile) + "_main";
    for (std::size_t k = p.Routines.Count(); k-- > 0;)
      if (platform::SameText(p.Routines[k]->Name, mainName)) return p.Routines[k];
  }
  return nullptr;
}

// A variable or constant record and the records that describe its type; false when they are
// damaged.
bool ImportSymbol(ImportState& s, std::size_t i) {
  TProcessor& p = s.processor;
  const int32_t ownerIndex = UlbSymbol(s.file[i]).Owner();
  std::size_t next = i + 1;
  std::unique_ptr<TVariable> v = MakeVariable(s, i, next);
  if (!v) return false;
  TFunction* owner = SymbolOwner(s, ownerIndex, v->FileName);
  if (!owner) return true;  // a variable without its routine is dropped
  if (v->Name.empty()) v->Name = "result";
  v->Owner = owner;
  TVariable* added = p.Variables.Add(std::move(v));
  s.added.insert(added);
  owner->Variables.push_back(added);
  p.AddToIndex(added);
  if (platform::SameText(added->Name, "result") && owner->ResultType && !(s.foreign && owner->ResultVar)) {
    added->IsResult = true;
    owner->SetResultVar(added);
  }
  return true;
}

// Every record type of the file, made before any field or variable is read: a field may
// be of a record type the file lists later (a record declared inline in another comes after
// it), and two types may point to each other.
void DeclareRecordTypes(ImportState& s, const std::string& path) {
  for (std::size_t i = 0; i < s.file.Count(); ++i) {
    if (s.file[i].Kind() != rkRecordType) continue;
    const UlbRecordType rt(s.file[i]);
    if (s.recordTypes.count(rt.TypeId())) continue;  // a damaged file naming one twice
    const std::string typeName(rt.Name());
    auto type = std::make_unique<TStructuredType>();
    type->SetFileName(path);
    type->SetName(typeName);
    type->Kind = tkRecord;
    type->TypeId = rt.TypeId();
    type->Private = rt.Private() == 1;
    type->Named = !type->Private;
    TStructuredType* added = s.processor.Types.Add(typeName, std::move(type));
    s.recordTypes[added->TypeId] = added;
  }
}

// True when a record type of the file holds itself by value, through its fields and their
// arrays (a pointer ends the walk), or nests records deeper than any source could: no
// compiler writes that, and measuring such a type would never end, so the file counts as
// damaged.
bool RecordTypesContainThemselves(const ImportState& s) {
  constexpr int kMaxDepth = 256;
  enum class Mark { Unseen, Open, Done };
  std::map<const TStructuredType*, Mark> marks;
  const auto holds = [&](const auto& self, const TStructuredType* t, int depth) -> bool {
    for (int steps = 0; t && t->Kind == tkArray; ++steps) {
      if (steps > kMaxDepth) return true;
      t = t->BaseType;
    }
    if (!t || t->Kind != tkRecord) return false;
    if (depth > kMaxDepth) return true;
    Mark& m = marks[t];
    if (m == Mark::Open) return true;
    if (m == Mark::Done) return false;
    m = Mark::Open;
    for (const auto& f : t->Fields)
      if (self(self, f->VarType, depth + 1)) return true;
    marks[t] = Mark::Done;
    return false;
  };
  for (const auto& [id, t] : s.recordTypes)
    if (holds(holds, t, 0)) return true;
  return false;
}

// The fields of a record type, which follow its record; i moves to the last record read.
// False when the fields are damaged.
bool ImportRecordType(ImportState& s, std::size_t& i) {
  const UlbRecordType rt(s.file[i]);
  TStructuredType* t = s.recordTypes.at(rt.TypeId());
  if (t->Fields.Count() != 0) return false;  // a second list for one type: a damaged file
  const int64_t fields = std::max(rt.FieldCount(), 0);
  std::size_t k = i + 1;
  for (int64_t n = 0; n < fields; ++n) {
    const TULBStructure* marker = s.At(k);
    if (!marker || marker->Kind() != rkRecordField || !s.At(k + 1)) return false;
    std::size_t next = k + 2;
    std::unique_ptr<TVariable> field = MakeVariable(s, k + 1, next);
    if (!field) return false;
    t->Fields.Add(std::move(field));
    k = next;
  }
  i = k - 1;
  return true;
}

// A pointer, array or alias type the file declares by name, and the chain behind it: the name
// is given to the type the chain makes, or, for a type that exists already (a simple type, a
// record type), made another name of it. False when the chain is damaged.
bool ImportNamedType(ImportState& s, std::size_t& i) {
  const UlbNamedType named(s.file[i]);
  const std::string name(named.Name());
  if (name.empty()) return false;
  TProcessor& p = s.processor;
  const std::size_t before = p.Types.Count();
  TVariable shape;  // a pointer chain may mark its variable as one into program memory
  std::size_t next = i + 1;
  TStructuredType* type = nullptr;
  if (!ReadImportedType(s, named.TypeCode(), next, shape, type, 0) || !type) return false;
  i = next - 1;
  // The chain's own first type (an array or a pointer made for it) takes the name.
  for (std::size_t k = before; k < p.Types.Count(); ++k)
    if (p.Types.TypeAt(k) == type) {
      p.Types.Rename(k, name);
      type->SetName(name);
      type->Named = true;
      type->Private = false;
      type->Position = PositionFromRecord(named.Position());
      return true;
    }
  p.AddTypeAlias(name, type);
  return true;
}

}  // namespace

// A uses record: the used unit must be the version this file was compiled against, and is
// imported (when not loaded yet) before the rest of this file. 0 when it is in place.
int TUnitUses::ImportUsedUnit(const TULBStructure& r, bool hasSource, std::string& lastUses,
                              std::vector<std::string>& importing) {
  TProcessor& p = *settings_.Processor;
  const UlbUses use(r);
  const std::string used(use.UnitName());
  lastUses = used;
  // Compiled against another version of that unit: its calls and data may no longer
  // match, and the unit is compiled again (when it has a source to compile).
  if (hasSource && use.Fingerprint() != UsedUnitFingerprint(used)) return 1;
  if (p.HasUnit(used)) return 0;
  std::string name = used;
  if (platform::ExtractFileExt(name).empty()) name += ".ulb";
  if (!LocateFile(name, ".ulb") || IsUnitStale(SourcePathOfUlb(name))) return 1;
  const int answer = ImportUnitFile(name, importing);
  if (answer == 0) p.AddUnit(used);
  return answer;
}

int TUnitUses::ImportRecords(const TULBFile& file, const std::string& path, std::vector<std::string>& importing) {
  if (!settings_.Processor) return 0;
  ImportState s{file, *settings_.Processor, false, {}, {}};
  DeclareRecordTypes(s, path);
  const bool hasSource = platform::FileExists(SourcePathOfUlb(path));
  int answer = 0;
  for (std::size_t i = 0; i < file.Count() && answer == 0; ++i) {
    const TULBStructure& r = file[i];
    switch (r.Kind()) {
      case rkSourceName:
        s.foreign = platform::SameText(platform::ExtractFileExt(std::string(UlbSourceName(r).FileName())), ".c");
        break;
      case rkRoutine: ImportRoutine(s, r); break;
      case rkVariable:
      case rkConstant:
        if (!ImportSymbol(s, i)) answer = 1;
        break;
      case rkUses: answer = ImportUsedUnit(r, hasSource, s.lastUses, importing); break;
      case rkRecordType:
        if (!ImportRecordType(s, i)) answer = 1;
        break;
      case rkNamedType:
        if (!ImportNamedType(s, i)) answer = 1;
        break;
      default: break;
    }
  }
  if (answer == 0 && RecordTypesContainThemselves(s)) answer = 1;
  // A unit refused half-way leaves nothing of it behind: a later compile of this session
  // would otherwise find names of a unit that is not there.
  if (answer != 0) s.processor.DropSymbols(s.added);
  return answer;
}
