#include "QtTestMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace kestrel_test {

namespace {
std::unique_ptr<QTemporaryDir>& Home() {
  static std::unique_ptr<QTemporaryDir> home;
  return home;
}
}  // namespace

void PrepareEnvironment() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Home() = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kestrel-uitest-XXXXXX");
  const QByteArray root = Home()->path().toLocal8Bit();
  qputenv("XDG_CONFIG_HOME", root + "/config");
  qputenv("XDG_CACHE_HOME", root + "/cache");
  QDir().mkpath(Home()->path() + "/config");
  QDir().mkpath(Home()->path() + "/cache");
  std::atexit([] { Home().reset(); });
}

QString TestHome() { return Home() ? Home()->path() : QString(); }

QString WriteFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(text);
  return path;
}

QString UniqueName(const QString& stem) {
  return stem + "-" + QString::number(::getpid()) + "-" +
         QString::number(reinterpret_cast<quintptr>(Home().get()), 16);
}

}  // namespace kestrel_test
