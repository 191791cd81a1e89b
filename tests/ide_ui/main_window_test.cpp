// The main window opens, and the prompter harness answers its questions.
#include "QtTestMain.h"
#include "ScriptedPrompter.h"
#include "frmMain.h"

class MainWindowTest : public QObject {
  Q_OBJECT
private slots:
  void opensAndCloses() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.objectName(), QString("frmMain"));
  }

  void scriptedPrompterAnswersInOrderAndCountsUnscripted() {
    ScriptedPrompter p;
    PrompterScope scope(p);
    p.Answer(PromptButton::No).AnswerFile("/tmp/x.app");
    QCOMPARE(Prompter().YesNoCancel("Save changes?"), PromptButton::No);
    QCOMPARE(Prompter().OpenFileName("Open", "/tmp", "*.app"), QString("/tmp/x.app"));
    Prompter().Error("File \"a\" is not saved.");  // a box with only OK needs no answer
    QCOMPARE(Prompter().YesNoCancel("Again?"), PromptButton::Cancel);
    QCOMPARE(p.Unexpected(), 1);
    QCOMPARE(p.Messages(), QStringList({"Save changes?", "File \"a\" is not saved.", "Again?"}));
    QVERIFY(!qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(QDir::homePath() + "/.config"));
  }
};

KESTREL_QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
