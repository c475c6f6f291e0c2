// The result of a test (alcohol, trace, none) from the record the device sent
// to every view of the archive: the filter, the table, CSV and JSON, and the
// grid its exports are made from. Records imported from a results file hold
// only what was shown: alcohol or none.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveExport.h"
#include "archive/ArchiveFixtures.h"
#include "archive/ArchiveImport.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveSelectionGrid.h"
#include "results/ResultsSummary.h"

namespace {

const TextTable kNoTexts;

// One downloaded record: its mode byte (bits 0-1 test type, 2-3 the yes/no
// flag, 4-7 the unit), its raw reading, what the grid shows and its result.
struct Case {
    int counter;
    uint8_t mode;
    int reading;
    const char* shown;
    TestResult result;
};

const std::vector<Case>& Cases() {
    using enum TestResult;
    static const std::vector<Case> cases = {
        {1, 0x00, 0, "0.00 mg/l", None},
        {2, 0x00, 3, "0.00 mg/l", Trace},  // below the display's resolution
        {3, 0x00, 45, "0.04 mg/l", Alcohol},
        {4, 0x05, 3, "No Alcohol", Trace},  // a quick yes/no test says no, the row is red
        {5, 0x05, 6, "Alcohol", Alcohol},
        {6, 0x05, 0, "No Alcohol", None},
        {7, 0x40, 9, "0 mg/100ml", Trace},
        {8, 0x02, 10, "0.01 mg/l", Alcohol},
        {9, 0x04, 6, "0.00 mg/l", Trace},    // the yes/no flag on an active test: a number
        {10, 0x16, 5, "No Alcohol", Trace},  // passive yes/no in ug/100ml
    };
    return cases;
}

std::vector<std::string> CaseLines() {
    std::vector<std::string> lines;
    for (const Case& c : Cases())
        lines.push_back(
            RecordPacketLine(c.counter, c.reading, 2025, 6, 1, 8, c.counter, 0, c.mode));
    return lines;
}

// What a results file of the same records holds: the shown words only.
TestResult ImportedResult(const Case& c) {
    return ResultOfShown(c.result == TestResult::Alcohol);
}

TEST(TestResults, EachRecordHasTheResultItsRawValuesGiveAndTheGridShowsItsOwnWay) {
    const std::vector<std::string> lines = CaseLines();
    const ResultsGrid grid = ShowRecords(lines, kNoTexts, false);
    const std::string alcoholWord = AlcoholWord(kNoTexts);
    for (size_t i = 0; i < Cases().size(); ++i) {
        const Case& c = Cases()[i];
        SCOPED_TRACE(c.counter);
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(ResultOf(DecodeRecordLine(lines[i])), c.result);
        EXPECT_EQ(TrimmedCell(grid.Cell(3, row)), c.shown);
        // Red for any raw reading above zero: never a red row with no result.
        EXPECT_EQ(grid.Mark(row) == kMarkRed, c.result != TestResult::None);
        // The summary reads the same result off the grid.
        EXPECT_EQ(ResultOfGridRow(grid.Cell(3, row), grid.Mark(row), alcoholWord), c.result);
        // A file keeps the words, not the colour.
        EXPECT_EQ(ResultOfGridRow(grid.Cell(3, row), "", alcoholWord), ImportedResult(c));
    }
}

class ArchivedResults : public ::testing::Test {
  protected:
    void SetUp() override {
        archive = place.Open();
        ASSERT_TRUE(archive);
        // K1 downloaded; K2 known only from a results file of the same records.
        ASSERT_FALSE(StoreDownload(*archive, DownloadOf("K1", CaseLines())).Error.Failed());
        const auto file = place.Folder.Write("k2.csv", ResultsFileOf("K2", CaseLines()));
        ArchiveError error;
        const ArchiveImportedFile imported =
            ImportResultsFile(*archive, file, kNoTexts, ArchiveOrigin{1, "PC-2", "other"}, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        ASSERT_EQ(imported.NewRecords, static_cast<int>(Cases().size())) << imported.Reason;
    }

    std::vector<ArchiveRecordRow> Rows(std::vector<TestResult> results = {}) {
        ArchiveRecordFilter filter;
        filter.Results = std::move(results);
        ArchiveError error;
        auto rows =
            ArchiveRecords(*archive, filter, {ArchiveRecordColumn::Device, false}, 0, 100, error);
        EXPECT_FALSE(error.Failed()) << error.Detail;
        EXPECT_EQ(CountArchiveRecords(*archive, filter, error), static_cast<int64_t>(rows.size()));
        return rows;
    }

    // "K1 2": the device and counter of the records expected for results.
    static std::vector<std::string> Expected(const std::vector<TestResult>& results) {
        std::vector<std::string> names;
        const auto wanted = [&](TestResult r) {
            return std::find(results.begin(), results.end(), r) != results.end();
        };
        for (const char* serial : {"K1", "K2"})
            for (const Case& c : Cases())
                if (wanted(serial == std::string("K1") ? c.result : ImportedResult(c)))
                    names.push_back(std::string(serial) + " " + std::to_string(c.counter));
        return names;
    }

    static std::vector<std::string> Names(const std::vector<ArchiveRecordRow>& rows) {
        std::vector<std::string> names;
        for (const auto& r : rows) names.push_back(r.Serial + " " + std::to_string(r.Counter));
        return names;
    }

    ArchiveInFolder place;
    std::unique_ptr<Archive> archive;
};

TEST_F(ArchivedResults, TheResultFilterListsExactlyTheRecordsOfThatResult) {
    using enum TestResult;
    for (const std::vector<TestResult>& results : std::vector<std::vector<TestResult>>{
             {Trace}, {Alcohol}, {None}, {Trace, Alcohol}, {None, Trace}}) {
        SCOPED_TRACE(::testing::PrintToString(Expected(results)));
        const auto rows = Rows(results);
        EXPECT_EQ(Names(rows), Expected(results));
        for (const auto& r : rows)
            EXPECT_NE(std::find(results.begin(), results.end(), ArchivedResult(r)), results.end())
                << r.Serial << " " << r.Counter << " is listed as " << ResultNameOf(r);
    }
    // Only downloaded records can be traces.
    EXPECT_EQ(Names(Rows({Trace})),
              (std::vector<std::string>{"K1 2", "K1 4", "K1 7", "K1 9", "K1 10"}));
}

TEST_F(ArchivedResults, CsvAndJsonNameTheResultAndTheRawReadingEmptyForImportedRecords) {
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2 * Cases().size());

    std::istringstream csv(RecordsCsv(rows, ArchiveCsvStyle{}));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line,
              "serial,model,counter,date,time,mode,result,reading,unit,raw_reading,shown_result,"
              "free_text,source\r");
    const QJsonArray json =
        QJsonDocument::fromJson(QByteArray::fromStdString(RecordsJson(rows))).array();
    ASSERT_EQ(json.size(), static_cast<qsizetype>(rows.size()));

    for (size_t i = 0; i < rows.size(); ++i) {
        const bool downloaded = i < Cases().size();
        const Case& c = Cases()[i % Cases().size()];
        const std::string result = ResultName(downloaded ? c.result : ImportedResult(c));
        const std::string raw = downloaded ? std::to_string(c.reading) : "";
        SCOPED_TRACE(rows[i].Serial + " " + std::to_string(c.counter));

        ASSERT_TRUE(std::getline(csv, line));
        std::vector<std::string> fields;
        std::istringstream cells(line.substr(0, line.size() - 1));
        for (std::string f; std::getline(cells, f, ',');) fields.push_back(f);
        ASSERT_GE(fields.size(), 11u) << line;
        EXPECT_EQ(fields[6], result);
        EXPECT_EQ(fields[9], raw);
        EXPECT_EQ(fields[10], c.shown);

        const QJsonObject o = json[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(o["result"].toString().toStdString(), result);
        if (downloaded)
            EXPECT_EQ(o["raw_reading"].toInt(-1), c.reading);
        else
            EXPECT_TRUE(o["raw_reading"].isNull());
    }

    // The terminal's table names the result beside what was shown.
    const std::string table = RecordsTable(rows);
    EXPECT_TRUE(std::regex_search(
        table, std::regex(R"(^Serial .* Shown +Result +Raw reading +Free text\n)")))
        << table;
    EXPECT_TRUE(std::regex_search(table, std::regex(R"(\nK1 +2 .* 0\.00 mg/l +trace +3\n)")))
        << table;
    EXPECT_TRUE(std::regex_search(table, std::regex(R"(\nK2 +2 .* 0\.00 mg/l +none\n)"))) << table;
}

TEST_F(ArchivedResults, ExportsMadeAsAResultsGridDrawTracesRedAsTheDownloadDid) {
    const auto rows = Rows();
    const ResultsGrid grid = GridOfRecords(rows, kNoTexts);
    const ResultsGrid downloaded = ShowRecords(CaseLines(), kNoTexts, false);
    for (size_t i = 0; i < Cases().size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(grid.Mark(row), downloaded.Mark(row)) << "counter " << Cases()[i].counter;
    }
    const ResultsSummary summary = SummariseResults(grid, kNoTexts);
    EXPECT_EQ(summary.Traces, 5);     // all downloaded
    EXPECT_EQ(summary.Positives, 6);  // three of each device
}

TEST(TestResults, ResultNamesAreReadAloneOrAsACommaList) {
    using enum TestResult;
    const struct {
        const char* words;
        bool ok;
        std::vector<TestResult> results;
    } cases[] = {
        {"trace", true, {Trace}},
        {"alcohol,none", true, {Alcohol, None}},
        {" none , trace", true, {None, Trace}},
        {"trace,trace", true, {Trace}},
        {"", false, {}},
        {"traces", false, {}},
        {"alcohol,", false, {}},
        {"Alcohol", false, {}},
        {"yes", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<TestResult> results;
        EXPECT_EQ(ParseResultNames(c.words, results), c.ok) << c.words;
        if (c.ok) {
            EXPECT_EQ(results, c.results) << c.words;
        }
    }
}

}  // namespace
