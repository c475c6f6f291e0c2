#include "archive/ServerTransaction.h"

#include <QSqlError>
#include <QStringList>

namespace {

QStringList TimeoutSettings(const char* scope) {
    return {QStringLiteral("SET %1 lock_timeout = %2")
                .arg(QLatin1String(scope))
                .arg(std::chrono::milliseconds(kServerLockTimeout).count()),
            QStringLiteral("SET %1 statement_timeout = %2")
                .arg(QLatin1String(scope))
                .arg(std::chrono::milliseconds(kServerStatementTimeout).count())};
}

}  // namespace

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
        work();
        ServerExec(server, QStringLiteral("COMMIT"));
    } catch (const ServerStatementFailed& f) {
        QSqlQuery(server).exec(QStringLiteral("ROLLBACK"));
        return f.Problem;
    }
    return {};
}

void SetServerSessionTimeouts(QSqlDatabase& server) {
    for (const QString& setting : TimeoutSettings("SESSION")) QSqlQuery(server).exec(setting);
}
