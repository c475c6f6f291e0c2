// The summary of a results grid: tests, positives, highest readings, counts by
// test mode and the points of the chart, for downloaded and opened results.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TextTable.h"
#include "results/ResultsSummary.h"

namespace {

using namespace std::chrono;

struct Row {
    const char* mode;
    const char* result;
    const char* date;
    const char* time;
    const char* mark;
};

ResultsGrid GridOf(const std::vector<Row>& rows) {
    ResultsGrid grid = ResultsGrid::Empty(1, 6);
    const char* titles[] = {"Number",         "Counter",      "Measure Mode",
                            "Measure Result", "Measure Date", "Measure Time"};
    for (int c = 0; c < 6; ++c) grid.SetCell(c, 0, titles[c]);
    int r = 0;
    for (const Row& row : rows) {
        ++r;
        grid.SetCell(0, r, std::to_string(r));
        grid.SetCell(1, r, std::to_string(100 + r));
        grid.SetCell(2, r, row.mode);
        grid.SetCell(3, r, row.result);
        grid.SetCell(4, r, row.date);
        grid.SetCell(5, r, row.time);
        grid.Marks[r] = row.mark;
    }
    return grid;
}

TEST(ResultsSummary, RedRowsThatShowNoAlcoholAreTracesAndTheWordsAloneDecideAlcohol) {
    // A reading of 5 shows as 0.00 mg/l yet is marked red; a yes/no test with a
    // reading of 1 to 5 says "No Alcohol" and is marked red too: both are
    // traces, never "no alcohol". Alcohol is decided by the words, which a
    // saved file keeps.
    const ResultsGrid grid = GridOf({
        {"Active Test", "0.00 mg/l", "05/03/2016", "09:05:30", "clred"},
        {"Active Test", "0.00 mg/l", "05/03/2016", "10:00:00", "clgreen"},
        {"Quick Test", "No Alcohol", "06/03/2016", "08:00:00", "clred"},
        {"Active Test", "0.45 mg/l", "04/03/2016", "23:59:59", "clred"},
    });
    const ResultsSummary s = SummariseResults(grid, TextTable{});
    EXPECT_EQ(s.Tests, 4);
    EXPECT_EQ(s.Positives, 1);
    EXPECT_EQ(s.Traces, 2);
    EXPECT_EQ(s.Highest, (std::vector<std::string>{"0.45 mg/l"}));
    EXPECT_EQ(s.ChartUnit, "mg/l");
    EXPECT_DOUBLE_EQ(s.ChartMax, 0.45);
    ASSERT_EQ(s.ByMode.size(), 2u);
    EXPECT_EQ(s.ByMode[0].Mode, "Active Test");
    EXPECT_EQ(s.ByMode[0].Tests, 3);
    EXPECT_EQ(s.ByMode[0].Positives, 1);
    EXPECT_EQ(s.ByMode[0].Traces, 1);
    EXPECT_EQ(s.ByMode[1].Mode, "Quick Test");
    EXPECT_EQ(s.ByMode[1].Positives, 0);
    EXPECT_EQ(s.ByMode[1].Traces, 1);

    // Oldest first, whatever the order of the rows.
    ASSERT_EQ(s.Points.size(), 4u);
    EXPECT_EQ(s.Points[0].Row, 4);
    EXPECT_EQ(s.Points[0].When, sys_days{2016y / March / 4} + 23h + 59min + 59s);
    EXPECT_TRUE(s.Points[0].Numeric);
    EXPECT_TRUE(s.Points[0].Positive);
    EXPECT_EQ(s.Points[3].Row, 3);
    EXPECT_FALSE(s.Points[3].Numeric) << "a yes/no result has no reading";
    EXPECT_FALSE(s.Points[3].Positive);
    EXPECT_TRUE(s.Points[3].Trace);
    EXPECT_FALSE(s.Points[0].Trace) << "alcohol is no trace";
    EXPECT_EQ(s.PositiveRows, (std::vector<bool>{false, false, false, false, true}));
    using enum TestResult;
    EXPECT_EQ(s.RowResults, (std::vector<TestResult>{None, Trace, None, Trace, Alcohol}));
}

TEST(ResultsSummary, AlcoholIsFoundByAReadingAboveZeroOrTheWordForAlcohol) {
    TextTable german;
    german.Exists = true;
    german.Lines = {"[RecordContent]", "C0=Schnelltest", "C1=Passiv",
                    "C2=Aktiv",        "C3=Alkohol",     "C4=Kein Alkohol"};
    const struct {
        const char* result;
        bool found;
    } cases[] = {
        {"0.00 mg/l", false},  {"0.01 mg/l", true},   {"1.23 mg/l ", true},
        {"0.000 %", false},    {"0.080 %", true},     {"0.00 Per mille", false},
        {"35 ug/100ml", true}, {"0 mg/100ml", false}, {"Alcohol", true},
        {"Alcohol ", true},    {"No Alcohol", false}, {"No Alcohol ", false},
        {"", false},           {"  ", false},         {"-", false},
        {"mg/l", false},       {"Alcoholic", false},  {"0", false},
        {"7", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoundAlcohol(c.result, AlcoholWord(TextTable{})), c.found) << c.result;
        EXPECT_EQ(FoundAlcohol(c.result, AlcoholWord(german)), c.found) << c.result;
    }
    // The word of the language file counts as well as the built-in one.
    EXPECT_TRUE(FoundAlcohol("Alkohol ", AlcoholWord(german)));
    EXPECT_FALSE(FoundAlcohol("Kein Alkohol", AlcoholWord(german)));
    EXPECT_FALSE(FoundAlcohol("Alkohol", AlcoholWord(TextTable{})));
}

TEST(ResultsSummary, OpenedRowsWithoutMarksCountByTheirResultText) {
    // As read back from a file: every field carries one trailing blank.
    const ResultsGrid grid = GridOf({
        {"Active Test ", "0.31 mg/l ", "01/11/2026 ", "09:00:00 ", ""},
        {"Active Test ", "0.00 mg/l ", "01/11/2026 ", "10:00:00 ", ""},
        {"Passive Test ", "Alcohol ", "01/11/2026 ", "11:00:00 ", ""},
        {"Passive Test ", "No Alcohol ", "01/11/2026 ", "12:00:00 ", ""},
        {"Active Test ", "35 mg/100ml ", "01/11/2026 ", "13:00:00 ", ""},
    });
    const ResultsSummary s = SummariseResults(grid, TextTable{});
    EXPECT_EQ(s.Tests, 5);
    EXPECT_EQ(s.Positives, 3);
    EXPECT_EQ(s.Traces, 0) << "a row without a mark is alcohol or none";
    EXPECT_EQ(s.ByMode[0].Mode, "Active Test");
    // Both units have a highest reading; the more frequent one is the chart's.
    EXPECT_EQ(s.Highest, (std::vector<std::string>{"0.31 mg/l", "35 mg/100ml"}));
    EXPECT_EQ(s.ChartUnit, "mg/l");
    ASSERT_EQ(s.Points.size(), 5u);
    EXPECT_FALSE(s.Points[4].Numeric) << "another unit stays off the reading axis";
    EXPECT_DOUBLE_EQ(s.Points[4].Value, 0);
    EXPECT_TRUE(s.Points[4].Positive);
}

TEST(ResultsSummary, ImpossibleDatesAndTimesStayOffTheTimeAxisButCount) {
    const ResultsGrid grid = GridOf({
        {"Active Test", "0.10 mg/l", "05/03/2016", "99:00:00", "clred"},
        {"Active Test", "0.00 mg/l", "31/04/2016", "10:00:00", "clgreen"},
        {"Active Test", "0.00 mg/l", "5/3/16x", "10:00:00", "clgreen"},
        {"Active Test", "0.00 mg/l", "05/03/2016", "10:00:00", "clgreen"},
    });
    const ResultsSummary s = SummariseResults(grid, TextTable{});
    EXPECT_EQ(s.Tests, 4);
    EXPECT_EQ(s.Undated, 3);
    ASSERT_EQ(s.Points.size(), 1u);
    EXPECT_EQ(s.Points[0].Row, 4);
}

TEST(ResultsSummary, TheEmptyRowOfAnEmptyGridIsNoTest) {
    ResultsGrid grid = GridOf({});
    grid.Rows.resize(2, std::vector<std::string>(6));
    grid.Marks.resize(2);
    const ResultsSummary s = SummariseResults(grid, TextTable{});
    EXPECT_EQ(s.Tests, 0);
    EXPECT_TRUE(s.Highest.empty());
    EXPECT_TRUE(s.Points.empty());
    EXPECT_TRUE(s.ChartUnit.empty());
}

}  // namespace
