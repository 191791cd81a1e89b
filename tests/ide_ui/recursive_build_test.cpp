// The batch build window on the main window: the folder scan, real builds of the sample,
// the log, the batch flag, and the inputs locked while it runs.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "frmRecursiveBuild.h"
#include "shell_fixture.h"

using namespace shell_fixture;

// Runs the batch build window against a real main window and checks its log, its controls and the
// main window's batch flag. The fields are filled in first, Button1Click starts the run, and the
// test then waits until Busy is false. The flag has to be set during a run and cleared at the end
// of it, also when the run fails early.
class RecursiveBuildTest : public QObject {
  Q_OBJECT
  ScriptedPrompter prompter;
  PrompterScope scope{prompter};

private slots:
  void init() { prompter.Clear(); }

  void buildsEveryProjectUnderTheFolder() {
    QTemporaryDir dir;
    auto w = MakeMain();
    CopyBlink(dir.path() + "/one");
    CopyBlink(dir.path() + "/two");
    TfrmRecursiveBuild b(*w);
    b.Edit2()->setText(dir.path() + "/");
    b.Edit3()->setText(dir.path() + "/log.txt");
    // Stays false if the probe does not see the window busy, so a run that was not observed fails
    // the test.
    bool lockedWhileRunning = false;
    QTimer probe;
    // Looks at the controls from a timer, because the build processes events while it runs. The
    // result is set again at each busy tick, so the last one counts.
    connect(&probe, &QTimer::timeout, [&] {
      if (b.Busy()) lockedWhileRunning = !b.StartButton()->isEnabled() && !b.Edit1()->isEnabled() &&
                                         b.StopButton()->isEnabled() && w->BatchBuilding();
    });
    probe.start(1);
    b.Button1Click();
    QTRY_VERIFY_WITH_TIMEOUT(!b.Busy(), 60000);
    QVERIFY(lockedWhileRunning);
    QVERIFY(!w->BatchBuilding());
    QVERIFY(b.StartButton()->isEnabled());
    const QString memo = b.Memo1()->toPlainText();
    QVERIFY2(memo.startsWith("Searching for files...\nProcessing...\nCompiling "), qPrintable(memo));
    QCOMPARE(memo.count("Success: "), 2);
    QCOMPARE(b.StatusText(), QString("1/2"));
    const QString log = QString::fromUtf8(Read(dir.path() + "/log.txt"));
    QVERIFY(log.startsWith("Build started at: "));
    QCOMPARE(log.count("Compiling "), 2);
    QVERIFY(log.contains("Finished at: "));
    // A batch run has nobody to answer, so it must finish without a prompt.
    QCOMPARE(prompter.Messages(), QStringList());
  }

  // The missing folder ends the run at once and without a message; the log that cannot be created
  // gives the one message expected below. Both must clear the flag.
  void aMissingFolderOrLogEndsTheBatchFlag() {
    QTemporaryDir dir;
    auto w = MakeMain();
    TfrmRecursiveBuild b(*w);
    b.Edit2()->setText(dir.path() + "/nothing-here/");
    b.Button1Click();
    QVERIFY(!b.Busy());
    QVERIFY(!w->BatchBuilding());
    b.Edit2()->setText(dir.path() + "/");
    b.Edit3()->setText(dir.path() + "/no/such/folder/log.txt");
    b.Button1Click();
    QTRY_VERIFY(!b.Busy());
    QVERIFY(!w->BatchBuilding());
    QCOMPARE(prompter.Messages(), QStringList{"Cannot create file \"" + dir.path() + "/no/such/folder/log.txt\"."});
  }
};

KESTREL_QTEST_MAIN(RecursiveBuildTest)
#include "recursive_build_test.moc"
