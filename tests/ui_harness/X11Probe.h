#pragma once
// What the X server and the window manager say about the program's windows, for the tests
// that run under a window manager (run-under-wm, the xcb platform): which window the manager
// made active, how it stacks the windows, which window a tool window is transient for, and the
// states it carries. Qt's own answers (QWidget::isActiveWindow, windowFlags) say what the
// program asked for; these say what the user sees.
//
// Every function answers nothing (0, empty) on a platform other than xcb.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace x11probe {

// Whether the platform is xcb and a window manager announces itself on the root window
// (_NET_SUPPORTING_WM_CHECK), with its name.
bool WindowManagerRunning();
QString WindowManagerName();

// The X window of a top-level widget (0 when it has none yet).
quint32 XWindow(const QWidget* window);

// The root window's _NET_ACTIVE_WINDOW: the client window the manager made active.
quint32 ActiveWindow();

// The managed client windows from bottom to top (_NET_CLIENT_LIST_STACKING).
QList<quint32> StackingOrder();
// Whether `upper` is stacked above `lower` (both must be managed).
bool StackedAbove(const QWidget* upper, const QWidget* lower);

// The window's WM_TRANSIENT_FOR (0: none) and its _NET_WM_STATE and _NET_WM_WINDOW_TYPE atoms
// by name ("_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE_UTILITY").
quint32 TransientFor(const QWidget* window);
QStringList WindowStates(const QWidget* window);
QStringList WindowTypes(const QWidget* window);

// Asks the window manager to activate `window` on the user's behalf, as a click on it or on
// its task bar entry does (_NET_ACTIVE_WINDOW from a pager): no focus-stealing rule refuses
// that, unlike the program's own request (QWidget::activateWindow).
void ActivateAsUser(const QWidget* window);

// The title the window manager shows: _NET_WM_NAME (UTF-8), else WM_NAME.
QString Title(const QWidget* window);
QString Title(quint32 window);

// The titles of the managed windows of process `pid` (_NET_CLIENT_LIST, _NET_WM_PID), sorted:
// another program's windows, as the user sees them.
QStringList TitlesOfProcess(qint64 pid);

}  // namespace x11probe
