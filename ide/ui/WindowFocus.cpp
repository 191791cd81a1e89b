#include "WindowFocus.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <limits>

void BringUpWindow(QWidget* window, QWidget* focus) {
  if (!window) return;
  // The first time, a window of the main window opens over its middle, whole on the screen,
  // instead of wherever the window manager finds room (a screen corner, its bottom cut off).
  QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  if (owner && !window->isVisible() && !window->testAttribute(Qt::WA_Moved)) {
    QRect wanted(QPoint(), window->size());
    wanted.moveCenter(owner->geometry().center());
    PlaceOnScreen(window, wanted, owner);
  }
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  window->raise();
  window->activateWindow();
  // While the manager has not activated the window yet this only records where its keyboard
  // goes; it moves there as the window becomes active.
  if (focus) focus->setFocus(Qt::OtherFocusReason);
}

void BringUpDock(QDockWidget* dock, QWidget* focus) {
  if (!dock) return;
  if (dock->isFloating()) {
    BringUpWindow(dock, focus);
    return;
  }
  dock->show();
  dock->raise();
  BringUpWindow(dock->window(), focus);
}

QRect FitWithin(const QRect& rect, const QMargins& frame, const QRect& area) {
  QRect outer = rect.marginsAdded(frame);
  outer.setWidth(std::min(outer.width(), area.width()));
  outer.setHeight(std::min(outer.height(), area.height()));
  if (outer.right() > area.right()) outer.moveRight(area.right());
  if (outer.bottom() > area.bottom()) outer.moveBottom(area.bottom());
  if (outer.left() < area.left()) outer.moveLeft(area.left());
  if (outer.top() < area.top()) outer.moveTop(area.top());
  return outer.marginsRemoved(frame);
}

QScreen* ScreenFor(const QRect& rect) {
  QScreen* best = nullptr;
  long long bestArea = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect common = s->geometry().intersected(rect);
    const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
    if (area > bestArea) {
      best = s;
      bestArea = area;
    }
  }
  if (best) return best;
  long long nearest = std::numeric_limits<long long>::max();
  for (QScreen* s : QGuiApplication::screens()) {
    const QPoint d = s->geometry().center() - rect.center();
    const long long distance = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
    if (distance < nearest) {
      best = s;
      nearest = distance;
    }
  }
  return best ? best : QGuiApplication::primaryScreen();
}

void PlaceOnScreen(QWidget* window, const QRect& wanted, const QWidget* frameLike) {
  if (!window) return;
  // A window the manager has not framed yet knows no margins of its own.
  QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
  if (frame.isNull() && frameLike && frameLike->window()->windowHandle())
    frame = frameLike->window()->windowHandle()->frameMargins();
  QScreen* screen = ScreenFor(wanted.marginsAdded(frame));
  window->setGeometry(screen ? FitWithin(wanted, frame, screen->availableGeometry()) : wanted);
}
