#pragma once
// What the archive window and the headless commands read: the device list and
// the records, filtered, sorted and paged in the database (indexed; never the
// whole table in memory). RecordsSql gives the statement and its bound values
// for a lazily fetched Qt SQL model; ArchiveRecords reads one page of it.

#include <QSqlRecord>
#include <QString>
#include <QVariantList>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveRecordValues.h"
#include "core/TestRecord.h"
#include "results/CalibrationStatus.h"

struct ArchiveDeviceRow {
    int64_t Id = 0;
    std::string Model, Serial, SWVer;
    TDate Cal;
    int32_t CalCycle = 0;
    CalibrationStatus Calibration;            // seen on the day the list was asked for
    std::optional<int64_t> LastDownloadAtMs;  // the newest download (not import)
    int64_t Records = 0;
    bool Hidden = false;
};

// The devices by serial, with their calibration status on today. Hidden
// devices only when asked for.
std::vector<ArchiveDeviceRow> ArchiveDevices(Archive& archive, std::chrono::year_month_day today,
                                             bool includeHidden, ArchiveError& error);

struct ArchiveRecordFilter {
    std::vector<int64_t> DeviceIds;  // none: every device that is not hidden
    std::optional<TDate> From, To;   // test dates, both days included
    // The results wanted (alcohol, trace, none); empty: every result.
    std::vector<TestResult> Results;
    std::optional<ArchiveTestMode> Mode;
    std::optional<ArchiveUnit> Unit;
    std::string Text;  // bytes the record's free text holds
};

enum class ArchiveRecordColumn : uint8_t { Taken, Counter, Reading, Device, Mode, Result };

struct ArchiveRecordOrder {
    ArchiveRecordColumn Column = ArchiveRecordColumn::Taken;
    bool Descending = false;
};

// A statement with its values in binding order.
struct ArchiveSql {
    QString Sql;
    QVariantList Values;
};

// The columns of a record row, in the order RecordsSql selects them.
enum ArchiveRecordField : int {
    kRecordId,
    kRecordSerial,
    kRecordModel,
    kRecordCounter,
    kRecordTaken,
    kRecordShownMode,
    kRecordShownResult,
    kRecordShownDate,
    kRecordShownTime,
    kRecordReading,
    kRecordAlcohol,
    kRecordTestMode,
    kRecordUnit,
    kRecordFreeText,
    kRecordModeByte,
    kRecordSourceKind,
    kRecordArchivedAt,
    kRecordFileName,
    kRecordFieldCount
};

// The records matching filter in order; a page when limit is given.
ArchiveSql RecordsSql(ArchiveDialect dialect, const ArchiveRecordFilter& filter,
                      const ArchiveRecordOrder& order, std::optional<int> limit = std::nullopt,
                      int offset = 0);
// How many records match filter.
ArchiveSql RecordCountSql(ArchiveDialect dialect, const ArchiveRecordFilter& filter);

struct ArchiveRecordRow {
    int64_t Id = 0;
    std::string Serial, Model;
    int Counter = 0;
    TDate Date;
    TTime Time;
    std::string ShownMode, ShownResult, ShownDate, ShownTime;
    std::optional<int> Reading, ModeByte;
    std::optional<bool> Alcohol;
    std::optional<ArchiveTestMode> Mode;
    std::optional<ArchiveUnit> Unit;
    std::optional<std::string> FreeText;
    bool Imported = false;  // read from a results file, not downloaded
    int64_t ArchivedAtMs = 0;
    std::optional<std::string> FileName;
};

// One row of a records query (the columns of ArchiveRecordField), as kept.
ArchiveRecordRow ArchiveRecordRowOf(const QSqlRecord& record);

// The result of an archived record. A downloaded record keeps its mode byte and
// raw reading, and ResultOf decides from them; a record imported from a results
// file holds only what was shown, so it is alcohol or none. Nothing when the
// archive holds neither (the shown result was not understood).
std::optional<TestResult> ArchivedResult(const std::optional<int>& modeByte,
                                         const std::optional<int>& reading,
                                         const std::optional<bool>& alcohol);
std::optional<TestResult> ArchivedResult(const ArchiveRecordRow& row);

std::vector<ArchiveRecordRow> ArchiveRecords(Archive& archive, const ArchiveRecordFilter& filter,
                                             const ArchiveRecordOrder& order, int offset, int limit,
                                             ArchiveError& error);
int64_t CountArchiveRecords(Archive& archive, const ArchiveRecordFilter& filter,
                            ArchiveError& error);

// Unpacks a record's "taken" value.
void UnpackTaken(int64_t taken, TDate& date, TTime& time);
