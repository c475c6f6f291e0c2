#pragma once
// Adding the records of one source to the local archive, many rows per
// statement: a statement binds two values for a whole batch (the batch's
// numbers as decimal text at fixed places, and all its byte fields one after
// another in one byte string; the statement cuts both up again), so that storing a full
// record memory does not pay the driver's cost of binding every value apart.
// The values stored are the same, and of the same type, as one row at a time.

#include <QSqlDatabase>
#include <QSqlError>
#include <cstdint>
#include <vector>

#include "archive/ArchiveRecordValues.h"

// Rows per statement.
inline constexpr int kArchiveRecordsPerInsert = 2048;

struct ArchiveRecordInsertResult {
    QSqlError Error;  // valid when a statement failed (the caller rolls back)
    int NewRecords = 0;
    int Duplicates = 0;  // already archived, or twice in these records
};

// Inserts the records inside the caller's transaction; records the archive
// holds already (same device, date and time, counter) are left as they are.
// Every record, new or not, is written as held by sourceId at its SourceRow
// (source_records), so the source's rows are known exactly.
ArchiveRecordInsertResult InsertArchiveRecords(QSqlDatabase& db, int64_t deviceId, int64_t sourceId,
                                               const std::vector<ArchiveRecordValues>& records,
                                               int perStatement = kArchiveRecordsPerInsert);
