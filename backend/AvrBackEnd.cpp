/*
 * Connects the back-end interface to the optimizer and the code generator. The optimizer lives in
 * the unit's PassState, so repeated passes over one unit meet the same object, while a generator
 * is made anew for each Generate call.
 */
#include "AvrBackEnd.h"

#include "unAVRCodeGen.h"
#include "unOptimizer.h"
#include "unQIR.h"
#include "unULBFile.h"

namespace {

class OptimizerState final : public TQIRmachine::TPassState {
 public:
  void Reset() override { optimizer.Reset(); }
  Toptimizer optimizer;
};

}  // namespace

Toptimizer& OptimizerOf(TQIRmachine& unit) {
  // An empty PassState and one of another type both give null here, and a new state then replaces
  // what was there.
  auto* state = dynamic_cast<OptimizerState*>(unit.PassState.get());
  if (!state) {
    auto made = std::make_unique<OptimizerState>();
    state = made.get();
    unit.PassState = std::move(made);
  }
  return state->optimizer;
}

void RunOptimizer(TQIRmachine& unit) {
  Toptimizer& optimizer = OptimizerOf(unit);
  optimizer.OptimizerOption = unit.OptimizerOption;
  optimizer.Optimize(unit);
}

void TAvrBackEnd::Optimize(TQIRmachine& unit, const TOptimizeSettings& settings) {
  Toptimizer& optimizer = OptimizerOf(unit);
  optimizer.PrepareOperandsSetting = settings.PrepareOperands;
  optimizer.OptimizePasses = settings.OptimizePasses;
  optimizer.ReservedRegisters = settings.ReservedRegisters;
  // Finds the same optimizer again through PassState, so the settings stored above apply to this
  // run.
  RunOptimizer(unit);
}

void TAvrBackEnd::Generate(TQIRmachine& unit, const TCodeSettings& settings, TULBFile& out) {
  TAVRVirtualMachine generator;
  generator.SourceFiles = unit.SourceFiles;
  generator.IntVectorsSize = settings.IntVectorsSize;
  generator.ProgramMemoryReach = settings.ProgramMemoryReach;
  generator.HardwareMultiplier = settings.HardwareMultiplier;
  generator.OnCall = settings.OnCall;
  // The generator appends to its own container: it works on the caller's records, which go
  // back to the caller whatever happens, with what was appended before a failure.
  generator.Output.Records().swap(out.Records());
  // Declared after the generator and so destroyed before it: the records are swapped back while
  // generator.Output still exists.
  struct GiveBack {
    TULBFile& from;
    TULBFile& to;
    ~GiveBack() { to.Records().swap(from.Records()); }
  } giveBack{generator.Output, out};
  generator.GenerateCode(unit);
}
