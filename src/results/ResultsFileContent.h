#pragma once
// What a results file holds, whatever its format: the device values it names,
// when it was saved, its titles and rows, and whether it is accepted or why it
// was refused. The readers (ResultsFormat.h) only read: nothing is logged,
// shown or changed, so a caller can apply a file once it knows the whole of it
// was accepted.
//
// Two formats are read, told apart by their content, not by the name: a file
// that begins like a zip archive is a results workbook, every other file the
// text format.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"

enum class ResultsFileFormat : uint8_t { Text, Workbook };

enum class ResultsRefusal : uint8_t {
    None,            // accepted
    Missing,         // no file of that name (only the Open button tells this apart)
    Unreadable,      // cannot be opened or read, or beyond what a results file holds
    NotResultsFile,  // no records marker within the first 21 lines, or a line too long
    NumberMissing,   // a calibration date or cycle without any digit
};

// Accepted, or the kind of refusal with its reason: in words for Unreadable,
// the header line for NumberMissing.
struct ResultsFileStatus {
    ResultsRefusal Refusal = ResultsRefusal::None;
    std::string Reason;

    bool Accepted() const { return Refusal == ResultsRefusal::None; }
};

// The device values a file names. Only what the file gives is set; applying it
// leaves every other field of the device information as it was.
struct ResultsFileIdentity {
    std::optional<std::string> Model;
    std::optional<std::string> ModelSN;
    std::optional<std::string> SWVer;
    std::optional<int32_t> CalYear;
    std::optional<uint8_t> CalMonth;
    std::optional<uint8_t> CalDay;
    std::optional<int32_t> CalCycle;

    void ApplyTo(TAlcoholInformation& info) const;
};

struct ResultsFileContent {
    ResultsFileFormat Format = ResultsFileFormat::Text;
    ResultsFileStatus Status;
    // The header lines as read, in file order, up to the line where a refused
    // file stopped (that line included): what the log shows of the file.
    std::vector<std::string> HeaderLines;
    ResultsFileIdentity Identity;
    // The text after "File Creat Date:" in the first header line that holds it.
    std::optional<std::string> SavedAt;
    std::vector<std::string> Titles;             // grid columns 1 on
    std::vector<std::vector<std::string>> Rows;  // data rows, grid columns 1 on
    std::vector<std::string> Marks;  // per data row: "clred", "clgreen" or "" (text: all "")

    bool Accepted() const { return Status.Accepted(); }
};

// Where data row `row` (0 on) of an accepted file stands in it, counted from 1:
// the line of a text file (after the header lines, the records marker and the
// title line), the row of a workbook's records sheet (after its title row).
int FileLineOfRow(const ResultsFileContent& content, size_t row);

// Takes the device values of one header line into identity: each key counts
// anywhere in a line that holds a "=", its value is the text after the first
// "=", an empty value changes nothing. False when a calibration date or cycle
// holds no digit.
bool TakeHeaderLine(std::string_view line, ResultsFileIdentity& identity);

// The grid of an accepted file: numberTitle and the titles in row 0, each row
// numbered from 1 in column 0, one column per title (at least two columns), an
// empty row 1 when the file has no data row.
ResultsGrid ResultsGridOf(ResultsFileContent content, const std::string& numberTitle);
