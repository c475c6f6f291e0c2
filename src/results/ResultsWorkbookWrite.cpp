/*
 * Builds the workbook for one save of results: a device sheet with the identity, the save moment
 * and the calibration block, then a results sheet with the grid's titles and rows, numbers typed
 * through TypeCellText and each data row filled by its mark. WriteResultsWorkbook makes a
 * WorkbookWriter on a fresh file in the system temporary folder, writes the device sheet before
 * the results sheet, closes the writer to produce the file, then reads the file back into bytes
 * and removes it. The writer keeps the first failure; loops stop early on it, and any failure
 * deletes the file and returns only the reason.
 */
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "config/Models.h"
#include "core/ServiceArea.h"
#include "results/CalibrationStatus.h"
#include "results/ResultsFormat.h"
#include "results/ResultsWorkbookLayout.h"
#include "results/WorkbookCells.h"

namespace fs = std::filesystem;
namespace layout = workbook_layout;

namespace {

// What a spreadsheet takes at most.
constexpr int kMaxSheetRows = 1048576;
// Compared with the grid's row count, which includes its title row, and with the sheet columns
// counted after unit columns are added.
constexpr int kMaxSheetCols = 16384;
// Counted by CharCount on the escaped text, since escapes such as "_x0001_" make a cell longer
// than its grid text.
constexpr size_t kMaxCellChars = 32767;

enum class Fill { None, Red, Green };

// Maps a grid row's mark to the fill of its cells; any other mark, an empty one included, gives no
// fill.
Fill FillOfMark(const std::string& mark) {
    if (mark == kMarkRed) return Fill::Red;
    if (mark == kMarkGreen) return Fill::Green;
    return Fill::None;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é", two bytes, counts as
// one.
size_t CharCount(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Zero-pads to at least two digits: 7 gives "07", 123 stays "123".
std::string TwoDigits(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u", value);
    return text;
}

// The column letters of a 0-based column ("A", "Z", "AA", ...).
std::string ColumnName(int col) {
    // Bijective base 26: for col 26, n is 27 and (27-1)%26 = 0 gives 'A', then n = 26/26 = 1 gives
    // another 'A', so "AA"; col 25 gives n = 26 and just "Z".
    std::string name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

// The name carries 64 random bits as 16 hex digits so that two saves do not share a file; when no
// temporary folder is found, ec holds the reason and the path is empty.
fs::path TemporaryWorkbookPath(std::error_code& ec) {
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec) return {};
    std::random_device device;
    // Two draws of random_device are joined to seed the 64-bit generator.
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device());
    char name[64];
    std::snprintf(name, sizeof name, "brev-workbook-%016llx.xlsx",
                  static_cast<unsigned long long>(random()));
    return folder / name;
}

// One workbook being written: its formats are made once and shared by every
// cell that looks alike. The first error of any call is kept; the workbook is
// still closed, which frees it.
class WorkbookWriter {
  public:
    // tmpdir is copied into tmpdir_ before the options take a pointer to its characters, which
    // must stay valid for the workbook's life; a null book leaves failure_ set and Sheet then
    // gives no sheet.
    WorkbookWriter(const fs::path& path, const std::string& tmpdir) : tmpdir_(tmpdir) {
        lxw_workbook_options options{};
        // The whole workbook is held in memory until Close rather than streamed row by row.
        options.constant_memory = LXW_FALSE;
        // Without a folder of its own the library makes its scratch files where
        // tmpfile() puts them, on Windows the root of the drive.
        options.tmpdir = tmpdir_.data();
        options.use_zip64 = LXW_FALSE;
        book_ = workbook_new_opt(path.string().c_str(), &options);
        if (!book_) failure_ = "the workbook could not be started";
    }
    // Only reached with a book when Close was not called; workbook_close both writes the file and
    // frees the workbook.
    ~WorkbookWriter() {
        if (book_) workbook_close(book_);
    }
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    bool Ok() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }
    lxw_workbook* Book() { return book_; }

    // Keeps only the first error, so the reason reported is the one that started the trouble, not
    // a follow-on.
    void Check(lxw_error error) {
        if (error != LXW_NO_ERROR && failure_.empty()) failure_ = lxw_strerror(error);
    }
    void Fail(std::string failure) {
        if (failure_.empty()) failure_ = std::move(failure);
    }

    // Without a book it returns nullptr and records nothing, since the constructor already
    // recorded why.
    lxw_worksheet* Sheet(std::string_view name) {
        if (!book_) return nullptr;
        lxw_worksheet* sheet = workbook_add_worksheet(book_, std::string(name).c_str());
        if (!sheet) Fail("the sheet " + std::string(name) + " could not be added");
        return sheet;
    }

    // A cell format: fill colour, number format, bold; made on first use.
    lxw_format* Format(Fill fill, const std::string& numberFormat, bool bold = false,
                       bool border = false, bool left = false) {
        // The key joins every argument: fill as a number, then b, | and < or -, then the number
        // code; Red, not bold, bordered, not left-aligned, "0.00" gives "1-|-0.00", and formats
        // with equal keys are shared.
        const std::string key = std::to_string(static_cast<int>(fill)) + (bold ? "b" : "-") +
                                (border ? "|" : "-") + (left ? "<" : "-") + numberFormat;
        auto found = formats_.find(key);
        if (found != formats_.end()) return found->second;
        lxw_format* format = workbook_add_format(book_);
        // Filled cells get white text on the solid fill colour.
        if (fill != Fill::None) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, fill == Fill::Red ? layout::kFillRed : layout::kFillGreen);
            format_set_font_color(format, LXW_COLOR_WHITE);
        }
        if (!numberFormat.empty()) format_set_num_format(format, numberFormat.c_str());
        if (bold) format_set_bold(format);
        if (left) format_set_align(format, LXW_ALIGN_LEFT);
        // A thin light grey border on all sides.
        if (border) {
            format_set_border(format, LXW_BORDER_THIN);
            format_set_border_color(format, 0xBFBFBF);
        }
        formats_.emplace(key, format);
        return format;
    }

    // Closes the workbook, which writes the file.
    void Close() {
        // book_ is nulled, so a second Close or the destructor does nothing more.
        if (!book_) return;
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        Check(error);
    }

  private:
    // Kept as a member because the library's options point at its characters.
    std::string tmpdir_;
    lxw_workbook* book_ = nullptr;
    // Formats by key; the pointers belong to the workbook and go with it.
    std::map<std::string, lxw_format*> formats_;
    std::string failure_;
};

// Writes text as the workbook stores it, escaped by EscapedCellText; text too long for a cell
// fails the whole workbook rather than being cut.
void WriteText(WorkbookWriter& w, lxw_worksheet* sheet, int row, int col, std::string_view text,
               lxw_format* format) {
    const std::string escaped = EscapedCellText(text);
    if (CharCount(escaped) > kMaxCellChars) {
        w.Fail("a cell holds more than " + std::to_string(kMaxCellChars) +
               " characters, more than a workbook cell takes");
        return;
    }
    // Empty text writes a blank only when a format would show, so bordered or filled cells keep
    // their look; otherwise the cell is left unwritten.
    if (escaped.empty()) {
        if (format) w.Check(worksheet_write_blank(sheet, row, col, format));
        return;
    }
    w.Check(worksheet_write_string(sheet, row, col, escaped.c_str(), format));
}

void WriteLabel(WorkbookWriter& w, lxw_worksheet* sheet, int row, std::string_view label) {
    WriteText(w, sheet, row, 0, label, nullptr);
}

// Serial of a moment, or nothing when its date is no real date from 1901 on.
std::optional<double> MomentSerial(const std::tm& t) {
    // SerialOfDate refuses years outside 1901 to 9999 and days the month lacks; the time adds a
    // fraction of a day, e.g. 12:00:00 adds 43200/86400 = 0.5. A tm_sec of 60 makes the moment
    // rejected.
    const auto day = SerialOfDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    if (!day || t.tm_hour < 0 || t.tm_hour > 23 || t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 ||
        t.tm_sec > 59)
        return std::nullopt;
    return static_cast<double>(*day) + (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) / 86400.0;
}

// The model's type name when ModelTypeOf knows it; otherwise the model text itself.
std::string DeviceTypeName(const std::string& model) {
    const std::string_view name = ModelTypeName(ModelTypeOf(model));
    return name.empty() ? model : std::string(name);
}

// The calibration block: the date of the last calibration (a date cell when it
// is a real date, otherwise the text a results file carries) and the cycle.
int WriteCalibration(WorkbookWriter& w, lxw_worksheet* sheet, int row,
                     const TAlcoholInformation& info, const std::tm& savedAt) {
    // Rows: heading, last calibration, cycle, due date; the row after the block is returned.
    WriteText(w, sheet, row++, 0, layout::kHeadingCalibration, w.Format(Fill::None, "", true));

    WriteLabel(w, sheet, row, layout::kLabelLastCalibration);
    // A calibration date SerialOfDate refuses, such as one with a zero day, is written as
    // DD/MM/YYYY text instead of a date cell.
    if (const auto serial = SerialOfDate(info.Cal.Year, info.Cal.Month, info.Cal.Day)) {
        w.Check(worksheet_write_number(sheet, row, 1, static_cast<double>(*serial),
                                       w.Format(Fill::None, "dd/mm/yyyy", false, false, true)));
    } else {
        WriteText(w, sheet, row, 1,
                  TwoDigits(info.Cal.Day) + "/" + TwoDigits(info.Cal.Month) + "/" +
                      std::to_string(info.Cal.Year),
                  nullptr);
    }
    ++row;

    WriteLabel(w, sheet, row, layout::kLabelCalibrationCycle);
    // The cycle is a whole number cell, its unit text in the next column.
    w.Check(worksheet_write_number(sheet, row, 1, info.CalCycle,
                                   w.Format(Fill::None, "0", false, false, true)));
    WriteText(w, sheet, row, 2, layout::kCycleUnit, nullptr);
    ++row;

    // Due date and days as they stood on the day of saving.
    WriteLabel(w, sheet, row, layout::kLabelCalibrationDue);
    // The status is computed against the save date, not the day the workbook is opened, so it
    // shows the state at saving.
    const CalibrationStatus status =
        CalibrationStatusOf(info.Cal, info.CalCycle, CalendarDateOf(savedAt));
    // An Unknown status, or a due date SerialOfDate refuses, gives the unknown text in place of a
    // date.
    const auto due =
        status.Status == CalibrationStatus::State::Unknown
            ? std::nullopt
            : SerialOfDate(status.DueDate.Year, status.DueDate.Month, status.DueDate.Day);
    if (due) {
        w.Check(worksheet_write_number(sheet, row, 1, static_cast<double>(*due),
                                       w.Format(Fill::None, "dd/mm/yyyy", false, false, true)));
        const int32_t days = status.DaysLeft;
        // days 1 gives "in 1 day when saved", 0 gives "today when saved", -3 gives "overdue by 3
        // days when saved".
        const std::string when =
            days > 0 ? "in " + std::to_string(days) + (days == 1 ? " day" : " days") + " when saved"
            : days == 0 ? "today when saved"
                        : "overdue by " + std::to_string(-days) + (days == -1 ? " day" : " days") +
                              " when saved";
        WriteText(w, sheet, row, 2, when, nullptr);
    } else {
        WriteText(w, sheet, row, 1, layout::kCalibrationUnknown, nullptr);
    }
    return ++row;
}

void WriteDeviceSheet(WorkbookWriter& w, const TAlcoholInformation& info, const std::tm& savedAt) {
    lxw_worksheet* sheet = w.Sheet(layout::kDeviceSheet);
    if (!sheet) return;
    w.Check(worksheet_set_column(sheet, 0, 0, 22, nullptr));
    w.Check(worksheet_set_column(sheet, 1, 1, 24, nullptr));

    int row = 0;
    WriteText(w, sheet, row++, 0, layout::kHeadingDevice, w.Format(Fill::None, "", true));
    // Label and value pairs in the order of their rows; every value is written as text.
    const std::pair<std::string_view, std::string> values[] = {
        {layout::kLabelDeviceType, DeviceTypeName(info.Model)},
        {layout::kLabelSerial, info.ModelSN},
        {layout::kLabelFirmware, info.SWVer},
        {layout::kLabelLanguage, LanguageName(info.Language)},
        {layout::kLabelUnit, UnitName(info.CUnit)},
    };
    for (const auto& [label, value] : values) {
        WriteLabel(w, sheet, row, label);
        WriteText(w, sheet, row++, 1, value, nullptr);
    }
    WriteLabel(w, sheet, row, layout::kLabelSaved);
    // A save moment that MomentSerial rejects leaves the label with no value.
    if (const auto serial = MomentSerial(savedAt))
        w.Check(worksheet_write_number(
            sheet, row, 1, *serial,
            w.Format(Fill::None, "dd/mm/yyyy hh:mm:ss", false, false, true)));
    ++row;

    ++row;  // a blank row before the calibration block
    // The row it returns is not used since nothing follows the block.
    WriteCalibration(w, sheet, row, info, savedAt);
}

// Width of a column in characters: its title and the first rows, within bounds.
double ColumnWidth(const ResultsGrid& grid, int col) {
    // Measures the title row and up to 999 data rows, so a long grid costs no more; 3 characters
    // of margin are added, then 8 to 50 kept: a widest text of 3 gives 8, of 60 gives 50.
    size_t widest = 0;
    const int rows = std::min(grid.RowCount(), 1000);
    for (int row = 0; row < rows; ++row) widest = std::max(widest, CharCount(grid.Cell(col, row)));
    return static_cast<double>(std::clamp<size_t>(widest + 3, 8, 50));
}

void WriteResultsSheet(WorkbookWriter& w, const ResultsGrid& grid) {
    lxw_worksheet* sheet = w.Sheet(layout::kResultsSheet);
    if (!sheet) return;

    // Grid columns 1 on, as the text format writes them; a column with numbers
    // and units gets a unit column right after it.
    const int gridCols = std::max(grid.ColCount - 1, 0);
    // hasUnit[c] and sheetCol[c] stand for grid column c+1; three columns with units only in the
    // second give sheet columns 0, 1 and 3, and 4 columns in all.
    std::vector<bool> hasUnit(static_cast<size_t>(gridCols), false);
    std::vector<int> sheetCol(static_cast<size_t>(gridCols), 0);
    int cols = 0;
    for (int c = 0; c < gridCols; ++c) {
        // Data rows are scanned until the first number followed by a unit; one such cell gives the
        // whole column a unit column.
        for (int row = 1; row < grid.RowCount() && !hasUnit[c]; ++row)
            hasUnit[c] = HasNumberWithUnit(grid.Cell(c + 1, row));
        sheetCol[c] = cols;
        cols += hasUnit[c] ? 2 : 1;
    }
    // Both bounds are checked before any cell is written, so a grid too large fails with its size.
    if (grid.RowCount() > kMaxSheetRows || cols > kMaxSheetCols) {
        w.Fail("the results do not fit in a sheet (" + std::to_string(grid.RowCount()) + " rows, " +
               std::to_string(cols) + " columns)");
        return;
    }
    // A grid with no column past the first leaves the sheet empty; the autofilter below needs at
    // least one column.
    if (cols == 0) return;

    lxw_format* title = w.Format(Fill::None, "", true, true);
    std::string unitColumns;
    // Writing stops at the first failure; titles get bold bordered cells.
    for (int c = 0; c < gridCols && w.Ok(); ++c) {
        WriteText(w, sheet, 0, sheetCol[c], grid.Cell(c + 1, 0), title);
        w.Check(worksheet_set_column(sheet, sheetCol[c], sheetCol[c], ColumnWidth(grid, c + 1),
                                     nullptr));
        if (hasUnit[c]) {
            const int unitCol = sheetCol[c] + 1;
            WriteText(w, sheet, 0, unitCol, layout::kUnitTitle, title);
            w.Check(worksheet_set_column(sheet, unitCol, unitCol, 12, nullptr));
            if (!unitColumns.empty()) unitColumns += ",";
            // Collects the title cells of unit columns as absolute references on this sheet, comma
            // separated.
            unitColumns += std::string(layout::kResultsSheet) + "!$" + ColumnName(unitCol) + "$1";
        }
    }

    // Sheet rows match grid rows: row 0 holds the titles, so data row r goes to sheet row r.
    for (int row = 1; row < grid.RowCount() && w.Ok(); ++row) {
        const Fill fill = FillOfMark(grid.Mark(row));
        // plain carries the row's fill and a border; number cells get the same fill and border
        // with their own number code.
        lxw_format* plain = w.Format(fill, "", false, true);
        for (int c = 0; c < gridCols; ++c) {
            const std::string_view text = grid.Cell(c + 1, row);
            // TypeCellText decides per cell: a date, time or number becomes a number cell;
            // anything else stays text as in the grid.
            const TypedCell cell = TypeCellText(text, hasUnit[c]);
            if (cell.Number) {
                w.Check(worksheet_write_number(sheet, row, sheetCol[c], *cell.Number,
                                               w.Format(fill, cell.NumberFormat, false, true)));
            } else {
                WriteText(w, sheet, row, sheetCol[c], text, plain);
            }
            // A cell kept as text has an empty unit, so its unit cell is written blank but still
            // bordered and filled.
            if (hasUnit[c]) WriteText(w, sheet, row, sheetCol[c] + 1, cell.Unit, plain);
        }
    }

    // The title row stays in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);
    // The results are what the workbook is opened for; printed, they run across
    // the page with the titles on every page.
    worksheet_activate(sheet);
    worksheet_set_landscape(sheet);
    // One page wide, as many pages tall as needed.
    worksheet_fit_to_pages(sheet, 1, 0);
    w.Check(worksheet_repeat_rows(sheet, 0, 0));
    // The filter spans the titles and every data row across all sheet columns, unit columns
    // included.
    w.Check(worksheet_autofilter(sheet, 0, 0, std::max(grid.RowCount() - 1, 0), cols - 1));
    // The defined name lists every unit title cell, such as "=<sheet>!$B$1,<sheet>!$E$1".
    if (!unitColumns.empty())
        w.Check(workbook_define_name(w.Book(), std::string(layout::kUnitColumnsName).c_str(),
                                     ("=" + unitColumns).c_str()));
}

}  // namespace

// On failure Bytes stays empty and Failure holds the reason.
WorkbookBytes WriteResultsWorkbook(const ResultsGrid& grid, const TAlcoholInformation& info,
                                   const std::tm& savedAt) {
    WorkbookBytes result;
    std::error_code ec;
    const fs::path path = TemporaryWorkbookPath(ec);
    if (ec) {
        result.Failure = "no temporary folder: " + ec.message();
        return result;
    }

    {
        // The writer lives in its own scope so the workbook is closed and freed before the file is
        // opened for reading; the library's scratch files go in the same temporary folder.
        WorkbookWriter w(path, path.parent_path().string());
        WriteDeviceSheet(w, info, savedAt);
        WriteResultsSheet(w, grid);
        w.Close();
        // On any failure the half-written file is removed and only the first reason is returned.
        if (!w.Ok()) {
            fs::remove(path, ec);
            result.Failure = w.Failure();
            return result;
        }
    }

    std::ifstream in(path, std::ios::binary);
    result.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets eof, so good or eof means no read error; an empty file counts as a
    // failure too.
    const bool read = in.good() || in.eof();
    in.close();
    // The file is removed whether or not reading worked; a failed removal is not reported.
    fs::remove(path, ec);
    if (!read || result.Bytes.empty()) result.Failure = "the workbook could not be read back";
    return result;
}
