/*
 * Deletes every server record taken before a day, all inside one server transaction. Whole month
 * partitions that end by the cut are counted, subtracted from device_summary and dropped through
 * fleet_drop_month. Records still before the cut are then deleted row by row with the same
 * subtraction. After that, conflicts before the cut go and their counts are subtracted,
 * first_taken is recomputed, and one archive_log row keeps who deleted how many. When a problem is
 * returned, both counts come back as 0.
 */
#include "archive/FleetRetention.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "archive/ArchiveRecordValues.h"
#include "archive/ServerTransaction.h"

namespace {

// The month partitions of records ("records_YYYY_MM") that end on or before
// the cut.
QStringList MonthsBefore(QSqlDatabase& server, int64_t cut) {
    QSqlQuery q(server);
    q.setForwardOnly(true);
    if (!q.exec("SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid"
                " WHERE i.inhparent = 'records'::regclass ORDER BY c.relname"))
        ThrowServerFailure(q);
    static const QRegularExpression month(QStringLiteral("^records_(\\d+)_(\\d\\d)$"));
    QStringList before;
    while (q.next()) {
        const QString name = q.value(0).toString();
        const QRegularExpressionMatch m = month.match(name);
        // Children of records with any other name are skipped and never dropped.
        if (!m.hasMatch()) continue;
        // The bucket is year << 8 | month, e.g. records_2023_12 gives 2023 * 256 + 12 = 517900.
        const int64_t bucket = (m.captured(1).toLongLong() << 8) | m.captured(2).toLongLong();
        // A partition counts as ended when the next bucket's start, (bucket + 1) << 32, is at or
        // below the cut. For December, bucket + 1 is "month 13" (517901), which still lies below
        // the next January (518145). A month that ends after the cut stays, and its earlier rows
        // go in the row-by-row delete.
        if (((bucket + 1) << 32) <= cut) before << name;
    }
    return before;
}

// Runs statement with the cut bound to its one "?".
void RunWithCut(QSqlDatabase& server, const QString& statement, int64_t cut) {
    QSqlQuery q(server);
    if (!q.prepare(statement)) ThrowServerFailure(q);
    q.addBindValue(qlonglong(cut));
    if (!q.exec()) ThrowServerFailure(q);
}

}  // namespace

FleetDeletion DeleteFleetRecordsBefore(Archive& server, const TDate& before,
                                       const ArchiveOrigin& who) {
    FleetDeletion out;
    const int64_t cut = TakenDayStart(before.Year, before.Month, before.Day);
    QSqlDatabase& db = server.Db();
    out.Problem = InServerTransaction(db, [&] {
        // The summary loses what each device loses, month by month.
        for (const QString& month : MonthsBefore(db, cut)) {
            QSqlQuery count(db);
            if (!count.exec("SELECT count(*) FROM " + month) || !count.next())
                ThrowServerFailure(count);
            out.RecordsDeleted += count.value(0).toLongLong();
            ServerExec(db,
                       "UPDATE device_summary s SET records = s.records - x.n FROM (SELECT"
                       " device_id, count(*) AS n FROM " +
                           month + " GROUP BY device_id) x WHERE s.device_id = x.device_id");
            QSqlQuery drop(db);
            if (!drop.prepare("SELECT fleet_drop_month(?)")) ThrowServerFailure(drop);
            drop.addBindValue(month);
            if (!drop.exec()) ThrowServerFailure(drop);
            ++out.MonthsDropped;
        }
        // The rest of the day's month, row by row.
        QSqlQuery rest(db);
        // A single statement deletes the rows, counts them per device and lowers each summary.
        // COALESCE makes the sum 0 when nothing was deleted, so next() still gives a row.
        if (!rest.prepare("WITH gone AS (DELETE FROM records WHERE taken < ? RETURNING device_id),"
                          " counted AS (SELECT device_id, count(*) AS n FROM gone GROUP BY"
                          " device_id), lowered AS (UPDATE device_summary s SET records ="
                          " s.records - c.n FROM counted c WHERE s.device_id = c.device_id)"
                          " SELECT COALESCE(sum(n), 0) FROM counted"))
            ThrowServerFailure(rest);
        rest.addBindValue(qlonglong(cut));
        if (!rest.exec() || !rest.next()) ThrowServerFailure(rest);
        out.RecordsDeleted += rest.value(0).toLongLong();
        // Every conflict before the cut goes here, whether its record was in a dropped month or
        // deleted row by row.
        RunWithCut(
            db,
            "WITH gone AS (DELETE FROM record_conflicts WHERE taken < ? RETURNING device_id)"
            " UPDATE device_summary s SET conflicts = s.conflicts - x.n FROM (SELECT device_id,"
            " count(*) AS n FROM gone GROUP BY device_id) x WHERE s.device_id = x.device_id",
            cut);
        // Runs after both deletions so that min(taken) sees only what is left. A device with no
        // record left gets a NULL first_taken.
        RunWithCut(
            db,
            "UPDATE device_summary s SET first_taken = (SELECT min(taken) FROM records r WHERE"
            " r.device_id = s.device_id) WHERE s.first_taken < ?",
            cut);
        QSqlQuery log(db);
        if (!log.prepare("INSERT INTO archive_log (done_at, pc_name, user_account, action,"
                         " before_taken, records_deleted) VALUES (?, ?, ?, 'delete before', ?, ?)"))
            ThrowServerFailure(log);
        log.addBindValue(qlonglong(who.AtMs));
        log.addBindValue(QString::fromStdString(who.PcName));
        log.addBindValue(QString::fromStdString(who.UserAccount));
        log.addBindValue(qlonglong(cut));
        // The logged total covers both the dropped months and the row-by-row delete.
        log.addBindValue(qlonglong(out.RecordsDeleted));
        if (!log.exec()) ThrowServerFailure(log);
    });
    // Counts gathered inside a failed transaction are reset, in line with the header's rule that
    // nothing was deleted then.
    if (out.Problem) {
        out.RecordsDeleted = 0;
        out.MonthsDropped = 0;
    }
    return out;
}
