#pragma once
// Retention on the archive server, for its owner or a login of brevalon_admin
// (senders and readers may not delete; the server refuses them). The records
// of a whole month before the day go by dropping that month's partition, the
// rest of the day's month row by row; the versions kept as conflicts of those
// records go with them, the device summary is brought down by what went, and
// the server's log keeps who deleted how many and when. The downloads they
// came from stay listed.

#include <cstdint>

#include "archive/Archive.h"
#include "archive/ArchiveServerConnection.h"
#include "archive/ArchiveStore.h"

struct FleetDeletion {
    ServerProblem Problem;  // nothing was deleted
    int64_t RecordsDeleted = 0;
    int MonthsDropped = 0;
};

// Deletes every record of the server taken before the day (that day is kept).
FleetDeletion DeleteFleetRecordsBefore(Archive& server, const TDate& before,
                                       const ArchiveOrigin& who);
