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

TEST(ArchiveKeeping, ACutOffDownloadKeepsOnlyTheRecordsThatArrivedAndTheDevicesTotal) {
    const std::vector<std::string> lines = RecordPacketLines(1, 9);
    TAlcoholInformation device = KovanInfo("KV1");
    device.TotalNumRec = 20;

    ResultsGrid complete = ShowRecords(lines, TextTable{}, false);
    const ArchiveDownload whole = ArchiveDownloadOf(complete, device, lines, {});
    EXPECT_TRUE(whole.Complete);
    EXPECT_EQ(whole.DeviceTotal, 20);
    EXPECT_EQ(whole.RecordLines.size(), 9u);

    // The list may have grown by a record after the grid was made.
    ResultsGrid cut = ShowRecords({lines.begin(), lines.begin() + 7}, TextTable{}, false);
    cut.CutOffReceived = 7;
    cut.CutOffTotal = 20;
    const ArchiveDownload part = ArchiveDownloadOf(cut, device, lines, {});
    EXPECT_FALSE(part.Complete);
    EXPECT_EQ(part.DeviceTotal, 20);
    EXPECT_EQ(part.RecordLines, std::vector<std::string>(lines.begin(), lines.begin() + 7));
}

TEST(ArchiveKeeping, ADownloadGoesIntoTheDataFoldersArchiveAndAnUnusableOneIsNamed) {
    TempFolder folder;
    const std::vector<std::string> lines = RecordPacketLines(1, 5);
    TAlcoholInformation device = KovanInfo("KV2");
    device.TotalNumRec = 5;
    const ArchiveDownload download =
        ArchiveDownloadOf(ShowRecords(lines, TextTable{}, false), device, lines, {1, "PC", "me"});

    std::unique_ptr<Archive> open;
    const ArchiveKeepResult kept = KeepDownload(folder.Path(), download, TextTable{}, &open);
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
    const ArchiveKeepResult refused = KeepDownload(other.Path(), download, TextTable{}, &open);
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
