// Keyboard focus and window behaviour of the composed main window as a user meets it: under
// a window manager (run-under-wm, openbox on its own X server), with keys sent to whatever
// has the keyboard. The offscreen platform activates every window it shows and has no
// stacking, so none of this shows there.
//
// Every step waits for the window manager: a window counts as active when the manager's
// _NET_ACTIVE_WINDOW names it and Qt agrees, and keys are typed only into the widget that has
// the keyboard then (QApplication::focusWidget() of the active window).
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTreeWidget>
#include <functional>

#include "DlgGotoLn.h"
#include "FindText.h"
#include "IniFile.h"
#include "Paths.h"
#include "X11Probe.h"
#include "composed_window.h"
#include "dlgSearchText.h"
#include "frmConvertor.h"
#include "frmMessage.h"
#include "frmProcList.h"
#include "frmTerminal.h"
#include "unCodeEditor.h"

namespace {

constexpr int kWait = 10000;  // generous: a loaded machine runs several such tests at once

using composed::Focused;

// Whether the window manager and Qt both have `window` (a top-level) as the active window.
bool IsActive(const QWidget* window) {
  return window && QApplication::activeWindow() == window && x11probe::ActiveWindow() == x11probe::XWindow(window);
}

bool WaitActive(const QWidget* window) { return QTest::qWaitFor([window] { return IsActive(window); }, kWait); }

// Whether `widget` has the keyboard: its window is the active one and it is the focus widget.
bool HasKeyboard(const QWidget* widget) { return widget && Focused() == widget && IsActive(widget->window()); }

bool WaitKeyboard(const QWidget* widget) {
  return QTest::qWaitFor([widget] { return HasKeyboard(widget); }, kWait);
}

QString Describe(const QWidget* w) {
  if (!w) return "nothing";
  QString out = QString(w->metaObject()->className()) + " \"" + w->objectName() + "\"";
  if (const QWidget* top = w->window(); top != w) out += " in " + QString(top->metaObject()->className()) + " \"" + top->objectName() + "\"";
  return out;
}

QString KeyboardReport(const QWidget* expected) {
  return "expected the keyboard at " + Describe(expected) + ", it is at " + Describe(Focused()) + "; active window " +
         Describe(QApplication::activeWindow()) + (x11probe::ActiveWindow() == x11probe::XWindow(QApplication::activeWindow())
                                                        ? QString(" (the window manager agrees)")
                                                        : QString(" (the window manager has another)"));
}

// Gives `widget` the keyboard as a click into it would: its window activated by the window
// manager for the user, it focused.
bool GiveKeyboard(QWidget* widget) {
  x11probe::ActivateAsUser(widget->window());
  widget->setFocus(Qt::MouseFocusReason);
  return WaitKeyboard(widget);
}

#define VERIFY_KEYBOARD(widget)                                                        \
  do {                                                                                 \
    const QWidget* expected_ = (widget);                                               \
    QVERIFY2(WaitKeyboard(expected_), qPrintable(KeyboardReport(expected_)));          \
  } while (false)

// Runs `step` with the modal dialog that opens next, once the window manager made it the
// active window, from inside the dialog's own event loop; the step must close it. Answers
// whether a dialog came up in time. Start it right before the command that opens the dialog.
class ModalWatch {
public:
  explicit ModalWatch(std::function<void(QWidget*)> step) : step_(std::move(step)) {
    clock_.start();
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && IsActive(modal)) {
        timer_.stop();
        seen_ = true;
        QPointer<QWidget> open = modal;
        step_(modal);
        // A step that stopped early (a failed check) must not leave the test blocked.
        if (open && open->isVisible()) open->close();
      } else if (clock_.elapsed() > kWait) {
        timer_.stop();
        // Nothing may stay open: a dialog that never became active is closed unseen.
        if (modal) modal->close();
      }
    });
    timer_.start();
  }
  bool Seen() const { return seen_; }

private:
  std::function<void(QWidget*)> step_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool seen_ = false;
};

// Whether `widget` or a child of it (an editable combo box's line edit) has the keyboard.
bool KeyboardIn(const QWidget* widget) {
  const QWidget* f = Focused();
  return widget && f && (f == widget || widget->isAncestorOf(f)) && IsActive(widget->window());
}

// A prompter that shows a real modal dialog for every question and takes it down once the
// window manager made it active, then answers as scripted: opening a file from the dialog
// takes the activation away from the main window and gives it back, as for a user.
class DialogPrompter final : public IPrompter {
public:
  explicit DialogPrompter(IPrompter& answers) : answers_(answers) {}
  PromptAnswer Ask(const PromptRequest& request) override {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(request.caption);
    dialog.resize(300, 120);
    ModalWatch watch([](QWidget* d) { static_cast<QDialog*>(d)->accept(); });
    dialog.exec();
    shown_ += watch.Seen() ? 1 : 0;
    return answers_.Ask(request);
  }
  int Shown() const { return shown_; }

private:
  IPrompter& answers_;
  int shown_ = 0;
};

// The composed window with the sample project, its page's text control at hand.
struct Session : composed::Session {
  using composed::Session::Session;
  TfrmCodeEditor* Page() const { return dynamic_cast<TfrmCodeEditor*>(w->ActiveEditor()); }
  QsciScintilla* Text() const { return composed::ActiveText(*w); }
  // The text of line `line` (from 1) of the active page.
  QString Line(int line) const { return Text()->text(line - 1); }
};

}  // namespace

class FocusWmTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    QVERIFY2(x11probe::WindowManagerRunning(), "no window manager manages the display: run the test through run-under-wm");
  }

  // Ctrl+L shows the procedures list and gives it the keyboard: letters filter the list and
  // leave the source alone, Enter jumps and hands the keyboard back to the page at the line.
  void proceduresListTakesTheTyping() {
    Session s;
    QVERIFY(s.shown);
    QVERIFY(composed::FocusEditor(*s.w));
    const QString source = s.Page()->Text();
    composed::Press(QKeySequence("Ctrl+L"));
    auto* procs = s.w->findChild<TfrmProcsList*>();
    QVERIFY(procs && procs->isVisible());
    VERIFY_KEYBOARD(procs->List());
    s.Page()->GotoLineColumn(9, 3);
    composed::Type("mai");
    QCOMPARE(procs->Filter()->text(), QString("mai"));
    QCOMPARE(s.Page()->Text(), source);
    QVERIFY(!s.Page()->Modified());
    QCOMPARE(procs->List()->topLevelItemCount(), 1);  // the main block
    composed::Key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!procs->isVisible(), kWait);
    VERIFY_KEYBOARD(s.Text());
    // A program without routines has its main block at line 0: the jump goes to the top.
    QCOMPARE(s.Page()->CaretLine(), 1);
    composed::Type("Q");
    QVERIFY(s.Line(1).startsWith("Q// blink"));
    // Esc closes it again and the page has the keyboard back where it was.
    composed::Press(QKeySequence("Ctrl+L"));
    VERIFY_KEYBOARD(procs->List());
    composed::Key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!procs->isVisible(), kWait);
    VERIFY_KEYBOARD(s.Text());
  }

  // After a failed build the first error is selected and its line shown; typing goes into the
  // page at the error. A double-click on the message does the same from the messages list.
  void failedBuildLeavesTheKeyboardAtTheError() {
    Session s;
    QVERIFY(s.shown);
    QString text = s.Page()->Text();
    text.replace("PORTB := 0;", "PORTB := nothing;");
    s.Page()->SetText(text);
    QVERIFY(composed::FocusEditor(*s.w));
    s.w->UpdateActions();
    composed::Press(QKeySequence("Ctrl+F9"));
    QTRY_VERIFY_WITH_TIMEOUT(!s.w->Building(), kWait);
    TfrmMessage* messages = s.w->Messages();
    int error = 0;
    while (error < messages->RowCount() && messages->RowMessage(error)->Kind != 0) ++error;
    QVERIFY(error < messages->RowCount());
    QCOMPARE(messages->SelectedRow(), error);
    QCOMPARE(s.Page()->CaretLine(), 7);
    VERIFY_KEYBOARD(s.Text());
    const int column = s.Page()->CaretColumn();
    composed::Type("Q");
    QCOMPARE(s.Line(7).mid(column - 1, 1), QString("Q"));

    // From the messages list: the caret elsewhere, the list focused by a click, then a
    // double-click on the error.
    s.Page()->GotoLineColumn(1, 1);
    QTreeWidget* list = messages->List();
    const QRect row = list->visualItemRect(list->topLevelItem(error));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    VERIFY_KEYBOARD(list);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(s.Page()->CaretLine(), 7);
    VERIFY_KEYBOARD(s.Text());
  }

  // Every command that shows a window the user types into gives that window the keyboard;
  // closing the window (a dialog by Esc) gives it back to the page.
  void typingWindowsTakeTheKeyboard_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("keys");  // "" triggers the command
    QTest::addColumn<bool>("modal");
    QTest::newRow("terminal") << "actTerminal" << "Ctrl+T" << false;
    QTest::newRow("converter") << "actConvert" << "" << false;
    QTest::newRow("find in files") << "actFindInFiles" << "" << false;
    QTest::newRow("search") << "actFind" << "Ctrl+F" << true;
    QTest::newRow("replace") << "actReplace" << "Ctrl+H" << true;
    QTest::newRow("goto line") << "actGotoLine" << "Ctrl+G" << true;
    QTest::newRow("seven segment decoder") << "act7Seg" << "" << true;
    QTest::newRow("preferences") << "actOptions" << "F12" << true;
    QTest::newRow("about box") << "actAbout" << "" << true;
  }
  void typingWindowsTakeTheKeyboard() {
    QFETCH(QString, command);
    QFETCH(QString, keys);
    QFETCH(bool, modal);
    Session s;
    QVERIFY(s.shown);
    QVERIFY(composed::FocusEditor(*s.w));
    s.w->UpdateActions();
    // The control each window's typing goes to (null: the window's own choice).
    auto typingControl = [&](QWidget* window) -> QWidget* {
      if (command == "actTerminal") return s.w->findChild<TfrmTerminal*>()->SendEdit;
      if (command == "actConvert") return s.w->findChild<TfrmConvertor*>()->Box(0);
      if (command == "actFindInFiles") return s.w->findChild<TFindTextFrm*>()->QLCombo2;
      if (auto* search = qobject_cast<TTextSearchDialog*>(window)) return search->cbSearchText;
      if (auto* line = qobject_cast<TfrmGotoLine*>(window)) return line->LineBox();
      return nullptr;
    };
    const QString source = s.Page()->Text();
    auto run = [&] {
      if (keys.isEmpty())
        s.w->Action(command)->trigger();
      else
        composed::Press(QKeySequence(keys));
    };
    if (modal) {
      QString typed;
      ModalWatch watch([&](QWidget* dialog) {
        if (QWidget* control = typingControl(dialog)) {
          QVERIFY2(QTest::qWaitFor([control] { return KeyboardIn(control); }, kWait), qPrintable(KeyboardReport(control)));
          composed::Type("42");
          if (auto* box = qobject_cast<QComboBox*>(control)) typed = box->currentText();
          if (auto* edit = qobject_cast<QLineEdit*>(control)) typed = edit->text();
        } else {
          QVERIFY(Focused() && dialog->isAncestorOf(Focused()));
          typed = "42";
        }
        composed::Key(Qt::Key_Escape);
      });
      run();
      QVERIFY2(watch.Seen(), "no dialog came up active");
      QVERIFY2(typed.endsWith("42"), qPrintable(typed));
    } else {
      QWidget* control = typingControl(nullptr);
      run();
      QVERIFY2(QTest::qWaitFor([control] { return KeyboardIn(control); }, kWait), qPrintable(KeyboardReport(control)));
      composed::Type("42");
      if (auto* box = qobject_cast<QComboBox*>(control)) QVERIFY(box->currentText().endsWith("42"));
      if (auto* edit = qobject_cast<QLineEdit*>(control)) QVERIFY(edit->text().endsWith("42"));
      if (control->window() != s.w.get()) {
        control->window()->close();
        VERIFY_KEYBOARD(s.Text());
      }
    }
    QCOMPARE(s.Page()->Text(), source);
    // Back in the page, the keyboard types into the text.
    if (modal) VERIFY_KEYBOARD(s.Text());
  }

  // The page has the keyboard after each command that shows a place in it.
  void pageTakesTheKeyboard_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"open file", "open file already open", "open project", "goto line", "next page",
                            "tab click", "close page", "new unit"})
      QTest::newRow(how) << QString(how);
  }
  void pageTakesTheKeyboard() {
    QFETCH(QString, how);
    Session s;
    QVERIFY(s.shown);
    DialogPrompter dialogs(s.prompter);
    PrompterScope scope(dialogs);
    const QString other = composed::Write(s.dir.path() + "/other.apas", "unit other;\n\ninterface\n\nimplementation\n\nend.\n");
    // The keyboard starts in the messages list, away from the pages.
    QDockWidget* messages = composed::Dock(*s.w, "frmMessage");
    messages->show();
    auto startAway = [&] { QVERIFY(composed::FocusOn(s.w->Messages()->List())); };
    int line = 0;  // the caret line the page must show; 0: where it is
    if (how == "open file" || how == "open file already open") {
      if (how == "open file already open") {
        s.w->OpenFile(other);
        s.w->SetActivePage(0);
      }
      startAway();
      s.prompter.AnswerFiles({other});
      composed::Press(QKeySequence("Ctrl+O"));
      QCOMPARE(dialogs.Shown(), 1);
      QCOMPARE(s.w->ActiveEditor()->FileName(), other);
    } else if (how == "open project") {
      startAway();
      s.prompter.AnswerFiles({s.app});
      composed::Press(QKeySequence("Ctrl+Shift+O"));
      QCOMPARE(dialogs.Shown(), 1);
      QTRY_COMPARE_WITH_TIMEOUT(s.w->PageCount(), 1, kWait);
    } else if (how == "goto line") {
      QVERIFY(composed::FocusEditor(*s.w));
      s.w->UpdateActions();
      ModalWatch watch([](QWidget*) {
        composed::Type("9");
        composed::Key(Qt::Key_Return);
      });
      composed::Press(QKeySequence("Ctrl+G"));
      QVERIFY(watch.Seen());
      line = 9;
    } else if (how == "next page" || how == "tab click" || how == "close page" || how == "new unit") {
      s.w->OpenFile(other);
      if (how == "close page") {
        s.w->SetActivePage(1);
        s.w->ActiveEditor()->SetModified(false);
      }
      startAway();
      s.w->UpdateActions();
      if (how == "next page") composed::Press(QKeySequence("Ctrl+Tab"));
      if (how == "tab click") QTest::mouseClick(s.w->TabBar(), Qt::LeftButton, {}, s.w->TabBar()->tabRect(0).center());
      if (how == "close page") composed::Press(QKeySequence("Ctrl+F4"));
      if (how == "new unit") composed::Press(QKeySequence("Ctrl+N"));
      QCOMPARE(s.w->ActivePageIndex(), how == "new unit" ? 2 : 0);
    }
    VERIFY_KEYBOARD(s.Text());
    if (line) QCOMPARE(s.Page()->CaretLine(), line);
    const int at = s.Page()->CaretLine();
    const QString before = s.Line(at);
    composed::Type("Q");
    QCOMPARE(s.Line(at).size(), before.size() + 1);
    QVERIFY(s.Line(at).contains('Q'));
  }

  // The tool windows that used to stay on top of everything are tool windows of the main
  // window: transient for it, above it, and below every dialog it opens.
  void toolWindowsStayBelowDialogs_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("preferences") << "actOptions";
    QTest::newRow("print preview") << "actPrint";
  }
  void toolWindowsStayBelowDialogs() {
    QFETCH(QString, dialog);
    Session s;
    QVERIFY(s.shown);
    const QList<QWidget*> tools{s.w->findChild<TfrmProcsList*>(), s.w->findChild<TfrmTerminal*>(),
                                s.w->findChild<QWidget*>("frmAscii"), s.w->findChild<TFindTextFrm*>()};
    const char* commands[] = {"actFrmList", "actTerminal", "actAsciiChart", "actFindInFiles"};
    for (int i = 0; i < tools.size(); ++i) {
      QVERIFY2(GiveKeyboard(s.Text()), qPrintable(KeyboardReport(s.Text())));
      s.w->UpdateActions();
      s.w->Action(commands[i])->trigger();
      QWidget* t = tools[i];
      QVERIFY(t && t->isVisible());
      QTRY_VERIFY_WITH_TIMEOUT(x11probe::StackingOrder().contains(x11probe::XWindow(t)), kWait);
      // The windows that take typing are made active (checked elsewhere); that must be over
      // before the main window is activated again, or it would come after.
      if (t != tools[2]) (void)WaitActive(t);
    }
    // Above the main window, also when the main window is the active one.
    QVERIFY2(GiveKeyboard(s.Text()), qPrintable(KeyboardReport(s.Text())));
    for (QWidget* t : tools) {
      const QString name = t->objectName();
      QVERIFY2(!x11probe::WindowStates(t).contains("_NET_WM_STATE_ABOVE"), qPrintable(name + " stays on top of everything"));
      QCOMPARE(x11probe::TransientFor(t), x11probe::XWindow(s.w.get()));
      QVERIFY2(QTest::qWaitFor([&] { return x11probe::StackedAbove(t, s.w.get()); }, kWait), qPrintable(name + " is below the main window"));
    }
    // A modal dialog of the main window covers them all.
    s.w->UpdateActions();
    QStringList covered;
    ModalWatch watch([&](QWidget* d) {
      for (QWidget* t : tools)
        if (QTest::qWaitFor([&] { return x11probe::StackedAbove(d, t); }, kWait)) covered << t->objectName();
      composed::ScreenShot("focus-tools-below-" + dialog);
      d->close();
    });
    s.w->Action(dialog)->trigger();
    QVERIFY(watch.Seen());
    QCOMPARE(covered.size(), tools.size());
  }

  // The tool windows open wholly on the screen: the procedures list near the editor (a
  // stored placement off the screen pulled back onto it), the others over the main window.
  void toolWindowsOpenOnTheScreen_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stored");
    QTest::newRow("procedures list, first time") << "actFrmList" << false;
    QTest::newRow("procedures list, stored off the screen") << "actFrmList" << true;
    QTest::newRow("terminal") << "actTerminal" << false;
    QTest::newRow("ASCII chart") << "actAsciiChart" << false;
  }
  void toolWindowsOpenOnTheScreen() {
    QFETCH(QString, command);
    QFETCH(bool, stored);
    {
      platform::IniFile ini(platform::UserConfigDir("kestrel") + "/settings.ini");
      for (const char* key : {"FuncList_Left", "FuncList_Top", "FuncList_Width", "FuncList_Height"}) ini.DeleteKey("frmMain", key);
      if (stored) {
        ini.WriteInteger("frmMain", "FuncList_Left", -3000);
        ini.WriteInteger("frmMain", "FuncList_Top", 5000);
        ini.WriteInteger("frmMain", "FuncList_Width", 380);
        ini.WriteInteger("frmMain", "FuncList_Height", 3000);
      }
      ini.UpdateFile();
    }
    Session s;
    QVERIFY(s.shown);
    QVERIFY(composed::FocusEditor(*s.w));
    s.w->UpdateActions();
    s.w->Action(command)->trigger();
    QWidget* tool = command == "actFrmList"    ? static_cast<QWidget*>(s.w->findChild<TfrmProcsList*>())
                    : command == "actTerminal" ? static_cast<QWidget*>(s.w->findChild<TfrmTerminal*>())
                                               : s.w->findChild<QWidget*>("frmAscii");
    QVERIFY(tool && tool->isVisible());
    const QRect text(s.Text()->mapToGlobal(QPoint(0, 0)), s.Text()->size());
    auto placed = [&] {
      const QRect frame = tool->frameGeometry();
      if (!x11probe::StackingOrder().contains(x11probe::XWindow(tool)) || tool->windowHandle()->frameMargins().isNull() ||
          !tool->screen()->availableGeometry().contains(frame))
        return false;
      if (command != "actFrmList") return s.w->frameGeometry().contains(frame.center());
      return stored || text.contains(tool->geometry().topLeft());
    };
    // Placed and framed by the window manager (Qt learns the frame a moment later).
    const bool ok = QTest::qWaitFor(placed, kWait) && QTest::qWaitForWindowExposed(tool, kWait);
    composed::ScreenShot("focus-opens-" + QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z]+"), "-"));
    const QRect frame = tool->frameGeometry(), screen = tool->screen()->availableGeometry();
    QVERIFY2(ok, qPrintable(QString("frame %1,%2 %3x%4 on a screen of %5x%6; main window at %7,%8 %9x%10")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(screen.width())
                                .arg(screen.height())
                                .arg(s.w->frameGeometry().x())
                                .arg(s.w->frameGeometry().y())
                                .arg(s.w->frameGeometry().width())
                                .arg(s.w->frameGeometry().height())));
  }

  // A file handed over by a second "kestrel FILE" brings the window up, active, with the
  // keyboard in the file's page: while another program has the keyboard, while the window is
  // minimized, and while one of its own tool windows has the keyboard.
  void handedOverFileComesUpWithTheKeyboard_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("another program active") << "other program";
    QTest::newRow("minimized") << "minimized";
    QTest::newRow("procedures list active") << "tool window";
  }
  void handedOverFileComesUpWithTheKeyboard() {
    QFETCH(QString, before);
    ScriptedPrompter prompter;
    prompter.SetDefaultAnswer(PromptButton::No);
    PrompterScope scope(prompter);
    QTemporaryDir dir;
    TStartOptions start;
    start.ExeDir = composed::BinDir();
    start.ShowSplash = false;
    start.Files = {composed::CopyBlink(dir.path())};
    start.InstanceName = kestrel_test::UniqueName("focus-handover");
    std::unique_ptr<TfrmMain> w = ComposeMainWindow(start);
    QVERIFY(composed::Show(*w));
    const QString file = composed::Write(dir.path() + "/other.apas", "unit other;\n\ninterface\n\nimplementation\n\nend.\n");
    const QString program = QString(KESTREL_BIN_DIR) + "/kestrel-ide";
    QProcess other;
    if (before == "minimized") {
      w->showMinimized();
      QTRY_VERIFY_WITH_TIMEOUT(w->isMinimized() && !IsActive(w.get()), kWait);
    } else if (before == "tool window") {
      QVERIFY(composed::FocusEditor(*w));
      w->UpdateActions();
      composed::Press(QKeySequence("Ctrl+L"));
      VERIFY_KEYBOARD(w->findChild<TfrmProcsList*>()->List());
    } else {
      // Another program's window takes the keyboard (a second IDE with a server of its own).
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("KESTREL_INSTANCE", kestrel_test::UniqueName("focus-other"));
      env.insert("XDG_CONFIG_HOME", dir.path() + "/other-config");
      other.setProcessEnvironment(env);
      other.start(program, {});
      QVERIFY(other.waitForStarted());
      QVERIFY2(QTest::qWaitFor([&] { return !QApplication::activeWindow() && x11probe::ActiveWindow() != 0; }, 60000),
               "the other program never took the keyboard");
    }
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTREL_INSTANCE", start.InstanceName);
    second.setProcessEnvironment(env);
    second.start(program, {file});
    QVERIFY(second.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->ActiveEditor() && w->ActiveEditor()->FileName() == file, kWait);
    QVERIFY(!w->isMinimized());
    VERIFY_KEYBOARD(composed::ActiveText(*w));
    composed::Type("Q");
    QVERIFY(w->ActiveEditor()->Text().startsWith("Qunit other;"));
    if (other.state() != QProcess::NotRunning) {
      other.kill();
      other.waitForFinished();
    }
  }

  // Debugging: a step shows the execution line and leaves the keyboard in the page there;
  // the watch editor opens with the keyboard in its field.
  void debugStepLeavesTheKeyboardAtTheExecutionLine() {
    Session s;
    QVERIFY(s.shown);
    QVERIFY(composed::FocusEditor(*s.w));
    s.w->UpdateActions();
    composed::Press(QKeySequence("Ctrl+F9"));
    QTRY_VERIFY_WITH_TIMEOUT(!s.w->Building() && s.w->Compiled, kWait);
    VERIFY_KEYBOARD(s.Text());
    s.w->UpdateActions();
    composed::Press(QKeySequence("F9"));
    QTRY_VERIFY_WITH_TIMEOUT(s.w->Debugging(), kWait);
    VERIFY_KEYBOARD(s.Text());
    const int start = s.Page()->CaretLine();
    // The step is asked for from another of the window's panes: the messages list.
    s.w->Messages()->parentWidget()->show();
    QVERIFY(GiveKeyboard(s.w->Messages()->List()));
    s.w->UpdateActions();
    composed::Press(QKeySequence("F7"));
    VERIFY_KEYBOARD(s.Text());
    QVERIFY(s.Page()->CaretLine() > start);
    const int line = s.Page()->CaretLine();
    const QString before = s.Line(line);
    composed::Type("Q");
    QCOMPARE(s.Line(line), "Q" + before);
  }

  // Preferences: after the editor options opened from "Open options dialog..." are closed,
  // Enter still presses OK, the dialog's default button.
  void preferencesEnterPressesOk() {
    Session s(false);
    QVERIFY(s.shown);
    bool editorOptionsSeen = false, editorOptionsAgain = false;
    int preferencesResult = -1;
    ModalWatch preferences([&](QWidget* dialog) {
      auto* open = dialog->findChild<QPushButton*>("JvXPButton4");
      QVERIFY(open);
      // The button is on the first page; a click as the user makes it.
      ModalWatch editorOptions([&](QWidget* options) {
        editorOptionsSeen = IsActive(options);
        composed::Key(Qt::Key_Escape);
      });
      QTest::mouseClick(open, Qt::LeftButton);
      QVERIFY(editorOptions.Seen());
      QVERIFY(WaitActive(dialog));
      ModalWatch again([&](QWidget* options) {
        editorOptionsAgain = true;
        options->close();
      });
      composed::Key(Qt::Key_Return);
      // Enter closed Preferences with OK rather than opening the editor options again.
      QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible() || again.Seen(), kWait);
      preferencesResult = static_cast<QDialog*>(dialog)->result();
      if (dialog->isVisible()) dialog->close();
    });
    s.w->Action("actOptions")->trigger();
    QVERIFY(preferences.Seen());
    QVERIFY(editorOptionsSeen);
    QVERIFY2(!editorOptionsAgain, "Enter opened the editor options again");
    QCOMPARE(preferencesResult, int(QDialog::Accepted));
  }
};

KESTREL_QTEST_MAIN(FocusWmTest)
#include "focus_wm_test.moc"
