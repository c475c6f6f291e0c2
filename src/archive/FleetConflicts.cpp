/*
 * Reads the record conflicts the archive server keeps, and how many each device has.
 * FleetConflicts and FleetConflictCounts each run one query inside InServerTransaction, and its
 * outcome is stored in the caller's problem. ConflictOfRow and SideOf read a result row by column
 * position, so the SELECT list must keep the order they expect. Utf8 turns serials and shown
 * results into std::string whether the driver returns bytes or text.
 */
#include "archive/FleetConflicts.h"

#include <QVariant>

#include "archive/ArchiveQuery.h"
#include "archive/ServerTransaction.h"

namespace {

// Byte arrays are taken as they are; any other value goes through QString and is encoded as UTF-8.
// The length is passed explicitly, so zero bytes inside the value are kept.
std::string Utf8(const QVariant& v) {
    const QByteArray b =
        v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

ConflictSide SideOf(const QSqlQuery& q, int at) {
    ConflictSide s;
    s.ShownResult = Utf8(q.value(at));
    // A NULL reading leaves Reading at its default instead of storing the 0 that toInt would give.
    if (!q.value(at + 1).isNull()) s.Reading = q.value(at + 1).toInt();
    s.PcName = q.value(at + 2).toString().toStdString();
    s.Site = q.value(at + 3).toString().toStdString();
    s.ReceivedAtMs = q.value(at + 4).toLongLong();
    return s;
}

}  // namespace

ServerConflict ConflictOfRow(const QSqlQuery& row, int first, std::string serial) {
    ServerConflict c;
    c.Serial = std::move(serial);
    // One taken column holds both date and time; UnpackTaken splits it into c.Date and c.Time.
    UnpackTaken(row.value(first).toLongLong(), c.Date, c.Time);
    c.Counter = row.value(first + 1).toInt();
    // With first = 1 in FleetConflicts: columns 3 to 7 are the later version from
    // record_conflicts, and columns 8 to 12 are the held record with its source's PC, site and
    // received time.
    c.Sent = SideOf(row, first + 2);
    c.Held = SideOf(row, first + 7);
    return c;
}

std::vector<ServerConflict> FleetConflicts(Archive& server,
                                           const std::optional<std::string>& serial, int limit,
                                           ServerProblem& problem) {
    std::vector<ServerConflict> found;
    problem = InServerTransaction(server.Db(), [&] {
        QSqlQuery q(server.Db());
        q.setForwardOnly(true);
        // %1 adds the WHERE clause only when a serial is given, so there are one or two
        // placeholders and the binds must follow: serial first, then limit. Ties on received_at
        // are ordered by device, taken and counter.
        if (!q.prepare(
                QStringLiteral(
                    "SELECT d.serial, c.taken, c.counter, c.shown_result, c.reading, c.pc_name,"
                    " c.site, c.received_at, r.shown_result, r.reading, s.pc_name, s.site,"
                    " s.received_at FROM record_conflicts c JOIN devices d ON d.id = c.device_id"
                    " JOIN records r ON r.device_id = c.device_id AND r.taken = c.taken AND"
                    " r.counter = c.counter JOIN sources s ON s.device_id = r.device_id AND s.id ="
                    " r.source_id %1 ORDER BY c.received_at DESC, c.device_id, c.taken, c.counter"
                    " LIMIT ?")
                    .arg(serial ? "WHERE d.serial = ?" : "")))
            ThrowServerFailure(q);
        if (serial) q.addBindValue(QByteArray(serial->data(), qsizetype(serial->size())));
        q.addBindValue(limit);
        if (!q.exec()) ThrowServerFailure(q);
        while (q.next()) found.push_back(ConflictOfRow(q, 1, Utf8(q.value(0))));
    });
    return found;
}

std::vector<std::pair<std::string, int64_t>> FleetConflictCounts(Archive& server,
                                                                 ServerProblem& problem) {
    std::vector<std::pair<std::string, int64_t>> counts;
    problem = InServerTransaction(server.Db(), [&] {
        QSqlQuery q(server.Db());
        q.setForwardOnly(true);
        // Only devices whose summary count is above zero appear, sorted by serial. The counts come
        // from device_summary, not from counting record_conflicts.
        if (!q.exec("SELECT d.serial, s.conflicts FROM device_summary s JOIN devices d ON d.id ="
                    " s.device_id WHERE s.conflicts > 0 ORDER BY d.serial"))
            ThrowServerFailure(q);
        while (q.next()) counts.emplace_back(Utf8(q.value(0)), q.value(1).toLongLong());
    });
    return counts;
}
