// The tool windows joined to the main window answer its commands.
#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QTimer>
#include <QToolBox>

#include "DlgGotoLn.h"
#include "EditorPage.h"
#include "ScriptedPrompter.h"
#include "unSFR.h"
#include "frmProcList.h"
#include <QTreeWidget>

#include "QtTestMain.h"
#include "ToolWindows.h"
#include "frmConvertor.h"
#include "frmAscii.h"
#include "frmMain.h"

class ToolWindowsJoinTest : public QObject {
  Q_OBJECT
private slots:
  void commandsShowTheWindows() {
    TfrmMain w;
    JoinToolWindows(w);
    auto* convert = w.findChild<TfrmConvertor*>();
    auto* ascii = w.findChild<TfrmAscii*>();
    QVERIFY(convert && ascii);
    // The converter is docked: visible within the (here hidden) main window.
    QVERIFY(!convert->isVisibleTo(&w));
    w.Action("actConvert")->trigger();
    QVERIFY(convert->isVisibleTo(&w));
    QVERIFY(qobject_cast<QDockWidget*>(convert->parentWidget()));
    w.Action("actConvert")->trigger();
    QVERIFY(!convert->isVisibleTo(&w));
    w.Action("actAsciiChart")->trigger();
    QVERIFY(ascii->isVisible());
    w.Action("actAsciiChart")->trigger();
    QVERIFY(!ascii->isVisible());
    // Made, never shown.
    auto* sfr = w.findChild<TfrmSFR*>();
    QVERIFY(sfr && w.findChild<TfrmTime*>());
    QCOMPARE(sfr->Pane()->count(), 6);
    QCOMPARE(sfr->Pane()->itemText(5), QString("&Comparator"));
    QVERIFY(!sfr->isVisible());
  }

  void proceduresListShowsTheActivePagesRoutines() {
    TfrmMain w;
    JoinToolWindows(w);
    IEditorPage* e = w.NewEditorPage();
    e->SetText("program p;\n\nprocedure Init;\nbegin\nend;\n\nfunction MyInit: byte;\nbegin\nend;\n\nbegin\nend.\n");
    w.Action("actFrmList")->trigger();
    auto* procs = w.findChild<TfrmProcsList*>();
    QVERIFY(procs && procs->isVisible());
    // The main block first (at its "begin" once routines precede it), then the routines.
    QCOMPARE(procs->List()->topLevelItemCount(), 3);
    QCOMPARE(procs->List()->topLevelItem(0)->text(0), QString("main"));
    QCOMPARE(procs->List()->topLevelItem(0)->text(2), QString("11"));
    procs->List()->setCurrentItem(procs->List()->topLevelItem(2));
    procs->JumpToSelected(true);
    QCOMPARE(e->CaretLine(), 7);
  }

  // A program without routines still lists its main block (at line 0: the parser gives the
  // main element the line of its "begin" only after routine declarations).
  void proceduresListOfAProgramWithoutRoutines() {
    TfrmMain w;
    JoinToolWindows(w);
    IEditorPage* e = w.NewEditorPage();
    e->SetText("program p;\n\nbegin\nend.\n");
    w.Action("actFrmList")->trigger();
    auto* procs = w.findChild<TfrmProcsList*>();
    QVERIFY(procs && procs->isVisible());
    QCOMPARE(procs->List()->topLevelItemCount(), 1);
    QCOMPARE(procs->List()->topLevelItem(0)->text(0), QString("main"));
    QCOMPARE(procs->List()->topLevelItem(0)->text(2), QString("0"));
  }

  void goToLineKnowsTheEditorsLineCount() {
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    TfrmMain w;
    JoinToolWindows(w);
    IEditorPage* e = w.NewEditorPage();
    e->SetText("a\nb\nc\nd\n");  // five lines, the last empty
    auto* dialog = w.findChild<TfrmGotoLine*>();
    QVERIFY(dialog);
    QTimer::singleShot(0, [&] {
      dialog->LineBox()->setText("6");
      dialog->accept();  // beyond the text: refused with a message, the dialog stays
      dialog->LineBox()->setText("4");
      dialog->accept();
    });
    w.Action("actGotoLine")->setEnabled(true);
    w.Action("actGotoLine")->trigger();
    QCOMPARE(prompter.Messages().size(), 1);
    QCOMPARE(e->CaretLine(), 4);
  }
};

KESTREL_QTEST_MAIN(ToolWindowsJoinTest)
#include "tool_windows_join_test.moc"
