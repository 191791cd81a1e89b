#pragma once
// Showing a window so that the keyboard goes where the user expects, and placing separate
// tool windows on the screen.
//
// Under a window manager a window that is shown is not necessarily made active: openbox and
// others never activate a newly mapped tool window, and after a dialog closes the main window
// gets the keyboard back only when the manager activates it again. A command that shows a
// window the user types into therefore asks for the activation itself and puts the focus on
// the control that takes the typing; the widget that should have the keyboard when its window
// is next active gets the focus even while another window is active.
#include <QMargins>
#include <QRect>

class QDockWidget;
class QScreen;
class QWidget;

// Shows `window` (a separate top-level window), restores it when minimized, raises it, asks
// the window manager to make it the active window and gives `focus` (a control of it; null:
// the window's own focus chain) the keyboard. Shown for the first time and not placed by its
// own code, it opens over the middle of its parent's window, whole on the screen.
void BringUpWindow(QWidget* window, QWidget* focus = nullptr);

// The same for a dockable window: a floating dock is a window of its own; a docked one is
// shown and raised among the tabs of its area, and the main window is activated.
void BringUpDock(QDockWidget* dock, QWidget* focus = nullptr);

// The rectangle `rect` (a window's client area, with `frame` its frame's margins) moved and,
// when it is larger, shrunk so that the window with its frame lies within `area` (a screen's
// available area).
QRect FitWithin(const QRect& rect, const QMargins& frame, const QRect& area);

// The screen that holds most of `rect`, or the one nearest to it when none holds any of it (a
// placement stored while another screen was attached); null without screens.
QScreen* ScreenFor(const QRect& rect);

// Places the separate window `window` at `wanted` (its client area), pulled onto the screen
// that holds most of it with its frame; a window not yet shown counts with the frame of
// `frameLike` (its parent's window, whose frame the manager draws alike).
void PlaceOnScreen(QWidget* window, const QRect& wanted, const QWidget* frameLike);
