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

// A socket path inside the test's own home, so that a server the test kills (which leaves its
// socket file behind, as a crash does) leaves nothing in the shared temporary folder.
QString UniqueName(const QString& stem) {
  return (Home() ? Home()->path() : QDir::tempPath()) + "/" + stem + "-" + QString::number(::getpid());
}

}  // namespace kestrel_test
