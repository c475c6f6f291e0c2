#include "archive/Archive.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "core/FileSystemCalls.h"
#include "core/Utf8Path.h"

namespace {

// How long one attempt waits for another program before the waiting is told
// and the attempt is made again.
constexpr int kBusySliceMs = 250;

QString NewConnectionName() {
    return "brev-archive-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A link at the archive's name or at one of its side files would make the
// database write wherever the link points: a file of another user, another
// program's data. Such a name is refused (Detail: the link), and left as it is.
ArchiveError LinkAtArchiveNames(const std::filesystem::path& file, const std::string& name) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::path side = file;
        side += suffix;
        file_system::NameKind kind = file_system::NameKind::Missing;
        if (const std::error_code ec = file_system::LookAtName(side, kind))
            return {ArchiveProblem::CannotOpen, name, ec.message()};
        if (kind == file_system::NameKind::Link)
            return {ArchiveProblem::Link, name, Utf8FromPath(side)};
    }
    return {};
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
    error = LinkAtArchiveNames(file, name);
    if (error.Failed()) return nullptr;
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

    std::optional<std::chrono::steady_clock::time_point> checkedAt;
    if (exists) {
        // A file that is refused must be left exactly as it is, and closing a
        // connection that may write can carry a log left behind into the
        // file: it is first looked at by a connection that cannot write.
        // Held by another program past the busy timeout, it is not waited for
        // a second time.
        const ArchiveError looked = LookWithoutWriting(name, options, checkedAt);
        if (looked.Problem == ArchiveProblem::Corrupt ||
            looked.Problem == ArchiveProblem::NotADatabase ||
            looked.Problem == ArchiveProblem::NewerVersion ||
            looked.Problem == ArchiveProblem::Locked) {
            error = looked;
            return nullptr;
        }
    }

    std::unique_ptr<Archive> archive = Connect(name, options, false, error);
    if (!archive) return nullptr;
    archive->checkedAt_ = checkedAt;
    error = archive->WhileBusy([&archive] { return archive->MakeReady(); });
    if (error.Failed()) return nullptr;
    return archive;
}

std::unique_ptr<Archive> Archive::Connect(const std::string& name, const ArchiveOptions& options,
                                          bool readOnly, ArchiveError& error) {
    const QString connection = NewConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(QString::fromStdString(name));
        db.setConnectOptions(QString("QSQLITE_BUSY_TIMEOUT=%1%2")
                                 .arg(options.BusyTimeoutMs)
                                 .arg(readOnly ? ";QSQLITE_OPEN_READONLY" : ""));
    }
    std::unique_ptr<Archive> archive(new Archive(connection, name));
    archive->busyTimeoutMs_ = options.BusyTimeoutMs;
    archive->waiting_ = options.Waiting;
    archive->recheckAfterMs_ = options.RecheckAfterMs;
    QSqlDatabase& db = archive->db_;
    if (!db.open()) {
        error = ArchiveErrorOf(db, db.lastError(), name);
        if (error.Problem == ArchiveProblem::WriteFailed)
            error.Problem = ArchiveProblem::CannotOpen;
        return nullptr;
    }
    return archive;
}

ArchiveError Archive::LookWithoutWriting(
    const std::string& name, const ArchiveOptions& options,
    std::optional<std::chrono::steady_clock::time_point>& checkedAt) {
    ArchiveError error;
    std::unique_ptr<Archive> look = Connect(name, options, true, error);
    if (!look) return error;
    Archive& a = *look;
    error = a.WhileBusy([&a, &name] {
        ArchiveError e;
        const int version = ReadSchemaVersion(a.db_, e);
        if (e.Failed()) {
            e.File = name;
            return e;
        }
        if (version > kArchiveSchemaVersion)
            return ArchiveError{ArchiveProblem::NewerVersion, name, std::to_string(version)};
        return a.CheckPages();
    });
    checkedAt = a.checkedAt_;
    return error;
}

bool Archive::RecentlyChecked() const {
    return checkedAt_ && std::chrono::steady_clock::now() - *checkedAt_ <
                             std::chrono::milliseconds(recheckAfterMs_);
}

ArchiveError Archive::MakeReady() {
    QSqlDatabase& db = db_;
    const std::string& name = name_;
    // The first read tells a file that is no database, a damaged one, and one
    // another program holds, before anything is written.
    ArchiveError error;
    int version = ReadSchemaVersion(db, error);
    if (error.Failed()) {
        error.File = name;
        if (error.Problem == ArchiveProblem::WriteFailed)
            error.Problem = ArchiveProblem::CannotOpen;
        return error;
    }
    if (version > kArchiveSchemaVersion)
        return {ArchiveProblem::NewerVersion, name, std::to_string(version)};
    // Damaged pages are found before the journal mode, the settings or a
    // migration write anything (a file that was there is checked already).
    if (!RecentlyChecked()) error = CheckPages();
    if (error.Failed()) {
        if (error.Problem == ArchiveProblem::WriteFailed)
            error.Problem = ArchiveProblem::CannotOpen;
        return error;
    }

    QSqlQuery q(db);
    if (!q.exec("PRAGMA journal_mode = WAL") || !q.next())
        return ArchiveErrorOf(db, q.lastError(), name);
    if (q.value(0).toString().compare("wal", Qt::CaseInsensitive) != 0) {
        // SQLite keeps the old journal mode when it cannot write the file.
        return {ArchiveProblem::ReadOnly, name, "the journal mode cannot be changed"};
    }
    // A page cache of up to 32 MiB (taken only as pages are read): a download
    // of a full record memory changes its indexes all over, and the window's
    // pages are read again as it scrolls and sorts.
    for (const char* pragma :
         {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL", "PRAGMA cache_size = -32768"}) {
        if (!q.exec(pragma)) return ArchiveErrorOf(db, q.lastError(), name);
    }
    return MigrateArchive(db, name);
}

ArchiveError Archive::CheckPages() {
    if (dialect_ != ArchiveDialect::Sqlite) return {};
    QSqlQuery q(db_);
    // The first finding is enough to refuse the archive; the check stops there.
    if (!q.exec("PRAGMA quick_check(1)")) return ArchiveErrorOf(db_, q.lastError(), name_);
    if (!q.next()) return {ArchiveProblem::Corrupt, name_, "the check of its pages gave no answer"};
    const std::string found = q.value(0).toString().toStdString();
    if (found != "ok") return {ArchiveProblem::Corrupt, name_, found};
    checkedAt_ = std::chrono::steady_clock::now();
    return {};
}

bool Archive::BeginWrite(ArchiveError& error) {
    error = WhileBusy([this] {
        // Checked again before writing: the archive may have been damaged
        // since it was opened (the window program keeps it open for hours).
        if (!RecentlyChecked()) {
            ArchiveError e = CheckPages();
            if (e.Failed()) return e;
        }
        QSqlQuery q(db_);
        if (!q.exec(Words().BeginWrite)) return ArchiveErrorOf(db_, q.lastError(), name_);
        return ArchiveError{};
    });
    return !error.Failed();
}

bool Archive::SetBusyTimeout(int ms) {
    QSqlQuery q(db_);
    return q.exec(QString("PRAGMA busy_timeout = %1").arg(ms));
}

ArchiveError Archive::WhileBusy(const std::function<ArchiveError()>& step) {
    if (dialect_ != ArchiveDialect::Sqlite) return step();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
    bool told = false;
    ArchiveError error;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        SetBusyTimeout(static_cast<int>(std::clamp<long long>(left, 0, kBusySliceMs)));
        error = step();
        if (error.Problem != ArchiveProblem::Locked || Clock::now() >= deadline) break;
        if (!told && waiting_) {
            waiting_(name_);
            told = true;
        }
        // Some answers of a busy archive come at once; the next attempt is not
        // made in a tight loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    SetBusyTimeout(busyTimeoutMs_);
    return error;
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
    return archive;
}
