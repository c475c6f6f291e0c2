// Verifying results files against the archive, and the retention actions with
// their log.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include "ArchiveFixtures.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveRetention.h"
#include "archive/ArchiveVerify.h"

namespace {

// An empty text table, passed wherever the code under test takes texts. With it the answers come
// out in the English wording the expectations below use.
const TextTable kNoTexts;

// Fixture: a fresh folder whose archive already holds one download of K1001, records 1 to 6. Both
// the ArchiveVerify and ArchiveRetention suites use it. Members are built in declaration order, so
// place exists before Open is called on it.
struct Filled : ::testing::Test {
    ArchiveInFolder place;
    std::unique_ptr<Archive> archive = place.Open();
    void SetUp() override {
        // An ASSERT in SetUp ends the test before its body if the archive did not open or the
        // download was not stored.
        ASSERT_TRUE(archive);
        ASSERT_FALSE(
            StoreDownload(*archive, DownloadOf("K1001", RecordPacketLines(1, 6))).Error.Failed());
    }
};

using ArchiveVerify = Filled;

// An empty list of language tables goes to ShownValueWordsOf, so only the words of the empty text
// table are read.
ArchiveVerification Verified(Archive& archive, const std::filesystem::path& file) {
    return VerifyResultsFile(archive, file, kNoTexts, ShownValueWordsOf({}));
}

TEST_F(ArchiveVerify, AnUntouchedFileMatches) {
    const auto file =
        place.Folder.Write("saved.csv", ResultsFileOf("K1001", RecordPacketLines(1, 6)));
    const ArchiveVerification v = Verified(*archive, file);
    EXPECT_TRUE(v.Match());
    // Rows counts the file's data rows, here the 6 stored in SetUp.
    EXPECT_EQ(v.Rows, 6);
    const auto lines = VerificationLines(kNoTexts, v);
    ASSERT_EQ(lines.size(), 1u);
    // rfind(prefix, 0) == 0 tests that the line begins with the prefix. A match gives only this
    // one line.
    EXPECT_EQ(lines[0].rfind("match: the download of ", 0), 0u) << lines[0];
}

TEST_F(ArchiveVerify, OneChangedReadingNamesItsRow) {
    std::string bytes = ResultsFileOf("K1001", RecordPacketLines(1, 6));
    // Record 3 found 0.35 mg/l; the file is made to say 0.34.
    const size_t at = bytes.find("0.35 mg/l");
    ASSERT_NE(at, std::string::npos);
    // Four characters from the found position turn "0.35" into "0.34" and leave " mg/l" as it was.
    bytes.replace(at, 4, "0.34");
    const auto file = place.Folder.Write("changed.csv", bytes);
    const ArchiveVerification v = Verified(*archive, file);
    EXPECT_EQ(v.Verdict(), VerifyVerdict::Differs);
    const auto lines = VerificationLines(kNoTexts, v);
    ASSERT_EQ(lines.size(), 2u);
    // The first line gives the verdict; the second names the row and both values.
    EXPECT_EQ(lines[1], "row 3: result differs (file: 0.34 mg/l, archive: 0.35 mg/l)");
}

TEST_F(ArchiveVerify, RowsTheArchiveDoesNotHoldAreNamedAndAnUnknownDeviceIsNamed) {
    const auto longer =
        place.Folder.Write("longer.csv", ResultsFileOf("K1001", RecordPacketLines(1, 8)));
    // The file holds records 1 to 8 against the archive's 1 to 6, so rows 7 and 8 each get a line
    // after the verdict.
    const ArchiveVerification v = Verified(*archive, longer);
    EXPECT_EQ(v.Verdict(), VerifyVerdict::Differs);
    const auto lines = VerificationLines(kNoTexts, v);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 1, lines.end()),
        (std::vector<std::string>{"row 7 is not in the archive", "row 8 is not in the archive"}));

    const auto other =
        place.Folder.Write("other.csv", ResultsFileOf("K9999", RecordPacketLines(1, 2)));
    const ArchiveVerification unknown = Verified(*archive, other);
    // An unknown serial is refused, and the answer is that single line.
    EXPECT_EQ(unknown.Verdict(), VerifyVerdict::Refused);
    EXPECT_EQ(VerificationLines(kNoTexts, unknown),
              std::vector<std::string>{"the archive holds no device with serial K9999"});
}

using ArchiveRetention = Filled;

TEST_F(ArchiveRetention, DeletingBeforeADateKeepsThatDayAndLogsWhoAndWhen) {
    // Records 1 to 6 were taken on 1 to 6 March 2024.
    const ArchiveOrigin who{1'700'000'500'000, "PC-7", "officer"};
    // Records of 1 to 3 March fall before 4 March and go, and the 4th itself is kept: 3 deleted, 3
    // left.
    const ArchiveDeletion d = DeleteRecordsBefore(*archive, TDate{2024, 3, 4}, who);
    ASSERT_FALSE(d.Error.Failed()) << d.Error.Detail;
    EXPECT_EQ(d.RecordsDeleted, 3);

    ArchiveError error;
    const auto rows = ArchiveRecords(*archive, {}, {}, 0, 100, error);
    ASSERT_EQ(rows.size(), 3u);
    // The rows left come back with counter 4 first.
    EXPECT_EQ(rows.front().Counter, 4);

    const auto log = ArchiveLog(*archive, error);
    // The one deletion gives one log entry, carrying AtMs, PC name and user account from the
    // origin passed in.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].AtMs, who.AtMs);
    EXPECT_EQ(log[0].PcName, "PC-7");
    EXPECT_EQ(log[0].UserAccount, "officer");
    EXPECT_EQ(log[0].RecordsDeleted, 3);
}

TEST_F(ArchiveRetention, OneDevicesRecordsGoAndOthersStay) {
    // A second device with 4 records shows that deleting by serial leaves other devices alone.
    ASSERT_FALSE(
        StoreDownload(*archive, DownloadOf("K2002", RecordPacketLines(1, 4))).Error.Failed());
    const ArchiveDeletion d = DeleteDeviceRecords(*archive, "K1001", {5, "PC", "dpo"});
    EXPECT_EQ(d.RecordsDeleted, 6);
    ArchiveError error;
    const auto devices = ArchiveDevices(
        *archive, std::chrono::year_month_day{std::chrono::year{2024} / 6 / 1}, false, error);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].Serial, "K1001");
    // K1001 stays in the list with 0 records once its records are gone. Here it is listed before
    // K2002.
    EXPECT_EQ(devices[0].Records, 0);
    EXPECT_EQ(devices[1].Records, 4);
    const auto log = ArchiveLog(*archive, error);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Serial, "K1001");
    EXPECT_EQ(log[0].Action, "delete device records");
}

TEST_F(ArchiveRetention, AHiddenDeviceLeavesTheListAndTheRecordsButKeepsThem) {
    ASSERT_FALSE(SetDeviceHidden(*archive, "K1001", true, {5, "PC", "fleet"}).Failed());
    ArchiveError error;
    const std::chrono::year_month_day today{std::chrono::year{2024} / 6 / 1};
    // With the flag false the hidden device leaves the list, and its records leave an unfiltered
    // count.
    EXPECT_TRUE(ArchiveDevices(*archive, today, false, error).empty());
    EXPECT_EQ(CountArchiveRecords(*archive, {}, error), 0);
    const auto all = ArchiveDevices(*archive, today, true, error);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].Hidden);
    ArchiveRecordFilter byDevice;
    byDevice.DeviceIds = {all[0].Id};
    // A filter on the hidden device's id still counts all 6 of its records.
    EXPECT_EQ(CountArchiveRecords(*archive, byDevice, error), 6);
}

}  // namespace
