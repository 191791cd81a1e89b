#pragma once
// The main of a window test: the offscreen platform unless the caller chose one, and a
// fresh, empty configuration and cache folder for the process (removed at exit), so the
// test never reads or writes the user's settings and starts from defaults.
#include <QApplication>
#include <QString>
#include <QtTest>

namespace kestrel_test {
// Sets QT_QPA_PLATFORM (when unset), XDG_CONFIG_HOME and XDG_CACHE_HOME; call before the
// application object exists.
void PrepareEnvironment();
// The fresh folder PrepareEnvironment made.
QString TestHome();
// Writes `text` to `path`, making its folder; answers the path.
QString WriteFile(const QString& path, const QByteArray& text);
// A socket path unique to this process, inside its home, for single-instance servers.
QString UniqueName(const QString& stem);
}  // namespace kestrel_test

#define KESTREL_QTEST_MAIN(TestObject)           \
  int main(int argc, char** argv) {              \
    kestrel_test::PrepareEnvironment();          \
    QApplication app(argc, argv);                \
    app.setAttribute(Qt::AA_Use96Dpi, true);     \
    TestObject tc;                               \
    QTEST_SET_MAIN_SOURCE_PATH                   \
    return QTest::qExec(&tc, argc, argv);        \
  }
