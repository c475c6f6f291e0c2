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

const TextTable kNoTexts;

struct Filled : ::testing::Test {
    ArchiveInFolder place;
    std::unique_ptr<Archive> archive = place.Open();
    void SetUp() override {
        ASSERT_TRUE(archive);
        ASSERT_FALSE(
            StoreDownload(*archive, DownloadOf("K1001", RecordPacketLines(1, 6))).Error.Failed());
    }
};

using ArchiveVerify = Filled;

TEST_F(ArchiveVerify, AnUntouchedFileMatches) {
    const auto file =
        place.Folder.Write("saved.csv", ResultsFileOf("K1001", RecordPacketLines(1, 6)));
    const ArchiveVerification v = VerifyResultsFile(*archive, file, kNoTexts);
    EXPECT_TRUE(v.Match());
    EXPECT_EQ(v.Rows, 6);
    EXPECT_EQ(VerificationLines(kNoTexts, v), std::vector<std::string>{"match"});
}

TEST_F(ArchiveVerify, OneChangedReadingNamesItsRow) {
    std::string bytes = ResultsFileOf("K1001", RecordPacketLines(1, 6));
    // Record 3 found 0.35 mg/l; the file is made to say 0.34.
    const size_t at = bytes.find("0.35 mg/l");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, "0.34");
    const auto file = place.Folder.Write("changed.csv", bytes);
    const ArchiveVerification v = VerifyResultsFile(*archive, file, kNoTexts);
    EXPECT_FALSE(v.Match());
    EXPECT_EQ(v.Differing, std::vector<int>{3});
    EXPECT_TRUE(v.Missing.empty());
    EXPECT_EQ(VerificationLines(kNoTexts, v),
              std::vector<std::string>{"row 3 differs from the archive"});
}

TEST_F(ArchiveVerify, RowsTheArchiveDoesNotHoldAreMissingAndAnUnknownDeviceIsNamed) {
    const auto longer =
        place.Folder.Write("longer.csv", ResultsFileOf("K1001", RecordPacketLines(1, 8)));
    const ArchiveVerification v = VerifyResultsFile(*archive, longer, kNoTexts);
    EXPECT_EQ(v.Missing, (std::vector<int>{7, 8}));
    EXPECT_TRUE(v.Differing.empty());

    const auto other =
        place.Folder.Write("other.csv", ResultsFileOf("K9999", RecordPacketLines(1, 2)));
    const ArchiveVerification unknown = VerifyResultsFile(*archive, other, kNoTexts);
    EXPECT_FALSE(unknown.Match());
    EXPECT_EQ(VerificationLines(kNoTexts, unknown),
              std::vector<std::string>{"the archive holds no device with serial K9999"});
}

using ArchiveRetention = Filled;

TEST_F(ArchiveRetention, DeletingBeforeADateKeepsThatDayAndLogsWhoAndWhen) {
    // Records 1 to 6 were taken on 1 to 6 March 2024.
    const ArchiveOrigin who{1'700'000'500'000, "PC-7", "officer"};
    const ArchiveDeletion d = DeleteRecordsBefore(*archive, TDate{2024, 3, 4}, who);
    ASSERT_FALSE(d.Error.Failed()) << d.Error.Detail;
    EXPECT_EQ(d.RecordsDeleted, 3);

    ArchiveError error;
    const auto rows = ArchiveRecords(*archive, {}, {}, 0, 100, error);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.front().Counter, 4);

    const auto log = ArchiveLog(*archive, error);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].AtMs, who.AtMs);
    EXPECT_EQ(log[0].PcName, "PC-7");
    EXPECT_EQ(log[0].UserAccount, "officer");
    EXPECT_EQ(log[0].RecordsDeleted, 3);
}

TEST_F(ArchiveRetention, OneDevicesRecordsGoAndOthersStay) {
    ASSERT_FALSE(
        StoreDownload(*archive, DownloadOf("K2002", RecordPacketLines(1, 4))).Error.Failed());
    const ArchiveDeletion d = DeleteDeviceRecords(*archive, "K1001", {5, "PC", "dpo"});
    EXPECT_EQ(d.RecordsDeleted, 6);
    ArchiveError error;
    const auto devices = ArchiveDevices(
        *archive, std::chrono::year_month_day{std::chrono::year{2024} / 6 / 1}, false, error);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].Serial, "K1001");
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
    EXPECT_TRUE(ArchiveDevices(*archive, today, false, error).empty());
    EXPECT_EQ(CountArchiveRecords(*archive, {}, error), 0);
    const auto all = ArchiveDevices(*archive, today, true, error);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].Hidden);
    ArchiveRecordFilter byDevice;
    byDevice.DeviceIds = {all[0].Id};
    EXPECT_EQ(CountArchiveRecords(*archive, byDevice, error), 6);
}

}  // namespace
