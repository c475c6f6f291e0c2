/*
 * Keeps an update_history table of update runs: serial, model, from and to versions, code file and
 * hash, outcome, and where the run was made. Runs are appended by AddUpdateRun and read back all
 * at once, for one serial, or only the newest. RecordUpdateRunInArchive and LastRunWasInterrupted
 * each open the archive in a data folder themselves and log failures instead of returning them.
 * kColumns is shared by the insert and every select, so RunOf reads values at the same positions
 * that AddUpdateRun binds.
 */
#include "archive/ArchiveUpdateHistory.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <system_error>

#include "archive/ArchiveError.h"
#include "archive/ArchiveRead.h"
#include "archive/ArchiveSchema.h"
#include "archive/UpdateHistoryTexts.h"
#include "core/SharedState.h"
#include "core/TextTable.h"
#include "core/Ui.h"
#include "core/Utf8Path.h"

namespace {

// The serial is stored as bytes, as in the rest of the archive, and read back with StdBytes.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string StdBytes(const QVariant& v) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string S(const QVariant& v) {
    return v.toString().toStdString();
}

// This order fixes the bind order in AddUpdateRun and the indices in RunOf; all three must change
// together.
constexpr const char* kColumns =
    "device_serial, model, started_at, from_version, to_version, code_file, code_sha256, outcome,"
    " failed_step, pc_name, user_account, device_number";

ArchiveUpdateRun RunOf(const QSqlQuery& q) {
    ArchiveUpdateRun r;
    r.Serial = StdBytes(q.value(0));
    r.Model = S(q.value(1));
    r.StartedAt = q.value(2).toLongLong();
    r.FromVersion = S(q.value(3));
    r.ToVersion = S(q.value(4));
    r.CodeFile = S(q.value(5));
    r.CodeSha256 = S(q.value(6));
    r.Outcome = S(q.value(7));
    r.FailedStep = S(q.value(8));
    r.PcName = S(q.value(9));
    r.UserAccount = S(q.value(10));
    r.DeviceNumber = S(q.value(11));
    return r;
}

// The serial the last run with this bootloader number was kept under; the
// number itself when there is none.
std::string SerialOfDeviceNumber(Archive& archive, const std::string& number) {
    // An empty number gives an empty serial.
    if (number.empty()) return {};
    QSqlQuery q(archive.Db());
    q.prepare(
        "SELECT device_serial FROM update_history WHERE device_number = ? AND device_serial <> ?"
        " ORDER BY id DESC LIMIT 1");
    q.addBindValue(Q(number));
    q.addBindValue(Bytes(std::string()));
    if (q.exec() && q.next()) return StdBytes(q.value(0));
    // Also reached when the query fails, so the number stands in as the serial.
    return number;
}

}  // namespace

// Returns an empty string when the file cannot be opened or read, leaving the run without a code
// hash.
std::string FileSha256(const std::filesystem::path& file) {
    QFile f(QString::fromStdU16String(file.u16string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return hash.result().toHex().toStdString();
}

ArchiveError AddUpdateRun(Archive& archive, const ArchiveUpdateRun& run) {
    QSqlQuery q(archive.Db());
    q.prepare(QString("INSERT INTO update_history (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(kColumns));
    q.addBindValue(Bytes(run.Serial));
    q.addBindValue(Q(run.Model));
    q.addBindValue(static_cast<qlonglong>(run.StartedAt));
    q.addBindValue(Q(run.FromVersion));
    q.addBindValue(Q(run.ToVersion));
    q.addBindValue(Q(run.CodeFile));
    q.addBindValue(Q(run.CodeSha256));
    q.addBindValue(Q(run.Outcome));
    q.addBindValue(Q(run.FailedStep));
    q.addBindValue(Q(run.PcName));
    q.addBindValue(Q(run.UserAccount));
    q.addBindValue(Q(run.DeviceNumber));
    // An empty ArchiveError means the row was added.
    if (!q.exec()) return ArchiveErrorOf(archive.Db(), q.lastError(), archive.Name());
    return {};
}

std::vector<ArchiveUpdateRun> UpdateHistory(Archive& archive,
                                            const std::optional<std::string>& serial,
                                            ArchiveError& error) {
    std::vector<ArchiveUpdateRun> runs;
    QString sql = QString("SELECT %1 FROM update_history").arg(kColumns);
    // Without a serial, every run is read.
    if (serial) sql += " WHERE device_serial = ?";
    // The server keeps the runs of every PC by device, time and PC, without
    // a number of its own.
    sql += archive.Dialect() == ArchiveDialect::Postgres
               ? " ORDER BY started_at, pc_name, device_serial"
               : " ORDER BY started_at, id";
    QVariantList values;
    if (serial) values << Bytes(*serial);
    error = RunArchiveRead(archive, [&] {
        QSqlQuery q(archive.Db());
        ExecRead(archive, q, sql, values);
        while (q.next()) runs.push_back(RunOf(q));
    });
    // A failed read returns no runs rather than the part read before the failure.
    if (error.Failed()) runs.clear();
    return runs;
}

std::optional<ArchiveUpdateRun> LastUpdateRun(Archive& archive, ArchiveError& error) {
    // An empty table gives nullopt with a cleared error, while a failed query gives nullopt with
    // the error set; callers tell them apart by the error.
    error = {};
    QSqlQuery q(archive.Db());
    // The single row is read in one pass.
    q.setForwardOnly(true);
    if (!q.exec(QString("SELECT %1 FROM update_history ORDER BY id DESC LIMIT 1").arg(kColumns))) {
        error = ArchiveErrorOf(archive.Db(), q.lastError(), archive.Name());
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return RunOf(q);
}

ArchiveUpdateRun ArchiveUpdateRunOf(const UpdateRunRecord& record, const ArchiveOrigin& origin) {
    ArchiveUpdateRun run;
    run.Serial = record.Serial;
    run.DeviceNumber = record.DeviceNumber;
    run.Model = record.Model;
    run.StartedAt = static_cast<int64_t>(record.StartedAt);
    run.FromVersion = record.FromVersion;
    run.ToVersion = record.ToVersion;
    if (!record.CodeFile.empty()) {
        // Kept as a full path: a name given relative to where the command ran
        // would not say which file it was.
        std::error_code ec;
        const std::filesystem::path file = PathFromUtf8(record.CodeFile);
        // If the absolute path cannot be formed, the path as given is kept.
        const std::filesystem::path full = std::filesystem::absolute(file, ec);
        run.CodeFile = Utf8FromPath(ec ? file : full);
        // The hash reads the file as given, relative to the current folder, like the path made
        // absolute above.
        run.CodeSha256 = FileSha256(file);
    }
    run.Outcome = record.Outcome;
    run.FailedStep = record.FailedStep;
    run.PcName = origin.PcName;
    run.UserAccount = origin.UserAccount;
    return run;
}

void RecordUpdateRunInArchive(SharedState& s, const std::filesystem::path& dataFolder,
                              const UpdateRunRecord& record) {
    ArchiveError error;
    // A failed open leaves archive null and error set, so it is logged below like a failed insert.
    std::unique_ptr<Archive> archive = Archive::Open(ArchiveFileIn(dataFolder), error);
    if (archive) {
        ArchiveUpdateRun run = ArchiveUpdateRunOf(record, CurrentOrigin());
        // A run reported without a serial is kept under the serial of earlier runs with the same
        // device number, or under the number itself.
        if (run.Serial.empty()) run.Serial = SerialOfDeviceNumber(*archive, run.DeviceNumber);
        error = AddUpdateRun(*archive, run);
    }
    if (!error.Failed()) return;
    s.ui.LogLine(
        FillFormat(Text(s.Texts, kHistoryNotWrittenText), {ArchiveErrorText(s.Texts, error)}));
}

bool LastRunWasInterrupted(SharedState& s, const std::filesystem::path& dataFolder) {
    const std::filesystem::path file = ArchiveFileIn(dataFolder);
    std::error_code ec;
    // Without an archive file, it answers false before anything is opened.
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    ArchiveError error;
    std::unique_ptr<Archive> archive = Archive::Open(file, error);
    std::optional<ArchiveUpdateRun> last;
    if (archive) last = LastUpdateRun(*archive, error);
    // A failed open or read is logged and counts as not interrupted.
    if (error.Failed()) {
        s.ui.LogLine(
            FillFormat(Text(s.Texts, kHistoryNotReadText), {ArchiveErrorText(s.Texts, error)}));
        return false;
    }
    // Only the newest run counts, whichever device it belongs to.
    return last && last->Outcome == kRunInterrupted;
}
