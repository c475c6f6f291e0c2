#include "archive/ArchiveQuery.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include "archive/ArchiveStore.h"

namespace {

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string StdBytes(const QVariant& v) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

std::optional<int> MaybeInt(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    return v.toInt();
}

// The WHERE clause of filter (empty or " WHERE ...") with its values.
ArchiveSql WhereOf(ArchiveDialect dialect, const ArchiveRecordFilter& f) {
    QStringList terms;
    ArchiveSql out;
    if (f.DeviceIds.empty()) {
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
        terms << QString(WordsOf(dialect).ContainsBytes).arg("r.free_text");
        out.Values << QVariant(Bytes(f.Text));
    }
    if (!terms.isEmpty()) out.Sql = " WHERE " + terms.join(" AND ");
    return out;
}

QString OrderOf(const ArchiveRecordOrder& order) {
    const QString dir = order.Descending ? " DESC" : " ASC";
    switch (order.Column) {
        case ArchiveRecordColumn::Counter:
            return " ORDER BY r.counter" + dir + ", r.id" + dir;
        case ArchiveRecordColumn::Reading:
            return " ORDER BY r.reading" + dir + ", r.id" + dir;
        case ArchiveRecordColumn::Device:
            return " ORDER BY d.serial" + dir + ", r.taken" + dir + ", r.id" + dir;
        case ArchiveRecordColumn::Mode:
            return " ORDER BY r.shown_mode" + dir + ", r.id" + dir;
        case ArchiveRecordColumn::Result:
            return " ORDER BY r.shown_result" + dir + ", r.id" + dir;
        case ArchiveRecordColumn::Taken:
            break;
    }
    return " ORDER BY r.taken" + dir + ", r.id" + dir;
}

CalibrationStatus StatusOf(const TDate& cal, int32_t cycle, std::chrono::year_month_day today) {
    return CalibrationStatusOf(cal, cycle, today);
}

}  // namespace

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
    std::vector<ArchiveDeviceRow> rows;
    error = {};
    QSqlQuery q(archive.Db());
    q.setForwardOnly(true);
    q.prepare(
        "SELECT d.id, d.model, d.serial, d.sw_version, d.cal_year, d.cal_month, d.cal_day,"
        " d.cal_cycle, d.hidden,"
        " (SELECT max(s.archived_at) FROM sources s WHERE s.device_id = d.id AND s.kind = ?),"
        " (SELECT count(*) FROM records r WHERE r.device_id = d.id)"
        " FROM devices d WHERE d.hidden = 0 OR ? = 1 ORDER BY d.serial");
    q.addBindValue(static_cast<int>(ArchiveSourceKind::Download));
    q.addBindValue(includeHidden ? 1 : 0);
    if (!q.exec()) {
        error = ArchiveErrorOf(archive.Db(), q.lastError(), archive.Name());
        return rows;
    }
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
        if (!q.value(9).isNull()) d.LastDownloadAtMs = q.value(9).toLongLong();
        d.Records = q.value(10).toLongLong();
        d.Calibration = StatusOf(d.Cal, d.CalCycle, today);
        rows.push_back(std::move(d));
    }
    return rows;
}

ArchiveSql RecordsSql(ArchiveDialect dialect, const ArchiveRecordFilter& filter,
                      const ArchiveRecordOrder& order, std::optional<int> limit, int offset) {
    ArchiveSql out = WhereOf(dialect, filter);
    out.Sql =
        "SELECT r.id, d.serial, d.model, r.counter, r.taken, r.shown_mode, r.shown_result,"
        " r.shown_date, r.shown_time, r.reading, r.alcohol, r.test_mode, r.unit, r.free_text,"
        " r.mode_byte, s.kind, s.archived_at, s.file_name"
        " FROM records r JOIN devices d ON d.id = r.device_id"
        " JOIN sources s ON s.id = r.source_id" +
        out.Sql + OrderOf(order);
    if (limit) {
        out.Sql += " LIMIT ? OFFSET ?";
        out.Values << QVariant(*limit) << QVariant(offset);
    }
    return out;
}

ArchiveSql RecordCountSql(ArchiveDialect dialect, const ArchiveRecordFilter& filter) {
    ArchiveSql out = WhereOf(dialect, filter);
    out.Sql = "SELECT count(*) FROM records r" + out.Sql;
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
    if (const auto a = MaybeInt(rec.value(kRecordAlcohol))) r.Alcohol = *a != 0;
    if (const auto m = MaybeInt(rec.value(kRecordTestMode)))
        r.Mode = static_cast<ArchiveTestMode>(*m);
    if (const auto u = MaybeInt(rec.value(kRecordUnit))) r.Unit = static_cast<ArchiveUnit>(*u);
    if (!rec.value(kRecordFreeText).isNull()) r.FreeText = StdBytes(rec.value(kRecordFreeText));
    r.ModeByte = MaybeInt(rec.value(kRecordModeByte));
    r.Imported =
        rec.value(kRecordSourceKind).toInt() == static_cast<int>(ArchiveSourceKind::ImportedFile);
    r.ArchivedAtMs = rec.value(kRecordArchivedAt).toLongLong();
    if (!rec.value(kRecordFileName).isNull()) r.FileName = StdBytes(rec.value(kRecordFileName));
    return r;
}

std::optional<TestResult> ArchivedResult(const std::optional<int>& modeByte,
                                         const std::optional<int>& reading,
                                         const std::optional<bool>& alcohol) {
    if (modeByte && reading) {
        TestRecord record;
        record.TestType = static_cast<unsigned>(*modeByte) & 0x03;
        record.ResultKind = (static_cast<unsigned>(*modeByte) >> 2) & 0x03;
        record.UnitCode = (static_cast<unsigned>(*modeByte) >> 4) & 0x0F;
        record.Reading = *reading;
        return ResultOf(record);
    }
    if (alcohol) return ResultOfShown(*alcohol);
    return std::nullopt;
}

std::optional<TestResult> ArchivedResult(const ArchiveRecordRow& row) {
    return ArchivedResult(row.ModeByte, row.Reading, row.Alcohol);
}

std::vector<ArchiveRecordRow> ArchiveRecords(Archive& archive, const ArchiveRecordFilter& filter,
                                             const ArchiveRecordOrder& order, int offset, int limit,
                                             ArchiveError& error) {
    std::vector<ArchiveRecordRow> rows;
    error = {};
    const ArchiveSql sql = RecordsSql(archive.Dialect(), filter, order, limit, offset);
    QSqlQuery q(archive.Db());
    q.setForwardOnly(true);
    q.prepare(sql.Sql);
    for (int i = 0; i < sql.Values.size(); ++i) q.bindValue(i, sql.Values[i]);
    if (!q.exec()) {
        error = ArchiveErrorOf(archive.Db(), q.lastError(), archive.Name());
        return rows;
    }
    while (q.next()) rows.push_back(ArchiveRecordRowOf(q.record()));
    return rows;
}

int64_t CountArchiveRecords(Archive& archive, const ArchiveRecordFilter& filter,
                            ArchiveError& error) {
    error = {};
    const ArchiveSql sql = RecordCountSql(archive.Dialect(), filter);
    QSqlQuery q(archive.Db());
    q.prepare(sql.Sql);
    for (int i = 0; i < sql.Values.size(); ++i) q.bindValue(i, sql.Values[i]);
    if (!q.exec() || !q.next()) {
        error = ArchiveErrorOf(archive.Db(), q.lastError(), archive.Name());
        return -1;
    }
    return q.value(0).toLongLong();
}
