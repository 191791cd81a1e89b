#pragma once
// One running instance per user and program: the first start listens on a local socket of a
// per-user name (user-only access); a later start hands a list of texts (files, or a folder
// and arguments) to it and ends. The list travels with its length in front, so it has no
// size limit of its own; the running instance answers with one acknowledgement byte once it
// has taken the whole list.
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;
class QObject;

// A folder only the current user can enter, for the sockets: $XDG_RUNTIME_DIR when it is a
// folder of the user's with no access for others, else "<tmp>/kestrel-run-<user id>", made
// with mode 0700 and then checked for owner, mode and kind (a link or a folder another user
// made first is refused). "" when no such folder can be had; `why` then says what was wrong.
// `runtimeDir` and `tmpDir` are the environment's values (null: not set).
QString PrivateSocketFolder(const char* runtimeDir, const QString& tmpDir, QString* why = nullptr);

// The full socket path of the current user's instance of `program`, in the private folder
// above; "" when there is none, and then the program runs without a single instance.
QString DefaultInstanceName(const QString& program = "kestrel");

enum class HandOverResult {
  NoInstance,        // nobody listens under the name
  Acknowledged,      // the running instance took the list
  NotAcknowledged,   // it was reached but did not confirm in time
  ForeignServer,     // a process of another user listens there: nothing was sent to it
};
// Sends the list to a running instance and waits up to `timeoutMs` for each step.
HandOverResult HandOver(const QString& name, const QStringList& list, int timeoutMs = 2000);
// Starts listening; `received` gets each list handed over. Null when the name cannot be
// taken (another instance listens). A name left behind by an instance that died is
// removed and taken over. A connection from a process of another user is dropped unread.
QLocalServer* ListenForInstances(const QString& name, QObject* parent,
                                 std::function<void(const QStringList&)> received);
