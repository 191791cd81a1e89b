/*
 * Passes a list of file names between two processes over a local socket. The sender writes one
 * serialized QStringList and disconnects; the listener gathers the bytes per connection and
 * decodes them at the disconnect. There is no length prefix, so the disconnect is what marks the
 * end of the message.
 */
#include "SingleInstance.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

QString DefaultInstanceName() { return QString("kestrel-%1").arg(::getuid()); }

bool SendToRunningInstance(const QString& name, const QStringList& files, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray block;
  QDataStream out(&block, QIODevice::WriteOnly);
  out << files;
  socket.write(block);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  // The disconnect may already be complete, and waiting on an unconnected socket is an error in
  // Qt.
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

QLocalServer* ListenForInstances(const QString& name, QObject* parent,
                                 std::function<void(const QStringList&)> received) {
  auto* server = new QLocalServer(parent);
  // Limits the socket to the current user; it takes effect only when set before listen.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) {
    // A name left behind by a crashed instance: nobody answers on it, so take it over.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
      delete server;
      return nullptr;
    }
    // Nobody answered within half a second, so the leftover socket file is removed and listen is
    // tried once more.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
      delete server;
      return nullptr;
    }
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server, received] {
    // One newConnection signal can stand for several waiting clients, so the queue is emptied.
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      // Shared by both handlers below, since the data can arrive in several pieces; it is freed
      // with the connections.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] { buffer->append(socket->readAll()); });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, received] {
        // Takes bytes that arrived with the disconnect and were not yet read.
        buffer->append(socket->readAll());
        QDataStream in(buffer.get(), QIODevice::ReadOnly);
        QStringList files;
        in >> files;
        // Deferred, because the socket is still emitting the signal that runs this handler.
        socket->deleteLater();
        // Only a whole, well-formed list is taken; anything else is dropped.
        if (in.status() == QDataStream::Ok && received) received(files);
      });
    }
  });
  return server;
}
