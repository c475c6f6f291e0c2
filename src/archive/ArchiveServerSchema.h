#pragma once
// Getting ready to send: the local archive's sending tables, and the archive
// server's layout (ArchiveSchemaSteps.h), checked before anything is sent to
// it or read from it.
//
//   local archive (SQLite):
//     archive_identity  one row: this archive's id (a UUID made once)
//     sent_sources      (server_id, source_id): a download or file of this
//                       archive the server with that id has committed
//     known_servers     (address, server_id): the id of the server last
//                       reached at an address (host:port/database)
//
// A source without a row in sent_sources for the server is unsent. Whether
// the server holds it already is the server's to say, by its content.

#include <QSqlDatabase>
#include <string>
#include <vector>

#include "archive/ArchiveSchemaSteps.h"
#include "archive/ArchiveServerConnection.h"

// Creates or migrates the sending tables of the local archive; *archiveId gets
// the archive's id. Failure: LocalArchive with the database's words.
ServerProblem PrepareLocalSendTables(QSqlDatabase& local, std::string* archiveId);

// Makes the server's layout (its first use, by a login that may) or brings it
// to this program's version, then checks it: a layout that is newer, of an
// earlier form, not made, or lacking a table, column, index or function is
// refused with what is wrong, and nothing is written into it. *serverId gets
// the server archive's id.
ServerProblem PrepareServer(QSqlDatabase& server, std::string* serverId);

// What the server's layout lacks, one entry per table, column, index or
// function ("records.reading", "index records_taken"); empty when complete.
// Throws ServerStatementFailed when the catalogue cannot be read.
std::vector<std::string> MissingServerParts(QSqlDatabase& server);
