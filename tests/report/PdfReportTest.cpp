// The printed report, read back with an independent PDF reader (pdfinfo and
// pdftotext of poppler-utils): page count, page numbers, the device identity,
// the summary, and records on later pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/TextTable.h"
#include "results/report/PdfReport.h"
#include "support/CommandOutput.h"

namespace {

namespace fs = std::filesystem;

int PageCount(const fs::path& pdf) {
    return PdfPageCount(pdf.string());
}

std::string PageText(const fs::path& pdf, int first, int last) {
    return CommandOutput("pdftotext -layout -f " + std::to_string(first) + " -l " +
                         std::to_string(last) + " '" + pdf.string() + "' - 2>&1");
}

std::string TwoDigits(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// A downloaded set of results: every seventh test found alcohol (0.45 mg/l),
// test 40000 the most (1.23 mg/l); one test an hour from 1 January 2026.
ResultsGrid DownloadedGrid(int records) {
    ResultsGrid grid = ResultsGrid::Empty(1, 6);
    const char* titles[] = {"Number",         "Counter",      "Measure Mode",
                            "Measure Result", "Measure Date", "Measure Time"};
    for (int c = 0; c < 6; ++c) grid.SetCell(c, 0, titles[c]);
    grid.SetColWidth(0, 50);
    grid.SetColWidth(1, 50);
    grid.SetColWidth(3, 150);
    grid.Rows.reserve(records + 1);
    for (int i = 1; i <= records; ++i) {
        const bool positive = i % 7 == 0 || i == 40000;
        const int hour = i - 1;
        const int dayIndex = hour / 24;
        // Days from 1 January 2026 within a 28-day month cycle keep the dates real.
        const int year = 2026 + dayIndex / (12 * 28);
        const int month = 1 + (dayIndex / 28) % 12;
        const int day = 1 + dayIndex % 28;
        grid.SetCell(0, i, std::to_string(i));
        grid.SetCell(1, i, std::to_string(100000 + i));
        grid.SetCell(2, i, i % 3 == 0 ? "Passive Test" : "Active Test");
        grid.SetCell(3, i, i == 40000 ? "1.23 mg/l" : positive ? "0.45 mg/l" : "0.00 mg/l");
        grid.SetCell(4, i, TwoDigits(day) + "/" + TwoDigits(month) + "/" + std::to_string(year));
        grid.SetCell(5, i, TwoDigits(hour % 24) + ":15:00");
        grid.Marks[i] = positive ? kMarkRed : kMarkGreen;
    }
    return grid;
}

ReportContent Content(ResultsGrid grid) {
    ReportContent content;
    content.Device.Model = "KOVAN";
    content.Device.ModelSN = "K260311042";
    content.Device.SWVer = "2.01.005";
    content.Device.Cal = {2026, 3, 9};
    content.Device.CalCycle = 365;
    content.Grid = std::move(grid);
    content.When = "13/12/2026 04:10:00";
    content.Today.tm_year = 2026 - 1900;
    content.Today.tm_mon = 11;
    content.Today.tm_mday = 11;
    return content;
}

class PdfReport : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() /
            ("brev-report-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    TextTable texts;  // no language file: the built-in texts
};

TEST_F(PdfReport, AllRecordsOfAFullDeviceArePrintedOnNumberedPages) {
    const fs::path pdf = folder / "report.pdf";
    std::string failure;
    ASSERT_TRUE(WritePdfReport(pdf.string(), Content(DownloadedGrid(65535)), texts, failure))
        << failure;

    // The summary page, then 50 records a page: 1 + 1311 pages.
    ASSERT_EQ(PageCount(pdf), 1312);

    const std::string first = PageText(pdf, 1, 1);
    EXPECT_NE(first.find("K260311042"), std::string::npos) << first;
    EXPECT_NE(first.find("KOVAN"), std::string::npos);
    EXPECT_NE(first.find("2.01.005"), std::string::npos);
    EXPECT_NE(first.find("Calibration due 09/03/2027 (in 88 days)"), std::string::npos) << first;
    EXPECT_NE(first.find("13/12/2026 04:10:00"), std::string::npos);
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(Tests:\s+65535)"))) << first;
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(Alcohol found:\s+9363)"))) << first;
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(Highest reading:\s+1\.23 mg/l)"))) << first;
    // 21845 passive tests (every third), 3120 of them every seventh as well; test
    // 40000 is active.
    EXPECT_TRUE(
        std::regex_search(first, std::regex(R"(Passive Test\s+21845 tests, 3120 with alcohol)")))
        << first;
    EXPECT_TRUE(
        std::regex_search(first, std::regex(R"(Active Test\s+43690 tests, 6243 with alcohol)")))
        << first;
    EXPECT_NE(first.find("Page 1 of 1312"), std::string::npos);

    // Record 60000 is the 50th of page 1 + 1200.
    const std::string later = PageText(pdf, 1201, 1201);
    EXPECT_TRUE(
        std::regex_search(later, std::regex(R"(60000\s+160000\s+Passive Test\s+0\.00 mg/l)")))
        << later;
    EXPECT_EQ(later.find("60001"), std::string::npos);
    EXPECT_NE(later.find("Page 1201 of 1312"), std::string::npos);
    const std::string last = PageText(pdf, 1312, 1312);
    EXPECT_NE(last.find("65535"), std::string::npos);
    EXPECT_NE(last.find("Page 1312 of 1312"), std::string::npos);
}

TEST_F(PdfReport, PagesFollowTheNumberOfRecords) {
    struct Case {
        int records;
        int pages;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{50, 2}, Case{51, 3}, Case{100, 3}}) {
        const fs::path pdf = folder / ("r" + std::to_string(c.records) + ".pdf");
        std::string failure;
        ASSERT_TRUE(
            WritePdfReport(pdf.string(), Content(DownloadedGrid(c.records)), texts, failure));
        EXPECT_EQ(PageCount(pdf), c.pages) << c.records << " records";
        EXPECT_NE(PageText(pdf, c.pages, c.pages)
                      .find("Page " + std::to_string(c.pages) + " of " + std::to_string(c.pages)),
                  std::string::npos);
    }
}

TEST_F(PdfReport, ResultsFromAFileWithAnImplausibleCalibrationSayUnknown) {
    ReportContent content = Content(DownloadedGrid(3));
    content.FromFile = true;
    content.Device.Cal = {2026, 13, 9};
    for (auto& mark : content.Grid.Marks) mark.clear();
    const fs::path pdf = folder / "file.pdf";
    std::string failure;
    ASSERT_TRUE(WritePdfReport(pdf.string(), content, texts, failure));
    const std::string text = PageText(pdf, 1, 1);
    EXPECT_NE(text.find("Calibration: unknown"), std::string::npos) << text;
    EXPECT_NE(text.find("Results file saved:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Calibration due"), std::string::npos);
}

struct WordBox {
    std::string Word;
    double XMin, YMin, XMax, YMax;
};

// The words of a page with their boxes, as pdftotext -bbox finds them.
std::vector<WordBox> PageWords(const fs::path& pdf, int page) {
    const std::string html = CommandOutput("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                           std::to_string(page) + " '" + pdf.string() + "' - 2>&1");
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<WordBox> words;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    return words;
}

TEST_F(PdfReport, CellsStandUnderTheirTitlesAtTheTitlesSize) {
    const fs::path pdf = folder / "columns.pdf";
    std::string failure;
    ASSERT_TRUE(WritePdfReport(pdf.string(), Content(DownloadedGrid(3)), texts, failure));
    const std::vector<WordBox> words = PageWords(pdf, 2);
    // The nth word (from 0) that reads text.
    auto find = [&](const std::string& text, int nth) {
        for (const WordBox& w : words)
            if (w.Word == text && nth-- == 0) return w;
        return WordBox{"", -1, -1, -1, -1};
    };
    struct Column {
        const char* title;  // the title's first word
        int nth;            // which of the words that read so
        const char* cell;   // the first record's cell (its first word)
    };
    // Titles: Number, Counter, Measure Mode, Measure Result, Measure Date, Measure Time.
    for (const Column c :
         {Column{"Number", 0, "1"}, Column{"Counter", 0, "100001"}, Column{"Measure", 1, "0.00"},
          Column{"Measure", 2, "01/01/2026"}, Column{"Measure", 3, "00:15:00"}}) {
        const WordBox title = find(c.title, c.nth);
        const WordBox cell = find(c.cell, 0);
        ASSERT_GE(title.XMin, 0) << c.title;
        ASSERT_GE(cell.XMin, 0) << c.cell;
        // Same height (both 8.5 points) within a tenth, one row apart, same left edge.
        const double titleHeight = title.YMax - title.YMin;
        EXPECT_NEAR(cell.YMax - cell.YMin, titleHeight, titleHeight / 10) << c.cell;
        EXPECT_NEAR(cell.YMin - title.YMin, 14.2, 1.5) << c.cell;
        EXPECT_NEAR(cell.XMin, title.XMin, 0.5) << c.cell;
    }
}

TEST_F(PdfReport, CellsBeyondAsciiKeepTheirTextAndALongCellIsCutAtItsColumn) {
    ResultsGrid grid = DownloadedGrid(3);
    grid.SetCell(2, 1, "Ébriété €uro Жж");
    grid.SetCell(2, 2, "A mode name far too long for its column of the table");
    grid.SetCell(2, 3, "Ж \xF0\x9F\x8D\xBA ok");  // a character the report's font lacks
    const fs::path pdf = folder / "beyond.pdf";
    std::string failure;
    ASSERT_TRUE(WritePdfReport(pdf.string(), Content(std::move(grid)), texts, failure));
    const std::string text = PageText(pdf, 2, 2);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(1\s+100001\s+Ébriété €uro Жж\s+0\.00 mg/l)")))
        << text;
    // Cut with an ellipsis; the next column stays where it was.
    EXPECT_TRUE(
        std::regex_search(text, std::regex(R"(2\s+100002\s+A mode name[^\n]*…\s+0\.00 mg/l)")))
        << text;
    EXPECT_EQ(text.find("of the table"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(3\s+100003\s+Ж\s+.*ok\s+0\.00 mg/l)")))
        << text;
}

TEST_F(PdfReport, AFolderOfTheNameIsRefusedAndLeftAlone) {
    const fs::path target = folder / "taken.pdf";
    fs::create_directory(target);
    std::ofstream(target / "inside.txt") << "kept";
    std::string failure;
    EXPECT_FALSE(WritePdfReport(target.string(), Content(DownloadedGrid(3)), texts, failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::exists(target / "inside.txt"));
}

TEST_F(PdfReport, AlcoholFoundIsCountedByWhatTheResultsShowAndTheRedRowsWithoutItAsTraces) {
    // Three rows marked red whose results show no alcohol (a reading of 5 is
    // 0.00 mg/l, a yes/no test up to 5 says No Alcohol): traces; and two that
    // show alcohol.
    ResultsGrid grid = DownloadedGrid(5);
    grid.SetCell(3, 1, "0.00 mg/l");
    grid.SetCell(3, 2, "No Alcohol");
    grid.SetCell(3, 3, "0 mg/100ml");
    grid.SetCell(3, 4, "0.04 mg/l");
    grid.SetCell(3, 5, "Alcohol");
    for (int r = 1; r <= 5; ++r) grid.Marks[r] = kMarkRed;
    const fs::path pdf = folder / "rule.pdf";
    std::string failure;
    ASSERT_TRUE(WritePdfReport(pdf.string(), Content(grid), texts, failure)) << failure;
    const std::string first = PageText(pdf, 1, 1);
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(Alcohol found:\s+2\s)"))) << first;
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(Traces:\s+3\s)"))) << first;
    // Rows 3 (passive) and 1, 2, 4, 5 (active) of DownloadedGrid.
    EXPECT_TRUE(std::regex_search(
        first, std::regex(R"(Active Test\s+4 tests, 2 with alcohol, 2 with a trace)")))
        << first;
    EXPECT_TRUE(std::regex_search(
        first, std::regex(R"(Passive Test\s+1 tests, 0 with alcohol, 1 with a trace)")))
        << first;
    EXPECT_NE(first.find("Alcohol found: a reading above zero, or the result \"Alcohol\""),
              std::string::npos)
        << first;

    // Read back from a text file the rows carry no marks: a trace cannot be
    // known, and the report does not claim there was none.
    ReportContent fromFile = Content(grid);
    for (auto& mark : fromFile.Grid.Marks) mark.clear();
    fromFile.FromFile = true;
    const fs::path saved = folder / "saved.pdf";
    ASSERT_TRUE(WritePdfReport(saved.string(), fromFile, texts, failure)) << failure;
    const std::string savedFirst = PageText(saved, 1, 1);
    EXPECT_TRUE(std::regex_search(savedFirst, std::regex(R"(Alcohol found:\s+2\s)"))) << savedFirst;
    EXPECT_EQ(savedFirst.find("Traces:"), std::string::npos) << savedFirst;
}

}  // namespace
