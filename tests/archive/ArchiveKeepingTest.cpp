// Keeping a download, as both front ends do: complete or cut off (then only
// the records that arrived, with the device's total), into the local archive
// of a data folder, and a clear refusal, naming the file, when that archive
// cannot be used.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <algorithm>
#include <fstream>

#include "archive/ArchiveFixtures.h"
#include "archive/ArchiveHeldDownloads.h"
#include "archive/ArchiveKeeping.h"
#include "support/FileBytes.h"

namespace {

// The device reports 20 records but only counters 1 to 7 arrive, and the download is decoded as
// cut off, so its source row must say incomplete, count the 7 records that arrived and still keep
// 20 as the device's total.
TEST(ArchiveKeeping, ACutOffDownloadIsKeptAsIncompleteWithTheRecordsThatArrivedAndTheDevicesTotal) {
    TempFolder folder;
    const std::vector<std::string> lines = RecordPacketLines(1, 7);
    TAlcoholInformation device = KovanInfo("KV1");
    device.TotalNumRec = 20;
    const ArchiveDownload cut{DecodeDownload(device, lines, false, 20, TextTable{}, false),
                              {1, "PC", "me"}};
    std::unique_ptr<Archive> open;
    // Passing &open makes KeepDownload hand back the archive it wrote to, so the checks below
    // query that same archive.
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

// The serial is "KV1" followed by five blanks and two NUL bytes; both the device row and the
// source row must hold just "KV1".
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

// Four downloads are kept. The first and last come from a blank serial with sensor S-77, and the
// middle two from a device with neither a serial nor a sensor serial. Exactly three device rows
// must result: the sensor device shared by both of its downloads, and one row for each bare
// download.
TEST(ArchiveKeeping, ADeviceWithoutASerialNumberIsNeverMergedWithAnother) {
    TempFolder folder;
    TAlcoholInformation bySensor = KovanInfo("          ");
    bySensor.SensorSN = "S-77";
    TAlcoholInformation bare = KovanInfo("");
    bare.SensorSN.clear();
    // Each call stores three records starting at counter first. It marks them complete, with the
    // device's total equal to their count, and reports only whether the keep succeeded.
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
    // rfind with position 0 tests that the name starts with the prefix. The rest of the name is
    // not fixed here, only that the two bare downloads differ.
    EXPECT_EQ(serials[1].rfind("(no serial) download ", 0), 0u) << serials[1];
    EXPECT_EQ(serials[2].rfind("(no serial) download ", 0), 0u) << serials[2];
    EXPECT_NE(serials[1], serials[2]);
}

// A complete download of five records goes into the folder's archive as five new records. A second
// folder whose archive.sqlite holds plain text must refuse the same download as NotADatabase, hand
// back no archive, name the file in the error text and leave the file's bytes as they were.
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
    // Closing the first archive here makes the check after the refused keep look only at what that
    // call left in the pointer.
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

// Each address carries the password in a different form. The problem text must point to a password
// file and must not echo the password. An address with user, host, port and sslmode but no
// password yields an empty string, meaning no problem.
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

namespace {

// Control characters and percent signs are placed in the serial, in one record's free text and in
// the PC name. The held text must read back to the same lines, grid, records, device values and
// origin.
TEST(HeldDownloads, AHeldDownloadReadsBackAsTheSameDownload) {
    TAlcoholInformation device = KovanInfo("KV 9%\n\x1b[2J");
    device.Language = 2;
    device.CUnit = 3;
    std::vector<std::string> lines = RecordPacketLines(1, 4);
    // Record 2 gets free text with a line break, a carriage return, a DEL and a percent sign. Its
    // raw bytes and free text must survive the round trip, and it must still read back as a trace.
    lines[1] = RecordPacketLine(2, 9, 2024, 3, 2, 10, 2, 0, 0x00, "two\nlines 100%\r\x7f");
    const ArchiveDownload held{DecodeDownload(device, lines, false, 9, TextTable{}, false),
                               {1'700'000'123'456, "PC\t1", "me"}};
    const std::string text = HeldDownloadText(held);
    // One line per value: nothing in a value can end or bend a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18 + 4);
    const std::optional<ArchiveDownload> back = HeldDownloadOf(text, TextTable{});
    ASSERT_TRUE(back);
    const Download& a = *held.Value;
    const Download& b = *back->Value;
    EXPECT_EQ(b.RecordLines, a.RecordLines);
    EXPECT_EQ(b.Grid, a.Grid);
    EXPECT_FALSE(b.Complete);
    EXPECT_EQ(b.DeviceTotal, 9);
    ASSERT_EQ(b.Records.size(), 4u);
    EXPECT_EQ(b.Records[1].Raw, a.Records[1].Raw);
    EXPECT_EQ(b.Records[1].Result, TestResult::Trace);
    EXPECT_EQ(b.Records[1].FreeText, a.Records[1].FreeText);
    EXPECT_EQ(DeviceValuesOf(b.Device).Serial, device.ModelSN);
    EXPECT_EQ(b.Device.Language, 2);
    EXPECT_EQ(b.Device.CUnit, 3);
    EXPECT_EQ(back->Origin.AtMs, 1'700'000'123'456);
    EXPECT_EQ(back->Origin.PcName, "PC\t1");

    // Empty text, unrelated text and a valid text followed by an unreadable line must each be
    // refused whole rather than partly read.
    for (const std::string& broken :
         {std::string(), std::string("something else\n"), text + "line=%4\n", text + "at=12x\n"})
        EXPECT_FALSE(HeldDownloadOf(broken, TextTable{})) << broken;
}

// The archive file holds text, so the keep fails and the download is held in a file of its own
// instead. Held twice, it gives two files. They stay put while the archive is unusable, and both
// go into the archive once the bad file is removed.
TEST(HeldDownloads, ADownloadTheArchiveCouldNotTakeIsArchivedWhenItCanAndItsFileGoes) {
    TempFolder folder;
    const auto archiveFile = folder.Path() / "archive.sqlite";
    WriteBytes(archiveFile, "notes, not a database\n");
    std::vector<std::string> lines = RecordPacketLines(1, 6);
    lines[2] = RecordPacketLine(3, 4, 2024, 3, 3);  // a trace
    const ArchiveDownload first{
        DecodeDownload(KovanInfo("KV5"), lines, true, 6, TextTable{}, false),
        {1'700'000'000'000, "PC", "me"}};
    ASSERT_FALSE(KeepDownload(folder.Path(), first).Ok());
    std::string failure;
    const auto file = HoldDownload(folder.Path(), first, failure);
    ASSERT_TRUE(file) << failure;
    // A second hold of the same download must also succeed, writing a new file rather than
    // clashing with the first.
    ASSERT_TRUE(HoldDownload(folder.Path(), first, failure)) << failure;  // never the same name

    // Still unusable: nothing is archived, nothing is lost.
    HeldDownloadsKept kept = KeepHeldDownloads(folder.Path(), TextTable{});
    EXPECT_EQ(kept.Kept, 0);
    EXPECT_EQ(kept.Left, 2);
    EXPECT_TRUE(kept.Error.Failed());
    EXPECT_TRUE(std::filesystem::exists(*file));

    // With the text file gone, the next keep can create the archive at the same path.
    std::filesystem::remove(archiveFile);
    kept = KeepHeldDownloads(folder.Path(), TextTable{});
    EXPECT_EQ(kept.Kept, 2);
    EXPECT_EQ(kept.Left, 0);
    EXPECT_FALSE(std::filesystem::exists(*file));
    ArchiveError error;
    auto archive = Archive::Open(archiveFile, error);
    ASSERT_TRUE(archive) << error.Detail;
    QSqlQuery q(archive->Db());
    ASSERT_TRUE(q.exec("SELECT count(*), sum(reading) FROM records") && q.next());
    // Two held copies of the same six records give six rows, because a record met again is counted
    // as a duplicate and not stored a second time.
    EXPECT_EQ(q.value(0).toInt(), 6);
    ASSERT_TRUE(q.exec("SELECT reading, alcohol FROM records WHERE counter = 3") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 4);  // the raw reading, kept as the device sent it
    // Record 3 has a raw reading of 4, which is a trace, so its alcohol column is 0 although the
    // reading is above zero.
    EXPECT_EQ(q.value(1).toInt(), 0);
}

}  // namespace
