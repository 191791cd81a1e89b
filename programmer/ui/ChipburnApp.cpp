/*
 * Brings the program up in a fixed order and returns its exit status. With a display at hand it
 * first tries to pass the command line to a running instance, and only if it stays does it choose
 * a device link: the emulated device, the USB link or NoLink. The main window is built on that
 * link, then a local server is opened so that later starts can reach the window, and the event
 * loop runs until the program quits. The link and the state file name are declared before the
 * window, which refers to them, and so are destroyed after it.
 */
#include "ChipburnApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "EmulatedProgrammer.h"
#include "MainUnit.h"
#include "ProgrammerKey.h"
#include "Registry.h"
#include "SingleInstance.h"
#if __has_include("LibusbLink.h")
#include "LibusbLink.h"
#define CHIPBURN_HAS_LIBUSB 1
#endif

using namespace chipburn;

namespace {

// Without a USB library the device list stays empty: every operation then ends silently.
class NoLink final : public ProgrammerLink {
public:
  // Reports success with an empty list, which means a search that found nothing rather than one
  // that failed.
  bool Enumerate(std::vector<std::string>& paths) override {
    paths.clear();
    return true;
  }
  bool ReadString(const std::string&, int, std::string&) override { return false; }
  bool ReadDate(const std::string&, DeviceDate&) override { return false; }
  bool Open(const std::string&) override { return false; }
  void Close() override {}
  bool IsOpen() const override { return false; }
  bool SetTransferSize(std::uint32_t) override { return false; }
  bool SetTimeMs(std::uint32_t) override { return false; }
  bool SetTimeTenths(std::uint32_t) override { return false; }
  bool Send(Channel, const std::uint8_t*, std::size_t) override { return false; }
  bool ReadAnswer(Channel, std::uint8_t*, std::size_t, std::size_t&) override { return false; }
  bool PipeWrite(const std::uint8_t*, std::size_t, std::size_t&) override { return false; }
  bool PipeRead(std::uint8_t*, std::size_t, std::size_t&) override { return false; }
  LinkError LastError() const override { return {LinkFault::Unusable, "chipburn was built without libusb"}; }
};

}  // namespace

int RunChipburn(int argc, char** argv) {
  // Tested before QApplication is constructed, because Qt ends the process itself when it cannot
  // reach a display. Setting QT_QPA_PLATFORM, for instance to offscreen, passes the test without
  // one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "chipburn: no display to open the windows on.\n");
    return 2;
  }
  QApplication app(argc, argv);
  // No display name: on X, Qt appends it to every window title it passes on, and the titles
  // are the windows' own.
  QApplication::setApplicationName("chipburn");
  {
    // kestrel's Build And Program finds the programmer through this key, as the installer
    // left it on the original platform. A store that cannot be written changes nothing else.
    platform::Registry store(platform::kProgrammerStore);
    platform::RecordProgrammerFolder(store, QCoreApplication::applicationDirPath().toStdString());
  }

  // The line for the other instance starts with this process's folder, so relative file names can
  // be resolved there; args holds the arguments alone.
  QStringList line{QDir::currentPath()};
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    line << QString::fromLocal8Bit(argv[i]);
    args.push_back(argv[i]);
  }
  // A variable that is set but empty counts as set and gives an empty name, for which the warning
  // about listening below is left out.
  const QString name = qEnvironmentVariableIsSet("CHIPBURN_INSTANCE") ? qEnvironmentVariable("CHIPBURN_INSTANCE")
                                                                     : DefaultInstanceName("chipburn");
  // A later start hands its folder and arguments to the running one and ends without a window.
  auto handOver = [&]() -> int {
    switch (HandOver(name, line, 5000)) {
      case HandOverResult::Acknowledged: return 0;
      case HandOverResult::NotAcknowledged:
        std::fprintf(stderr, "chipburn: the running chipburn did not confirm the command line.\n");
        return 1;
      case HandOverResult::ForeignServer:
        std::fprintf(stderr, "chipburn: %s belongs to another user; the command line stays here.\n",
                     name.toLocal8Bit().constData());
        break;
      case HandOverResult::NoInstance: break;
    }
    return -1;
  };
  if (const int r = handOver(); r >= 0) return r;

  // Exactly one of the two is filled below. The window gets a plain pointer, and ownership stays
  // here.
  std::unique_ptr<ProgrammerLink> link;
  std::unique_ptr<EmulatedProgrammer> emulated;
  const QString emulate = qEnvironmentVariable("CHIPBURN_EMULATE");
  const QString stateDir = qEnvironmentVariable("CHIPBURN_EMULATE_STATE");
  // Without a state folder the name stays empty, which turns off both loading and saving.
  const std::string stateFile = stateDir.isEmpty() ? std::string() : QDir(stateDir).filePath("chip.txt").toStdString();
  if (!emulate.isEmpty()) {
    emulated = std::make_unique<EmulatedProgrammer>();
    if (!emulated->SetChip(emulate.toStdString())) {
      std::fprintf(stderr, "chipburn: CHIPBURN_EMULATE names no chip: %s\n", emulate.toLocal8Bit().constData());
      return 2;
    }
    std::string error;
    // A missing file is no error: the chip then keeps the state SetChip gave it. A file that
    // exists but cannot be loaded ends the start with 2.
    if (!stateFile.empty() && QFile::exists(QString::fromStdString(stateFile)) && !emulated->LoadChip(stateFile, error)) {
      std::fprintf(stderr, "chipburn: %s: %s\n", stateFile.c_str(), error.c_str());
      return 2;
    }
  } else {
#ifdef CHIPBURN_HAS_LIBUSB
    platform::Registry registry("chipburn");
    // Settings not yet stored are written first, then everything is read again for the link.
    WriteMissingUsbSettings(registry, ReadUsbSettings(registry));
    link = std::make_unique<LibusbLink>(ReadUsbSettings(registry));
#else
    link = std::make_unique<NoLink>();
#endif
  }

  TMainOptions options;
  options.link = emulated ? static_cast<ProgrammerLink*>(emulated.get()) : link.get();
  options.args = args;
  options.callerDir = QDir::currentPath().toStdString();
  options.quitWhenDone = qEnvironmentVariableIsSet("CHIPBURN_QUIT_WHEN_DONE");
  // Being set is enough: an empty list still keeps the boxes off the screen, and Yes/No questions
  // are then answered No.
  if (qEnvironmentVariableIsSet("CHIPBURN_ANSWERS")) {
    options.scriptedBoxes = options.printBoxes = true;
    options.answers = qEnvironmentVariable("CHIPBURN_ANSWERS").toStdString();
  }
  TForm_MAIN window(options);
  if (emulated && !stateFile.empty())
    window.afterOperation = [&] {
      if (!emulated->SaveChip(stateFile)) std::fprintf(stderr, "chipburn: cannot write %s\n", stateFile.c_str());
    };
  QLocalServer* server = ListenForInstances(name, &window, [&window](const QStringList& l) { window.ReceiveCommandLine(l); });
  // Both starts may have found no instance in the first attempt. The one that failed to get the
  // name tries once more, before its window is shown, and goes on alone if that fails too.
  if (!server && !name.isEmpty()) {
    // Another instance started at the same moment and took the name.
    if (const int r = handOver(); r >= 0) return r;
    std::fprintf(stderr, "chipburn: cannot listen as %s; later starts will not reach this one.\n",
                 name.toLocal8Bit().constData());
  }
  window.show();
  const int r = app.exec();
  // Saves once more after the event loop, so that the file holds the chip's state at exit.
  if (emulated && !stateFile.empty()) emulated->SaveChip(stateFile);
  return r;
}
