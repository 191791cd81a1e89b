// The end-of-unit pass (see EndOfUnitPass.h).
#include "EndOfUnitPass.h"

#include <cstring>

#include "BackEnd.h"
#include "CompilerSettings.h"
#include "Paths.h"
#include "RegisterVariables.h"
#include "SymbolUtils.h"
#include "UlbRecords.h"
#include "UnitFreshness.h"
#include "UnitSymbols.h"
#include "UnitWriter.h"
#include "unIntermObj.h"
#include "unPascalCompilerAVR.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unULBFile.h"

int RecordTypeIdBase(const std::string& unitName) {
  // FNV-1a over the lower-case name; 256 identities per unit, below 2^31.
  uint32_t h = 2166136261u;
  for (unsigned char ch : platform::LowerCase(unitName)) {
    h ^= ch;
    h *= 16777619u;
  }
  return static_cast<int>(256u * (1u + h % 8000000u));
}

TEndOfUnitPass::TEndOfUnitPass(const TCompilerSettings& settings, TUnitSymbols& unit, TQIRmachine& qir,
                               const TOperands& operands, THost host)
    : settings_(settings),
      unit_(unit),
      qir_(qir),
      operands_(operands),
      host_(std::move(host)),
      writer_(std::make_unique<TUnitWriter>(unit)) {}

TEndOfUnitPass::~TEndOfUnitPass() = default;

TULBFile& TEndOfUnitPass::File() { return writer_->File(); }

TIntermObj* TEndOfUnitPass::FindObject(const std::string& name) const {
  auto it = operands_.find(name);
  return it == operands_.end() ? nullptr : it->second.get();
}

int TEndOfUnitPass::Run(const TInput& input) {
  stage_ = TStage::Finish;
  writer_->Clear();
  const std::string fileName = platform::ExtractFileName(input.SourcePath);
  const std::string ulbPath = UlbPathOfSource(input.SourcePath);
  // A unit of a read-only folder goes to the cache, whose folder may not exist yet; when it
  // cannot be made, the failed save below names that folder and why.
  std::string folderFault;
  const std::string ulbFolder = platform::ExtractFilePath(ulbPath);
  int folderError = 0;
  if (!ulbFolder.empty() && !platform::DirectoryExists(ulbFolder) && !platform::MakeFolders(ulbFolder, &folderError))
    folderFault = "the folder \"" + ulbFolder + "\" cannot be made: " + std::strerror(folderError);

  DropUnusedLocals();
  OptimizeUnit(fileName);
  writer_->WriteRoutineRecords(*unit_.Routines, fileName);
  WriteUsesRecords(input.UsedUnits);
  // A unit with errors leaves no unit file at all (the compile removes it): a partial one
  // could be taken for a whole unit by a later build, and a missing one is simply compiled
  // again whenever it is met.
  if (host_.ErrorCount() != 0) return FailUnit();

  // Record types' identities are numbers of this unit that do not change from one compile
  // to the next (see RecordTypeIdBase).
  writer_->WriteRecordTypes(*unit_.Types, RecordTypeIdBase(input.UnitName));
  writer_->WriteNamedTypes(settings_.Processor);
  WriteSymbols(fileName);
  // An error reported by this pass (a function result never assigned) fails the unit like
  // any other error.
  if (host_.ErrorCount() != 0) return FailUnit();
  WriteFrameTemporaries();
  GenerateCode();
  // Half-generated code must never link.
  if (host_.ErrorCount() != 0) return FailUnit();

  writer_->WriteHeadRecords(fileName, settings_.DeviceName, input.ClockDependent, settings_.Clock);
  writer_->WriteCallGraph(input.CallGraphRoot, *unit_.Routines);
  RecordFrameExtents();
  writer_->WriteClosingClock();
  // The source's date stamp, taken when the source was read, and what the unit exports
  // (see UnitExportFingerprint).
  writer_->WriteSourceDate(input.SourceDate);
  // A unit file that cannot be written is an error of its own: the users would otherwise
  // link whatever an older compile left there.
  TULBFile& out = File();
  if (out.SaveToFile(ulbPath) != 0)
    host_.Error(ecCannotWrite, 0, ulbPath, folderFault.empty() ? out.LastError() : folderFault);
  else TULBFileCache::RememberWritten(ulbPath, out);  // the importers take it from memory
  return host_.ErrorCount();
}

int TEndOfUnitPass::FailUnit() {
  writer_->Clear();
  return host_.ErrorCount();
}

void TEndOfUnitPass::DropUnusedLocals() {
  // Locals never used are dropped by the later stages.
  for (const auto& v : *unit_.Symbols)
    if (v->Scope == vsLocal && v->Constness != vcConstant && !v->Used)
      if (TIntermObj* d = FindObject(v->AsmName)) d->TypeCode = otNone;
}

void TEndOfUnitPass::OptimizeUnit(const std::string& fileName) {
  qir_.ProjectInfo = settings_.ProjectInfo;
  qir_.SourceFiles.assign(1, fileName);
  // Without a back end the unit fails here and leaves no unit file.
  if (!settings_.BackEnd) {
    host_.Error(ecInternalError, 0, "no back end to optimize and generate the code", {});
    return;
  }
  // A register variable holds its register for the whole run, whichever routine runs: the
  // unit's own ones (locals too, since the routines they call run while they live) and
  // those of every unit the symbol table knows.
  TOptimizeSettings optimizer = settings_.Optimizer;
  auto reserve = [&optimizer](const TVariable* v) {
    if (v->IsRegister)
      optimizer.ReservedRegisters |= RegisterVariableMask(v->Name, StorageSize(v));
  };
  for (const auto& v : *unit_.Symbols) reserve(&*v);
  if (settings_.Processor)
    for (const auto& v : settings_.Processor->Variables) reserve(&*v);
  stage_ = TStage::Optimize;
  settings_.BackEnd->Optimize(qir_, optimizer);
  stage_ = TStage::Finish;
}

void TEndOfUnitPass::WriteUsesRecords(const std::vector<std::string>& usedUnits) {
  // In the order of the uses list, each with the export fingerprint of the unit as this
  // compile saw it.
  for (std::size_t i = usedUnits.size(); i-- > 0;)
    writer_->WriteUsesRecordAtHead(usedUnits[i], host_.UsedUnitFingerprint(usedUnits[i]));
}

void TEndOfUnitPass::WriteSymbols(const std::string& fileName) {
  for (std::size_t i = 0; i < unit_.Symbols->Count(); ++i) {
    TVariable* v = (*unit_.Symbols)[i];
    const bool reportable = v->Reportable && !v->IsTemporary && !v->IsRegister;
    const bool ofThisFile = platform::SameText(platform::ExtractFileName(v->FileName), fileName);
    if (!v->Used && (v->Scope == vsLocal || v->Scope == vsAbsolute)) {
      if (platform::SameText(v->Name, "result")) {
        if (v->Owner) host_.Error(ecResultUndefined, v->Owner->Position, v->Owner->Name, {});
      } else if (reportable && v->Constness == vcConstant && ofThisFile) {
        host_.Hint(hcConstantNotUsed, v->Position, v->Name);
      }
      continue;
    }
    if (v->Used && v->Scope == vsLocal && v->Owner) {
      TIntermObj* d = FindObject(v->AsmName);
      TIntermObj* rd = FindObject(v->Owner->AsmName);
      if (d && rd && d->TypeCode == otNone) {
        host_.Hint(hcEliminated, v->Position, v->Name + " (" + v->Owner->Name + ")");
        continue;
      }
    }
    if (v->Scope == vsAbsolute || !v->Reportable || v->IsTemporary) continue;
    writer_->WriteSymbolRecords(*v, false);
  }
}

void TEndOfUnitPass::WriteFrameTemporaries() {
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

void TEndOfUnitPass::GenerateCode() {
  // A unit's interrupt routines need the device's vector table size as much as a program's
  // do: without it they would end with RET.
  const TDeviceLayout layout = DeviceLayoutOf(settings_);
  TCodeSettings code;
  code.IntVectorsSize = settings_.Processor ? layout.VectorTableSize() : 32;
  code.OnCall = host_.OnCall;
  // Chips with more than 64 KB of flash read program memory with ELPM and RAMPZ; the
  // classic core among them (CORE_VERSION 4) has only the form without operands.
  using Reach = TProgramReach;
  code.ProgramMemoryReach = TDeviceLayout::ValueOr(layout.FlashEnd, 0) <= 32768       ? Reach::Near
                            : TDeviceLayout::ValueOr(layout.CoreVersion, 0) == 4 ? Reach::FarClassic
                                                                                 : Reach::Far;
  // The device unit declares HAS_MUL on the chips with MUL and MOVW.
  code.HardwareMultiplier = TDeviceLayout::ValueOr(layout.HasMul, 0) == 1;
  stage_ = TStage::CodeGen;
  settings_.BackEnd->Generate(qir_, code, File());
  stage_ = TStage::Finish;
}

void TEndOfUnitPass::RecordFrameExtents() {
  // The frame extents the optimizer recorded go into the routine records.
  for (const auto& rec : File().Records()) {
    if (rec->Kind() != rkRoutine) continue;
    const UlbRoutine routine(*rec);
    TIntermObj* d = FindObject(std::string(routine.AsmName()));
    if (d && d->FrameExtent != kNoFrameExtent) routine.SetFrameExtent(d->FrameExtent);
  }
}
