/*
 * Compares the server process number of the open connection with that of a second connection
 * opened under a unique name, and removes that second connection again afterwards.
 */
#include "archive/ServerPoolerProbe.h"

#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// The server process of the connection; 0 when it cannot say.
int ServerProcess(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next()) return 0;
    return q.value(0).toInt();
}

}  // namespace

ServerProblem CheckNotTransactionPooled(const ArchiveServerAddress& address, QSqlDatabase& open) {
    const int first = ServerProcess(open);
    if (first == 0) return {};
    const QString name = "brev-probe-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    int second = 0;
    // The probe is read only when it opened; otherwise second stays 0, which cannot equal the
    // non-zero first.
    if (!OpenArchiveServer(address, name)) {
        QSqlDatabase probe = QSqlDatabase::database(name, false);
        second = ServerProcess(probe);
        probe.close();
    }
    // Runs after probe has gone out of scope, so no copy of that connection is still in use.
    QSqlDatabase::removeDatabase(name);
    if (second == first) return {ServerFailure::TransactionPooler, {}};
    return {};
}
