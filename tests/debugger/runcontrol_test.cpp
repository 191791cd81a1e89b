// Run control: reset, the slices of each run operation, breakpoints tested after every
// instruction (the last of a slice too) with the start line ignored, stepping over and out
// of calls, run to cursor, the end loop, and the history of executed instructions.
#include <functional>

#include <gtest/gtest.h>

#include "SimTestUtil.h"

using namespace simtest;

namespace {

// main.apas: reset vector, two lines, a call to a 100-instruction routine in unit.apas,
// one more line and the end loop.
std::vector<TProgramRecord> CallProgram() {
  ProgramBuilder p;
  p.Add(29, RJMP(1), 1);                      // 0: reset vector -> 2
  p.At(2).Add(69, LDI(16, 1), 10);            // 2
  p.Add(69, LDI(17, 2), 10);                  // 3
  p.Add(33, RCALL(20 - 5), 11);               // 4: call 20
  p.Add(69, LDI(18, 3), 12);                  // 5
  p.Add(29, END_LOOP, 13);                    // 6
  p.At(20).Add(18, INC(20), 30, 1);           // 20: routine
  for (int i = 0; i < 99; ++i) p.Add(18, INC(20), 31, 1);
  p.Add(37, RET, 32, 1);                      // 120
  return p.Take();
}

struct Sim {
  TAVRSimulator sim;
  TBreakpointList breakpoints;
  std::vector<std::string> errors;

  explicit Sim(std::vector<TProgramRecord> program, std::vector<std::string> files = {"main.apas", "unit.apas"}) {
    EXPECT_EQ(sim.LoadProgram(std::move(program), std::move(files)), 0) << sim.LoadError();
    sim.SetBreakpointList(&breakpoints);
    sim.OnError = [this](const std::string& t) { errors.push_back(t); };
    sim.Reset();
    sim.Data[ADDR_SPL] = 0xFF;
    sim.Data[ADDR_SPH] = 0x21;
  }
  // What the main window does: Running set, the operation called until it returns 0.
  template <class Op>
  int Drive(Op op, int maxCalls = 1000) {
    sim.Running = true;
    int calls = 1;
    while (op() == 1 && calls < maxCalls) ++calls;
    sim.Running = false;
    return calls;
  }
  int Line() const { return sim.CurrentLine(); }
};

}  // namespace

TEST(RunControl, ResetRunsTheResetVectorAndClearsState) {
  Sim s(CallProgram());
  s.sim.Data[0x300] = 7;
  s.sim.Reset();
  EXPECT_EQ(s.sim.PC, 2);
  EXPECT_EQ(s.sim.CycleCount, 0);
  EXPECT_EQ(s.sim.Data[0x300], 0);
  EXPECT_EQ(s.sim.CurrentFile(), "main.apas");
  EXPECT_EQ(s.sim.CurrentLine(), 10);
  EXPECT_TRUE(s.sim.StartPending);
  EXPECT_EQ(s.sim.CallStackCount(), 0);
}

TEST(RunControl, StepIntoStopsAtTheNextLineAndEntersCalls) {
  Sim s(CallProgram());
  EXPECT_EQ(s.Drive([&] { return s.sim.StepInto(); }), 1);
  EXPECT_EQ(s.sim.PC, 4);  // line 10 has two instructions
  s.Drive([&] { return s.sim.StepInto(); });
  EXPECT_EQ(s.sim.PC, 20);  // first instruction of the routine
  EXPECT_EQ(s.sim.CurrentFile(), "unit.apas");
  EXPECT_EQ(s.sim.CallStackCount(), 1);
}

TEST(RunControl, StepOverRunsTheWholeCallAndStopsAtTheNextLine) {
  Sim s(CallProgram());
  s.Drive([&] { return s.sim.StepOver(); });
  ASSERT_EQ(s.sim.PC, 4);
  s.Drive([&] { return s.sim.StepOver(); });
  EXPECT_EQ(s.sim.PC, 5);
  EXPECT_EQ(s.sim.Data[20], 100);
  EXPECT_EQ(s.sim.CallStackCount(), 0);
  EXPECT_TRUE(s.sim.StartPending);
}

TEST(RunControl, StepOverStopsAtABreakpointInsideTheCall) {
  Sim s(CallProgram());
  s.breakpoints.Add("UNIT.apas", 31);
  s.Drive([&] { return s.sim.StepOver(); });
  s.Drive([&] { return s.sim.StepOver(); });
  EXPECT_EQ(s.sim.PC, 21);
  EXPECT_EQ(s.sim.CurrentFile(), "unit.apas");
}

TEST(RunControl, StepOverSpanningSlicesStopsAfterTheReturn) {
  // A call of 1000 instructions needs two slices of 800.
  ProgramBuilder p;
  p.Add(29, RJMP(1), 1);
  p.At(2).Add(33, RCALL(10 - 3), 5);
  p.Add(69, LDI(18, 3), 6);
  p.Add(29, END_LOOP, 7);
  p.At(10);
  for (int i = 0; i < 1000; ++i) p.Add(134, NOP, 20);
  p.Add(37, RET, 21);
  Sim s(p.Take(), {"main.apas"});
  EXPECT_EQ(s.Drive([&] { return s.sim.StepOver(); }), 2);
  EXPECT_EQ(s.sim.PC, 3);
}

TEST(RunControl, StepOutStopsAfterTheReturnAndPauseStopsIt) {
  Sim s(CallProgram());
  s.Drive([&] { return s.sim.StepInto(); });
  s.Drive([&] { return s.sim.StepInto(); });
  ASSERT_EQ(s.sim.PC, 20);
  s.Drive([&] { return s.sim.StepOut(); });
  EXPECT_EQ(s.sim.PC, 5);
  EXPECT_EQ(s.sim.CurrentLine(), 12);

  // Pause: Running cleared between slices stops the operation after one more instruction.
  Sim t(CallProgram());
  t.Drive([&] { return t.sim.StepInto(); });
  t.Drive([&] { return t.sim.StepInto(); });
  t.sim.Running = false;
  EXPECT_EQ(t.sim.StepOut(), 0);
  EXPECT_EQ(t.sim.PC, 21);
}

TEST(RunControl, RunStopsOnlyAtTheEndLoop) {
  Sim s(CallProgram());
  int calls = s.Drive([&] { return s.sim.Run(); });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s.sim.PC, 6);
  EXPECT_TRUE(s.errors.empty());
  // The end loop itself cleared Running: the call returned 0 right after executing it.
  s.sim.Running = true;
  EXPECT_EQ(s.sim.Run(), 0);
  EXPECT_FALSE(s.sim.Running);
  EXPECT_EQ(s.sim.PC, 6);
}

TEST(RunControl, SlicesHaveTheirSizes) {
  // A long loop of NOPs on one line: every operation runs its full slice and returns 1.
  struct OpCase {
    const char* name;
    std::function<int(TAVRSimulator&)> op;
    int slice;
  };
  const OpCase ops[] = {
      {"Run", [](TAVRSimulator& x) { return x.Run(); }, 400},
      {"StepOver", [](TAVRSimulator& x) { return x.StepOver(); }, 800},
      {"StepInto", [](TAVRSimulator& x) { return x.StepInto(); }, 800},
      {"StepOut", [](TAVRSimulator& x) { return x.StepOut(); }, 1800},
      {"RunToCursor", [](TAVRSimulator& x) { return x.RunToCursor("main.apas", 99); }, 1800},
  };
  for (const auto& o : ops) {
    ProgramBuilder q;
    q.Add(29, RJMP(1), 1);
    q.At(2);
    for (int i = 0; i < 5000; ++i) q.Add(134, NOP, 3);
    Sim s(q.Take(), {"main.apas"});
    s.sim.Running = true;
    EXPECT_EQ(o.op(s.sim), 1) << o.name;
    EXPECT_EQ(s.sim.CycleCount, o.slice) << o.name;
  }
}

TEST(RunControl, RunIgnoresTheStartLineUntilExecutionLeavesIt) {
  ProgramBuilder p;
  p.Add(29, RJMP(1), 1);
  p.At(2).Add(69, LDI(16, 3), 5);       // 2
  p.Add(5, SUBI(16, 1), 6);             // 3  <- breakpoint
  p.Add(50, BRNE(-2), 7);               // 4  back to 3
  p.Add(29, END_LOOP, 8);               // 5
  Sim s(p.Take(), {"main.apas"});
  s.breakpoints.Add("main.apas", 6);
  s.Drive([&] { return s.sim.Run(); });
  ASSERT_EQ(s.sim.PC, 3);  // stops when it reaches line 6
  ASSERT_EQ(s.sim.Data[16], 3);
  s.Drive([&] { return s.sim.Run(); });  // starts on line 6: runs the loop once
  EXPECT_EQ(s.sim.PC, 3);
  EXPECT_EQ(s.sim.Data[16], 2);
  s.Drive([&] { return s.sim.Run(); });
  EXPECT_EQ(s.sim.Data[16], 1);
  s.Drive([&] { return s.sim.Run(); });
  EXPECT_EQ(s.sim.PC, 5);  // the loop ended; the end loop stops the run
}

TEST(RunControl, BreakpointOnTheLastInstructionOfASliceStopsInThatSlice) {
  for (int nops : {399, 400, 401}) {
    ProgramBuilder p;
    p.Add(29, RJMP(1), 1);
    p.At(2);
    for (int i = 0; i < nops; ++i) p.Add(134, NOP, 3);
    p.Add(134, NOP, 4);  // breakpoint
    p.Add(29, END_LOOP, 5);
    Sim s(p.Take(), {"main.apas"});
    s.breakpoints.Add("main.apas", 4);
    s.sim.Running = true;
    int first = s.sim.Run();
    EXPECT_EQ(first, nops <= 400 ? 0 : 1) << nops;
    if (first == 1) {
      EXPECT_EQ(s.sim.Run(), 0);
    }
    EXPECT_EQ(s.sim.CurrentLine(), 4) << nops;
  }
}

TEST(RunControl, BreakpointListChangesBetweenSlicesAreSeen) {
  Sim s(CallProgram());
  s.sim.Running = true;
  s.sim.Run();  // ran to the end loop
  s.sim.Reset();
  s.breakpoints.Add("main.apas", 12);
  s.Drive([&] { return s.sim.Run(); });
  EXPECT_EQ(s.sim.PC, 5);
  s.breakpoints.Clear();
  s.sim.Reset();
  s.Drive([&] { return s.sim.Run(); });
  EXPECT_EQ(s.sim.PC, 6);
  // A caption that names no source file of the program never matches.
  s.breakpoints.Add("other.apas", 12);
  s.sim.Reset();
  s.Drive([&] { return s.sim.Run(); });
  EXPECT_EQ(s.sim.PC, 6);
}

TEST(RunControl, RunToCursorStopsAtTheLineOrRunsToTheEnd) {
  Sim s(CallProgram());
  s.Drive([&] { return s.sim.RunToCursor("/home/user/project/UNIT.APAS", 32); });
  EXPECT_EQ(s.sim.PC, 120);
  EXPECT_TRUE(s.sim.StartPending);
  // A line without code: only the end loop ends it.
  Sim t(CallProgram());
  t.Drive([&] { return t.sim.RunToCursor("main.apas", 99); });
  EXPECT_EQ(t.sim.PC, 6);
}

TEST(RunControl, RunToCursorAndStepIntoIgnoreBreakpoints) {
  Sim s(CallProgram());
  s.breakpoints.Add("unit.apas", 31);
  s.Drive([&] { return s.sim.RunToCursor("main.apas", 12); });
  EXPECT_EQ(s.sim.PC, 5);
}

TEST(RunControl, HistoryKeepsTheLast500TextsAndShowsPairOperands) {
  ProgramBuilder p;
  p.Add(29, RJMP(1), 1);
  p.At(2).Add(3, 0x9601, 2);  // ADIW R24, 1
  for (int i = 0; i < 600; ++i) p.Add(18, INC(20), 3);
  p.Add(29, END_LOOP, 4);
  auto program = p.Take();
  program[1].Op1 = "R24";
  program[1].Op2 = "1";
  for (size_t i = 2; i < program.size(); ++i) program[i].Op1 = "r20";
  Sim s(std::move(program), {"main.apas"});
  std::vector<std::string> texts;
  s.sim.OnStep = [&](const std::string& t) { texts.push_back(t); };
  s.sim.SetHistoryEnabled(true);
  s.Drive([&] { return s.sim.Run(); });
  ASSERT_EQ(texts.size(), 602u);
  EXPECT_EQ(texts[0], "  ADIW\tR24, 1");
  EXPECT_EQ(texts[1], "  INC\tR20");
  auto lines = s.sim.HistoryLines();
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines.back(), texts.back());
  EXPECT_EQ(lines.front(), texts[102]);
  s.sim.ClearHistory();
  EXPECT_TRUE(s.sim.HistoryLines().empty());
}

TEST(RunControl, DrivePumpsBetweenSlicesAndPauseStopsTheRun) {
  // An endless loop: only a Pause given while the user interface is pumped ends the run.
  ProgramBuilder p;
  p.Add(29, RJMP(1), 1);
  p.At(2).Add(134, NOP, 2);
  p.Add(29, RJMP(-2), 3);
  Sim s(p.Take(), {"main.apas"});
  struct PausingPump : platform::IPump {
    TAVRSimulator* sim = nullptr;
    int calls = 0;
    void ProcessMessages() override {
      if (++calls == 3) sim->Running = false;  // the Run/Pause command
    }
  } pump;
  pump.sim = &s.sim;
  s.sim.Data[0x300] = 1;
  s.sim.Changed[0x300] = 1;
  int slices = s.sim.Drive([&] { return s.sim.Run(); }, &pump);
  EXPECT_EQ(slices, 4);
  EXPECT_EQ(pump.calls, 3);
  EXPECT_FALSE(s.sim.Running);
  EXPECT_EQ(s.sim.Changed[0x300], 0);
  EXPECT_EQ(s.sim.InstructionCount, 1u + 3 * 400 + 1);  // reset vector, three slices, one more
}
