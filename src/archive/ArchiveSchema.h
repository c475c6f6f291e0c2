#pragma once
// The archive's tables, written once for SQLite (the local archive) and
// PostgreSQL (a shared fleet archive). The few places where the two differ are
// the words of ArchiveDialect; every other statement runs on both.
//
// Tables (version 1):
//   archive_schema  one row: the schema version of the file or server
//   devices         one row per breathalyser, by serial number; hidden is a flag
//   sources         one row per download or imported file: who, where, when,
//                   complete or cut off, SHA-256, and the device values it gave
//   records         one row per test, unique by (device_id, taken, counter);
//                   raw fields (NULL for records read from a file) and the row
//                   as shown; texts from the device or a file are kept as bytes
//   archive_log     retention actions: who, where, when, what, how many
// Version 2 adds update_history (every firmware programming run); version 3
// source_records: every record each source held, by its row in that source
// (a record given again by a later download is one records row, held by both);
// source_records_from holds the first source whose rows are all there (the
// sources of an older archive are known only by the records they added).
// A record's date and time are packed into "taken" (see ArchiveRecordKey.h) so
// that one index serves its identity, date ranges and sorting by date.

#include <QSqlDatabase>
#include <QString>
#include <cstdint>

#include "archive/ArchiveError.h"
#include "archive/ArchiveSchemaSteps.h"

enum class ArchiveDialect : uint8_t { Sqlite, Postgres };

// The words in which the two databases differ.
struct ArchiveDialectWords {
    const char* IdColumn;    // an automatically numbered 64-bit primary key
    const char* Bytes;       // a byte string kept exactly
    const char* BeginWrite;  // starts a transaction that writes
    // A condition that the bytes column %1 holds the bound bytes somewhere.
    const char* ContainsBytes;
    // Ends a table that is stored in the order of its primary key alone.
    const char* KeyedTable;
};

const ArchiveDialectWords& WordsOf(ArchiveDialect dialect);

// The dialect of a connection, from its driver (QSQLITE or QPSQL).
ArchiveDialect DialectOf(const QSqlDatabase& db);

// The schema version the database holds: 0 when it has no archive tables yet,
// -1 when it could not be read (error set).
int ReadSchemaVersion(QSqlDatabase& db, ArchiveError& error);

// Brings the database from its version to kArchiveSchemaVersion in one
// transaction (the creation is the migration from version 0). Refuses a newer
// version and changes nothing then.
ArchiveError MigrateArchive(QSqlDatabase& db, const std::string& fileName);

// Classifies a failed statement of db: locked, read-only, not a database,
// damaged, or a failed write.
ArchiveError ArchiveErrorOf(const QSqlDatabase& db, const class QSqlError& error,
                            const std::string& fileName);
