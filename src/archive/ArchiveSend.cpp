#include "archive/ArchiveSend.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QUuid>
#include <QVariant>
#include <vector>

#include "archive/ArchiveQuery.h"
#include "archive/ArchiveServerSchema.h"
#include "archive/ArchiveServerTexts.h"
#include "archive/ArchiveStore.h"
#include "archive/FleetConflicts.h"
#include "archive/FleetServerSetup.h"
#include "archive/ServerTransaction.h"

namespace {

// Records go to the server in statements of this many rows (each column one
// array parameter).
constexpr int kRecordsPerStatement = 8192;

// How a column travels to the server.
enum class Kind : uint8_t { Int, BigInt, Text, Bytes };

struct Column {
    const char* Name;
    Kind Type;
};

// The columns a download brings to the server, as the local archive holds
// them (the server's own: received_at, site).
constexpr Column kSourceColumns[] = {
    {"kind", Kind::Int},         {"archived_at", Kind::BigInt},
    {"pc_name", Kind::Text},     {"user_account", Kind::Text},
    {"complete", Kind::Int},     {"record_count", Kind::Int},
    {"device_total", Kind::Int}, {"new_records", Kind::Int},
    {"duplicates", Kind::Int},   {"content_sha256", Kind::Text},
    {"file_name", Kind::Bytes},  {"model", Kind::Bytes},
    {"serial", Kind::Bytes},     {"sensor_serial", Kind::Bytes},
    {"sw_version", Kind::Bytes}, {"hw_version", Kind::Bytes},
    {"cal_year", Kind::Int},     {"cal_month", Kind::Int},
    {"cal_day", Kind::Int},      {"cal_cycle", Kind::Int},
    {"language", Kind::Int},     {"unit", Kind::Int},
};

constexpr Column kDeviceColumns[] = {
    {"serial", Kind::Bytes},     {"model", Kind::Bytes},      {"sensor_serial", Kind::Bytes},
    {"sw_version", Kind::Bytes}, {"hw_version", Kind::Bytes}, {"cal_year", Kind::Int},
    {"cal_month", Kind::Int},    {"cal_day", Kind::Int},      {"cal_cycle", Kind::Int},
    {"language", Kind::Int},     {"unit", Kind::Int},         {"values_at", Kind::BigInt},
};

// A record's columns as the local archive holds them (device_id and source_id
// are the server's ids; search_text is made from free_text).
constexpr Column kRecordColumns[] = {
    {"taken", Kind::BigInt},     {"counter", Kind::Int},        {"source_row", Kind::Int},
    {"rec_year", Kind::Int},     {"rec_month", Kind::Int},      {"rec_day", Kind::Int},
    {"rec_hour", Kind::Int},     {"rec_minute", Kind::Int},     {"rec_second", Kind::Int},
    {"mode_byte", Kind::Int},    {"reading", Kind::Int},        {"second_reading", Kind::Int},
    {"temperature", Kind::Int},  {"slope", Kind::Int},          {"test_mode", Kind::Int},
    {"unit", Kind::Int},         {"alcohol", Kind::Int},        {"free_text", Kind::Bytes},
    {"shown_mode", Kind::Bytes}, {"shown_result", Kind::Bytes}, {"shown_date", Kind::Bytes},
    {"shown_time", Kind::Bytes},
};

// The values that make a record what it is: a record whose values contradict
// these (both known, and different) is a conflict. What was shown is not
// among them: it is in the words of the PC's language.
constexpr const char* kCompared[] = {"mode_byte",   "reading", "second_reading",
                                     "temperature", "slope",   "test_mode",
                                     "unit",        "alcohol", "free_text"};

const char* TypeName(Kind k) {
    switch (k) {
        case Kind::Int:
            return "integer";
        case Kind::BigInt:
            return "bigint";
        case Kind::Text:
            return "text";
        case Kind::Bytes:
            return "bytea";
    }
    return "text";
}

struct Failed {
    ServerProblem problem;
};

[[noreturn]] void LocalFailed(const QSqlQuery& q) {
    throw Failed{{ServerFailure::LocalArchive, q.lastError().text().toStdString()}};
}

// A value of the local archive as the server column of that kind takes it:
// bytes exactly as they are, the value itself otherwise. An empty text or
// byte string stays empty: the driver would send a null one as NULL.
QVariant ForServer(const QVariant& value, Kind kind) {
    if (value.isNull()) return value;
    if (kind == Kind::Bytes) {
        QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                   : value.toString().toUtf8();
        if (bytes.isNull()) bytes = QByteArray("");
        return bytes;
    }
    if (kind == Kind::Text) {
        const QString text = value.toString();
        return text.isNull() ? QStringLiteral("") : text;
    }
    return value.toLongLong();
}

// One element of a PostgreSQL array literal: NULL, or the text in double
// quotes with " and \ escaped; bytes as their hexadecimal digits.
void AppendElement(QString& literal, const QVariant& value, bool bytes) {
    if (value.isNull()) {
        literal += QLatin1String("NULL");
        return;
    }
    literal += QLatin1Char('"');
    if (bytes) {
        const QByteArray raw = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                       : value.toString().toUtf8();
        literal += QString::fromLatin1(raw.toHex());
    } else {
        const QString text = value.toString();
        for (const QChar c : text) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\')) literal += QLatin1Char('\\');
            literal += c;
        }
    }
    literal += QLatin1Char('"');
}

// The free text as the server searches it: the bytes read as UTF-8 (others
// replaced), without the NUL characters a text cannot hold.
QVariant SearchText(const QVariant& freeText) {
    if (freeText.isNull()) return {};
    QString text = QString::fromUtf8(freeText.toByteArray());
    text.remove(QChar(0));
    return text;
}

std::string Utf8(const QVariant& v) {
    const QByteArray b =
        v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Prepares a statement of the server; a statement that cannot be prepared (a
// lock held too long, a missing column) throws with the server's own words.
void Prepare(QSqlQuery& q, const QString& sql) {
    if (!q.prepare(sql)) ThrowServerFailure(q);
}

// The server's time in milliseconds since 1970, as SQL.
constexpr const char* kServerNowMs = "CAST(extract(epoch FROM clock_timestamp()) * 1000 AS BIGINT)";

class Sender {
  public:
    Sender(Archive& local, QSqlDatabase& server, std::string site)
        : local_(local.Db()), server_(server), site_(QString::fromStdString(site)) {}

    // Sends one source in one server transaction. False when the server held
    // it already. Throws Failed.
    bool Send(qlonglong sourceId, int64_t& newRecords, std::vector<ServerConflict>& conflicts) {
        const QSqlRecord source = LocalRow("sources", sourceId);
        const QSqlRecord device = LocalRow("devices", source.value("device_id").toLongLong());
        MakeMonths(sourceId);

        bool stored = false;
        const ServerProblem problem = InServerTransaction(server_, [&] {
            const qlonglong serverDevice = StoreDevice(device);
            const std::optional<qlonglong> serverSource = StoreSource(source, serverDevice);
            if (!serverSource) return;  // the server has this content already
            stored = true;
            newRecords = StoreRecords(sourceId, serverDevice, *serverSource);
            int64_t newConflicts = 0;
            const std::vector<ServerConflict> found =
                StoreConflicts(Utf8(device.value("serial")), newConflicts);
            conflicts.insert(conflicts.end(), found.begin(), found.end());
            UpdateSummary(
                serverDevice, newRecords, newConflicts,
                source.value("kind").toInt() == static_cast<int>(ArchiveSourceKind::Download)
                    ? std::optional<qlonglong>(source.value("archived_at").toLongLong())
                    : std::nullopt);
        });
        if (problem) throw Failed{problem};
        return stored;
    }

    // The programming runs of the local archive the server does not hold yet
    // (each known by device, start and PC), in one transaction.
    void SendUpdateHistory() {
        static const char* const columns[] = {"device_serial", "started_at",  "pc_name",
                                              "device_number", "model",       "from_version",
                                              "to_version",    "code_file",   "code_sha256",
                                              "outcome",       "failed_step", "user_account"};
        QStringList names, marks;
        for (const char* c : columns) {
            names << c;
            marks << "?";
        }
        QSqlQuery read(local_);
        read.setForwardOnly(true);
        if (!read.exec("SELECT " + names.join(", ") + " FROM update_history ORDER BY id"))
            LocalFailed(read);
        std::vector<QVariantList> runs;
        while (read.next()) {
            QVariantList run;
            for (int c = 0; c < int(std::size(columns)); ++c)
                run << ForServer(read.value(c), c == 0   ? Kind::Bytes
                                                : c == 1 ? Kind::BigInt
                                                         : Kind::Text);
            runs.push_back(std::move(run));
        }
        if (runs.empty()) return;
        const ServerProblem problem = InServerTransaction(server_, [&] {
            QSqlQuery insert(server_);
            Prepare(insert, "INSERT INTO update_history (site, " + names.join(", ") +
                                ") VALUES (?, " + marks.join(", ") + ") ON CONFLICT DO NOTHING");
            for (const QVariantList& run : runs) {
                insert.addBindValue(site_);
                for (const QVariant& v : run) insert.addBindValue(v);
                if (!insert.exec()) ThrowServerFailure(insert);
            }
        });
        if (problem) throw Failed{problem};
    }

  private:
    QSqlRecord LocalRow(const QString& table, qlonglong id) {
        QSqlQuery q(local_);
        q.prepare("SELECT * FROM " + table + " WHERE id = ?");
        q.addBindValue(id);
        if (!q.exec()) LocalFailed(q);
        if (!q.next())
            throw Failed{{ServerFailure::LocalArchive,
                          table.toStdString() + " row " + std::to_string(id) + " is missing"}};
        return q.record();
    }

    // The months of the source's records get their partitions first, each in
    // a short transaction of its own (adding one locks the records table for
    // a moment); so do this month and the next two, so that the turn of a
    // month does not find senders and readers waiting for that lock. A month
    // is known by the range of the partition that holds it, whatever its name.
    void MakeMonths(qlonglong sourceId) {
        if (!monthsRead_) {
            const ServerProblem problem = InServerTransaction(server_, [&] {
                QSqlQuery q(server_);
                if (!q.exec("SELECT pg_get_expr(c.relpartbound, c.oid) FROM pg_inherits i JOIN"
                            " pg_class c ON c.oid = i.inhrelid WHERE i.inhparent ="
                            " 'records'::regclass"))
                    ThrowServerFailure(q);
                static const QRegularExpression bounds(
                    QStringLiteral("FROM \\('?(-?\\d+)'?\\) TO \\('?(-?\\d+)'?\\)"));
                while (q.next()) {
                    const QRegularExpressionMatch m = bounds.match(q.value(0).toString());
                    if (m.hasMatch())
                        ranges_.emplace_back(m.captured(1).toLongLong(),
                                             m.captured(2).toLongLong());
                }
            });
            if (problem) throw Failed{problem};
            monthsRead_ = true;
        }
        QSqlQuery q(local_);
        q.prepare("SELECT DISTINCT taken >> 32 FROM records WHERE source_id = ?");
        q.addBindValue(sourceId);
        if (!q.exec()) LocalFailed(q);
        std::vector<qlonglong> months;
        while (q.next()) months.push_back(q.value(0).toLongLong());
        const QDate today = QDate::currentDate();
        for (int ahead = 0; ahead < 3; ++ahead) {
            const QDate month = today.addMonths(ahead);
            months.push_back((qlonglong(month.year()) << 8) | month.month());
        }
        QStringList missing;
        for (const qlonglong month : months) {
            if (Covered(month)) continue;
            missing << QString::number(month);
            ranges_.emplace_back(month << 32, (month + 1) << 32);
        }
        // The function takes at most 24 months a call.
        for (qsizetype from = 0; from < missing.size(); from += 24) {
            const ServerProblem problem = InServerTransaction(server_, [&] {
                QSqlQuery make(server_);
                Prepare(make, "SELECT fleet_add_months(CAST(? AS BIGINT[]))");
                make.addBindValue("{" + missing.mid(from, 24).join(',') + "}");
                if (!make.exec()) ThrowServerFailure(make);
            });
            if (problem) throw Failed{problem};
        }
    }

    bool Covered(qlonglong month) const {
        const qlonglong first = month << 32, end = (month + 1) << 32;
        for (const auto& [from, to] : ranges_)
            if (from <= first && end <= to) return true;
        return false;
    }

    // The device by its serial number: added when new, its values brought up to
    // date when these are newer. The server's own id.
    qlonglong StoreDevice(const QSqlRecord& device) {
        QStringList names, marks, updates;
        for (const Column& c : kDeviceColumns) {
            names << c.Name;
            marks << "?";
            if (QLatin1String(c.Name) != QLatin1String("serial"))
                updates << QStringLiteral("%1 = EXCLUDED.%1").arg(c.Name);
        }
        QSqlQuery insert(server_);
        Prepare(insert, "INSERT INTO devices (" + names.join(", ") + ") VALUES (" +
                            marks.join(", ") + ") ON CONFLICT (serial) DO UPDATE SET " +
                            updates.join(", ") + " WHERE devices.values_at < EXCLUDED.values_at");
        for (const Column& c : kDeviceColumns)
            insert.addBindValue(ForServer(device.value(c.Name), c.Type));
        if (!insert.exec()) ThrowServerFailure(insert);

        QSqlQuery find(server_);
        Prepare(find, "SELECT id FROM devices WHERE serial = ?");
        find.addBindValue(ForServer(device.value("serial"), Kind::Bytes));
        if (!find.exec()) ThrowServerFailure(find);
        if (!find.next())
            throw ServerStatementFailed{{ServerFailure::RefusedData, "the device was not stored"}};
        return find.value(0).toLongLong();
    }

    // The download, unless the server holds its content already (then
    // nothing). A second PC sending the same content at the same moment waits
    // here for the first and then finds it.
    std::optional<qlonglong> StoreSource(const QSqlRecord& source, qlonglong serverDevice) {
        QStringList names{"device_id", "received_at", "site"}, marks{"?", kServerNowMs, "?"};
        for (const Column& c : kSourceColumns) {
            names << c.Name;
            marks << "?";
        }
        QSqlQuery insert(server_);
        Prepare(insert, "INSERT INTO sources (" + names.join(", ") + ") VALUES (" +
                            marks.join(", ") +
                            ") ON CONFLICT (device_id, content_sha256) DO NOTHING RETURNING id");
        insert.addBindValue(serverDevice);
        insert.addBindValue(site_);
        for (const Column& c : kSourceColumns)
            insert.addBindValue(ForServer(source.value(c.Name), c.Type));
        if (!insert.exec()) ThrowServerFailure(insert);
        if (!insert.next()) return std::nullopt;
        return insert.value(0).toLongLong();
    }

    // The records this source brought into the local archive go to a table of
    // the transaction in statements of many rows, and from there into records;
    // those the server holds already are left as they are. The number of
    // records new to the server.
    int64_t StoreRecords(qlonglong sourceId, qlonglong serverDevice, qlonglong serverSource) {
        QStringList names{"device_id", "source_id"};
        for (const Column& c : kRecordColumns) names << c.Name;
        names << "search_text";
        ServerExec(server_, "CREATE TEMPORARY TABLE incoming ON COMMIT DROP AS SELECT " +
                                names.join(", ") + " FROM records WITH NO DATA");

        QStringList casts{"CAST(? AS bigint[])", "CAST(? AS bigint[])"};
        QStringList picks{"device_id", "source_id"};
        for (const Column& c : kRecordColumns) {
            const bool bytes = c.Type == Kind::Bytes;
            casts << QStringLiteral("CAST(? AS %1[])").arg(bytes ? "text" : TypeName(c.Type));
            picks << (bytes ? QStringLiteral("decode(%1, 'hex')").arg(c.Name)
                            : QString::fromLatin1(c.Name));
        }
        casts << "CAST(? AS text[])";
        picks << "search_text";
        QSqlQuery insert(server_);
        if (!insert.prepare("INSERT INTO incoming (" + names.join(", ") + ") SELECT " +
                            picks.join(", ") + " FROM unnest(" + casts.join(", ") + ") AS r(" +
                            names.join(", ") + ")"))
            ThrowServerFailure(insert);

        QSqlQuery read(local_);
        read.setForwardOnly(true);
        QStringList localNames;
        for (const Column& c : kRecordColumns) localNames << c.Name;
        read.prepare("SELECT " + localNames.join(", ") +
                     " FROM records WHERE source_id = ? ORDER BY id");
        read.addBindValue(sourceId);
        if (!read.exec()) LocalFailed(read);

        const int n = int(std::size(kRecordColumns));
        const int freeText = int(localNames.indexOf("free_text"));
        std::vector<QString> arrays(n + 3);
        int rows = 0;
        const auto flush = [&] {
            if (rows == 0) return;
            for (int c = 0; c < n + 3; ++c) {
                arrays[c] += QLatin1Char('}');
                insert.bindValue(c, arrays[c]);
            }
            if (!insert.exec()) ThrowServerFailure(insert);
            rows = 0;
        };
        const auto add = [&](int c, const QVariant& value, bool bytes) {
            QString& literal = arrays[c];
            if (rows == 0)
                literal = QStringLiteral("{");
            else
                literal += QLatin1Char(',');
            AppendElement(literal, value, bytes);
        };
        while (read.next()) {
            add(0, serverDevice, false);
            add(1, serverSource, false);
            for (int c = 0; c < n; ++c)
                add(c + 2, read.value(c), kRecordColumns[c].Type == Kind::Bytes);
            add(n + 2, SearchText(read.value(freeText)), false);
            if (++rows == kRecordsPerStatement) flush();
        }
        if (read.lastError().isValid()) LocalFailed(read);
        flush();

        QSqlQuery keep(server_);
        if (!keep.exec("INSERT INTO records (" + names.join(", ") + ") SELECT " + names.join(", ") +
                       " FROM incoming ON CONFLICT DO NOTHING"))
            ThrowServerFailure(keep);
        return keep.numRowsAffected();
    }

    // The records of the transaction's table that the server held before with
    // values that contradict them are kept beside the first, once per version.
    // Runs after the records were stored, so that it sees what other senders
    // committed meanwhile.
    std::vector<ServerConflict> StoreConflicts(const std::string& serial, int64_t& stored) {
        QStringList differ, values, incoming;
        for (const char* c : kCompared)
            differ << QStringLiteral("(i.%1 IS NOT NULL AND r.%1 IS NOT NULL AND i.%1 <> r.%1)")
                          .arg(c);
        // The number a result shows: a record read from a file has no raw
        // reading, and only its shown result tells a reading apart (in any
        // language the number is the same, with a point or a comma).
        const QString shownNumber = QStringLiteral(
            "translate(substring(encode(%1.shown_result, 'escape') FROM"
            " '[0-9]+(?:[.,][0-9]+)?'), ',', '.')");
        differ << QStringLiteral("(%1 IS NOT NULL AND %2 IS NOT NULL AND %1 <> %2)")
                      .arg(shownNumber.arg("i"), shownNumber.arg("r"));
        for (const Column& c : kRecordColumns) {
            const QString name = QString::fromLatin1(c.Name);
            if (name == "taken" || name == "counter" || name == "source_row") continue;
            values << name;
            incoming << "i." + name;
        }
        QStringList md5Parts;
        for (const char* c : kCompared) md5Parts << QStringLiteral("i.%1").arg(c);
        md5Parts << shownNumber.arg("i");
        const QString from =
            " FROM incoming i JOIN records r ON r.device_id = i.device_id AND r.taken = i.taken"
            " AND r.counter = i.counter JOIN sources s ON s.device_id = i.device_id AND s.id ="
            " i.source_id";
        const QString where = " WHERE r.source_id <> i.source_id AND (" + differ.join(" OR ") + ")";
        // Each version once; the number of versions new to the server.
        QSqlQuery keep(server_);
        Prepare(keep,
                "INSERT INTO record_conflicts (device_id, taken, counter, values_md5,"
                " source_id, source_row, received_at, pc_name, site, " +
                    values.join(", ") +
                    ") SELECT i.device_id, i.taken, i.counter,"
                    " md5(CAST(ROW(" +
                    md5Parts.join(", ") +
                    ") AS text)), i.source_id,"
                    " i.source_row, s.received_at, s.pc_name, s.site, " +
                    incoming.join(", ") + from + where + " ON CONFLICT DO NOTHING");
        if (!keep.exec()) ThrowServerFailure(keep);
        stored = keep.numRowsAffected();
        // Every record of this download that contradicts the server is named,
        // also when another PC brought the same version before.
        QSqlQuery q(server_);
        Prepare(q,
                "SELECT i.taken, i.counter, i.shown_result, i.reading, s.pc_name, s.site,"
                " s.received_at, r.shown_result, r.reading, h.pc_name, h.site, h.received_at" +
                    from + " JOIN sources h ON h.device_id = r.device_id AND h.id = r.source_id" +
                    where + " ORDER BY i.taken, i.counter");
        if (!q.exec()) ThrowServerFailure(q);
        std::vector<ServerConflict> found;
        while (q.next()) found.push_back(ConflictOfRow(q, 0, serial));
        return found;
    }

    // The device's line of the summary, in the send's own transaction.
    void UpdateSummary(qlonglong serverDevice, int64_t added, int64_t conflicts,
                       std::optional<qlonglong> downloadedAt) {
        QSqlQuery span(server_);
        if (!span.exec("SELECT min(taken), max(taken) FROM incoming") || !span.next())
            ThrowServerFailure(span);
        // Through the server's function: a sender may add to the summary,
        // never set it.
        QSqlQuery q(server_);
        Prepare(q, "SELECT fleet_count_send(?, ?, ?, ?, ?, ?)");
        const QVariant none{QMetaType(QMetaType::LongLong)};
        q.addBindValue(serverDevice);
        q.addBindValue(qlonglong(added));
        q.addBindValue(span.value(0).isNull() ? none : span.value(0));
        q.addBindValue(span.value(1).isNull() ? none : span.value(1));
        q.addBindValue(downloadedAt ? QVariant(*downloadedAt) : none);
        q.addBindValue(qlonglong(conflicts));
        if (!q.exec()) ThrowServerFailure(q);
    }

    QSqlDatabase& local_;
    QSqlDatabase& server_;
    QString site_;
    std::vector<std::pair<qlonglong, qlonglong>> ranges_;  // of the partitions of records
    bool monthsRead_ = false;
};

// The sources of the local archive the server with that id has not committed.
std::vector<qlonglong> UnsentSources(QSqlDatabase& local, const QString& serverId) {
    QSqlQuery q(local);
    q.prepare(
        "SELECT id FROM sources WHERE id NOT IN"
        " (SELECT source_id FROM sent_sources WHERE server_id = ?) ORDER BY id");
    q.addBindValue(serverId);
    if (!q.exec()) LocalFailed(q);
    std::vector<qlonglong> ids;
    while (q.next()) ids.push_back(q.value(0).toLongLong());
    return ids;
}

void MarkSent(QSqlDatabase& local, const QString& serverId, qlonglong sourceId) {
    QSqlQuery q(local);
    q.prepare(
        "INSERT OR IGNORE INTO sent_sources (server_id, source_id, sent_at) VALUES (?, ?, ?)");
    q.addBindValue(serverId);
    q.addBindValue(sourceId);
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    if (!q.exec()) LocalFailed(q);
}

void RememberServer(QSqlDatabase& local, const ArchiveServerAddress& address,
                    const QString& serverId) {
    QSqlQuery q(local);
    q.prepare("INSERT OR REPLACE INTO known_servers (address, server_id) VALUES (?, ?)");
    q.addBindValue(QString::fromStdString(address.Shown()));
    q.addBindValue(serverId);
    if (!q.exec()) LocalFailed(q);
}

int CountUnsentFor(QSqlDatabase& local, const ArchiveServerAddress& address) {
    QSqlQuery q(local);
    q.prepare(
        "SELECT count(*) FROM sources WHERE id NOT IN (SELECT s.source_id FROM sent_sources s"
        " JOIN known_servers k ON k.server_id = s.server_id WHERE k.address = ?)");
    q.addBindValue(QString::fromStdString(address.Shown()));
    if (!q.exec() || !q.next()) LocalFailed(q);
    return q.value(0).toInt();
}

}  // namespace

std::string DefaultSite() {
    return QSysInfo::machineHostName().toStdString();
}

SendReport SendUnsent(Archive& local, const ArchiveServerAddress& address, const std::string& site,
                      const SendProgress& progress) {
    SendReport report;
    std::string archiveId;
    report.Problem = PrepareLocalSendTables(local.Db(), &archiveId);
    if (report.Problem) {
        report.Unsent = -1;
        return report;
    }
    const auto unsentNow = [&] {
        try {
            return CountUnsentFor(local.Db(), address);
        } catch (const Failed&) {
            return -1;
        }
    };

    const QString connection = "brev-server-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        report.Problem = OpenArchiveServer(address, connection);
        std::string serverId;
        if (!report.Problem) {
            QSqlDatabase server = QSqlDatabase::database(connection, false);
            report.Problem = PrepareServer(server, &serverId);
            // A login that may only read is told so before anything is sent,
            // rather than by the first refused statement.
            if (!report.Problem) report.Problem = CheckMaySend(server);
            if (!report.Problem) {
                const QString serverKey = QString::fromStdString(serverId);
                try {
                    RememberServer(local.Db(), address, serverKey);
                    const std::vector<qlonglong> unsent = UnsentSources(local.Db(), serverKey);
                    Sender sender(local, server, site.empty() ? DefaultSite() : site);
                    int done = 0;
                    for (const qlonglong id : unsent) {
                        int64_t records = 0;
                        bool stored = false;
                        try {
                            stored = sender.Send(id, records, report.Conflicts);
                        } catch (const Failed& f) {
                            // The server refused this download's data: it
                            // stays unsent and is named, and the others still
                            // go. A connection that broke ends the send.
                            if (f.problem.Failure != ServerFailure::RefusedData) throw;
                            if (!report.Problem) report.Problem = f.problem;
                            if (progress) progress(++done, int(unsent.size()));
                            continue;
                        }
                        if (stored) {
                            ++report.Downloads;
                            report.Records += records;
                        } else {
                            ++report.AlreadyThere;
                        }
                        // Only now that the server has committed it.
                        MarkSent(local.Db(), serverKey, id);
                        if (progress) progress(++done, int(unsent.size()));
                    }
                    sender.SendUpdateHistory();
                } catch (const Failed& f) {
                    report.Problem = f.problem;
                }
            }
            server.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    report.Unsent = unsentNow();
    return report;
}

int CountUnsent(Archive& local, const ArchiveServerAddress& server) {
    std::string archiveId;
    if (PrepareLocalSendTables(local.Db(), &archiveId)) return -1;
    try {
        return CountUnsentFor(local.Db(), server);
    } catch (const Failed&) {
        return -1;
    }
}

namespace {

std::string SideText(const TextTable& texts, const ConflictSide& side) {
    std::string value = side.ShownResult;
    if (side.Reading)
        value += " " + FillFormat(Text(texts, kFleetConflictRaw), {std::to_string(*side.Reading)});
    return FillFormat(
        Text(texts, kFleetConflictSide),
        {value, side.PcName, side.Site,
         QDateTime::fromMSecsSinceEpoch(side.ReceivedAtMs).toString(Qt::ISODate).toStdString()});
}

std::string TwoDigits(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

}  // namespace

std::string ConflictText(const TextTable& texts, const ServerConflict& c) {
    const std::string when = std::to_string(c.Date.Year) + "-" + TwoDigits(c.Date.Month) + "-" +
                             TwoDigits(c.Date.Day) + " " + TwoDigits(c.Time.Hour) + ":" +
                             TwoDigits(c.Time.Mintue) + ":" + TwoDigits(c.Time.Second);
    return FillFormat(Text(texts, kFleetConflictLine),
                      {c.Serial, std::to_string(c.Counter), when, SideText(texts, c.Held),
                       SideText(texts, c.Sent)});
}

std::string SendReportText(const TextTable& texts, const ArchiveServerAddress& server,
                           const SendReport& report) {
    std::string text = FillFormat(
        Text(texts, kArchiveServerSent),
        {server.Shown(), std::to_string(report.Downloads), std::to_string(report.Records)});
    if (!report.Conflicts.empty()) {
        text += "\n" + FillFormat(Text(texts, kFleetConflictsFound),
                                  {std::to_string(report.Conflicts.size())});
        for (const ServerConflict& c : report.Conflicts) text += "\n  " + ConflictText(texts, c);
    }
    if (report.Problem) text += "\n" + ServerProblemText(texts, server, report.Problem);
    if (report.Unsent > 0)
        text +=
            "\n" + FillFormat(Text(texts, kArchiveServerUnsent), {std::to_string(report.Unsent)});
    return text;
}
