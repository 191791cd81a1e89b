// The commands of the main window as kestrel-ide composes it: the pictures that menus and
// tool bars show (with visible check marks on toggles), and enabled states that follow the
// events that change them, with nothing running while the IDE is idle.
#include <QAbstractEventDispatcher>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "ActionIcons.h"
#include "composed_window.h"
#include "frmAscii.h"
#include "frmConvertor.h"

namespace {

// Every command of the window that a menu (the main menu with its submenus, the editors' and
// the tab bar's menus) or a tool bar shows.
QSet<QAction*> ShownCommands(TfrmMain& w) {
  const QList<QAction*> commands = w.Actions();
  QSet<QAction*> shown;
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    if (!m) return;
    for (QAction* a : m->actions()) {
      if (a->menu()) walk(a->menu());
      if (commands.contains(a)) shown << a;
    }
  };
  for (QAction* top : w.menuBar()->actions()) walk(top->menu());
  for (const char* name : {"PopupActionBar1", "PopupActionBar2"}) walk(w.findChild<QMenu*>(name));
  for (QToolBar* bar : w.findChildren<QToolBar*>()) {
    for (QAction* a : bar->actions())
      if (commands.contains(a)) shown << a;
    for (QToolButton* b : bar->findChildren<QToolButton*>())
      if (commands.contains(b->defaultAction())) shown << b->defaultAction();
  }
  return shown;
}

QImage Picture(QAction* a, QIcon::State state = QIcon::Off) {
  return a->icon().pixmap(QSize(16, 16), QIcon::Normal, state).toImage();
}

// Lets the events at hand be handled, as the event loop does between a user's actions.
void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The timer events that reach the program's objects (the receivers' classes and names), but
// those of `Ignored` and the editor component's caret blink.
class TimerCount : public QObject {
public:
  QStringList Fired;
  QList<QObject*> Ignored;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer && !Ignored.contains(watched) &&
        QString(watched->metaObject()->className()) != "QsciScintillaQt")
      Fired << QString(watched->metaObject()->className()) + " " + watched->objectName();
    return false;
  }
};

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT
private slots:
  // A command on a menu or a tool bar has a picture of its own, one that only a key reaches
  // has none; Open and Open Project are told apart; a toggle's picture carries a check mark
  // while it is on, so a menu shows its state.
  void picturesOfMenusAndToolBars() {
    composed::Session s;
    QVERIFY(s.shown);
    const QSet<QAction*> shown = ShownCommands(*s.w);
    QVERIFY(shown.size() > 80);
    QStringList without, extra;
    for (QAction* a : s.w->Actions()) {
      const QString name = a->objectName();
      if (shown.contains(a) && (a->icon().isNull() || !HasOwnActionIcon(name))) without << name;
      if (!shown.contains(a) && !a->icon().isNull()) extra << name;
    }
    QVERIFY2(without.isEmpty(), qPrintable("no picture: " + without.join(", ")));
    QVERIFY2(extra.isEmpty(), qPrintable("a picture, but no menu or tool bar shows it: " + extra.join(", ")));
    QVERIFY(Picture(s.w->Action("actFileOpen")) != Picture(s.w->Action("actOpenProject")));
    QStringList unmarked;
    for (QAction* a : shown)
      if (a->isCheckable() && Picture(a, QIcon::On) == Picture(a, QIcon::Off)) unmarked << a->objectName();
    QVERIFY2(unmarked.isEmpty(), qPrintable("no check mark: " + unmarked.join(", ")));

    // The menus as a user sees them, some toggles on.
    s.w->Action("actViewMessages")->trigger();
    s.w->Action("actProjectSetup")->trigger();
    s.w->Action("actAsciiChart")->trigger();
    QVERIFY(s.w->Action("actPrepareOperands")->isChecked());
    Settle();
    for (const char* name : {"mnuFile", "mnuEdit", "mnuView", "mnuProject", "mnuRun", "mnuTools", "mnuHelp",
                             "mnuAdvanced", "mnuDebugWindows"}) {
      auto* menu = s.w->findChild<QMenu*>(name);
      QVERIFY2(menu, name);
      menu->popup(s.w->mapToGlobal(QPoint(20, 40)));
      QTest::qWait(30);
      composed::Shot(menu, QString("menu-") + name);
      menu->hide();
    }
    QVERIFY(s.w->Action("actViewMessages")->isChecked() && s.w->Action("actAsciiChart")->isChecked());
  }

  // No timer ticks in an IDE at rest: a project open, its page in front with the caret in
  // its text, the window active. (The caret itself blinks: the editor component's own timer,
  // as every text field's; it stops when the window loses the focus.)
  void idleWindowRunsNoTimer() {
    composed::Session s;
    QVERIFY(s.shown);
    QVERIFY(composed::FocusEditor(*s.w));
    // Start-up work ends (the page's first parse waits 700 ms after the load).
    QTest::qWait(1200);
    QStringList running;
    for (QTimer* t : s.w->findChildren<QTimer*>())
      if (t->isActive() && !t->isSingleShot()) running << t->objectName() + "/" + t->parent()->metaObject()->className();
    QVERIFY2(running.isEmpty(), qPrintable("repeating: " + running.join(", ")));
    TimerCount count;
    QTimer end;
    end.setSingleShot(true);
    count.Ignored = {&end};
    qApp->installEventFilter(&count);
    // Idle as a user's IDE is: the event loop waits for something to happen.
    QEventLoop idle;
    connect(&end, &QTimer::timeout, &idle, &QEventLoop::quit);
    end.start(2000);
    idle.exec();
    qApp->removeEventFilter(&count);
    QVERIFY2(count.Fired.isEmpty(), qPrintable(count.Fired.join(", ")));
    // Auto-save (on by default, every 3 minutes) waits for a modified page: one interval
    // after the first change, once.
    auto* autoSave = s.w->findChild<QTimer*>("AutoSaveTimer");
    QVERIFY(autoSave && !autoSave->isActive());
    composed::Type("x");
    Settle();
    QVERIFY(autoSave->isActive() && autoSave->isSingleShot());
    QCOMPARE(autoSave->interval(), 3 * 60000);
  }

  // Each event changes the enabled states of the commands it concerns, without the update
  // routine being called and without a timer.
  void enabledStatesFollowTheirEvents() {
    composed::Session s;
    QVERIFY(s.shown);
    TfrmMain& w = *s.w;
    auto on = [&](const char* name) { return w.Action(name)->isEnabled(); };
    QStringList wrong;
    // The commands whose states must be `expected` after `what`.
    auto expect = [&](const QString& what, std::initializer_list<std::pair<const char*, bool>> expected) {
      Settle();
      for (const auto& [name, state] : expected)
        if (on(name) != state) wrong << what + ": " + name + (state ? " not enabled" : " still enabled");
    };
    QsciScintilla* text = composed::FocusEditor(w);
    QVERIFY(text);
    text->setCursorPosition(0, 0);
    expect("a page in front", {{"actSave", false}, {"actUndo", false}, {"actCut", false}, {"actCopy", false},
                               {"actClose", true}, {"actBuild", true}, {"actStartDebugger", false},
                               {"actStepOver", false}, {"actViewAssembly", false}});
    composed::Key(Qt::Key_Right, Qt::ShiftModifier);
    expect("a selection", {{"actCut", true}, {"actCopy", true}, {"actDelete", true}});
    composed::Key(Qt::Key_Right);
    expect("no selection", {{"actCut", false}, {"actCopy", false}, {"actDelete", false}});
    composed::Type("x");
    expect("typed", {{"actSave", true}, {"actSaveAll", true}, {"actUndo", true}});
    QCOMPARE(w.StatusText(1), QString("Modified"));
    composed::Press(QKeySequence("Ctrl+Z"));
    expect("undone", {{"actSave", false}, {"actSaveAll", false}, {"actUndo", false}, {"actRedo", true}});
    QCOMPARE(w.StatusText(1), QString());

    // A one-line box with the focus: the clipboard commands act on it.
    w.Action("actConvert")->trigger();
    auto* convertor = w.findChild<TfrmConvertor*>();
    QVERIFY(convertor);
    QVERIFY(composed::FocusOn(convertor->Box(0)));
    expect("a number box focused", {{"actCut", false}, {"actCopy", false}, {"actPaste", true}});
    composed::Type("12");
    composed::Key(Qt::Key_Home, Qt::ShiftModifier);
    expect("text selected in the box", {{"actCut", true}, {"actCopy", true}});

    // A build: refused while it runs, then the debug file exists.
    QVERIFY(composed::FocusEditor(w));
    composed::Press(QKeySequence("Ctrl+F9"));
    QVERIFY(w.Builds().Compiled);
    expect("built", {{"actStartDebugger", true}, {"actViewAssembly", true}, {"actViewStatistics", true},
                     {"actBuild", true}, {"actStepOver", false}});

    // Debugging: the Run commands and the debug windows' commands.
    QVERIFY(composed::FocusEditor(w));
    composed::Press(QKeySequence("F9"));
    expect("debugging", {{"actStepOver", true}, {"actStepInto", true}, {"actPauseDebugger", true},
                         {"actStopDebugger", true}, {"actViewRam", true}, {"actViewClock", true},
                         {"actAddWatch", true}});
    // Closing the watch window's dock ends it.
    QDockWidget* watch = composed::Dock(w, "frmWatchValues");
    QVERIFY(watch && watch->isVisible());
    watch->close();
    QTRY_VERIFY(!w.Debugging());
    expect("debugging ended", {{"actStepOver", false}, {"actStopDebugger", false}, {"actViewRam", false},
                               {"actAddWatch", false}});

    // A window that closes itself: its command's check mark follows.
    w.Action("actAsciiChart")->trigger();
    auto* chart = w.findChild<TfrmAscii*>();
    QVERIFY(chart && chart->isVisible());
    Settle();
    QVERIFY(w.Action("actAsciiChart")->isChecked());
    chart->close();
    Settle();
    QVERIFY(!w.Action("actAsciiChart")->isChecked());

    // The page closes, then the project.
    QVERIFY(composed::FocusEditor(w));
    composed::Press(QKeySequence("Ctrl+F4"));
    QCOMPARE(w.PageCount(), 0);
    expect("no page", {{"actClose", false}, {"actSaveAs", false}, {"actPrint", false}, {"actSelectAll", false},
                       {"actToggleBreakpoint", false}, {"actBuild", true}});
    w.Action("actCloseProject")->trigger();
    expect("no project", {{"actBuild", false}, {"actEditProject", false}, {"actStartDebugger", false}});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
  }
};

KESTREL_QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
