// Records stored many rows per statement: every value comes back exactly as
// it went in, with its type (an empty byte string is not NULL, an absent
// value is), in the records' order, whatever the number of rows per statement,
// and a record met twice is stored once and counted as a duplicate.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "ArchiveFixtures.h"
#include "archive/ArchiveRecordInsert.h"

namespace {

// Sets every field of a downloaded record. The free text is six bytes given with an explicit
// length, so its NUL, quotes, semicolon and 0xff byte are all stored. The shown mode is present
// but empty.
ArchiveRecordValues Downloaded(int row, int counter) {
    ArchiveRecordValues r;
    r.SourceRow = row;
    r.Counter = counter;
    r.Date = TDate{2024, 3, uint8_t(1 + counter % 28)};
    r.Time = TTime{10, 20, uint8_t(counter % 60)};
    r.ModeByte = 0x84;
    r.Reading = 300 + counter;
    r.SecondReading = 0;
    r.Temperature = -5;
    r.Slope = 45;
    r.TestMode = ArchiveTestMode::Passive;
    r.Unit = ArchiveUnit::PerMille;
    r.Alcohol = true;
    r.FreeText = std::string("a\0;'\"\xff", 6);
    r.ShownMode = "";
    r.ShownResult = "0.30";
    r.ShownDate = "2024-03-05";
    r.ShownTime = "10:20:30";
    return r;
}

// A record read from a file: none of the raw fields, no free text.
ArchiveRecordValues FromFile(int row, int counter) {
    ArchiveRecordValues r;
    r.SourceRow = row;
    r.Counter = counter;
    r.Date = TDate{2023, 12, 31};
    r.Time = TTime{23, 59, uint8_t(counter % 60)};
    r.ShownMode = "Q";
    r.ShownResult = "0.00";
    r.ShownDate = "31.12.2023";
    r.ShownTime = "23:59";
    return r;
}

// Device 1 with its source 1, for the records to belong to.
bool DeviceAndSource(QSqlQuery& q) {
    // Run on a fresh archive, these inserts give the device and the source id 1, the ids the
    // insert calls and checks use.
    return q.exec(
               "INSERT INTO devices (serial, model, sensor_serial, sw_version, hw_version,"
               " cal_year, cal_month, cal_day, cal_cycle, values_at) VALUES (x'4B31', x'', x'',"
               " x'', x'', 2024, 1, 1, 365, 0)") &&
           q.exec(
               "INSERT INTO sources (device_id, kind, archived_at, pc_name, user_account,"
               " complete, record_count, device_total, new_records, duplicates, content_sha256,"
               " model, serial, sensor_serial, sw_version, hw_version, cal_year, cal_month,"
               " cal_day, cal_cycle) VALUES (1, 1, 0, 'pc', 'me', 1, 0, 0, 0, 0, '', x'', x'',"
               " x'', x'', x'', 2024, 1, 1, 365)");
}

// One parameter set: a name for gtest, the rows per statement, the record counters in order, and
// the new and duplicate counts expected.
struct Case {
    const char* name;
    int perStatement;
    std::vector<int> counters;  // of the records in order; a negative one is from a file
    // newRecords is the number of distinct counters; duplicates is the number of repeats.
    int newRecords, duplicates;
};

class ArchiveRecordsManyPerStatement : public ::testing::TestWithParam<Case> {};

TEST_P(ArchiveRecordsManyPerStatement, AreStoredExactlyAsTheyCameAndOnce) {
    const Case& c = GetParam();
    ArchiveInFolder place;
    auto archive = place.Open();
    ASSERT_TRUE(archive);
    QSqlQuery q(archive->Db());
    ASSERT_TRUE(DeviceAndSource(q));

    std::vector<ArchiveRecordValues> records;
    for (size_t i = 0; i < c.counters.size(); ++i) {
        // source_row is the record's 1-based position in the list.
        const int row = int(i) + 1;
        records.push_back(c.counters[i] < 0 ? FromFile(row, -c.counters[i])
                                            : Downloaded(row, c.counters[i]));
    }
    // InsertArchiveRecords runs inside a transaction that the test itself begins and commits.
    ASSERT_TRUE(q.exec("BEGIN"));
    const ArchiveRecordInsertResult r =
        InsertArchiveRecords(archive->Db(), 1, 1, records, c.perStatement);
    // Error is a QSqlError, and isValid is true only when the insert failed.
    ASSERT_FALSE(r.Error.isValid()) << r.Error.text().toStdString();
    ASSERT_TRUE(q.exec("COMMIT"));
    EXPECT_EQ(r.NewRecords, c.newRecords);
    EXPECT_EQ(r.Duplicates, c.duplicates);

    // Every stored row, in the order of ids, against the first record of its
    // counter.
    ASSERT_TRUE(q.exec(
        "SELECT device_id, source_id, source_row, counter, taken, rec_year, rec_month, rec_day,"
        " rec_hour, rec_minute, rec_second, typeof(mode_byte), mode_byte, reading,"
        " second_reading, temperature, slope, test_mode, unit, alcohol, typeof(free_text),"
        " hex(free_text), typeof(shown_mode), hex(shown_mode), hex(shown_result),"
        " hex(shown_date), hex(shown_time), typeof(reading) FROM records ORDER BY id"));
    std::vector<int> seen;
    int stored = 0;
    while (q.next()) {
        ++stored;
        const int counter = q.value(3).toInt();
        // A counter seen twice in the stored rows would mean a duplicate was inserted.
        ASSERT_EQ(std::count(seen.begin(), seen.end(), counter), 0) << "stored twice";
        seen.push_back(counter);
        SCOPED_TRACE("counter " + std::to_string(counter));
        EXPECT_EQ(q.value(0).toLongLong(), 1);
        EXPECT_EQ(q.value(1).toLongLong(), 1);
        size_t first = 0;
        while (std::abs(c.counters[first]) != counter) ++first;
        EXPECT_EQ(q.value(2).toInt(), int(first) + 1);
        if (c.counters[first] > 0) {
            // taken packs year, month, day, hour, minute and second into 8-bit fields from bit 40
            // down. Counter 5 gives (2024<<40)|(3<<32)|(6<<24)|(10<<16)|(20<<8)|5.
            EXPECT_EQ(q.value(4).toLongLong(), (2024LL << 40) | (3LL << 32) |
                                                   (int64_t(1 + counter % 28) << 24) |
                                                   (10LL << 16) | (20LL << 8) | (counter % 60));
            EXPECT_EQ(q.value(5).toInt(), 2024);
            EXPECT_EQ(q.value(6).toInt(), 3);
            EXPECT_EQ(q.value(7).toInt(), 1 + counter % 28);
            EXPECT_EQ(q.value(8).toInt(), 10);
            EXPECT_EQ(q.value(9).toInt(), 20);
            EXPECT_EQ(q.value(10).toInt(), counter % 60);
            EXPECT_EQ(q.value(11).toString(), "integer");
            EXPECT_EQ(q.value(12).toInt(), 0x84);
            EXPECT_EQ(q.value(13).toInt(), 300 + counter);
            EXPECT_EQ(q.value(14).toInt(), 0);
            EXPECT_FALSE(q.value(14).isNull());
            EXPECT_EQ(q.value(15).toInt(), -5);
            EXPECT_EQ(q.value(16).toInt(), 45);
            EXPECT_EQ(q.value(17).toInt(), 2);
            EXPECT_EQ(q.value(18).toInt(), 3);
            EXPECT_EQ(q.value(19).toInt(), 1);
            EXPECT_EQ(q.value(20).toString(), "blob");
            // The six free-text bytes come back in full, including the NUL and the 0xff byte.
            EXPECT_EQ(q.value(21).toString(), "61003B2722FF");
            EXPECT_EQ(q.value(22).toString(), "blob");  // empty, not NULL
            EXPECT_EQ(q.value(23).toString(), "");
            EXPECT_EQ(q.value(24).toString(), "302E3330");
            EXPECT_EQ(q.value(25).toString(), "323032342D30332D3035");
            EXPECT_EQ(q.value(26).toString(), "31303A32303A3330");
            EXPECT_EQ(q.value(27).toString(), "integer");
        } else {
            // Records from a file keep their date and shown strings, but their raw columns must be
            // NULL rather than zero.
            EXPECT_EQ(q.value(5).toInt(), 2023);
            EXPECT_EQ(q.value(10).toInt(), counter % 60);
            EXPECT_EQ(q.value(11).toString(), "null");
            for (int column = 13; column <= 19; ++column)
                EXPECT_TRUE(q.value(column).isNull()) << "column " << column;
            EXPECT_EQ(q.value(20).toString(), "null");
            EXPECT_EQ(q.value(23).toString(), "51");
            EXPECT_EQ(q.value(24).toString(), "302E3030");
            EXPECT_EQ(q.value(25).toString(), "33312E31322E32303233");
            EXPECT_EQ(q.value(26).toString(), "32333A3539");
        }
    }
    EXPECT_EQ(stored, c.newRecords);
    // Ids follow the order the records came in.
    std::vector<int> expected;
    // The expected ids follow the distinct counters in the order they were first met.
    for (int counter : c.counters)
        if (std::count(expected.begin(), expected.end(), std::abs(counter)) == 0)
            expected.push_back(std::abs(counter));
    EXPECT_EQ(seen, expected);
}

// The ends of what a row can hold, alone in its statement: the smallest and
// largest numbers, and byte fields that are all empty (the batch's byte string
// then holds nothing at all) yet present.
TEST(ArchiveRecordsAtTheEdges, KeepTheirExtremeNumbersAndEmptyByteFields) {
    ArchiveInFolder place;
    auto archive = place.Open();
    ASSERT_TRUE(archive);
    QSqlQuery q(archive->Db());
    ASSERT_TRUE(DeviceAndSource(q));
    ArchiveRecordValues r = Downloaded(1, 1);
    // The records at the edges: int limits in the numeric fields, year -1, and empty free text and
    // shown strings.
    r.Counter = std::numeric_limits<int>::max();
    r.Reading = std::numeric_limits<int>::min();
    r.SecondReading = std::numeric_limits<int>::max();
    r.Temperature = std::numeric_limits<int>::min() + 1;
    r.Date.Year = -1;
    r.FreeText = std::string();
    r.ShownMode = r.ShownResult = r.ShownDate = r.ShownTime = "";
    ASSERT_TRUE(q.exec("BEGIN"));
    // One row per statement, so this row is alone and its byte fields together contribute zero
    // bytes.
    const ArchiveRecordInsertResult added = InsertArchiveRecords(archive->Db(), 1, 1, {r}, 1);
    ASSERT_FALSE(added.Error.isValid()) << added.Error.text().toStdString();
    ASSERT_TRUE(q.exec("COMMIT"));
    ASSERT_EQ(added.NewRecords, 1);

    ASSERT_TRUE(q.exec(
        "SELECT counter, reading, second_reading, temperature, rec_year, taken, typeof(free_text),"
        " length(free_text), typeof(shown_mode), typeof(shown_result), typeof(shown_date),"
        " typeof(shown_time), length(shown_time) FROM records"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), std::numeric_limits<int>::max());
    EXPECT_EQ(q.value(1).toLongLong(), std::numeric_limits<int>::min());
    EXPECT_EQ(q.value(2).toLongLong(), std::numeric_limits<int>::max());
    EXPECT_EQ(q.value(3).toLongLong(), std::numeric_limits<int>::min() + 1);
    EXPECT_EQ(q.value(4).toLongLong(), -1);
    // taken is compared with PackTaken's own result for year -1, not with a worked number.
    EXPECT_EQ(q.value(5).toLongLong(), PackTaken(r.Date, r.Time));
    // Empty byte fields must still be stored as blobs of length 0, not as NULL.
    for (int c : {6, 8, 9, 10, 11}) EXPECT_EQ(q.value(c).toString(), "blob") << "column " << c;
    EXPECT_EQ(q.value(7).toLongLong(), 0);
    EXPECT_EQ(q.value(12).toLongLong(), 0);
}

// Returns the inclusive range, so Counters(1, 7) holds seven counters.
std::vector<int> Counters(int first, int last) {
    std::vector<int> v;
    for (int c = first; c <= last; ++c) v.push_back(c);
    return v;
}

// Worked example: with three rows per statement, {1, 2, 2, 3, 4, 1, 5} repeats 2 within the first
// statement and 1 in the second, giving 5 new and 2 duplicates. Negative counters compare by
// absolute value, so -3 repeated in the file case is one duplicate. 10000 records in statements of
// 2048 make four full statements and a last one of 1808.
INSTANTIATE_TEST_SUITE_P(
    Batches, ArchiveRecordsManyPerStatement,
    ::testing::Values(
        Case{"SevenInStatementsOfThree", 3, Counters(1, 7), 7, 0},
        Case{"OneStatementForAll", 2048, {5, -6, 7, -8}, 4, 0},
        Case{"OnePerStatement", 1, {1, -2, 3}, 3, 0},
        Case{"TwiceInOneStatementAndAgainInTheNext", 3, {1, 2, 2, 3, 4, 1, 5}, 5, 2},
        Case{"FileRowsMixedInAndARepeatAtTheEnd", 4, {-1, 2, -3, 4, 5, -6, 7, 8, 9, -3}, 9, 1},
        Case{"TenThousandInStatementsOf2048", 2048, Counters(1, 10'000), 10'000, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
