#pragma once
// The statements of every schema the program keeps, apart from the code that
// runs them (ArchiveMigration.h):
//
//   the local archive (SQLite; PostgreSQL words too, for a database made by
//     earlier versions of the program): devices, sources, records,
//     archive_log, update_history, source_records (see ArchiveSchema.h);
//   the local archive's sending tables (SQLite): archive_identity,
//     sent_sources, known_servers (see ArchiveServerSchema.h);
//   the archive server's layout (PostgreSQL, see below).
//
// The server's layout. What the server holds is decided by content, never by
// a local archive's row numbers: a device by its serial, a download by
// (device, SHA-256 of its content), a record by (device, date and time,
// counter). Every key of a large table begins with the device's id, so that
// the layout can be distributed by device unchanged; devices is small and can
// be copied whole to every node.
//   fleet_schema      one row: the layout's version
//   fleet_identity    one row: the server archive's id (a UUID made once)
//   devices           one row per serial (the device's latest values)
//   sources           one row per download or imported file, with the PC and
//                     site that sent it and when the server received it
//   records           one row per test (the first values the server received),
//                     partitioned by month of the test (one partition per
//                     month that holds tests, made by fleet_add_months);
//                     search_text is the free text as text, for its trigram
//                     index
//   record_conflicts  every other version of a record that a download brought
//                     (values that contradict the first), once per version,
//                     with the download, PC, site and time
//   device_summary    per device: records, first and last test, last
//                     download, conflicts; kept in the transaction of each
//                     send, so that the device list and counts read no records
//   update_history    programming runs sent by the PCs
//   archive_log       retention actions on the server

#include <QSqlDatabase>
#include <QStringList>
#include <string>
#include <vector>

#include "archive/ArchiveMigration.h"

// The local archive.
inline constexpr int kArchiveSchemaVersion = 3;
extern const SchemaSteps kLocalArchiveSchema;

// The local archive's sending tables.
inline constexpr int kArchiveSendSchemaVersion = 1;
extern const SchemaSteps kLocalSendSchema;

// The archive server's layout.
inline constexpr int kArchiveServerSchemaVersion = 1;
extern const SchemaSteps kServerSchema;

// What the server's layout must hold for this program to send to it and read
// from it: each table with its columns, and the indexes and functions.
struct ServerTableLayout {
    const char* Table;
    std::vector<const char*> Columns;
};
const std::vector<ServerTableLayout>& ServerTables();
const std::vector<const char*>& ServerIndexes();
const std::vector<const char*>& ServerFunctions();  // as to_regprocedure names them
