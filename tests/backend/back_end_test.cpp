// The back end behind the compiler's interface: it does what the optimizer and the code
// generator do when driven by hand, with the settings it is given, into the container the
// compiler hands it, and gives that container back whole when the generation fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AvrBackEnd.h"
#include "QirGenerator.h"
#include "UlbRecords.h"
#include "codegen_test_support.h"
#include "unAVRCodeGen.h"
#include "unOptimizer.h"

namespace {

// A generated unit of two routines; the generator owns the operands.
struct GeneratedUnit {
  TQIRmachine m;
  qir_generator::Generator g{m};
  GeneratedUnit() {
    g.Routine("first", 300);
    g.Routine("second", 200);
    m.SourceFiles = {"unit.apas"};
  }
};

std::vector<std::string> Texts(const TULBFile& f, std::size_t from) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < f.Count(); ++i) out.push_back(TAVRVirtualMachine::RecordText(f[i]));
  return out;
}

TEST(AvrBackEnd, OptimizesAndGeneratesAsTheOptimizerAndGeneratorDoByHand) {
  for (const bool passes : {true, false}) {
    for (const bool prepare : {true, false}) {
      SCOPED_TRACE(std::string(passes ? "passes" : "no passes") + (prepare ? ", prepared" : ""));
      GeneratedUnit hand;
      TQIRmachine& byHand = hand.m;
      OptimizerOf(byHand).OptimizePasses = passes;
      OptimizerOf(byHand).PrepareOperandsSetting = prepare;
      RunOptimizer(byHand);
      TAVRVirtualMachine generator;
      generator.SourceFiles = byHand.SourceFiles;
      generator.IntVectorsSize = 26;
      generator.ProgramMemoryReach = TProgramReach::Far;
      generator.HardwareMultiplier = true;
      int handCalls = 0;
      generator.OnCall = [&](const std::string&, const std::string&) { ++handCalls; };
      generator.GenerateCode(byHand);

      GeneratedUnit generated;
      TQIRmachine& unit = generated.m;
      TAvrBackEnd backEnd;
      TOptimizeSettings optimize;
      optimize.OptimizePasses = passes;
      optimize.PrepareOperands = prepare;
      backEnd.Optimize(unit, optimize);
      EXPECT_EQ(unit.QIRText(), byHand.QIRText());
      EXPECT_EQ(OptimizerOf(unit).Machine, &unit);  // the optimizer stays with its list

      TULBFile out;
      out.Add(MakeUlbSourceName("unit.apas"));
      TCodeSettings code;
      code.IntVectorsSize = 26;
      code.ProgramMemoryReach = TProgramReach::Far;
      code.HardwareMultiplier = true;
      int calls = 0;
      code.OnCall = [&](const std::string&, const std::string&) { ++calls; };
      backEnd.Generate(unit, code, out);
      ASSERT_GT(out.Count(), 1u);
      EXPECT_EQ(out[0].Kind(), rkSourceName);  // what the compiler wrote before stays first
      EXPECT_EQ(Texts(out, 1), Texts(generator.Output, 0));
      EXPECT_EQ(calls, handCalls);
    }
  }
}

TEST(AvrBackEnd, AFailedGenerationHandsTheContainerBackWithWhatWasAppended) {
  cgtest::Unit u;
  u.qir.SourceFiles = {"unit.apas"};
  TIntermObj* routine = u.Routine("unit_p", "p");
  u.qir.EmitRoutineBegin(routine);
  // A store between two indirect operands: a form the generator cannot translate.
  u.Op(qoMove, u.Ind(u.R("R26", otWord), otByte, "T1"), u.Ind(u.R("R18", otWord), otByte, "T2"),
       nullptr, otByte);
  u.qir.EmitRoutineEnd(routine);

  TULBFile out;
  out.Add(std::make_unique<TULBStructure>(rkSourceName));
  TAvrBackEnd backEnd;
  EXPECT_THROW(backEnd.Generate(u.qir, TCodeSettings{}, out), ECodeGenError);
  ASSERT_GE(out.Count(), 2u);
  EXPECT_EQ(out[0].Kind(), rkSourceName);
  EXPECT_EQ(out[1].Kind(), rkSourceFile);
}

// Resetting a list resets its optimizer: the numbering of temporaries starts again.
TEST(AvrBackEnd, TheListsOptimizerIsMadeOnceAndResetWithTheList) {
  TQIRmachine m;
  m.OptimizerOption = 5;
  m.EmitLabel("L");
  RunOptimizer(m);
  Toptimizer& optimizer = OptimizerOf(m);
  EXPECT_EQ(optimizer.OptimizerOption, 5);
  EXPECT_EQ(optimizer.Machine, &m);
  EXPECT_EQ(&OptimizerOf(m), &optimizer);
  EXPECT_EQ(m.Count(), 1);
  optimizer.TempCounter = 7;
  m.Reset();
  EXPECT_EQ(&OptimizerOf(m), &optimizer);
  EXPECT_EQ(optimizer.TempCounter, 0);
}

}  // namespace
