// The update history: every programming run kept against the device serial,
// read back per device, its code file's SHA-256, the last interrupted run
// remembered, archives of the previous version opened with their history added,
// and an archive that cannot be used only logged.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include "ArchiveFixtures.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveUpdateHistory.h"
#include "archive/UpdateHistoryExport.h"
#include "core/SharedState.h"
#include "support/FileBytes.h"
#include "support/NullComm.h"
#include "support/RecordingUi.h"

namespace {

// Builds a run with a fixed model and version pair; the failing step is left empty unless one is
// given.
UpdateRunRecord RunOf(const std::string& serial, std::time_t at, const std::string& outcome,
                      const std::string& step = {}) {
    UpdateRunRecord r;
    r.Serial = serial;
    r.Model = "Q7303 KOVAN";
    r.StartedAt = at;
    r.FromVersion = "2.01.005";
    r.ToVersion = "2.03.000";
    r.Outcome = outcome;
    r.FailedStep = step;
    return r;
}

// DataFolder is the folder of the archive file, so runs recorded through it are read back by
// place.Open().
struct HistoryFixture : ::testing::Test {
    RecordingUi ui;
    NullComm comm;
    SharedState s{ui, comm};
    ArchiveInFolder place;
    std::filesystem::path DataFolder() const { return place.File.parent_path(); }
};

// Three runs of two devices, recorded out of time order. ZT9's run at 1,800,000,050 falls between
// the two KV24000123 runs and shows only in the all-device count of 3.
TEST_F(HistoryFixture, SuccessAndInterruptedRunsAreKeptPerDeviceOldestFirst) {
    const std::filesystem::path codeFile = place.Folder.Path() / "KOVAN code.txt";
    WriteBytes(codeFile, "abc");
    UpdateRunRecord interrupted =
        RunOf("KV24000123", 1'800'000'000, "interrupted", "0x85 write code");
    interrupted.CodeFile = codeFile.string();
    interrupted.DeviceNumber = "BV24000123";
    // Found in its update mode with its flash incomplete: known by its
    // bootloader's number only, and kept under the serial that number had.
    UpdateRunRecord completed = RunOf("", 1'800'000'100, "updated");
    completed.DeviceNumber = "BV24000123";
    completed.FromVersion = "";
    completed.CodeFile = codeFile.string();
    RecordUpdateRunInArchive(s, DataFolder(), interrupted);
    // Right after the interrupted run it is the last one; the completed run recorded later clears
    // this.
    EXPECT_TRUE(LastRunWasInterrupted(s, DataFolder()));
    RecordUpdateRunInArchive(s, DataFolder(),
                             RunOf("ZT9", 1'800'000'050, "failed", "0x87 verify code"));
    RecordUpdateRunInArchive(s, DataFolder(), completed);
    // A run that is stored writes nothing to the user's log.
    EXPECT_TRUE(ui.Log().empty());

    auto archive = place.Open();
    ASSERT_TRUE(archive);
    ArchiveError error;
    // Two runs, oldest first by start time: the interrupted one, then the completed one, which is
    // found here through its bootloader number alone.
    const auto runs = UpdateHistory(*archive, std::string("KV24000123"), error);
    ASSERT_FALSE(error.Failed()) << error.Detail;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Outcome, "interrupted");
    EXPECT_EQ(runs[0].FailedStep, "0x85 write code");
    EXPECT_EQ(runs[0].FromVersion, "2.01.005");
    EXPECT_EQ(runs[0].ToVersion, "2.03.000");
    EXPECT_EQ(runs[0].StartedAt, 1'800'000'000);
    // SHA-256 of "abc".
    EXPECT_EQ(runs[0].CodeSha256,
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(runs[1].Outcome, "updated");
    EXPECT_EQ(runs[1].FailedStep, "");
    EXPECT_EQ(runs[1].FromVersion, "");
    EXPECT_EQ(runs[1].DeviceNumber, "BV24000123");
    EXPECT_EQ(UpdateHistory(*archive, std::nullopt, error).size(), 3u);
    EXPECT_FALSE(LastRunWasInterrupted(s, DataFolder()));

    const std::string csv = UpdateHistoryCsv(runs, {});
    // The header is everything up to the first CRLF. A start of 1,800,000,000 seconds is written
    // as 2027-01-15T08:00:00Z, and the search needs only the first eight hex digits of the hash.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Started,Serial,Model,From version,To version,Outcome,Failing step,Code SHA-256,Code "
              "file");
    EXPECT_NE(csv.find("2027-01-15T08:00:00Z,KV24000123,Q7303 KOVAN,2.01.005,2.03.000,interrupted,"
                       "0x85 write code,ba7816bf"),
              std::string::npos)
        << csv;
}

// BV99 was never recorded with a serial, so the number itself is the key the run is kept and found
// under.
TEST_F(HistoryFixture, ARunKnownOnlyByAnUnseenBootloaderNumberIsKeptUnderThatNumber) {
    UpdateRunRecord run = RunOf("", 1'800'000'000, "failed", "0x82 erase main flash");
    run.DeviceNumber = "BV99";
    RecordUpdateRunInArchive(s, DataFolder(), run);
    auto archive = place.Open();
    ASSERT_TRUE(archive);
    ArchiveError error;
    EXPECT_EQ(UpdateHistory(*archive, std::string("BV99"), error).size(), 1u);
}

// A missing code file still leaves its path in the run; only the checksum is empty.
TEST_F(HistoryFixture, ACodeFileThatCannotBeReadLeavesTheChecksumEmptyAndTheRunKept) {
    UpdateRunRecord run = RunOf("KV1", 1'800'000'000, "updated");
    run.CodeFile = (place.Folder.Path() / "gone.txt").string();
    RecordUpdateRunInArchive(s, DataFolder(), run);
    auto archive = place.Open();
    ASSERT_TRUE(archive);
    ArchiveError error;
    const auto runs = UpdateHistory(*archive, std::string("KV1"), error);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].CodeSha256, "");
    EXPECT_EQ(runs[0].CodeFile, run.CodeFile);
}

TEST_F(HistoryFixture, AnArchiveThatCannotBeUsedIsOnlyLogged) {
    // The data folder is a file: no archive can be made in it.
    const std::filesystem::path notAFolder = place.Folder.Path() / "data";
    WriteBytes(notAFolder, "not a folder");
    RecordUpdateRunInArchive(s, notAFolder, RunOf("KV1", 1'800'000'000, "updated"));
    const auto log = ui.Log();
    ASSERT_EQ(log.size(), 1u);
    // The failure reaches the user as exactly one log message that starts with this sentence;
    // rfind at position 0 is a prefix test.
    EXPECT_EQ(log[0].rfind("The firmware update was not kept in the update history of the "
                           "archive: ",
                           0),
              0u)
        << log[0];
    // Nothing there to read: no interrupted run, nothing made.
    EXPECT_FALSE(LastRunWasInterrupted(s, place.Folder.Path() / "nowhere"));
    EXPECT_FALSE(std::filesystem::exists(place.Folder.Path() / "nowhere"));
}

// Stores 20 records, then drops the three newer tables and sets the schema version to 1. The block
// closes the archive before it is opened again. Reopening brings it to kArchiveSchemaVersion with
// the 20 records kept and an empty, usable history.
TEST_F(HistoryFixture, AnArchiveOfThePreviousVersionOpensWithItsRecordsAndGetsTheHistory) {
    {
        auto archive = place.Open();
        ASSERT_TRUE(archive);
        const auto stored = StoreDownload(*archive, DownloadOf("K1", RecordPacketLines(1, 20)));
        ASSERT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
        // Back to the previous version exactly: its tables without the history.
        QSqlQuery q(archive->Db());
        ASSERT_TRUE(q.exec("DROP TABLE source_records"));
        ASSERT_TRUE(q.exec("DROP TABLE source_records_from"));
        ASSERT_TRUE(q.exec("DROP TABLE update_history"));
        ASSERT_TRUE(q.exec("UPDATE archive_schema SET version = 1"));
    }
    auto archive = place.Open();
    ASSERT_TRUE(archive);
    QSqlQuery q(archive->Db());
    ASSERT_TRUE(q.exec("SELECT version FROM archive_schema") && q.next());
    EXPECT_EQ(q.value(0).toInt(), kArchiveSchemaVersion);
    ArchiveError error;
    EXPECT_EQ(CountArchiveRecords(*archive, {}, error), 20);
    EXPECT_TRUE(UpdateHistory(*archive, std::nullopt, error).empty());
    EXPECT_FALSE(error.Failed()) << error.Detail;
    // The added table takes a new run at once: one K1 run at time 5 is read back.
    EXPECT_FALSE(
        AddUpdateRun(*archive, ArchiveUpdateRunOf(RunOf("K1", 5, "updated"), {})).Failed());
    EXPECT_EQ(UpdateHistory(*archive, std::string("K1"), error).size(), 1u);
}

}  // namespace
