// chipburn's main window over the emulated device: start-up defaults and stored settings,
// recent-file menus, the drivers' boxes, the keys, and the guards around a running operation.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include "Dialogs.h"
#include "HexFile.h"
#include "Views.h"
#include "chipburn_fixture.h"

using namespace chipburn;
using namespace chipburn_fixture;

namespace {
// Intel HEX: four bytes 01 02 03 04 at address 0, then the end record. The checksum makes the
// record's bytes sum to zero: 04+00+00+00+01+02+03+04 = 0E, and 100 - 0E = F2. Tests below rely on
// byte 2 being 3 and byte 3 being 4.
const QByteArray kHex = ":0400000001020304F2\n:00000001FF\n";

// Counts the events posted to one object that carry a queued call: the window's messages.
class QueuedCallCounter : public QObject {
public:
  // The filter sees events before the watched object does. Create the counter only when counting
  // should begin, as it starts at zero and is never reset.
  explicit QueuedCallCounter(QObject* watched) { watched->installEventFilter(this); }
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MetaCall) ++count;
    // False passes the event on, so counting does not change what the window does.
    return false;
  }
};

// The names of the logged operations, oldest first, so that tests can check both what ran and in
// which order.
QStringList LogNames(TForm_MAIN& w) {
  QStringList l;
  for (const auto& e : w.Main().Log) l << QString::fromStdString(e.Name);
  return l;
}

}  // namespace

// Most tests first let the start-up chain end with RunChain, so that what they check afterwards
// comes from their own action and not from start-up.
class MainWindowTest : public QObject {
  Q_OBJECT
private slots:
  void StartsWithDefaultsWithoutSettings() {
    Chipburn c;
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    QCOMPARE(c.Find<QComboBox>("ComboBox_MPU")->currentText(), QString("ATtiny12"));
    QCOMPARE(c.Find<QComboBox>("ComboBox_MPU")->count(), int(ChipTable().size()));
    QCOMPARE(c.Find<QComboBox>("ComboBox_MPUclk")->currentText(), QString(" 4.0"));
    const TSetup& s = w.Main().Setup;
    QVERIFY(s.ProgramMemory && s.Eeprom && s.LockBits && s.FuseBits && s.VerifyChipWrites);
    QVERIFY(!c.Find<QPushButton>("SpeedButton_ReloadF")->isEnabled());
    QVERIFY(!c.Find<QPushButton>("SpeedButton_ReloadE")->isEnabled());
    QCOMPARE(w.windowTitle(), QString("Veltrona - CHIPBURN Programmer    [ v2.08 ]"));
    QVERIFY(c.Find<QWidget>("Gauge") && c.Find<QWidget>("Label_PROGRESS"));
    for (const char* bar : {"LMDStatusBar_FileF", "LMDStatusBar_FileE", "LMDStatusBar"}) QVERIFY(c.Find<QWidget>(bar));
    // The status panel names the chip once its window exists (its layout may still be missing).
    if (w.Main().Chip()) QCOMPARE(c.Find<QLabel>("LMDStatusBar_Panel0")->text(), QString(" Device: ATtiny12"));
  }

  void StoredChipIndexOutsideTheListSelectsTheFirstChip() {
    // One past the last valid index, one far beyond it and a negative one. The first catches a
    // bounds check that is off by one.
    for (long index : {long(ChipTable().size()), 1000L, -3L}) {
      Chipburn c;
      c.Registry().WriteInteger(kChipburnRegistryKey, "AT Index", index);
      // The clock index is valid and must survive although the chip index beside it is rejected:
      // entry 8 is " 16.0", not the default " 4.0".
      c.Registry().WriteInteger(kChipburnRegistryKey, "AT SPI Clk", 8);
      c.Start();
      QVERIFY(c.RunChain());
      QCOMPARE(c.Find<QComboBox>("ComboBox_MPU")->currentText(), QString("ATtiny12"));
      QCOMPARE(c.Find<QComboBox>("ComboBox_MPUclk")->currentText(), QString(" 16.0"));
    }
  }

  void RecentMenusFollowTheLists() {
    Chipburn c("ATmega8", {"-pATmega8"});
    QStringList files;
    // The files really exist and hold valid HEX, since choosing an entry loads it. files[0]
    // becomes entry 1 and files[9] entry 10.
    for (int i = 0; i < 10; ++i) files << Write(c.folder + QString("/f%1.hex").arg(i), kHex);
    platform::Registry reg = c.Registry();
    for (int i = 0; i < 10; ++i)
      reg.WriteString(kChipburnRegistryKey, "LastFile F" + std::to_string(i + 1), files[i].toStdString());
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    QVERIFY(c.Find<QPushButton>("SpeedButton_ReloadF")->isEnabled());
    QCOMPARE(w.Action("MenuItem_HistF1")->text(), "&1 - " + files[0]);
    // The ampersand marks the shortcut key. The tenth item uses 0, because 1 already belongs to
    // the first.
    QCOMPARE(w.Action("MenuItem_HistF10")->text(), "1&0 - " + files[9]);
    // No EEPROM file was stored, and an empty entry hides its menu item.
    QVERIFY(!w.Action("MenuItem_HistE1")->isVisible());
    // Item 4 swaps with entry 0 and is reloaded.
    w.ChooseRecent(true, 4);
    // A swap, not a move to the front: entries 1 and 4 trade places, and those between them stay.
    // The list is now f3, f1, f2, f0, f4 and so on to f9.
    QCOMPARE(w.Action("MenuItem_HistF1")->text(), "&1 - " + files[3]);
    QCOMPARE(w.Action("MenuItem_HistF4")->text(), "&4 - " + files[0]);
    QCOMPARE(QString::fromStdString(w.Core().state.FlashFileName), files[3]);
    // Loading entry 3 moves it to the front; a new name pushes the last one out.
    w.fileDialog = [&](bool, bool) { return files[2]; };
    // The hook stands in for the file dialog and returns f2, which is third in the list. It moves
    // to the front and the rest close up: f2, f3, f1, f0, f4 to f9.
    w.LoadFlash();
    QCOMPARE(QString::fromStdString(reg.ReadString(kChipburnRegistryKey, "LastFile F1", "")), files[2]);
    QCOMPARE(QString::fromStdString(reg.ReadString(kChipburnRegistryKey, "LastFile F2", "")), files[3]);
    const QString fresh = Write(c.folder + "/Fresh.Hex", kHex);
    w.fileDialog = [&](bool, bool) { return fresh; };
    w.LoadFlash();
    QCOMPARE(w.Action("MenuItem_HistF1")->text(), "&1 - " + fresh);
    // The new name takes the front and pushes the other ten down by one, so f9 drops out and f8
    // becomes the tenth.
    QCOMPARE(QString::fromStdString(reg.ReadString(kChipburnRegistryKey, "LastFile F10", "")), files[8]);
    w.ClearHistory(true);
    QVERIFY(!w.Action("MenuItem_HistF1")->isVisible());
    QVERIFY(!c.Find<QPushButton>("SpeedButton_ReloadF")->isEnabled());
    QVERIFY(w.Core().state.FlashFileName.empty());
    // The fallback "x" differs from the expected empty text, so an entry that is merely missing
    // would not pass.
    QCOMPARE(QString::fromStdString(reg.ReadString(kChipburnRegistryKey, "LastFile F1", "x")), QString());
  }

  void LoadKeepsTheCaseOfTheName() {
    Chipburn c("ATmega8", {"-pATmega8"});
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    const QString mixed = Write(c.folder + "/Blink.Hex", kHex);
    w.fileDialog = [&](bool, bool) { return mixed; };
    w.LoadFlash();
    QCOMPARE(QString::fromStdString(w.Core().state.FlashFileName), mixed);
    // The last data byte of kHex, which shows that the contents were loaded and not just the name.
    QCOMPARE(int(w.Core().state.FlashImage[3]), 4);
    QVERIFY(c.Boxes().isEmpty());
    QVERIFY(c.Find<QLabel>("LMDStatusBar_FileF_Panel0")->text().endsWith(mixed));
  }

  void VerifyReportsCountsAndSuccess() {
    Chipburn c("ATmega8", {"-pATmega8", "-v"});
    // Three FLASH bytes and the lock bits differ from the buffers and controls.
    c.emu.Chip().flash[0] = c.emu.Chip().flash[1] = c.emu.Chip().flash[2] = 0;
    // The chip is altered before Start because -v runs in the start-up chain; a later change would
    // come after the comparison.
    c.emu.Chip().lock = 0xFE;
    c.Start();
    QVERIFY(c.RunChain());
    QCOMPARE(c.Boxes(), QStringList() << "\tDifferences found !\t\r\n\r\n- FLASH:  3 Error(s)\r\n- EEPROM: 0 Error(s)\r\n"
                                         "- LOCK bits: 1 Error(s)\r\n- FUSE bits: 0 Error(s)");
    // The same options on an untouched chip give success, so the errors counted above come from
    // the altered bytes alone.
    Chipburn ok("ATmega8", {"-pATmega8", "-v"});
    ok.Start();
    QVERIFY(ok.RunChain());
    QCOMPARE(ok.Boxes(), QStringList() << "There are no differences.\r\nVerification SUCCESS!");
  }

  void TimingOptionShowsDurations() {
    Chipburn c("ATmega8", {"-pATmega8", "-r", "-t", "on"});
    c.Start();
    QVERIFY(c.RunChain());
    // Exactly one box: the read itself reports nothing, so the duration is all that appears.
    QCOMPARE(c.window->Ui().log.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(c.window->Ui().log[0].caption), QString("Read Time"));
    // The system clock is used, so only the form can be checked: minutes, seconds and at least two
    // decimals, as in 00:01.25.
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d\\.\\d\\d+$").match(c.Boxes()[0]).hasMatch());
  }

  void AltKeysAreRefusedWhileAnOperationRuns() {
    Chipburn c("ATmega8", {"-pATmega8"});
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    bool fired = false;
    WhileBusy(w, [&] {
      QTest::keyClick(&w, Qt::Key_W, Qt::AltModifier);
      QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
      // Loads and the buffer menu wait for no one: they are refused.
      w.fileDialog = [](bool, bool) { return QString("/nonexistent.hex"); };
      // The file does not exist, so a load that was let through would leave a box or a file name
      // behind. Both are checked below.
      w.LoadFlash();
      w.BufferCommand(3);
      w.SelectChipFromList(0);
    }, &fired);
    // Starts the read that WhileBusy is waiting for; the calls above run inside it.
    QTest::keyClick(&w, Qt::Key_R, Qt::AltModifier);
    QVERIFY(c.RunChain());
    QVERIFY(fired);
    // Checked after the chain has ended, so it also shows that the refused keys were dropped and
    // not kept for later.
    QCOMPARE(int(w.Main().Log.size()), 1);
    QCOMPARE(QString::fromStdString(w.Main().Log[0].Name), QString("Read"));
    // Index 0 is ATtiny12, so the chip would have changed had the selection been accepted.
    QCOMPARE(QString::fromStdString(w.Main().Chip()->Info().Name), QString("ATmega8"));
    QVERIFY(w.Core().state.FlashFileName.empty());
    QVERIFY(c.Boxes().isEmpty());
    // Keys that are not letters never pass for one: the codes of Key_F22 and Key_F35 end in
    // 'E' and 'R', and neither erases nor reads.
    QTest::keyClick(&w, Qt::Key_F22, Qt::AltModifier);
    // Qt numbers the function keys from 0x01000030 for F1, so F22 is 0x01000045 and F35 is
    // 0x01000052. Cut to one byte they would be 0x45 'E' and 0x52 'R'.
    QTest::keyClick(&w, Qt::Key_F35, Qt::AltModifier);
    QVERIFY(c.RunChain());
    QCOMPARE(int(w.Main().Log.size()), 1);
    // Once it has ended the keys work again.
    QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
    QVERIFY(c.RunChain());
    QCOMPARE(QString::fromStdString(w.Main().Log.back().Name), QString("Erase"));
  }

  void ClosingDuringAnOperationAbortsItThenCloses() {
    Chipburn c("ATmega8", {"-pATmega8"});
    c.options.answers = "yes";
    TForm_MAIN& w = c.Start();
    // The two close requests below take these answers in turn, first No and then Yes.
    w.Ui().SetAnswers("no,yes");
    QVERIFY(c.RunChain());
    bool fired = false, stillOpen = false;
    WhileBusy(w, [&] {
      w.close();  // answered No: nothing happens
      // Read between the two requests, because the second one changes both values.
      stillOpen = w.isVisible() && !w.Core().state.AbortRequested;
      w.close();  // answered Yes
    }, &fired);
    QTest::keyClick(&w, Qt::Key_W, Qt::AltModifier);
    QVERIFY(c.RunChain());
    QVERIFY(fired && stillOpen);
    QCOMPARE(w.Main().Log.back().Result, OpResult::Aborted);
    // The window must be gone once the aborted write has ended, without another call to close.
    QVERIFY(!w.isVisible());
    QVERIFY(c.Boxes().contains("Program has open handles to Device!\r\nTerminate anyway?"));
  }

  void DevicePanelClicksPastTheLastPictureDoNothing() {
    Chipburn c;
    // A second device beside the emulator's own, so the valid picture indexes are 0 and 1.
    c.emu.devices.push_back(EmulatedDevice{"emu:2", "LNK42Q Firmware v1.10", "0002", {2008, 1, 1, 0, 0, 0, 0}, true});
    TForm_MAIN& w = c.Start();
    w.RefreshDevices();
    QCOMPARE(int(w.Core().usb.Devices.size()), 2);
    // Two pixels into the second picture, which selects device 1.
    w.ClickDevicePanel(TDevicePanel::kPictureWidth + 2);
    QCOMPARE(w.Core().usb.SelectedDevice(), 1);
    // Two pixels past the second picture would be index 2, which no device has. The selection must
    // stay at 1 and not be cleared or moved.
    w.ClickDevicePanel(TDevicePanel::kPictureWidth * 2 + 2);
    w.ClickDevicePanel(TDevicePanel::kPictureWidth * 40);
    QCOMPARE(w.Core().usb.SelectedDevice(), 1);
    // The list in the USB window has to show the same selection as the panel.
    QCOMPARE(w.UsbWindow()->List()->currentRow(), 1);
  }

  void AHandedOverLineResolvesItsFileAgainstTheSendersFolder() {
    Chipburn c("ATmega8", {"-pATmega8"});
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    const QString sender = Scratch("sender");
    Write(sender + "/Blink.Hex", kHex);
    // The first entry is the sender's folder and the rest are its arguments. Blink.Hex exists only
    // there, so resolving it against this window's folder would fail. The chip name in capitals
    // must still match ATmega8.
    w.ReceiveCommandLine({sender, "-fBlink.Hex", "-pATMEGA8"});
    QVERIFY(c.RunChain());
    QCOMPARE(QString::fromStdString(w.Core().state.FlashFileName), sender + "/Blink.Hex");
    QCOMPARE(int(w.Core().state.FlashImage[0]), 1);
    QVERIFY(c.Boxes().isEmpty());
  }

  void HandedOverLinesWaitForTheRunningOperationWithoutSpinning() {
    Chipburn c("ATmega8", {"-pATmega8"});
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    const QString sender = Scratch("sender");
    // Created after the start-up chain has ended, so the messages of start-up are not counted.
    QueuedCallCounter calls(&w);
    // Stays -1 if the callback never runs or leaves early at its Busy check, since QVERIFY returns
    // only from the lambda. The range check below then fails.
    int duringOperation = -1;
    bool fired = false;
    WhileBusy(w, [&] {
      w.ReceiveCommandLine({sender, "-pATmega8", "-e"});
      w.ReceiveCommandLine({sender, "-pATmega8", "-r"});
      // The operation's loops let events in: the lines must wait, not go round the queue.
      for (int i = 0; i < 50 && w.Busy(); ++i) QCoreApplication::processEvents();
      // The count means something only if the write is still running after the rounds of events.
      QVERIFY(w.Busy());
      duringOperation = calls.count;
    }, &fired);
    QTest::keyClick(&w, Qt::Key_W, Qt::AltModifier);
    QVERIFY(c.RunChain());
    QVERIFY(fired);
    // Two waiting lines may cost a few messages. A line that posted itself again on every round
    // would add about 50 calls, far beyond the limit of 4.
    QVERIFY2(duringOperation >= 0 && duringOperation <= 4, qPrintable(QString::number(duringOperation)));
    // Each line ran once, after the write, in the order they came.
    const QStringList log = LogNames(w);
    QCOMPARE(log.count("Erase"), 1);
    QCOMPARE(log.count("Read"), 1);
    QCOMPARE(log.first(), QString("Write"));
    // The lines came in as erase, then read. Running them the other way round would read the chip
    // before it was erased.
    QVERIFY(log.indexOf("Erase") < log.indexOf("Read"));
    QCOMPARE(log.last(), QString("Read"));
  }

  void AHandedOverLineWaitsForTheFirstActivationWithoutSpinning() {
    Chipburn c("ATmega8", {"-pATmega8"});
    // Built by hand and not with Start, which would run the first activation at once; the test
    // needs the time before it.
    c.window = std::make_unique<TForm_MAIN>(c.options);
    TForm_MAIN& w = *c.window;
    QueuedCallCounter calls(&w);
    w.ReceiveCommandLine({Scratch("sender"), "-pATmega8", "-e"});
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    QVERIFY2(calls.count <= 2, qPrintable(QString::number(calls.count)));
    // Nothing may run yet, however many events have been handled.
    QVERIFY(w.Main().Log.empty());
    w.show();
    w.FirstActivation();
    QVERIFY(c.RunChain());
    // The waiting line runs once the window is activated, and exactly once.
    QCOMPARE(LogNames(w), QStringList{"Erase"});
  }

  void CtrlRReloadsOnlyWhatCanBeReloaded() {
    Chipburn c("ATmega8", {"-pATmega8"});
    const QString ee = Write(c.folder + "/data.eep", kHex);
    // Only an EEPROM file is stored, so Ctrl+R has one buffer to reload and one without a file
    // name.
    c.Registry().WriteString(kChipburnRegistryKey, "LastFile E1", ee.toStdString());
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    QVERIFY(!c.Find<QPushButton>("SpeedButton_ReloadF")->isEnabled());
    QVERIFY(c.Find<QPushButton>("SpeedButton_ReloadE")->isEnabled());
    QCOMPARE(int(w.Core().state.EepromImage[2]), 3);
    // Overwrites the loaded 3, so that its return below can only come from reading the file again.
    w.Core().state.EepromImage[2] = 0x55;
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(int(w.Core().state.EepromImage[2]), 3);
    // The FLASH side is passed over silently: no name is made up, and the next check shows that no
    // box complains.
    QVERIFY(w.Core().state.FlashFileName.empty());
    QVERIFY(c.Boxes().isEmpty());
  }

  void DeviceListFollowsTheBus() {
    // Told by hot-plug events, and found by polling where the link offers none.
    for (bool hotplug : {true, false}) {
      Chipburn c;
      // Set before Start, so that the window comes up in the mode this pass is about.
      c.emu.offersHotplug = hotplug;
      c.emu.devices.push_back(EmulatedDevice{"emu:2", "LNK42Q Firmware v1.20", "", {2008, 1, 1, 0, 0, 0, 0}, true});
      TForm_MAIN& w = c.Start();
      w.Action("MenuItem_ShowDevices")->trigger();
      QListWidget* list = w.UsbWindow()->List();
      QCOMPARE(list->count(), 2);
      // An empty serial adds nothing to the product text.
      QVERIFY(!list->findItems("LNK42Q Firmware v1.20", Qt::MatchExactly).isEmpty());
      c.emu.devices.pop_back();
      c.emu.NotifyDevicesChanged();
      QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 5000);
      // Product text and serial number are joined by three spaces, a dash and a space when there
      // is a serial number.
      QCOMPARE(list->item(0)->text(), QString("LNK42Q Firmware v1.10   - 0001"));
      c.emu.Unplug();
      // With the last device gone the device window closes by itself; nothing here hides it.
      QTRY_VERIFY_WITH_TIMEOUT(!w.UsbWindow()->isVisible(), 5000);
      QVERIFY(w.Core().usb.Devices.empty());
    }
  }

  void SetupCancelKeepsTheBoxesAsTheyWere() {
    Chipburn c;
    TForm_MAIN& w = c.Start();
    // ShowSetup does not return until the dialog is closed, so the callback is queued first and
    // runs inside the dialog's event loop.
    QTimer::singleShot(0, &w, [&] {
      w.SettingsWindow()->Box(0)->setChecked(false);
      w.SettingsWindow()->Box(4)->setChecked(false);
      w.SettingsWindow()->reject();
    });
    w.ShowSetup();
    QVERIFY(w.Main().Setup.ProgramMemory && w.Main().Setup.VerifyChipWrites);
    // Starts as false, so a callback that never ran fails the test. The second opening must show
    // all five boxes checked again, although two were cleared before the cancel.
    bool allChecked = false;
    QTimer::singleShot(0, &w, [&] {
      allChecked = true;
      for (int i = 0; i < 5; ++i) allChecked = allChecked && w.SettingsWindow()->Box(i)->isChecked();
      w.SettingsWindow()->Box(2)->setChecked(false);
      w.SettingsWindow()->accept();
    });
    w.ShowSetup();
    QVERIFY(allChecked);
    QVERIFY(!w.Main().Setup.LockBits);
    // The fallback is true, so reading false proves that accepting the dialog stored the change.
    QVERIFY(!c.Registry().ReadBool(kChipburnRegistryKey, "Program LOCK", true));
  }

  void GaugeTakesOnlyValuesInItsRange() {
    Chipburn c;
    TForm_MAIN& w = c.Start();
    auto* gauge = c.Find<QProgressBar>("Gauge");
    IProgress& p = w.Core().progress;
    p.SetRange(0, 99);
    // QProgressBar ignores a value outside its range and keeps the old one. The position therefore
    // has to be limited before it reaches the bar: 250 becomes 99, and -4 becomes 0.
    p.SetPosition(250);
    QCOMPARE(gauge->value(), 99);
    p.SetPosition(-4);
    QCOMPARE(gauge->value(), 0);
  }
};

KESTREL_QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
