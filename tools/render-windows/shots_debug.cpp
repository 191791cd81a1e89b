// Shots of the debug windows over a simulator with some memory, registers and history.
#include "RenderRegistry.h"
#include "unAVRSimulator.h"
#include "unEditRegisters.h"
#include "unHistory.h"
#include "unViewBreakPoints.h"
#include "unWatchClock.h"
#include "unWatchRAM.h"

namespace {

TAVRSimulator& ShotSimulator() {
  static TAVRSimulator sim;
  static bool ready = false;
  if (!ready) {
    ready = true;
    const char text[] = "Hello, kestrel!";
    for (int i = 0; i < 16; ++i) sim.Data[size_t(0x100 + i)] = uint8_t(text[i]);
    for (int r = 0; r < 32; ++r) sim.Data[size_t(r)] = uint8_t(r * 7);
    sim.Data[ADDR_SREG] = 0x83;
    sim.Changed[24] = 2;
    sim.CycleCount = 16001;
  }
  return sim;
}

}  // namespace

KESTREL_SHOT("frmWatchRAM") {
  auto* w = new TfrmWatchRAM;
  w->SetSimulator(&ShotSimulator());
  return w;
}

KESTREL_SHOT("frmEditRegisters") {
  auto* w = new TfrmEditRegisters;
  w->SetSimulator(&ShotSimulator());
  w->UpdateRegisters();
  return w;
}

KESTREL_SHOT("frmWatchClock") {
  auto* w = new TfrmWatchClock;
  w->SetSimulator(&ShotSimulator());
  w->Debugging = [] { return true; };
  w->ClockMHz = [] { return 16.0; };
  w->UpdateCounters();
  return w;
}

KESTREL_SHOT("frmHistory") {
  auto* w = new TfrmHistory;
  return w;
}

KESTREL_SHOT("frmViewBreakPoints") {
  auto* w = new TfrmViewBreakPoints;
  w->AddBreakpoint(12, "main.apas");
  w->AddBreakpoint(40, "lcd.apas");
  return w;
}
