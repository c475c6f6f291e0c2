// Keeping a download, as both front ends do: complete or cut off (then only
// the records that arrived, with the device's total), into the local archive
// of a data folder, and a clear refusal, naming the file, when that archive
// cannot be used.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <fstream>

#include "archive/ArchiveFixtures.h"
#include "archive/ArchiveKeeping.h"
#include "support/FileBytes.h"

namespace {

TEST(ArchiveKeeping, ACutOffDownloadIsKeptAsIncompleteWithTheRecordsThatArrivedAndTheDevicesTotal) {
    TempFolder folder;
    const std::vector<std::string> lines = RecordPacketLines(1, 7);
    TAlcoholInformation device = KovanInfo("KV1");
    device.TotalNumRec = 20;
    const ArchiveDownload cut{DecodeDownload(device, lines, false, 20, TextTable{}, false),
                              {1, "PC", "me"}};
    std::unique_ptr<Archive> open;
    const ArchiveKeepResult kept = KeepDownload(folder.Path(), cut, &open);
    ASSERT_TRUE(kept.Ok()) << kept.Stored.Error.Detail;
    EXPECT_FALSE(kept.Complete);
    ASSERT_TRUE(open);
    QSqlQuery q(open->Db());
    ASSERT_TRUE(q.exec("SELECT complete, record_count, device_total FROM sources") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_EQ(q.value(1).toInt(), 7);
    EXPECT_EQ(q.value(2).toInt(), 20);
}

TEST(ArchiveKeeping, ASerialNumberPaddedWithBlanksIsArchivedAsResultsFilesNameIt) {
    TempFolder folder;
    const auto lines = RecordPacketLines(1, 3);
    ASSERT_TRUE(
        KeepDownload(folder.Path(), {DecodeDownload(KovanInfo(std::string("KV1     \0\0", 10)),
                                                    lines, true, 3, TextTable{}, false),
                                     {1, "PC", "me"}})
            .Ok());
    ArchiveError error;
    auto archive = Archive::Open(folder.Path() / "archive.sqlite", error);
    ASSERT_TRUE(archive) << error.Detail;
    QSqlQuery q(archive->Db());
    ASSERT_TRUE(q.exec("SELECT d.serial, s.serial FROM devices d JOIN sources s"
                       " ON s.device_id = d.id") &&
                q.next());
    EXPECT_EQ(q.value(0).toByteArray().toStdString(), "KV1");
    EXPECT_EQ(q.value(1).toByteArray().toStdString(), "KV1");
}

TEST(ArchiveKeeping, ADeviceWithoutASerialNumberIsNeverMergedWithAnother) {
    TempFolder folder;
    TAlcoholInformation bySensor = KovanInfo("          ");
    bySensor.SensorSN = "S-77";
    TAlcoholInformation bare = KovanInfo("");
    bare.SensorSN.clear();
    const auto keep = [&](const TAlcoholInformation& device, int first) {
        const auto lines = RecordPacketLines(first, first + 2);
        const int total = static_cast<int>(lines.size());
        return KeepDownload(folder.Path(),
                            {DecodeDownload(device, lines, true, total, TextTable{}, false),
                             {1, "PC", "me"}})
            .Ok();
    };
    ASSERT_TRUE(keep(bySensor, 1));
    ASSERT_TRUE(keep(bare, 1));
    ASSERT_TRUE(keep(bare, 10));
    ASSERT_TRUE(keep(bySensor, 4));  // the same sensor: the same device

    ArchiveError error;
    auto archive = Archive::Open(folder.Path() / "archive.sqlite", error);
    ASSERT_TRUE(archive) << error.Detail;
    QSqlQuery q(archive->Db());
    ASSERT_TRUE(q.exec("SELECT serial FROM devices ORDER BY id"));
    std::vector<std::string> serials;
    while (q.next()) serials.push_back(q.value(0).toByteArray().toStdString());
    ASSERT_EQ(serials.size(), 3u);
    EXPECT_EQ(serials[0], "(no serial) sensor S-77");
    EXPECT_EQ(serials[1].rfind("(no serial) download ", 0), 0u) << serials[1];
    EXPECT_EQ(serials[2].rfind("(no serial) download ", 0), 0u) << serials[2];
    EXPECT_NE(serials[1], serials[2]);
}

TEST(ArchiveKeeping, ADownloadGoesIntoTheDataFoldersArchiveAndAnUnusableOneIsNamed) {
    TempFolder folder;
    const std::vector<std::string> lines = RecordPacketLines(1, 5);
    TAlcoholInformation device = KovanInfo("KV2");
    device.TotalNumRec = 5;
    const ArchiveDownload download{DecodeDownload(device, lines, true, 5, TextTable{}, false),
                                   {1, "PC", "me"}};

    std::unique_ptr<Archive> open;
    const ArchiveKeepResult kept = KeepDownload(folder.Path(), download, &open);
    ASSERT_TRUE(kept.Ok()) << kept.Stored.Error.Detail;
    EXPECT_EQ(kept.Stored.NewRecords, 5);
    EXPECT_TRUE(kept.Complete);
    ASSERT_TRUE(open);
    QSqlQuery q(open->Db());
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM records") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 5);
    open.reset();

    TempFolder other;
    const auto file = other.Path() / "archive.sqlite";
    WriteBytes(file, "not a database at all\n");
    const ArchiveKeepResult refused = KeepDownload(other.Path(), download, &open);
    EXPECT_FALSE(refused.Ok());
    EXPECT_FALSE(open);
    EXPECT_EQ(refused.Stored.Error.Problem, ArchiveProblem::NotADatabase);
    const std::string text = ArchiveErrorText(TextTable{}, refused.Stored.Error);
    EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    EXPECT_EQ(ReadBytes(file), "not a database at all\n");
}

TEST(ArchiveKeeping, AServerAddressWithAPasswordIsRefusedWithoutShowingIt) {
    for (const char* address :
         {"postgresql://u:Secret9@h/db", "host=h dbname=db password=Secret9"}) {
        const std::string problem = ArchiveServerAddressProblem(address, TextTable{});
        EXPECT_NE(problem.find("password file"), std::string::npos) << problem;
        EXPECT_EQ(problem.find("Secret9"), std::string::npos) << problem;
    }
    EXPECT_EQ(ArchiveServerAddressProblem("postgresql://u@h:5432/db?sslmode=require", TextTable{}),
              "");
}

}  // namespace
