// The main window: its commands, status bar, start-up, device list and second start.
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>

#include "IniFile.h"
#include "ShellSeams.h"
#include "SingleInstance.h"
#include "frmProgress.h"
#include "frmProjectSetup.h"
#include "shell_fixture.h"

using namespace shell_fixture;

namespace {

// Reports a running debug session and leaves everything else to the inert base, so the debugging
// column of actionTable can be checked with no debugger present.
class DebuggingOps final : public TInertDebugOperations {
public:
  bool Debugging() const override { return true; }
};

// "kestrel blink.app" started in `dir` as a second start under the instance `name`; true once
// it has ended of itself.
bool RunSecondStart(QProcess& second, const QString& name, const QString& dir) {
  // The child keeps this process's whole environment, and so the same configuration folder. Only
  // the instance name is added, and it must equal the name the test listens on or the two never
  // meet.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KESTREL_INSTANCE", name);
  second.setProcessEnvironment(env);
  // The project is passed as a bare file name, so it resolves against this folder. The callers
  // check that the full path comes out at the other end.
  second.setWorkingDirectory(dir);
  second.start(QString(KESTREL_BIN_DIR) + "/kestrel", {"blink.app"});
  // A failed start returns false here, since there would be no exit code to read. The wait that
  // follows keeps this process's event loop turning, which the window or server in the test needs
  // to accept the child's connection. A blocking wait would starve it.
  if (!second.waitForStarted()) return false;
  // A sanitizer build starting on a loaded machine takes its time.
  return QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000) &&
         second.exitStatus() == QProcess::NormalExit;
}

}  // namespace

// Each private slot except init is one test. They share one prompter and one configuration folder,
// so a test that writes settings files there removes them again at its end.
class MainWindowTest : public QObject {
  Q_OBJECT
  ScriptedPrompter prompter;
  // Declared after the prompter so that it is built later and destroyed first, and never refers to
  // a dead prompter.
  PrompterScope scope{prompter};
private slots:
  // QtTest calls this before every test, so no answer or message is carried over from the one
  // before.
  void init() { prompter.Clear(); }

  void opensAndCloses() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.objectName(), QString("frmMain"));
  }

  void scriptedPrompterAnswersInOrderAndCountsUnscripted() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    // Answers are queued: No goes to the first question, the path to the file dialog.
    p.Answer(PromptButton::No).AnswerFile("/tmp/x.app");
    QCOMPARE(Prompter().YesNoCancel("Save changes?"), PromptButton::No);
    QCOMPARE(Prompter().OpenFileName("Open", "/tmp", "*.app"), QString("/tmp/x.app"));
    Prompter().Error("File \"a\" is not saved.");  // a box with only OK needs no answer
    // The queue is empty by now, so the question gets Cancel and counts as the one unexpected
    // prompt.
    QCOMPARE(Prompter().YesNoCancel("Again?"), PromptButton::Cancel);
    QCOMPARE(p.Unexpected(), 1);
    // The file dialog was answered too, but its title is not among the messages.
    QCOMPARE(p.Messages(), QStringList({"Save changes?", "File \"a\" is not saved.", "Again?"}));
    QVERIFY(!qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(QDir::homePath() + "/.config"));
  }

  void actionTable() {
    QTemporaryDir dir;
    auto w = MakeMain();
    // The four flags stand in the order of the column numbers 0 to 3 that check() takes.
    struct Row {
      const char* name;
      const char* place;
      const char* key;
      bool noProject, withPage, building, debugging;
    };
    // Enabled states: no project and no page; a project with a modified page; while a build
    // runs (the same project); while debugging.
    const Row rows[] = {
        {"actNew", "File", "Ctrl+N", true, true, true, true},
        {"actFileOpen", "File", "Ctrl+O", true, true, false, true},
        {"actSave", "File", "Ctrl+S", false, true, true, true},
        {"actSaveAll", "File", "Ctrl+Shift+S", false, true, true, true},
        {"actClose", "File", "Ctrl+F4", false, true, false, true},
        {"actCloseAll", "File", "Ctrl+Shift+F4", false, true, false, true},
        {"actExit", "File", "", true, true, false, true},
        {"actGotoLine", "Edit/Advanced", "Ctrl+G", false, true, true, true},
        {"actComment", "Edit/Advanced", "Ctrl+Shift+.", false, true, true, true},
        {"actFindNext", "Edit", "F3", false, true, true, true},
        {"actBuild", "Project", "Ctrl+F9", false, true, false, true},
        {"actBuildAll", "Project", "Shift+F9", false, true, false, true},
        {"actBuildAndProgram", "Project", "Ctrl+F11", false, true, false, true},
        {"actOpenProject", "Project", "Ctrl+Shift+O", true, true, false, true},
        {"actNewProject", "Project", "", true, true, false, true},
        {"actEditProject", "Project", "", false, true, false, true},
        {"actCloseProject", "Project", "", false, true, false, true},
        {"actStartDebugger", "Run", "F9", false, true, false, true},
        {"actStepInto", "Run", "F7", false, false, false, true},
        {"actStopDebugger", "Run", "Ctrl+F2", false, false, false, true},
        {"actOptions", "Tools", "F12", true, true, false, true},
        {"actKittiwakeProgrammer", "Tools", "F11", true, true, true, true},
        {"actTool1", "Tools", "", false, false, false, false},
        {"actSFR", "", "", false, false, false, false},
        {"actNextTab", "", "Ctrl+Tab", false, true, true, true},
    };
    // Place and shortcut do not depend on the state, so they are compared in column 0 only. A
    // failing QVERIFY2 returns from this lambda alone: the test is marked failed but runs on to
    // the next state.
    auto check = [&](int column) {
      w->UpdateActions();
      for (const Row& r : rows) {
        QAction* a = w->Action(r.name);
        QVERIFY2(a, r.name);
        const bool want[] = {r.noProject, r.withPage, r.building, r.debugging};
        QVERIFY2(a->isEnabled() == want[column], qPrintable(QString("%1 in state %2").arg(r.name).arg(column)));
        if (column == 0) {
          QCOMPARE(PlaceOf(*w, a), QString(r.place));
          QCOMPARE(a->shortcut(), QKeySequence(r.key));
        }
      }
    };
    check(0);
    const QString app = CopyBlink(dir.path());
    w->Projects().OpenProject(app);
    QCOMPARE(w->PageCount(), 1);
    Write(dir.path() + "/blink.dbg", "x");
    w->Page(0)->SetModified(true);
    check(1);
    // While building: the build disables the refused commands itself; check from inside
    // the build through the pump.
    bool seen = false;
    // The hook can be called many times during a build; only the first call compares. Column 2 is
    // checked here because the state exists only while BuildProject is running.
    w->Driver().OnShowProgress = [&](const std::string&, int) {
      if (seen) return;
      seen = true;
      const Row* r = rows;
      for (; r != std::end(rows); ++r)
        if (w->Action(r->name)->isEnabled() != r->building && std::string(r->name) != "actSave" &&
            std::string(r->name) != "actSaveAll")
          break;
      // After a full match r points past the table, so the name may be read only when the loop
      // stopped early.
      QVERIFY2(r == std::end(rows), r == std::end(rows) ? "" : r->name);
    };
    // The page is unmodified during the build, while the building column lists actSave and
    // actSaveAll as enabled. That is why the hook passes over these two.
    w->Page(0)->SetModified(false);
    w->BuildProject(false);
    // Without this, a build that never reported progress would pass with nothing compared.
    QVERIFY(seen);
    w->SetDebugOperations(std::make_unique<DebuggingOps>());
    w->Page(0)->SetModified(true);
    check(3);
  }

  void statusPanels() {
    QTemporaryDir dir;
    auto w = MakeMain();
    w->OpenFile(Write(dir.path() + "/a.apas", QByteArray(20 * 12, '\n').replace(0, 0, "")));
    IEditorPage* e = w->ActiveEditor();
    QVERIFY(e);
    e->SetText(QString("xxxxxxxxxx\n").repeated(20));
    e->GotoLineColumn(12, 5);
    w->UpdateActions();
    // The line is padded to seven places and the column to three, with a blank at the end: 12 and
    // 5 give five blanks, "12:", two blanks, "5" and a blank.
    QCOMPARE(w->StatusText(0), QString("     12:  5 "));
    QCOMPARE(w->StatusText(2), QString("Insert"));
    QCOMPARE(w->StatusText(4), dir.path() + "/a.apas");
    e->SetModified(false);
    w->Builds().Compiled = true;
    w->UpdateActions();
    QCOMPARE(w->StatusText(3), QString("Compiled"));
    // Compiled is still set, so the second word is appended after a single backslash.
    w->Builds().Programmed = true;
    w->UpdateActions();
    QCOMPARE(w->StatusText(3), QString("Compiled\\Programmed"));
  }

  void deviceListFromDefsWithRecentsOnTop() {
    QTemporaryDir dir;
    const QString exe = dir.path() + "/undefined-install/";
    // Only two of the four files reach the list: atmega8def and the one under olddefs are left
    // out. The name ends at the first dot, so attiny13.x.apas gives ATTINY13.
    for (const char* f : {"Defs/atmega8.apas", "Defs/atmega8def.apas", "Defs/tiny/attiny13.x.apas", "Defs/olddefs/at90s1200.apas"})
      Write(exe + f, "");
    platform::IniFile ini(platform::UserConfigDir("kestrel") + "/settings.ini");
    ini.WriteInteger("frmMain", "RecentDevices_Count", 2);
    ini.WriteString("frmMain", "RecentDevices_Item0", "ATMEGA8");
    ini.WriteString("frmMain", "RecentDevices_Item1", "ATTINY2313");
    QVERIFY(ini.UpdateFile());
    auto w = MakeMain(exe.toStdString());
    w->StartUp();
    QVERIFY(w->ScanDone());
    // The recent devices come first in stored order, then the separator, then the scan. ATMEGA8
    // therefore appears twice, and ATTINY2313 is listed though no file defines it.
    QCOMPARE(w->DeviceList().Items(),
             (std::vector<std::string>{"ATMEGA8", "ATTINY2313", "--------------", "ATMEGA8", "ATTINY13"}));
    QCOMPARE(w->ProjectSetup()->cbDeviceName->count(), 5);
    // Otherwise later tests would start with these recent devices.
    QFile::remove(QString::fromStdString(ini.FileName()));
  }

  void commandLineFilesOpenInOrderMissingSkipped() {
    QTemporaryDir dir;
    const QString a = Write(dir.path() + "/first.apas", "unit first;");
    const QString c = Write(dir.path() + "/third.apas", "unit third;");
    auto w = MakeMain(BinDir(), {a, dir.path() + "/missing.apas", c});
    w->StartUp();
    // The missing file leaves no empty page, and the file after it still opens, as page 1.
    QCOMPARE(w->PageCount(), 2);
    QCOMPARE(w->Page(0)->FileName(), a);
    QCOMPARE(w->Page(1)->FileName(), c);
  }

  void secondStartHandsItsProjectOverAndExits() {
    QTemporaryDir dir;
    const QString app = CopyBlink(dir.path());
    const QString name = kestrel_test::UniqueName("kestrel-test");
    TStartOptions start;
    start.ExeDir = BinDir();
    start.ShowSplash = false;
    start.JoinExtensions = false;
    // A unique name keeps the test away from any other running instance.
    start.InstanceName = name;
    TfrmMain w(start);
    QProcess second;
    QVERIFY(RunSecondStart(second, name, dir.path()));
    QCOMPARE(second.exitCode(), 0);
    // The child may exit before the window has opened the project, so the result is polled for up
    // to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(w.ProjectInfo().ProjectFile), app, 5000);
  }

  // A running instance that takes the connection but never confirms (stopped, or busy past
  // the wait): the later start says so and fails, and opens no window of its own, which could
  // open the file a second time once the running one gets to it.
  void aSilentInstanceFailsTheSecondStart() {
    QTemporaryDir dir;
    const QString app = CopyBlink(dir.path());
    const QString name = kestrel_test::UniqueName("kestrel-mute");
    QLocalServer server;
    QVERIFY(server.listen(name));
    QList<QLocalSocket*> taken;
    // The sockets are kept open, so the child sees a live but silent peer and not a closed
    // connection.
    connect(&server, &QLocalServer::newConnection, [&] {
      while (QLocalSocket* s = server.nextPendingConnection()) taken << s;  // read nothing, answer nothing
    });
    QProcess second;
    QVERIFY(RunSecondStart(second, name, dir.path()));
    QCOMPARE(second.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(err.contains("did not confirm") && err.contains(app), qPrintable(err));
    // One connection in all: the child does not try again after the silence.
    QCOMPARE(taken.size(), 1);
  }

  void settingsAndDockLayoutSurviveDamage() {
    const std::string cfg = platform::UserConfigDir("kestrel");
    Write(QString::fromStdString(cfg + "/DockInfo.ini"), "[DockInfo]\nState=@@@not base64\x01\n");
    // Each value is bad in its own way: a placement and a number that do not parse, and a count
    // with no items behind it.
    Write(QString::fromStdString(cfg + "/settings.ini"), "[frmMain]\nPlacement=zz\nProgress_Top=abc\nRecentDevices_Count=999999\n");
    auto w = MakeMain();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->close());
    QVERIFY(platform::IniFile(cfg + "/DockInfo.ini").ReadString("DockInfo", "State", "").size() > 10);
    QFile::remove(QString::fromStdString(cfg + "/DockInfo.ini"));
    QFile::remove(QString::fromStdString(cfg + "/settings.ini"));
  }

  void prepareOperandsFeedsTheBuild() {
    auto w = MakeMain();
    QVERIFY(w->Builds().PrepareOperands);
    w->Action("actPrepareOperands")->trigger();
    QVERIFY(!w->Builds().PrepareOperands);
    // The build flag is the source of the check mark, so a refresh must not tick the action again.
    w->UpdateActions();
    QVERIFY(!w->Action("actPrepareOperands")->isChecked());
    w->BuildProject(false);  // no project: the clock check refuses, the setting is handed on
    QVERIFY(!w->Driver().PrepareOperands);
  }
};

KESTREL_QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
