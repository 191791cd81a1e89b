#pragma once
// The main window as the user gets it, for window tests: made by ComposeMainWindow (the
// function kestrel-ide calls, so every joined window, dock and seam is there), shown and
// started, with helpers that send real key and mouse events to whatever has the focus: an
// editor page, a dock, a separate tool window.
//
// Keys go through QTest to the focused widget, which sends the shortcut-override event first
// as the platform does: a widget that claims a key (the editor's own command table) keeps it
// from the window's shortcuts, exactly as for a user. Mouse clicks on the right button go
// through the widget's window, so Qt makes the context-menu event itself.
//
// PNGs: Shot() writes into $KESTREL_SHOTS when it is set (run the test under xvfb-run with
// QT_QPA_PLATFORM=xcb to see real window decorations), else it does nothing.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <Qsci/qsciscintilla.h>
#include <functional>
#include <memory>

#include "ComposeMain.h"
#include "EditorPage.h"
#include "ScriptedPrompter.h"
#include "shell_fixture.h"

namespace composed {

using shell_fixture::BinDir;
using shell_fixture::CopyBlink;
using shell_fixture::Read;
using shell_fixture::Write;

// The window kestrel-ide makes, without splash or single-instance server.
inline std::unique_ptr<TfrmMain> Make(const QStringList& files = {}, const std::string& exeDir = BinDir()) {
  TStartOptions start;
  start.ExeDir = exeDir;
  start.ShowSplash = false;
  start.Files = files;
  return ComposeMainWindow(start);
}

// Shows the window and runs its start-up as the program does (device scan, then the files
// of the command line or the last project); answers whether it became the active window.
inline bool Show(TfrmMain& w) {
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return false;
  w.StartUp();
  w.activateWindow();
  const bool active = QTest::qWaitForWindowActive(&w);
  QApplication::processEvents();
  return active;
}

// A scripted prompter (every unscripted box answered No) and the composed window, shown and
// started, with the sample project copied into a scratch folder when `withProject`. The window
// goes without closing: nothing is asked and no layout is stored for the next test.
struct Session {
  ScriptedPrompter prompter;
  PrompterScope scope{prompter};
  QTemporaryDir dir;
  QString app;
  std::unique_ptr<TfrmMain> w;
  bool shown = false;

  explicit Session(bool withProject = true) {
    prompter.SetDefaultAnswer(PromptButton::No);
    QStringList files;
    if (withProject) files << (app = CopyBlink(dir.path()));
    w = Make(files);
    shown = Show(*w);
  }
  // Lets a quarter of a second pass with the event loop running, as a user pauses.
  void Idle() const { QTest::qWait(250); }
};

inline QWidget* Focused() { return QApplication::focusWidget(); }

// Gives `widget` the keyboard focus, its window activated first; answers whether it has it.
inline bool FocusOn(QWidget* widget) {
  if (!widget) return false;
  QWidget* top = widget->window();
  if (!top->isVisible()) top->show();
  top->activateWindow();
  (void)QTest::qWaitForWindowActive(top, 1000);
  widget->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; }, 1000);
}

// The text control of the active page (a QScintilla editor), or null.
inline QsciScintilla* ActiveText(TfrmMain& w) {
  IEditorPage* e = w.ActiveEditor();
  if (!e) return nullptr;
  if (auto* s = qobject_cast<QsciScintilla*>(e->Widget())) return s;
  return e->Widget()->findChild<QsciScintilla*>();
}

// Focuses the active page's text control and answers it (null when there is no page).
inline QsciScintilla* FocusEditor(TfrmMain& w) {
  QsciScintilla* text = ActiveText(w);
  return text && FocusOn(text) ? text : nullptr;
}

// The dock that holds the window of object name `windowName` ("frmMessage"), or null.
inline QDockWidget* Dock(TfrmMain& w, const QString& windowName) {
  for (QDockWidget* d : w.findChildren<QDockWidget*>())
    if (d->widget() && d->widget()->objectName() == windowName) return d;
  return nullptr;
}

// The first child of type T of `parent` that is visible and takes the focus (a dock's list).
template <class T>
T* FirstFocusable(QWidget* parent) {
  if (!parent) return nullptr;
  for (T* c : parent->findChildren<T*>())
    if (c->isVisible() && c->focusPolicy() != Qt::NoFocus) return c;
  return nullptr;
}

// ---- keys, to the focused widget ----
inline void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = Focused();
  QVERIFY2(target, "no widget has the focus");
  QTest::keyClick(target, key, modifiers);
  QApplication::processEvents();
}

// One key combination as a shortcut names it ("Ctrl+D", "Shift+F4").
inline void Press(const QKeySequence& keys) {
  QWidget* target = Focused();
  QVERIFY2(target, "no widget has the focus");
  QTest::keySequence(target, keys);
  QApplication::processEvents();
}

inline void Type(const QString& text) {
  QWidget* target = Focused();
  QVERIFY2(target, "no widget has the focus");
  QTest::keyClicks(target, text);
  QApplication::processEvents();
}

// ---- mouse ----

// The widget that receives mouse events at `pos` of `widget` (a scroll area's viewport).
inline QWidget* MouseTarget(QWidget* widget) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) return area->viewport();
  return widget;
}

// A click through the widget's window, as the platform delivers it.
inline void Click(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = MouseTarget(widget);
  QWidget* top = target->window();
  QTest::mouseClick(top->windowHandle(), button, modifiers, target->mapTo(top, pos));
  QApplication::processEvents();
}

// Right-clicks `widget` at `pos` and calls `inspect` with the pop-up menu that opens (null
// when none opened within a second); the menu is closed afterwards unless `inspect` triggered
// an item. Answers whether a menu opened.
inline bool ContextMenu(QWidget* widget, QPoint pos, const std::function<void(QMenu*)>& inspect) {
  bool opened = false;
  QPointer<QTimer> poll = new QTimer;
  QElapsedTimer clock;
  clock.start();
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu && menu->isVisible()) {
      poll->stop();
      opened = true;
      QTest::qWait(50);  // let it lay out before it is looked at or drawn
      if (inspect) inspect(menu);
      if (menu->isVisible()) menu->close();
    } else if (clock.elapsed() > 1000) {
      poll->stop();
    }
  });
  poll->start();
  QWidget* target = MouseTarget(widget);
  QWidget* top = target->window();
  QTest::mouseClick(top->windowHandle(), Qt::RightButton, Qt::NoModifier, target->mapTo(top, pos));
  (void)QTest::qWaitFor([&] { return !poll || !poll->isActive(); }, 2000);
  delete poll.data();
  if (!opened && inspect) inspect(nullptr);
  QApplication::processEvents();
  return opened;
}

// The action of `menu` whose text, without "&", is `text` (null when none).
inline QAction* MenuItem(QMenu* menu, const QString& text) {
  if (!menu) return nullptr;
  for (QAction* a : menu->actions())
    if (QString(a->text()).remove('&') == text) return a;
  return nullptr;
}

// Texts of a menu's items without "&", separators as "-".
inline QStringList MenuTexts(QMenu* menu) {
  QStringList out;
  if (!menu) return out;
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QString("-") : QString(a->text()).remove('&'));
  return out;
}

// ---- pictures ----

// Writes `widget` (its window when `whole`) to $KESTREL_SHOTS/`name`.png; answers the path
// ("" when the variable is unset).
inline QString Shot(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("KESTREL_SHOTS");
  if (dir.isEmpty() || !widget) return {};
  QDir().mkpath(dir);
  QApplication::processEvents();
  const QString path = dir + "/" + name + ".png";
  widget->grab().save(path);
  return path;
}

// The whole screen (the main window with its floating tool windows and open menus).
inline QString ScreenShot(const QString& name) {
  const QString dir = qEnvironmentVariable("KESTREL_SHOTS");
  if (dir.isEmpty() || !QGuiApplication::primaryScreen()) return {};
  QDir().mkpath(dir);
  QApplication::processEvents();
  const QString path = dir + "/" + name + ".png";
  QGuiApplication::primaryScreen()->grabWindow(0).save(path);
  return path;
}

}  // namespace composed
