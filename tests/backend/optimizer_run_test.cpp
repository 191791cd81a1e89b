// Whole runs of the optimizer: a generated unit of parser-shaped QIR comes out with every
// value placed and is accepted by the code generator; runs are repeatable; a failure hands
// the list back whole.
#include <gtest/gtest.h>

#include <stdexcept>

#include "QirGenerator.h"
#include "UlbRecords.h"
#include "optimizer_test_support.h"
#include "unAVRCodeGen.h"

using namespace opt_test;

namespace {

bool IsRegisterName(const std::string& s) {
  std::string base = s.substr(0, s.find('+'));
  if (base.size() < 2 || base[0] != 'R') return false;
  for (size_t i = 1; i < base.size(); ++i)
    if (base[i] < '0' || base[i] > '9') return false;
  return std::stoi(base.substr(1)) <= 31;
}

std::string GeneratedUnitText(int routines, int lines) {
  TQIRmachine m;
  qir_generator::Generator g(m);
  for (int k = 0; k < routines; ++k) g.Routine(qir_generator::Joined("r", qir_generator::Num(k)), lines);
  RunOptimizer(m);
  return m.QIRText();
}

TEST(OptimizerRun, AGeneratedUnitComesOutPlacedAndTranslatable) {
  TQIRmachine m;
  qir_generator::Generator g(m);
  m.EmitLabel("before");  // instructions outside routines stay where they are
  g.Routine("first", 1500);
  m.EmitLabel("between");
  g.Routine("second", 300);
  RunOptimizer(m);
  ASSERT_EQ(m.Items(0)->Text, "before");
  int routines = 0;
  for (int i = 0; i < m.Count(); ++i) {
    const TinstQIR& inst = *m.Items(i);
    if (inst.Kind == qkRoutineBegin) ++routines;
    if (inst.Kind == qkLabel && inst.Text == "between") {
      EXPECT_EQ(m.Items(i - 1)->Kind, qkRoutineEnd);
    }
    for (const TIntermObj* d : {inst.Dest, inst.Src1, inst.Src2}) {
      if (!d) continue;
      const TIntermObj* v = d->Parent() ? d->Parent() : d;
      if (v->ScopeClass == skTemporary || v->ScopeClass == skCallResult) {
        EXPECT_TRUE(IsRegisterName(v->Name)) << i << ": " << QirInstructionText(inst);
      }
    }
  }
  EXPECT_EQ(routines, 2);

  TAVRVirtualMachine vm;
  vm.SourceFiles = {"generated.apas"};
  ASSERT_NO_THROW(vm.GenerateCode(m));
  int instructions = 0;
  for (size_t i = 0; i < vm.Output.Count(); ++i) {
    const UlbInstruction r(vm.Output[i]);
    if (r.Kind() != rkInstruction && r.Kind() != rkAsmInstruction) continue;
    ++instructions;
    EXPECT_NE(r.Number(), 0) << "an instruction without a number";
    // Operands that look like registers name real ones.
    for (const std::string& op : {std::string(r.Op1()), std::string(r.Op2())})
      if (!op.empty() && op[0] == 'R' && op.size() > 1 && op[1] >= '0' && op[1] <= '9') {
        EXPECT_TRUE(IsRegisterName(op)) << op;
      }
  }
  EXPECT_GT(instructions, 1000);
}

TEST(OptimizerRun, RunsAreRepeatable) {
  EXPECT_EQ(GeneratedUnitText(3, 400), GeneratedUnitText(3, 400));
}

TEST(OptimizerRun, AListOptimisedTwiceStaysSound) {
  TQIRmachine m;
  qir_generator::Generator g(m);
  g.Routine("once", 400);
  RunOptimizer(m);
  const int count = m.Count();
  RunOptimizer(m);
  EXPECT_GE(m.Count(), count / 2);
  TAVRVirtualMachine vm;
  EXPECT_NO_THROW(vm.GenerateCode(m));
}

TEST(OptimizerRun, WithThePassesOffTheCodeStaysAsItIsButEveryValueIsPlaced) {
  Qir q;
  q.Begin("proc");
  TIntermObj* x = q.Global("x");
  TIntermObj* t = q.Temp("T1");
  q.Move(x, q.Const(3));
  q.Op(qoAdd, t, x, q.Const(4), otByte);
  q.Op(qoMul, q.Temp("T2"), q.Global("a"), q.Const(1), otByte);  // not simplified
  q.Op(qoAdd, q.Temp("T3"), x, q.Const(1), otByte);              // read by nobody: stays
  q.m.EmitGoto("L");
  q.Move(x, q.Const(9));                                          // unreachable: stays
  q.m.EmitLabel("L");
  q.Move(q.Global("y"), t);
  q.End();
  OptimizerOf(q.m).OptimizePasses = false;
  RunOptimizer(q.m);
  // T1 lives across the multiplication: saved in the frame and read back at the end.
  EXPECT_EQ(q.Body(),
            "  R16:byte := 3:short  ; byte\n"
            "  _x:byte := R16:byte  ; byte\n"
            "  R0:byte := _x:byte  ; byte\n"
            "  R16:byte := 4:short  ; byte\n"
            "  R16:byte := R0:byte + R16:byte  ; byte\n"
            "  FLOC_proc+0:byte := R16:byte  ; byte\n"
            "  R20:byte := _a:byte  ; byte\n"
            "  R16:byte := 1:short  ; byte\n"
            "  R0:byte := R20:byte * R16:byte  ; byte\n"
            "  R0:byte := _x:byte  ; byte\n"
            "  R16:byte := 1:short  ; byte\n"
            "  R0:byte := R0:byte + R16:byte  ; byte\n"
            "  goto L\n"
            "  R16:byte := 9:short  ; byte\n"
            "  _x:byte := R16:byte  ; byte\n"
            "L:\n"
            "  R0:byte := FLOC_proc+0:byte  ; byte\n"
            "  _y:byte := R0:byte  ; byte\n");

  TQIRmachine m;
  qir_generator::Generator g(m);
  g.Routine("unoptimised", 800);
  OptimizerOf(m).OptimizePasses = false;
  RunOptimizer(m);
  TAVRVirtualMachine vm;
  EXPECT_NO_THROW(vm.GenerateCode(m));
}

// A division by the constant 0 is the program's own business at run time (the run-time
// routines define its result): the optimizer keeps it and every routine around it, and a
// setting never decides whether a program builds.
TEST(OptimizerRun, ADivisionByZeroIsLeftToRunTime) {
  Qir q;
  q.m.EmitLabel("first");
  q.Begin("ok");
  q.Move(q.Global("a"), q.Const(1));
  q.End();
  q.Begin("div");
  TIntermObj* x = q.Global("x");
  q.Move(x, q.Const(0));
  q.Op(qoDiv, q.Global("y"), q.Const(10), x, otByte);
  q.End();
  q.Begin("after");
  q.Move(q.Global("b"), q.Const(2));
  q.End();
  q.m.EmitLabel("last");
  EXPECT_NO_THROW(RunOptimizer(q.m));
  const std::string text = q.m.QIRText();
  EXPECT_EQ(text.rfind("first:\nroutine ok\n", 0), 0u) << text;
  EXPECT_NE(text.find("routine div\n"), std::string::npos);
  EXPECT_NE(text.find(" / "), std::string::npos) << text;
  EXPECT_NE(text.find("end after\nlast:\n"), std::string::npos) << text;
  EXPECT_EQ(OptimizerOf(q.m).RoutineList.size(), 3u);
}

}  // namespace
