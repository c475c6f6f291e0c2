#include "archive/ArchiveSend.h"

#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>
#include <vector>

#include "archive/ArchiveServerSchema.h"
#include "archive/ArchiveServerTexts.h"

namespace {

// Records go to the server in statements of this many rows (each column one
// array parameter).
constexpr int kRecordsPerStatement = 8192;

struct Failed {
    ServerProblem problem;
};

// A failed statement of the server, or of the local archive.
[[noreturn]] void ServerFailed(const QSqlQuery& q) {
    throw Failed{ClassifyServerError(q.lastError(), true)};
}
[[noreturn]] void LocalFailed(const QSqlQuery& q) {
    throw Failed{{ServerFailure::LocalArchive, q.lastError().text().toStdString()}};
}

// The columns of a server table and their types (information_schema's
// data_type: bigint, integer, text, bytea, ...).
using ColumnTypes = QHash<QString, QString>;

ColumnTypes ServerColumns(QSqlDatabase& server, const QString& table) {
    QSqlQuery q(server);
    q.prepare(
        "SELECT column_name, data_type FROM information_schema.columns"
        " WHERE table_schema = current_schema() AND table_name = ?");
    q.addBindValue(table);
    if (!q.exec()) ServerFailed(q);
    ColumnTypes types;
    while (q.next()) types.insert(q.value(0).toString(), q.value(1).toString());
    return types;
}

// A value of the local archive as the server column of that type takes it:
// bytes exactly as they are for bytea, the value itself otherwise. An empty
// text or byte string stays empty: the driver would send a null one as NULL.
QVariant ForServer(const QVariant& value, const QString& type) {
    if (value.isNull()) return value;
    if (type == "bytea") {
        QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                   : value.toString().toUtf8();
        if (bytes.isNull()) bytes = QByteArray("");
        return bytes;
    }
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QStringLiteral("");
    return value;
}

// One row of the local archive: the columns the server table has too, in the
// local order, without the row's own id.
struct RowColumns {
    QStringList names;
    std::vector<int> localIndex;
};

RowColumns SharedColumns(const QSqlRecord& local, const ColumnTypes& server) {
    RowColumns columns;
    for (int i = 0; i < local.count(); ++i) {
        const QString name = local.fieldName(i);
        if (name == "id" || !server.contains(name)) continue;
        columns.names << name;
        columns.localIndex.push_back(i);
    }
    return columns;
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

class Sender {
  public:
    Sender(Archive& local, QSqlDatabase& server, std::string archiveId)
        : local_(local.Db()), server_(server), archiveId_(QString::fromStdString(archiveId)) {
        deviceTypes_ = ServerColumns(server_, "devices");
        sourceTypes_ = ServerColumns(server_, "sources");
        recordTypes_ = ServerColumns(server_, "records");
    }

    // Sends one source in one server transaction. False when the server had it
    // already. Throws Failed.
    bool Send(qlonglong sourceId, int64_t& newRecords) {
        const QSqlRecord source = LocalRow("sources", sourceId);
        const QSqlRecord device = LocalRow("devices", source.value("device_id").toLongLong());

        Exec("BEGIN");
        try {
            // Taken first: a second sender of the same download waits here and
            // then finds it taken.
            QSqlQuery claim(server_);
            claim.prepare(
                "INSERT INTO received_sources (origin_archive, origin_source, received_at)"
                " VALUES (?, ?, ?) ON CONFLICT DO NOTHING");
            claim.addBindValue(archiveId_);
            claim.addBindValue(sourceId);
            claim.addBindValue(QDateTime::currentMSecsSinceEpoch());
            if (!claim.exec()) ServerFailed(claim);
            if (claim.numRowsAffected() == 0) {
                Exec("ROLLBACK");
                return false;
            }
            const qlonglong serverDevice = StoreDevice(device);
            const qlonglong serverSource = StoreSource(source, serverDevice);
            QSqlQuery link(server_);
            link.prepare(
                "UPDATE received_sources SET source_id = ?"
                " WHERE origin_archive = ? AND origin_source = ?");
            link.addBindValue(serverSource);
            link.addBindValue(archiveId_);
            link.addBindValue(sourceId);
            if (!link.exec()) ServerFailed(link);
            newRecords = StoreRecords(sourceId, serverDevice, serverSource);
            Exec("COMMIT");
        } catch (const Failed&) {
            QSqlQuery(server_).exec("ROLLBACK");
            throw;
        }
        return true;
    }

  private:
    void Exec(const QString& statement) {
        QSqlQuery q(server_);
        if (!q.exec(statement)) ServerFailed(q);
    }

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

    // The device by its serial number: added when new, its values brought up to
    // date when these are newer. The server's own id.
    qlonglong StoreDevice(const QSqlRecord& device) {
        const RowColumns columns = SharedColumns(device, deviceTypes_);
        QStringList marks, updates;
        for (const QString& name : columns.names) {
            marks << "?";
            if (name != "serial" && name != "hidden") updates << name + " = EXCLUDED." + name;
        }
        QString statement = "INSERT INTO devices (" + columns.names.join(", ") + ") VALUES (" +
                            marks.join(", ") + ") ON CONFLICT (serial) DO ";
        if (updates.isEmpty() || !columns.names.contains("values_at"))
            statement += "NOTHING";
        else
            statement += "UPDATE SET " + updates.join(", ") +
                         " WHERE devices.values_at < EXCLUDED.values_at";
        QSqlQuery insert(server_);
        insert.prepare(statement);
        for (size_t i = 0; i < columns.localIndex.size(); ++i)
            insert.addBindValue(ForServer(device.value(columns.localIndex[i]),
                                          deviceTypes_.value(columns.names[int(i)])));
        if (!insert.exec()) ServerFailed(insert);

        QSqlQuery find(server_);
        find.prepare("SELECT id FROM devices WHERE serial = ?");
        find.addBindValue(ForServer(device.value("serial"), deviceTypes_.value("serial")));
        if (!find.exec()) ServerFailed(find);
        if (!find.next()) throw Failed{{ServerFailure::RefusedData, "the device was not stored"}};
        return find.value(0).toLongLong();
    }

    qlonglong StoreSource(const QSqlRecord& source, qlonglong serverDevice) {
        const RowColumns columns = SharedColumns(source, sourceTypes_);
        QStringList marks;
        for (int i = 0; i < columns.names.size(); ++i) marks << "?";
        QSqlQuery insert(server_);
        insert.prepare("INSERT INTO sources (" + columns.names.join(", ") + ") VALUES (" +
                       marks.join(", ") + ") RETURNING id");
        for (size_t i = 0; i < columns.localIndex.size(); ++i) {
            const QString& name = columns.names[int(i)];
            insert.addBindValue(name == "device_id" ? QVariant(serverDevice)
                                                    : ForServer(source.value(columns.localIndex[i]),
                                                                sourceTypes_.value(name)));
        }
        if (!insert.exec()) ServerFailed(insert);
        if (!insert.next())
            throw Failed{{ServerFailure::RefusedData, "the download was not stored"}};
        return insert.value(0).toLongLong();
    }

    // The records this source brought into the local archive, in statements of
    // many rows; those the server holds already are left as they are. The number
    // of records new to the server.
    int64_t StoreRecords(qlonglong sourceId, qlonglong serverDevice, qlonglong serverSource) {
        QSqlQuery read(local_);
        read.setForwardOnly(true);
        read.prepare("SELECT * FROM records WHERE source_id = ? ORDER BY id");
        read.addBindValue(sourceId);
        if (!read.exec()) LocalFailed(read);
        const RowColumns columns = SharedColumns(read.record(), recordTypes_);
        const int n = int(columns.names.size());
        std::vector<bool> bytes(n);
        QStringList casts, picks;
        for (int c = 0; c < n; ++c) {
            const QString type = recordTypes_.value(columns.names[c]);
            bytes[c] = type == "bytea";
            casts << "CAST(? AS " + (bytes[c] ? QString("text") : type) + "[])";
            picks << (bytes[c] ? "decode(" + columns.names[c] + ", 'hex')" : columns.names[c]);
        }
        const QString statement = "INSERT INTO records (" + columns.names.join(", ") + ") SELECT " +
                                  picks.join(", ") + " FROM unnest(" + casts.join(", ") +
                                  ") AS r(" + columns.names.join(", ") + ") ON CONFLICT DO NOTHING";
        QSqlQuery insert(server_);
        if (!insert.prepare(statement)) ServerFailed(insert);

        int64_t added = 0;
        std::vector<QString> arrays(n);
        int rows = 0;
        const auto flush = [&] {
            if (rows == 0) return;
            for (int c = 0; c < n; ++c) {
                arrays[c] += QLatin1Char('}');
                insert.bindValue(c, arrays[c]);
            }
            if (!insert.exec()) ServerFailed(insert);
            added += insert.numRowsAffected();
            rows = 0;
        };
        while (read.next()) {
            for (int c = 0; c < n; ++c) {
                QString& literal = arrays[c];
                if (rows == 0)
                    literal = QStringLiteral("{");
                else
                    literal += QLatin1Char(',');
                const QString& name = columns.names[c];
                const QVariant value = name == "device_id"   ? QVariant(serverDevice)
                                       : name == "source_id" ? QVariant(serverSource)
                                                             : read.value(columns.localIndex[c]);
                AppendElement(literal, value, bytes[c]);
            }
            if (++rows == kRecordsPerStatement) flush();
        }
        if (read.lastError().isValid()) LocalFailed(read);
        flush();
        return added;
    }

    QSqlDatabase& local_;
    QSqlDatabase& server_;
    QString archiveId_;
    ColumnTypes deviceTypes_, sourceTypes_, recordTypes_;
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

SendReport SendUnsent(Archive& local, const ArchiveServerAddress& address,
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
    report.Problem = OpenArchiveServer(address, connection);
    if (report.Problem) {
        QSqlDatabase::removeDatabase(connection);
        report.Unsent = unsentNow();
        return report;
    }
    // The archive's own tables on the server, created or migrated as in a local
    // archive, one PC at a time.
    ArchiveError archiveError;
    std::unique_ptr<Archive> server;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (const QSqlError e = LockServerSchema(db); e.isValid()) {
            report.Problem = ClassifyServerError(e, true);
        } else {
            server = Archive::Attach(connection, address.Shown(), archiveError);
            if (server) UnlockServerSchema(server->Db());
        }
    }
    if (!server) {
        QSqlDatabase::removeDatabase(connection);
        if (!report.Problem) {
            report.Problem =
                archiveError.Problem == ArchiveProblem::NewerVersion
                    ? ServerProblem{ServerFailure::NewerSchema, archiveError.Detail}
                    : ClassifyServerError(
                          QSqlError({}, QString::fromStdString(archiveError.Detail)), true);
        }
        report.Unsent = unsentNow();
        return report;
    }

    std::string serverId;
    report.Problem = PrepareServerReceiveTables(server->Db(), &serverId);
    if (report.Problem) {
        report.Unsent = unsentNow();
        return report;
    }
    const QString serverKey = QString::fromStdString(serverId);
    try {
        RememberServer(local.Db(), address, serverKey);
        const std::vector<qlonglong> unsent = UnsentSources(local.Db(), serverKey);
        Sender sender(local, server->Db(), archiveId);
        int done = 0;
        for (const qlonglong id : unsent) {
            int64_t records = 0;
            if (sender.Send(id, records)) {
                ++report.Downloads;
                report.Records += records;
            } else {
                ++report.AlreadyThere;
            }
            // Only now that the server has committed it.
            MarkSent(local.Db(), serverKey, id);
            if (progress) progress(++done, int(unsent.size()));
        }
    } catch (const Failed& f) {
        report.Problem = f.problem;
    }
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

std::string SendReportText(const TextTable& texts, const ArchiveServerAddress& server,
                           const SendReport& report) {
    std::string text = FillFormat(
        Text(texts, kArchiveServerSent),
        {server.Shown(), std::to_string(report.Downloads), std::to_string(report.Records)});
    if (report.Problem) text += "\n" + ServerProblemText(texts, server, report.Problem);
    if (report.Unsent > 0)
        text +=
            "\n" + FillFormat(Text(texts, kArchiveServerUnsent), {std::to_string(report.Unsent)});
    return text;
}
