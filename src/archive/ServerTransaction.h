#pragma once
// How every statement reaches the archive server: inside a transaction that
// sets the program's lock and statement timeouts for itself (SET LOCAL), and
// whose queries have all ended when it commits. A connection pooler in
// transaction mode hands the connection to another PC between transactions,
// so nothing of a session (a setting, a prepared statement) may outlive one.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <chrono>
#include <functional>

#include "archive/ArchiveServerConnection.h"

// How long a statement waits for a lock another session holds, and how long
// any statement may run, before the server cancels it.
inline constexpr std::chrono::seconds kServerLockTimeout{10};
inline constexpr std::chrono::seconds kServerStatementTimeout{120};
// How long the server keeps a transaction whose PC stopped talking.
inline constexpr std::chrono::seconds kServerIdleInTransaction{60};
// How soon this PC notices a server whose network went silent (TCP keepalive
// probes, and a limit on data left unacknowledged).
inline constexpr std::chrono::seconds kServerSilentAfter{60};

// The SET LOCAL statements of the timeouts, for a transaction begun elsewhere.
QStringList ServerTransactionSettings();

// Thrown by the work of a transaction when a statement failed.
struct ServerStatementFailed {
    ServerProblem Problem;
};
[[noreturn]] void ThrowServerFailure(const QSqlQuery& failed);

// Runs one statement without values and throws when it fails.
void ServerExec(QSqlDatabase& server, const QString& statement);

// Runs work in one transaction of server and commits it; rolls it back when
// work throws ServerStatementFailed and gives that problem, leaving no
// statement work prepared on the server connection. work makes its queries
// itself, so they end before the commit.
ServerProblem InServerTransaction(QSqlDatabase& server, const std::function<void()>& work);

// The same timeouts for the whole session (a connection of its own).
void SetServerSessionTimeouts(QSqlDatabase& server);
