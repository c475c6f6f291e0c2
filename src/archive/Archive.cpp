#include "archive/Archive.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <system_error>

#include "core/Utf8Path.h"

namespace {

QString NewConnectionName() {
    return "brev-archive-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

std::filesystem::path ArchiveFileIn(const std::filesystem::path& dataFolder) {
    return dataFolder / kArchiveFileName;
}

Archive::Archive(QString connectionName, std::string name)
    : connection_(std::move(connectionName)),
      name_(std::move(name)),
      db_(QSqlDatabase::database(connection_, false)),
      dialect_(DialectOf(db_)) {}

Archive::~Archive() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

std::unique_ptr<Archive> Archive::Open(const std::filesystem::path& file, ArchiveError& error,
                                       const ArchiveOptions& options) {
    const std::string name = Utf8FromPath(file);
    error = {};
    if (!QSqlDatabase::isDriverAvailable("QSQLITE")) {
        error = {ArchiveProblem::NoDriver, name, "QSQLITE"};
        return nullptr;
    }
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    if (exists && !std::filesystem::is_regular_file(file, ec)) {
        error = {ArchiveProblem::CannotOpen, name, "not a file"};
        return nullptr;
    }
    if (!exists && file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            error = {ArchiveProblem::CannotOpen, name, ec.message()};
            return nullptr;
        }
    }

    const QString connection = NewConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(QString::fromStdString(name));
        db.setConnectOptions(QString("QSQLITE_BUSY_TIMEOUT=%1").arg(options.BusyTimeoutMs));
    }
    std::unique_ptr<Archive> archive(new Archive(connection, name));
    QSqlDatabase& db = archive->db_;
    if (!db.open()) {
        error = ArchiveErrorOf(db, db.lastError(), name);
        if (error.Problem == ArchiveProblem::WriteFailed)
            error.Problem = ArchiveProblem::CannotOpen;
        return nullptr;
    }

    // The first read tells a file that is no database, a damaged one, and one
    // another program holds, before anything is written.
    int version = ReadSchemaVersion(db, error);
    if (error.Failed()) {
        error.File = name;
        if (error.Problem == ArchiveProblem::WriteFailed)
            error.Problem = ArchiveProblem::CannotOpen;
        return nullptr;
    }
    if (version > kArchiveSchemaVersion) {
        error = {ArchiveProblem::NewerVersion, name, std::to_string(version)};
        return nullptr;
    }

    QSqlQuery q(db);
    if (!q.exec("PRAGMA journal_mode = WAL") || !q.next()) {
        error = ArchiveErrorOf(db, q.lastError(), name);
        return nullptr;
    }
    if (q.value(0).toString().compare("wal", Qt::CaseInsensitive) != 0) {
        // SQLite keeps the old journal mode when it cannot write the file.
        error = {ArchiveProblem::ReadOnly, name, "the journal mode cannot be changed"};
        return nullptr;
    }
    // A page cache of up to 32 MiB (taken only as pages are read): a download
    // of a full record memory changes its indexes all over, and the window's
    // pages are read again as it scrolls and sorts.
    for (const char* pragma :
         {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL", "PRAGMA cache_size = -32768"}) {
        if (!q.exec(pragma)) {
            error = ArchiveErrorOf(db, q.lastError(), name);
            return nullptr;
        }
    }
    error = MigrateArchive(db, name);
    if (error.Failed()) return nullptr;
    return archive;
}

std::unique_ptr<Archive> Archive::Attach(const QString& connectionName,
                                         const std::string& displayName, ArchiveError& error) {
    std::unique_ptr<Archive> archive(new Archive(connectionName, displayName));
    QSqlDatabase& db = archive->db_;
    if (!db.isOpen() && !db.open()) {
        error = ArchiveErrorOf(db, db.lastError(), displayName);
        if (error.Problem == ArchiveProblem::WriteFailed)
            error.Problem = ArchiveProblem::CannotOpen;
        return nullptr;
    }
    error = MigrateArchive(db, displayName);
    if (error.Failed()) return nullptr;
    return archive;
}
