#pragma once
// What a set of test results says at a glance: how many tests, how many found
// alcohol and how many a trace, the highest reading, the count per test mode,
// and the readings over time for a chart. Read from the results grid, so
// downloaded results and results opened from a file are summed up alike.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/ResultsGrid.h"
#include "core/TestRecord.h"
#include "core/TextTable.h"

// One test on the time axis.
struct ReadingPoint {
    std::chrono::sys_seconds When;
    double Value = 0;       // the reading in the chart's unit; 0 when Numeric is false
    bool Numeric = false;   // false: a yes/no result or a reading in another unit
    bool Positive = false;  // alcohol found
    bool Trace = false;     // a trace: red in the grid, shown as zero
    int Row = 0;            // grid row
};

struct ModeCount {
    std::string Mode;
    int Tests = 0;
    int Positives = 0;
    int Traces = 0;
};

struct ResultsSummary {
    int Tests = 0;
    int Positives = 0;  // tests with alcohol
    int Traces = 0;     // tests with a trace (never counted with Positives)
    // The highest reading of each unit, as the grid shows it ("0.45 mg/l"), the
    // most frequent unit first; empty when no test has a number.
    std::vector<std::string> Highest;
    std::string ChartUnit;               // the most frequent unit, without its leading blank
    double ChartMax = 0;                 // the highest reading in ChartUnit
    std::vector<ModeCount> ByMode;       // in order of first appearance
    std::vector<ReadingPoint> Points;    // tests with a real date and time, oldest first
    int Undated = 0;                     // tests left off the time axis
    std::vector<bool> PositiveRows;      // per grid row: a test that found alcohol
    std::vector<TestResult> RowResults;  // per grid row; None for the title and blank rows
};

// Counts the tests, by mode and in all, those that found alcohol and those with
// a trace (ResultOfGridRow). Columns 2, 3, 4 and 5 hold mode, result, date and
// time; blank data rows (the empty row of an empty grid) are not tests. Alcohol
// is decided by the words alone, so a download and its saved file agree on it;
// a text file keeps no colour marks, so its traces count as none.
ResultsSummary SummariseResults(const ResultsGrid& grid, const TextTable& texts);

// The result of a grid row: alcohol when what it shows says so (FoundAlcohol);
// otherwise a trace when the grid marks it red (a downloaded record is red for
// any raw reading above zero), and none. Rows read from a text file carry no
// mark and are alcohol or none, as ResultOfShown says.
TestResult ResultOfGridRow(std::string_view shownResult, std::string_view mark,
                           const std::string& alcoholWord);

// Whether a test found alcohol, from what its result shows: a reading above
// zero ("0.01 mg/l"), or the yes/no word for alcohol (alcoholWord, or the
// built-in "Alcohol"). "0.00 mg/l" and "No Alcohol" did not. The same rule for
// a download and for a file read back, whatever colour the row has.
bool FoundAlcohol(const std::string& result, const std::string& alcoholWord);

// The yes/no word for alcohol of the language file, without blanks.
std::string AlcoholWord(const TextTable& texts);

// A grid cell with the blanks a results file adds taken off both ends.
std::string TrimmedCell(std::string_view cell);
