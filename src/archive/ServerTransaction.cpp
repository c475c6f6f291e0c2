#include "archive/ServerTransaction.h"

#include <QSqlError>
#include <QStringList>
#include <QVariant>

namespace {

QStringList TimeoutSettings(const char* scope) {
    return {QStringLiteral("SET %1 lock_timeout = %2")
                .arg(QLatin1String(scope))
                .arg(std::chrono::milliseconds(kServerLockTimeout).count()),
            QStringLiteral("SET %1 statement_timeout = %2")
                .arg(QLatin1String(scope))
                .arg(std::chrono::milliseconds(kServerStatementTimeout).count()),
            // A PC that vanishes in the middle of a send (its network gone)
            // does not hold its locks for long.
            QStringLiteral("SET %1 idle_in_transaction_session_timeout = %2")
                .arg(QLatin1String(scope))
                .arg(std::chrono::milliseconds(kServerIdleInTransaction).count())};
}

// Statements prepared by work that failed outlive its transaction: the server
// does not undo a PREPARE on ROLLBACK, and the driver's DEALLOCATE, sent when a
// query ends, is refused in a failed transaction. Behind a pooler in
// transaction mode the server connection then passes to another PC, whose
// driver numbers its statements alike; its PREPARE of the same name fails,
// and the driver runs the statement without a name (a syntax error). So they
// go here, in the transaction, back at its savepoint.
void ForgetStatementsOfWork(QSqlDatabase& server) {
    QSqlQuery q(server);
    if (!q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT work")) ||
        !q.exec(QStringLiteral(
            "SELECT quote_ident(name) FROM pg_prepared_statements WHERE prepare_time >= now()")))
        return;
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    for (const QString& name : names) QSqlQuery(server).exec(QStringLiteral("DEALLOCATE ") + name);
}

}  // namespace

QStringList ServerTransactionSettings() {
    return TimeoutSettings("LOCAL");
}

void ThrowServerFailure(const QSqlQuery& failed) {
    throw ServerStatementFailed{ClassifyServerError(failed.lastError(), true)};
}

void ServerExec(QSqlDatabase& server, const QString& statement) {
    QSqlQuery q(server);
    if (!q.exec(statement)) ThrowServerFailure(q);
}

ServerProblem InServerTransaction(QSqlDatabase& server, const std::function<void()>& work) {
    try {
        ServerExec(server, QStringLiteral("BEGIN"));
    } catch (const ServerStatementFailed& f) {
        return f.Problem;
    }
    try {
        for (const QString& setting : TimeoutSettings("LOCAL")) ServerExec(server, setting);
        ServerExec(server, QStringLiteral("SAVEPOINT work"));
        work();
        ServerExec(server, QStringLiteral("COMMIT"));
    } catch (const ServerStatementFailed& f) {
        ForgetStatementsOfWork(server);
        QSqlQuery(server).exec(QStringLiteral("ROLLBACK"));
        return f.Problem;
    }
    return {};
}

void SetServerSessionTimeouts(QSqlDatabase& server) {
    for (const QString& setting : TimeoutSettings("SESSION")) QSqlQuery(server).exec(setting);
}
