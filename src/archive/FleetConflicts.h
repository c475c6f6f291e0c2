#pragma once
// The conflicts the archive server holds: every version of a record that
// arrived with other values than the server held first (both are kept), for
// the archive window's list and badge and for verify.

#include <QSqlQuery>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveSend.h"

// A conflict from a row whose columns from first on are: taken, counter, then
// the later version (shown result, reading, PC, site, received), then the
// first one (the same five).
ServerConflict ConflictOfRow(const QSqlQuery& row, int first, std::string serial);

// The newest conflicts first, at most limit; of one device when serial is
// given. server is an archive on the server (OpenServerArchive).
std::vector<ServerConflict> FleetConflicts(Archive& server,
                                           const std::optional<std::string>& serial, int limit,
                                           ServerProblem& problem);

// How many conflicts each device has, by serial (from the device summary).
std::vector<std::pair<std::string, int64_t>> FleetConflictCounts(Archive& server,
                                                                 ServerProblem& problem);
