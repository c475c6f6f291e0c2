#pragma once
// The one way every schema of the program is created and brought up to date:
// the local archive, the local archive's sending tables, and the archive
// server's layout. A schema is a list of steps (the statements that bring
// version n to n + 1, see ArchiveSchemaSteps.h) and a table holding its version.
// All steps run in one transaction; a version newer than the program's is
// refused and nothing is changed then. On a server, the steps are taken under
// a transaction-scoped advisory lock, so that PCs starting together take turns
// (only when something is to be done: a schema at its version costs one read).

#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <optional>

struct SchemaSteps {
    const char* VersionTable;  // one row: the version
    int Version;               // the version this program writes
    // The statements that bring fromVersion to fromVersion + 1, in the
    // dialect of db.
    QStringList (*Step)(int fromVersion, const QSqlDatabase& db);
};

struct MigrationOutcome {
    QSqlError Error;                  // a statement failed (nothing was changed)
    std::optional<int> NewerVersion;  // the schema is newer than the program
    int From = 0;                     // the version found (before the steps)

    bool Failed() const { return Error.isValid() || NewerVersion.has_value(); }
};

// The version of the schema in db: 0 when its version table is not there;
// nothing (error set) when it cannot be read.
std::optional<int> SchemaVersion(QSqlDatabase& db, const char* versionTable, QSqlError& error);

// Brings the schema of db to steps.Version.
MigrationOutcome MigrateSchema(QSqlDatabase& db, const SchemaSteps& steps);
