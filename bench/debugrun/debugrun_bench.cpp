// The debug Run as the IDE drives it: a program built by the main window's Build, started
// with Start Debugger, ten breakpoints on lines that never run, the history window attached,
// and Run until the program ends; the event loop is pumped between slices as in the IDE.
// The same HEX file runs in simavr for the same number of instructions. Then the RAM grid
// is scrolled over the whole data space.
//
//   debugrun-bench [outer-rounds]     (default 3000: about 20 million instructions)
//
// Goal: the IDE's Run with breakpoints and history at least twice simavr's rate; the RAM
// grid well inside a frame (16 ms) per scroll step.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DebugCommands.h"
#include "Prompter.h"
#include "frmMain.h"
#include "unAVRSimulator.h"
#include "unWatchRAM.h"

#ifdef KESTREL_WITH_SIMAVR
#include "AvrCore.h"
#endif

namespace {

// Arithmetic, array stores and a call in a counted loop; the routine Unused is never called,
// so breakpoints on its lines never stop the run.
QByteArray Source(int rounds) {
  return QByteArray(
             "program runbench;\n"
             "var\n"
             "  i, j: word;\n"
             "  a, b, c: byte;\n"
             "  buf: array[16] of byte;\n"
             "\n"
             "procedure Mix(var x: byte; y: byte);\n"
             "begin\n"
             "  x := x xor y;\n"
             "end;\n"
             "\n"
             "procedure Unused;\n"
             "begin\n"
             "  a := 1;\n"
             "  b := 2;\n"
             "  c := 3;\n"
             "  a := b + c;\n"
             "  b := a - c;\n"
             "  c := a and b;\n"
             "  a := c or b;\n"
             "  b := a shl 1;\n"
             "  c := b shr 1;\n"
             "  a := 0;\n"
             "end;\n"
             "\n"
             "begin\n"
             "  a := 1;\n"
             "  b := 2;\n"
             "  c := 3;\n"
             "  i := 0;\n"
             "  while i < ") +
         QByteArray::number(rounds) +
         " do\n"
         "  begin\n"
         "    for j := 0 to 99 do\n"
         "    begin\n"
         "      a := a + b;\n"
         "      b := b xor c;\n"
         "      c := c + 3;\n"
         "      buf[j and 15] := a;\n"
         "      Mix(a, c);\n"
         "    end;\n"
         "    i := i + 1;\n"
         "  end;\n"
         "end.\n";
}

bool WriteFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Prints every message and answers it with its first button; cancels every dialog.
class PrintingPrompter final : public IPrompter {
public:
  PromptAnswer Ask(const PromptRequest& r) override {
    std::fprintf(stderr, "[%s] %s\n", qPrintable(r.caption), qPrintable(r.text));
    PromptAnswer a;
    a.button = r.buttons.isEmpty() ? PromptButton::Ok : r.buttons.first();
    return a;
  }
};

#ifdef KESTREL_WITH_SIMAVR
double SimavrRate(const QString& hex, const char* mcu, uint64_t n) {
  auto core = testsupport::AvrCore::Make(mcu);
  if (!core || !core->LoadHex(hex.toLocal8Bit().toStdString())) return 0;
  QElapsedTimer t;
  t.start();
  core->RunPasses(n);
  return double(n) / (double(t.nsecsElapsed()) / 1e9);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 65535) : 3000;
  QTemporaryDir home(QDir::tempPath() + "/kestrel-debugrun-XXXXXX");
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The offscreen platform's notes on window hints would bury the results.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  QApplication app(argc, argv);
  PrintingPrompter prompter;
  PrompterScope scope(prompter);

  const QString dir = home.path() + "/project";
  QDir().mkpath(dir);
  const QByteArray source = Source(rounds);
  WriteFile(dir + "/runbench.apas", source);
  WriteFile(dir + "/runbench.app",
            "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=16\n[MainUnit]\nValue=runbench.apas\n"
            "[ProjectFiles]\nCount=1\nValue0=runbench.apas\n");

  TStartOptions start;
  start.ExeDir = std::string(KESTREL_BIN_DIR) + "/";
  start.ShowSplash = false;
  start.JoinExtensions = false;
  TfrmMain main(start);
  JoinDebugWindows(main);
  TDebugCommands* debug = DebugCommandsOf(main);
  main.show();
  main.OpenProject(dir + "/runbench.app");
  main.Build();
  if (!main.Compiled) {
    std::fprintf(stderr, "the benchmark program did not build\n");
    return 1;
  }
  main.Debug().StartDebugger();
  if (!main.Debugging() || !main.ActiveEditor()) {
    std::fprintf(stderr, "debugging did not start\n");
    return 1;
  }
  // Ten breakpoints on the lines of the routine that is never called.
  const QList<QByteArray> lines = source.split('\n');
  const int unused = int(lines.indexOf("procedure Unused;")) + 1;
  for (int line = unused + 2; line < unused + 12; ++line) main.Debug().GutterClicked(main.ActiveEditor(), line);
  main.Action("actHistory")->trigger();
  app.processEvents();

  TAVRSimulator& sim = *debug->Simulator();
  const uint64_t before = sim.InstructionCount;
  QElapsedTimer t;
  t.start();
  main.Debug().RunOrPause();  // runs until the program's end loop
  const double ideSeconds = double(t.nsecsElapsed()) / 1e9;
  const uint64_t executed = sim.InstructionCount - before;
  const double ide = double(executed) / ideSeconds;
  const int slices = debug->LastSlices();
  const bool ended = sim.HistoryLines().size() == 500 && !debug->InRun();

  // The same run in the core alone, without the event loop between slices.
  sim.Reset();
  const uint64_t before2 = sim.InstructionCount;
  t.restart();
  sim.Drive([&sim] { return sim.Run(); }, nullptr);
  const double core = double(sim.InstructionCount - before2) / (double(t.nsecsElapsed()) / 1e9);

  std::printf("instructions per run:                      %llu (%d slices, %s)\n", (unsigned long long)executed, slices,
              ended ? "ended at the end loop, history kept" : "DID NOT END AS EXPECTED");
  std::printf("IDE Run, breakpoints and history on:       %8.1f M/s  (%.0f slices/s)\n", ide / 1e6,
              double(slices) / ideSeconds);
  std::printf("core Drive alone, breakpoints and history: %8.1f M/s  (the event loop costs %.0f%%)\n", core / 1e6,
              100.0 * (1.0 - ide / core));
#ifdef KESTREL_WITH_SIMAVR
  const double simavr = SimavrRate(QString::fromStdString(main.ProjectInfo().HexFile), "atmega16", executed);
  if (simavr > 0)
    std::printf("simavr on the same HEX:                    %8.1f M/s  (IDE Run %.2fx simavr, goal 2x)\n", simavr / 1e6,
                ide / simavr);
#else
  std::printf("simavr: not built with libsimavr\n");
#endif

  // The RAM grid over the whole data space: one scroll step a frame, painted at once.
  main.Action("actViewRam")->trigger();
  TfrmWatchRAM* ram = debug->View<TfrmWatchRAM>();
  ram->resize(840, 420);
  app.processEvents();
  QTableView* grid = ram->findChild<QTableView*>();
  if (grid) {
    QScrollBar* bar = grid->verticalScrollBar();
    const int steps = 256;
    double worst = 0;
    t.restart();
    for (int k = 0; k <= steps; ++k) {
      QElapsedTimer frame;
      frame.start();
      bar->setValue(bar->maximum() * k / steps);
      grid->viewport()->repaint();
      worst = std::max(worst, double(frame.nsecsElapsed()) / 1e6);
    }
    const double perStep = double(t.nsecsElapsed()) / 1e6 / (steps + 1);
    std::printf("RAM grid, %d rows scrolled in %d steps:   %6.2f ms a step, worst %.2f ms (goal < 16 ms)\n",
                grid->model()->rowCount(), steps, perStep, worst);
  }
  main.Debug().StopDebugger();
  return ended ? 0 : 1;
}
