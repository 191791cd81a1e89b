// The compiler object: creation, the pipeline of one compile, messages and error recovery,
// the program and unit headers, QIR operands, and the end-of-unit pass that writes the unit's
// compiled-unit file.
#include "unPascalCompilerAVR.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <iterator>

#include "DosDateTime.h"
#include "NumberText.h"
#include "Paths.h"
#include "BackEnd.h"
#include "RealBytes.h"
#include "UnitFreshness.h"
#include "SymbolUtils.h"
#include "unIntermObj.h"
#include "unPascalParser.h"
#include "unPascalPreprocessor.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unULBFile.h"
#include "UlbRecords.h"
#include "UnitUses.h"
#include "UnitWriter.h"

namespace {

void AppendUnique(std::vector<std::string>& list, const std::string& name) {
  for (const std::string& s : list)
    if (platform::SameText(s, name)) return;
  list.push_back(name);
}

}  // namespace

int RecordTypeIdBase(const std::string& unitName) {
  // FNV-1a over the lower-case name; 256 identities per unit, below 2^31.
  uint32_t h = 2166136261u;
  for (unsigned char ch : platform::LowerCase(unitName)) {
    h ^= ch;
    h *= 16777619u;
  }
  return static_cast<int>(256u * (1u + h % 8000000u));
}

// ---------------------------------------------------------------------------------------------
// Creation

TPascalCompiler::TPascalCompiler() : TPascalCompiler(TCompilerSettings{}) {}

TPascalCompiler::TPascalCompiler(const TCompilerSettings& settings)
    : TCompilerSettings(settings),
      QIR(std::make_unique<TQIRmachine>()),
      Parser(std::make_unique<TPascalParser>()),
      Preprocessor(std::make_unique<TPascalPreprocessor>()),
      emptyToken_(std::make_unique<TToken>()),
      writer_(std::make_unique<TUnitWriter>(unit_)) {
  TUnitUses::THost host;
  host.Error = [this](int code, const std::string& a1, const std::string& a2) { Error(code, CurPosition(), a1, a2); };
  host.Hint = [this](int code, const std::string& a1) { Hint(code, CurPosition(), a1); };
  host.CountError = [this] { ++ErrorCount; };
  host.ErrorCount = [this] { return ErrorCount; };
  host.CompileUnit = [this](const std::string& source, TUsesHistory& history) {
    return CompileUsedUnit(source, history);
  };
  uses_ = std::make_unique<TUnitUses>(Settings(), std::move(host));
  QIR->OnPosition = [this](std::string& fileName, int& line) {
    fileName = SourceFileName();
    line = Cur().Line - (Statement.InAsmBlock ? 1 : 0);
  };
  RegisterBuiltinRoutines();
}

TPascalCompiler::~TPascalCompiler() {
  // Instructions refer to operand descriptors: the list goes first.
  QIR.reset();
  Operands.clear();
}

TULBFile& TPascalCompiler::UnitFile() { return writer_->File(); }

void TPascalCompiler::SetDevice(const std::string& name) { DeviceName = name; }

void TPascalCompiler::SetFileName(const std::string& path) {
  SourcePath = platform::ToNativeSeparators(path);
  UnitName = platform::LowerCase(UnitNameFromPath(SourcePath));
}

std::string TPascalCompiler::SourceFileName() const { return platform::ExtractFileName(SourcePath); }

void TPascalCompiler::SetSource(const std::string& text, int /*firstLine*/) {
  // The stamp belongs to the text being compiled: a source saved again while the compile
  // runs must make the unit stale, not look compiled.
  const int32_t age = SourcePath.empty() ? -1 : platform::FileAgeDos(SourcePath);
  SourceDate = age != -1 ? age : platform::ToDosDateTime(std::time(nullptr));

  std::string t = text;
  // A UTF-8 byte-order mark some editors put first is no part of the program.
  if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.erase(0, 3);
  // The device unit is read as it is, whoever compiles it: its generated text is no
  // preprocessor input, and a unit must not read one way when compiled for a unit that
  // uses it and another when compiled on its own.
  const bool deviceUnit = !UnitName.empty() && platform::SameText(UnitName, DeviceName);
  if (Preprocess && !deviceUnit) {
    Preprocessor->FileName = SourcePath;
    Preprocessor->IncludePaths = SearchPaths;
    if (!Preprocessor->Process(t)) Error(ecPreprocessor, CurPosition(), Preprocessor->ErrorMessage);
    t = Preprocessor->Output;
  }
  Parser->SetText(t);
  SourceLength = static_cast<int>(t.size());
}

// ---------------------------------------------------------------------------------------------
// Tokens

const TToken& TPascalCompiler::Cur() const { return Parser->CurToken ? *Parser->CurToken : *emptyToken_; }
const TToken& TPascalCompiler::Next() const { return Parser->NextToken ? *Parser->NextToken : *emptyToken_; }
const TToken& TPascalCompiler::Next2() const { return Parser->NextToken2 ? *Parser->NextToken2 : *emptyToken_; }
void TPascalCompiler::Advance() { Parser->Advance(); }
bool TPascalCompiler::AtEnd() const { return Next().Kind == tokEnd; }
TSourcePos TPascalCompiler::CurPosition() const { return MakePosition(Cur().Line, Cur().Column); }
bool TPascalCompiler::NextIs(const char* lowerText) const { return Next().LowerText == lowerText; }
bool TPascalCompiler::NextIsReservedWord() const { return Next().Kind == tokKeyword; }

void TPascalCompiler::SkipToSemicolon() {
  while (!AtEnd() && Next().LowerText != ";") Advance();
}

// ---------------------------------------------------------------------------------------------
// Messages

int TPascalCompiler::Error(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  ++ErrorCount;
  // Past a source nested too deeply the rules only unwind: what they would report are
  // follow-on errors of that one fault.
  if (ErrorCount >= 100 || Statement.NestingExceeded) return code;
  SendBuildMessage(OnError, code, position, SourceFileName(),
                   FormatTableMessage(TMessageTable::Errors, code, a1, a2), mkError);
  SkipToSemicolon();
  return code;
}

void TPascalCompiler::Hint(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  if (code == hcVariableNotUsed) return;  // "declared, but was not used" is never shown
  SendBuildMessage(OnHint, code, position, SourceFileName(), FormatTableMessage(TMessageTable::Hints, code, a1, a2),
                   mkHint);
}

void TPascalCompiler::Warning(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  SendBuildMessage(OnHint, code, position, SourceFileName(), FormatTableMessage(TMessageTable::Hints, code, a1, a2),
                   mkWarning);
}

void TPascalCompiler::NotifyUnitProgress() {
  if (!OnProgress) return;
  bool abort = false;
  OnProgress("Compiling " + SourceFileName(), Cur().Position, abort, SourceLength);
  if (abort) ErrorCount = 101;
}

bool TPascalCompiler::Expect(const std::string& text) {
  if (Cur().LowerText == text) return false;
  Error(ecExpected, CurPosition(), text, Cur().Text);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The pipeline

void TPascalCompiler::ResetCompile() {
  MainRoutine = CurrentRoutine = nullptr;
  unit_.Reset(Processor, SourcePath);
  ErrorCount = 0;
  TempCounter = 0;
  AtGlobalLevel = true;
  UsedUnits.clear();
  for (const std::string& u : uses_->ProcessedUnits()) AppendUnique(UsedUnits, u);
  QIR->Reset();
  ResetStatementState();
}

int TPascalCompiler::Compile(bool isUnit) {
  int result = 0;
  try {
    DirectUses.clear();
    ResetCompile();
    Parser->Prime();

    auto main = std::make_unique<TFunction>();
    main->SetFileName(SourcePath);
    main->SetName(isUnit ? UnitName + "_main" : std::string("main"));
    MainRoutine = CurrentRoutine = unit_.Routines->Add(std::move(main));

    if (isUnit) {
      result = ParseUnitHeader();
      IsUnit = true;
    } else {
      IsUnit = false;
      result = ParseProgramHeader();
    }
    result += ParseUsesClause();
    if (result == 0) result = ProcessUses();
    if (result == 0) {
      result = ParseBlock();
      if (NextIs("implementation")) {
        // A unit whose implementation part is empty.
        Advance();
        Advance();
        Expect("end");
      }
      Advance();
      Expect(".");
      result += ErrorCount;
      result += FinishUnit();
    }
  } catch (...) {
    ReportInternalFault();
    result = 1;
  }
  faultStage_ = FaultStage::Parse;
  // Whatever an earlier compile left must not outlive a failed one: the next build compiles
  // the unit again instead of linking the old or a partial file.
  if (result != 0 || ErrorCount != 0) RemoveUnitFile(UlbPathOfSource(SourcePath));
  return result;
}

void TPascalCompiler::ReportInternalFault() {
  const std::string text = InternalFaultText();
  TSourcePos position = 0;
  try {
    if (faultStage_ == FaultStage::Parse) {
      position = CurPosition();
    } else if (faultStage_ == FaultStage::CodeGen) {
      // The generator hands back what it appended; its last line-bearing record carries the
      // source line it had reached.
      const TULBFile& out = UnitFile();
      for (std::size_t i = out.Count(); i-- > 0 && position == 0;) {
        const TULBStructure& r = out[i];
        if (r.Kind() != rkInstruction && r.Kind() != rkLabel && r.Kind() != rkSourceLine) continue;
        const int32_t line = UlbCodeRecord(r).Line();
        if (line > 0) position = MakePosition(line, 0);
      }
    }
  } catch (...) {
    // The position is a help; the message goes out without it.
  }
  ++ErrorCount;
  if (ErrorCount < 100)
    SendBuildMessage(OnError, ecInternalError, position, SourceFileName(),
                     FormatTableMessage(TMessageTable::Errors, ecInternalError, text), mkError);
  // Neither this compile's half nor an older compile may link in its place: the unit file is
  // left empty, which makes the unit stale, so it is compiled again when it is next met.
  try {
    if (!SourcePath.empty()) {
      TULBFile& out = UnitFile();
      out.Clear();
      out.SaveToFile(UlbPathOfSource(SourcePath));
    }
  } catch (...) {
    // Reported already; a unit file that cannot be emptied stays as the fault left it.
  }
}

int TPascalCompiler::ParseHeader(const char* word) {
  const int errors = ErrorCount;
  // Leading comments and compiler switches ({$R+} passes the preprocessor) precede the header.
  while (Cur().Kind == tokComment || Cur().Kind == tokDirective) {
    if (AtEnd()) return 1;
    Advance();
  }
  if (Expect(word)) return 1;
  Advance();
  if (Cur().Kind != tokIdentifier) Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
  Advance();
  Expect(";");
  return ErrorCount != errors ? 1 : 0;
}

int TPascalCompiler::ParseProgramHeader() { return ParseHeader("program"); }

int TPascalCompiler::ParseUnitHeader() { return ParseHeader("unit"); }

TVariable* TPascalCompiler::NewTemporary(TStructuredType* type) {
  auto v = std::make_unique<TVariable>();
  v->SetOwner(MainRoutine);
  v->SetScope(vsGlobal);
  v->Reportable = false;
  v->IsTemporary = true;
  v->Name = "?T" + std::to_string(TempCounter);
  v->AsmName = "T" + std::to_string(TempCounter);
  v->SetType(type ? type : unit_.ByteType);
  ++TempCounter;
  return unit_.Symbols->Add(std::move(v));
}

// ---------------------------------------------------------------------------------------------
// QIR operands

TIntermObj* TPascalCompiler::FindObject(const std::string& name) const {
  auto it = Operands.find(name);
  return it == Operands.end() ? nullptr : it->second.get();
}

int TPascalCompiler::OperandTypeOf(const TVariable* v) const {
  return WidthTag(v ? v->VarType : nullptr, v && v->Constness == vcProgramMemory);
}

TIntermObj* TPascalCompiler::VariableOperand(TVariable* v) {
  if (!v) return nullptr;
  if (TIntermObj* d = FindObject(v->AsmName)) return d;
  if (ErrorCount > 0) return nullptr;
  auto obj = std::make_unique<TIntermObj>();
  TIntermObj* d = obj.get();
  Operands[v->AsmName] = std::move(obj);

  const TStructuredType* t = v->VarType;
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
  d->StorageClass = v->Constness == vcVariable ? scRamVariable : scConstValue;
  if (isPointer && v->Constness == vcProgramMemory) d->StorageClass = scRamVariable;
  // A "const" parameter holds the caller's value in the frame; only its name is constant.
  if (v->Scope == vsParameter) d->StorageClass = scRamVariable;
  if (structured && v->Constness != vcConstant) {
    auto child = std::make_unique<TIntermObj>();
    child->TypeCode = otByte;
    child->Size = 1;
    if (v->Constness == vcProgramMemory) child->Descriptor[kDescAccess] = kAccessReference;
    d->AdoptChild(std::move(child));
  } else if (byRef && !structured) {
    auto child = std::make_unique<TIntermObj>();
    child->TypeCode = OperandTypeOf(v);
    child->Size = TypeSize(t);
    d->AdoptChild(std::move(child));
  }
  d->CompletionName = v->CompletionName;
  d->CompletionItem = v->CompletionItem;
  if (v->IsTemporary) d->ScopeClass = skTemporary;
  if (v->Volatile) d->Descriptor[kDescAccess] = kAccessVolatile;
  d->ChangesUnseen = v->Volatile && !v->IsTemporary && !v->ElementOfPlainVariable;
  SetTypeTemplateOf(d, t);
  d->Size = StorageSize(v);
  if (byRef && !isPointer && !(v->Constness != vcVariable && t && t->Kind == tkArray)) d->Size = 2;
  d->TypeCode = isPointer ? otPointer : OperandTypeOf(v);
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
  if (v->Constness == vcConstant && d->StorageClass == scConstValue) {
    if (t && t->TypeId == rtReal && t->Kind == tkSimple) {
      const FloatBytes b = SingleBytesOfText(*v);
      std::copy(b.begin(), b.end(), d->ValueBytes.begin());
    } else if (!(t && t->Kind == tkArray)) {
      d->SetConstValue(ValueAsInt64(v->Value));
    }
  }
  if (d->StorageClass == scConstValue) d->ScopeClass = skConstant;
  return d;
}

TIntermObj* TPascalCompiler::RoutineOperand(TFunction* f) {
  if (!f) return nullptr;
  if (TIntermObj* d = FindObject(f->AsmName)) return d;
  if (ErrorCount > 0) return nullptr;
  auto obj = std::make_unique<TIntermObj>();
  TIntermObj* d = obj.get();
  Operands[f->AsmName] = std::move(obj);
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
      PrepareParam(v);
      d->Params.push_back(VariableOperand(v));
    }
  return d;
}

TFunction* TPascalCompiler::FindRoutineByAsmName(const std::string& name) {
  if (TFunction* f = unit_.Routines->FindLastByAsmName(name)) return f;
  return Processor ? Processor->Routines.FindLastByAsmName(name) : nullptr;
}

TVariable* TPascalCompiler::FindVariableByAsmName(const std::string& name) {
  for (TFunction* f : {CurrentRoutine, MainRoutine}) {
    if (!f) continue;
    if (TVariable* v = f->Variables.FindLastByAsmName(name)) {
      v->Used = true;
      return v;
    }
  }
  if (Processor)
    for (std::size_t i = Processor->Variables.Count(); i-- > 0;) {
      TVariable* v = Processor->Variables[i];
      if (v->Scope == vsGlobal && v->FrameOrPrivate) continue;  // private to another unit
      if (platform::SameText(v->AsmName, name)) {
        v->Used = true;
        return v;
      }
    }
  return nullptr;
}

void TPascalCompiler::CallEmitted(const std::string& callerAsmName, const std::string& calleeAsmName) {
  TFunction* caller = FindRoutineByAsmName(callerAsmName);
  TFunction* callee = FindRoutineByAsmName(calleeAsmName);
  if (caller && callee) caller->AddCallee(callee);
}

void TPascalCompiler::AddCallee(const std::string& asmName) {
  TFunction* f = FindRoutineByAsmName(asmName);
  if (!f || !MainRoutine) return;
  MainRoutine->AddCallee(f);
  AppendUnique(DirectUses, platform::ExtractFileName(f->FileName));
}

// ---------------------------------------------------------------------------------------------
// The end-of-unit pass

TDeviceLayout TPascalCompiler::Layout() const {
  if (DeviceLayout) return *DeviceLayout;
  return TDeviceLayout::Read([this](const char* name) -> std::optional<std::string> {
    if (Processor)
      if (const TVariable* v = Processor->FindGlobal(name)) return v->Value;
    return std::nullopt;
  });
}

int TPascalCompiler::DeviceVectorTableSize() { return Layout().VectorTableSize(); }

bool TPascalCompiler::DeviceHasNoRam() const { return Layout().HasNoRam(); }

int TPascalCompiler::FinishUnit() {
  faultStage_ = FaultStage::Finish;
  writer_->Clear();
  const std::string fileName = SourceFileName();
  const std::string ulbPath = UlbPathOfSource(SourcePath);
  // A unit of a read-only folder goes to the cache, whose folder may not exist yet.
  if (!platform::DirectoryExists(platform::ExtractFilePath(ulbPath)))
    platform::MakeFolders(platform::ExtractFilePath(ulbPath));

  DropUnusedLocals();
  OptimizeUnit(fileName);
  writer_->WriteRoutineRecords(*unit_.Routines, fileName);
  WriteUsesRecords();
  // A unit with errors leaves no unit file at all (Compile removes it): a partial one could
  // be taken for a whole unit by a later build, and a missing one is simply compiled again
  // whenever it is met.
  if (ErrorCount != 0) return FailUnit();

  // Record types' identities are numbers of this unit that do not change from one compile
  // to the next (see RecordTypeIdBase).
  writer_->WriteRecordTypes(*unit_.Types, RecordTypeIdBase(UnitName));
  WriteSymbols(fileName);
  // An error reported by this pass (a function result never assigned) fails the unit like
  // any other error.
  if (ErrorCount != 0) return FailUnit();
  WriteFrameTemporaries();
  GenerateCode();
  // Half-generated code must never link.
  if (ErrorCount != 0) return FailUnit();

  writer_->WriteHeadRecords(fileName, DeviceName, ClockDependent, Clock);
  writer_->WriteCallGraph(CurrentRoutine, *unit_.Routines);
  RecordFrameExtents();
  writer_->WriteClosingClock();
  // The source's date stamp, taken when the source was read, and what the unit exports
  // (see UnitExportFingerprint).
  writer_->WriteSourceDate(SourceDate);
  // A unit file that cannot be written is an error of its own: the users would otherwise
  // link whatever an older compile left there.
  TULBFile& out = UnitFile();
  if (out.SaveToFile(ulbPath) != 0) Error(ecCannotWrite, 0, ulbPath, out.LastError());
  else TULBFileCache::RememberWritten(ulbPath, out);  // the importers take it from memory
  return ErrorCount;
}

int TPascalCompiler::FailUnit() {
  writer_->Clear();
  return ErrorCount;
}

void TPascalCompiler::DropUnusedLocals() {
  // SREG is used by every unit (the lookup marks it).
  FindVariable("SREG");
  // Locals never used are dropped by the later stages.
  for (const auto& v : *unit_.Symbols)
    if (v->Scope == vsLocal && v->Constness != vcConstant && !v->Used)
      if (TIntermObj* d = FindObject(v->AsmName)) d->TypeCode = otNone;
}

void TPascalCompiler::OptimizeUnit(const std::string& fileName) {
  QIR->ProjectInfo = ProjectInfo;
  QIR->SourceFiles.assign(1, fileName);
  // Without a back end the unit fails here and leaves no unit file.
  if (!BackEnd) {
    Error(ecInternalError, 0, "no back end to optimize and generate the code");
    return;
  }
  faultStage_ = FaultStage::Optimize;
  BackEnd->Optimize(*QIR, Optimizer);
  faultStage_ = FaultStage::Finish;
}

void TPascalCompiler::WriteUsesRecords() {
  // In the order of the uses list, each with the export fingerprint of the unit as this
  // compile saw it.
  for (std::size_t i = UsedUnits.size(); i-- > 0;)
    writer_->WriteUsesRecordAtHead(UsedUnits[i], uses_->UsedUnitFingerprint(UsedUnits[i]));
}

void TPascalCompiler::WriteSymbols(const std::string& fileName) {
  for (std::size_t i = 0; i < unit_.Symbols->Count(); ++i) {
    TVariable* v = (*unit_.Symbols)[i];
    const bool reportable = v->Reportable && !v->IsTemporary && !v->IsRegister;
    const bool ofThisFile = platform::SameText(platform::ExtractFileName(v->FileName), fileName);
    if (!v->Used && (v->Scope == vsLocal || v->Scope == vsAbsolute)) {
      if (platform::SameText(v->Name, "result")) {
        if (v->Owner) Error(ecResultUndefined, v->Owner->Position, v->Owner->Name);
      } else if (reportable && v->Constness == vcConstant && ofThisFile) {
        Hint(hcConstantNotUsed, v->Position, v->Name);
      }
      continue;
    }
    if (v->Used && v->Scope == vsLocal && v->Owner) {
      TIntermObj* d = FindObject(v->AsmName);
      TIntermObj* rd = FindObject(v->Owner->AsmName);
      if (d && rd && d->TypeCode == otNone) {
        Hint(hcEliminated, v->Position, v->Name + " (" + v->Owner->Name + ")");
        continue;
      }
    }
    if (v->Scope == vsAbsolute || !v->Reportable || v->IsTemporary) continue;
    writer_->WriteSymbolRecords(*v, false);
  }
}

void TPascalCompiler::WriteFrameTemporaries() {
  // Frame temporaries that the optimizer created without a name get a symbol.
  for (std::size_t i = 0; i < unit_.Routines->Count(); ++i) {
    TFunction* f = (*unit_.Routines)[i];
    TIntermObj* rd = FindObject(f->AsmName);
    if (!rd) continue;
    for (TIntermObj* local : rd->Locals) {
      if (!local || !local->Name.empty()) continue;
      writer_->WriteSymbolRecords(*unit_.AddFrameTemporary(f, local->Size), false);
    }
  }
}

void TPascalCompiler::GenerateCode() {
  // A unit's interrupt routines need the device's vector table size as much as a program's
  // do: without it they would end with RET.
  TCodeSettings code;
  if (Processor) IntVectorsSize = DeviceVectorTableSize();
  code.IntVectorsSize = IntVectorsSize;
  code.OnCall = [this](const std::string& caller, const std::string& callee) { CallEmitted(caller, callee); };
  // Chips with more than 64 KB of flash read program memory with ELPM and RAMPZ; the
  // classic core among them (CORE_VERSION 4) has only the form without operands.
  const TDeviceLayout layout = Layout();
  using Reach = TProgramReach;
  code.ProgramMemoryReach = TDeviceLayout::ValueOr(layout.FlashEnd, 0) <= 32768       ? Reach::Near
                            : TDeviceLayout::ValueOr(layout.CoreVersion, 0) == 4 ? Reach::FarClassic
                                                                                 : Reach::Far;
  // The device unit declares HAS_MUL on the chips with MUL and MOVW.
  code.HardwareMultiplier = TDeviceLayout::ValueOr(layout.HasMul, 0) == 1;
  faultStage_ = FaultStage::CodeGen;
  BackEnd->Generate(*QIR, code, UnitFile());
  faultStage_ = FaultStage::Finish;
}

void TPascalCompiler::RecordFrameExtents() {
  // The frame extents the optimizer recorded go into the routine records.
  for (const auto& rec : UnitFile().Records()) {
    if (rec->Kind() != rkRoutine) continue;
    const UlbRoutine routine(*rec);
    TIntermObj* d = FindObject(std::string(routine.AsmName()));
    if (d && d->FrameExtent != kNoFrameExtent) routine.SetFrameExtent(d->FrameExtent);
  }
}
