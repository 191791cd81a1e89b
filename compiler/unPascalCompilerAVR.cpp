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

// ---------------------------------------------------------------------------------------------
// Creation

TPascalCompiler::TPascalCompiler() : TPascalCompiler(TCompilerSettings{}) {}

TPascalCompiler::TPascalCompiler(const TCompilerSettings& settings)
    : TCompilerSettings(settings),
      // The messages read the settings as the caller leaves them, not the copy made here.
      TCompileParts(static_cast<const TCompilerSettings&>(*this)),
      TGrammarRules(static_cast<TCompileParts&>(*this)),
      Preprocessor(std::make_unique<TPascalPreprocessor>()),
      StatementRules(*this, *this),
      DeclarationRules(*this, *this),
      ReferenceRules(*this, *this) {
  TUnitUses::THost host;
  host.Error = [this](int code, const std::string& a1, const std::string& a2) { Error(code, CurPosition(), a1, a2); };
  host.Hint = [this](int code, const std::string& a1) { Hint(code, CurPosition(), a1); };
  host.CountError = [this] { Messages.CountUnreported(); };
  host.ErrorCount = [this] { return Errors(); };
  host.CompileUnit = [this](const std::string& source, TUsesHistory& history) {
    return CompileUsedUnit(source, history);
  };
  uses_ = std::make_unique<TUnitUses>(Settings(), std::move(host));
  TEndOfUnitPass::THost finishHost;
  finishHost.Error = [this](int code, TSourcePos position, const std::string& a1, const std::string& a2) {
    Error(code, position, a1, a2);
  };
  finishHost.Hint = [this](int code, TSourcePos position, const std::string& a1) { Hint(code, position, a1); };
  finishHost.ErrorCount = [this] { return Errors(); };
  finishHost.UsedUnitFingerprint = [this](const std::string& unit) { return uses_->UsedUnitFingerprint(unit); };
  finishHost.OnCall = [this](const std::string& caller, const std::string& callee) { CallEmitted(caller, callee); };
  finish_ = std::make_unique<TEndOfUnitPass>(Settings(), unit_, *QIR, Operands.All(), std::move(finishHost));
  QIR->OnPosition = [this](std::string& fileName, int& line) {
    fileName = SourceFileName();
    line = Cur().Line - (Statement.InAsmBlock ? 1 : 0);
  };
  RegisterBuiltinRoutines();
}

TPascalCompiler::~TPascalCompiler() {
  // Instructions refer to operand descriptors: the list goes first.
  QIR.reset();
  Operands.Clear();
}

void TPascalCompiler::SetDevice(const std::string& name) { DeviceName = name; }

void TPascalCompiler::SetFileName(const std::string& path) {
  SourcePath = platform::ToNativeSeparators(path);
  UnitName = platform::LowerCase(UnitNameFromPath(SourcePath));
  Messages.SetFileName(SourceFileName());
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
  Tokens.SetText(t);
  SourceLength = static_cast<int>(t.size());
}

// ---------------------------------------------------------------------------------------------
// Reading a stretch of tokens again

TPascalCompiler::RereadMark TPascalCompiler::MarkForReread() {
  RereadMark mark;
  mark.Window = Tokens.Mark();
  mark.Instructions = QIR->Count();
  mark.Errors = Errors();
  mark.Messages = Messages.Hold();
  mark.TextBufferSlot = Statement.TextBufferSlot;
  return mark;
}

void TPascalCompiler::Reread(const RereadMark& mark) {
  Tokens.Replay(mark.Window);
  auto& code = QIR->Instructions();
  if (code.size() > static_cast<std::size_t>(mark.Instructions)) code.resize(static_cast<std::size_t>(mark.Instructions));
  Messages.DropHeldSince(mark.Messages);
  Statement.TextBufferSlot = mark.TextBufferSlot;
}

void TPascalCompiler::ReleaseRereadMark(bool send) {
  Tokens.Release();
  Messages.Release(send);
}

// ---------------------------------------------------------------------------------------------
// Messages

void TPascalCompiler::NotifyUnitProgress() {
  if (!OnProgress) return;
  bool abort = false;
  OnProgress("Compiling " + SourceFileName(), Cur().Position, abort, SourceLength);
  if (abort) Messages.SetCount(101);
}

// ---------------------------------------------------------------------------------------------
// The pipeline

void TPascalCompiler::ResetCompile() {
  MainRoutine = CurrentRoutine = nullptr;
  unit_.Reset(Processor, SourcePath);
  Messages.SetCount(0);
  TempCounter = 0;
  AtGlobalLevel = true;
  ForwardRoutines.clear();
  UsedUnits.clear();
  for (const std::string& u : uses_->ProcessedUnits()) AppendUnique(UsedUnits, u);
  QIR->Reset();
  ResetStatementState();
  Messages.ResetHolds();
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
    Tokens.Start();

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
      result += Errors();
      result += FinishUnit();
    }
  } catch (...) {
    ReportInternalFault();
    result = 1;
  }
  finish_->ResetStage();
  // Whatever an earlier compile left must not outlive a failed one: the next build compiles
  // the unit again instead of linking the old or a partial file.
  if (result != 0 || Errors() != 0) RemoveUnitFile(UlbPathOfSource(SourcePath));
  return result;
}

void TPascalCompiler::ReportInternalFault() {
  const std::string text = InternalFaultText();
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
  ErrorInPlace(ecInternalError, position, text);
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
  const int errors = Errors();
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
  return Errors() != errors ? 1 : 0;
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
// Lookups by assembler-level name, and the call graph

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
