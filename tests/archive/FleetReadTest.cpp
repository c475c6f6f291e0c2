// Reading the fleet on the archive server (a real PostgreSQL server started by
// the test) and the local archive a page at a time: no record lost or given
// twice at the edges of the pages, the counts and the device list from the
// server's summary, the free-text search through the text column, and the
// site and PC of each record.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ArchiveFixtures.h"
#include "ServerFixture.h"
#include "archive/ArchiveImport.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveSend.h"

namespace {

const TextTable kNoTexts;

// The free texts: the first holds LIKE's pattern characters, the second
// matches each of them when they are read as patterns.
const std::string kPatternText = "lot 50% _x\\y";
const std::string kLookalikeText = "lot 507 ax y";

// Counters ending in 0 get the pattern text and those ending in 5 get the lookalike, so 10, 20 and
// 30 carry the pattern and 5, 15 and 25 the lookalike. The search test counts its expected rows
// through this same function.
std::string FreeTextOf(int counter) {
    if (counter % 10 == 0) return kPatternText;
    if (counter % 10 == 5) return kLookalikeText;
    return "routine";
}

// Records whose dates, readings and modes repeat often, so that rows with
// equal sort values meet at the edges of the pages.
std::vector<std::string> Lines(int first, int last) {
    std::vector<std::string> lines;
    // (c % 4) * 10 gives only 0, 10, 20 or 30: c = 7 gives 30 and c = 8 gives 0. The next two
    // arguments follow c % 2 and c % 3, so many records share sort values and long runs of equal
    // values form.
    for (int c = first; c <= last; ++c)
        lines.push_back(RecordPacketLine(c, (c % 4) * 10, 2024, 3 + c % 2, 1 + c % 3, 12, 0, 0,
                                         0x00, FreeTextOf(c)));
    return lines;
}

// Takes the download from DownloadOf and then sets the PC name. This lets the server name the PC
// that brought each record, which the site and PC test checks.
ArchiveDownload DownloadFrom(const std::string& pc, const std::string& serial,
                             std::vector<std::string> lines, int64_t atMs) {
    ArchiveDownload download = DownloadOf(serial, std::move(lines), atMs);
    download.Origin.PcName = pc;
    return download;
}

// An ASSERT inside a void helper returns only from the helper. The failure is still recorded, but
// the calling SetUp keeps going after a failed store.
void Store(Archive& archive, const ArchiveDownload& download) {
    const ArchiveStoreResult stored = StoreDownload(archive, download);
    ASSERT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
}

// Pages are compared by id sequence, so a record that is lost, repeated or moved shows up as a
// mismatch.
std::vector<int64_t> IdsOf(const std::vector<ArchiveRecordRow>& rows) {
    std::vector<int64_t> ids;
    for (const auto& r : rows) ids.push_back(r.Id);
    return ids;
}

// Two PCs at two sites send to one server:
//   PC-NORTH (north): K1001 records 1-150 (downloaded), K3003 20 records
//                     imported from a results file (no raw readings);
//   PC-SOUTH (south): K2002 records 1-120, K1001 records 140-170 (141-170 new).
class FleetRead : public ::testing::Test {
  protected:
    // Times are in milliseconds. South's K1001 download at kSouthAt + 1000 is the latest one for
    // K1001, and the device list expects it as that device's last download.
    static constexpr int64_t kNorthAt = 1'700'000'000'000;
    static constexpr int64_t kSouthAt = 1'700'000'500'000;

    void SetUp() override {
        BREV_NEED_POSTGRES(PlainServer());
        // Held as a member so the password file lasts for the whole test, including the sends and
        // reads.
        passwords_ = std::make_unique<PasswordFile>(PlainServer(), PlainServer().Password());
        // The database is named after the test through a hash reduced below 1000000, so each test
        // asks for its own fresh database.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        url_ = ServerUrl(
            PlainServer(),
            FreshDatabase(PlainServer(),
                          "r_" + std::to_string(std::hash<std::string>{}(name) % 1000000)));
        const ArchiveServerAddressRead address = ReadArchiveServerAddress(url_);
        ASSERT_EQ(address.Problem, AddressProblem::None) << address.Detail;

        north_ = northPlace_.Open();
        south_ = southPlace_.Open();
        ASSERT_TRUE(north_ && south_);
        Store(*north_, DownloadFrom("PC-NORTH", "K1001", Lines(1, 150), kNorthAt));
        std::vector<std::string> imported;
        for (int c = 1; c <= 20; ++c)
            imported.push_back(
                RecordPacketLine(c, c % 2 ? 0 : 450, 2024, 3, 1 + c % 2, 9, 0, 0, 0x00));
        // The 20 K3003 records enter north's archive through a results file instead of a download.
        // These are the records without a raw reading that the reading-order test expects at the
        // end.
        const auto file = northPlace_.Folder.Write("k3003.txt", ResultsFileOf("K3003", imported));
        ArchiveError error;
        const ArchiveImportedFile taken = ImportResultsFile(
            *north_, file, kNoTexts, ArchiveOrigin{kNorthAt, "PC-NORTH", "tester"}, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        ASSERT_EQ(taken.Result, ArchiveImportedFile::Outcome::Imported) << taken.Reason;
        Store(*south_, DownloadFrom("PC-SOUTH", "K2002", Lines(1, 120), kSouthAt));
        Store(*south_, DownloadFrom("PC-SOUTH", "K1001", Lines(140, 170), kSouthAt + 1000));
        // North sends before south. So K1001 records 140-150, which both PCs hold, reach the
        // server first from the north, and the south adds only 151-170. The site test depends on
        // this order.
        const SendReport fromNorth = SendUnsent(*north_, address.Address, "north");
        ASSERT_FALSE(fromNorth.Problem) << fromNorth.Problem.Detail;
        const SendReport fromSouth = SendUnsent(*south_, address.Address, "south");
        ASSERT_FALSE(fromSouth.Problem) << fromSouth.Problem.Detail;

        std::string problem;
        // The fleet is opened only after both sends, so it sees every record of both PCs.
        server_ = OpenServerArchive(url_, kNoTexts, problem);
        ASSERT_TRUE(server_) << problem;
    }

    // Finds the id by serial in the device list. If the serial is missing, it records a non-fatal
    // failure and returns -1, and a filter built from that id then matches nothing.
    int64_t DeviceId(Archive& archive, const std::string& serial) {
        ArchiveError error;
        for (const auto& d : ArchiveDevices(archive, {}, true, error))
            if (d.Serial == serial) return d.Id;
        ADD_FAILURE() << serial << " not listed: " << error.Detail;
        return -1;
    }

    std::unique_ptr<PasswordFile> passwords_;
    std::string url_;
    ArchiveInFolder northPlace_, southPlace_;
    std::unique_ptr<Archive> north_, south_, server_;
};

// 150 K1001 records from the north, 20 imported K3003, 120 K2002 and the 20 new K1001 records from
// the south make 310. Records 140-150 are counted once.
constexpr int kFleetRecords = 150 + 20 + 120 + 20;

TEST_F(FleetRead, PagesInEveryOrderHoldEveryRecordOnceOnTheServerAndLocally) {
    for (Archive* archive : {server_.get(), north_.get()}) {
        SCOPED_TRACE(archive->Name());
        ArchiveError error;
        const int64_t total = CountArchiveRecords(*archive, {}, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        // The north archive alone holds its 150 K1001 records and its 20 K3003 records, 170 in
        // all.
        EXPECT_EQ(total, archive == server_.get() ? kFleetRecords : 170);
        for (ArchiveRecordColumn column :
             {ArchiveRecordColumn::Taken, ArchiveRecordColumn::Counter,
              ArchiveRecordColumn::Reading, ArchiveRecordColumn::Device, ArchiveRecordColumn::Mode,
              ArchiveRecordColumn::Result})
            for (bool descending : {false, true}) {
                const ArchiveRecordOrder order{column, descending};
                SCOPED_TRACE(std::to_string(static_cast<int>(column)) +
                             (descending ? " descending" : " ascending"));
                // One unpaged read serves as the reference that the pages are compared against.
                const auto whole = ArchiveRecords(*archive, {}, order, 0, 100000, error);
                ASSERT_FALSE(error.Failed()) << error.Detail;
                ASSERT_EQ(static_cast<int64_t>(whole.size()), total);
                // Pages of 7: most of them end inside a run of equal values.
                std::vector<ArchiveRecordRow> paged;
                std::optional<ArchiveRecordRow> last;
                // Each page starts after the last row of the one before. With 310 records and
                // pages of 7, 44 full pages and one page of 2 come back, then an empty page ends
                // the loop. The bound of 1000 pages only stops a loop that would never end.
                for (int pages = 0; pages < 1000; ++pages) {
                    auto page =
                        ArchiveRecordsAfter(*archive, {}, order, last ? &*last : nullptr, 7, error);
                    ASSERT_FALSE(error.Failed()) << error.Detail;
                    if (page.empty()) break;
                    last = page.back();
                    paged.insert(paged.end(), page.begin(), page.end());
                }
                EXPECT_EQ(IdsOf(paged), IdsOf(whole));
            }
    }
}

TEST_F(FleetRead, ReadingOrderPutsTheImportedRecordsWithoutRawReadingAtOneEnd) {
    ArchiveError error;
    const auto rows =
        ArchiveRecords(*server_, {}, {ArchiveRecordColumn::Reading, false}, 0, 1000, error);
    ASSERT_FALSE(error.Failed()) << error.Detail;
    ASSERT_EQ(rows.size(), static_cast<size_t>(kFleetRecords));
    // The server sorts records without a raw reading after every reading.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].Reading.has_value(), i < rows.size() - 20) << "row " << i;
    // std::is_sorted with a strict less-than accepts equal neighbours, so repeated readings pass.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end() - 20, [](const auto& a, const auto& b) {
        return *a.Reading < *b.Reading;
    }));
}

TEST_F(FleetRead, RecordsByDeviceComeInSerialOrderPageByPage) {
    for (Archive* archive : {server_.get(), north_.get()}) {
        SCOPED_TRACE(archive->Name());
        ArchiveError error;
        const auto whole =
            ArchiveRecords(*archive, {}, {ArchiveRecordColumn::Device, false}, 0, 100000, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        std::vector<ArchiveRecordRow> streamed;
        std::vector<size_t> pageSizes;
        // Streams pages of at most 13 rows. The sink returns true to ask for the next page, and
        // the result must equal the unpaged device order.
        ForEachArchiveRecordPage(
            *archive, {}, 13,
            [&](std::vector<ArchiveRecordRow>&& page) {
                pageSizes.push_back(page.size());
                streamed.insert(streamed.end(), page.begin(), page.end());
                return true;
            },
            error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        EXPECT_EQ(IdsOf(streamed), IdsOf(whole));
        EXPECT_LE(*std::max_element(pageSizes.begin(), pageSizes.end()), 13u);
    }

    // A choice of devices, given in any order, comes in serial order too; a
    // sink that stops is given nothing more.
    ArchiveRecordFilter two;
    // K2002 is given first, yet the stream is expected to start with K1001.
    two.DeviceIds = {DeviceId(*server_, "K2002"), DeviceId(*server_, "K1001")};
    std::vector<std::string> serials;
    ArchiveError error;
    ForEachArchiveRecordPage(
        *server_, two, 50,
        [&](std::vector<ArchiveRecordRow>&& page) {
            serials.push_back(page.front().Serial);
            // Returning false once five pages have arrived stops the stream. The 170 K1001 records
            // take four pages of at most 50, so the fifth begins with K2002, and any further page
            // would lengthen serials and break the check.
            return serials.size() < 5;
        },
        error);
    ASSERT_FALSE(error.Failed()) << error.Detail;
    EXPECT_EQ(serials, (std::vector<std::string>{"K1001", "K1001", "K1001", "K1001", "K2002"}));

    // A span of the whole fleet on the server comes in date order, each
    // record of the span once, in pages.
    ArchiveRecordFilter span;
    span.From = TDate{2024, 4, 1};
    span.To = TDate{2024, 4, 30};
    // The expected April rows are gathered by paging after the last row, 1000 at a time, until an
    // empty page comes back.
    const std::vector<ArchiveRecordRow> expected = [&] {
        std::vector<ArchiveRecordRow> rows;
        std::optional<ArchiveRecordRow> last;
        for (;;) {
            auto page = ArchiveRecordsAfter(*server_, span, {ArchiveRecordColumn::Taken, false},
                                            last ? &*last : nullptr, 1000, error);
            if (page.empty()) break;
            last = page.back();
            rows.insert(rows.end(), page.begin(), page.end());
        }
        return rows;
    }();
    ASSERT_FALSE(expected.empty());
    std::vector<ArchiveRecordRow> streamed;
    ForEachArchiveRecordPage(
        *server_, span, 9,
        [&](std::vector<ArchiveRecordRow>&& page) {
            EXPECT_LE(page.size(), 9u);
            streamed.insert(streamed.end(), page.begin(), page.end());
            return true;
        },
        error);
    ASSERT_FALSE(error.Failed()) << error.Detail;
    EXPECT_EQ(IdsOf(streamed), IdsOf(expected));
    // Same rule as above: equal dates may stand side by side.
    EXPECT_TRUE(std::is_sorted(streamed.begin(), streamed.end(),
                               [](const auto& a, const auto& b) { return a.Taken < b.Taken; }));
}

TEST_F(FleetRead, TheServerCountsFromItsSummaryOrEstimatesAndListsDevicesFromTheSummary) {
    ArchiveError error;
    const ArchiveRecordTally all = TallyArchiveRecords(*server_, {}, error);
    ASSERT_FALSE(error.Failed()) << error.Detail;
    // With no filter, the total comes from the summary and must be exact.
    EXPECT_EQ(all.Records, kFleetRecords);
    EXPECT_FALSE(all.About);
    ArchiveRecordFilter south;
    // A filter of devices only is still answered exactly from the summary: 120 K2002 records plus
    // 20 K3003.
    south.DeviceIds = {DeviceId(*server_, "K2002"), DeviceId(*server_, "K3003")};
    const ArchiveRecordTally two = TallyArchiveRecords(*server_, south, error);
    EXPECT_EQ(two.Records, 120 + 20);
    EXPECT_FALSE(two.About);

    // Any other filter is the planner's estimate, said to be one.
    ArchiveRecordFilter alcohol;
    alcohol.Results = {TestResult::Alcohol};
    const ArchiveRecordTally estimate = TallyArchiveRecords(*server_, alcohol, error);
    ASSERT_FALSE(error.Failed()) << error.Detail;
    EXPECT_TRUE(estimate.About);
    EXPECT_GE(estimate.Records, 0);
    EXPECT_LE(estimate.Records, kFleetRecords);
    // The local archive counts.
    const ArchiveRecordTally local = TallyArchiveRecords(*north_, alcohol, error);
    EXPECT_FALSE(local.About);
    EXPECT_EQ(local.Records, CountArchiveRecords(*north_, alcohol, error));

    // Compared with the defaulted ==, so serial, count and last download time are checked
    // together.
    struct Listed {
        std::string Serial;
        int64_t Records;
        std::optional<int64_t> LastDownloadAtMs;
        bool operator==(const Listed&) const = default;
    };
    std::vector<Listed> listed;
    for (const auto& d : ArchiveDevices(*server_, {}, false, error))
        listed.push_back({d.Serial, d.Records, d.LastDownloadAtMs});
    ASSERT_FALSE(error.Failed()) << error.Detail;
    ASSERT_EQ(listed.size(), 3u);
    // K1001 has 150 records from the north and 20 new ones from the south. Its last download is
    // south's, at kSouthAt + 1000.
    EXPECT_EQ(listed[0], (Listed{"K1001", 170, kSouthAt + 1000}));
    EXPECT_EQ(listed[1], (Listed{"K2002", 120, kSouthAt}));
    EXPECT_EQ(listed[2].Serial, "K3003");
    EXPECT_EQ(listed[2].Records, 20);
    EXPECT_FALSE(listed[2].LastDownloadAtMs) << "an imported file is no download";
}

TEST_F(FleetRead, FreeTextSearchTakesPatternCharactersAsTheyAre) {
    // The records holding the pattern text: counters 10, 20, ... of each
    // downloaded device.
    int expected = 0;
    // K1001's counters run 1-170 across both PCs and K2002's run 1-120, so 17 + 12 = 29 records
    // hold the pattern text. The imported K3003 records carry no free text.
    for (int c = 1; c <= 170; ++c) expected += FreeTextOf(c) == kPatternText;
    for (int c = 1; c <= 120; ++c) expected += FreeTextOf(c) == kPatternText;
    // Read as LIKE patterns, each of these searches would also match the lookalike text. Getting
    // exactly 29 rows, each holding the pattern text, shows the characters are taken literally.
    for (const std::string& text :
         {std::string("50%"), std::string("_x"), std::string("\\y"), std::string("50% _x\\y")}) {
        SCOPED_TRACE(text);
        ArchiveRecordFilter filter;
        filter.Text = text;
        ArchiveError error;
        const auto rows = ArchiveRecords(*server_, filter, {}, 0, 1000, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        EXPECT_EQ(static_cast<int>(rows.size()), expected);
        for (const auto& r : rows) EXPECT_EQ(r.FreeText.value_or(""), kPatternText);
        EXPECT_EQ(CountArchiveRecords(*server_, filter, error), expected);
    }
    // The server's search does not mind the case of letters.
    ArchiveRecordFilter upper;
    upper.Text = "LOT 50%";
    ArchiveError error;
    EXPECT_EQ(CountArchiveRecords(*server_, upper, error), expected);

    // The estimate writes the values into its statement: quotes and
    // backslashes stay part of the text.
    for (const std::string& text : {std::string("it's"), std::string("x\' OR '1'='1"),
                                    std::string("\'; DROP TABLE records; --")}) {
        SCOPED_TRACE(text);
        ArchiveRecordFilter odd;
        odd.Text = text;
        odd.Site = text;
        const ArchiveRecordTally tally = TallyArchiveRecords(*server_, odd, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        EXPECT_TRUE(tally.About);
        EXPECT_EQ(CountArchiveRecords(*server_, odd, error), 0);
    }
    EXPECT_EQ(CountArchiveRecords(*server_, {}, error), kFleetRecords);
}

TEST_F(FleetRead, EachRecordNamesTheSiteAndPcOfTheDownloadThatBroughtItAndSitesFilter) {
    ArchiveError error;
    // Expected in name order, each site once.
    EXPECT_EQ(ArchiveSites(*server_, error), (std::vector<std::string>{"north", "south"}));
    struct Case {
        std::string Site;
        int64_t Records;
        std::string Pc;
    };
    // K1001 140-150 came first from the north: the south brought only the
    // records the server did not hold yet (151-170).
    for (const Case& c : {Case{"north", 150 + 20, "PC-NORTH"}, Case{"south", 120 + 20, "PC-SOUTH"},
                          Case{"west", 0, ""}}) {
        SCOPED_TRACE(c.Site);
        ArchiveRecordFilter filter;
        filter.Site = c.Site;
        const auto rows = ArchiveRecords(*server_, filter, {}, 0, 1000, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        EXPECT_EQ(static_cast<int64_t>(rows.size()), c.Records);
        for (const auto& r : rows) {
            EXPECT_EQ(r.Site, c.Site);
            EXPECT_EQ(r.PcName, c.Pc);
        }
        const ArchiveRecordTally tally = TallyArchiveRecords(*server_, filter, error);
        // A site filter is not answered from the summary, so the tally is an estimate.
        EXPECT_TRUE(tally.About);
    }
    // The local archive holds no sites.
    ArchiveRecordFilter north;
    north.Site = "north";
    // With no sites held locally, a site filter matches nothing, and a local record's site reads
    // as empty.
    EXPECT_EQ(CountArchiveRecords(*north_, north, error), 0);
    EXPECT_TRUE(ArchiveSites(*north_, error).empty());
    const auto local = ArchiveRecords(*north_, {}, {}, 0, 1, error);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].Site, "");
}

}  // namespace
