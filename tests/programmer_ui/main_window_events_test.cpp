// chipburn's main window under real events: the save dialog's default extension, the
// status-bar panels that stop an operation, the about window's pictures and links, and a
// programmer plugged in while the window runs.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>

#include "Dialogs.h"
#include "HexFile.h"
#include "chipburn_fixture.h"

using namespace chipburn;
using namespace chipburn_fixture;

namespace {
// Answers the next modal file dialog by typing `name` into its name field and Enter.
void TypeIntoNextFileDialog(QObject* owner, const QString& name, bool* answered) {
  // The timer has to be running before the click that opens the dialog. A modal dialog holds that
  // click until it closes, so only a timer firing in the dialog's own event loop can reach it.
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, owner, [timer, name, answered] {
    // The cast yields null while no modal widget is up, or when it is not a file dialog; the timer
    // then simply tries again 20 ms later.
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    // Stopped before any key is sent, so that events handled during the typing cannot start a
    // second answer.
    timer->stop();
    timer->deleteLater();
    // These are the object names inside Qt's own widget dialog. If either is missing, the dialog
    // is rejected with `answered` still false, and the test fails instead of hanging.
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    auto* buttons = d->findChild<QDialogButtonBox*>("buttonBox");
    if (!edit || !buttons) return d->reject();
    // Ctrl+A selects a name already in the field, so the typed one replaces it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, name);
    // Found by its role and not by its label, which can differ with the language or the dialog's
    // purpose.
    QPushButton* accept = nullptr;
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = qobject_cast<QPushButton*>(b);
    if (!accept) return d->reject();
    // The completer's list of names takes the next click for itself: Esc closes it first.
    if (QCompleter* c = edit->completer(); c && c->popup() && c->popup()->isVisible())
      QTest::keyClick(c->popup(), Qt::Key_Escape);
    QTest::mouseClick(accept, Qt::LeftButton);
    // A dialog still open after the click gets Enter in the name field as a second way to accept.
    if (d->isVisible()) QTest::keyClick(edit, Qt::Key_Return);
    *answered = true;
    // Never left waiting: a dialog that did not take the name ends the test's wait.
    QTimer::singleShot(3000, d, [d] { d->reject(); });
  });
  timer->start();
}
}  // namespace

// Qt Test runs each private slot as a test. The slots build their own Chipburn, so emulator,
// folder and registry file are not carried from one to the next.
class MainWindowEventsTest : public QObject {
  Q_OBJECT
private slots:
  void SaveAppendsTheFiltersExtensionToANameTypedWithoutOne() {
    const struct {
      const char* typed;
      const char* written;
    } cases[] = {{"image", "image.HEX"}, {"image.hex", "image.hex"}, {"image.HEX", "image.HEX"}};
    // A fresh fixture for each case gives it a folder of its own, so the count of files below sees
    // only what this case wrote.
    for (const auto& k : cases) {
      Chipburn c("ATmega8", {"-pATmega8"});
      TForm_MAIN& w = c.Start();
      QVERIFY(c.RunChain());
      // A marker unlike the 0xFF that fills `back` below: reading 0x5A there proves that the byte
      // came from the file.
      w.Core().state.FlashImage[0] = 0x5A;
      // The dialog starts in the current file's folder.
      w.Core().state.FlashFileName = (c.folder + "/current.hex").toStdString();
      bool answered = false;
      TypeIntoNextFileDialog(&w, k.typed, &answered);
      QTest::mouseClick(c.Find<QPushButton>("SpeedButton_SaveF"), Qt::LeftButton);
      QVERIFY(answered);
      const QString written = c.folder + "/" + k.written;
      QVERIFY2(QFile::exists(written), qPrintable(written + " among " + QDir(c.folder).entryList(QDir::Files).join(", ")));
      // Name filters ignore case by default, so "image*" would also count a second file such as
      // image.HEX.hex or a bare image.
      QCOMPARE(QDir(c.folder).entryList({"image*"}, QDir::Files).size(), 1);
      std::vector<std::uint8_t> back(kFlashImageSize, 0xFF);
      QVERIFY(ReadFlashHex(written.toStdString(), back).Ok);
      QCOMPARE(int(back[0]), 0x5A);
    }
  }

  void AClickOnTheAbortRequestOrThePanelAfterItStopsAWrite() {
    for (const char* panel : {"LMDStatusBar_Panel1", "LMDStatusBar_Panel2"}) {
      Chipburn c("ATmega8", {"-pATmega8"});
      TForm_MAIN& w = c.Start();
      QVERIFY(c.RunChain());
      w.Core().state.FlashImage[0] = 0x00;
      bool fired = false;
      // Set up before the key press, because the click must land inside the write's own event
      // pump. `fired` later proves that it did.
      WhileBusy(w, [&] { QTest::mouseClick(c.Find<QLabel>(panel), Qt::LeftButton); }, &fired);
      QTest::keyClick(&w, Qt::Key_W, Qt::AltModifier);
      QVERIFY(c.RunChain());
      QVERIFY(fired);
      QCOMPARE(w.Main().Log.back().Result, OpResult::Aborted);
      QVERIFY(c.Boxes().contains("Write aborted!\r\nThe chip may be only partly programmed."));
      // An aborted write must not go on to verify and report success.
      QVERIFY(!c.Boxes().contains("There are no differences.\r\nVerification SUCCESS!"));
    }
  }

  void AboutShowsItsPicturesAndOpensItsLinks() {
    Chipburn c("ATmega8", {"-pATmega8"});
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    QStringList opened;
    // Records the addresses instead of starting a browser or mail program.
    TForm_About::opener = [&](const QString& a) {
      opened << a;
      return true;
    };
    QAction* about = w.Action("MenuItem_About");
    QMenuBar* bar = w.menuBar();
    // The About action sits directly in the menu bar, so the click goes to the centre of its
    // rectangle there.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(about).center());
    TForm_About* a = w.AboutWindow();
    QTRY_VERIFY(a->isVisible());
    for (const char* name : {"Image1", "Image2"}) {
      auto* image = a->findChild<QLabel*>(name);
      QVERIFY(image && image->isVisible());
      QVERIFY(!image->pixmap().isNull());
      QCOMPARE(image->pixmap().size(), QSize(64, 64));
    }
    QCOMPARE(a->findChild<QLabel*>("Link_Web")->text(), QString(TForm_About::kWeb));
    QCOMPARE(a->findChild<QLabel*>("Link_Support")->text(), QString("support@example.com"));
    for (const char* link : {"Link_Web", "Link_Support", "Link_Bugs"})
      QTest::mouseClick(a->findChild<QLabel*>(link), Qt::LeftButton);
    QCOMPARE(opened, (QStringList{TForm_About::kWeb, TForm_About::kSupportMail, TForm_About::kBugMail}));
    QVERIFY(a->isVisible());  // a link opens, it does not close the window
    // Only web and mail addresses are handed on.
    QVERIFY(!TForm_About::OpenAddress("file:///bin/sh"));
    // The count is still three, so the refused file address never reached the opener.
    QCOMPARE(opened.size(), 3);
    QTest::mouseClick(a->findChild<QLabel*>("Image2"), Qt::LeftButton);
    QTRY_VERIFY(!a->isVisible());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(about).center());
    QTRY_VERIFY(a->isVisible());
    QTest::keyClick(a, Qt::Key_Escape);
    QTRY_VERIFY(!a->isVisible());
    // The opener is static while the lambda refers to the local list, so it must not stay set
    // after this test.
    TForm_About::opener = nullptr;
  }

  void AProgrammerPluggedInIsFoundWithoutWaitingForAPoll() {
    Chipburn c;
    // Unplugged before the window exists, so that start-up finds an empty bus and the later find
    // can only come from PlugIn.
    c.emu.Unplug();
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    QVERIFY(w.Core().usb.Devices.empty());
    QVERIFY(!w.UsbPollTimer()->isActive());
    QElapsedTimer t;
    t.start();
    c.emu.PlugIn();
    QTRY_COMPARE_WITH_TIMEOUT(int(w.Core().usb.Devices.size()), 1, 2000);
    // The wait above allows 2000 ms, so a slow find still gets this far and fails here with a
    // message that tells the cause.
    QVERIFY2(t.elapsed() < 900, "found by the poll, not by the event");
    QCOMPARE(w.UsbWindow()->List()->count(), 1);
    c.emu.Unplug();
    QTRY_COMPARE_WITH_TIMEOUT(int(w.Core().usb.Devices.size()), 0, 2000);
  }

  // After an unplug the status bar no longer names the programmer that has gone, whether the
  // link tells of it or the bus is polled.
  void TheStatusBarForgetsAnUnpluggedProgrammer() {
    for (bool hotplug : {true, false}) {
      Chipburn c("ATmega8", {"-r", "-pATmega8"});
      c.emu.offersHotplug = hotplug;
      c.Start();
      QVERIFY(c.RunChain());
      auto* panel = c.Find<QLabel>("LMDStatusBar_Panel2");
      QVERIFY(panel);
      // Makes sure the panel names a programmer after the read; otherwise the empty text awaited
      // below would prove nothing.
      QVERIFY2(panel->text().startsWith(" HW:  "), qPrintable(panel->text()));
      c.emu.Unplug();
      QTRY_COMPARE_WITH_TIMEOUT(panel->text(), QString(), 3000);
    }
  }

  void WithoutHotPlugEventsTheBusIsPolled() {
    Chipburn c;
    // Set before Start, since the window is already expected to be polling when the start-up chain
    // ends.
    c.emu.offersHotplug = false;
    c.emu.Unplug();
    TForm_MAIN& w = c.Start();
    QVERIFY(c.RunChain());
    QVERIFY(w.UsbPollTimer()->isActive());
    c.emu.PlugIn();
    QTRY_COMPARE_WITH_TIMEOUT(int(w.Core().usb.Devices.size()), 1, 3000);
  }
};

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included here,
// after the class.
KESTREL_QTEST_MAIN(MainWindowEventsTest)
#include "main_window_events_test.moc"
