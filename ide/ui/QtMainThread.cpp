/*
 * Queues calls on the application object's thread; a call made while no application object exists
 * is dropped.
 */
#include "QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

TMainThreadPost QtMainThreadPost() {
  return [](std::function<void()> call) {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
  };
}
