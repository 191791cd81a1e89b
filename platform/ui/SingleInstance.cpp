#include "SingleInstance.h"

#include "HandOverMessage.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char kAck = 0x06;

// A folder is private when it is a real folder (not a link) of this user that nobody else
// may enter, list or write.
bool IsPrivateFolder(const QByteArray& path, QString* why) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) {
    if (why) *why = QString("%1 cannot be read").arg(QString::fromLocal8Bit(path));
    return false;
  }
  QString fault;
  if (!S_ISDIR(st.st_mode))
    fault = "is not a folder";
  else if (st.st_uid != ::getuid())
    fault = QString("belongs to user %1").arg(st.st_uid);
  else if ((st.st_mode & 077) != 0)
    fault = QString("is open to other users (mode %1)").arg(st.st_mode & 0777, 3, 8, QChar('0'));
  if (fault.isEmpty()) return true;
  if (why) *why = QString::fromLocal8Bit(path) + " " + fault;
  return false;
}

// The user id of the process at the other end of a connected local socket, or -1.
long PeerUid(qintptr fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return long(cred.uid);
}

bool PeerIsThisUser(const QLocalSocket& socket) { return PeerUid(socket.socketDescriptor()) == long(::getuid()); }

}  // namespace

QString PrivateSocketFolder(const char* runtimeDir, const QString& tmpDir, QString* why) {
  if (runtimeDir && runtimeDir[0] == '/' && IsPrivateFolder(QByteArray(runtimeDir), nullptr))
    return QString::fromLocal8Bit(runtimeDir);
  const QString base = tmpDir.startsWith('/') ? tmpDir : QString("/tmp");
  const QString folder = QString("%1/kestrel-run-%2").arg(base).arg(::getuid());
  const QByteArray path = folder.toLocal8Bit();
  // mkdir never follows a link, and an existing name is checked below whatever made it.
  ::mkdir(path.constData(), 0700);
  return IsPrivateFolder(path, why) ? folder : QString();
}

QString DefaultInstanceName(const QString& program) {
  QString why;
  const QString folder = PrivateSocketFolder(std::getenv("XDG_RUNTIME_DIR"), qEnvironmentVariable("TMPDIR"), &why);
  if (folder.isEmpty()) {
    std::fprintf(stderr, "%s: no private folder for the single-instance socket (%s); this start stays on its own.\n",
                 program.toLocal8Bit().constData(), why.toLocal8Bit().constData());
    return {};
  }
  return folder + "/" + program;
}

HandOverResult HandOver(const QString& name, const QStringList& list, int timeoutMs) {
  if (name.isEmpty()) return HandOverResult::NoInstance;
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return HandOverResult::NoInstance;
  // The file names and command lines are the user's own business: never to another user.
  if (!PeerIsThisUser(socket)) {
    socket.abort();
    return HandOverResult::ForeignServer;
  }
  socket.write(EncodeHandOver(list));
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(timeoutMs)) return HandOverResult::NotAcknowledged;
  if (!socket.bytesAvailable() && !socket.waitForReadyRead(timeoutMs)) return HandOverResult::NotAcknowledged;
  const bool ack = socket.read(1) == QByteArray(1, kAck);
  socket.disconnectFromServer();
  return ack ? HandOverResult::Acknowledged : HandOverResult::NotAcknowledged;
}

QLocalServer* ListenForInstances(const QString& name, QObject* parent,
                                 std::function<void(const QStringList&)> received) {
  if (name.isEmpty()) return nullptr;
  auto* server = new QLocalServer(parent);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) {
    // A name left behind by a crashed instance: nobody answers on it, so take it over.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
      delete server;
      return nullptr;
    }
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
      delete server;
      return nullptr;
    }
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server, received] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      if (!PeerIsThisUser(*socket)) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      auto buffer = std::make_shared<QByteArray>();
      auto done = std::make_shared<bool>(false);
      auto take = [socket, buffer, done, received] {
        buffer->append(socket->readAll());
        if (*done) return;
        QStringList list;
        const HandOverDecode got = DecodeHandOver(*buffer, list);
        if (got == HandOverDecode::Incomplete) return;
        *done = true;
        // Only a whole, well-formed list is taken and confirmed; anything else is dropped.
        if (got == HandOverDecode::Refused) {
          socket->abort();
          return;
        }
        socket->write(QByteArray(1, kAck));
        socket->flush();
        if (received) received(list);
      };
      QObject::connect(socket, &QLocalSocket::readyRead, socket, take);
      QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, take] {
        take();
        socket->deleteLater();
      });
      take();
    }
  });
  return server;
}
