#pragma once
// The tables that sending to the archive server adds, beside the archive's own
// tables (which the server holds too, created and migrated the same way), with
// a version of their own in archive_sync_schema:
//
//   local archive (SQLite):
//     archive_identity  one row: this archive's id (a UUID made once), which
//                       names its downloads on a server
//     sent_sources      (server_id, source_id): a download or file of this
//                       archive the server with that id has committed
//     known_servers     (address, server_id): the id of the server last
//                       reached at an address (host:port/database)
//   server (PostgreSQL):
//     server_identity   one row: the server archive's id (a UUID made once)
//     received_sources  (origin_archive, origin_source) unique: every download
//                       a local archive has sent, and the server's row for it
//
// A source without a row in sent_sources for the server is unsent.

#include <QSqlDatabase>
#include <QSqlError>
#include <string>

#include "archive/ArchiveServerConnection.h"

// The version of these tables this program writes; a newer one is refused.
inline constexpr int kArchiveServerSchemaVersion = 1;

// Creates or migrates the sending tables of the local archive; *archiveId gets
// the archive's id. Failure: LocalArchive with the database's words.
ServerProblem PrepareLocalSendTables(QSqlDatabase& local, std::string* archiveId);

// Creates or migrates the receiving tables of the server (whose archive tables
// exist already), under an advisory lock so that PCs starting together take
// turns; *serverId gets the server archive's id.
ServerProblem PrepareServerReceiveTables(QSqlDatabase& server, std::string* serverId);

// The same advisory lock around the archive's own migration on the server (an
// error of type NoError when it was taken).
QSqlError LockServerSchema(QSqlDatabase& server);
void UnlockServerSchema(QSqlDatabase& server);
