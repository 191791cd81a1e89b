#include "SingleInstance.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <memory>
#include <unistd.h>

namespace {
constexpr char kAck = 0x06;
// A list larger than this is not a hand-over but garbage on the socket.
constexpr quint32 kMaxList = 64u * 1024u * 1024u;
}  // namespace

QString DefaultInstanceName(const QString& program) { return QString("%1-%2").arg(program).arg(::getuid()); }

HandOverResult HandOver(const QString& name, const QStringList& list, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return HandOverResult::NoInstance;
  QByteArray payload;
  QDataStream out(&payload, QIODevice::WriteOnly);
  out << list;
  QByteArray block(4, '\0');
  qToBigEndian<quint32>(quint32(payload.size()), block.data());
  block += payload;
  socket.write(block);
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(timeoutMs)) return HandOverResult::NotAcknowledged;
  if (!socket.bytesAvailable() && !socket.waitForReadyRead(timeoutMs)) return HandOverResult::NotAcknowledged;
  const bool ack = socket.read(1) == QByteArray(1, kAck);
  socket.disconnectFromServer();
  return ack ? HandOverResult::Acknowledged : HandOverResult::NotAcknowledged;
}

bool SendToRunningInstance(const QString& name, const QStringList& files, int timeoutMs) {
  return HandOver(name, files, timeoutMs) != HandOverResult::NoInstance;
}

QLocalServer* ListenForInstances(const QString& name, QObject* parent,
                                 std::function<void(const QStringList&)> received) {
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
      auto buffer = std::make_shared<QByteArray>();
      auto done = std::make_shared<bool>(false);
      auto take = [socket, buffer, done, received] {
        buffer->append(socket->readAll());
        if (*done || buffer->size() < 4) return;
        const quint32 size = qFromBigEndian<quint32>(buffer->constData());
        if (size > kMaxList) {
          *done = true;
          socket->abort();
          return;
        }
        if (quint32(buffer->size()) - 4 < size) return;
        *done = true;
        const QByteArray payload = buffer->mid(4, int(size));
        QDataStream in(payload);
        QStringList list;
        in >> list;
        // Only a whole, well-formed list is taken and confirmed; anything else is dropped.
        if (in.status() != QDataStream::Ok) {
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
