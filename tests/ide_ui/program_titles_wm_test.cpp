// The titles of the programs' windows as the window manager shows them: the texts the
// programs give, and nothing appended (Qt adds the application's display name, when one is
// set, to every title it passes to X). The real programs run, each with a window and a
// message box up.
#include <QProcess>

#include "QtTestMain.h"
#include "X11Probe.h"

class ProgramTitlesWmTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { QVERIFY2(x11probe::WindowManagerRunning(), "run the test through run-under-wm"); }

  void titlesAreTheProgramsOwn_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("titles");  // sorted
    // A project file with a clock that is no number: the main window and an error box.
    QTest::newRow("kestrel") << "kestrel-ide" << "bad.app"
                             << QStringList{"quorPascal compiler for AVR", "quorPascal for AVR"};
    // A HEX file that is not there: the main window and an error box.
    QTest::newRow("chipburn") << "chipburn" << "-fmissing.hex"
                              << QStringList{"Error", "Veltrona - CHIPBURN Programmer    [ v2.08 ]"};
  }
  void titlesAreTheProgramsOwn() {
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QFETCH(QStringList, titles);
    QTemporaryDir dir;
    kestrel_test::WriteFile(dir.path() + "/bad.app", "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=fast\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    env.insert("KESTREL_INSTANCE", kestrel_test::UniqueName("titles-kestrel"));
    env.insert("CHIPBURN_INSTANCE", kestrel_test::UniqueName("titles-chipburn"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QString(KESTREL_BIN_DIR) + "/" + program, {argument});
    QVERIFY(p.waitForStarted());
    // A loaded machine takes its time to start a program and scan its device units; the
    // splash shown meanwhile goes by itself.
    QStringList seen;
    QTest::qWaitFor([&] { return (seen = x11probe::TitlesOfProcess(p.processId())) == titles; }, 60000);
    p.kill();
    p.waitForFinished();
    QCOMPARE(seen, titles);
  }
};

KESTREL_QTEST_MAIN(ProgramTitlesWmTest)
#include "program_titles_wm_test.moc"
