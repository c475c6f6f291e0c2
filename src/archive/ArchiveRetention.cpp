/*
 * Deletes archive records for retention (either every record taken before a day, or every record
 * of one device), hides or shows devices, and reads back the archive's log. Each change runs
 * through Logged, which opens a write transaction, runs the change, adds one archive_log line and
 * commits, rolling back when any step fails. ConditionOf turns a RetentionScope into one SQL
 * condition on records, shared by the count and the delete. With a server address, the
 * sent-tracking tables are created first, and records whose source was not sent to that server are
 * counted as unsent.
 */
#include "archive/ArchiveRetention.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

#include "archive/ArchiveRecordValues.h"
#include "archive/ArchiveServerSchema.h"

namespace {

// Builds the value from the explicit size, so every byte of the string is kept, including embedded
// zeros, for the byte columns that serials are stored in.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A null QVariant carrying a type, so the driver binds a NULL of the byte-string or 64-bit column
// type.
QVariant NullBytes() {
    return QVariant(QMetaType(QMetaType::QByteArray));
}
QVariant NullLong() {
    return QVariant(QMetaType(QMetaType::LongLong));
}

// Runs change (which returns the records it deleted, or -1 and sets error) and
// the log line in one write transaction.
ArchiveDeletion Logged(Archive& archive, const ArchiveOrigin& who, const char* action,
                       const QVariant& serial, const QVariant& beforeTaken,
                       const std::function<int(QSqlError&)>& change) {
    ArchiveDeletion out;
    QSqlDatabase& db = archive.Db();
    // Rolls back the open transaction and turns the statement error into an ArchiveError naming
    // the archive.
    const auto fail = [&](const QSqlError& e) {
        QSqlQuery(db).exec("ROLLBACK");
        ArchiveDeletion d;
        d.Error = ArchiveErrorOf(db, e, archive.Name());
        return d;
    };
    ArchiveError notBegun;
    // When the transaction could not begin, nothing is open, so the error is returned without a
    // rollback.
    if (!archive.BeginWrite(notBegun)) {
        ArchiveDeletion d;
        d.Error = notBegun;
        return d;
    }
    QSqlError error;
    out.RecordsDeleted = change(error);
    // A negative count with no error set means the change refused on its own terms; the caller
    // gets an empty result, with no error and zero deleted.
    if (out.RecordsDeleted < 0 && !error.isValid()) {
        // Refused by the change itself: nothing deleted, nothing logged.
        QSqlQuery(db).exec("ROLLBACK");
        return {};
    }
    if (out.RecordsDeleted < 0) return fail(error);
    QSqlQuery log(db);
    log.prepare(
        "INSERT INTO archive_log (done_at, pc_name, user_account, action, device_serial,"
        " before_taken, records_deleted) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The log line records when the action was done, on which PC and under which account, which
    // action it was, its serial or day bound (the other of the two being NULL), and how many
    // records were deleted.
    log.addBindValue(static_cast<qlonglong>(who.AtMs));
    log.addBindValue(QString::fromStdString(who.PcName));
    log.addBindValue(QString::fromStdString(who.UserAccount));
    log.addBindValue(QString::fromLatin1(action));
    log.addBindValue(serial);
    log.addBindValue(beforeTaken);
    log.addBindValue(out.RecordsDeleted);
    if (!log.exec()) return fail(log.lastError());
    QSqlQuery commit(db);
    // A commit that fails is also rolled back, so a deletion is never kept without its log line.
    if (!commit.exec("COMMIT")) return fail(commit.lastError());
    return out;
}

// The scope as a condition on the records table, and its value.
struct ScopeCondition {
    QString Sql;
    QVariant Value;
};

// Before takes precedence over Serial. The day becomes its first packed value, so "taken < ?"
// keeps the whole of that day; before 2024-03-05, a test from 2024-03-05 at 00:00:00 is kept.
ScopeCondition ConditionOf(const RetentionScope& scope) {
    if (scope.Before)
        return {"taken < ?", static_cast<qlonglong>(TakenDayStart(
                                 scope.Before->Year, scope.Before->Month, scope.Before->Day))};
    return {"device_id IN (SELECT id FROM devices WHERE serial = ?)", Bytes(scope.Serial)};
}

// Counts the scope's records (and with a server, those not on it); -1 with
// error set when the archive cannot be read.
int CountOf(QSqlDatabase& db, const RetentionScope& scope, const std::string& serverShown,
            QSqlError& error) {
    const ScopeCondition where = ConditionOf(scope);
    QSqlQuery q(db);
    // Without a server, this counts every record in the scope. With one, it leaves out the records
    // whose source_id is listed in sent_sources for the server id that known_servers holds under
    // that address; when the address is unknown, nothing is left out.
    if (serverShown.empty()) {
        q.prepare("SELECT count(*) FROM records WHERE " + where.Sql);
        q.addBindValue(where.Value);
    } else {
        q.prepare("SELECT count(*) FROM records WHERE " + where.Sql +
                  " AND source_id NOT IN (SELECT s.source_id FROM sent_sources s"
                  " JOIN known_servers k ON k.server_id = s.server_id WHERE k.address = ?)");
        q.addBindValue(where.Value);
        q.addBindValue(QString::fromStdString(serverShown));
    }
    // A failed statement or a missing result row both give -1 with the query's error.
    if (!q.exec() || !q.next()) {
        error = q.lastError();
        return -1;
    }
    return q.value(0).toInt();
}

// The tables that say what was sent exist once anything was sent; made here
// otherwise, so that a never-reached server counts every record as unsent.
ArchiveError PrepareSentTables(Archive& archive) {
    std::string archiveId;
    // A failure to create the tables is reported as a failed write on this archive, carrying the
    // detail of that failure.
    const ServerProblem problem = PrepareLocalSendTables(archive.Db(), &archiveId);
    if (!problem) return {};
    ArchiveError error;
    error.Problem = ArchiveProblem::WriteFailed;
    error.File = archive.Name();
    error.Detail = problem.Detail;
    return error;
}

}  // namespace

RetentionCount CountRetention(Archive& archive, const RetentionScope& scope,
                              const std::string& serverShown) {
    RetentionCount count;
    // The sent-tracking tables are needed only when unsent records are counted.
    if (!serverShown.empty()) {
        count.Error = PrepareSentTables(archive);
        if (count.Error.Failed()) return count;
    }
    QSqlError error;
    // Passing an empty address gives the plain total for the scope.
    count.Records = CountOf(archive.Db(), scope, {}, error);
    if (count.Records >= 0 && !serverShown.empty())
        count.Unsent = CountOf(archive.Db(), scope, serverShown, error);
    // If either count fails, both are cleared, so a partial count is never returned alongside an
    // error.
    if (count.Records < 0 || count.Unsent < 0) {
        count = {};
        count.Error = ArchiveErrorOf(archive.Db(), error, archive.Name());
    }
    return count;
}

RetentionDeletion DeleteRetention(Archive& archive, const RetentionScope& scope,
                                  const ArchiveOrigin& who, const std::string& serverShown) {
    RetentionDeletion out;
    if (!serverShown.empty()) {
        out.Deletion.Error = PrepareSentTables(archive);
        if (out.Deletion.Error.Failed()) return out;
    }
    const ScopeCondition where = ConditionOf(scope);
    // Uses the same action words as DeleteRecordsBefore and DeleteDeviceRecords, so the log reads
    // the same whichever way the deletion was made.
    const char* action = scope.Before ? "delete records before" : "delete device records";
    // A date scope logs its packed day bound with a NULL serial; a device scope logs its serial
    // with a NULL bound.
    out.Deletion = Logged(archive, who, action, scope.Before ? NullBytes() : where.Value,
                          scope.Before ? where.Value : NullLong(), [&](QSqlError& error) {
                              // The unsent count is taken again inside the write transaction, so
                              // records archived since CountRetention ran are counted too.
                              if (!serverShown.empty()) {
                                  out.Unsent = CountOf(archive.Db(), scope, serverShown, error);
                                  // A positive count refuses the deletion through Logged's refusal
                                  // path; -1 leaves the query's error set and goes through the
                                  // failure path.
                                  if (out.Unsent != 0)
                                      return -1;  // refused, or unreadable (error set)
                              }
                              QSqlQuery q(archive.Db());
                              q.prepare("DELETE FROM records WHERE " + where.Sql);
                              q.addBindValue(where.Value);
                              if (!q.exec()) {
                                  error = q.lastError();
                                  return -1;
                              }
                              // The number of rows the DELETE removed is what the log line
                              // records.
                              return q.numRowsAffected();
                          });
    // A failed unsent count leaves -1 here; it is reset to 0 so Refused() stays false, and the
    // error in Deletion reports the failure.
    if (out.Unsent < 0) out.Unsent = 0;  // the error says it
    return out;
}

ArchiveDeletion DeleteRecordsBefore(Archive& archive, const TDate& before,
                                    const ArchiveOrigin& who) {
    // The packed start of the given day is used both in the delete condition and as the logged
    // bound.
    const qlonglong taken = TakenDayStart(before.Year, before.Month, before.Day);
    return Logged(archive, who, "delete records before", NullBytes(), taken, [&](QSqlError& error) {
        QSqlQuery q(archive.Db());
        q.prepare("DELETE FROM records WHERE taken < ?");
        q.addBindValue(taken);
        if (!q.exec()) {
            error = q.lastError();
            return -1;
        }
        return q.numRowsAffected();
    });
}

ArchiveDeletion DeleteDeviceRecords(Archive& archive, const std::string& serial,
                                    const ArchiveOrigin& who) {
    // The serial is bound as bytes, to match the byte-string serial column of devices.
    return Logged(archive, who, "delete device records", Bytes(serial), NullLong(),
                  [&](QSqlError& error) {
                      QSqlQuery q(archive.Db());
                      q.prepare(
                          "DELETE FROM records WHERE device_id IN"
                          " (SELECT id FROM devices WHERE serial = ?)");
                      q.addBindValue(Bytes(serial));
                      if (!q.exec()) {
                          error = q.lastError();
                          return -1;
                      }
                      return q.numRowsAffected();
                  });
}

ArchiveError SetDeviceHidden(Archive& archive, const std::string& serial, bool hidden,
                             const ArchiveOrigin& who) {
    return Logged(archive, who, hidden ? "hide device" : "show device", Bytes(serial), NullLong(),
                  [&](QSqlError& error) {
                      QSqlQuery q(archive.Db());
                      q.prepare("UPDATE devices SET hidden = ? WHERE serial = ?");
                      q.addBindValue(hidden ? 1 : 0);
                      q.addBindValue(Bytes(serial));
                      if (!q.exec()) {
                          error = q.lastError();
                          return -1;
                      }
                      // Returning 0 logs zero records deleted. A serial that matches no device
                      // updates nothing but is still logged.
                      return 0;
                  })
        .Error;
}

// Returns the log lines in the order they were written; before_taken is not read. A NULL serial
// comes back as an empty string.
std::vector<ArchiveLogEntry> ArchiveLog(Archive& archive, ArchiveError& error) {
    std::vector<ArchiveLogEntry> entries;
    error = {};
    QSqlQuery q(archive.Db());
    if (!q.exec("SELECT done_at, pc_name, user_account, action, device_serial, records_deleted"
                " FROM archive_log ORDER BY id")) {
        error = ArchiveErrorOf(archive.Db(), q.lastError(), archive.Name());
        return entries;
    }
    while (q.next()) {
        const QByteArray serial = q.value(4).toByteArray();
        entries.push_back({q.value(0).toLongLong(), q.value(1).toString().toStdString(),
                           q.value(2).toString().toStdString(), q.value(3).toString().toStdString(),
                           std::string(serial.constData(), static_cast<size_t>(serial.size())),
                           q.value(5).toInt()});
    }
    return entries;
}
