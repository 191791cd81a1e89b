#include "unAVRLinker.h"

#include "BackEnd.h"
#include "DebugTypeRecords.h"

#include <algorithm>
#include <bitset>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "NumberText.h"
#include "Paths.h"
#include "UlbRecords.h"
#include "UnitCache.h"
#include "unAVRCodeGen.h"
#include "unAVREncoders.h"
#include "unAVRLinkerFrames.h"
#include "unAVRLinkerOutput.h"
#include "unAVRLinkerRelax.h"
#include "InstructionUtils.h"
#include "unTextOutput.h"

using namespace linker_detail;

namespace linker_detail {

int RecordWords(const TULBStructure& r) {
  if (!IsInstruction(r.Kind())) return 0;
  const UlbInstruction in(r);
  const int n = in.Number();
  if (n == 0) return in.Word().empty() ? 0 : 1;
  return IsAvrInstruction(n) ? InstructionWords(n) : 1;
}

int ReaddressRecords(TULBFile& output, std::size_t first, int whenEmpty) {
  if (first >= output.Count()) return whenEmpty;
  int address = UlbCodeRecord(output[first]).Address();
  for (std::size_t i = first; i < output.Count(); ++i) {
    TULBStructure& r = output[i];
    UlbCodeRecord(r).SetAddress(address);
    address += RecordWords(r);
  }
  return address;
}

// The bare file name of a source without its extension ("Units/Lcd.apas" -> "Lcd").
std::string UnitBaseName(const std::string& fileName) {
  return platform::ChangeFileExt(platform::ExtractFileName(fileName), "");
}

}  // namespace linker_detail

namespace {

constexpr int kMaxCallLevels = 31;         // deepest call level the hardware stack budget allows
constexpr int64_t kRecursionDepth = 100;   // a call path this long can only be a cycle
constexpr int kMaxFrameBytes = 63;         // LDD/STD displacement and ADIW/SBIW immediate
constexpr int kWorkVariableBytes = 31;     // work variables below the first global
constexpr std::size_t kMaxCallTreeVisits = 1000000;
constexpr int kMaxTypeNesting = 32;
constexpr int kMaxObjectSize = 1 << 24;  // larger sizes in a library are garbage
constexpr int kContextSaveLine = 35;     // source line the context-save records carry
constexpr const char* kRampzOperand = "$3B";  // RAMPZ by its I/O address, where a chip has it

// A path as a comparable key: the same file reached through different spellings of the same
// folders (symbolic links, "..", "\") gives the same key.
std::string PathKey(const std::string& path) {
  const std::filesystem::path p(platform::ToNativeSeparators(path));
  std::error_code ec;
  std::filesystem::path c = std::filesystem::weakly_canonical(p, ec);
  if (ec) c = p.lexically_normal();
  return c.string();
}

// The record type code of a simple type as the descriptor's numbering and size.
bool SimpleType(int recordCode, int& typeCode, int& size) {
  switch (recordCode) {
    case rtByte:
    case rtChar:
    case rtBoolean:  // a boolean occupies one byte like a byte
      typeCode = otByte, size = 1;
      return true;
    case rtShort: typeCode = otShort, size = 1; return true;
    case rtWord:
    case rtEnum: typeCode = otWord, size = 2; return true;
    case rtInteger: typeCode = otInteger, size = 2; return true;
    case rtLongint: typeCode = otLongint, size = 4; return true;
    case rtReal: typeCode = otReal, size = 4; return true;
    case rtDword: typeCode = otDword, size = 4; return true;
    case rtVoid: typeCode = otVoid, size = 0; return true;
    default: return false;
  }
}

int ClampSize(int64_t size) { return static_cast<int>(std::clamp<int64_t>(size, 0, kMaxObjectSize)); }

// The library of a source file name: the bare name with ".ulb".
std::string LibraryNameOf(const std::string& fileName) {
  return platform::ChangeFileExt(platform::ExtractFileName(fileName), ".ulb");
}

// A register operand as the encoders read it ("R16", "r24+1", "R$1F"); -1 for any other
// text. Reading it any other way would leave a register the encoded instruction writes out
// of an interrupt routine's save.
int RegisterNumber(std::string_view operand) {
  int n = -1;
  return ParseRegister(std::string(operand), n) == 0 ? n : -1;
}

// What an instruction record may change or needs saved in an interrupt, by the effects
// column of the instruction table: every register operand it names (both of a pair) and every
// register it writes besides, such as the implicit R1:R0 of the multiplications, R0 of
// LPM/ELPM without operands and the pointer pair a pre-decrement or post-increment steps.
// Indirect jumps and calls reach unknown code: they ask for every register.
void AddInstructionRegisters(const TULBStructure& r, std::bitset<32>& regs, bool& unknownCode) {
  const UlbInstruction in(r);
  const int family = InstructionFamily(in.Number());
  const AvrRegisterUse use = RegisterUseOf(family, in.Op1(), in.Op2(), RegisterNumber);
  regs |= std::bitset<32>(use.Operands | use.Writes);
  if (AvrInstructionOf(family).Effects & avr_effect::Ind) unknownCode = true;
}


// A cycle of calls that `start` or, failing that, one of `others` leads to: its routines in
// call order, the first of them repeated at the end; empty when there is none. Walked
// without recursion, since a hostile call graph may be as deep as it has routines.
std::vector<TLinkerIntermediateObj*> FindCallCycle(
    TLinkerIntermediateObj* start, const std::vector<TLinkerIntermediateObj*>& others,
    const std::function<TLinkerIntermediateObj*(const std::string&)>& find) {
  enum class Mark { OnPath, Done };
  std::unordered_map<TLinkerIntermediateObj*, Mark> marks;
  std::vector<std::pair<TLinkerIntermediateObj*, std::size_t>> path;  // routine, next callee
  std::vector<TLinkerIntermediateObj*> roots{start};
  roots.insert(roots.end(), others.begin(), others.end());
  for (TLinkerIntermediateObj* root : roots) {
    if (!root || marks.count(root)) continue;
    marks[root] = Mark::OnPath;
    path.emplace_back(root, 0);
    while (!path.empty()) {
      auto& [r, next] = path.back();
      if (next >= r->Callees.size()) {
        marks[r] = Mark::Done;
        path.pop_back();
        continue;
      }
      TLinkerIntermediateObj* callee = find(r->Callees[next++]);
      if (!callee) continue;
      const auto m = marks.find(callee);
      if (m == marks.end()) {
        marks[callee] = Mark::OnPath;
        path.emplace_back(callee, 0);
      } else if (m->second == Mark::OnPath) {
        std::vector<TLinkerIntermediateObj*> cycle;
        auto at = std::find_if(path.begin(), path.end(), [&](const auto& e) { return e.first == callee; });
        for (; at != path.end(); ++at) cycle.push_back(at->first);
        cycle.push_back(callee);
        return cycle;
      }
    }
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Name lists

void TAVRLinker::NamedList::Add(const std::string& name, TLinkerIntermediateObj* obj) {
  first.emplace(platform::LowerCase(name), items.size());
  items.emplace_back(name, obj);
}

TLinkerIntermediateObj* TAVRLinker::NamedList::Find(const std::string& name) const {
  const auto it = first.find(platform::LowerCase(name));
  return it == first.end() ? nullptr : items[it->second].second;
}

void TAVRLinker::NamedList::Clear() {
  items.clear();
  first.clear();
}

bool TAVRLinker::NameSet::Add(const std::string& name) {
  if (!lower.insert(platform::LowerCase(name)).second) return false;
  names.push_back(name);
  return true;
}

bool TAVRLinker::NameSet::Contains(const std::string& name) const { return lower.count(platform::LowerCase(name)) != 0; }

void TAVRLinker::NameSet::Clear() {
  names.clear();
  lower.clear();
}

// ---------------------------------------------------------------------------------------
// Object, messages, progress

TAVRLinker::TAVRLinker() : output_(std::make_unique<TULBFile>()) {}

TAVRLinker::~TAVRLinker() = default;

void TAVRLinker::Clear() {
  usedGlobals_.Clear();
  usedConstants_.Clear();
  callOrder_.clear();
  globals_.Clear();
  routines_.Clear();
  objects_.clear();
  sourceFiles_.clear();
}

void TAVRLinker::ReportLinkError(int index, int /*ignored*/, const std::string& fileName, const std::string& arg1,
                                 const std::string& arg2, TSourcePos position) {
  reporter_.OnError = OnMessage;
  reporter_.FileName = fileName;
  reporter_.Error(TMessageTable::Linker, index, position, arg1, arg2);
}

bool TAVRLinker::Progress(const std::string& text, int position, int total) {
  if (!OnProgress) return true;
  bool abort = false;
  try {
    OnProgress(text, position, abort, total);
  } catch (...) {
    // A failing progress window must not end the link.
  }
  if (abort) abortRequested_ = true;
  return !abort;
}

std::string TAVRLinker::ProjectName() const {
  if (!Project) return {};
  if (!Project->ProjectName.empty()) return Project->ProjectName;
  return UnitBaseName(Project->ProjectFile);
}

std::string TAVRLinker::DbgPath() const { return Project ? Project->DbgFile : std::string(); }

std::string TAVRLinker::CallerTablePath() const {
  if (!Project) return {};
  return Project->ProjectDir + ProjectName() + "_callertable.txt";
}

std::vector<std::string> TAVRLinker::Libraries() const {
  std::vector<std::string> paths;
  for (const LibraryEntry& e : libraries_) paths.push_back(e.Path);
  return paths;
}

TLinkerIntermediateObj* TAVRLinker::FindRoutine(const std::string& name) const { return routines_.Find(name); }

TLinkerIntermediateObj* TAVRLinker::FindGlobal(const std::string& name) const { return globals_.Find(name); }

TLinkerIntermediateObj* TAVRLinker::FindConstant(const std::string& asmName) const {
  for (const auto& [name, g] : globals_.items)
    if (g->StorageClass == scConstData && platform::SameText(g->Name, asmName)) return g;
  for (const TLinkerIntermediateObj* r : callOrder_) {
    for (TLinkerIntermediateObj* p : r->ParamList)
      if (p->StorageClass == scConstData && platform::SameText(p->Name, asmName)) return p;
    for (TLinkerIntermediateObj* l : r->LocalList)
      if (l->StorageClass == scConstData && platform::SameText(l->Name, asmName)) return l;
  }
  return nullptr;
}

TLinkerIntermediateObj* TAVRLinker::NewObject() {
  objects_.push_back(std::make_unique<TLinkerIntermediateObj>());
  return objects_.back().get();
}

// ---------------------------------------------------------------------------------------
// Link

void TAVRLinker::Link(const std::vector<std::string>& libraries) {
  reached_.clear();
  try {
    LinkSteps(libraries);
  } catch (...) {
    // An internal fault: reported once, with the routine or file the link had reached; what
    // was linked so far is dropped, so nothing half-linked goes on to the next stages.
    const std::string where = reached_.empty() ? std::string() : " (at " + reached_ + ")";
    ReportLinkError(lmLinkerError, 0, "", "Internal error:", InternalFaultText() + where);
    output_ = std::make_unique<TULBFile>();
    cache_.clear();
    indexes_.clear();
    lookups_.clear();
  }
}

void TAVRLinker::LinkSteps(const std::vector<std::string>& libraries) {
  reporter_.ErrorCount = 0;
  sphUsed_ = false;
  abortRequested_ = false;
  interruptRoutinesPresent_ = false;
  vectorLimit_ = IntVectorsSize;
  vectorTargets_.assign(static_cast<std::size_t>(std::max(vectorLimit_, 0)), std::string());
  output_ = std::make_unique<TULBFile>();
  usedGlobals_.Clear();
  usedConstants_.Clear();
  callOrder_.clear();
  cache_.clear();
  indexes_.clear();
  lookups_.clear();
  pathKeys_.clear();
  compiledUnits_.clear();
  libraries_.clear();
  globalsEnd_ = 0;
  codeSize_ = 0;
  nextAddress_ = std::max(vectorLimit_, 0);

  static const TProjectInfo kNoProject;
  if (!Project) Project = &kNoProject;

  // The reset vector and every interrupt vector need their words below the code.
  const int vectorWords = (CoreVersion == 4 || CoreVersion == 5) ? 2 : 1;
  if (vectorLimit_ < vectorWords) {
    ReportLinkError(lmLinkerError, 0, "", "Bad interrupt vector table size ", std::to_string(IntVectorsSize));
    return;
  }

  for (const std::string& p : libraries)
    if (LibraryIndexOf(p) < 0) libraries_.push_back({p, KeyOf(p)});
  const std::size_t callerCount = libraries_.size();

  // The device's own library, from the program folder's Defs (or, for a read-only program
  // folder, from the user's cache, where its units are compiled).
  const std::string defsName = "Defs/" + Project->DeviceName + ".ulb";
  const std::string defsFolder = platform::IncludeTrailingSeparator(Project->AppDir) + "Defs/";
  std::string devicePath;
  if (platform::CompiledUnitFolder(defsFolder) != defsFolder)
    devicePath = platform::FindCompiledUnit(defsFolder, Project->DeviceName + ".ulb");
  if (devicePath.empty()) devicePath = platform::FindFileInFolder(Project->AppDir, defsName);
  if (devicePath.empty()) devicePath = platform::IncludeTrailingSeparator(Project->AppDir) + defsName;
  if (LibraryIndexOf(devicePath) < 0) {
    libraries_.push_back({devicePath, KeyOf(devicePath)});
    LoadLibrary(devicePath);
  }
  for (std::size_t i = 0; i < callerCount; ++i)
    if (!libraries_[i].Loaded) LoadLibrary(libraries_[i].Path);

  BuildCallTree();
  if (ErrorCount() == 0) PlaceRoutines();
  TAVRBranchRelaxer relaxer(*output_, FlashEnd, NoCall,
                            [this](const std::string& fileName, const std::string& text, const std::string& arg) {
                              ReportLinkError(lmLinkerError, 0, fileName, text, arg);
                            });
  if (ErrorCount() == 0 && relaxer.RelaxCalls() > 0) nextAddress_ = codeSize_ = ReaddressRecords(*output_, 0, nextAddress_);
  if (ErrorCount() == 0 && relaxer.RelaxJumps() > 0) nextAddress_ = codeSize_ = ReaddressRecords(*output_, 0, nextAddress_);
  if (ErrorCount() == 0) {
    int codeEnd = nextAddress_;
    if (relaxer.EnsureBranchReach(codeEnd)) nextAddress_ = codeSize_ = codeEnd;
  }
  if (ErrorCount() == 0) RefreshRoutineRanges();
  if (ErrorCount() == 0) relaxer.CheckRom();
  if (ErrorCount() == 0) AllocateRam();
  if (ErrorCount() == 0) MakeAddressTables();
  TAVRLinkerOutput writer({.Output = *output_,
                           .CallOrder = callOrder_,
                           .UsedGlobals = usedGlobals_.names,
                           .SourceFiles = sourceFiles_,
                           .VectorTargets = vectorTargets_,
                           .FindRoutine = [this](const std::string& name) { return FindRoutine(name); },
                           .FindGlobal = [this](const std::string& name) { return FindGlobal(name); },
                           .Report = [this](const std::string& fileName, const std::string& text,
                                            const std::string& arg) { ReportLinkError(lmLinkerError, 0, fileName, text, arg); },
                           .MainUnit = Project->MainUnit,
                           .CoreVersion = CoreVersion,
                           .FlashEnd = FlashEnd,
                           .RamEnd = RamEnd,
                           .RamTop = RamTop,
                           .GlobalsEnd = globalsEnd_,
                           .CodeSize = codeSize_,
                           .SphUsed = sphUsed_});
  if (ErrorCount() == 0) writer.WriteDebugVariables();
  if (ErrorCount() == 0) writer.WriteCallerTable(CallerTablePath());
  if (ErrorCount() == 0) writer.WriteVectorTable();
  if (ErrorCount() == 0) PlaceRomConstants();
  if (ErrorCount() == 0) writer.AddMemorySummary();
  if (ErrorCount() == 0 && SaveDbg) writer.SaveOutput(DbgPath());
  cache_.clear();
  indexes_.clear();
  lookups_.clear();
}

// ---------------------------------------------------------------------------------------
// Loading

const std::string& TAVRLinker::KeyOf(const std::string& path) {
  auto it = pathKeys_.find(path);
  if (it == pathKeys_.end()) it = pathKeys_.emplace(path, PathKey(path)).first;
  return it->second;
}

const std::string& TAVRLinker::CompiledUnitOf(const std::string& libraryName) {
  auto it = compiledUnits_.find(libraryName);
  if (it == compiledUnits_.end()) it = compiledUnits_.emplace(libraryName, Project->FindCompiledUnit(libraryName)).first;
  return it->second;
}

const TAVRLinker::RecordLookup& TAVRLinker::LookupOf(const TULBFile& lib) {
  auto [it, added] = lookups_.try_emplace(&lib);
  RecordLookup& l = it->second;
  if (added) {
    for (std::size_t i = 0; i < lib.Count(); ++i) {
      const TULBStructure& r = lib[i];
      if (r.Kind() == rkRoutineStart)
        l.routineStarts.try_emplace(platform::LowerCase(UlbRoutineStart(r).Name()), i);
      else if (r.Kind() == rkConstant)
        l.constants.try_emplace(platform::LowerCase(UlbSymbol(r).AsmName()), i);
      else if (r.Kind() == rkVariable)
        l.variables.try_emplace(platform::LowerCase(UlbSymbol(r).AsmName()), i);
    }
  }
  return l;
}

int TAVRLinker::LibraryIndexOf(const std::string& path) {
  const std::string& key = KeyOf(path);
  for (std::size_t i = 0; i < libraries_.size(); ++i)
    if (libraries_[i].Key == key) return static_cast<int>(i);
  return -1;
}

const TULBFile* TAVRLinker::ReadLibrary(const std::string& path) {
  const std::string& key = KeyOf(path);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second.get();
  auto lib = TULBFileCache::LoadShared(path);
  // Part of a unit never links, nor a unit that may not be what was compiled: a file cut
  // short, or one without a matching check of its contents, counts as corrupted.
  if (!lib || lib->ReadEnd() != TULBReadEnd::Terminated || lib->Check() != TULBCheck::Matched) return nullptr;
  const TULBFile* result = lib.get();
  cache_.emplace(key, std::move(lib));
  return result;
}

void TAVRLinker::LoadUsedLibrary(const std::string& fileName) {
  const std::string path = CompiledUnitOf(LibraryNameOf(fileName));
  if (path.empty() || !platform::FileExists(path) || LibraryIndexOf(path) >= 0) return;
  libraries_.push_back({path, KeyOf(path)});
  LoadLibrary(path);
}

std::string TAVRLinker::SourceFileName(const LoadContext& ctx, int index) const {
  if (ctx.sourceFiles.empty()) return {};
  if (index < 0) index = 0;
  return static_cast<std::size_t>(index) < ctx.sourceFiles.size() ? ctx.sourceFiles[static_cast<std::size_t>(index)]
                                                                    : std::string();
}

int TAVRLinker::LoadLibrary(std::string path) {
  reached_ = "file " + path;
  if (!platform::FileExists(path)) {
    ReportLinkError(lmLinkerError, 0, "", "Could not find file: ", path);
    return 0;
  }
  int entry = LibraryIndexOf(path);
  if (entry < 0) {
    libraries_.push_back({path, KeyOf(path)});
    entry = static_cast<int>(libraries_.size() - 1);
  }
  libraries_[static_cast<std::size_t>(entry)].Loaded = true;
  const TULBFile* lib = ReadLibrary(path);
  if (!lib) {
    ReportLinkError(lmLinkerError, 0, "", "Corrupted ulb file: ", path);
    return 1;
  }

  LoadContext ctx;
  ctx.lib = lib;
  libraries_[static_cast<std::size_t>(entry)].Offset = static_cast<int>(sourceFiles_.size());
  for (const auto& r : lib->Records())
    if (r->Kind() == rkSourceFile) {
      const std::string_view file = UlbSourceFile(*r).FileName();
      ctx.sourceFiles.emplace_back(file);
      sourceFiles_.emplace_back(file);
    }

  // Where each routine's symbols and each caller's edges stand.
  LibraryIndexes& ix = indexes_[lib];
  for (std::size_t i = 0; i < lib->Count(); ++i) {
    const TULBStructure& r = (*lib)[i];
    if (r.Kind() == rkLabel) break;
    const bool field = i > 0 && (*lib)[i - 1].Kind() == rkRecordField;
    if (!field && (r.Kind() == rkVariable || r.Kind() == rkConstant)) ix.symbolsByRoutine[UlbSymbol(r).Owner()].push_back(i);
  }
  for (std::size_t i = 0; i < lib->Count(); ++i)
    if ((*lib)[i].Kind() == rkCallEdge) ix.edgesByCaller[std::string(UlbCallEdge((*lib)[i]).Caller())].push_back(i);

  // Globals and used units.
  for (std::size_t i = 0; i < lib->Count(); ++i) {
    const TULBStructure& r = (*lib)[i];
    if (i > 0 && (*lib)[i - 1].Kind() == rkRecordField) continue;  // a field of a record type
    const bool global = UlbSymbol(r).IsGlobal();
    if ((r.Kind() == rkVariable || r.Kind() == rkConstant) && global) {
      const bool variable = r.Kind() == rkVariable;
      TLinkerIntermediateObj* g = variable ? ReadVariable(ctx, i) : ReadConstant(ctx, i);
      // The compiler's work variables ("?" names) may stand in several units.
      const bool shared = variable && !g->DisplayName.empty() && g->DisplayName[0] == '?';
      if (globals_.Find(g->DisplayName) && !shared) ReportLinkError(lmLinkerError, 0, g->FileName, "Redefined: ", g->DisplayName);
      globals_.Add(g->DisplayName, g);
    } else if (r.Kind() == rkUses) {
      LoadUsedLibrary(std::string(UlbUses(r).UnitName()));
    }
  }

  // Routines and the libraries their callees come from.
  for (std::size_t i = 0; i < lib->Count(); ++i) {
    if ((*lib)[i].Kind() != rkRoutine) continue;
    TLinkerIntermediateObj* routine = ReadRoutine(ctx, i, ix);
    routine->LibraryPath = path;
    if (routines_.Find(routine->DisplayName))
      ReportLinkError(lmLinkerError, 0, routine->FileName, "Redefined: ", routine->DisplayName);
    routines_.Add(routine->DisplayName, routine);
    ReadCallEdges(ctx, *routine, ix);
  }
  return 0;
}

TLinkerIntermediateObj* TAVRLinker::ReadVariable(LoadContext& ctx, std::size_t index) {
  const UlbSymbol r((*ctx.lib)[index]);
  TLinkerIntermediateObj* v = NewObject();
  v->DisplayName = r.DisplayName();
  v->Name = r.AsmName();
  v->FileName = !r.FileName().empty() ? std::string(r.FileName()) : SourceFileName(ctx, r.FileIndex());
  v->SourcePos = r.Position();
  v->Address = r.Address();
  v->StorageClass = scRamVariable;
  v->SourceLib = ctx.lib;
  v->SourceIndex = index;
  if (r.Kind() == rkVariable && r.ByReference()) {
    // A parameter passed by reference holds the address of its argument.
    v->TypeCode = otWord;
    v->Size = 2;
    v->ByReference = true;
    return v;
  }
  ReadTypeChain(ctx, index, r.TypeCode(), *v);
  return v;
}

TLinkerIntermediateObj* TAVRLinker::ReadConstant(LoadContext& ctx, std::size_t index) {
  const UlbSymbol r((*ctx.lib)[index]);
  TLinkerIntermediateObj* c = NewObject();
  c->DisplayName = r.DisplayName();
  c->Name = r.AsmName();
  c->FileName = !r.FileName().empty() ? std::string(r.FileName()) : SourceFileName(ctx, r.FileIndex());
  c->SourcePos = r.Position();
  c->Address = -1;
  c->StorageClass = scConstData;
  ReadTypeChain(ctx, index, r.TypeCode(), *c);
  const int code = r.TypeCode();
  if (code != rtRecord && code != rtStructured && code != rtArray) c->Size = ClampSize(r.ConstantSize());
  return c;
}

// Type code and size of a variable or constant record, from its type code and, for the
// structured codes, from the type-chain records behind it.
void TAVRLinker::ReadTypeChain(LoadContext& ctx, std::size_t index, int code, TLinkerIntermediateObj& obj) {
  const TULBFile& lib = *ctx.lib;
  int typeCode = otNone, size = 0;
  if (SimpleType(code, typeCode, size)) {
    obj.TypeCode = typeCode;
    obj.Size = size;
    return;
  }
  const std::optional<UlbTypeStep<const TULBStructure>> step =
      index + 1 < lib.Count() && lib[index + 1].Kind() == rkTypeStep
          ? std::optional(UlbTypeStep(lib[index + 1]))
          : std::nullopt;
  switch (code) {
    case rtPointer: {
      obj.TypeCode = otPointer;
      obj.IsPointer = 1;
      obj.Size = step ? ClampSize(step->Size()) : 2;
      // The target's code follows the pointer's step; a structured target's own step, which
      // holds its size, follows that code. A step right behind the pointer's is read the same way.
      if (step && index + 2 < lib.Count()) {
        const TULBStructure& target = lib[index + 2];
        const int targetCode = UlbTypeBase(target).TypeCode();
        const bool structured = targetCode == rtRecord || targetCode == rtStructured || targetCode == rtArray;
        int t = 0, s = 0;
        if (target.Kind() == rkTypeBase && SimpleType(targetCode, t, s))
          obj.PointeeSize = s;
        else if (target.Kind() == rkTypeBase && targetCode == rtPointer)
          obj.PointeeSize = 2;
        else if (target.Kind() == rkTypeBase && structured && index + 3 < lib.Count() &&
                 lib[index + 3].Kind() == rkTypeStep)
          obj.PointeeSize = ClampSize(UlbTypeStep(lib[index + 3]).Size());
        else if (target.Kind() == rkTypeStep)
          obj.PointeeSize = ClampSize(UlbTypeStep(target).Size());
      }
      return;
    }
    case rtRecord:
    case rtStructured:
      obj.TypeCode = code == rtRecord ? otRecord : otStructured;
      obj.Size = step ? ClampSize(step->Size()) : 0;
      if (step && code == rtRecord) obj.Child = ReadRecordType(ctx, step->RecordTypeId());
      return;
    case rtArray:
      obj.TypeCode = otArray;
      obj.IsArray = true;
      obj.Size = step ? ClampSize(step->Size()) : 0;
      if (step) obj.Dimensions = {step->Count()};
      return;
    default:
      obj.TypeCode = otNone;
      obj.Size = 0;
      return;
  }
}

// A record type of the library being read, once per library: its 5000 header and the field
// record behind each of its 6000 markers.
TLinkerIntermediateObj* TAVRLinker::ReadRecordType(LoadContext& ctx, int typeNumber) {
  if (auto it = ctx.recordTypes.find(typeNumber); it != ctx.recordTypes.end()) return it->second;
  if (ctx.recordTypes.size() >= static_cast<std::size_t>(kMaxTypeNesting) * 64) return nullptr;
  const TULBFile& lib = *ctx.lib;
  for (std::size_t i = 0; i < lib.Count(); ++i) {
    const UlbRecordType h(lib[i]);
    if (h.Kind() != rkRecordType || h.TypeId() != typeNumber) continue;
    TLinkerIntermediateObj* type = NewObject();
    type->DisplayName = h.Name();
    type->TypeCode = otRecord;
    ctx.recordTypes[typeNumber] = type;  // before the fields: a field may refer back to it
    std::size_t j = i + 1;
    for (int k = 0; k < h.FieldCount() && j < lib.Count(); ++k) {
      while (j < lib.Count() && lib[j].Kind() != rkRecordField) ++j;
      if (j + 1 >= lib.Count()) break;
      type->Fields.push_back(ReadVariable(ctx, j + 1));
      j += 2;
    }
    return type;
  }
  ctx.recordTypes[typeNumber] = nullptr;
  return nullptr;
}

TLinkerIntermediateObj* TAVRLinker::ReadRoutine(LoadContext& ctx, std::size_t index, const LibraryIndexes& ix) {
  const UlbRoutine r((*ctx.lib)[index]);
  TLinkerIntermediateObj* routine = NewObject();
  routine->DisplayName = r.Name();
  routine->Name = r.AsmName();
  routine->SourcePos = r.Position();
  routine->RoutineIndex = r.Index();
  routine->FileName = SourceFileName(ctx, r.FileIndex());
  if (routine->FileName.empty()) routine->FileName = r.FileName();
  routine->TypeCode = otRoutine;
  routine->IsRoutine = true;
  routine->Address = r.Org();
  routine->StartAddress = r.Org();
  routine->Absolute = r.Org() > 0;

  std::vector<std::pair<int64_t, TLinkerIntermediateObj*>> params;
  if (auto it = ix.symbolsByRoutine.find(routine->RoutineIndex); it != ix.symbolsByRoutine.end()) {
    for (std::size_t j : it->second) {
      const UlbSymbol s((*ctx.lib)[j]);
      const int scope = s.Scope();
      if (s.Kind() == rkVariable && (scope == 0 || scope == 10)) {
        TLinkerIntermediateObj* v = ReadVariable(ctx, j);
        v->Owner = routine->DisplayName;
        routine->LocalList.push_back(v);
      } else if (s.Kind() == rkVariable && (scope == 1 || scope == 11)) {
        TLinkerIntermediateObj* p = ReadVariable(ctx, j);
        p->Owner = routine->DisplayName;
        params.emplace_back(platform::TextToInt(std::string(s.ParamPosition())).value_or(INT64_MAX), p);
      } else if (s.Kind() == rkConstant && (scope == 0 || scope == 10)) {
        TLinkerIntermediateObj* c = ReadConstant(ctx, j);
        c->Owner = routine->DisplayName;
        routine->LocalList.push_back(c);
      }
    }
  }
  // Parameters by their position, whatever order their records stand in.
  std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& p : params) routine->ParamList.push_back(p.second);
  return routine;
}

void TAVRLinker::ReadCallEdges(LoadContext& ctx, TLinkerIntermediateObj& routine, const LibraryIndexes& ix) {
  const auto it = ix.edgesByCaller.find(routine.DisplayName);
  if (it == ix.edgesByCaller.end()) return;
  const std::string ownFile = platform::ExtractFileName(routine.FileName);
  for (std::size_t j : it->second) {
    const UlbCallEdge e((*ctx.lib)[j]);
    if (!e.HasCallee()) break;
    routine.Callees.emplace_back(e.Callee());
    const std::string calleeFile(e.CalleeFile());
    if (!platform::SameText(platform::ExtractFileName(calleeFile), ownFile)) LoadUsedLibrary(calleeFile);
  }
}

// ---------------------------------------------------------------------------------------
// Call tree

bool TAVRLinker::IsInterruptRoutine(const TLinkerIntermediateObj& r) const {
  return r.Address > 0 && r.Address < vectorLimit_;
}

void TAVRLinker::BuildCallTree() {
  callOrder_.clear();
  TLinkerIntermediateObj* main = FindRoutine("main");
  if (!main) {
    ReportLinkError(lmLinkerError, 0, "", "Function main not defined", "");
    return;
  }
  main->CallDepth = 0;
  callOrder_.push_back(main);
  std::set<TLinkerIntermediateObj*> pending{main};
  const bool walked = WalkCallTree(pending);

  // Interrupt routines stand first, each inserted at the front.
  std::vector<TLinkerIntermediateObj*> interrupts;
  for (const auto& [name, r] : routines_.items)
    if (IsInterruptRoutine(*r) && std::find(interrupts.begin(), interrupts.end(), r) == interrupts.end())
      interrupts.push_back(r);
  for (TLinkerIntermediateObj* r : interrupts) {
    callOrder_.erase(std::remove(callOrder_.begin(), callOrder_.end(), r), callOrder_.end());
    r->CallDepth = 0;
    callOrder_.insert(callOrder_.begin(), r);
  }
  interruptRoutinesPresent_ = !interrupts.empty();
  // What the interrupt routines call is placed too, after its callers.
  if (walked && !interrupts.empty()) {
    pending = std::set<TLinkerIntermediateObj*>(interrupts.begin(), interrupts.end());
    WalkCallTree(pending);
  }

  int64_t deepest = 0;
  for (const TLinkerIntermediateObj* r : callOrder_) deepest = std::max(deepest, r->CallDepth);
  if (interruptRoutinesPresent_) ++deepest;
  if (deepest > kMaxCallLevels) ReportLinkError(lmLinkerError, 0, "", "Call stack overflow", "");
}

// A call path grew past any real depth at `reached`: names the routines of a cycle, from the
// one first declared, and points at that one's declaration.
void TAVRLinker::ReportRecursion(TLinkerIntermediateObj* reached) {
  std::vector<TLinkerIntermediateObj*> cycle =
      FindCallCycle(reached, callOrder_, [this](const std::string& name) { return FindRoutine(name); });
  if (cycle.empty()) {
    ReportLinkError(lmLinkerError, 0, reached->FileName, "Recursion or cross-calling of ", reached->DisplayName,
                    reached->SourcePos > 0 ? PositionFromRecord(reached->SourcePos) : 0);
    return;
  }
  cycle.pop_back();
  // Start the cycle at a routine of its own choosing, not the walk's: the one declared
  // first in its file, so that the message does not depend on the order of the units.
  const auto first = std::min_element(cycle.begin(), cycle.end(), [](const auto* a, const auto* b) {
    return std::tie(a->FileName, a->SourcePos, a->DisplayName) < std::tie(b->FileName, b->SourcePos, b->DisplayName);
  });
  std::rotate(cycle.begin(), first, cycle.end());
  std::string chain;
  for (const TLinkerIntermediateObj* r : cycle) chain += r->DisplayName + " -> ";
  chain += cycle.front()->DisplayName;
  const TLinkerIntermediateObj* head = cycle.front();
  ReportLinkError(lmLinkerError, 0, head->FileName, "Recursion or cross-calling of ",
                  head->DisplayName + " (" + chain + ")", head->SourcePos > 0 ? PositionFromRecord(head->SourcePos) : 0);
}

// Visits the entries of the call order that wait for a visit, in order; an entry that a visit
// moves to the end waits again. False after the first error.
bool TAVRLinker::WalkCallTree(std::set<TLinkerIntermediateObj*>& pending) {
  std::size_t visits = 0;
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(callOrder_.size()); ++i) {
    TLinkerIntermediateObj* r = callOrder_[static_cast<std::size_t>(i)];
    if (pending.erase(r) == 0) continue;
    if (++visits > kMaxCallTreeVisits) {
      ReportRecursion(r);
      return false;
    }
    if (!VisitCallees(r, i, pending)) return false;
  }
  return true;
}

// Moves every callee of `routine` behind it, at a depth one deeper than the routine's (or
// its own, when deeper). `position`, the visited entry's place, follows it when an entry at
// or before it moves away, so that the walk goes on with the entry after it.
bool TAVRLinker::VisitCallees(TLinkerIntermediateObj* routine, std::ptrdiff_t& position,
                              std::set<TLinkerIntermediateObj*>& pending) {
  for (const std::string& calleeName : routine->Callees) {
    TLinkerIntermediateObj* callee = FindRoutine(calleeName);
    if (!callee) {
      ReportLinkError(lmLinkerError, 0, "", "Routine " + calleeName, "not defined");
      return false;
    }
    int64_t depth = routine->CallDepth + 1;
    const auto it = std::find(callOrder_.begin(), callOrder_.end(), callee);
    if (it != callOrder_.end()) {
      const std::ptrdiff_t p = it - callOrder_.begin();
      depth = std::max(depth, callee->CallDepth);
      callOrder_.erase(it);
      if (p <= position) --position;
    }
    callee->CallDepth = depth;
    callOrder_.push_back(callee);
    pending.insert(callee);
    if (depth > kRecursionDepth) {
      ReportRecursion(callee);
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Placement

void TAVRLinker::PlaceRoutines() {
  nextAddress_ = vectorLimit_;
  codeSize_ = nextAddress_;
  auto sweep = [&](const std::function<bool(const TLinkerIntermediateObj&)>& select,
                   const std::function<void(TLinkerIntermediateObj&)>& place) {
    for (std::size_t k = callOrder_.size(); k-- > 0;) {
      if (abortRequested_ || ErrorCount() > 0) return;
      TLinkerIntermediateObj* r = callOrder_[k];
      if (select(*r)) place(*r);
    }
  };
  auto link = [&](TLinkerIntermediateObj& r) { LinkRoutine(r); };
  // Absolute routines beyond the vector table, one after another behind it.
  sweep([&](const TLinkerIntermediateObj& r) { return r.Absolute && r.Address >= vectorLimit_; }, link);
  // Interrupt routines, each with its context save.
  sweep([&](const TLinkerIntermediateObj& r) { return r.Absolute && IsInterruptRoutine(r); },
        [&](TLinkerIntermediateObj& r) {
          if (!CheckVectorAddress(r)) return;
          vectorTargets_[static_cast<std::size_t>(r.Address)] = UnitBaseName(r.FileName) + "_" + r.DisplayName;
          LinkRoutine(r);
          if (ErrorCount() > 0) return;
          const std::size_t startRecord = routineFirstRecord_ - 1;
          bool rampz = false;
          const std::vector<int> registers = CollectSavedRegisters(r, rampz);
          InsertContextSave(registers, rampz);
          ReaddressInterruptRoutine(r, startRecord);
        });
  sweep([](const TLinkerIntermediateObj& r) { return !r.Absolute && r.DisplayName == "main"; }, link);
  sweep([](const TLinkerIntermediateObj& r) { return !r.Absolute && r.DisplayName != "main"; }, link);
}

// An interrupt routine's vector must lie inside the table, start on a vector of its own and,
// with two-word JMP vectors, at an even word address.
bool TAVRLinker::CheckVectorAddress(const TLinkerIntermediateObj& r) {
  const int width = (CoreVersion == 4 || CoreVersion == 5) ? 2 : 1;
  const std::string where = "(" + platform::IntToHex(static_cast<uint32_t>(r.Address), 6) + ")";
  if ((width == 2 && r.Address % 2 != 0) || r.Address + width > vectorLimit_) {
    ReportLinkError(lmLinkerError, 0, r.FileName, "Bad interrupt vector address " + where, r.DisplayName);
    return false;
  }
  const std::string& holder = vectorTargets_[static_cast<std::size_t>(r.Address)];
  if (!holder.empty()) {
    ReportLinkError(lmLinkerError, 0, r.FileName, "Interrupt vector " + where + " already used by " + holder + ":",
                    r.DisplayName);
    return false;
  }
  return true;
}

std::string TAVRLinker::RoutineLibraryPath(const TLinkerIntermediateObj& routine) {
  return CompiledUnitOf(LibraryNameOf(routine.FileName));
}

void TAVRLinker::LinkRoutine(TLinkerIntermediateObj& routine) {
  reached_ = "routine " + routine.DisplayName;
  ProbeForFault(TBuildStage::Link);
  routine.StartAddress = nextAddress_;
  const std::string path = RoutineLibraryPath(routine);
  if (path.empty()) {
    ReportLinkError(lmLinkerError, 0, "", LibraryNameOf(routine.FileName) + " file", "not found");
    return;
  }
  const int entry = LibraryIndexOf(path);
  const int offset = entry >= 0 ? libraries_[static_cast<std::size_t>(entry)].Offset : 0;
  const TULBFile* lib = ReadLibrary(path);
  if (!lib) {
    ReportLinkError(lmLinkerError, 0, "", "Corrupted ulb file: ", path);
    return;
  }
  const RecordLookup& lookup = LookupOf(*lib);
  const auto found = lookup.routineStarts.find(platform::LowerCase(routine.DisplayName));
  const std::size_t start = found == lookup.routineStarts.end() ? lib->Count() : found->second;
  if (start == lib->Count()) {
    ReportLinkError(lmLinkerError, 0, "", "Routine not found: ", routine.DisplayName);
    return;
  }
  auto copy = [&](const TULBStructure& r) {
    auto c = std::make_unique<TULBStructure>();
    c->Assign(r);
    const UlbCodeRecord placed(*c);
    placed.SetAddress(nextAddress_);
    placed.SetFileIndex(UlbCodeRecord(r).FileIndex() + offset);
    output_->Add(std::move(c));
  };
  copy((*lib)[start]);
  routineFirstRecord_ = output_->Count();

  const int total = static_cast<int>(lib->Count());
  // The progress window hears of every 256th part of the library at most.
  const std::string progressText = "Linking routine " + routine.DisplayName;
  const std::size_t progressStep = std::max<std::size_t>(1, lib->Count() / 256);
  for (std::size_t i = start + 1; i < lib->Count(); ++i) {
    if ((i - start - 1) % progressStep == 0 && !Progress(progressText, static_cast<int>(i), total)) {
      ReportLinkError(lmLinkerError, 0, "", "user abort", "");
      return;
    }
    const TULBStructure& r = (*lib)[i];
    const int kind = r.Kind();
    if (kind == rkRoutineStart) break;  // the next routine: this one has no end record
    if (kind == rkRoutineEnd) {
      copy(r);
      break;
    }
    if (IsInstruction(kind) || kind == rkLabel || kind == rkSourceLine) {
      const int words = RecordWords(r);
      if (static_cast<int64_t>(nextAddress_) + words >= FlashEnd) {
        ReportLinkError(lmLinkerError, 0, ProjectName(), "Not enough ROM", "");
        return;
      }
      copy(r);
      nextAddress_ += words;
      codeSize_ = nextAddress_;
    } else if (kind == rkRefGlobal) {
      usedGlobals_.Add(std::string(UlbReference(r).DisplayName()));
    } else if (kind == rkRefConstant) {
      usedConstants_.Add(std::string(UlbReference(r).AsmName()));
    }
  }
  routineEndRecord_ = output_->Count();
  routine.EndAddress = nextAddress_;
}

// Gives every record from `first` on its word address, running on from that record's
// address; answers the address after the last word.
// ---------------------------------------------------------------------------------------
// Interrupt context save

// The registers an interrupt routine must save: those its own instructions use and those of
// every routine it reaches through calls, run-time routines included. Sorted as the names
// "R0".."R31" sort as text; never empty (SREG travels through the first of them).
std::vector<int> TAVRLinker::CollectSavedRegisters(const TLinkerIntermediateObj& routine, bool& rampz) {
  std::bitset<32> regs;
  bool unknownCode = false;
  std::vector<std::string> calls;
  rampz = false;
  auto scan = [&](const TULBStructure& r) {
    if (!IsInstruction(r.Kind())) return;
    AddInstructionRegisters(r, regs, unknownCode);
    if (ChangesRampz(r)) rampz = true;
    const UlbInstruction in(r);
    if (in.Number() == aiRCALL || in.Number() == aiCALL) calls.push_back(platform::Trim(in.Op1()));
  };
  for (std::size_t i = routineFirstRecord_; i < routineEndRecord_ && i < output_->Count(); ++i) scan((*output_)[i]);

  std::unordered_map<std::string, TLinkerIntermediateObj*> byAsmName;
  for (const auto& [name, r] : routines_.items) byAsmName.emplace(platform::LowerCase(r->Name), r);
  std::set<const TLinkerIntermediateObj*> seen{&routine};
  std::vector<TLinkerIntermediateObj*> work;
  auto reach = [&](const std::string& name) {
    TLinkerIntermediateObj* callee = FindRoutine(name);
    if (!callee) {
      const auto it = byAsmName.find(platform::LowerCase(name));
      if (it != byAsmName.end()) callee = it->second;
    }
    if (callee && seen.insert(callee).second) work.push_back(callee);
  };
  for (const std::string& c : routine.Callees) reach(c);
  for (const std::string& c : calls) reach(c);
  while (!work.empty()) {
    TLinkerIntermediateObj* callee = work.back();
    work.pop_back();
    calls.clear();
    const std::string path = RoutineLibraryPath(*callee);
    if (const TULBFile* lib = path.empty() ? nullptr : ReadLibrary(path)) {
      bool inside = false;
      for (const auto& rec : lib->Records()) {
        if (rec->Kind() == rkRoutineStart) {
          if (inside) break;
          inside = platform::SameText(std::string(UlbRoutineStart(*rec).Name()), callee->DisplayName);
        } else if (inside && rec->Kind() == rkRoutineEnd) {
          break;
        } else if (inside) {
          scan(*rec);
        }
      }
    }
    for (const std::string& c : callee->Callees) reach(c);
    for (const std::string& c : calls) reach(c);
  }

  if (unknownCode) {
    regs.set();
    rampz = rampz || HasRampz();
  }
  std::vector<int> result;
  for (int n = 0; n < 32; ++n)
    if (regs.test(static_cast<std::size_t>(n))) result.push_back(n);
  if (result.empty()) result.push_back(0);
  std::sort(result.begin(), result.end(), [](int a, int b) {
    return CompareTextNoCase("R" + std::to_string(a), "R" + std::to_string(b)) < 0;
  });
  return result;
}

// After the routine's label: CLI, PUSH of every saved register from the last to the first,
// then SREG through the first register. Before every return from the routine the reverse,
// ending with SEI: before its RETI, before an early return, and before the RET that ends an
// interrupt routine compiled in a unit (the SEI lets that RET return from the interrupt).
// A return that directly follows another return is never reached and gets no restore.
void TAVRLinker::InsertContextSave(const std::vector<int>& registers, bool rampz) {
  const std::size_t bodyStart = routineFirstRecord_;
  const int fileIndex = bodyStart > 0 ? UlbCodeRecord((*output_)[bodyStart - 1]).FileIndex() : 0;
  auto make = [&](int number, const std::string& a, const std::string& b) {
    return MakeUlbAsmInstruction(number, a, b, kContextSaveLine, fileIndex);
  };
  auto reg = [](int n) { return "R" + std::to_string(n); };
  const std::string first = reg(registers.front());
  const std::string sreg = StatusRegisterOperand();

  std::vector<std::unique_ptr<TULBStructure>> save;
  save.push_back(make(aiCLI, "", ""));
  for (auto it = registers.rbegin(); it != registers.rend(); ++it) save.push_back(make(aiPUSH, reg(*it), ""));
  save.push_back(make(aiIN, first, sreg));
  save.push_back(make(aiPUSH, first, ""));
  // RAMPZ, when the routine changes it, after SREG: the interrupted code may be between
  // setting RAMPZ and its ELPM.
  if (rampz) {
    save.push_back(make(aiIN, first, kRampzOperand));
    save.push_back(make(aiPUSH, first, ""));
  }

  std::size_t at = bodyStart;
  if (at < routineEndRecord_ && (*output_)[at].Kind() == rkLabel) ++at;
  routineEndRecord_ += save.size();
  for (auto& r : save) output_->Insert(at++, std::move(r));

  bool previousReturns = false;
  for (std::size_t i = at; i < routineEndRecord_ && i < output_->Count(); ++i) {
    const TULBStructure& r = (*output_)[i];
    if (r.Kind() == rkLabel) {
      previousReturns = false;
      continue;
    }
    if (!IsInstruction(r.Kind())) continue;
    const int number = UlbInstruction(r).Number();
    const bool returns = number == aiRETI || number == aiRET;
    if (returns && !previousReturns) {
      std::vector<std::unique_ptr<TULBStructure>> restore;
      if (rampz) {
        restore.push_back(make(aiPOP, first, ""));
        restore.push_back(make(aiOUT, kRampzOperand, first));
      }
      restore.push_back(make(aiPOP, first, ""));
      restore.push_back(make(aiOUT, sreg, first));
      for (int n : registers) restore.push_back(make(aiPOP, reg(n), ""));
      restore.push_back(make(aiSEI, "", ""));
      const std::size_t count = restore.size();
      for (auto& x : restore) output_->Insert(i++, std::move(x));
      routineEndRecord_ += count;
    }
    previousReturns = returns;
  }
}

// An instruction that changes RAMPZ: ELPM with a post-increment, or an OUT to it (by its
// I/O address or by the device unit's name).
bool TAVRLinker::ChangesRampz(const TULBStructure& r) {
  const UlbInstruction in(r);
  const int family = InstructionFamily(in.Number());
  if (family == aiELPM) return platform::Trim(in.Op2()) == "Z+" || platform::Trim(in.Op2()) == "z+";
  if (family != aiOUT) return false;
  const std::string port = platform::LowerCase(platform::Trim(in.Op1()));
  return port == "$3b" || port == "0x3b" || port == "59" || port == "rampz" || port == "_rampz";
}

// Whether the device has RAMPZ (its unit declares it).
bool TAVRLinker::HasRampz() const { return globals_.Find("RAMPZ") != nullptr; }

// The operand that names the status register: the device unit's SREG global, which then
// gets its debug record so that the final assembler finds its address, or else SREG's I/O
// address, the same on every AVR.
std::string TAVRLinker::StatusRegisterOperand() {
  const TLinkerIntermediateObj* g = globals_.Find("SREG");
  if (!g || g->StorageClass != scRamVariable || g->Address < 0) return "$3F";
  usedGlobals_.Add(g->DisplayName);
  return g->Name.empty() ? g->DisplayName : g->Name;
}

// The routine's records from its start record on get their addresses anew; the next free
// address, the routine's end and its end record follow the inserted words.
void TAVRLinker::ReaddressInterruptRoutine(TLinkerIntermediateObj& routine, std::size_t startRecord) {
  nextAddress_ = ReaddressRecords(*output_, startRecord, nextAddress_);
  codeSize_ = nextAddress_;
  routine.EndAddress = nextAddress_;
  routineEndRecord_ = output_->Count();
  if (nextAddress_ >= FlashEnd) ReportLinkError(lmLinkerError, 0, ProjectName(), "Not enough ROM", "");
}

// ---------------------------------------------------------------------------------------
// After relaxation (unAVRLinkerRelax.cpp)

// Routines keep the addresses where their records now stand, for the code ranges of their
// parameters and locals.
void TAVRLinker::RefreshRoutineRanges() {
  TLinkerIntermediateObj* current = nullptr;
  for (const auto& r : output_->Records()) {
    if (r->Kind() == rkRoutineStart) {
      const UlbRoutineStart start(*r);
      current = FindRoutine(std::string(start.Name()));
      if (current) current->StartAddress = start.Address();
    } else if (r->Kind() == rkRoutineEnd && current) {
      current->EndAddress = UlbRoutineEnd(*r).Address();
      current = nullptr;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Data memory

void TAVRLinker::AllocateRam() {
  if (RamTop == 0) return;
  // Globals with an absolute address stay there.
  for (const std::string& name : usedGlobals_.names) {
    TLinkerIntermediateObj* g = globals_.Find(name);
    if (!g || g->Address < 0) continue;
    if (g->DisplayName == "SPH") sphUsed_ = true;
    if (static_cast<int64_t>(g->Address) + g->Size - 1 > RamTop)
      ReportLinkError(lmLinkerError, 0, g->FileName,
                      "Bad absolute address (" + platform::IntToHex(static_cast<uint32_t>(g->Address), 6) + ")",
                      name);
  }
  // The other globals from FirstGlobal up, in order of first use.
  int64_t cursor = FirstGlobal;
  globalsEnd_ = FirstGlobal;
  for (const std::string& name : usedGlobals_.names) {
    TLinkerIntermediateObj* g = globals_.Find(name);
    if (!g || g->Address >= 0) continue;
    g->Address = static_cast<int>(cursor);
    cursor += g->Size;
    globalsEnd_ = static_cast<int>(std::min<int64_t>(cursor, INT32_MAX));
    if (cursor > RamTop) {
      ReportLinkError(lmLinkerError, 0, g->FileName, "Not enough RAM ", name);
      break;
    }
  }
  TAVRFrameLayout frames(
      {.Output = *output_,
       .CallOrder = callOrder_,
       .FindRoutine = [this](const std::string& name) { return FindRoutine(name); },
       .IsInterruptRoutine = [this](const TLinkerIntermediateObj& r) { return IsInterruptRoutine(r); },
       .Report = [this](const std::string& fileName, const std::string& text,
                        const std::string& arg) { ReportLinkError(lmLinkerError, 0, fileName, text, arg); },
       .FlashEnd = FlashEnd,
       .RamEnd = RamEnd,
       .RamTop = RamTop,
       .LocalFrame = LocalFrame},
      globalsEnd_);
  if (ErrorCount() == 0) frames.ReserveInterruptFrames(cursor);
  if (ErrorCount() == 0) frames.PlaceMainFrame();
  // Frames: locals in order, then parameters from the last to the first.
  for (TLinkerIntermediateObj* r : callOrder_) {
    std::vector<TLinkerIntermediateObj*> members = r->LocalList;
    members.insert(members.end(), r->ParamList.rbegin(), r->ParamList.rend());
    // The limit holds for what the program declares; the compiler's own temporaries (names
    // beginning with "?") may make a frame larger, which the code reaches all the same.
    int64_t offset = 0, declared = 0, declaredLocals = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      TLinkerIntermediateObj* v = members[i];
      if (v->StorageClass != scRamVariable || v->Address >= 0) continue;
      v->FrameOffset = static_cast<int>(offset);
      offset += v->Size;
      if (!v->DisplayName.empty() && v->DisplayName[0] == '?') continue;
      declared += v->Size;
      if (i < r->LocalList.size()) declaredLocals += v->Size;
    }
    if (declared > kMaxFrameBytes)
      ReportLinkError(lmLinkerError, 0, r->FileName, "Not enough RAM ",
                      "in the frame of routine " + r->DisplayName + ": its locals take " + std::to_string(declaredLocals) +
                          " bytes and its parameters " + std::to_string(declared - declaredLocals) +
                          ", more than the " + std::to_string(kMaxFrameBytes) + " that a frame holds",
                      r->SourcePos > 0 ? PositionFromRecord(r->SourcePos) : 0);
  }
  // The compiler's work variables: names that code uses and no library declares.
  int64_t work = SramStart;
  const std::vector<std::string> used = usedGlobals_.names;
  for (const std::string& name : used) {
    if (globals_.Find(name)) continue;
    TLinkerIntermediateObj* w = NewObject();
    w->DisplayName = name;
    w->Name = name;
    w->Name.erase(std::remove(w->Name.begin(), w->Name.end(), '?'), w->Name.end());
    w->TypeCode = otByte;
    w->Size = 1;
    w->Address = static_cast<int>(work);
    globals_.Add(name, w);
    ++work;
    if (work > static_cast<int64_t>(SramStart) + kWorkVariableBytes) ReportLinkError(lmLinkerError, 0, "", "Not enough RAM ", name);
  }
}

void TAVRLinker::MakeAddressTables() {
  const int globals = static_cast<int>(usedGlobals_.names.size());
  for (int i = 0; i < globals; ++i) {
    if (!globals_.Find(usedGlobals_.names[static_cast<std::size_t>(i)])) continue;
    if (!Progress("Make address table globals", i, globals)) {
      ReportLinkError(lmLinkerError, 0, "", "user abort", "");
      return;
    }
  }
  const int routines = static_cast<int>(callOrder_.size());
  for (int i = 0; i < routines; ++i)
    if (!Progress("Make address table - function:" + callOrder_[static_cast<std::size_t>(i)]->DisplayName, i,
                  routines)) {
      ReportLinkError(lmLinkerError, 0, "", "user abort", "");
      return;
    }
}

void TAVRLinker::PlaceRomConstants() {
  for (const std::string& name : usedConstants_.names) {
    const TLinkerIntermediateObj* c = FindConstant(name);
    if (!c) continue;
    if (nextAddress_ < 0) {
      ReportLinkError(lmLinkerError, 0, c->FileName, "Not enough ROM for " + c->DisplayName, "");
      return;
    }
    if (nextAddress_ >= FlashEnd) {
      ReportLinkError(lmLinkerError, 0, ProjectName(), "Not enough ROM", "");
      return;
    }
    const int size = c->Size;
    const int words = (size + 1) / 2;
    if (static_cast<int64_t>(nextAddress_) + words >= FlashEnd) {
      ReportLinkError(lmLinkerError, 0, ProjectName(), "Not enough ROM", " for " + c->DisplayName);
      return;
    }
    std::vector<uint8_t> bytes;
    if (!LoadConstantData(*c, bytes)) return;

    output_->Add(MakeUlbRomConstant(c->DisplayName, c->FileName, c->Name, nextAddress_));
    auto word = [&](const std::string& text) { output_->Add(MakeUlbDataWord(c->Name, text, nextAddress_++, 1)); };
    for (int k = 0; k + 1 < size; k += 2)
      word(platform::IntToHex(bytes[static_cast<std::size_t>(k + 1)], 2) +
           platform::IntToHex(bytes[static_cast<std::size_t>(k)], 2));
    if (size % 2 != 0) word("FF" + platform::IntToHex(bytes[static_cast<std::size_t>(size - 1)], 2));
    codeSize_ = nextAddress_;
  }
}

// The data bytes of a constant from its library: the 2005 records behind its 2002 record
// (and its type chain), four bytes at most each, as many as each says; a record that says
// none is a simple constant's value (four bytes, a real's with the sign byte first).
bool TAVRLinker::LoadConstantData(const TLinkerIntermediateObj& c, std::vector<uint8_t>& bytes) {
  const std::string path = CompiledUnitOf(LibraryNameOf(c.FileName));
  if (path.empty()) {
    ReportLinkError(lmLinkerError, 0, "", "not found ulb file: ", path);
    return false;
  }
  const TULBFile* lib = ReadLibrary(path);
  if (!lib) {
    ReportLinkError(lmLinkerError, 0, "", "Corrupted ulb file: ", c.FileName);
    return false;
  }
  std::size_t at = lib->Count();
  const RecordLookup& lookup = LookupOf(*lib);
  const std::string name = platform::LowerCase(c.Name);
  if (const auto it = lookup.constants.find(name); it != lookup.constants.end())
    at = it->second;
  else if (const auto v = lookup.variables.find(name); v != lookup.variables.end())
    at = v->second;
  if (at == lib->Count()) {
    ReportLinkError(lmLinkerError, 0, "", "Corrupted ulb file: ", c.FileName);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(std::max(c.Size, 0));
  bytes.assign(size, 0);
  std::size_t j = at + 1;
  while (j < lib->Count() && ((*lib)[j].Kind() == rkTypeStep || (*lib)[j].Kind() == rkTypeBase)) ++j;
  std::size_t filled = 0;
  for (; j < lib->Count() && filled < size; ++j) {
    const UlbConstData d((*lib)[j]);
    if (d.Kind() != rkConstData && d.Kind() != 2006) break;
    const int stated = d.ByteCount();
    const bool simple = stated <= 0;
    const std::size_t n = std::min<std::size_t>(simple ? 4 : static_cast<std::size_t>(std::min(stated, 4)), size - filled);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t field = simple && c.TypeCode == otReal ? 3 - k : k;
      bytes[filled++] = static_cast<uint8_t>(d.Byte(field) & 0xFF);
    }
  }
  return true;
}

std::unique_ptr<TULBFile> TAVRLinker::TakeOutput() {
  auto taken = std::move(output_);
  output_ = std::make_unique<TULBFile>();
  return taken;
}
