#pragma once
// One running IDE per user: the first start listens on a local socket of a per-user name; a
// second start hands its files (absolute paths) to it and ends.
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;
class QObject;

// The server name of the current user ("kestrel-<user id>").
QString DefaultInstanceName();
// Sends the files to a running instance; false when none listens.
bool SendToRunningInstance(const QString& name, const QStringList& files, int timeoutMs = 2000);
// Starts listening; `received` gets each list of files handed over. Null when the name
// cannot be taken (another instance listens).
QLocalServer* ListenForInstances(const QString& name, QObject* parent,
                                 std::function<void(const QStringList&)> received);
