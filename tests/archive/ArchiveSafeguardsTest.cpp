// The archive's safeguards: a damaged archive is refused and never written, the
// archive is never reached through a link, and a busy archive is waited for
// with a message before a write gives up as locked.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "ArchiveFixtures.h"
#include "archive/ArchiveTexts.h"
#include "support/FileBytes.h"

namespace {

const TextTable kNoTexts;

// An archive file with records on many pages, closed.
void MakeArchiveWithRecords(const std::filesystem::path& file, int records = 600) {
    ArchiveError error;
    auto archive = Archive::Open(file, error);
    ASSERT_TRUE(archive) << error.Detail;
    const ArchiveStoreResult stored =
        StoreDownload(*archive, DownloadOf("K1", RecordPacketLines(1, records)));
    ASSERT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
}

// The page size and the first page of a table of a closed archive file.
void RootPage(const std::filesystem::path& file, const QString& table, int& pageSize, int& page) {
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(QString::fromStdString(file.string()));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA page_size") && q.next());
        pageSize = q.value(0).toInt();
        q.prepare("SELECT rootpage FROM sqlite_master WHERE name = ?");
        q.addBindValue(table);
        ASSERT_TRUE(q.exec() && q.next());
        page = q.value(0).toInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Overwrites the first bytes of a page (its b-tree header) in place.
void DamagePage(const std::filesystem::path& file, int pageSize, int page) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
    const std::string garbage(64, '\x5A');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

TEST(ArchiveSafeguards, AnArchiveWithADamagedRecordsPageIsRefusedOnOpenAndNotChanged) {
    ArchiveInFolder place;
    ASSERT_NO_FATAL_FAILURE(MakeArchiveWithRecords(place.File));
    int pageSize = 0, page = 0;
    ASSERT_NO_FATAL_FAILURE(RootPage(place.File, "records", pageSize, page));
    ASSERT_GT(page, 1);
    DamagePage(place.File, pageSize, page);
    const std::string before = ReadBytes(place.File);

    ArchiveError error;
    EXPECT_FALSE(Archive::Open(place.File, error));
    EXPECT_EQ(error.Problem, ArchiveProblem::Corrupt) << error.Detail;
    const std::string message = ArchiveErrorText(kNoTexts, error);
    EXPECT_NE(message.find(place.File.string()), std::string::npos) << message;
    EXPECT_NE(message.find("restore the archive from a backup"), std::string::npos) << message;
    EXPECT_TRUE(ReadBytes(place.File) == before) << "the archive file was changed";
}

TEST(ArchiveSafeguards, AnArchiveDamagedWhileOpenIsNotWritten) {
    ArchiveInFolder place;
    ASSERT_NO_FATAL_FAILURE(MakeArchiveWithRecords(place.File));
    int pageSize = 0, page = 0;
    // The page of the deletion log, which storing a download never reads: only
    // the check before the write can find it damaged.
    ASSERT_NO_FATAL_FAILURE(RootPage(place.File, "archive_log", pageSize, page));
    ArchiveOptions options;
    options.RecheckAfterMs = 0;  // the damage comes right after opening
    auto archive = place.Open(options);
    ASSERT_TRUE(archive);
    // The pages read so far are dropped, so that the next reads come from the file.
    QSqlQuery(archive->Db()).exec("PRAGMA cache_size = 0");
    DamagePage(place.File, pageSize, page);
    const std::string before = ReadBytes(place.File);

    const ArchiveStoreResult stored =
        StoreDownload(*archive, DownloadOf("K2", RecordPacketLines(1, 5)));
    EXPECT_EQ(stored.Error.Problem, ArchiveProblem::Corrupt) << stored.Error.Detail;
    archive.reset();
    EXPECT_TRUE(ReadBytes(place.File) == before) << "the archive file was changed";
}

// A link at the archive's name or at a side file's name, pointing to a file of
// someone else that must stay as it is.
class LinkedArchiveName : public ::testing::TestWithParam<const char*> {};

TEST_P(LinkedArchiveName, IsRefusedAndTheLinkAndItsTargetStayAsTheyWere) {
    ArchiveInFolder place;
    ASSERT_NO_FATAL_FAILURE(MakeArchiveWithRecords(place.File, 5));
    const std::filesystem::path target = place.Folder.Write("elsewhere/precious", "keep me\n");
    std::filesystem::path link = place.File;
    link += GetParam();
    if (std::string(GetParam()).empty()) {
        // The archive itself stands elsewhere; its name is a link to it.
        std::filesystem::rename(place.File, target);
    }
    const std::string targetBefore = ReadBytes(target);
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();

    ArchiveError error;
    EXPECT_FALSE(Archive::Open(place.File, error));
    EXPECT_EQ(error.Problem, ArchiveProblem::Link) << error.Detail;
    EXPECT_EQ(error.Detail, link.string());
    const std::string message = ArchiveErrorText(kNoTexts, error);
    EXPECT_NE(message.find(link.string()), std::string::npos) << message;
    EXPECT_NE(message.find("never follows"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), target);
    EXPECT_EQ(ReadBytes(target), targetBefore);
}

INSTANTIATE_TEST_SUITE_P(Names, LinkedArchiveName,
                         ::testing::Values("", "-journal", "-wal", "-shm"), [](const auto& info) {
                             const std::string suffix = info.param;
                             return suffix.empty() ? std::string("archive")
                                                   : suffix.substr(1) + "File";
                         });

// Another program holding the archive's write lock from its own thread and
// connection, until told to let go.
class WriteLockHolder {
  public:
    WriteLockHolder(const std::filesystem::path& file, std::chrono::milliseconds holdFor)
        : thread_([this, file, holdFor] { Hold(file, holdFor); }) {
        while (!held_ && !failed_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~WriteLockHolder() { thread_.join(); }
    bool Held() const { return held_ && !failed_; }

  private:
    void Hold(const std::filesystem::path& file, std::chrono::milliseconds holdFor) {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(QString::fromStdString(file.string()));
            QSqlQuery q(db);
            if (!db.open() || !q.exec("BEGIN IMMEDIATE") ||
                !q.exec("UPDATE archive_schema SET version = version")) {
                failed_ = true;
                return;
            }
            held_ = true;
            std::this_thread::sleep_for(holdFor);
            q.exec("COMMIT");
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::atomic<bool> held_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

TEST(ArchiveSafeguards, AWriteWaitsForAnotherProgramsLockSaysSoAndThenStores) {
    ArchiveInFolder place;
    ASSERT_NO_FATAL_FAILURE(MakeArchiveWithRecords(place.File, 5));
    std::vector<std::string> told;
    ArchiveOptions options;
    options.Waiting = [&told](const std::string& name) { told.push_back(name); };
    auto archive = place.Open(options);
    ASSERT_TRUE(archive);

    WriteLockHolder other(place.File, std::chrono::milliseconds(1000));
    ASSERT_TRUE(other.Held());
    const ArchiveStoreResult stored =
        StoreDownload(*archive, DownloadOf("K2", RecordPacketLines(1, 5)));

    EXPECT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
    EXPECT_EQ(stored.NewRecords, 5);
    EXPECT_EQ(told, std::vector<std::string>{place.File.string()});
}

TEST(ArchiveSafeguards, AWriteThatStillCannotBeginAfterTheWaitSaysLocked) {
    ArchiveInFolder place;
    ASSERT_NO_FATAL_FAILURE(MakeArchiveWithRecords(place.File, 5));
    int told = 0;
    ArchiveOptions options;
    options.BusyTimeoutMs = 700;
    options.Waiting = [&told](const std::string&) { ++told; };
    auto archive = place.Open(options);
    ASSERT_TRUE(archive);

    WriteLockHolder other(place.File, std::chrono::milliseconds(2000));
    ASSERT_TRUE(other.Held());
    const ArchiveStoreResult stored =
        StoreDownload(*archive, DownloadOf("K2", RecordPacketLines(1, 5)));
    EXPECT_EQ(stored.Error.Problem, ArchiveProblem::Locked) << stored.Error.Detail;
    EXPECT_EQ(told, 1);
    EXPECT_NE(ArchiveErrorText(kNoTexts, stored.Error).find("in use by another program"),
              std::string::npos);
}

TEST(ArchiveSafeguards, OpeningWaitsForAnArchiveHeldExclusivelyAndSaysSo) {
    ArchiveInFolder place;
    ASSERT_NO_FATAL_FAILURE(MakeArchiveWithRecords(place.File, 5));
    // A program that keeps the whole file to itself for a moment (no reader
    // gets in), as a database tool in exclusive mode does.
    std::atomic<bool> held{false};
    std::thread other([&] {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(QString::fromStdString(place.File.string()));
            QSqlQuery q(db);
            if (db.open() && q.exec("PRAGMA locking_mode = EXCLUSIVE") &&
                q.exec("BEGIN EXCLUSIVE")) {
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                q.exec("COMMIT");
            }
            held = true;
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    int told = 0;
    ArchiveOptions options;
    options.Waiting = [&told](const std::string&) { ++told; };
    ArchiveError error;
    auto archive = Archive::Open(place.File, error, options);
    other.join();
    EXPECT_TRUE(archive) << error.Detail;
    EXPECT_EQ(told, 1);
}

}  // namespace

namespace {

TEST(ArchiveSafeguards, ADamagedArchiveLeftWithUnwrittenChangesKeepsItsFileAndItsLog) {
    // An archive whose program ended before its write-ahead log was carried
    // into the file: the file and the log as they were left.
    ArchiveInFolder place;
    ASSERT_NO_FATAL_FAILURE(MakeArchiveWithRecords(place.File));
    int pageSize = 0, page = 0;
    ASSERT_NO_FATAL_FAILURE(RootPage(place.File, "archive_log", pageSize, page));
    const std::filesystem::path copy = place.Folder.Path() / "left" / "archive.sqlite";
    std::filesystem::create_directories(copy.parent_path());
    {
        auto archive = place.Open();
        ASSERT_TRUE(archive);
        QSqlQuery(archive->Db()).exec("PRAGMA wal_autocheckpoint = 0");
        const ArchiveStoreResult stored =
            StoreDownload(*archive, DownloadOf("K2", RecordPacketLines(1, 50)));
        ASSERT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
        std::filesystem::copy_file(place.File, copy);
        std::filesystem::copy_file(place.File.string() + "-wal", copy.string() + "-wal");
    }
    DamagePage(copy, pageSize, page);
    const std::string file = ReadBytes(copy);
    const std::string log = ReadBytes(copy.string() + "-wal");
    ASSERT_FALSE(log.empty());

    ArchiveError error;
    EXPECT_FALSE(Archive::Open(copy, error));
    EXPECT_EQ(error.Problem, ArchiveProblem::Corrupt) << error.Detail;
    EXPECT_TRUE(ReadBytes(copy) == file) << "the archive file was changed";
    EXPECT_TRUE(ReadBytes(copy.string() + "-wal") == log) << "the log was changed";
}

}  // namespace
