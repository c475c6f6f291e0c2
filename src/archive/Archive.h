#pragma once
// One open archive: a database connection with the archive's tables at the
// current schema version. The local archive is a SQLite file in the per-user
// data folder, created on first use, in WAL mode with a busy timeout so that
// the window program and brevalon-cli can use it at the same time. A shared
// archive is a PostgreSQL connection the caller opened and attaches here.
//
// An Archive is used on the thread that opened it (a Qt SQL connection belongs
// to its thread); another thread opens an Archive of its own on the same file.
// Opening never replaces, truncates or rewrites a file that is not an archive
// of this or an older version: such a file gives an error and stays as it was.
//
// A damaged archive is never written to: its pages are checked (SQLite's quick
// check) when it is opened and again before each write. The archive file and
// its side files (-journal, -wal, -shm) are never reached through a link: a
// link at any of those names is refused and left as it is.

#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive/ArchiveError.h"
#include "archive/ArchiveSchema.h"

// Called with the archive's name when opening it or a write has to wait for
// another program that holds it (once per wait, from the thread that waits).
using ArchiveWaiting = std::function<void(const std::string& archive)>;

struct ArchiveOptions {
    // How long opening, a statement or the start of a write waits for another
    // program that holds the archive before it gives up with
    // ArchiveProblem::Locked.
    int BusyTimeoutMs = 5000;
    // Told when a wait begins, so that the user sees why nothing happens; none:
    // the wait is silent.
    ArchiveWaiting Waiting;
    // How long a check of the pages stands for the writes after it. The check
    // reads the whole file (about 60 ms for 65,535 records, 0.8 s for a
    // million), so a run of writes (a folder imported file by file, a write
    // right after opening) does not repeat it; a write later than this checks
    // again.
    int RecheckAfterMs = 10000;
};

// The name of the local archive file in the per-user data folder.
inline constexpr const char* kArchiveFileName = "archive.sqlite";

std::filesystem::path ArchiveFileIn(const std::filesystem::path& dataFolder);

class Archive {
  public:
    // Opens the SQLite archive file, creating it (and its folder) when it does
    // not exist. Nothing and error set when it cannot be used.
    static std::unique_ptr<Archive> Open(const std::filesystem::path& file, ArchiveError& error,
                                         const ArchiveOptions& options = {});

    // Takes an open connection of the caller (an archive server whose layout
    // was checked, see PrepareServer) for reading, and removes the connection
    // when the Archive ends. displayName names it in messages.
    static std::unique_ptr<Archive> Attach(const QString& connectionName,
                                           const std::string& displayName, ArchiveError& error);

    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    QSqlDatabase& Db() { return db_; }
    ArchiveDialect Dialect() const { return dialect_; }
    const ArchiveDialectWords& Words() const { return WordsOf(dialect_); }
    // The file or server, as messages name it.
    const std::string& Name() const { return name_; }

    // Who is told when a write has to wait for another program from now on.
    void SetWaiting(ArchiveWaiting waiting) { waiting_ = std::move(waiting); }

    // Starts the transaction of a write: checks the archive's pages first
    // (unless they were checked within RecheckAfterMs; a damaged archive gives
    // ArchiveProblem::Corrupt and is not written), then waits up to the busy
    // timeout for another program's write, telling Waiting. False and error
    // set when the write cannot begin.
    bool BeginWrite(ArchiveError& error);

    // SQLite's quick check of the archive's pages; Corrupt with what it found
    // when they are damaged. Nothing to check on a server.
    ArchiveError CheckPages();

  private:
    Archive(QString connectionName, std::string name);

    // A connection to the file, not yet checked or made ready.
    static std::unique_ptr<Archive> Connect(const std::string& name, const ArchiveOptions& options,
                                            bool readOnly, ArchiveError& error);
    // Reads an existing file's version and checks its pages through a
    // connection that cannot write; checkedAt is set when the pages are sound.
    static ArchiveError LookWithoutWriting(
        const std::string& name, const ArchiveOptions& options,
        std::optional<std::chrono::steady_clock::time_point>& checkedAt);
    bool RecentlyChecked() const;

    // Runs step, which must change nothing when it fails, again while another
    // program holds the archive, up to the busy timeout; Waiting is told once.
    ArchiveError WhileBusy(const std::function<ArchiveError()>& step);
    // The steps of opening a file after its connection is open: version,
    // check of the pages, WAL mode, settings and migration.
    ArchiveError MakeReady();
    bool SetBusyTimeout(int ms);

    QString connection_;
    std::string name_;
    QSqlDatabase db_;
    ArchiveDialect dialect_ = ArchiveDialect::Sqlite;
    int busyTimeoutMs_ = 5000;
    ArchiveWaiting waiting_;
    int recheckAfterMs_ = 10000;
    std::optional<std::chrono::steady_clock::time_point> checkedAt_;  // the last sound check
};
