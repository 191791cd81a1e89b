// Keys as a user types them into the composed main window, under a window manager
// (run-under-wm), each sent to the widget that has the keyboard then.
//
// The main window's commands from the IDE's own tool windows: the keyboard in a docked or
// floating dock or in a separate tool window. The build, run, file and window commands fire
// from there as from the page; the keys a tool window's own control needs (typing and
// editing in a box) stay with that control.
//
// Tab and Shift+Tab on a selection made with the keyboard or the mouse shift the lines that
// hold selected characters.
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <functional>
#include <map>

#include "EEDump.h"
#include "FindText.h"
#include "X11Probe.h"
#include "composed_window.h"
#include "frmAscii.h"
#include "frmConvertor.h"
#include "frmMessage.h"
#include "frmProcList.h"
#include "frmProjectSetup.h"
#include "frmTerminal.h"
#include "unCodeEditor.h"
#include "unWatchValues.h"
#include <Qsci/qsciscintilla.h>

namespace {

constexpr int kWait = 10000;  // generous: a loaded machine runs several such tests at once

bool HasKeyboard(const QWidget* widget) {
  return widget && composed::Focused() == widget && QApplication::activeWindow() == widget->window() &&
         x11probe::ActiveWindow() == x11probe::XWindow(widget->window());
}

// Gives `widget` the keyboard as a click into it would.
bool GiveKeyboard(QWidget* widget) {
  x11probe::ActivateAsUser(widget->window());
  widget->setFocus(Qt::MouseFocusReason);
  return QTest::qWaitFor([widget] { return HasKeyboard(widget); }, kWait);
}

// One key combination sent to the widget with the keyboard as the platform sends it: Ctrl with
// a letter carries its control character, function keys no text (QTest's own helpers give
// Ctrl+F the text "f", which a hex grid takes for a digit).
void Chord(const QKeySequence& keys) {
  QWidget* target = composed::Focused();
  QVERIFY2(target, "no widget has the focus");
  const Qt::Key key = keys[0].key();
  const Qt::KeyboardModifiers modifiers = keys[0].keyboardModifiers();
  QString text;
  if (key >= Qt::Key_A && key <= Qt::Key_Z && (modifiers & Qt::ControlModifier)) text = QChar(key - Qt::Key_A + 1);
  QTest::sendKeyEvent(QTest::Click, target, key, text, modifiers);
  QApplication::processEvents();
}

// The commands whose keys are checked, by key; their handlers only count, so that nothing
// builds, opens a dialog or moves the keyboard.
const std::vector<std::pair<const char*, const char*>> kGlobalKeys = {
    {"Ctrl+F9", "actBuild"},        {"Shift+F9", "actBuildAll"},          {"Ctrl+F11", "actBuildAndProgram"},
    {"F9", "actStartDebugger"},     {"F5", "actToggleBreakpoint"},        {"Ctrl+Shift+F5", "actClearBreakPoints"},
    {"Ctrl+S", "actSave"},          {"Ctrl+Shift+S", "actSaveAll"},       {"Ctrl+N", "actNew"},
    {"Ctrl+O", "actFileOpen"},      {"Ctrl+Shift+O", "actOpenProject"},   {"Ctrl+L", "actFrmList"},
    {"Ctrl+T", "actTerminal"},      {"Ctrl+F", "actFind"},                {"F3", "actFindNext"},
    {"Ctrl+G", "actGotoLine"},      {"Ctrl+D", "actFindDeclaration"},     {"F11", "actKittiwakeProgrammer"},
    {"F12", "actOptions"},          {"F1", "actHelp"},                    {"Ctrl+F4", "actClose"},
};

struct Counted {
  std::map<QString, int> runs;
  explicit Counted(TfrmMain& w) {
    for (const auto& [key, name] : kGlobalKeys) {
      QAction* a = w.Action(name);
      QVERIFY2(a, name);
      w.SetActionHandler(name, [this, n = QString(name)] { ++runs[n]; });
      // Enabled whatever the state: the key is what is checked here, not the command's rule.
      w.SetActionEnabledRule(name, [] { return true; });
    }
    w.UpdateActions();
  }
};

}  // namespace

class KeysWmTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    QVERIFY2(x11probe::WindowManagerRunning(), "no window manager manages the display: run the test through run-under-wm");
  }

  void mainCommandsFireFromToolWindows_data() {
    QTest::addColumn<QString>("where");
    for (const char* where : {"page", "messages docked", "messages floating", "code explorer", "procedures list",
                              "terminal", "converter", "watches", "watches floating",
                              "project setup", "find results", "find in files", "ascii chart", "eeprom dump"})
      QTest::newRow(where) << QString(where);
  }
  void mainCommandsFireFromToolWindows() {
    QFETCH(QString, where);
    composed::Session s;
    QVERIFY(s.shown);
    TfrmMain& w = *s.w;
    QWidget* target = nullptr;
    if (where == "page") target = composed::ActiveText(w);
    if (where.startsWith("messages")) {
      QDockWidget* dock = composed::Dock(w, "frmMessage");
      QVERIFY(dock);
      dock->show();
      if (where.endsWith("floating")) dock->setFloating(true);
      target = w.Messages()->List();
    }
    if (where == "code explorer") {
      QDockWidget* dock = composed::Dock(w, "frmCodeExplorer");
      QVERIFY(dock);
      dock->show();
      target = composed::FirstFocusable<QTreeWidget>(dock);
    }
    if (where == "procedures list") {
      w.Action("actFrmList")->trigger();
      auto* procs = w.findChild<TfrmProcsList*>();
      QVERIFY(procs && procs->isVisible());
      target = procs->List();
    }
    if (where == "terminal") {
      w.Action("actTerminal")->trigger();
      target = w.findChild<TfrmTerminal*>()->SendEdit;
    }
    if (where == "converter") {
      w.Action("actConvert")->trigger();
      target = w.findChild<TfrmConvertor*>()->Box(0);
    }
    if (where.startsWith("watches")) {
      QDockWidget* dock = composed::Dock(w, "frmWatchValues");
      QVERIFY(dock);
      dock->show();
      if (where.endsWith("floating")) dock->setFloating(true);
      target = w.findChild<TfrmWatchValues*>()->Tree();
    }
    if (where == "project setup") {
      QDockWidget* dock = composed::Dock(w, "frmProjectSetup");
      QVERIFY(dock);
      dock->show();
      target = w.findChild<TfrmProjectSetup*>()->meDeviceClock;
    }
    if (where == "find results") {
      auto* results = w.findChild<TfrmFind*>();
      QVERIFY(results);
      for (QWidget* p = results; p; p = p->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(p)) dock->show();
      target = results->SearchResults;
    }
    if (where == "find in files") {
      w.Action("actFindInFiles")->trigger();
      target = w.findChild<TFindTextFrm*>()->QLCombo2;
    }
    if (where == "ascii chart") {
      w.Action("actAsciiChart")->trigger();
      target = w.findChild<TfrmAscii*>()->Grid();
    }
    if (where == "eeprom dump") {
      w.Action("actViewEeprom")->trigger();
      target = w.findChild<TForm_EEPROM*>()->Grid();
    }
    QVERIFY(target);
    QVERIFY2(GiveKeyboard(target), qPrintable(where));
    Counted counted(w);
    QStringList missed;
    for (const auto& [key, name] : kGlobalKeys) {
      QVERIFY2(HasKeyboard(target), qPrintable(QString("the keyboard left before ") + key));
      Chord(QKeySequence(key));
      if (counted.runs[name] != 1) missed << QString("%1 (%2: %3 runs)").arg(key, name).arg(counted.runs[name]);
    }
    QVERIFY2(missed.isEmpty(), qPrintable("from " + where + ": " + missed.join(", ")));

    // A box keeps the keys of its own editing: they edit its text, no command of the window runs.
    if (auto* box = qobject_cast<QLineEdit*>(target)) {
      QStringList ran;
      for (const char* name : {"actSelectAll", "actDelete", "actUndo", "actCopy"}) {
        w.SetActionHandler(name, [&ran, name] { ran << name; });
        w.SetActionEnabledRule(name, [] { return true; });
      }
      w.UpdateActions();
      // (Boxes that take only numbers check what is typed: the terminal's shows it.)
      const bool plain = where == "terminal";
      composed::Type("ma");
      if (plain) QVERIFY(box->text().endsWith("ma"));
      Chord(QKeySequence("Ctrl+A"));
      if (plain) QCOMPARE(box->selectedText(), box->text());
      Chord(QKeySequence("Del"));
      if (plain) QCOMPARE(box->text(), QString());
      Chord(QKeySequence("Ctrl+Z"));
      if (plain) QVERIFY(box->text().endsWith("ma"));
      QVERIFY2(ran.isEmpty(), qPrintable(ran.join(", ")));
    }
  }

  // A modal dialog holds the keys: the window's commands do not run behind it.
  void modalDialogHoldsTheKeys() {
    composed::Session s;
    QVERIFY(s.shown);
    Counted counted(*s.w);
    QDialog dialog(s.w.get());
    auto* box = new QLineEdit(&dialog);
    bool typed = false;
    QTimer::singleShot(0, &dialog, [&] {
      if (GiveKeyboard(box)) {
        typed = true;
        for (const char* key : {"Ctrl+F9", "F9", "Ctrl+S", "F5", "Ctrl+L"}) Chord(QKeySequence(key));
      }
      dialog.reject();
    });
    dialog.exec();
    QVERIFY(typed);
    int runs = 0;
    for (const auto& [name, n] : counted.runs) runs += n;
    QCOMPARE(runs, 0);
  }

  // The selection covers lines 2 and 3 and ends at the start of line 4 (or starts there, made
  // upwards): Tab shifts lines 2 and 3 only, Shift+Tab takes the shift back.
  void tabShiftsTheLinesWithSelectedCharacters_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"shift down", "shift up", "mouse drag down", "mouse drag up", "shift click",
                            "shift click upwards", "block down", "block up", "block down and right"})
      QTest::newRow(how) << QString(how);
  }
  void tabShiftsTheLinesWithSelectedCharacters() {
    QFETCH(QString, how);
    composed::Session s(false);
    QVERIFY(s.shown);
    s.w->NewUnit();
    const QString text = "a1;\na2;\na3;\na4;\na5;\n";
    s.w->ActiveEditor()->SetText(text);
    QsciScintilla* editor = composed::ActiveText(*s.w);
    QVERIFY(editor);
    QVERIFY(GiveKeyboard(editor));
    // The point in the viewport of line `line` (from 0), column 0.
    auto at = [&](int line) {
      const long pos = editor->positionFromLineIndex(line, 0);
      const int x = int(editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, pos));
      const int y = int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos));
      return QPoint(x + 1, y + editor->textHeight(line) / 2);
    };
    auto place = [&](int line) {
      editor->setCursorPosition(line, 0);
      QApplication::processEvents();
    };
    QWidget* view = editor->viewport();
    if (how == "shift down") {
      place(1);
      composed::Key(Qt::Key_Down, Qt::ShiftModifier);
      composed::Key(Qt::Key_Down, Qt::ShiftModifier);
    } else if (how == "shift up") {
      place(3);
      composed::Key(Qt::Key_Up, Qt::ShiftModifier);
      composed::Key(Qt::Key_Up, Qt::ShiftModifier);
    } else if (how.startsWith("mouse drag")) {
      const bool down = how.endsWith("down");
      const QPoint from = at(down ? 1 : 3), to = at(down ? 3 : 1);
      QTest::mousePress(view, Qt::LeftButton, {}, from);
      QTest::mouseMove(view, (from + to) / 2);
      QTest::mouseMove(view, to);
      QTest::mouseRelease(view, Qt::LeftButton, {}, to);
      QApplication::processEvents();
    } else if (how.startsWith("shift click")) {
      const bool down = !how.endsWith("upwards");
      QTest::mouseClick(view, Qt::LeftButton, {}, at(down ? 1 : 3));
      QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at(down ? 3 : 1));
      QApplication::processEvents();
    }
    if (how.startsWith("block")) {
      // Alt+Shift with the arrows selects a block (a rectangle), here from column 1.
      const bool down = how != "block up";
      place(down ? 1 : 3);
      const Qt::Key key = down ? Qt::Key_Down : Qt::Key_Up;
      composed::Key(key, Qt::ShiftModifier | Qt::AltModifier);
      composed::Key(key, Qt::ShiftModifier | Qt::AltModifier);
      if (how.endsWith("right")) composed::Key(Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier);
      QVERIFY(editor->SendScintilla(QsciScintilla::SCI_SELECTIONISRECTANGLE));
      QCOMPARE(editor->selectedText().count('a'), how.endsWith("right") ? 3 : 0);
    } else {
      int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
      editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
      QCOMPARE((QList<int>{lineFrom, indexFrom, lineTo, indexTo}), (QList<int>{1, 0, 3, 0}));
    }
    QVERIFY(HasKeyboard(editor));
    composed::Key(Qt::Key_Tab);
    // A block that ends at column 1 holds no character of its last line, like a stream
    // selection; a block one column wide holds one of each of its lines.
    QCOMPARE(s.w->ActiveEditor()->Text(), how.endsWith("right") ? QString("a1;\n  a2;\n  a3;\n  a4;\na5;\n")
                                                                : QString("a1;\n  a2;\n  a3;\na4;\na5;\n"));
    composed::Key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(s.w->ActiveEditor()->Text(), text);
  }
};

QTEST_MAIN(KeysWmTest)
#include "keys_wm_test.moc"
