/*
 * Builds and runs the archive's reads on the local SQLite archive and on the PostgreSQL server
 * alike: devices, pages of records, counts, estimates and sites. WhereOf turns a filter into a
 * condition with '?' marks and their values in the same order. RecordsSql adds the columns, joins
 * and order, and pages either by OFFSET or by keyset, where AfterOf gives the condition for the
 * rows after a given row. Reads run inside RunArchiveRead, and each record row becomes an
 * ArchiveRecordRow through ArchiveRecordRowOf. ArchiveRecordsAfter and ForEachArchiveRecordPage
 * page on by passing the last row of one page as the after row of the next.
 */
#include "archive/ArchiveQuery.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <iterator>

#include "archive/ArchiveRead.h"
#include "archive/ArchiveStore.h"

namespace {

// Stored strings are kept and compared as bytes. The size is passed explicitly, so bytes after a
// zero byte are kept too.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string StdBytes(const QVariant& v) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// A NULL column gives nothing rather than 0, so a missing reading stays apart from a reading of 0.
std::optional<int> MaybeInt(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    return v.toInt();
}

// The conditions of filter with their values.
ArchiveSql WhereOf(ArchiveDialect dialect, const ArchiveRecordFilter& f) {
    // Each term appends its values to Values in the order of its '?' marks, so Sql and Values must
    // grow together. The device term is always added, so the result is never empty and "WHERE " +
    // Sql is always a whole condition.
    QStringList terms;
    ArchiveSql out;
    if (f.DeviceIds.empty()) {
        // No chosen devices means every device that is not hidden; a list of ids is taken as it
        // stands, hidden devices included.
        terms << "r.device_id IN (SELECT id FROM devices WHERE hidden = 0)";
    } else {
        QStringList marks;
        for (int64_t id : f.DeviceIds) {
            marks << "?";
            out.Values << QVariant(static_cast<qlonglong>(id));
        }
        terms << "r.device_id IN (" + marks.join(", ") + ")";
    }
    if (f.From) {
        terms << "r.taken >= ?";
        // From and To compare the packed taken value with bounds made from a day, inclusive at
        // both ends (>= and <=).
        out.Values << QVariant(
            static_cast<qlonglong>(TakenDayStart(f.From->Year, f.From->Month, f.From->Day)));
    }
    if (f.To) {
        terms << "r.taken <= ?";
        out.Values << QVariant(
            static_cast<qlonglong>(TakenDayEnd(f.To->Year, f.To->Month, f.To->Day)));
    }
    if (!f.Results.empty()) {
        // ArchivedResult in the stored columns: the alcohol column holds what was
        // shown, which is exactly ResultOf's alcohol for a downloaded record; a
        // raw reading above zero that is not shown as alcohol is a trace; an
        // imported record has no raw reading and so no trace.
        QStringList marks;
        for (TestResult r : f.Results) {
            marks << "?";
            out.Values << QVariant(static_cast<int>(r));
        }
        // The result numbers are written into the text, while the chosen results are bound. A
        // record whose alcohol is NULL and whose reading is not above zero gets NULL from the
        // CASE. No IN list matches NULL, so such a record never passes a result filter.
        terms << QStringLiteral(
                     "(CASE WHEN r.alcohol <> 0 THEN %1 WHEN r.reading > 0 THEN %2"
                     " WHEN r.alcohol = 0 THEN %3 END) IN (%4)")
                     .arg(static_cast<int>(TestResult::Alcohol))
                     .arg(static_cast<int>(TestResult::Trace))
                     .arg(static_cast<int>(TestResult::None))
                     .arg(marks.join(", "));
    }
    if (f.Mode) {
        terms << "r.test_mode = ?";
        out.Values << QVariant(static_cast<int>(*f.Mode));
    }
    if (f.Unit) {
        terms << "r.unit = ?";
        out.Values << QVariant(static_cast<int>(*f.Unit));
    }
    if (!f.Text.empty()) {
        if (dialect == ArchiveDialect::Postgres) {
            // The text column beside the bytes, through its trigram index.
            terms << "r.search_text ILIKE ?";
            out.Values << QVariant(ContainsPattern(f.Text));
        } else {
            // SQLite: the dialect's byte-containment template with the column filled in, searched
            // with the text's raw bytes.
            terms << QString(WordsOf(dialect).ContainsBytes).arg("r.free_text");
            out.Values << QVariant(Bytes(f.Text));
        }
    }
    if (!f.Site.empty()) {
        if (dialect == ArchiveDialect::Postgres) {
            // Asked of each record's source as the records are walked in the
            // order of an index (OFFSET 0 keeps the planner from turning it
            // into a join that reads every record of the site to sort them).
            terms << "EXISTS (SELECT 1 FROM sources site_of WHERE site_of.device_id ="
                     " r.device_id AND site_of.id = r.source_id AND site_of.site = ? OFFSET 0)";
            out.Values << QVariant(QString::fromStdString(f.Site));
        } else {
            // Local records carry no site, so asking for a site matches no record.
            terms << "0 = 1";
        }
    }
    if (!f.PcName.empty()) {
        // The PC that archived the download (on the server: that sent it).
        terms << QStringLiteral(
                     "EXISTS (SELECT 1 FROM sources pc_of WHERE pc_of.device_id ="
                     " r.device_id AND pc_of.id = r.source_id AND pc_of.pc_name = ?%1)")
                     .arg(dialect == ArchiveDialect::Postgres ? " OFFSET 0" : "");
        out.Values << QVariant(QString::fromStdString(f.PcName));
    }
    out.Sql = terms.join(" AND ");
    return out;
}

// A column a page is ordered by; a nullable one holds NULLs, which each
// database sorts where it sorts them by itself.
struct SortKey {
    // Only the first key of an order is ever marked nullable, which AfterOf relies on.
    QString Column;
    bool Nullable = false;
};

// Every order ends in r.id, which is unique, so no two rows tie and a page that starts after a
// given row neither skips nor repeats rows. By device the serial comes first, then the date, which
// is the order a device's own records are walked in on the server.
std::vector<SortKey> SortKeysOf(const ArchiveRecordOrder& order) {
    switch (order.Column) {
        case ArchiveRecordColumn::Counter:
            return {{"r.counter"}, {"r.id"}};
        case ArchiveRecordColumn::Reading:
            return {{"r.reading", true}, {"r.id"}};
        case ArchiveRecordColumn::Device:
            return {{"d.serial"}, {"r.taken"}, {"r.id"}};
        case ArchiveRecordColumn::Mode:
            return {{"r.shown_mode"}, {"r.id"}};
        case ArchiveRecordColumn::Result:
            return {{"r.shown_result"}, {"r.id"}};
        case ArchiveRecordColumn::Taken:
            break;
    }
    return {{"r.taken"}, {"r.id"}};
}

// The values of the sort keys in a row, in their order.
QVariantList SortValuesOf(const ArchiveRecordOrder& order, const ArchiveRecordRow& row) {
    // Gives one value per key of SortKeysOf, in the same order and of the same kind, because
    // AfterOf binds them against those columns. Byte columns get bytes, and a missing reading gets
    // NULL.
    const QVariant id(static_cast<qlonglong>(row.Id));
    switch (order.Column) {
        case ArchiveRecordColumn::Counter:
            return {QVariant(row.Counter), id};
        case ArchiveRecordColumn::Reading:
            return {row.Reading ? QVariant(*row.Reading) : QVariant(), id};
        case ArchiveRecordColumn::Device:
            // Taken is the raw packed value, not the unpacked date, so it compares as the column
            // does.
            return {QVariant(Bytes(row.Serial)), QVariant(static_cast<qlonglong>(row.Taken)), id};
        case ArchiveRecordColumn::Mode:
            return {QVariant(Bytes(row.ShownMode)), id};
        case ArchiveRecordColumn::Result:
            return {QVariant(Bytes(row.ShownResult)), id};
        case ArchiveRecordColumn::Taken:
            break;
    }
    return {QVariant(static_cast<qlonglong>(row.Taken)), id};
}

QString OrderOf(const ArchiveRecordOrder& order) {
    // One direction for every key, because AfterOf's single row comparison can only follow an
    // order whose keys all run the same way.
    const QString dir = order.Descending ? " DESC" : " ASC";
    QStringList columns;
    for (const SortKey& k : SortKeysOf(order)) columns << k.Column + dir;
    return " ORDER BY " + columns.join(", ");
}

// The rows that come after the row whose sort values are given, in order, as
// conditions that each an index on the sort columns serves, in the order of
// the rows they hold: a comparison of the key columns as one row value. Only
// the first key may hold NULLs, which SQLite sorts below every value and
// PostgreSQL above; a row value with a NULL in it compares to nothing, so the
// NULLs are a part of their own.
std::vector<ArchiveSql> AfterOf(ArchiveDialect dialect, const ArchiveRecordOrder& order,
                                const QVariantList& values) {
    // Keys and values pair up by position, and the last key is always r.id. The returned parts are
    // alternatives: callers either OR them together or run each as its own subquery.
    const std::vector<SortKey> keys = SortKeysOf(order);
    const QString op = order.Descending ? "<" : ">";
    QStringList columns, marks;
    for (const SortKey& k : keys) {
        columns << k.Column;
        marks << "?";
    }
    const ArchiveSql rows{"(" + columns.join(", ") + ") " + op + " (" + marks.join(", ") + ")",
                          values};
    if (!keys.front().Nullable) return {rows};
    // Where the first key's NULLs stand in the walk: SQLite sorts them smallest and PostgreSQL
    // largest. So nullsComeFirst is true for SQLite ascending and for PostgreSQL descending.
    const bool nullsSmallest = dialect == ArchiveDialect::Sqlite;
    const bool nullsComeFirst = nullsSmallest != order.Descending;
    const QString first = keys.front().Column;
    const QString id = keys.back().Column;  // never NULL
    const ArchiveSql valued{first + " IS NOT NULL", {}};
    const ArchiveSql nulls{first + " IS NULL", {}};
    // After a NULL, the later NULLs (by id) remain, plus every valued row when valued rows come
    // after the NULLs. SQLite ascending after reading NULL, id 7 gives "r.reading IS NULL AND r.id
    // > ?" (bound to 7), or "r.reading IS NOT NULL".
    if (values.front().isNull()) {
        const ArchiveSql laterNulls{"(" + first + " IS NULL AND " + id + " " + op + " ?)",
                                    {values.back()}};
        if (nullsComeFirst) return {laterNulls, valued};
        return {laterNulls};
    }
    // After a valued row, the row comparison covers the valued rows still to come, and when NULLs
    // come last they are all still ahead. PostgreSQL ascending after reading 40, id 7 gives
    // "(r.reading, r.id) > (40, 7)", or "r.reading IS NULL".
    if (nullsComeFirst) return {rows};
    return {rows, nulls};
}

CalibrationStatus StatusOf(const TDate& cal, int32_t cycle, std::chrono::year_month_day today) {
    return CalibrationStatusOf(cal, cycle, today);
}

}  // namespace

// Taken packs the second in bits 0–7, minute 8–15, hour 16–23, day 24–31, month 32–39 and year
// 40–55. Hour 14, minute 30, second 15 fill the low bits as 14 << 16 | 30 << 8 | 15 = 925199. With
// the year highest, ordering by the number orders by date and time.
void UnpackTaken(int64_t taken, TDate& date, TTime& time) {
    time.Second = static_cast<uint8_t>(taken & 0xFF);
    time.Mintue = static_cast<uint8_t>((taken >> 8) & 0xFF);
    time.Hour = static_cast<uint8_t>((taken >> 16) & 0xFF);
    date.Day = static_cast<uint8_t>((taken >> 24) & 0xFF);
    date.Month = static_cast<uint8_t>((taken >> 32) & 0xFF);
    date.Year = static_cast<int32_t>((taken >> 40) & 0xFFFF);
}

std::vector<ArchiveDeviceRow> ArchiveDevices(Archive& archive, std::chrono::year_month_day today,
                                             bool includeHidden, ArchiveError& error) {
    // The local archive takes the last download from the newest download source's archived_at and
    // counts the records. The server reads both from device_summary, where a device without a
    // summary row counts 0 records and has no last download.
    std::vector<ArchiveDeviceRow> rows;
    // The server keeps each device's records and last download in its
    // summary; the local archive counts them.
    const bool server = archive.Dialect() == ArchiveDialect::Postgres;
    const QString statement =
        server ? QStringLiteral(
                     "SELECT d.id, d.model, d.serial, d.sw_version, d.cal_year, d.cal_month,"
                     " d.cal_day, d.cal_cycle, d.hidden, ds.last_download_at,"
                     " COALESCE(ds.records, 0)"
                     " FROM devices d LEFT JOIN device_summary ds ON ds.device_id = d.id"
                     " WHERE d.hidden = 0 OR ? = 1 ORDER BY d.serial")
               : QStringLiteral(
                     "SELECT d.id, d.model, d.serial, d.sw_version, d.cal_year, d.cal_month,"
                     " d.cal_day, d.cal_cycle, d.hidden,"
                     " (SELECT max(s.archived_at) FROM sources s"
                     " WHERE s.device_id = d.id AND s.kind = ?),"
                     " (SELECT count(*) FROM records r WHERE r.device_id = d.id)"
                     " FROM devices d WHERE d.hidden = 0 OR ? = 1 ORDER BY d.serial");
    QVariantList values;
    // Bound in the order of the marks: the source kind (local only), then includeHidden. "d.hidden
    // = 0 OR ? = 1" lets every device through when it is 1.
    if (!server) values << static_cast<int>(ArchiveSourceKind::Download);
    values << (includeHidden ? 1 : 0);
    error = RunArchiveRead(archive, [&] {
        QSqlQuery q(archive.Db());
        ExecRead(archive, q, statement, values);
        while (q.next()) {
            ArchiveDeviceRow d;
            d.Id = q.value(0).toLongLong();
            d.Model = StdBytes(q.value(1));
            d.Serial = StdBytes(q.value(2));
            d.SWVer = StdBytes(q.value(3));
            d.Cal = TDate{q.value(4).toInt(), static_cast<uint8_t>(q.value(5).toInt()),
                          static_cast<uint8_t>(q.value(6).toInt())};
            d.CalCycle = q.value(7).toInt();
            d.Hidden = q.value(8).toInt() != 0;
            // NULL means no download yet; LastDownloadAtMs then keeps its default.
            if (!q.value(9).isNull()) d.LastDownloadAtMs = q.value(9).toLongLong();
            d.Records = q.value(10).toLongLong();
            // Calibration is judged against the day the caller passes, not against the clock.
            d.Calibration = StatusOf(d.Cal, d.CalCycle, today);
            rows.push_back(std::move(d));
        }
    });
    // A failed read returns no rows rather than a part of them.
    if (error.Failed()) rows.clear();
    return rows;
}

ArchiveSql RecordsSql(ArchiveDialect dialect, const ArchiveRecordFilter& filter,
                      const ArchiveRecordOrder& order, std::optional<int> limit, int offset,
                      const ArchiveRecordRow* after) {
    const ArchiveSql where = WhereOf(dialect, filter);
    // The site and PC of the download are the server's.
    const QString columns =
        "SELECT r.id, d.serial, d.model, r.counter, r.taken, r.shown_mode, r.shown_result,"
        " r.shown_date, r.shown_time, r.reading, r.alcohol, r.test_mode, r.unit, r.free_text,"
        " r.mode_byte, s.kind, s.archived_at, s.file_name, " +
        (dialect == ArchiveDialect::Postgres ? QStringLiteral("s.site, s.pc_name")
                                             : QStringLiteral("NULL, NULL"));
    // ArchiveRecordRowOf reads the select list above by position through the kRecord constants, so
    // the two must agree. SQLite gets NULL for site and PC, so both dialects give rows of the same
    // shape.
    const QString joins =
        " JOIN devices d ON d.id = r.device_id"
        " JOIN sources s ON s.device_id = r.device_id AND s.id = r.source_id";
    ArchiveSql out;
    // Keyset paging needs a limit and either an after row or the first page. A limit with an
    // offset and no after row falls back to OFFSET. Ordering by device always joins first.
    const bool keyset = limit && (after || offset == 0);
    if (!keyset || order.Column == ArchiveRecordColumn::Device) {
        // Everything at once, a page past an offset, or by the device's serial
        // (a column of devices): the records joined first.
        out.Values = where.Values;
        QString conditions = where.Sql;
        // The parts of AfterOf are ORed together and ANDed to the filter. Their values follow the
        // filter's, then come the limit and any offset, in the order of the marks.
        if (after && limit) {
            QStringList any;
            for (const ArchiveSql& part : AfterOf(dialect, order, SortValuesOf(order, *after))) {
                any << part.Sql;
                out.Values << part.Values;
            }
            conditions += " AND (" + any.join(" OR ") + ")";
        }
        out.Sql = columns + " FROM records r" + joins + " WHERE " + conditions + OrderOf(order);
        if (limit) {
            out.Sql += " LIMIT ?";
            out.Values << QVariant(*limit);
            // OFFSET is used only without an after row, because the after condition already places
            // the page.
            if (!after && offset > 0) {
                out.Sql += " OFFSET ?";
                out.Values << QVariant(offset);
            }
        }
        return out;
    }
    // A page: the records of each part are found on the index of the sort
    // columns alone, and only the page's rows are joined to their device and
    // source (joined first, the server's planner reads every record to sort
    // them).
    std::vector<ArchiveSql> parts{ArchiveSql{}};
    // The first page has one part with no condition; a later page has the one or two parts of
    // AfterOf.
    if (after) parts = AfterOf(dialect, order, SortValuesOf(order, *after));
    QStringList selects;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ArchiveSql& part = parts[i];
        // Each part is sorted and cut to limit rows, since no page needs more from any one part.
        // With limit 50 and two parts, the union holds at most 100 rows, and the outer ORDER BY
        // and LIMIT keep the first 50.
        selects << QStringLiteral(
                       "SELECT * FROM (SELECT r.id, r.device_id, r.source_id, r.counter, r.taken,"
                       " r.shown_mode, r.shown_result, r.shown_date, r.shown_time, r.reading,"
                       " r.alcohol, r.test_mode, r.unit, r.free_text, r.mode_byte"
                       " FROM records r WHERE %1%2 LIMIT ?) AS part%3")
                       .arg(where.Sql + (part.Sql.isEmpty() ? QString() : " AND " + part.Sql),
                            OrderOf(order))
                       .arg(i);
        // The filter's values are bound again for each part, since the filter's text appears in
        // each subquery.
        out.Values << where.Values << part.Values << QVariant(*limit);
    }
    if (dialect == ArchiveDialect::Postgres)
        // Kept apart, or the server's planner may join the devices to every
        // row of the page by reading them all each time.
        out.Sql = "WITH page AS MATERIALIZED (" + selects.join(" UNION ALL ") + ") " + columns +
                  " FROM page r" + joins + OrderOf(order) + " LIMIT ?";
    else
        out.Sql = columns + " FROM (" + selects.join(" UNION ALL ") + ") r" + joins +
                  OrderOf(order) + " LIMIT ?";
    out.Values << QVariant(*limit);
    return out;
}

// Counts with the filter alone, without joins or order, over the same rows the pages walk.
ArchiveSql RecordCountSql(ArchiveDialect dialect, const ArchiveRecordFilter& filter) {
    ArchiveSql out = WhereOf(dialect, filter);
    out.Sql = "SELECT count(*) FROM records r WHERE " + out.Sql;
    return out;
}

ArchiveRecordRow ArchiveRecordRowOf(const QSqlRecord& rec) {
    ArchiveRecordRow r;
    r.Id = rec.value(kRecordId).toLongLong();
    r.Serial = StdBytes(rec.value(kRecordSerial));
    r.Model = StdBytes(rec.value(kRecordModel));
    r.Counter = rec.value(kRecordCounter).toInt();
    UnpackTaken(rec.value(kRecordTaken).toLongLong(), r.Date, r.Time);
    r.ShownMode = StdBytes(rec.value(kRecordShownMode));
    r.ShownResult = StdBytes(rec.value(kRecordShownResult));
    r.ShownDate = StdBytes(rec.value(kRecordShownDate));
    r.ShownTime = StdBytes(rec.value(kRecordShownTime));
    r.Reading = MaybeInt(rec.value(kRecordReading));
    // Alcohol, Mode and Unit stay unset when their column is NULL.
    if (const auto a = MaybeInt(rec.value(kRecordAlcohol))) r.Alcohol = *a != 0;
    if (const auto m = MaybeInt(rec.value(kRecordTestMode)))
        r.Mode = static_cast<ArchiveTestMode>(*m);
    if (const auto u = MaybeInt(rec.value(kRecordUnit))) r.Unit = static_cast<ArchiveUnit>(*u);
    if (!rec.value(kRecordFreeText).isNull()) r.FreeText = StdBytes(rec.value(kRecordFreeText));
    r.ModeByte = MaybeInt(rec.value(kRecordModeByte));
    // Whether a record was imported is told by the kind of its source.
    r.Imported =
        rec.value(kRecordSourceKind).toInt() == static_cast<int>(ArchiveSourceKind::ImportedFile);
    r.ArchivedAtMs = rec.value(kRecordArchivedAt).toLongLong();
    if (!rec.value(kRecordFileName).isNull()) r.FileName = StdBytes(rec.value(kRecordFileName));
    // Kept raw beside the unpacked Date and Time, because SortValuesOf needs it when this row
    // becomes the after row of a next page.
    r.Taken = rec.value(kRecordTaken).toLongLong();
    // Site and PC are text columns read as strings; on SQLite they are NULL and come out empty.
    r.Site = rec.value(kRecordSite).toString().toStdString();
    r.PcName = rec.value(kRecordPcName).toString().toStdString();
    return r;
}

std::optional<TestResult> ArchivedResult(const std::optional<int>& modeByte,
                                         const std::optional<int>& reading,
                                         const std::optional<bool>& alcohol) {
    // A record with its mode byte and raw reading is judged as a downloaded record. Bits 0–1 give
    // the test type, 2–3 the result kind and 4–7 the unit code, so mode byte 0x26 gives type 2,
    // kind 1 and unit 2.
    if (modeByte && reading) {
        TestRecord record;
        record.TestType = static_cast<unsigned>(*modeByte) & 0x03;
        record.ResultKind = (static_cast<unsigned>(*modeByte) >> 2) & 0x03;
        record.UnitCode = (static_cast<unsigned>(*modeByte) >> 4) & 0x0F;
        record.Reading = *reading;
        return ResultOf(record);
    }
    // Without them, only the shown alcohol decides; with neither, the result is not known.
    if (alcohol) return ResultOfShown(*alcohol);
    return std::nullopt;
}

std::optional<TestResult> ArchivedResult(const ArchiveRecordRow& row) {
    return ArchivedResult(row.ModeByte, row.Reading, row.Alcohol);
}

namespace {

std::vector<ArchiveRecordRow> ReadRecords(Archive& archive, const ArchiveSql& sql,
                                          ArchiveError& error) {
    std::vector<ArchiveRecordRow> rows;
    error = RunArchiveRead(archive, [&] {
        QSqlQuery q(archive.Db());
        ExecRead(archive, q, sql.Sql, sql.Values);
        while (q.next()) rows.push_back(ArchiveRecordRowOf(q.record()));
    });
    if (error.Failed()) rows.clear();
    return rows;
}

int64_t ReadNumber(Archive& archive, const ArchiveSql& sql, ArchiveError& error) {
    // -1 stands for a failed read.
    int64_t number = -1;
    error = RunArchiveRead(archive, [&] {
        QSqlQuery q(archive.Db());
        ExecRead(archive, q, sql.Sql, sql.Values);
        if (!q.next()) ReadFailed(archive, q);
        number = q.value(0).toLongLong();
    });
    return error.Failed() ? -1 : number;
}

// The filter holds nothing but a choice of devices.
bool OnlyDevices(const ArchiveRecordFilter& f) {
    // Only with such a filter does the server's per-device summary give the exact count.
    return !f.From && !f.To && f.Results.empty() && !f.Mode && !f.Unit && f.Text.empty() &&
           f.Site.empty() && f.PcName.empty();
}

// The statement with its values written into it, for EXPLAIN, which takes no
// bound values; the driver writes each value as a literal of its type.
QString WithValuesWritten(const QSqlDatabase& db, const ArchiveSql& sql) {
    // Each '?' takes the next value in order, written as a literal by the driver; marks beyond the
    // values are left as they are.
    QString out;
    qsizetype next = 0;
    for (const QChar c : sql.Sql) {
        if (c != QLatin1Char('?') || next >= sql.Values.size()) {
            out += c;
            continue;
        }
        const QVariant& v = sql.Values[next++];
        QSqlField field(QString(), v.metaType());
        field.setValue(v);
        out += db.driver()->formatValue(field);
    }
    return out;
}

// The planner's estimate of the rows of the statement.
int64_t EstimatedRows(Archive& archive, const ArchiveSql& rows, ArchiveError& error) {
    // Called only for the server. PostgreSQL's EXPLAIN (FORMAT JSON) gives an array whose first
    // plan holds "Plan Rows", read as a double and truncated.
    int64_t estimate = -1;
    error = RunArchiveRead(archive, [&] {
        QSqlQuery q(archive.Db());
        q.setForwardOnly(true);
        if (!q.exec("EXPLAIN (FORMAT JSON) " + WithValuesWritten(archive.Db(), rows)) || !q.next())
            ReadFailed(archive, q);
        const QJsonDocument plan = QJsonDocument::fromJson(q.value(0).toString().toUtf8());
        estimate = static_cast<int64_t>(
            plan.array().at(0).toObject().value("Plan").toObject().value("Plan Rows").toDouble());
    });
    return error.Failed() ? -1 : estimate;
}

}  // namespace

std::vector<ArchiveRecordRow> ArchiveRecords(Archive& archive, const ArchiveRecordFilter& filter,
                                             const ArchiveRecordOrder& order, int offset, int limit,
                                             ArchiveError& error) {
    // With offset 0 this takes the first-page keyset path; any other offset goes through OFFSET.
    return ReadRecords(archive, RecordsSql(archive.Dialect(), filter, order, limit, offset), error);
}

namespace {

// The devices of filter in serial order (reversed when descending).
std::vector<ArchiveDeviceRow> DevicesOf(Archive& archive, const ArchiveRecordFilter& filter,
                                        bool descending, ArchiveError& error) {
    // No calibration is needed here, so an empty day is passed. Hidden devices are read only when
    // devices are chosen, so a chosen hidden device is kept, and the list is then cut to the
    // chosen ones.
    std::vector<ArchiveDeviceRow> devices =
        ArchiveDevices(archive, std::chrono::year_month_day{}, !filter.DeviceIds.empty(), error);
    if (!filter.DeviceIds.empty())
        std::erase_if(devices, [&](const ArchiveDeviceRow& d) {
            return std::find(filter.DeviceIds.begin(), filter.DeviceIds.end(), d.Id) ==
                   filter.DeviceIds.end();
        });
    if (descending) std::reverse(devices.begin(), devices.end());
    return devices;
}

// A page by device on the server: device after device in serial order, each
// device's records on its own index (device, date, id). The server would sort
// every record by serial for each page otherwise.
std::vector<ArchiveRecordRow> ServerPageByDevice(Archive& archive,
                                                 const ArchiveRecordFilter& filter,
                                                 const ArchiveRecordOrder& order,
                                                 const ArchiveRecordRow* after, int limit,
                                                 ArchiveError& error) {
    std::vector<ArchiveRecordRow> page;
    const std::vector<ArchiveDeviceRow> devices =
        DevicesOf(archive, filter, order.Descending, error);
    if (error.Failed()) return {};
    const ArchiveRecordOrder byDate{ArchiveRecordColumn::Taken, order.Descending};
    for (const ArchiveDeviceRow& d : devices) {
        // Devices before the after row's device in the walk are finished. The after row's own
        // device goes on after that row, and later devices start from their beginning.
        if (after && (order.Descending ? d.Serial > after->Serial : d.Serial < after->Serial))
            continue;
        ArchiveRecordFilter one = filter;
        one.DeviceIds = {d.Id};
        const bool sameDevice = after && d.Serial == after->Serial;
        // Within a device the order is by date and id, which is the rest of the Device sort keys.
        // Each device is asked only for what the page still lacks: with limit 100, if the first
        // device gives 30, the next is asked for 70.
        std::vector<ArchiveRecordRow> rows =
            ArchiveRecordsAfter(archive, one, byDate, sameDevice ? after : nullptr,
                                limit - static_cast<int>(page.size()), error);
        if (error.Failed()) return {};
        std::move(rows.begin(), rows.end(), std::back_inserter(page));
        if (static_cast<int>(page.size()) >= limit) break;
    }
    return page;
}

}  // namespace

std::vector<ArchiveRecordRow> ArchiveRecordsAfter(Archive& archive,
                                                  const ArchiveRecordFilter& filter,
                                                  const ArchiveRecordOrder& order,
                                                  const ArchiveRecordRow* after, int limit,
                                                  ArchiveError& error) {
    if (archive.Dialect() == ArchiveDialect::Postgres &&
        order.Column == ArchiveRecordColumn::Device)
        return ServerPageByDevice(archive, filter, order, after, limit, error);
    // Every other order, and every order on the local archive, goes through RecordsSql with offset
    // 0, so the after row places the page.
    return ReadRecords(archive, RecordsSql(archive.Dialect(), filter, order, limit, 0, after),
                       error);
}

void ForEachArchiveRecordPage(Archive& archive, const ArchiveRecordFilter& filter, int pageSize,
                              const ArchiveRecordPageSink& page, ArchiveError& error) {
    const ArchiveRecordOrder byDate{ArchiveRecordColumn::Taken, false};
    // A time span of the whole fleet on the server goes in the order of the
    // date index, in pages: device after device would ask every device of the
    // fleet once, with or without records in the span.
    const bool wholeFleetSpan = archive.Dialect() == ArchiveDialect::Postgres &&
                                filter.DeviceIds.empty() && (filter.From || filter.To);
    // The whole-fleet walk uses one empty device entry whose id is never used, and the filter
    // keeps its empty device list.
    std::vector<ArchiveDeviceRow> devices;
    if (wholeFleetSpan)
        devices.push_back({});
    else
        devices = DevicesOf(archive, filter, false, error);
    if (error.Failed()) return;
    for (const ArchiveDeviceRow& d : devices) {
        ArchiveRecordFilter one = filter;
        if (!wholeFleetSpan) one.DeviceIds = {d.Id};
        std::optional<ArchiveRecordRow> last;
        for (;;) {
            // The last row of each page is the after row of the next. With pageSize 500 and 1200
            // records, pages of 500, 500 and 200 come, and the short page ends the device. With
            // exactly 1000 records, an empty third page ends it and is not passed on.
            std::vector<ArchiveRecordRow> rows =
                ArchiveRecordsAfter(archive, one, byDate, last ? &*last : nullptr, pageSize, error);
            if (error.Failed()) return;
            const bool end = static_cast<int>(rows.size()) < pageSize;
            if (!rows.empty()) {
                last = rows.back();
                // A sink returning false stops the walk over every remaining device.
                if (!page(std::move(rows))) return;
            }
            if (end) break;
        }
    }
}

int64_t CountArchiveRecords(Archive& archive, const ArchiveRecordFilter& filter,
                            ArchiveError& error) {
    return ReadNumber(archive, RecordCountSql(archive.Dialect(), filter), error);
}

ArchiveRecordTally TallyArchiveRecords(Archive& archive, const ArchiveRecordFilter& filter,
                                       ArchiveError& error) {
    ArchiveRecordTally tally;
    // On the local archive the count is exact.
    if (archive.Dialect() != ArchiveDialect::Postgres) {
        tally.Records = CountArchiveRecords(archive, filter, error);
        return tally;
    }
    // A device-only filter on the server sums the summary counts, which is exact, with the same
    // visible-devices rule as WhereOf.
    if (OnlyDevices(filter)) {
        ArchiveSql sum;
        sum.Sql = "SELECT COALESCE(sum(ds.records), 0) FROM device_summary ds WHERE ";
        if (filter.DeviceIds.empty()) {
            sum.Sql += "ds.device_id IN (SELECT id FROM devices WHERE hidden = 0)";
        } else {
            QStringList marks;
            for (int64_t id : filter.DeviceIds) {
                marks << "?";
                sum.Values << QVariant(static_cast<qlonglong>(id));
            }
            sum.Sql += "ds.device_id IN (" + marks.join(", ") + ")";
        }
        tally.Records = ReadNumber(archive, sum, error);
        return tally;
    }
    ArchiveSql rows = WhereOf(archive.Dialect(), filter);
    rows.Sql = "SELECT r.id FROM records r WHERE " + rows.Sql;
    // Any other filter on the server gets the planner's estimate, marked About.
    tally.Records = EstimatedRows(archive, rows, error);
    tally.About = true;
    return tally;
}

std::vector<std::string> ArchiveSites(Archive& archive, ArchiveError& error) {
    std::vector<std::string> sites;
    // The error is cleared first, so the local archive, which keeps no sites, gives an empty list
    // and no error.
    error = {};
    if (archive.Dialect() != ArchiveDialect::Postgres) return sites;
    error = RunArchiveRead(archive, [&] {
        QSqlQuery q(archive.Db());
        ExecRead(archive, q, "SELECT DISTINCT site FROM sources ORDER BY site", {});
        while (q.next()) sites.push_back(q.value(0).toString().toStdString());
    });
    if (error.Failed()) sites.clear();
    return sites;
}

QString ContainsPattern(const std::string& text) {
    QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    plain.remove(QChar(0));  // the searched text holds none
    // Escapes the LIKE wildcards and the backslash, PostgreSQL's default escape character, and
    // wraps the text in '%': "50%_a" becomes "%50\%\_a%".
    QString pattern = QStringLiteral("%");
    for (const QChar c : plain) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}
