// Writing the results grid and the device identity in the text format: a
// header of "[key]=value" lines, the records marker, then one line per grid
// row with " ," after every cell.
#include <cstdio>
#include <string_view>

#include "config/Models.h"
#include "core/ServiceArea.h"
#include "core/TextLines.h"
#include "results/ResultsFormat.h"

namespace {

// The rule line that opens and closes the header block.
constexpr std::string_view kHeaderRule = "-------------------------";
// Ends the header: every line after it is one grid row.
constexpr std::string_view kRecordsMarker = "[Start to Write Datum Records]";

// Pads a single digit with a leading zero, so 7 gives "07" and 12 stays "12"; used for the
// calibration day and month.
std::string TwoDigits(unsigned value) {
    std::string text = std::to_string(value);
    if (value <= 9) text.insert(0, 1, '0');
    return text;
}

// Day/month/year hour:minute:second, zero-padded; tm_mon counts from 0 and tm_year from 1900, so
// tm_mday 5 and tm_mon 2 begin the text with "05/03/".
std::string SavingTime(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// The type name of the model, or the model text itself when its type has no name.
std::string DeviceTypeName(const std::string& model) {
    const std::string_view name = ModelTypeName(ModelTypeOf(model));
    return name.empty() ? model : std::string(name);
}

}  // namespace

// Eleven header lines, then one line per grid row. Column 0 of the grid is not written. In a
// three-column grid, a row with "1" and "Quick Test" in columns 1 and 2 becomes "1 ,Quick Test ,".
std::vector<std::string> ResultsFileLines(const ResultsGrid& grid, const TAlcoholInformation& info,
                                          const std::tm& savedAt) {
    std::vector<std::string> lines;
    lines.reserve(11 + grid.Rows.size());
    lines.emplace_back(kHeaderRule);
    lines.push_back("File Creat Date:" + SavingTime(savedAt));
    lines.push_back("[Device Type]=" + DeviceTypeName(info.Model));
    lines.push_back("[Serial NO.]=" + info.ModelSN);
    lines.push_back("[Firmware Rev.]=" + info.SWVer);
    // The day and month are padded to two digits; the year is written as it stands.
    lines.push_back("[Last Calibration]=" + TwoDigits(info.Cal.Day) + "/" +
                    TwoDigits(info.Cal.Month) + "/" + std::to_string(info.Cal.Year));
    lines.push_back("[Calibration cycle]=" + std::to_string(info.CalCycle) + " Days");
    lines.push_back("[Language]=" + LanguageName(info.Language));
    lines.push_back("[Unit]=" + UnitName(info.CUnit));
    lines.emplace_back(kHeaderRule);
    lines.emplace_back(kRecordsMarker);

    for (int row = 0; row < grid.RowCount(); ++row) {
        std::string line;
        for (int col = 1; col < grid.ColCount; ++col) {
            line += grid.Cell(col, row);
            line += " ,";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The lines of ResultsFileLines, joined by JoinedLines into one text.
std::string WriteResultsText(const ResultsGrid& grid, const TAlcoholInformation& info,
                             const std::tm& savedAt) {
    return JoinedLines(ResultsFileLines(grid, info, savedAt));
}
