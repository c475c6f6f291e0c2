#include "archive/ArchiveServerSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

namespace {

// The advisory lock key of schema changes on the server (any fixed number).
constexpr qlonglong kSchemaLockKey = 0x6272657673796e63;  // "brevsync"

QStringList LocalStep(int fromVersion) {
    if (fromVersion == 0)
        return {
            "CREATE TABLE archive_identity (archive_id TEXT NOT NULL)",
            "CREATE TABLE sent_sources ("
            " server_id TEXT NOT NULL,"
            " source_id INTEGER NOT NULL REFERENCES sources(id),"
            " sent_at BIGINT NOT NULL,"
            " PRIMARY KEY (server_id, source_id))",
            "CREATE TABLE known_servers (address TEXT PRIMARY KEY, server_id TEXT NOT NULL)",
        };
    return {};
}

QStringList ServerStep(int fromVersion) {
    if (fromVersion == 0)
        return {
            "CREATE TABLE server_identity (server_id TEXT NOT NULL)",
            "CREATE TABLE received_sources ("
            " origin_archive TEXT NOT NULL,"
            " origin_source BIGINT NOT NULL,"
            " source_id BIGINT REFERENCES sources(id),"
            " received_at BIGINT NOT NULL,"
            " PRIMARY KEY (origin_archive, origin_source))",
        };
    return {};
}

struct Failed {
    QSqlError error;
};

// The version of the sending tables (0: none yet); throws Failed.
int SyncVersion(QSqlDatabase& db, bool postgres) {
    QSqlQuery q(db);
    const QString exists =
        postgres ? "SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                   "current_schema() AND table_name = 'archive_sync_schema'"
                 : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                   "'archive_sync_schema'";
    if (!q.exec(exists) || !q.next()) throw Failed{q.lastError()};
    if (q.value(0).toInt() == 0) return 0;
    if (!q.exec("SELECT max(version) FROM archive_sync_schema") || !q.next())
        throw Failed{q.lastError()};
    return q.value(0).toInt();
}

void Exec(QSqlDatabase& db, const QString& statement) {
    QSqlQuery q(db);
    if (!q.exec(statement)) throw Failed{q.lastError()};
}

// Brings the sending tables to the current version in one transaction and reads
// the identity (made the first time). Throws Failed; a newer version gives
// NewerSchema.
ServerProblem Migrate(QSqlDatabase& db, bool postgres, const QString& identityTable,
                      const QString& identityColumn, QStringList (*step)(int),
                      std::string* identity) {
    Exec(db, postgres ? "BEGIN" : "BEGIN IMMEDIATE");
    try {
        int version = SyncVersion(db, postgres);
        if (version > kArchiveServerSchemaVersion) {
            QSqlQuery(db).exec("ROLLBACK");
            return {ServerFailure::NewerSchema, std::to_string(version)};
        }
        if (version == 0) {
            Exec(db, "CREATE TABLE archive_sync_schema (version INTEGER NOT NULL)");
            Exec(db, "INSERT INTO archive_sync_schema (version) VALUES (0)");
        }
        for (; version < kArchiveServerSchemaVersion; ++version)
            for (const QString& statement : step(version)) Exec(db, statement);
        Exec(db, QString("UPDATE archive_sync_schema SET version = %1")
                     .arg(kArchiveServerSchemaVersion));
        QSqlQuery q(db);
        if (!q.exec("SELECT " + identityColumn + " FROM " + identityTable))
            throw Failed{q.lastError()};
        if (q.next()) {
            *identity = q.value(0).toString().toStdString();
        } else {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            QSqlQuery insert(db);
            insert.prepare("INSERT INTO " + identityTable + " (" + identityColumn + ") VALUES (?)");
            insert.addBindValue(id);
            if (!insert.exec()) throw Failed{insert.lastError()};
            *identity = id.toStdString();
        }
        Exec(db, "COMMIT");
    } catch (const Failed&) {
        QSqlQuery(db).exec("ROLLBACK");
        throw;
    }
    return {};
}

}  // namespace

ServerProblem PrepareLocalSendTables(QSqlDatabase& local, std::string* archiveId) {
    try {
        return Migrate(local, false, "archive_identity", "archive_id", LocalStep, archiveId);
    } catch (const Failed& f) {
        return {ServerFailure::LocalArchive, f.error.text().toStdString()};
    }
}

ServerProblem PrepareServerReceiveTables(QSqlDatabase& server, std::string* serverId) {
    if (const QSqlError e = LockServerSchema(server); e.isValid())
        return ClassifyServerError(e, true);
    ServerProblem problem;
    try {
        problem = Migrate(server, true, "server_identity", "server_id", ServerStep, serverId);
    } catch (const Failed& f) {
        problem = ClassifyServerError(f.error, true);
    }
    UnlockServerSchema(server);
    return problem;
}

QSqlError LockServerSchema(QSqlDatabase& server) {
    QSqlQuery q(server);
    q.prepare("SELECT pg_advisory_lock(?)");
    q.addBindValue(kSchemaLockKey);
    if (q.exec()) return {};
    return q.lastError();
}

void UnlockServerSchema(QSqlDatabase& server) {
    QSqlQuery q(server);
    q.prepare("SELECT pg_advisory_unlock(?)");
    q.addBindValue(kSchemaLockKey);
    q.exec();
}
