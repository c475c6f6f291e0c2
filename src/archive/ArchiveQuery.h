#pragma once
// What the archive window and the headless commands read: the device list and
// the records, filtered, sorted and paged in the database (indexed; never the
// whole table in memory). A page starts after the last row of the page before
// (the values of the sort columns and the id), so that every page costs the
// same however deep it lies. On the archive server every read is one
// transaction (ArchiveRead.h); the device list and the counts come from the
// server's per-device summary or the planner's estimate, never from counting
// every record, and the free text is searched through its trigram index.

#include <QSqlRecord>
#include <QString>
#include <QVariantList>
#include <chrono>
#include <cstdint>
#include <functional>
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
    // The site of the download that brought the record (the server only: the
    // local archive holds no sites, and nothing there matches a site).
    std::string Site;
    // The PC that archived the download that brought the record (on the
    // server: the PC that sent it).
    std::string PcName;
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
    kRecordSite,    // the server's: the site and PC of the download that brought it
    kRecordPcName,  // (empty in the local archive)
    kRecordFieldCount
};

struct ArchiveRecordRow;

// The records matching filter in order; a page when limit is given: the rows
// after the row after (in order) when it is given, or the rows past offset.
ArchiveSql RecordsSql(ArchiveDialect dialect, const ArchiveRecordFilter& filter,
                      const ArchiveRecordOrder& order, std::optional<int> limit = std::nullopt,
                      int offset = 0, const ArchiveRecordRow* after = nullptr);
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
    int64_t Taken = 0;         // date and time packed, as the archive sorts them
    std::string Site, PcName;  // the server's; empty in the local archive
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
// The page of at most limit records that follows the row after in order (the
// first page without it). A page shorter than limit is the last.
std::vector<ArchiveRecordRow> ArchiveRecordsAfter(Archive& archive,
                                                  const ArchiveRecordFilter& filter,
                                                  const ArchiveRecordOrder& order,
                                                  const ArchiveRecordRow* after, int limit,
                                                  ArchiveError& error);

// Every record matching filter, by device (serial), then date and time, page
// by page: each device's records are read on its own index (device, date,
// id), and page is given each page in turn (false from it stops). The pages
// are at most pageSize records. On the archive server, a time span of the
// whole fleet (no device named) comes in the order of date and time instead,
// on the date index.
using ArchiveRecordPageSink = std::function<bool(std::vector<ArchiveRecordRow>&& page)>;
void ForEachArchiveRecordPage(Archive& archive, const ArchiveRecordFilter& filter, int pageSize,
                              const ArchiveRecordPageSink& page, ArchiveError& error);

// How many records match filter, counted.
int64_t CountArchiveRecords(Archive& archive, const ArchiveRecordFilter& filter,
                            ArchiveError& error);

// How many records match filter as the window shows it: counted in the local
// archive; on the server the sum of the device summary when the filter names
// only devices (or nothing), else the planner's estimate (About).
struct ArchiveRecordTally {
    int64_t Records = -1;
    bool About = false;
};
ArchiveRecordTally TallyArchiveRecords(Archive& archive, const ArchiveRecordFilter& filter,
                                       ArchiveError& error);

// The sites that sent downloads to the server, in order; none in the local
// archive.
std::vector<std::string> ArchiveSites(Archive& archive, ArchiveError& error);

// A free text searched on the server: the text between any characters, with
// the pattern characters of LIKE (%, _ and the backslash) taken as they are.
QString ContainsPattern(const std::string& text);

// Unpacks a record's "taken" value.
void UnpackTaken(int64_t taken, TDate& date, TTime& time);
