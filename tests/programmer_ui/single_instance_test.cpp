// Two real chipburn processes under a test server name: a later start hands its command line
// to the running one and ends; the running one acts on it once its own operations have ended.
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QDataStream>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HandOverMessage.h"
#include "SingleInstance.h"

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
    const QByteArray path = name.toLocal8Bit();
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
    QCOMPARE(third.exitCode(), 3);
    QVERIFY(third.readAllStandardError().contains("did not confirm"));
    delete s;
  }

  // The sockets live where only their user can reach them. Each row lays out a runtime
  // folder and the fallback below the temporary folder, and says which one is used.
  void TheSocketFolderIsPrivateOrNone() {
    QTemporaryDir scratch;
    const QString root = scratch.path();
    const QString fallback = QString("%1/tmp/kestrel-run-%2").arg(root).arg(::getuid());
    struct Row {
      const char* what;
      mode_t runtimeMode;  // 0: no runtime folder
      std::function<void()> spoil;
      bool usesRuntime, usesFallback;
    };
    const bool root_ = ::getuid() == 0;
    const std::vector<Row> rows = {
        {"private runtime folder", 0700, [] {}, true, false},
        {"runtime folder open to others", 0755, [] {}, false, true},
        {"no runtime folder", 0, [] {}, false, true},
        {"fallback is a link", 0, [&] { QFile::link(root, fallback); }, false, false},
        {"fallback open to others", 0, [&] { QDir().mkpath(fallback); ::chmod(fallback.toLocal8Bit(), 0777); }, false, false},
        {"fallback name is a file", 0, [&] { QFile(fallback).open(QIODevice::WriteOnly); }, false, false},
    };
    for (const Row& row : rows) {
      QDir(root + "/tmp").removeRecursively();
      QDir(root + "/run").removeRecursively();
      QDir().mkpath(root + "/tmp");
      if (row.runtimeMode) {
        QDir().mkpath(root + "/run");
        ::chmod((root + "/run").toLocal8Bit(), row.runtimeMode);
      }
      row.spoil();
      QString why;
      const QByteArray runtime = (root + "/run").toLocal8Bit();
      const QString folder = PrivateSocketFolder(row.runtimeMode ? runtime.constData() : nullptr, root + "/tmp", &why);
      const QString want = row.usesRuntime ? root + "/run" : row.usesFallback ? fallback : QString();
      QVERIFY2(folder == want, qPrintable(QString("%1: got '%2' (%3)").arg(row.what, folder, why)));
      if (want.isEmpty()) QVERIFY2(why.contains(fallback), qPrintable(why));
    }
    if (root_) {
      // A folder made first by another user is theirs, whatever its mode.
      QDir(root + "/tmp").removeRecursively();
      QDir().mkpath(fallback);
      ::chmod(fallback.toLocal8Bit(), 0700);
      QCOMPARE(::chown(fallback.toLocal8Bit(), 65534, 65534), 0);
      QString why;
      QCOMPARE(PrivateSocketFolder(nullptr, root + "/tmp", &why), QString());
      QVERIFY2(why.contains("belongs to user 65534"), qPrintable(why));
    }
    QVERIFY(DefaultInstanceName("chipburn").endsWith("/chipburn"));
  }

  // A process of another user neither receives a hand-over nor gets one taken from it.
  // Needs root to run a second user; skipped otherwise.
  void AnotherUsersProcessIsRefusedAtBothEnds() {
    if (::getuid() != 0) QSKIP("needs root to start a process as another user");
    QTemporaryDir scratch;
    ::chmod(scratch.path().toLocal8Bit(), 0777);
    const QByteArray foreignPath = (scratch.path() + "/foreign").toLocal8Bit();

    // Another user listens first under the name: the list must not reach it.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t server = ::fork();
    if (server == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, foreignPath.constData(), sizeof addr.sun_path - 1);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) ::_exit(3);
      ::chmod(foreignPath.constData(), 0777);
      (void)!::write(ready[1], "r", 1);
      const int c = ::accept(fd, nullptr, nullptr);
      char buf[256];
      const ssize_t got = ::read(c, buf, sizeof buf);  // 0: closed unread
      if (got > 0) (void)!::write(c, "\x06", 1);
      ::_exit(got > 0 ? 1 : 0);
    }
    char r;
    QCOMPARE(::read(ready[0], &r, 1), ssize_t(1));
    QCOMPARE(HandOver(QString::fromLocal8Bit(foreignPath), {"/home/me/firmware.hex"}, 3000), HandOverResult::ForeignServer);
    int status = 0;
    QCOMPARE(::waitpid(server, &status, 0), server);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the other user's server received the list");

    // Our server with the socket opened up: another user's list is dropped unconfirmed.
    const QString ours = scratch.path() + "/ours";
    QStringList received;
    QLocalServer* listening = ListenForInstances(ours, nullptr, [&](const QStringList& l) { received = l; });
    QVERIFY(listening);
    ::chmod(ours.toLocal8Bit(), 0777);
    const QByteArray oursPath = ours.toLocal8Bit();
    QByteArray payload;
    {
      QDataStream out(&payload, QIODevice::WriteOnly);
      out << QStringList{"a.hex"};
    }
    QByteArray block(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), block.data());
    block += payload;
    // A client process as `uid` hands the list over raw; its exit code says whether it
    // got the acknowledgement.
    auto handOverAs = [&](uid_t uid) {
      const pid_t client = ::fork();
      if (client == 0) {
        if (uid != ::getuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, oursPath.constData(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
        (void)!::write(fd, block.constData(), size_t(block.size()));
        char ack = 0;
        const ssize_t got = ::read(fd, &ack, 1);
        ::_exit(got == 1 && ack == 6 ? 1 : 0);
      }
      int status = -1;
      bool ended = false;
      auto reap = [&] { return ended = ended || ::waitpid(client, &status, WNOHANG) == client; };
      QTest::qWaitFor(reap, 10000);
      return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    QCOMPARE(handOverAs(65534), 0);
    QVERIFY(received.isEmpty());
    // Our own user still gets through.
    QCOMPARE(handOverAs(::getuid()), 1);
    QTRY_COMPARE(received, QStringList{"a.hex"});
    delete listening;
  }

  // The message as it travels: a list comes back whole; a message still arriving asks for
  // more; a length beyond the limit, a list cut inside its payload or a string of an odd
  // byte count is refused; bytes after the message are left alone. Nothing is given out
  // unless the whole list was read.
  void TheHandOverMessageDecodesWholeListsOnly() {
    const QStringList list{"/home/u/a.hex", QString(), QString::fromUtf8("-p\xc3\xa4")};
    const QByteArray message = EncodeHandOver(list);
    QCOMPARE(qFromBigEndian<quint32>(message.constData()), quint32(message.size() - 4));
    const QStringList untouched{"untouched"};
    struct Row {
      const char* name;
      QByteArray bytes;
      HandOverDecode want;
    };
    QByteArray tooLong(4, '\0');
    qToBigEndian<quint32>(kMaxHandOverList + 1, tooLong.data());
    QByteArray cutPayload = message;
    qToBigEndian<quint32>(quint32(message.size() - 4 - 2), cutPayload.data());
    QByteArray oddString("\0\0\0\x09\0\0\0\x01\0\0\0\x01\x61", 13);
    // Four billion entries announced in a short message: refused before room is made for them.
    QByteArray hugeCount("\0\0\0\x0c\xff\xff\xff\xff\0\0\0\0\0\0\0\0", 16);
    QByteArray countTooLarge("\0\0\0\x08\0\0\0\x02\0\0\0\0", 12);
    const Row rows[] = {
        {"whole", message, HandOverDecode::Complete},
        {"with bytes after it", message + "junk", HandOverDecode::Complete},
        {"empty", QByteArray(), HandOverDecode::Incomplete},
        {"length only in part", message.left(3), HandOverDecode::Incomplete},
        {"payload still arriving", message.left(message.size() - 1), HandOverDecode::Incomplete},
        {"length beyond the limit", tooLong, HandOverDecode::Refused},
        {"list cut inside its payload", cutPayload.left(cutPayload.size() - 2), HandOverDecode::Refused},
        {"string of an odd byte count", oddString, HandOverDecode::Refused},
        {"a count no payload can hold", hugeCount, HandOverDecode::Refused},
        {"a count one entry too many", countTooLarge, HandOverDecode::Refused},
    };
    for (const Row& r : rows) {
      QStringList got = untouched;
      QVERIFY2(DecodeHandOver(r.bytes, got) == r.want, r.name);
      QVERIFY2(got == (r.want == HandOverDecode::Complete ? list : untouched), r.name);
    }
  }
};

KESTREL_QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
