// The harness of the composed main window (composed_window.h): the window kestrel-ide makes,
// with every joined window, takes real keys in an editor page, a dock and a tool window.
#include <QAction>
#include <QDockWidget>
#include <QTreeWidget>

#include "ScriptedPrompter.h"
#include "composed_window.h"

class ComposedHarnessTest : public QObject {
  Q_OBJECT
private slots:
  void composedWindowHasTheJoinedWindowsAndTakesKeys() {
    composed::Session s;
    QVERIFY(s.shown);
    TfrmMain* w = s.w.get();
    for (const char* name : {"frmMessage", "frmProjectSetup", "frmCodeExplorer", "frmFind", "frmWatchValues"})
      QVERIFY2(composed::Dock(*w, name), name);
    QCOMPARE(w->PageCount(), 1);
    // Keys in an editor page.
    QsciScintilla* text = composed::FocusEditor(*w);
    QVERIFY(text);
    QCOMPARE(composed::Focused(), static_cast<QWidget*>(text));
    text->setCursorPosition(0, 0);
    composed::Type("{x}");
    QVERIFY(w->ActiveEditor()->Text().startsWith("{x}"));
    QVERIFY(w->ActiveEditor()->Modified());
    composed::Key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!w->ActiveEditor()->Text().startsWith("{x}"));
    // A dock's widget takes the focus and keys.
    QDockWidget* explorer = composed::Dock(*w, "frmCodeExplorer");
    auto* tree = composed::FirstFocusable<QTreeWidget>(explorer->widget());
    QVERIFY(tree && composed::FocusOn(tree));
    composed::Key(Qt::Key_Down);
    // A mouse click in the text moves the caret.
    text = composed::ActiveText(*w);
    composed::Click(text, QPoint(text->width() / 2, 5));
    QCOMPARE(composed::Focused(), static_cast<QWidget*>(text));
    QCOMPARE(s.prompter.Unexpected(), 0);
  }
};

KESTREL_QTEST_MAIN(ComposedHarnessTest)
#include "composed_harness_test.moc"
