/*
 * Reads and raises the version of a schema over Qt SQL, on SQLite or PostgreSQL. MigrateSchema
 * reads the version once outside any transaction and returns at once when it matches the program's
 * or is newer. Otherwise it opens a write transaction, takes the advisory lock on PostgreSQL and
 * reads the version again. It then creates the version table at 0 when it is missing, runs each
 * step's statements from the found version up, writes the new version and commits. Every failure
 * after BEGIN goes through fail, which rolls the whole transaction back.
 */
#include "archive/ArchiveMigration.h"

#include <QSqlQuery>
#include <QVariant>

#include "archive/ServerTransaction.h"

namespace {

// Any driver other than QPSQL is taken for SQLite.
bool IsPostgres(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QPSQL");
}

// The advisory lock key of schema changes on a server (any fixed number).
constexpr qlonglong kSchemaLockKey = 0x6272657673796e63;  // "brevsync"

}  // namespace

std::optional<int> SchemaVersion(QSqlDatabase& db, const char* versionTable, QSqlError& error) {
    // The table's name is the program's own (SchemaSteps), never a user's.
    QSqlQuery q(db);
    // Whether the table exists is asked first, so a missing version table counts as version 0
    // rather than as a failed read.
    const QString exists = IsPostgres(db)
                               ? QStringLiteral(
                                     "SELECT count(*) FROM information_schema.tables WHERE"
                                     " table_schema = current_schema() AND table_name = '%1'")
                               : QStringLiteral(
                                     "SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                                     " AND name = '%1'");
    if (!q.exec(exists.arg(QLatin1String(versionTable))) || !q.next()) {
        error = q.lastError();
        return std::nullopt;
    }
    if (q.value(0).toInt() == 0) return 0;
    // A table with no row gives a NULL maximum, which toInt turns into 0.
    if (!q.exec(QStringLiteral("SELECT max(version) FROM %1").arg(versionTable)) || !q.next()) {
        error = q.lastError();
        return std::nullopt;
    }
    return q.value(0).toInt();
}

MigrationOutcome MigrateSchema(QSqlDatabase& db, const SchemaSteps& steps) {
    MigrationOutcome outcome;
    std::optional<int> version = SchemaVersion(db, steps.VersionTable, outcome.Error);
    if (!version) return outcome;
    outcome.From = *version;
    // Newer than the program: refused before any transaction, so nothing is locked or changed.
    if (*version > steps.Version) {
        outcome.NewerVersion = *version;
        return outcome;
    }
    // Up to date: one read, with no transaction and no lock.
    if (*version == steps.Version) return outcome;

    // Another program may be creating the same schema: the write transaction
    // waits for it, and the version is read again inside it.
    const bool postgres = IsPostgres(db);
    QSqlQuery q(db);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so a second program waits here instead of
    // reading the old version beside this one. PostgreSQL gets the same effect from the advisory
    // lock below.
    if (!q.exec(postgres ? "BEGIN" : "BEGIN IMMEDIATE")) {
        outcome.Error = q.lastError();
        return outcome;
    }
    // Records the error, rolls back and returns the outcome, so a failed step leaves the schema as
    // it was found.
    const auto fail = [&](const QSqlError& e) {
        outcome.Error = e;
        QSqlQuery(db).exec("ROLLBACK");
        return outcome;
    };
    // Each prepared query ends before the transaction does: behind a pooler
    // in transaction mode its statement must not outlive it.
    if (postgres) {
        QSqlError lockError;
        {
            QSqlQuery lock(db);
            // The transaction-scoped lock is released by whichever COMMIT or ROLLBACK ends the
            // transaction, so no path needs an unlock.
            lock.prepare("SELECT pg_advisory_xact_lock(?)");
            lock.addBindValue(kSchemaLockKey);
            if (!lock.exec()) lockError = lock.lastError();
        }
        if (lockError.isValid()) return fail(lockError);
    }
    // Read again under the lock, since another program may have migrated while this one waited.
    // Example: first read 3, program at 5, and the other program raised it to 5 meanwhile. The
    // second read gives 5, no step runs and only the version is written again.
    version = SchemaVersion(db, steps.VersionTable, outcome.Error);
    if (!version) return fail(outcome.Error);
    outcome.From = *version;
    if (*version > steps.Version) {
        outcome.NewerVersion = *version;
        QSqlQuery(db).exec("ROLLBACK");
        return outcome;
    }
    // The new table gets its single row at 0 so the UPDATE below has a row to set.
    if (*version == 0) {
        for (const QString& statement :
             {QStringLiteral("CREATE TABLE %1 (version INTEGER NOT NULL)"),
              QStringLiteral("INSERT INTO %1 (version) VALUES (0)")}) {
            QSqlQuery make(db);
            if (!make.exec(statement.arg(steps.VersionTable))) return fail(make.lastError());
        }
    }
    // Step(v) brings v to v + 1: going from 2 to 4, the statements of Step(2) and then Step(3)
    // run, in that order.
    for (int v = *version; v < steps.Version; ++v) {
        for (const QString& statement : steps.Step(v, db)) {
            QSqlQuery step(db);
            if (!step.exec(statement)) return fail(step.lastError());
        }
    }
    QSqlError setError;
    {
        QSqlQuery set(db);
        // No WHERE: the table's one row takes the program's version.
        set.prepare(QStringLiteral("UPDATE %1 SET version = ?").arg(steps.VersionTable));
        set.addBindValue(steps.Version);
        if (!set.exec()) setError = set.lastError();
    }
    if (setError.isValid()) return fail(setError);
    // A failed COMMIT is rolled back too.
    if (!q.exec("COMMIT")) return fail(q.lastError());
    return outcome;
}
