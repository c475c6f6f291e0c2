// Downloads and imports into the archive: one record per device serial,
// counter, date and time, whatever the source, and every byte kept.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include "ArchiveFixtures.h"
#include "archive/ArchiveImport.h"

namespace {

long long Count(Archive& archive, const QString& sql) {
    QSqlQuery q(archive.Db());
    EXPECT_TRUE(q.exec(sql));
    return q.next() ? q.value(0).toLongLong() : -1;
}

const TextTable kNoTexts;

TEST(ArchiveStore, ADownloadAnOverlappingDownloadAndAFileGiveExactlyTheUnion) {
    ArchiveInFolder place;
    auto archive = place.Open();
    ASSERT_TRUE(archive);

    const ArchiveStoreResult first =
        StoreDownload(*archive, DownloadOf("K1001", RecordPacketLines(1, 10)));
    ASSERT_FALSE(first.Error.Failed()) << first.Error.Detail;
    EXPECT_EQ(first.NewRecords, 10);
    EXPECT_EQ(first.Duplicates, 0);

    // The same device again, three records later.
    const ArchiveStoreResult second =
        StoreDownload(*archive, DownloadOf("K1001", RecordPacketLines(1, 13), 1'700'000'100'000));
    ASSERT_FALSE(second.Error.Failed()) << second.Error.Detail;
    EXPECT_EQ(second.NewRecords, 3);
    EXPECT_EQ(second.Duplicates, 10);

    // A file saved elsewhere holding records 8 to 16 of the same device.
    const auto file =
        place.Folder.Write("other-pc.csv", ResultsFileOf("K1001", RecordPacketLines(8, 16)));
    ArchiveError error;
    const ArchiveImportedFile imported =
        ImportResultsFile(*archive, file, kNoTexts, ArchiveOrigin{1, "PC-2", "other"}, error);
    ASSERT_FALSE(error.Failed()) << error.Detail;
    EXPECT_EQ(imported.Result, ArchiveImportedFile::Outcome::Imported) << imported.Reason;
    EXPECT_EQ(imported.NewRecords, 3);
    EXPECT_EQ(imported.Duplicates, 6);

    EXPECT_EQ(Count(*archive, "SELECT count(*) FROM records"), 16);
    EXPECT_EQ(Count(*archive, "SELECT count(DISTINCT counter) FROM records"), 16);
    EXPECT_EQ(Count(*archive, "SELECT count(*) FROM devices"), 1);
    EXPECT_EQ(Count(*archive, "SELECT count(*) FROM sources"), 3);
    // The records from the download keep their raw fields; those only the file
    // held are marked by having none.
    EXPECT_EQ(Count(*archive, "SELECT count(*) FROM records WHERE mode_byte IS NULL"), 3);
    EXPECT_EQ(Count(*archive, "SELECT min(counter) FROM records WHERE mode_byte IS NULL"), 14);
}

}  // namespace
