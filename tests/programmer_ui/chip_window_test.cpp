// The generic chip window: every chip's widgets mirror its layout, user actions run the
// model's handlers while values set from code run none, the groups are disabled during an
// operation, Esc stops one, and the stored controls survive a chip switch.
#include <QCheckBox>
#include <QGroupBox>
#include <QTimer>

#include "ChipForm.h"
#include "IniFile.h"
#include "Views.h"
#include "chipburn_fixture.h"

using namespace chipburn;
using namespace chipburn_fixture;

namespace {
// Model controls hold std::string while the widgets use QString; this bridges the two for names
// and texts.
QString Q(const std::string& s) { return QString::fromStdString(s); }


// Collects the item texts in order, so that one comparison covers count, order and wording.
QStringList Items(QComboBox* box) {
  QStringList l;
  for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
  return l;
}
}  // namespace

// Qt Test runs each private slot as a test of its own; each one builds its own Chipburn fixture,
// so no window or chip state is carried from one to the next.
class ChipWindowTest : public QObject {
  Q_OBJECT
private slots:
  // Selects each entry of the chip table in one main window and compares the widgets with the
  // model's controls, paired by object name. Lock and fuse groups and the four labels are looked
  // up separately, by fixed names.
  void EveryChipWindowMirrorsItsLayout() {
    Chipburn c;
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    int windows = 0;
    for (int i = 0; i < int(ChipTable().size()); ++i) {
      w.SelectChipFromList(i);
      TChipForm* form = w.Main().Chip();
      if (!form) continue;  // a chip whose layout is still missing shows no window
      ++windows;
      TChipWindow* cw = w.ChipWindow();
      QVERIFY(cw);
      const QString chip = ChipTable()[std::size_t(i)].Name;
      QCOMPARE(cw->objectName(), "Form_" + chip);
      // The chip window is embedded: its parent belongs to the main window. The cast gives both
      // sides the same pointer type, which QCOMPARE needs.
      QCOMPARE(cw->parentWidget()->window(), static_cast<QWidget*>(&w));
      QCOMPARE(cw->pos(), QPoint(8, 8));
      QVERIFY(cw->findChild<QGroupBox*>("GroupBox_LOCK"));
      QVERIFY(cw->findChild<QGroupBox*>("GroupBox_FUSE"));
      for (const char* label : {"Label_ProgMemSize", "Label_EEPROMSize", "Label_DevType", "Label_DevStatus"})
        QVERIFY2(cw->findChild<QLabel*>(label), label);
      for (const TControl& ctl : form->Controls().All()) {
        QWidget* widget = cw->findChild<QWidget*>(Q(ctl.Name));
        QVERIFY2(widget, qPrintable(chip + " " + Q(ctl.Name)));
        // isEnabled is also false when a parent is disabled, so this holds only while no operation
        // has the groups switched off.
        QCOMPARE(widget->isEnabled(), ctl.Enabled);
        // The four widget classes don't derive from one another, so the order of these casts
        // doesn't matter. A widget of another class is checked for presence and enabled state
        // alone.
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
          QCOMPARE(box->text(), Q(ctl.Caption));
          QCOMPARE(box->isChecked(), ctl.Checked);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
          QStringList items;
          for (const std::string& s : ctl.Items) items << Q(s);
          QCOMPARE(Items(combo), items);
          QCOMPARE(combo->currentIndex(), ctl.ItemIndex);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
          QCOMPARE(label->text(), Q(ctl.Caption));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
          QCOMPARE(group->title(), Q(ctl.Caption));
        }
      }
      // FlashSize is in bytes and the label in whole kilobytes: 16384 / 1024 shows as "16 K".
      const std::uint32_t kb = ChipTable()[std::size_t(i)].FlashSize / 1024;
      QCOMPARE(cw->findChild<QLabel*>("Label_ProgMemSize")->text(), QString("%1 K").arg(kb));
    }
    // Without this, a table whose chips were all skipped above would pass with nothing compared.
    QVERIFY(windows >= 1);
  }

  // The SUT texts tell whether a handler has run: item 1 reads "6 CK + 4.1ms" before it and "4.1ms
  // + 6 CK" after it.
  void UserActionsRunHandlersAndCodeRunsNone() {
    Chipburn c("ATmega8", {"-pATmega8"});
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    TChipWindow* cw = w.ChipWindow();
    auto* cksel = cw->findChild<QComboBox*>("ComboBox_CKSEL");
    auto* sut = cw->findChild<QComboBox*>("ComboBox_SUT");
    auto* ckopt = cw->findChild<QCheckBox*>("CheckBox_FuseCKOPT");
    // A value set from code changes nothing else.
    w.Main().Chip()->Controls()["ComboBox_CKSEL"].ItemIndex = 0;
    // The index above was written to the model's control; Refresh brings the widgets in line with
    // the model without running the handlers.
    cw->Refresh();
    QCOMPARE(cksel->currentIndex(), 0);
    QCOMPARE(sut->itemText(0), QString("Startup: 6 CK"));
    QCOMPARE(sut->itemText(1), QString("Startup: 6 CK + 4.1ms"));
    QVERIFY(!ckopt->isEnabled());
    // The user's choice rewrites the start-up texts and enables CKOPT.
    emit cksel->activated(0);
    // The activated signal carried index 0, which the combo already showed, so the new texts come
    // from the user action itself and not from a change of index.
    QCOMPARE(Items(sut), QStringList({"Startup: 6 CK", "Startup: 4.1ms + 6 CK", "Startup: 65ms + 6 CK", "- reserved -"}));
    QVERIFY(ckopt->isEnabled());
    QCOMPARE(ckopt->toolTip(), QString("Enable internal 36 pF capacitor between XTAL1 and GND"));
    // CKOPT's click rewrites the crystal items.
    ckopt->click();
    QCOMPARE(cksel->itemText(10), QString("Ext. XTAL >1.0MHz, Fast startup"));
    // Focusing a lock box shows its hint.
    auto* blb0 = cw->findChild<QComboBox*>("ComboBox_BLB0");
    auto* hint = cw->findChild<QLabel*>("Label_LockHint");
    QCOMPARE(hint->text(), QString(" No memory lock features enabled."));
    // Qt delivers focus only within the active window, so the window is activated first, and the
    // events are then processed before the hint is read.
    w.activateWindow();
    blb0->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QCOMPARE(hint->text(), QString(" No restrictions for SPM or LPM accessing the Application section."));
  }

  // Changes four controls as a user would, switches to another chip and back, and checks both the
  // settings file in between and the restored widgets at the end.
  void StoredControlsComeBackAfterAChipSwitch() {
    Chipburn c("ATmega8", {"-pATmega8"});
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    TChipWindow* cw = w.ChipWindow();
    cw->findChild<QCheckBox*>("CheckBox_FuseWDTON")->click();
    // Emitting the signal doesn't itself move the combo's index; the chosen index travels as the
    // argument, so the 1 found after the switch has come through the handler.
    emit cw->findChild<QComboBox*>("ComboBox_LB")->activated(1);
    emit cw->findChild<QComboBox*>("ComboBox_CKSEL")->activated(14);
    emit cw->findChild<QComboBox*>("ComboBox_SUT")->activated(2);
    const QString hint = cw->findChild<QLabel*>("Label_LockHint")->text();
    QVERIFY(hint.startsWith(" Further programming"));
    // Selecting the same chip keeps its window; another chip replaces it.
    w.SelectChipFromList(ChipIndex("ATmega8"));
    QCOMPARE(w.ChipWindow(), cw);
    // A marker in the FLASH buffer: blank is FF, so 12 hex shows later whether the chip switch has
    // reset the buffer.
    w.Core().state.FlashImage[5] = 0x12;
    w.ToggleFlashView();
    w.ToggleEepromView();
    QVERIFY(w.FlashView()->isVisible() && w.EepromView()->isVisible());
    w.SelectChipFromList(ChipIndex("ATmega16"));
    QVERIFY(!w.FlashView()->isVisible() && !w.EepromView()->isVisible());
    // The buffer is checked only if this chip has a form, since selecting a chip without a layout
    // yields none.
    if (w.Main().Chip()) QCOMPARE(w.Core().state.FlashImage[5], std::uint8_t(0xFF));
    // Opened only after the switch, so it reads what leaving the ATmega8 has stored. Keys join the
    // control's name and the property, under a section named after the form.
    const platform::IniFile ini(c.options.mcuSettingsFile);
    QCOMPARE(QString::fromStdString(ini.ReadString("Form_ATmega8", "Label_LockHint_Caption", "")), hint);
    QVERIFY(ini.ReadBool("Form_ATmega8", "CheckBox_FuseWDTON_Checked", false));
    w.SelectChipFromList(ChipIndex("ATmega8"));
    // The window was replaced on the way to the other chip and back, so the old pointer must not
    // be used any more.
    cw = w.ChipWindow();
    QCOMPARE(w.Core().state.FlashImage[5], std::uint8_t(0xFF));
    QVERIFY(cw->findChild<QCheckBox*>("CheckBox_FuseWDTON")->isChecked());
    QCOMPARE(cw->findChild<QComboBox*>("ComboBox_LB")->currentIndex(), 1);
    QCOMPARE(cw->findChild<QLabel*>("Label_LockHint")->text(), hint);
    QCOMPARE(cw->findChild<QComboBox*>("ComboBox_CKSEL")->currentIndex(), 14);
    // The start-up texts stay those of the default clock source until the user picks one.
    auto* sut = cw->findChild<QComboBox*>("ComboBox_SUT");
    QCOMPARE(sut->currentIndex(), 2);
    QCOMPARE(sut->itemText(2), QString("Startup: 6 CK + 65ms"));
    emit cw->findChild<QComboBox*>("ComboBox_CKSEL")->activated(14);
    // Index 14 was already selected; only the repeated user action replaces "6 CK + 65ms" with the
    // text for that clock source.
    QCOMPARE(sut->itemText(2), QString("Startup: 1K CK"));
  }

  // A timer looks at the window while a read runs and notes what it saw; the checks follow once
  // the operation has ended, when everything must be enabled again.
  void GroupsAreDisabledWhileAnOperationRuns() {
    Chipburn c("ATmega8", {"-pATmega8"});
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    // The timer's lambda holds these by reference, so they are declared before the timer and
    // outlive it.
    bool fired = false, lockOff = false, fuseOff = false, readOff = false;
    QString status;
    // Samples the window at every pump of the operation.
    QTimer sampler;
    // A zero interval fires whenever the event loop has handled its pending events, so each pump
    // of the running operation can give a sample.
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, &w, [&] {
      if (!w.Busy()) return;
      fired = true;
      // A sample taken while the lock group is still enabled is dropped. The fuse group and the
      // read button are therefore judged only in samples where the lock group is already off, and
      // the last such sample decides.
      if (w.ChipWindow()->findChild<QGroupBox*>("GroupBox_LOCK")->isEnabled()) return;
      lockOff = true;
      fuseOff = !w.ChipWindow()->findChild<QGroupBox*>("GroupBox_FUSE")->isEnabled();
      readOff = !c.Find<QPushButton>("SpeedButton_RD")->isEnabled();
      const QString s = w.ChipWindow()->findChild<QLabel*>("Label_DevStatus")->text();
      // Keeps the last text other than "Idle", so a sample near the end can't overwrite the
      // progress text.
      if (s != "Idle") status = s;
    });
    sampler.start();
    QTest::keyClick(&w, Qt::Key_R, Qt::AltModifier);
    QVERIFY(c.RunChain());
    QVERIFY(fired && lockOff && fuseOff && readOff);
    QVERIFY2(status.startsWith("Reading"), qPrintable(status));
    QVERIFY(w.ChipWindow()->findChild<QGroupBox*>("GroupBox_LOCK")->isEnabled());
    QCOMPARE(w.ChipWindow()->findChild<QLabel*>("Label_DevStatus")->text(), QString("Idle"));
    QVERIFY(c.Find<QPushButton>("SpeedButton_RD")->isEnabled());
  }

  // Aborts a write in its FLASH phase and checks the log, the message box and the emulated chip.
  void EscapeStopsABigWrite() {
    Chipburn c("ATmega2560", {"-pATmega2560"});
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    if (!w.Main().Chip()) QSKIP("no ATmega2560 window yet");
    TChipForm& chip = *w.Main().Chip();
    // Zeros differ from the blank value FF, so any cell the write reached can be told from an
    // untouched one.
    std::fill(w.Core().state.FlashImage.begin(), w.Core().state.FlashImage.begin() + chip.FlashSize(), 0x00);
    std::fill(w.Core().state.EepromImage.begin(), w.Core().state.EepromImage.begin() + chip.EepromSize(), 0x00);
    bool fired = false;
    WhileBusy(w, [&] {
      // Somewhere in the FLASH blocks.
      for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
      QTest::keyClick(w.ChipWindow(), Qt::Key_Escape);
    }, &fired);
    QTest::keyClick(&w, Qt::Key_W, Qt::AltModifier);
    QVERIFY(c.RunChain(60000));
    QVERIFY(fired);
    // The stopped write leaves a single log entry, marked as aborted.
    QCOMPARE(int(w.Main().Log.size()), 1);
    QCOMPARE(w.Main().Log[0].Result, OpResult::Aborted);
    QVERIFY(c.Boxes().contains("Write aborted!\r\nThe chip may be only partly programmed."));
    // The later steps never reached the chip: the end of FLASH and all of EEPROM stay blank.
    QCOMPARE(c.emu.Chip().flash.back(), std::uint8_t(0xFF));
    QCOMPARE(c.emu.Chip().eeprom.front(), std::uint8_t(0xFF));
    // An abort must still close the connection to the device.
    QVERIFY(!c.emu.IsOpen());
  }
};

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included below, after the class definition.
KESTREL_QTEST_MAIN(ChipWindowTest)
#include "chip_window_test.moc"
