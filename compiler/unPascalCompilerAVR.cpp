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
#include "EndOfUnitPass.h"
#include "UnitUses.h"

namespace {

void AppendUnique(std::vector<std::string>& list, const std::string& name) {
  for (const std::string& s : list)
    if (platform::SameText(s, name)) return;
  list.push_back(name);
}

}  // namespace

// Defined before the constructors: they create and destroy the log of token windows.
struct TPascalCompiler::TokenWindow {
  TToken Cur, Next, Next2;
};

// ---------------------------------------------------------------------------------------------
// Creation

TPascalCompiler::TPascalCompiler() : TPascalCompiler(TCompilerSettings{}) {}

TPascalCompiler::TPascalCompiler(const TCompilerSettings& settings)
    : TCompilerSettings(settings),
      QIR(std::make_unique<TQIRmachine>()),
      Parser(std::make_unique<TPascalParser>()),
      Preprocessor(std::make_unique<TPascalPreprocessor>()),
      emptyToken_(std::make_unique<TToken>()) {
  TUnitUses::THost host;
  host.Error = [this](int code, const std::string& a1, const std::string& a2) { Error(code, CurPosition(), a1, a2); };
  host.Hint = [this](int code, const std::string& a1) { Hint(code, CurPosition(), a1); };
  host.CountError = [this] { ++ErrorCount; };
  host.ErrorCount = [this] { return ErrorCount; };
  host.CompileUnit = [this](const std::string& source, TUsesHistory& history) {
    return CompileUsedUnit(source, history);
  };
  uses_ = std::make_unique<TUnitUses>(Settings(), std::move(host));
  TEndOfUnitPass::THost finishHost;
  finishHost.Error = [this](int code, TSourcePos position, const std::string& a1, const std::string& a2) {
    Error(code, position, a1, a2);
  };
  finishHost.Hint = [this](int code, TSourcePos position, const std::string& a1) { Hint(code, position, a1); };
  finishHost.ErrorCount = [this] { return ErrorCount; };
  finishHost.UsedUnitFingerprint = [this](const std::string& unit) { return uses_->UsedUnitFingerprint(unit); };
  finishHost.OnCall = [this](const std::string& caller, const std::string& callee) { CallEmitted(caller, callee); };
  finish_ = std::make_unique<TEndOfUnitPass>(Settings(), unit_, *QIR, Operands, std::move(finishHost));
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

const TToken& TPascalCompiler::Cur() const {
  if (replayedWindow_ != kStreamWindow) return tokenLog_[replayedWindow_].Cur;
  return Parser->CurToken ? *Parser->CurToken : *emptyToken_;
}
const TToken& TPascalCompiler::Next() const {
  if (replayedWindow_ != kStreamWindow) return tokenLog_[replayedWindow_].Next;
  return Parser->NextToken ? *Parser->NextToken : *emptyToken_;
}
const TToken& TPascalCompiler::Next2() const {
  if (replayedWindow_ != kStreamWindow) return tokenLog_[replayedWindow_].Next2;
  return Parser->NextToken2 ? *Parser->NextToken2 : *emptyToken_;
}

void TPascalCompiler::Advance() {
  if (replayedWindow_ != kStreamWindow) {
    // The last logged window is the stream's own: the replay has caught up with it.
    if (++replayedWindow_ + 1 >= tokenLog_.size()) {
      replayedWindow_ = kStreamWindow;
      if (rereadMarks_ == 0) tokenLog_.clear();
    }
    return;
  }
  Parser->Advance();
  if (rereadMarks_ > 0) tokenLog_.push_back({Cur(), Next(), Next2()});
}

// While marks are held and nothing is replayed, the log's last window is the stream's.
TPascalCompiler::RereadMark TPascalCompiler::MarkForReread() {
  RereadMark mark;
  if (replayedWindow_ == kStreamWindow) {
    if (tokenLog_.empty()) tokenLog_.push_back({Cur(), Next(), Next2()});
    mark.Window = tokenLog_.size() - 1;
  } else {
    mark.Window = replayedWindow_;
  }
  mark.Instructions = QIR->Count();
  mark.Errors = ErrorCount;
  mark.Messages = heldMessages_.size();
  mark.TextBufferSlot = Statement.TextBufferSlot;
  ++rereadMarks_;
  return mark;
}

void TPascalCompiler::Reread(const RereadMark& mark) {
  replayedWindow_ = mark.Window + 1 < tokenLog_.size() ? mark.Window : kStreamWindow;
  auto& code = QIR->Instructions();
  if (code.size() > static_cast<std::size_t>(mark.Instructions)) code.resize(static_cast<std::size_t>(mark.Instructions));
  if (heldMessages_.size() > mark.Messages) heldMessages_.resize(mark.Messages);
  Statement.TextBufferSlot = mark.TextBufferSlot;
}

void TPascalCompiler::ReleaseRereadMark(bool send) {
  if (--rereadMarks_ > 0) return;
  if (replayedWindow_ == kStreamWindow) tokenLog_.clear();
  if (send) SendHeldMessages();
}

void TPascalCompiler::SendHeldMessages() {
  std::vector<std::function<void()>> held;
  held.swap(heldMessages_);
  for (auto& send : held) send();
}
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
  SendHeldMessages();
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
  SendOrHold(code, position, FormatTableMessage(TMessageTable::Hints, code, a1, a2), mkHint);
}

void TPascalCompiler::Warning(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  SendOrHold(code, position, FormatTableMessage(TMessageTable::Hints, code, a1, a2), mkWarning);
}

void TPascalCompiler::SendOrHold(int code, TSourcePos position, const std::string& text, int kind) {
  auto send = [this, code, position, text, kind] {
    SendBuildMessage(OnHint, code, position, SourceFileName(), text, static_cast<uint8_t>(kind));
  };
  if (rereadMarks_ > 0) heldMessages_.push_back(send);
  else send();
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
  ForwardRoutines.clear();
  UsedUnits.clear();
  for (const std::string& u : uses_->ProcessedUnits()) AppendUnique(UsedUnits, u);
  QIR->Reset();
  ResetStatementState();
  tokenLog_.clear();
  replayedWindow_ = kStreamWindow;
  rereadMarks_ = 0;
  heldMessages_.clear();
  comparisonSides_.clear();
  comparisonSide_ = std::make_unique<TVariable>();
  comparisonSide_->Name = "?side";
  comparisonSide_->SetType(unit_.ByteType);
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
      for (TFunction* f : ForwardRoutines) ErrorInPlace(ecForwardWithoutBody, f->Position, f->Name);
      result += ErrorCount;
      result += FinishUnit();
    }
  } catch (...) {
    ReportInternalFault();
    result = 1;
  }
  finish_->ResetStage();
  // Whatever an earlier compile left must not outlive a failed one: the next build compiles
  // the unit again instead of linking the old or a partial file.
  if (result != 0 || ErrorCount != 0) RemoveUnitFile(UlbPathOfSource(SourcePath));
  return result;
}

void TPascalCompiler::ReportInternalFault() {
  const std::string text = InternalFaultText();
  SendHeldMessages();
  TSourcePos position = 0;
  try {
    if (finish_->Stage() == TEndOfUnitPass::TStage::Idle) {
      position = CurPosition();
    } else if (finish_->Stage() == TEndOfUnitPass::TStage::CodeGen) {
      // The generator hands back what it appended; its last line-bearing record carries the
      // source line it had reached.
      const TULBFile& out = finish_->File();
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
      TULBFile& out = finish_->File();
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
// The device, and the end-of-unit pass (TEndOfUnitPass's, see EndOfUnitPass.h)

TDeviceLayout DeviceLayoutOf(const TCompilerSettings& settings) {
  if (settings.DeviceLayout) return *settings.DeviceLayout;
  return TDeviceLayout::Read([&settings](const char* name) -> std::optional<std::string> {
    if (settings.Processor)
      if (const TVariable* v = settings.Processor->FindGlobal(name)) return v->Value;
    return std::nullopt;
  });
}

bool TPascalCompiler::DeviceHasNoRam() const { return Layout().HasNoRam(); }

int TPascalCompiler::FinishUnit() {
  // SREG is used by every unit (the lookup marks it).
  FindVariable("SREG");
  return finish_->Run({.SourcePath = SourcePath,
                       .UnitName = UnitName,
                       .SourceDate = SourceDate,
                       .ClockDependent = ClockDependent,
                       .CallGraphRoot = CurrentRoutine,
                       .UsedUnits = UsedUnits});
}
