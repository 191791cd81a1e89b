// Speed of a Run given in the IDE: the main window with its debug windows (watch timer,
// history and breakpoint list attached) runs the benchmark program through the debug
// commands and is paused from a timer after a while, as the Run/Pause command does; then the
// same number of instructions runs on a bare simulator in this process (breakpoint list and
// history on, no user interface). Three rounds; printed: instructions per second in both,
// the share of the bare speed that the IDE keeps, the slices, and how long the pause took to take effect.
//
//   QT_QPA_PLATFORM=offscreen build/bin/sim-ide-bench [milliseconds per run]   (default 1000)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <algorithm>
#include <cstdio>

#include "BenchProgram.h"
#include "DebugCommands.h"
#include "NumberText.h"
#include "frmMain.h"
#include "UlbRecords.h"
#include "unAVRSimulator.h"
#include "unULBFile.h"
#include "unViewBreakPoints.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

bool WriteDbg(const QString& path, const std::vector<sim_bench::Word>& program) {
  TULBFile f;
  for (size_t a = 0; a < program.size(); ++a) {
    const UlbInstruction r(*f.Add(MakeUlbInstruction(program[a].Number, {}, {}, program[a].Line, 0)));
    r.SetAddress(int(a));
    r.SetWord(platform::IntToHex(program[a].Value, 4));
  }
  f.Add(MakeUlbSourceFile("bench.apas"));
  return f.SaveToFile(path.toStdString()) == 0;
}

// The bare simulator with the same aids, for the share the IDE keeps.
double BareRate(const std::vector<sim_bench::Word>& program, uint64_t n) {
  TAVRSimulator sim;
  sim.LoadProgram(sim_bench::Records(program), {"bench.apas"});
  TBreakpointList breakpoints;
  breakpoints.Add("bench.apas", sim_bench::kUnreachedLine);
  sim.SetBreakpointList(&breakpoints);
  sim.SetHistoryEnabled(true);
  sim.Reset();
  const uint64_t start = sim.InstructionCount;
  const auto t0 = std::chrono::steady_clock::now();
  sim.Drive([&] { return sim.InstructionCount - start < n ? sim.Run() : 0; });
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return double(sim.InstructionCount - start) / s;
}

}  // namespace

int main(int argc, char** argv) {
  const int ms = argc > 1 ? std::atoi(argv[1]) : 1000;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const auto program = sim_bench::BenchProgram();
  QByteArray source;
  for (int line = 1; line <= 99; ++line) source += "  { line }\n";
  if (!WriteFile(dir.path() + "/bench.apas", source) || !WriteDbg(dir.path() + "/bench.dbg", program) ||
      !WriteFile(dir.path() + "/bench.app",
                 "[DeviceName]\nValue=ATMEGA128\n[DeviceClock]\nValue=16\n[MainUnit]\nValue=bench.apas\n"
                 "[ProjectFiles]\nCount=1\nValue0=bench.apas\n")) {
    std::fprintf(stderr, "cannot write the project\n");
    return 1;
  }
  TStartOptions start;
  start.ShowSplash = false;
  start.JoinExtensions = false;
  TfrmMain main(start);
  JoinDebugWindows(main);
  TDebugCommands* debug = DebugCommandsOf(main);
  main.OpenProject(dir.path() + "/bench.app");
  main.Debug().StartDebugger();
  TAVRSimulator* sim = debug->Simulator();
  if (!sim || !main.Debugging()) {
    std::fprintf(stderr, "the debugger did not start\n");
    return 1;
  }
  // One breakpoint, on a line the run does not reach.
  debug->BreakpointsWindow()->AddBreakpoint(sim_bench::kUnreachedLine, "bench.apas");

  double bestShare = 0;
  for (int round = 0; round < 3; ++round) {
    QElapsedTimer clock;
    qint64 pausedAt = -1;
    QTimer::singleShot(ms, [&] {
      pausedAt = clock.nsecsElapsed();
      main.Debug().RunOrPause();
    });
    const uint64_t before = sim->InstructionCount;
    clock.start();
    main.Debug().RunOrPause();
    const qint64 total = clock.nsecsElapsed();
    const uint64_t ran = sim->InstructionCount - before;
    const double rate = double(ran) / (double(total) / 1e9);
    const double bare = BareRate(program, ran);
    bestShare = std::max(bestShare, rate / bare);
    std::printf("round %d: IDE %.1f M/s (%llu instructions, %.0f ms, %d slices); bare %.1f M/s; share %.0f%%; ",
                round + 1, rate / 1e6, (unsigned long long)ran, double(total) / 1e6, debug->LastSlices(), bare / 1e6,
                100.0 * rate / bare);
    if (pausedAt < 0)
      std::printf("the run ended before the pause\n");
    else
      std::printf("pause took effect in %.2f ms\n", double(total - pausedAt) / 1e6);
  }
  std::printf("best share of the bare simulator's speed kept by a run in the IDE: %.0f%%\n", 100.0 * bestShare);
  return 0;
}
