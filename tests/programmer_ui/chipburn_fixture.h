#pragma once
// A chipburn main window over the emulated programming device, with a scratch registry
// store, scripted message boxes and a virtual clock, for the window tests.
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "ChipTable.h"
#include "ChipWindow.h"
#include "Clock.h"
#include "EmulatedProgrammer.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "Registry.h"

namespace chipburn_fixture {

inline QString Write(const QString& path, const QByteArray& text) { return kestrel_test::WriteFile(path, text); }

// A fresh folder under the test's home for each call.
inline QString Scratch(const QString& stem) {
  static int n = 0;
  const QString dir = kestrel_test::TestHome() + QString("/%1-%2").arg(stem).arg(++n);
  QDir().mkpath(dir);
  return dir;
}

// Calls `f` once, at the first moment the window runs an operation (inside its pump).
inline void WhileBusy(chipburn::TForm_MAIN& w, std::function<void()> f, bool* fired) {
  auto* timer = new QTimer(&w);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, &w, [&w, f, fired, timer] {
    if (!w.Busy()) return;
    timer->stop();
    timer->deleteLater();
    *fired = true;
    f();
  });
  timer->start();
}

struct Chipburn {
  explicit Chipburn(const std::string& deviceChip = "ATmega8", std::vector<std::string> args = {},
                    const QString& home = Scratch("chipburn"))
      : emu(deviceChip), folder(home) {
    Fill(args);
  }
  void Fill(std::vector<std::string>& args) {
    options.link = &emu;
    options.clock = nullptr;  // the system clock: the waits pump real events
    options.registryFile = (folder + "/registry.ini").toStdString();
    options.mcuSettingsFile = (folder + "/MCU Settings.INI").toStdString();
    options.args = args;
    options.callerDir = folder.toStdString();
    options.scriptedBoxes = true;
  }
  platform::Registry Registry() const { return platform::Registry::AtFile(options.registryFile); }
  // Creates and shows the window; the first activation runs.
  chipburn::TForm_MAIN& Start() {
    window = std::make_unique<chipburn::TForm_MAIN>(options);
    window->show();
    window->FirstActivation();
    return *window;
  }
  // Lets posted messages run until the command line's chain has ended.
  bool RunChain(int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (!window->Idle() && t.elapsed() < timeoutMs);
    QCoreApplication::processEvents();
    return window->Idle();
  }
  template <class T> T* Find(const char* name) const { return window->findChild<T*>(name); }
  QStringList Boxes() const {
    QStringList l;
    for (const auto& b : window->Ui().log) l << QString::fromStdString(b.text);
    return l;
  }

  chipburn::EmulatedProgrammer emu;
  QString folder;
  chipburn::TMainOptions options;
  std::unique_ptr<chipburn::TForm_MAIN> window;
};

}  // namespace chipburn_fixture
