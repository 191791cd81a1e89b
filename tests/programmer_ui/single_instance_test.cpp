// Two real chipburn processes under a test server name: a later start hands its command line
// to the running one and ends; the running one acts on it once its own operations have ended.
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "chipburn_fixture.h"

namespace {
const QString kChipburn = QString(KESTREL_BIN_DIR) + "/chipburn";

QProcessEnvironment Env(const QString& name, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", home);
  env.insert("CHIPBURN_INSTANCE", name);
  env.insert("CHIPBURN_EMULATE", "ATmega8");
  env.insert("CHIPBURN_ANSWERS", "");
  return env;
}

bool Listening(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  const bool ok = probe.waitForConnected(200);
  probe.abort();
  return ok;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}

struct Running {
  QProcess process;
  QByteArray out;
  ~Running() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  QString Output() {
    process.waitForReadyRead(50);
    out += process.readAllStandardOutput();
    return QString::fromLocal8Bit(out);
  }
};
}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT
private slots:
  void ALaterStartHandsOverAndTheFirstRunsItAfterItsWrite() {
    const QString name = kestrel_test::UniqueName("chipburn-hand-over");
    const QString home = chipburn_fixture::Scratch("instance");
    Running first;
    first.process.setProcessEnvironment(Env(name, home));
    first.process.setWorkingDirectory(home);
    first.process.start(kChipburn, {"-pATmega8", "-w", "-t", "on"});
    QVERIFY(first.process.waitForStarted());
    QVERIFY(WaitFor([&] { return Listening(name); }, 20000));

    QProcess second;
    second.setProcessEnvironment(Env(name, home));
    second.setWorkingDirectory(home);
    second.start(kChipburn, {"-r", "-t", "on"});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());  // no window, no box

    QVERIFY(WaitFor([&] { return first.Output().contains("Read Time"); }, 30000));
    const QString out = first.Output();
    const int write = out.indexOf("| Write Time |"), verify = out.indexOf("Verification SUCCESS!"),
              read = out.indexOf("| Read Time |");
    QVERIFY2(write >= 0 && verify > write && read > verify, qPrintable(out));
  }

  void AStaleNameIsTakenOverAndASilentInstanceFailsTheStart() {
    const QString name = kestrel_test::UniqueName("chipburn-stale");
    const QString home = chipburn_fixture::Scratch("stale");
    // A socket file nobody listens on, as a crashed instance leaves it.
    const QByteArray path = (QDir::tempPath() + "/" + name).toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    Running first;
    first.process.setProcessEnvironment(Env(name, home));
    first.process.start(kChipburn, {"-pATmega8"});
    QVERIFY(WaitFor([&] { return Listening(name); }, 20000));
    QProcess second;
    second.setProcessEnvironment(Env(name, home));
    second.start(kChipburn, {"-r"});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    first.process.kill();
    first.process.waitForFinished(5000);

    // An instance that takes the line but never confirms it: the later start says so.
    const QString mute = kestrel_test::UniqueName("chipburn-mute");
    QLocalServer server;
    QVERIFY(server.listen(mute));
    QProcess third;
    third.setProcessEnvironment(Env(mute, home));
    third.start(kChipburn, {"-r"});
    QVERIFY(third.waitForStarted());
    QVERIFY(server.waitForNewConnection(20000));
    QLocalSocket* s = server.nextPendingConnection();
    QVERIFY(third.waitForFinished(30000));
    QCOMPARE(third.exitCode(), 1);
    QVERIFY(third.readAllStandardError().contains("did not confirm"));
    delete s;
  }
};

KESTREL_QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
