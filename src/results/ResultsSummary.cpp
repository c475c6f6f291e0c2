/*
 * Summarises a results grid for display. Each non-blank data row is counted overall and per mode,
 * its result text is split into a number and a unit, and its date and time columns are turned into
 * a time point. Units are then ranked by how often they occur: the most frequent becomes the
 * chart's unit, each unit gives its highest reading, and the dated rows become chart points sorted
 * by time.
 */
#include "results/ResultsSummary.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "results/ResultsTexts.h"

namespace {

using namespace std::chrono;

// Grid columns of a results row; column 0 holds the row number, so only columns 1 to kTimeColumn
// decide whether a row is blank.
constexpr int kModeColumn = 2;
constexpr int kResultColumn = 3;
constexpr int kDateColumn = 4;
constexpr int kTimeColumn = 5;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "0.45 mg/l" -> 0.45 and "mg/l"; false when the text does not start with a number.
bool ParseReading(const std::string& text, double& value, std::string& unit) {
    size_t i = 0;
    std::string number;
    // A dot is taken only after at least one digit, so ".5 mg/l" is no reading, while "0.45 mg/l"
    // gives 0.45 and the unit "mg/l".
    while (i < text.size() && (IsDigit(text[i]) || (text[i] == '.' && !number.empty()))) {
        number += text[i];
        ++i;
    }
    if (number.empty()) return false;
    // std::stod throws out_of_range for a digit run too large for a double; that counts as no
    // reading.
    try {
        value = std::stod(number);
    } catch (...) {
        return false;
    }
    unit = TrimmedCell(text.substr(i));
    return true;
}

// Fixed-width numbers separated by one character: "05/03/2016", "09:05:30".
bool ParseThree(const std::string& text, char separator, int& a, int& b, int& c) {
    int parts[3] = {0, 0, 0};
    int part = 0;
    bool digits = false;
    for (char ch : text) {
        if (IsDigit(ch)) {
            // Checking before multiplying keeps each part far below the int limit, however many
            // digits a part has.
            if (parts[part] > 100000) return false;
            parts[part] = parts[part] * 10 + (ch - '0');
            digits = true;
        } else if (ch == separator && digits && part < 2) {
            ++part;
            digits = false;
        } else {
            return false;
        }
    }
    if (part != 2 || !digits) return false;
    a = parts[0];
    b = parts[1];
    c = parts[2];
    return true;
}

// Date is day/month/year and time hh:mm:ss: "05/03/2016" with "09:05:30" gives 5 March 2016
// 09:05:30 as sys_seconds, with no time zone applied; "31/02/2016" fails ymd.ok().
bool ParseWhen(const std::string& date, const std::string& time, sys_seconds& when) {
    int d, m, y, hh, mm, ss;
    if (!ParseThree(date, '/', d, m, y) || !ParseThree(time, ':', hh, mm, ss)) return false;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)},
                             day{static_cast<unsigned>(d)}};
    if (y < 1970 || y > 9999 || !ymd.ok() || hh > 23 || mm > 59 || ss > 59) return false;
    when = sys_days{ymd} + hours{hh} + minutes{mm} + seconds{ss};
    return true;
}

}  // namespace

std::string TrimmedCell(std::string_view cell) {
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    auto first = std::find_if(cell.begin(), cell.end(), notBlank);
    auto last = std::find_if(cell.rbegin(), cell.rend(), notBlank).base();
    // For an all-blank cell first reaches the end and last the beginning, so first < last fails
    // and the result is empty.
    return first < last ? std::string(first, last) : std::string();
}

std::string AlcoholWord(const TextTable& texts) {
    return TrimmedCell(Text(texts, kContentAlcohol));
}

bool FoundAlcohol(const std::string& result, const std::string& alcoholWord) {
    const std::string shown = TrimmedCell(result);
    if (shown.empty()) return false;
    // Both the language's word and the built-in fallback word count, so a file saved under another
    // language still reads as alcohol found.
    if (shown == alcoholWord || shown == TrimmedCell(std::string(kContentAlcohol.Fallback)))
        return true;
    double value = 0;
    std::string unit;
    // A reading counts only above zero: "0.00 mg/l" is no alcohol.
    return ParseReading(shown, value, unit) && value > 0;
}

TestResult ResultOfGridRow(std::string_view shownResult, std::string_view mark,
                           const std::string& alcoholWord) {
    const TestResult shown = ResultOfShown(FoundAlcohol(std::string(shownResult), alcoholWord));
    // A red mark upgrades only a row whose shown text finds no alcohol; it never lowers an alcohol
    // result.
    if (shown == TestResult::None && mark == kMarkRed) return TestResult::Trace;
    return shown;
}

ResultsSummary SummariseResults(const ResultsGrid& grid, const TextTable& texts) {
    ResultsSummary summary;
    const std::string alcohol = AlcoholWord(texts);

    struct Reading {
        double Value;
        std::string Unit;
        std::string Shown;
    };
    std::vector<Reading> readings;
    std::map<std::string, int> unitCount;
    std::vector<std::string> unitOrder;

    struct Dated {
        ReadingPoint Point;
        bool HasReading;
        Reading Value;
    };
    std::vector<Dated> dated;

    // Sized to the whole grid and indexed by grid row, so row 0 (titles) and blank rows keep false
    // and None.
    summary.PositiveRows.assign(static_cast<size_t>(grid.RowCount()), false);
    summary.RowResults.assign(static_cast<size_t>(grid.RowCount()), TestResult::None);
    for (int row = 1; row < grid.RowCount(); ++row) {
        bool blank = true;
        for (int c = 1; c <= kTimeColumn; ++c)
            if (!TrimmedCell(grid.Cell(c, row)).empty()) blank = false;
        if (blank) continue;

        ++summary.Tests;
        const std::string mode = TrimmedCell(grid.Cell(kModeColumn, row));
        const std::string result = TrimmedCell(grid.Cell(kResultColumn, row));
        Reading reading{0, {}, result};
        const bool numeric = ParseReading(result, reading.Value, reading.Unit);

        const TestResult found = ResultOfGridRow(result, grid.Mark(row), alcohol);
        const bool positive = found == TestResult::Alcohol;
        const bool trace = found == TestResult::Trace;
        if (positive) ++summary.Positives;
        if (trace) ++summary.Traces;
        summary.PositiveRows[static_cast<size_t>(row)] = positive;
        summary.RowResults[static_cast<size_t>(row)] = found;

        // Modes are kept in the order first seen; an empty mode text forms a group of its own.
        auto it = std::find_if(summary.ByMode.begin(), summary.ByMode.end(),
                               [&](const ModeCount& m) { return m.Mode == mode; });
        if (it == summary.ByMode.end()) {
            summary.ByMode.push_back({mode, 0, 0, 0});
            it = summary.ByMode.end() - 1;
        }
        ++it->Tests;
        if (positive) ++it->Positives;
        if (trace) ++it->Traces;

        if (numeric) {
            // The first sighting of a unit records its order, so the stable sort below ranks units
            // with equal counts by first appearance.
            if (unitCount[reading.Unit]++ == 0) unitOrder.push_back(reading.Unit);
        }
        ReadingPoint point;
        point.Positive = positive;
        point.Trace = trace;
        point.Row = row;
        if (ParseWhen(TrimmedCell(grid.Cell(kDateColumn, row)),
                      TrimmedCell(grid.Cell(kTimeColumn, row)), point.When)) {
            dated.push_back({point, numeric, reading});
        } else {
            ++summary.Undated;
        }
        if (numeric) readings.push_back(reading);
    }

    // Units by frequency; the first becomes the chart's.
    std::stable_sort(unitOrder.begin(), unitOrder.end(),
                     [&](const auto& a, const auto& b) { return unitCount[a] > unitCount[b]; });
    // The strict comparison keeps the earliest grid row among equal highest values; its text is
    // kept as shown, unit included.
    for (const std::string& unit : unitOrder) {
        const Reading* best = nullptr;
        for (const Reading& r : readings)
            if (r.Unit == unit && (!best || r.Value > best->Value)) best = &r;
        if (best) summary.Highest.push_back(best->Shown);
    }
    if (!unitOrder.empty()) summary.ChartUnit = unitOrder.front();

    summary.Points.reserve(dated.size());
    for (const Dated& d : dated) {
        ReadingPoint p = d.Point;
        // Only readings in the chart unit get a value and raise ChartMax; other dated rows remain
        // points with their result flags.
        if (d.HasReading && !unitOrder.empty() && d.Value.Unit == summary.ChartUnit) {
            p.Numeric = true;
            p.Value = d.Value.Value;
            summary.ChartMax = std::max(summary.ChartMax, p.Value);
        }
        summary.Points.push_back(p);
    }
    // The stable sort keeps grid order among equal times; rows without a valid date and time are
    // only counted in Undated.
    std::stable_sort(summary.Points.begin(), summary.Points.end(),
                     [](const ReadingPoint& a, const ReadingPoint& b) { return a.When < b.When; });
    return summary;
}
