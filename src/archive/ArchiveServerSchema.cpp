/*
 * Prepares both ends of a send. PrepareLocalSendTables migrates the local SQLite sending tables
 * and reads the archive's id, making a random one the first time. PrepareServer reads the server's
 * schema version inside a transaction of its own, refuses a newer layout or one of an earlier
 * form, and migrates an older one. It reports a rights refusal as NoRights or NotSetUp depending
 * on whether the layout exists. In a second transaction, MissingServerParts compares the catalogue
 * with ServerTables, ServerIndexes and ServerFunctions, and the server id is read. The helpers
 * throw ServerStatementFailed, which InServerTransaction or PrepareServer turns into a
 * ServerProblem.
 */
#include "archive/ArchiveServerSchema.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "archive/ServerTransaction.h"

namespace {

// A server database that holds the tables of an earlier form of the server
// archive (the local archive's tables, sent as they were).
bool HoldsEarlierLayout(QSqlDatabase& server) {
    // Any one of the three table names in the current schema is enough; a failed query throws
    // instead of returning false.
    QSqlQuery q(server);
    if (!q.exec("SELECT count(*) FROM information_schema.tables WHERE table_schema ="
                " current_schema() AND table_name IN ('archive_sync_schema', 'received_sources',"
                " 'archive_schema')") ||
        !q.next())
        ThrowServerFailure(q);
    return q.value(0).toInt() > 0;
}

// The login may not create tables here (a sender or reader, before the
// server's owner set the archive up).
bool RefusedForRights(const QSqlError& error) {
    // Either the native error code or the words "permission denied" count.
    return error.nativeErrorCode() == QLatin1String("42501") ||
           error.databaseText().contains(QLatin1String("permission denied"));
}

// The layout is there, but this login may see none of it (the catalogue
// shows every table; information_schema only those the login has a right on):
// a login in none of the archive's roles.
bool LayoutHidden(QSqlDatabase& server) {
    // to_regclass gives NULL instead of an error for an unknown name. A failed query also gives
    // false here, so PrepareServer then reports NotSetUp.
    QSqlQuery q(server);
    return q.exec("SELECT to_regclass('fleet_schema') IS NOT NULL") && q.next() &&
           q.value(0).toBool();
}

}  // namespace

ServerProblem PrepareLocalSendTables(QSqlDatabase& local, std::string* archiveId) {
    const MigrationOutcome outcome = MigrateSchema(local, kLocalSendSchema);
    if (outcome.NewerVersion)
        return {ServerFailure::LocalArchive,
                "its sending tables are of version " + std::to_string(*outcome.NewerVersion)};
    if (outcome.Error.isValid())
        return {ServerFailure::LocalArchive, outcome.Error.text().toStdString()};
    QSqlQuery q(local);
    if (!q.exec("SELECT archive_id FROM archive_identity"))
        return {ServerFailure::LocalArchive, q.lastError().text().toStdString()};
    // An existing row is returned as is; otherwise one is made below.
    if (q.next()) {
        *archiveId = q.value(0).toString().toStdString();
        return {};
    }
    QSqlQuery insert(local);
    // SQLite makes the id from 16 random bytes as 32 lowercase hex characters. It is read back
    // afterwards, so the caller gets exactly the stored value.
    insert.prepare("INSERT INTO archive_identity (archive_id) VALUES (lower(hex(randomblob(16))))");
    if (!insert.exec() || !q.exec("SELECT archive_id FROM archive_identity") || !q.next())
        return {ServerFailure::LocalArchive, insert.lastError().text().toStdString()};
    *archiveId = q.value(0).toString().toStdString();
    return {};
}

std::vector<std::string> MissingServerParts(QSqlDatabase& server) {
    std::vector<std::string> missing;
    // Columns are keyed as "table.column", and the set of tables is derived from them, so a table
    // with no visible column counts as missing.
    QSet<QString> columns, indexes;
    {
        QSqlQuery q(server);
        // Forward-only is enough, since each result is read once; the same query object then runs
        // the index query.
        q.setForwardOnly(true);
        if (!q.exec("SELECT table_name, column_name FROM information_schema.columns"
                    " WHERE table_schema = current_schema()"))
            ThrowServerFailure(q);
        while (q.next()) columns.insert(q.value(0).toString() + '.' + q.value(1).toString());
        // Indexes of a partitioned table are of kind 'I'.
        if (!q.exec("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid ="
                    " c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN"
                    " ('i', 'I')"))
            ThrowServerFailure(q);
        while (q.next()) indexes.insert(q.value(0).toString());
    }
    QSet<QString> tables;
    // The table name is the part before the first '.'.
    for (const QString& c : columns) tables.insert(c.section('.', 0, 0));
    for (const ServerTableLayout& table : ServerTables()) {
        const QString name = QString::fromLatin1(table.Table);
        // A missing table is reported once, not once for each of its columns.
        if (!tables.contains(name)) {
            missing.push_back("table " + name.toStdString());
            continue;
        }
        for (const char* column : table.Columns)
            if (!columns.contains(name + '.' + QLatin1String(column)))
                missing.push_back(name.toStdString() + "." + column);
    }
    for (const char* index : ServerIndexes())
        if (!indexes.contains(QLatin1String(index)))
            missing.push_back(std::string("index ") + index);
    // Each function gets its own prepared query. to_regprocedure takes the signature text and
    // gives NULL when no such function exists.
    for (const char* function : ServerFunctions()) {
        QSqlQuery q(server);
        if (!q.prepare("SELECT to_regprocedure(?) IS NOT NULL")) ThrowServerFailure(q);
        q.addBindValue(QString::fromLatin1(function));
        if (!q.exec() || !q.next()) ThrowServerFailure(q);
        if (!q.value(0).toBool()) missing.push_back(std::string("function ") + function);
    }
    return missing;
}

ServerProblem PrepareServer(QSqlDatabase& server, std::string* serverId) {
    // Set first, but a pooler may not keep them, which is why the version read below gets its own
    // transaction.
    SetServerSessionTimeouts(server);
    // Read in a transaction of its own: behind a pooler the session's
    // timeouts may not hold.
    QSqlError error;
    std::optional<int> version;
    if (const ServerProblem p = InServerTransaction(
            server, [&] { version = SchemaVersion(server, kServerSchema.VersionTable, error); });
        p)
        return p;
    // No version means SchemaVersion failed; that error is classified as happening on a made
    // connection.
    if (!version) return ClassifyServerError(error, true);
    if (*version > kArchiveServerSchemaVersion)
        return {ServerFailure::NewerSchema, std::to_string(*version)};
    try {
        // At version 0, tables of the earlier form mean EarlierLayout, checked before migrating so
        // that nothing is created beside them. This check runs outside InServerTransaction, so its
        // throw is caught here.
        if (*version == 0 && HoldsEarlierLayout(server)) return {ServerFailure::EarlierLayout, {}};
    } catch (const ServerStatementFailed& f) {
        return f.Problem;
    }
    // Migration runs only for an older version; an equal version goes straight to the check.
    if (*version < kArchiveServerSchemaVersion) {
        const MigrationOutcome outcome = MigrateSchema(server, kServerSchema);
        if (outcome.NewerVersion)
            return {ServerFailure::NewerSchema, std::to_string(*outcome.NewerVersion)};
        if (outcome.Error.isValid()) {
            // NoRights when the catalogue shows fleet_schema that this login cannot see, and
            // NotSetUp when it does not exist.
            if (RefusedForRights(outcome.Error))
                return {LayoutHidden(server) ? ServerFailure::NoRights : ServerFailure::NotSetUp,
                        {}};
            return ClassifyServerError(outcome.Error, true);
        }
    }
    std::vector<std::string> missing;
    const ServerProblem problem = InServerTransaction(server, [&] {
        missing = MissingServerParts(server);
        QSqlQuery q(server);
        if (!q.exec("SELECT server_id FROM fleet_identity")) ThrowServerFailure(q);
        if (q.next()) *serverId = q.value(0).toString().toStdString();
    });
    if (problem) return problem;
    if (!missing.empty()) {
        std::string detail;
        // Joins with ", ", e.g. {"table a", "index b"} gives "table a, index b".
        for (const std::string& part : missing) detail += (detail.empty() ? "" : ", ") + part;
        return {ServerFailure::LayoutDamaged, detail};
    }
    // Also covers a fleet_identity with no row, which leaves *serverId untouched.
    if (serverId->empty()) return {ServerFailure::LayoutDamaged, "fleet_identity"};
    return {};
}
