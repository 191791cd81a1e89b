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
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <functional>

#include "X11Probe.h"
#include "composed_window.h"
#include "frmMessage.h"
#include "frmProcList.h"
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
