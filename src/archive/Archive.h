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

#include <QSqlDatabase>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>

#include "archive/ArchiveError.h"
#include "archive/ArchiveSchema.h"

struct ArchiveOptions {
    // How long a statement waits for another program's write before it gives
    // up with ArchiveProblem::Locked.
    int BusyTimeoutMs = 5000;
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

    // Takes an open connection of the caller (a PostgreSQL server, or SQLite),
    // creates or migrates its tables, and removes the connection when the
    // Archive ends. displayName names it in messages.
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

  private:
    Archive(QString connectionName, std::string name);

    QString connection_;
    std::string name_;
    QSqlDatabase db_;
    ArchiveDialect dialect_ = ArchiveDialect::Sqlite;
};
