/*
 * Writes one source into the archive inside one write transaction. First the device row is found
 * by serial, then inserted or refreshed, then a sources row is added, the records go in through
 * InsertArchiveRecords, and finally the new and duplicate counts are written back to the sources
 * row before the commit. Every failure returns early, and the WriteTransaction destructor then
 * rolls back. StoreDownload builds the source from a finished download: it hashes the record lines
 * on another thread while decoding the records, and picks the serial the device is kept under.
 */
#include "archive/ArchiveStore.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>
#include <future>

#include "archive/ArchiveRecordInsert.h"
#include "results/RecordDecoding.h"

namespace {

// Device texts are bound as raw bytes from data and size, so padding blanks, NULs and non-UTF-8
// bytes reach the column unchanged.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// An empty optional becomes a typed LongLong null, so the column receives NULL; a present value is
// widened to qlonglong.
template <typename T>
QVariant Maybe(const std::optional<T>& v) {
    return v ? QVariant(static_cast<qlonglong>(*v)) : QVariant(QMetaType(QMetaType::LongLong));
}

// Same rule for text: an empty optional binds a byte-array NULL, for instance when a source has no
// file name.
QVariant MaybeBytes(const std::optional<std::string>& v) {
    return v ? QVariant(Bytes(*v)) : QVariant(QMetaType(QMetaType::QByteArray));
}

// Binds the device values at positions from..from+10 of q.
void BindDevice(QSqlQuery& q, int from, const ArchiveDeviceValues& d) {
    q.bindValue(from + 0, Bytes(d.Model));
    q.bindValue(from + 1, Bytes(d.Serial));
    q.bindValue(from + 2, Bytes(d.SensorSerial));
    q.bindValue(from + 3, Bytes(d.SWVer));
    q.bindValue(from + 4, Bytes(d.HWVer));
    q.bindValue(from + 5, d.Cal.Year);
    q.bindValue(from + 6, int(d.Cal.Month));
    q.bindValue(from + 7, int(d.Cal.Day));
    q.bindValue(from + 8, d.CalCycle);
    q.bindValue(from + 9, Maybe(d.Language));
    q.bindValue(from + 10, Maybe(d.Unit));
}

// Begins the write in the constructor and rolls back in the destructor while still open. Any early
// return between the two therefore undoes what was written. A failed COMMIT leaves open_ set, so
// that transaction is rolled back as well.
class WriteTransaction {
  public:
    explicit WriteTransaction(Archive& archive) : archive_(archive) {
        open_ = archive_.BeginWrite(beginError_);
    }
    ~WriteTransaction() {
        if (open_) QSqlQuery(archive_.Db()).exec("ROLLBACK");
    }
    bool Open() const { return open_; }
    // Why the transaction did not begin (a damaged or busy archive).
    const ArchiveError& BeginError() const { return beginError_; }
    const QSqlError& Error() const { return error_; }
    bool Commit() {
        QSqlQuery q(archive_.Db());
        if (!q.exec("COMMIT")) {
            error_ = q.lastError();
            return false;
        }
        // Cleared only after a successful COMMIT, so the destructor does not roll back stored
        // work.
        open_ = false;
        return true;
    }

  private:
    Archive& archive_;
    bool open_ = false;
    ArchiveError beginError_;
    QSqlError error_;
};

// The device's row, made or brought up to date: a download newer than the
// values the archive holds gives the device's values; a file only names a
// device the archive does not know yet.
bool DeviceRow(Archive& archive, const ArchiveSource& source, int64_t& id, QSqlError& error) {
    QSqlDatabase& db = archive.Db();
    QSqlQuery find(db);
    find.prepare("SELECT id, values_at FROM devices WHERE serial = ?");
    find.addBindValue(Bytes(source.Device.Serial));
    if (!find.exec()) {
        error = find.lastError();
        return false;
    }
    if (find.next()) {
        id = find.value(0).toLongLong();
        const int64_t valuesAt = find.value(1).toLongLong();
        // The stored values stay unless this is a download at least as new as values_at. With
        // values_at 1000, a download at 900 only yields the id, while one at 1000 updates, because
        // the test is a strict less-than. A file never updates.
        if (source.Kind != ArchiveSourceKind::Download || source.Origin.AtMs < valuesAt)
            return true;
        QSqlQuery update(db);
        update.prepare(
            "UPDATE devices SET model = ?, serial = ?, sensor_serial = ?, sw_version = ?,"
            " hw_version = ?, cal_year = ?, cal_month = ?, cal_day = ?, cal_cycle = ?,"
            " language = ?, unit = ?, values_at = ? WHERE id = ?");
        // Positions 0-10 take the device, 11 the time and 12 the row id: the statement's thirteen
        // placeholders.
        BindDevice(update, 0, source.Device);
        update.bindValue(11, static_cast<qlonglong>(source.Origin.AtMs));
        update.bindValue(12, static_cast<qlonglong>(id));
        if (!update.exec()) {
            error = update.lastError();
            return false;
        }
        return true;
    }
    QSqlQuery insert(db);
    // RETURNING gives the new id in the same statement; next() must succeed before value(0) can be
    // read.
    insert.prepare(
        "INSERT INTO devices (model, serial, sensor_serial, sw_version, hw_version, cal_year,"
        " cal_month, cal_day, cal_cycle, language, unit, values_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
    BindDevice(insert, 0, source.Device);
    insert.bindValue(11, static_cast<qlonglong>(source.Origin.AtMs));
    if (!insert.exec() || !insert.next()) {
        error = insert.lastError();
        return false;
    }
    id = insert.value(0).toLongLong();
    return true;
}

bool SourceRow(Archive& archive, const ArchiveSource& s, int64_t deviceId, int64_t& id,
               QSqlError& error) {
    QSqlQuery q(archive.Db());
    // new_records and duplicates start as literal zeros because they are known only after the
    // records are inserted; StoreSource writes them afterwards. The remaining 21 placeholders are
    // positions 0-9 here and the device at 10-20.
    q.prepare(
        "INSERT INTO sources (device_id, kind, archived_at, pc_name, user_account, complete,"
        " record_count, device_total, new_records, duplicates, content_sha256, file_name,"
        " model, serial, sensor_serial, sw_version, hw_version, cal_year, cal_month, cal_day,"
        " cal_cycle, language, unit)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " RETURNING id");
    q.bindValue(0, static_cast<qlonglong>(deviceId));
    // The kind is stored as its enum number: 1 for a download, 2 for an imported file.
    q.bindValue(1, static_cast<int>(s.Kind));
    q.bindValue(2, static_cast<qlonglong>(s.Origin.AtMs));
    q.bindValue(3, QString::fromStdString(s.Origin.PcName));
    q.bindValue(4, QString::fromStdString(s.Origin.UserAccount));
    q.bindValue(5, s.Complete ? 1 : 0);
    q.bindValue(6, s.RecordCount);
    q.bindValue(7, s.DeviceTotal);
    q.bindValue(8, QString::fromStdString(s.ContentSha256));
    q.bindValue(9, MaybeBytes(s.FileName));
    BindDevice(q, 10, s.Device);
    if (!q.exec() || !q.next()) {
        error = q.lastError();
        return false;
    }
    id = q.value(0).toLongLong();
    return true;
}

}  // namespace

ArchiveOrigin CurrentOrigin() {
    ArchiveOrigin o;
    o.AtMs = QDateTime::currentMSecsSinceEpoch();
    o.PcName = QSysInfo::machineHostName().toStdString();
    // USERNAME is set on Windows; USER and LOGNAME on Unix-like systems.
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
    // A service or a cron job may set none of them: the home folder is named
    // after the account everywhere the program runs.
    if (user.isEmpty()) user = QDir::home().dirName();
    o.UserAccount = user.toStdString();
    return o;
}

ArchiveDeviceValues DeviceValuesOf(const TAlcoholInformation& info) {
    ArchiveDeviceValues d;
    d.Model = info.Model;
    d.Serial = info.ModelSN;
    d.SensorSerial = info.SensorSN;
    d.SWVer = info.SWVer;
    d.HWVer = info.HWVer;
    d.Cal = info.Cal;
    d.CalCycle = info.CalCycle;
    d.Language = info.Language;
    d.Unit = info.CUnit;
    return d;
}

// Every line is followed by "\n", the last one too, so ["a","b"] hashes "a\nb\n" and an empty list
// hashes empty input. The hex digest is lower case.
std::string RecordLinesSha256(const std::vector<std::string>& lines) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string& line : lines) {
        hash.addData(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
        hash.addData(QByteArrayView("\n", 1));
    }
    return hash.result().toHex().toStdString();
}

ArchiveStoreResult StoreSource(Archive& archive, const ArchiveSource& source) {
    ArchiveStoreResult result;
    QSqlError error;
    // Builds a fresh result, so ids set before the failure are not reported alongside the error.
    const auto failed = [&](const QSqlError& e) {
        ArchiveStoreResult r;
        r.Error = ArchiveErrorOf(archive.Db(), e, archive.Name());
        return r;
    };

    WriteTransaction transaction(archive);
    if (!transaction.Open()) {
        result.Error = transaction.BeginError();
        return result;
    }
    // Order matters: the source row needs the device id, and the records need both ids.
    if (!DeviceRow(archive, source, result.DeviceId, error)) return failed(error);
    if (!SourceRow(archive, source, result.DeviceId, result.SourceId, error)) return failed(error);

    const ArchiveRecordInsertResult records =
        InsertArchiveRecords(archive.Db(), result.DeviceId, result.SourceId, source.Records);
    if (records.Error.isValid()) return failed(records.Error);
    result.NewRecords = records.NewRecords;
    result.Duplicates = records.Duplicates;

    // The counts are written inside the same transaction, so they are committed together with the
    // records they describe.
    QSqlQuery counts(archive.Db());
    counts.prepare("UPDATE sources SET new_records = ?, duplicates = ? WHERE id = ?");
    counts.addBindValue(result.NewRecords);
    counts.addBindValue(result.Duplicates);
    counts.addBindValue(static_cast<qlonglong>(result.SourceId));
    if (!counts.exec()) return failed(counts.lastError());
    if (!transaction.Commit()) return failed(transaction.Error());
    return result;
}

// Strips blanks and NULs from both ends only; "  AB12\0\0" gives "AB12", and padding alone gives
// "".
std::string WithoutPadding(const std::string& text) {
    const auto padding = [](char c) { return c == ' ' || c == '\0'; };
    size_t first = 0, last = text.size();
    while (first < last && padding(text[first])) ++first;
    while (last > first && padding(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// With a serial of blanks and the sensor "S99 ", the result is "(no serial) sensor S99". With
// neither, the first 16 hex digits of the hash tell one such download from another.
std::string ArchiveSerialOf(const ArchiveDeviceValues& device, const std::string& contentSha256) {
    // A device pads a short serial number with blanks: the archive keeps it as
    // results files and the command line name it.
    const std::string serial = WithoutPadding(device.Serial);
    if (!serial.empty()) return serial;
    const std::string sensor = WithoutPadding(device.SensorSerial);
    if (!sensor.empty()) return "(no serial) sensor " + sensor;
    return "(no serial) download " + contentSha256.substr(0, 16);
}

ArchiveStoreResult StoreDownload(Archive& archive, const ArchiveDownload& download) {
    // Value must point at a download; it is dereferenced unchecked.
    const Download& d = *download.Value;
    ArchiveSource source;
    source.Kind = ArchiveSourceKind::Download;
    source.Device = DeviceValuesOf(d.Device);
    source.Origin = download.Origin;
    source.Complete = d.Complete;
    source.DeviceTotal = d.DeviceTotal;
    // The digest is worked out beside the reading of the records.
    std::future<std::string> digest = std::async(
        std::launch::async, [&lines = d.RecordLines] { return RecordLinesSha256(lines); });
    source.Records.reserve(d.Records.size());
    for (size_t i = 0; i < d.Records.size(); ++i)
        source.Records.push_back(RecordOfDownloaded(d.Records[i], d.Grid, static_cast<int>(i) + 1));
    source.RecordCount = static_cast<int>(d.Records.size());
    source.ContentSha256 = digest.get();
    // The serial is replaced only once the hash is known, because ArchiveSerialOf falls back to
    // it.
    source.Device.Serial = ArchiveSerialOf(source.Device, source.ContentSha256);
    return StoreSource(archive, source);
}
