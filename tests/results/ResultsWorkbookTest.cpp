// Results saved as .xlsx workbooks and read back: the same grid as a text file
// gives, typed cells that another reader sees as numbers and dates, and bad or
// hostile workbooks refused without harm.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RecordFixtures.h"
#include "core/SharedState.h"
#include "core/TextLines.h"
#include "results/RecordDecoding.h"
#include "results/ResultsFile.h"
#include "results/ResultsFormat.h"
#include "results/ResultsSummary.h"
#include "results/ResultsWorkbookRead.h"
#include "results/WorkbookCells.h"
#include "results/ZipParts.h"
#include "support/CommandOutput.h"
#include "support/FileBytes.h"
#include "support/NullComm.h"
#include "support/RecordingUi.h"

namespace fs = std::filesystem;

namespace {

// A grid with the given titles (columns 1 on) and rows of cells.
ResultsGrid GridOf(const std::vector<std::string>& titles,
                   const std::vector<std::vector<std::string>>& rows) {
    ResultsGrid grid =
        ResultsGrid::Empty(static_cast<int>(rows.size()) + 1, static_cast<int>(titles.size()) + 1);
    grid.SetCell(0, 0, "Number");
    for (size_t c = 0; c < titles.size(); ++c) grid.SetCell(static_cast<int>(c) + 1, 0, titles[c]);
    for (size_t r = 0; r < rows.size(); ++r) {
        grid.SetCell(0, static_cast<int>(r) + 1, std::to_string(r + 1));
        for (size_t c = 0; c < rows[r].size(); ++c)
            grid.SetCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
    }
    return grid;
}

void ExpectSameInfo(const TAlcoholInformation& a, const TAlcoholInformation& b) {
    EXPECT_EQ(a.Model, b.Model);
    EXPECT_EQ(a.ModelSN, b.ModelSN);
    EXPECT_EQ(a.SWVer, b.SWVer);
    EXPECT_EQ(a.Cal.Year, b.Cal.Year);
    EXPECT_EQ(a.Cal.Month, b.Cal.Month);
    EXPECT_EQ(a.Cal.Day, b.Cal.Day);
    EXPECT_EQ(a.CalCycle, b.CalCycle);
}

class ResultsWorkbookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("brev-workbook-" + std::to_string(std::random_device{}()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetInfo([](TAlcoholInformation& info) {
            info.Model = "KOVAN";
            info.ModelSN = "SN-0042";
            info.SWVer = "V2.07";
            info.Cal = {2016, 3, 5};
            info.CalCycle = 365;
            info.Language = 0;
            info.CUnit = 1;
        });
    }
    void TearDown() override { fs::remove_all(dir); }

    template <typename Change>
    void SetInfo(Change change) {
        std::lock_guard lock(s.InfoLock);
        change(s.DeviceInfo);
    }

    std::string Name(const std::string& file) const { return (dir / file).string(); }

    void Save(const std::string& file, const ResultsGrid& grid) {
        ui.ScriptAnswers({Answer::Yes});
        ASSERT_TRUE(SaveResultsFile(s, Name(file), grid, FixedTime())) << ui.Of("box").size();
    }

    // Opens a file with the device information cleared first; the grid it gives.
    ResultsGrid Open(const std::string& file) {
        SetInfo([](TAlcoholInformation& info) { info = TAlcoholInformation{}; });
        ResultsGrid grid = ResultsGrid::Empty(3, 3);
        OpenResultsFile(s, Name(file), grid);
        return grid;
    }

    // The grid and device information a file gives, and what it logged.
    struct Opened {
        ResultsGrid Grid;
        TAlcoholInformation Info;
        std::vector<std::string> Log;
    };
    Opened OpenFully(const std::string& file) {
        ui.Clear();
        Opened opened;
        opened.Grid = Open(file);
        opened.Info = s.InfoSnapshot();
        opened.Log = ui.Log();
        return opened;
    }

    fs::path dir;
    RecordingUi ui;
    NullComm comm;
    SharedState s{ui, comm};
};

TEST_F(ResultsWorkbookTest, ADownloadReadsBackAsTheTextFileDoesAndKeepsItsColours) {
    const ResultsGrid saved = DownloadedGrid();
    Save("trip.xlsx", saved);
    Save("trip.csv", saved);
    EXPECT_EQ(ReadBytes(dir / "trip.xlsx").substr(0, 4), std::string("PK\x03\x04", 4));

    const Opened text = OpenFully("trip.csv");
    const Opened book = OpenFully("trip.xlsx");
    EXPECT_EQ(book.Grid.ColCount, text.Grid.ColCount);
    EXPECT_EQ(book.Grid.Rows, text.Grid.Rows);
    EXPECT_EQ(book.Grid.ColWidths, text.Grid.ColWidths);
    ExpectSameInfo(book.Info, text.Info);
    EXPECT_EQ(book.Info.Model, "KOVAN");
    EXPECT_EQ(book.Info.CalCycle, 365);
    // The log shows the same header lines as for the text file.
    EXPECT_EQ(book.Log.size(), text.Log.size());
    for (size_t i = 2; i < std::min(book.Log.size(), text.Log.size()); ++i)
        EXPECT_EQ(book.Log[i], text.Log[i]) << i;

    // The cells are those saved, and the row colours come back from the fills
    // (a text file has none: its rows are drawn blue).
    ASSERT_EQ(book.Grid.RowCount(), saved.RowCount());
    for (int r = 0; r < saved.RowCount(); ++r) {
        for (int c = 1; c < saved.ColCount; ++c)
            EXPECT_EQ(book.Grid.Cell(c, r), saved.Cell(c, r)) << r << "," << c;
        EXPECT_EQ(book.Grid.Mark(r), saved.Mark(r)) << r;
        EXPECT_EQ(text.Grid.Mark(r), "") << r;
    }
    EXPECT_EQ(saved.Mark(1), "clgreen");
    EXPECT_EQ(saved.Mark(3), "clred");
}

// What a spreadsheet program sees, read by Python's standard library alone.
std::map<std::string, std::string> WorkbookFacts(const fs::path& file) {
    std::map<std::string, std::string> facts;
    const std::string command = "python3 \"" BREV_SOURCE_DIR
                                "/tests/results/workbook_facts.py\" \"" +
                                file.string() + "\" 2>&1";
    int status = 0;
    const std::string output = CommandOutput(command, &status);
    if (status == -1) return facts;
    if (status != 0) {
        facts["error"] = output;
        return facts;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // "cell Results!C2 n ..." is keyed by "cell Results!C2"
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        if (second == std::string::npos || line.rfind("sheets ", 0) == 0) {
            facts[line.substr(0, first)] = first == std::string::npos ? "" : line.substr(first + 1);
        } else {
            facts[line.substr(0, second)] = line.substr(second + 1);
        }
    }
    return facts;
}

bool PythonRuns() {
    return std::system("python3 -c 'import zipfile, xml.etree.ElementTree' >/dev/null 2>&1") == 0;
}

TEST_F(ResultsWorkbookTest, AnotherReaderSeesNumbersDatesFillsAFrozenTitleRowAndAnAutofilter) {
    if (!PythonRuns()) GTEST_SKIP() << "python3 is not installed";
    Save("seen.xlsx", DownloadedGrid());
    auto facts = WorkbookFacts(dir / "seen.xlsx");
    ASSERT_EQ(facts.count("error"), 0u) << facts["error"];

    EXPECT_EQ(facts["sheets"], "Device Results");
    // Titles, with the unit column after the results.
    EXPECT_EQ(facts["cell Results!A1"], "s \"Counter\" \"General\" -");
    EXPECT_EQ(facts["cell Results!C1"], "s \"Measure Result\" \"General\" -");
    EXPECT_EQ(facts["cell Results!D1"], "s \"Unit\" \"General\" -");
    EXPECT_EQ(facts["cell Results!E1"], "s \"Measure Date\" \"General\" -");
    // 0.00 mg/l, 05/03/2016 09:05:30, green.
    EXPECT_EQ(facts["cell Results!A2"], "n 1.0 \"0\" FF008000");
    EXPECT_EQ(facts["cell Results!B2"], "s \"Active Test\" \"General\" FF008000");
    EXPECT_EQ(facts["cell Results!C2"], "n 0.0 \"0.00\" FF008000");
    EXPECT_EQ(facts["cell Results!D2"], "s \" mg/l\" \"General\" FF008000");
    EXPECT_EQ(facts["cell Results!E2"], "n 42434.0 \"dd/mm/yyyy\" FF008000");
    EXPECT_EQ(facts["cell Results!F2"], "n 0.378819444 \"hh:mm:ss\" FF008000");
    // 35 mg/100ml, 31/12/2017 23:59:59, red.
    EXPECT_EQ(facts["cell Results!C3"], "n 35.0 \"0\" FFFF0000");
    EXPECT_EQ(facts["cell Results!D3"], "s \" mg/100ml\" \"General\" FFFF0000");
    EXPECT_EQ(facts["cell Results!E3"], "n 43100.0 \"dd/mm/yyyy\" FFFF0000");
    EXPECT_EQ(facts["cell Results!F3"], "n 0.999988426 \"hh:mm:ss\" FFFF0000");
    // A yes/no result stays a word, with no unit; 01/01/2018 00:00:00.
    EXPECT_EQ(facts["cell Results!C4"], "s \"Alcohol\" \"General\" FFFF0000");
    EXPECT_EQ(facts["cell Results!D4"], "blank \"\" \"General\" FFFF0000");
    EXPECT_EQ(facts["cell Results!E4"], "n 43101.0 \"dd/mm/yyyy\" FFFF0000");
    EXPECT_EQ(facts["cell Results!F4"], "n 0.0 \"hh:mm:ss\" FFFF0000");

    EXPECT_EQ(facts["pane Results"], "1 frozen");
    EXPECT_EQ(facts["autofilter Results"], "A1:F4");
    EXPECT_EQ(facts["name UnitColumns"], "Results!$D$1");

    // The device sheet: identity, the moment of saving and the calibration.
    EXPECT_EQ(facts["cell Device!B2"], "s \"KOVAN\" \"General\" -");
    EXPECT_EQ(facts["cell Device!B3"], "s \"SN-0042\" \"General\" -");
    EXPECT_EQ(facts["cell Device!A7"], "s \"Saved\" \"General\" -");
    EXPECT_EQ(facts["cell Device!B7"], "n 45298.336840278 \"dd/mm/yyyy hh:mm:ss\" -");
    EXPECT_EQ(facts["cell Device!A10"], "s \"Last calibration\" \"General\" -");
    EXPECT_EQ(facts["cell Device!B10"], "n 42434.0 \"dd/mm/yyyy\" -");
    EXPECT_EQ(facts["cell Device!B11"], "n 365.0 \"0\" -");
    // Due 05/03/2017, a year after the last calibration; 2499 days before the saving.
    EXPECT_EQ(facts["cell Device!A12"], "s \"Calibration due\" \"General\" -");
    EXPECT_EQ(facts["cell Device!B12"], "n 42799.0 \"dd/mm/yyyy\" -");
    EXPECT_EQ(facts["cell Device!C12"], "s \"overdue by 2499 days when saved\" \"General\" -");
}

TEST_F(ResultsWorkbookTest, OnlyANameEndingInXlsxIsSavedAsAWorkbook) {
    const ResultsGrid grid = DownloadedGrid();
    const std::string text = JoinedLines(ResultsFileLines(grid, s.InfoSnapshot(), FixedTime()));
    const struct {
        const char* chosen;
        const char* written;
        bool workbook;
    } cases[] = {
        {"a.xlsx", "a.xlsx", true},          {"b.xls", "b.xls", false},
        {"c.csv", "c.csv", false},           {"d.txt", "d.txt.csv", false},
        {"e.XLSX", "e.XLSX.csv", false},     {"f.xlsx.csv", "f.xlsx.csv", false},
        {"g.xlsx.old", "g.xlsx.old", false}, {"h", "h.csv", false},
    };
    for (const auto& c : cases) {
        Save(c.chosen, grid);
        const std::string bytes = ReadBytes(dir / c.written);
        if (c.workbook)
            EXPECT_TRUE(LooksLikeWorkbook(bytes)) << c.chosen;
        else
            EXPECT_EQ(bytes, text) << c.chosen;  // the text format, byte for byte
    }
}

TEST_F(ResultsWorkbookTest, TheContentNotTheNameDecidesHowAFileIsRead) {
    // An older text file under an .xlsx name, and a workbook under the other names.
    Save("older.csv", DownloadedGrid());
    fs::rename(dir / "older.csv", dir / "older.xlsx");
    Save("book.xlsx", DownloadedGrid());
    for (const char* other : {"book.csv", "book.xls", "book.txt"})
        fs::copy_file(dir / "book.xlsx", dir / other);

    const Opened text = OpenFully("older.xlsx");
    EXPECT_EQ(text.Grid.RowCount(), 4);
    EXPECT_EQ(text.Grid.Cell(3, 2), "35 mg/100ml");
    EXPECT_EQ(text.Info.ModelSN, "SN-0042");
    for (const char* other : {"book.csv", "book.xls", "book.txt"}) {
        const Opened book = OpenFully(other);
        EXPECT_EQ(book.Grid.Rows, text.Grid.Rows) << other;
        EXPECT_EQ(book.Grid.Mark(2), "clred") << other;
        ExpectSameInfo(book.Info, text.Info);
    }
}

TEST_F(ResultsWorkbookTest, TextFilesOfEveryKindOpenUnderAnXlsxNameAsUnderTheirOwn) {
    // The text files of the results file fuzz seeds: saved ones, tab-separated,
    // header edge cases and a format error.
    int files = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(BREV_SOURCE_DIR) / "fuzz/corpus/results_file")) {
        SCOPED_TRACE(entry.path().filename().string());
        fs::copy_file(entry.path(), dir / "as-own.csv", fs::copy_options::overwrite_existing);
        fs::copy_file(entry.path(), dir / "as-book.xlsx", fs::copy_options::overwrite_existing);
        const Opened own = OpenFully("as-own.csv");
        const Opened book = OpenFully("as-book.xlsx");
        EXPECT_EQ(book.Grid.Rows, own.Grid.Rows);
        EXPECT_EQ(book.Grid.ColCount, own.Grid.ColCount);
        ExpectSameInfo(book.Info, own.Info);
        ASSERT_EQ(book.Log.size(), own.Log.size());
        for (size_t i = 2; i < own.Log.size(); ++i) EXPECT_EQ(book.Log[i], own.Log[i]) << i;
        ++files;
    }
    EXPECT_GE(files, 5);
}

TEST_F(ResultsWorkbookTest, EveryKindOfCellComesBackUnchanged) {
    // Cells that are typed, cells that only look typed, and text that XML cannot
    // carry as it is; column by column, each with rows that differ.
    const std::vector<std::string> titles = {"Typed", "Look-alike", "Unit", "", "Odd text"};
    const std::vector<std::vector<std::string>> rows = {
        {"05/03/2016", "5/3/2016", "1.23 mg/l", "", "_x0041_"},
        {"29/02/2016", "29/02/2015", "35 ug/100ml", "x",
         "a\x01"
         "b\x1f"
         "c"},
        {"23:59:59", "24:00:00", "0.080 %", "", " lead and trail "},
        {"00:00:00", "99:00:00", "1.23mg/l", "", "comma, and\ttab"},
        {"42", "007", "-1.5 Per mille", "", "cr\r and lf\n"},
        {"-3", "-0", "12345678901234567890 mg/l", "", "\xEF\xBF\xBE and \xF0\x9F\x8D\xBA"},
        {"0.000", "1e5", "No Alcohol", "", "_x005F_ and _x00"},
        {"123456789012345", "1234567890123456", "7 ", "", "=1+1"},
        {"", "31/12/1900", "-", "", ""},
    };
    const ResultsGrid grid = GridOf(titles, rows);
    Save("odd.xlsx", grid);
    const Opened book = OpenFully("odd.xlsx");
    ASSERT_EQ(book.Grid.ColCount, grid.ColCount);
    ASSERT_EQ(book.Grid.RowCount(), grid.RowCount());
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 1; c < grid.ColCount; ++c)
            EXPECT_EQ(book.Grid.Cell(c, r), grid.Cell(c, r)) << "row " << r << " col " << c;
}

TEST_F(ResultsWorkbookTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    Save("latin.xlsx", GridOf({"Name"}, {{"caf\xE9 ok"}, {"\xC3"}}));
    const Opened book = OpenFully("latin.xlsx");
    EXPECT_EQ(book.Grid.Cell(1, 1), "caf\xEF\xBF\xBD ok");
    EXPECT_EQ(book.Grid.Cell(1, 2), "\xEF\xBF\xBD");
}

TEST(WorkbookCells, OnlyTextThatIsShownTheSameWayBecomesANumber) {
    const struct {
        const char* text;
        bool unitAllowed;
        bool number;
        CellShape::Kind shape;
        const char* format;
        const char* unit;
    } cases[] = {
        {"05/03/2016", false, true, CellShape::Kind::Date, "dd/mm/yyyy", ""},
        {"31/02/2016", false, false, {}, "", ""},
        {"05/03/1900", false, false, {}, "", ""},  // before the dates every program agrees on
        {"5/3/2016", true, false, {}, "", ""},
        {"09:05:30", false, true, CellShape::Kind::Time, "hh:mm:ss", ""},
        {"99:00:00", true, false, {}, "", ""},
        {"1.23 mg/l", true, true, CellShape::Kind::Fixed, "0.00", " mg/l"},
        {"1.23 mg/l", false, false, {}, "", ""},
        {"0.080 %", true, true, CellShape::Kind::Fixed, "0.000", " %"},
        {"35", false, true, CellShape::Kind::Fixed, "0", ""},
        {"-4", false, true, CellShape::Kind::Fixed, "0", ""},
        {"007", false, false, {}, "", ""},
        {"-0", false, false, {}, "", ""},
        {"1e5", true, true, CellShape::Kind::Fixed, "0", "e5"},
        {"12/03", true, false, {}, "", ""},
        {"1.", false, false, {}, "", ""},
        {"1234567890123456", false, false, {}, "", ""},
        {"Alcohol", true, false, {}, "", ""},
    };
    for (const auto& c : cases) {
        const TypedCell cell = TypeCellText(c.text, c.unitAllowed);
        EXPECT_EQ(cell.Number.has_value(), c.number) << c.text;
        if (!cell.Number) continue;
        EXPECT_EQ(cell.Shape.Shape, c.shape) << c.text;
        EXPECT_EQ(cell.NumberFormat, c.format) << c.text;
        EXPECT_EQ(cell.Unit, c.unit) << c.text;
        EXPECT_EQ(ShownNumber(*cell.Number, cell.Shape) + cell.Unit, c.text) << c.text;
    }
}

TEST(WorkbookCells, DateSerialsFollowTheSpreadsheetCalendar) {
    const struct {
        int64_t serial;
        int year, month, day;
    } days[] = {
        {1, 1900, 1, 1},      {59, 1900, 2, 28},     {60, 1900, 2, 29},  // the day 1900 lacks
        {61, 1900, 3, 1},     {367, 1901, 1, 1},     {42434, 2016, 3, 5},
        {42429, 2016, 2, 29}, {43100, 2017, 12, 31}, {2958465, 9999, 12, 31},
    };
    for (const auto& d : days) {
        int y = 0, m = 0, dd = 0;
        ASSERT_TRUE(DateOfSerial(d.serial, y, m, dd)) << d.serial;
        EXPECT_EQ(y, d.year) << d.serial;
        EXPECT_EQ(m, d.month) << d.serial;
        EXPECT_EQ(dd, d.day) << d.serial;
        if (d.year > 1900) {
            EXPECT_EQ(SerialOfDate(d.year, d.month, d.day), d.serial);
        }
    }
    int y, m, d;
    EXPECT_FALSE(DateOfSerial(0, y, m, d));
    EXPECT_FALSE(DateOfSerial(2958466, y, m, d));
    EXPECT_FALSE(SerialOfDate(2015, 2, 29));
    EXPECT_FALSE(SerialOfDate(2016, 13, 1));
    EXPECT_FALSE(SerialOfDate(2016, 4, 31));
    EXPECT_FALSE(SerialOfDate(1900, 3, 1));

    // Formats of other programs are understood by their shape.
    EXPECT_EQ(ShapeOfFormat("0.00").Decimals, 2);
    EXPECT_EQ(ShapeOfFormat("#,##0.0").Decimals, 1);
    EXPECT_EQ(ShapeOfFormat("[$-409]d/m/yy").Shape, CellShape::Kind::Date);
    EXPECT_EQ(ShapeOfFormat("h:mm:ss;@").Shape, CellShape::Kind::Time);
    EXPECT_EQ(ShapeOfFormat("\"day\" 0").Shape, CellShape::Kind::Fixed);
    EXPECT_EQ(ShapeOfFormat("General").Shape, CellShape::Kind::General);
    EXPECT_EQ(ShownNumber(42434.5, ShapeOfFormat("dd/mm/yyyy hh:mm")), "05/03/2016 12:00:00");
    // Numbers that are no date are shown as numbers.
    EXPECT_EQ(ShownNumber(1e300, ShapeOfFormat("dd/mm/yyyy")), "1e+300");
    EXPECT_EQ(ShownNumber(-5, ShapeOfFormat("dd/mm/yyyy")), "-5");
    EXPECT_EQ(ShownNumber(3e6, ShapeOfFormat("dd/mm/yyyy hh:mm")), "3000000");
}

TEST_F(ResultsWorkbookTest, DeviceValuesComeBackAsTheTextFileGivesThem) {
    // Calibration dates that are no real date stay text, as the text file has them.
    const TDate dates[] = {{2016, 3, 5}, {0, 0, 0}, {2020, 2, 31}, {1899, 12, 31}, {2016, 13, 1}};
    for (const TDate& date : dates) {
        SetInfo([&](TAlcoholInformation& info) {
            info.Model = "a model of its own";
            info.Cal = date;
            info.CalCycle = -30;
        });
        Save("device.xlsx", DownloadedGrid());
        Save("device.csv", DownloadedGrid());
        const Opened text = OpenFully("device.csv");
        const Opened book = OpenFully("device.xlsx");
        SCOPED_TRACE(std::to_string(date.Year) + "-" + std::to_string(date.Month));
        ExpectSameInfo(book.Info, text.Info);
        EXPECT_EQ(book.Info.Model, "a model of its own");
        ASSERT_GE(book.Log.size(), 12u);
        EXPECT_EQ(book.Log[7], text.Log[7]);  // [Last Calibration]=...
    }
}

TEST_F(ResultsWorkbookTest, AnEmptyGridReadsBackAsTheTextFileGivesIt) {
    ResultsGrid grid = DownloadedGrid();
    grid.Rows.resize(2);
    grid.Marks.resize(2);
    grid.Rows.SetCells(1, {""});
    Save("empty.xlsx", grid);
    Save("empty.csv", grid);
    EXPECT_EQ(OpenFully("empty.xlsx").Grid.Rows, OpenFully("empty.csv").Grid.Rows);
}

TEST_F(ResultsWorkbookTest, BothFormatsSayWhenTheyWereSaved) {
    const TAlcoholInformation info = s.InfoSnapshot();
    const WorkbookBytes book = WriteResultsWorkbook(DownloadedGrid(), info, FixedTime());
    ASSERT_TRUE(book) << book.Failure;
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> savedAt;
    } cases[] = {
        {"text", WriteResultsText(DownloadedGrid(), info, FixedTime()), "07/01/2024 08:05:03"},
        {"workbook", book.Bytes, "07/01/2024 08:05:03"},
        {"text saying it twice",
         "File Creat Date:01/02/2003 04:05:06\r\nFile Creat Date:later\r\n"
         "[Start to Write Datum Records]\r\nA ,\r\n",
         "01/02/2003 04:05:06"},
        {"text saying nothing", "[Serial NO.]=X\r\n[Start to Write Datum Records]\r\nA ,\r\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResultsFileContent content = ReadResultsContent(c.bytes);
        ASSERT_TRUE(content.Accepted()) << content.Status.Reason;
        EXPECT_EQ(content.SavedAt, c.savedAt);
    }

    // Opened from a file, the time comes with the grid, for a workbook as for
    // a text file; a refused file leaves what the caller had.
    for (const char* file : {"when.xlsx", "when.csv"}) {
        Save(file, DownloadedGrid());
        std::string savedAt = "before";
        ResultsGrid grid = ResultsGrid::Empty(3, 3);
        ASSERT_TRUE(OpenResultsFile(s, Name(file), grid, &savedAt).Accepted()) << file;
        EXPECT_EQ(savedAt, "07/01/2024 08:05:03") << file;
    }
    WriteBytes(dir / "refused.csv", "File Creat Date:01/02/2003 04:05:06\r\nno marker\r\n");
    std::string savedAt = "before";
    ResultsGrid grid = ResultsGrid::Empty(3, 3);
    EXPECT_FALSE(OpenResultsFile(s, Name("refused.csv"), grid, &savedAt).Accepted());
    EXPECT_EQ(savedAt, "before");
}

TEST_F(ResultsWorkbookTest, ACellTooLongForAWorkbookFailsTheSaveAndKeepsTheOldFile) {
    WriteBytes(dir / "long.xlsx", "old");
    ui.ScriptAnswers({Answer::Yes});
    const ResultsSave save = SaveResultsFile(
        s, Name("long.xlsx"), GridOf({"T"}, {{std::string(40000, 'x')}}), FixedTime());
    EXPECT_FALSE(save);
    EXPECT_NE(save.Failure.find("32767"), std::string::npos) << save.Failure;
    EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"});
    EXPECT_EQ(ui.Of("beep").size(), 1u);
    EXPECT_EQ(ReadBytes(dir / "long.xlsx"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// One downloaded record: counter, mode byte (test type, yes/no flag, unit) and
// raw reading, at hour:00 on 5 March 2016.
std::string Record(int counter, uint8_t mode, int reading, int hour) {
    return RecordLine({0x00, 0x20, 0x84, static_cast<uint8_t>(counter >> 8),
                       static_cast<uint8_t>(counter), mode, static_cast<uint8_t>(reading >> 8),
                       static_cast<uint8_t>(reading), static_cast<uint8_t>(hour), 0x00, 0x00, 0x07,
                       0xE0, 0x03, 0x05, 0x00, 0x00, 0x19, 0x00});
}

TEST_F(ResultsWorkbookTest, AlcoholFoundCountsAlikeForADownloadAndItsSavedFiles) {
    // The readings where the colour of a downloaded row and its text disagree:
    // 5 shows as 0.00 mg/l, a yes/no test from 1 to 5 says "No Alcohol", 9 in
    // mg/100ml shows as 0 mg/100ml; all are red in the grid.
    const ResultsGrid download = ShowRecords(
        {
            Record(1, 0x00, 0, 1),    // 0.00 mg/l, green
            Record(2, 0x00, 5, 2),    // 0.00 mg/l, red
            Record(3, 0x00, 45, 3),   // 0.04 mg/l
            Record(4, 0x05, 3, 4),    // quick yes/no: No Alcohol, red
            Record(5, 0x05, 6, 5),    // quick yes/no: Alcohol
            Record(6, 0x40, 9, 6),    // 0 mg/100ml, red
            Record(7, 0x10, 355, 7),  // 35 ug/100ml
            Record(8, 0x06, 200, 8),  // passive yes/no: Alcohol
        },
        TextTable{}, false);
    ASSERT_EQ(download.RowCount(), 9);
    const ResultsSummary downloaded = SummariseResults(download, s.Texts);
    EXPECT_EQ(downloaded.Positives, 4);
    // The red rows that show no alcohol are traces: counters 2, 4 and 6.
    EXPECT_EQ(downloaded.Traces, 3);
    ASSERT_EQ(downloaded.ByMode.size(), 3u);
    EXPECT_EQ(downloaded.ByMode[0].Traces, 2) << downloaded.ByMode[0].Mode;
    EXPECT_EQ(downloaded.ByMode[1].Traces, 1) << downloaded.ByMode[1].Mode;

    // A text file keeps no colours, so its traces read back as none; a workbook
    // keeps the red fill and with it the traces. Alcohol agrees either way.
    for (const auto& [file, traces] : {std::pair{"count.csv", 0}, std::pair{"count.xlsx", 3}}) {
        SCOPED_TRACE(file);
        Save(file, download);
        const ResultsSummary reopened = SummariseResults(Open(file), s.Texts);
        EXPECT_EQ(reopened.Tests, downloaded.Tests);
        EXPECT_EQ(reopened.Positives, downloaded.Positives);
        EXPECT_EQ(reopened.PositiveRows, downloaded.PositiveRows);
        EXPECT_EQ(reopened.Traces, traces);
        ASSERT_EQ(reopened.ByMode.size(), downloaded.ByMode.size());
        for (size_t m = 0; m < reopened.ByMode.size(); ++m)
            EXPECT_EQ(reopened.ByMode[m].Positives, downloaded.ByMode[m].Positives);
    }
}

// A workbook this program wrote, to be doctored.
std::string SavedWorkbook() {
    const WorkbookBytes book =
        WriteResultsWorkbook(DownloadedGrid(), TAlcoholInformation{}, FixedTime());
    EXPECT_TRUE(book) << book.Failure;
    return book.Bytes;
}

TEST_F(ResultsWorkbookTest, AWorkbookStoppedByItsDeviceSheetChangesNeitherDeviceNorGrid) {
    // The device sheet of another device, whose calibration cycle holds no number.
    const auto cell = [](const char* ref, const char* text) {
        return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    const std::string device =
        "<worksheet><sheetData>"
        "<row r=\"1\">" +
        cell("A1", "Device type") + cell("B1", "ZET") +
        "</row>"
        "<row r=\"2\">" +
        cell("A2", "Serial number") + cell("B2", "Z-7777") +
        "</row>"
        "<row r=\"3\">" +
        cell("A3", "Calibration cycle") + cell("B3", "none") +
        "</row>"
        "</sheetData></worksheet>";
    WriteBytes(dir / "other.xlsx",
               WithParts(SavedWorkbook(), {{"xl/worksheets/sheet1.xml", device}}));
    ResultsGrid grid = DownloadedGrid();
    ui.Clear();
    const ResultsFileStatus read = OpenResultsFile(s, Name("other.xlsx"), grid);
    EXPECT_EQ(read.Refusal, ResultsRefusal::NumberMissing);
    EXPECT_EQ(read.Reason, "[Calibration cycle]=none Days");
    EXPECT_EQ(s.InfoSnapshot().Model, "KOVAN");
    EXPECT_EQ(s.InfoSnapshot().ModelSN, "SN-0042");
    EXPECT_EQ(grid.Rows, DownloadedGrid().Rows);
    EXPECT_EQ(grid.Marks, DownloadedGrid().Marks);
    EXPECT_EQ(ui.Log().back(), "[Calibration cycle]=none Days") << "the log shows where it stopped";
    EXPECT_TRUE(ui.Of("box").empty());
}

TEST_F(ResultsWorkbookTest, BadAndHostileWorkbooksAreRefusedAndNothingChanges) {
    const std::string good = SavedWorkbook();
    const std::string sheet = "xl/worksheets/sheet2.xml";
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><worksheet><sheetData><row>"
        "<c t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>";
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cut in half", good.substr(0, good.size() / 2), "not a zip archive"},
        {"only the signature", std::string("PK\x03\x04", 4), "not a zip archive"},
        {"a zip without workbook", ZipParts({{"hello.txt", "hi"}}), "xl/workbook.xml is missing"},
        {"broken XML", WithParts(good, {{sheet, "<worksheet><sheetData><row>"}}), "broken XML"},
        {"entities", WithParts(good, {{sheet, laughs}}), "document type declaration"},
        {"no results sheet",
         WithParts(good, {{"xl/workbook.xml",
                           "<workbook><sheets><sheet name=\"Other\" "
                           "r:id=\"rId2\" xmlns:r=\"r\"/></sheets></workbook>"}}),
         "without a results sheet"},
        {"a string that is not there",
         WithParts(good, {{sheet,
                           "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\">"
                           "<v>99999</v></c></row></sheetData></worksheet>"}}),
         "shared string"},
        {"a cell far away",
         WithParts(good, {{sheet,
                           "<worksheet><sheetData><row r=\"1\"><c r=\"XFD1\"/></row>"
                           "<row r=\"1048576\"><c r=\"A1048576\"/></row></sheetData>"
                           "</worksheet>"}}),
         "cells"},
        {"a wrong reference",
         WithParts(good, {{sheet,
                           "<worksheet><sheetData><row><c r=\"A0\"/></row></sheetData>"
                           "</worksheet>"}}),
         "cell reference"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir / "bad.xlsx", c.bytes);
        SetInfo([](TAlcoholInformation& info) { info.ModelSN = "kept"; });
        ui.Clear();
        ResultsGrid grid = ResultsGrid::Empty(3, 3);
        grid.SetCell(1, 1, "kept");
        OpenResultsFile(s, Name("bad.xlsx"), grid);
        EXPECT_EQ(grid.Cell(1, 1), "kept");
        EXPECT_EQ(grid.RowCount(), 3);
        EXPECT_EQ(s.InfoSnapshot().ModelSN, "kept");
        const auto log = ui.Log();
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[2].rfind("File read error! " + Name("bad.xlsx") + ": not a readable", 0), 0u)
            << log[2];
        EXPECT_NE(log[2].find(c.reason), std::string::npos) << log[2];
        EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"});
    }
}

TEST(ResultsWorkbookRead, APartIsUnpackedOnlyUpToItsBound) {
    // A part of 8 MB of blanks packs into a few kilobytes.
    const std::string bomb = WithParts(
        SavedWorkbook(),
        {{"xl/worksheets/sheet2.xml", "<worksheet>" + std::string(8 << 20, ' ') + "</worksheet>"}});
    ASSERT_LT(bomb.size(), 100000u);
    WorkbookBounds bounds;
    bounds.MaxPartBytes = 1 << 20;
    const ResultsWorkbook book = ReadResultsWorkbook(bomb, bounds);
    EXPECT_NE(book.Failure.find("unpacks to more than 1 MB"), std::string::npos) << book.Failure;

    bounds.MaxPartBytes = 16 << 20;
    EXPECT_TRUE(ReadResultsWorkbook(bomb, bounds)) << "the bound is what refused it";
}

TEST(ResultsWorkbookRead, AGridBeyondItsBoundsIsRefused) {
    ResultsGrid grid = ResultsGrid::Empty(1001, 3);
    for (int r = 0; r <= 1000; ++r) grid.SetCell(1, r, "cell " + std::to_string(r));
    const WorkbookBytes bytes = WriteResultsWorkbook(grid, TAlcoholInformation{}, FixedTime());
    ASSERT_TRUE(bytes);
    WorkbookBounds bounds;
    EXPECT_TRUE(ReadResultsWorkbook(bytes.Bytes, bounds));

    bounds.MaxGridCells = 2000;  // 1001 rows of three cells
    EXPECT_NE(ReadResultsWorkbook(bytes.Bytes, bounds).Failure.find("more than 2000 cells"),
              std::string::npos);
    bounds = WorkbookBounds{};
    bounds.MaxTextBytes = 4000;
    EXPECT_NE(ReadResultsWorkbook(bytes.Bytes, bounds).Failure.find("more text"),
              std::string::npos);
    bounds = WorkbookBounds{};
    bounds.MaxFileBytes = bytes.Bytes.size() - 1;
    EXPECT_FALSE(ReadResultsWorkbook(bytes.Bytes, bounds));
}

}  // namespace
