// Run control: reset, the slices of each run operation, breakpoints tested after every
// instruction (the last of a slice too) with the start line ignored, stepping over and out
// of calls, run to cursor, the end loop, and the history of executed instructions.
#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "AvrInstructionTable.h"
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

namespace {

// Two-register and register-pair opcodes.
uint16_t RR(uint16_t base, int d, int r) { return uint16_t(base | (r & 16) << 5 | d << 4 | (r & 15)); }
uint16_t PAIR(uint16_t base, int pairLow, int k) {
  return uint16_t(base | (k & 0x30) << 2 | ((pairLow - 24) / 2) << 4 | (k & 15));
}

// A program that exercises the dispatch from record to record: loads and stores through the
// pointers, arithmetic and shifts, pair arithmetic, skips over one- and two-word
// instructions, a call with pushes, a multiplication, the counted delay loop, taken and
// untaken branches, and the end loop.
std::vector<TProgramRecord> MixedProgram() {
  ProgramBuilder p;
  p.Add(aiRJMP, RJMP(1), 1);
  p.At(2).Add(aiLDI, LDI(26, 0x00), 2);                    // X = 0x0200
  p.Add(aiLDI, LDI(27, 0x02), 2);
  p.Add(aiLDI, LDI(28, 0x00), 2);                          // Y = 0x0300
  p.Add(aiLDI, LDI(29, 0x03), 2);
  p.Add(aiLDI, LDI(24, 0x40), 2);                          // R25:R24 = 0x0040
  p.Add(aiLDI, LDI(17, 40), 3);                            // 7: loop count
  p.Add(aiLD_XINC, uint16_t(0x900D | 0 << 4), 4);          // 8: loop: LD R0, X+
  p.Add(aiADD, RR(0x0C00, 1, 0), 4);                       // ADD R1, R0
  p.Add(aiEOR, RR(0x2400, 2, 1), 4);                       // EOR R2, R1
  p.Add(aiST_YINC, uint16_t(0x9209 | 2 << 4), 5);          // ST Y+, R2
  p.Add(aiLSL, RR(0x0C00, 3, 3), 5);                       // LSL R3
  p.Add(aiADC, RR(0x1C00, 3, 0), 5);                       // ADC R3, R0
  p.Add(aiASR, uint16_t(0x9405 | 2 << 4), 5);              // ASR R2
  p.Add(aiADIW, PAIR(0x9600, 24, 3), 6);                   // ADIW R24, 3
  p.Add(aiSBIW, PAIR(0x9700, 26, 1), 6);                   // SBIW R26, 1
  p.Add(aiSBRS, uint16_t(0xFE00 | 17 << 4 | 0), 7);        // SBRS R17, 0
  p.Add(aiSTS, uint16_t(0x9200 | 3 << 4), 7, 0, 0x0400);   // STS 0x0400, R3 (two words)
  p.Add(aiCPSE, RR(0x1000, 17, 17), 7);                    // CPSE R17, R17: always skips
  p.Add(aiINC, INC(4), 7);                                 // skipped
  p.Add(aiRCALL, RCALL(40 - 23), 8);                       // 22: call 40
  p.Add(aiSUBI, SUBI(17, 1), 9);                           // 23
  p.Add(aiBRNE, BRNE(8 - 25), 9);                          // 24: BRNE loop
  p.Add(aiLDI, LDI(18, 7), 10);                            // 25
  p.Add(aiDEC, DEC(18), 10);                               // 26: DEC R18 / BRNE back
  p.Add(aiBRNE, BRNE(-2), 10);                             // 27
  p.Add(aiRJMP, END_LOOP, 11);                             // 28
  p.At(40).Add(aiPUSH, uint16_t(0x920F | 16 << 4), 20);    // 40: PUSH R16
  p.Add(aiMUL, RR(0x9C00, 2, 3), 20);                      // MUL R2, R3
  p.Add(aiMOVW, uint16_t(0x0100 | 3 << 4 | 0), 20);        // MOVW R6, R0
  p.Add(aiLDI, LDI(16, 0x99), 21);                         // R16 changes ...
  p.Add(aiPOP, uint16_t(0x900F | 16 << 4), 21);            // ... and is restored
  p.Add(aiRET, RET, 22);
  return p.Take();
}

void SeedMemory(TAVRSimulator& sim) {
  for (int i = 0; i < 64; ++i) sim.Data[0x200 + i] = uint8_t(i * 37 + 11);
  sim.Data[16] = 0x5A;
}

}  // namespace

TEST(RunControl, RunsInSlicesMatchSingleStepsRecordForRecord) {
  // The same program run by Run (records dispatched one to the next, with a breakpoint on a
  // line it never reaches and the history on) and by Step one record at a time: every
  // register, byte, change mark, cycle, count and history line agrees.
  Sim run(MixedProgram(), {"main.apas"}), step(MixedProgram(), {"main.apas"});
  for (Sim* s : {&run, &step}) {
    SeedMemory(s->sim);
    s->sim.SetHistoryEnabled(true);
    s->breakpoints.Add("main.apas", 50);
    s->sim.ClearChangeMarks();
  }
  run.sim.Running = true;
  int slices = 1;
  while (run.sim.Run() == 1) ++slices;
  step.sim.Running = true;
  while (step.sim.Running) ASSERT_EQ(step.sim.Step(), 0);
  EXPECT_GT(slices, 2);
  EXPECT_EQ(run.sim.PC, 28);
  EXPECT_EQ(run.sim.PC, step.sim.PC);
  EXPECT_EQ(run.sim.InstructionCount, step.sim.InstructionCount);
  EXPECT_EQ(run.sim.CycleCount, step.sim.CycleCount);
  EXPECT_EQ(run.sim.LastCycles, step.sim.LastCycles);
  EXPECT_EQ(run.sim.CallStackCount(), step.sim.CallStackCount());
  EXPECT_EQ(run.sim.CurrentLine(), step.sim.CurrentLine());
  EXPECT_TRUE(run.sim.Data == step.sim.Data);
  EXPECT_TRUE(run.sim.Changed == step.sim.Changed);
  EXPECT_EQ(run.sim.HistoryLines(), step.sim.HistoryLines());
  EXPECT_EQ(run.sim.Data[18], 0);    // the delay loop ran
  EXPECT_EQ(run.sim.Data[4], 0);     // the skipped INC never did
  EXPECT_EQ(run.sim.Data[16], 0x5A); // restored by the routine
  EXPECT_TRUE(run.errors.empty());
}

TEST(RunControl, ChangeMarksOfARunFollowEveryWrite) {
  // A byte changed and changed back is marked; a byte written with its own value is not; a
  // register window's mark 2 becomes 1 when the byte changes and stays when it does not.
  ProgramBuilder p;
  p.Add(aiRJMP, RJMP(1), 1);
  p.At(2).Add(aiLDI, LDI(16, 5), 2);
  p.Add(aiLDI, LDI(16, 0), 2);
  p.Add(aiLDI, LDI(17, 0), 2);
  p.Add(aiLDI, LDI(18, 0), 2);
  p.Add(aiLDI, LDI(19, 7), 2);
  p.Add(aiSEC, 0x9408, 3);                                 // SREG there and back
  p.Add(aiCLC, 0x9488, 3);
  p.Add(aiSTS, uint16_t(0x9200 | 19 << 4), 4, 0, 0x0300);  // a data byte there and back
  p.Add(aiSTS, uint16_t(0x9200 | 17 << 4), 4, 0, 0x0300);
  p.Add(aiSTS, uint16_t(0x9200 | 17 << 4), 4, 0, 0x0301);  // its own value
  p.Add(aiRJMP, END_LOOP, 5);
  TAVRSimulator sim;
  ASSERT_EQ(sim.LoadProgram(p.Take(), {"main.apas"}), 0);
  sim.Reset();
  sim.Changed[18] = 2;
  sim.Changed[19] = 2;
  sim.Running = true;
  EXPECT_EQ(sim.Run(), 0);
  EXPECT_EQ(sim.PC, 15);
  EXPECT_EQ(sim.Changed[16], 1);
  EXPECT_EQ(sim.Changed[17], 0);
  EXPECT_EQ(sim.Changed[18], 2);
  EXPECT_EQ(sim.Changed[19], 1);
  EXPECT_EQ(sim.Data[ADDR_SREG], 0);
  EXPECT_EQ(sim.Changed[ADDR_SREG], 1);
  EXPECT_EQ(sim.Data[0x300], 0);
  EXPECT_EQ(sim.Changed[0x300], 1);
  EXPECT_EQ(sim.Changed[0x301], 0);
  EXPECT_EQ(std::count(sim.Changed.begin(), sim.Changed.end(), 1), 4);
}

TEST(RunControl, HistoryOfARunKeepsTheNewestRecordsAcrossTheRing) {
  ProgramBuilder p;
  p.Add(aiRJMP, RJMP(1), 1);
  p.At(2).Add(aiADIW, PAIR(0x9600, 26, 0x12), 2);  // ADIW R26, 0x12
  p.Add(aiSBIW, PAIR(0x9700, 28, 0x21), 2);         // SBIW R28, 0x21
  for (int i = 0; i < 700; ++i) p.Add(aiINC, INC(20), 3);
  p.Add(aiADIW, PAIR(0x9600, 30, 5), 4);            // ADIW R30, 5
  p.Add(aiRJMP, END_LOOP, 5);
  auto program = p.Take();
  for (auto& r : program)
    if (r.Number == aiINC) r.Op1 = "r20";
  TAVRSimulator sim;
  ASSERT_EQ(sim.LoadProgram(std::move(program), {"main.apas"}), 0);
  sim.SetHistoryEnabled(true);
  sim.Reset();
  sim.ClearHistory();
  sim.Running = true;
  while (sim.Run() == 1) {
  }
  auto lines = sim.HistoryLines();
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines[498], "  ADIW\tR30, 5");
  EXPECT_EQ(lines.front(), "  INC\tR20");
  // Fewer than the ring holds: the pair operands of each execution, oldest first.
  sim.ClearHistory();
  sim.SetPC(2);
  for (int i = 0; i < 3; ++i) sim.Step();
  lines = sim.HistoryLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  ADIW\tR26, 18");
  EXPECT_EQ(lines[1], "  SBIW\tR28, 33");
  EXPECT_EQ(lines[2], "  INC\tR20");
  // Off: nothing is added.
  sim.SetHistoryEnabled(false);
  sim.Step();
  EXPECT_EQ(sim.HistoryLines().size(), 3u);
}

TEST(RunControl, DrivePumpsByTimeWhenAskedAndPauseStillEndsTheRun) {
  struct CountingPump : platform::IPump {
    TAVRSimulator* sim = nullptr;
    int calls = 0, pauseAt = 0;
    void ProcessMessages() override {
      if (++calls == pauseAt) sim->Running = false;
    }
  };
  // About 38 slices of counting, then the end loop: with an hour between pumps none is
  // pumped.
  ProgramBuilder p;
  p.Add(aiRJMP, RJMP(1), 1);
  p.At(2).Add(aiLDI, LDI(17, 0), 2);
  p.Add(aiLDI, LDI(18, 20), 2);
  p.Add(aiDEC, DEC(17), 3);                                // 4: 256 rounds of 3
  p.Add(aiNOP, NOP, 3);
  p.Add(aiBRNE, BRNE(-3), 3);
  p.Add(aiDEC, DEC(18), 4);
  p.Add(aiBRNE, BRNE(-5), 4);                              // 20 rounds
  p.Add(aiRJMP, END_LOOP, 5);
  const auto program = p.Take();
  {
    TAVRSimulator sim;
    ASSERT_EQ(sim.LoadProgram(program, {"main.apas"}), 0);
    sim.Reset();
    CountingPump pump;
    pump.sim = &sim;
    const int slices = sim.Drive([&] { return sim.Run(); }, &pump, std::chrono::hours(1));
    EXPECT_GT(slices, 30);
    EXPECT_EQ(pump.calls, 0);
    EXPECT_EQ(sim.PC, 9);
  }
  // An endless loop with a pump every millisecond: a Pause given while pumped still ends it.
  ProgramBuilder q;
  q.Add(aiRJMP, RJMP(1), 1);
  q.At(2).Add(aiNOP, NOP, 2);
  q.Add(aiRJMP, RJMP(-2), 3);
  TAVRSimulator sim;
  ASSERT_EQ(sim.LoadProgram(q.Take(), {"main.apas"}), 0);
  sim.Reset();
  CountingPump pump;
  pump.sim = &sim;
  pump.pauseAt = 3;
  const int slices = sim.Drive([&] { return sim.Run(); }, &pump, std::chrono::milliseconds(1));
  EXPECT_EQ(pump.calls, 3);
  EXPECT_GE(slices, 4);
  EXPECT_FALSE(sim.Running);
}

TEST(RunControl, StepOverAndOutOfACallMatchSingleSteps) {
  // Inside the call the steps run as blocks that end at the return; the state they leave is
  // that of stepping record by record to the same place.
  auto same = [](Sim& a, Sim& b) {
    EXPECT_EQ(a.sim.PC, b.sim.PC);
    EXPECT_EQ(a.sim.InstructionCount, b.sim.InstructionCount);
    EXPECT_EQ(a.sim.CycleCount, b.sim.CycleCount);
    EXPECT_EQ(a.sim.LastCycles, b.sim.LastCycles);
    EXPECT_EQ(a.sim.CallStackCount(), b.sim.CallStackCount());
    EXPECT_TRUE(a.sim.Data == b.sim.Data);
    EXPECT_TRUE(a.sim.Changed == b.sim.Changed);
    EXPECT_EQ(a.sim.HistoryLines(), b.sim.HistoryLines());
  };
  Sim a(MixedProgram(), {"main.apas"}), b(MixedProgram(), {"main.apas"});
  for (Sim* s : {&a, &b}) {
    SeedMemory(s->sim);
    s->sim.SetHistoryEnabled(true);
    s->breakpoints.Add("main.apas", 50);
    while (s->sim.PC != 22) ASSERT_EQ(s->sim.Step(), 0);  // at the RCALL
  }
  a.Drive([&] { return a.sim.StepOver(); });
  b.sim.ClearChangeMarks();
  while (b.sim.PC != 23) ASSERT_EQ(b.sim.Step(), 0);
  same(a, b);
  EXPECT_EQ(a.Line(), 9);
  for (Sim* s : {&a, &b})
    while (s->sim.PC != 41) ASSERT_EQ(s->sim.Step(), 0);  // inside the routine, next round
  a.Drive([&] { return a.sim.StepOut(); });
  while (b.sim.PC != 23) ASSERT_EQ(b.sim.Step(), 0);
  same(a, b);
  EXPECT_EQ(a.sim.CallStackCount(), 0);
}
