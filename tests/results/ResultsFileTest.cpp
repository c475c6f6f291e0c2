/*
 * Exercises saving and opening of results files through SaveResultsFile, OpenResultsFile,
 * ReadResultsFile and ReadResultsContent, checking the exact bytes written, the header fields read
 * back into the shared device information, and the UI calls recorded on the way. A fixture gives
 * each test its own temporary folder and a fixed device description set under InfoLock. Tests
 * write raw bytes with WriteBytes, open them into a ResultsGrid, and compare cells, marks, log
 * lines, beeps, questions and message boxes. Refusal cases check that the grid and the device
 * information keep their earlier values, and size cases check the bounds on header lines, line
 * length, cell count and file size.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "RecordFixtures.h"
#include "core/SharedState.h"
#include "results/RecordDecoding.h"
#include "results/ResultsFile.h"
#include "results/ResultsFileContent.h"
#include "support/FileBytes.h"
#include "support/NullComm.h"
#include "support/RecordingUi.h"
#include "support/UnreadableFile.h"

namespace fs = std::filesystem;

namespace {

// Fixture giving each test a fresh temporary folder, a recording UI and a SharedState whose device
// information starts from known values.
class ResultsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A random number plus the test name keep concurrent runs and different tests out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("brev-results-" + std::to_string(std::random_device{}()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears any folder left under the same name so every test starts from an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // DeviceInfo is guarded by InfoLock. These values are the baseline the byte-exact checks
        // expect: Cal 2016/3/5 is written as 05/03/2016, Language 0 as English and CUnit 1 as
        // ug/100ml.
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Model = "KOVAN";
        s.DeviceInfo.ModelSN = "SN-0042";
        s.DeviceInfo.SWVer = "V2.07";
        s.DeviceInfo.Cal = {2016, 3, 5};
        s.DeviceInfo.CalCycle = 365;
        s.DeviceInfo.Language = 0;
        s.DeviceInfo.CUnit = 1;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Full path as a string; tests pass it to the functions under test and also expect it verbatim
    // in log lines and questions.
    std::string Name(const std::string& file) const { return (dir / file).string(); }

    // A results file with the given header lines before the marker.
    std::string FileWithHeader(const std::vector<std::string>& header) const {
        // Each header line ends in CRLF, then come the marker, a two-title line and one record
        // with counter 17. Opening the result gives two rows, titles and the record, with 17 in
        // column 1 because column 0 holds the row number.
        std::string text;
        for (const auto& line : header) text += line + "\r\n";
        text += "[Start to Write Datum Records]\r\n";
        text += "Counter ,Measure Mode ,\r\n";
        text += "17 ,Quick Test ,\r\n";
        return text;
    }

    // Opening a file logs the long rule first and the file name second, so a usable log has at
    // least these two entries.
    std::vector<std::string> LogAfterOpening() const {
        auto log = ui.Log();
        EXPECT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "-------------------------------------");
        return log;
    }

    // The members are initialized in declaration order, so ui and comm exist before s takes
    // references to them.
    fs::path dir;
    RecordingUi ui;
    NullComm comm;
    SharedState s{ui, comm};
};

// The extension test is case-sensitive and matches anywhere in the path: "RESULT.CSV" still gets
// ".csv", while a folder named "my.csv.files" stops it being appended.
TEST(ResultsFileName, CsvIsAppendedUnlessTheNameHoldsCsvOrXls) {
    EXPECT_EQ(ResultsFileName("result"), "result.csv");
    EXPECT_EQ(ResultsFileName("result.csv"), "result.csv");
    EXPECT_EQ(ResultsFileName("result.xls"), "result.xls");
    EXPECT_EQ(ResultsFileName("result.xlsx"), "result.xlsx");
    EXPECT_EQ(ResultsFileName("result.txt"), "result.txt.csv");
    EXPECT_EQ(ResultsFileName("RESULT.CSV"), "RESULT.CSV.csv");
    EXPECT_EQ(ResultsFileName("my.csv.files/result"), "my.csv.files/result");
}

// The number column and the row marks are not written. Every field is followed by " ," and every
// line ends in CRLF. The non-ASCII bytes of the last cell pass through unchanged.
TEST_F(ResultsFileTest, SmallGridIsWrittenByteForByteWithCrLfAndNoBom) {
    ResultsGrid grid = ResultsGrid::Empty(3, 3);
    grid.SetCell(0, 0, "Number");
    grid.SetCell(1, 0, "Counter");
    grid.SetCell(2, 0, "Measure Mode");
    grid.SetCell(0, 1, "1");
    grid.SetCell(1, 1, "12");
    grid.SetCell(2, 1, "Quick Test");
    grid.SetCell(0, 2, "2");
    grid.SetCell(1, 2, "13");
    grid.SetCell(2, 2,
                 "Pr\xC3\xBC"
                 "fung");
    grid.Marks[1] = "clred";
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Model = "Q7303";
        s.DeviceInfo.Cal = {2016, 3, 5};
    }
    // FixedTime supplies the creation date, which makes the whole file comparable byte for byte.
    ASSERT_TRUE(SaveResultsFile(s, Name("small"), grid, FixedTime()));
    EXPECT_EQ(ReadBytes(dir / "small.csv"),
              "-------------------------\r\n"
              "File Creat Date:07/01/2024 08:05:03\r\n"
              "[Device Type]=KOVAN\r\n"
              "[Serial NO.]=SN-0042\r\n"
              "[Firmware Rev.]=V2.07\r\n"
              "[Last Calibration]=05/03/2016\r\n"
              "[Calibration cycle]=365 Days\r\n"
              "[Language]=English\r\n"
              "[Unit]=ug/100ml\r\n"
              "-------------------------\r\n"
              "[Start to Write Datum Records]\r\n"
              "Counter ,Measure Mode ,\r\n"
              "12 ,Quick Test ,\r\n"
              "13 ,Pr\xC3\xBC"
              "fung ,\r\n");
    // The file did not exist yet, so there is no beep and no overwrite question.
    EXPECT_TRUE(ui.Of("beep").empty());
    EXPECT_TRUE(ui.Of("question3").empty());
    // Exactly one entry in the folder shows that no temporary or side file remains after saving.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "nothing but the file is left in its folder";
}

// Q7301 and MIRAX-2 map to MIRAX, Q7302 maps to ZET, and any other model, including lower-case
// "zet 9" and an empty one, is written unchanged.
TEST_F(ResultsFileTest, DeviceTypeIsTheModelNameOrTheModelAsItStands) {
    const struct {
        const char* model;
        const char* line;
    } cases[] = {{"Q7301", "[Device Type]=MIRAX"},
                 {"MIRAX-2", "[Device Type]=MIRAX"},
                 {"Q7302", "[Device Type]=ZET"},
                 {"ZET", "[Device Type]=ZET"},
                 {"KOVAN", "[Device Type]=KOVAN"},
                 {"zet 9", "[Device Type]=zet 9"},
                 {"", "[Device Type]="}};
    for (const auto& c : cases) {
        TAlcoholInformation info;
        info.Model = c.model;
        // Index 2 is the device line, after the rule at 0 and the creation date at 1.
        EXPECT_EQ(ResultsFileLines(ResultsGrid::Empty(), info, FixedTime())[2], c.line) << c.model;
    }
}

// Language 1 and unit 7 fall outside the known lists, so their numbers are written, the file is
// still complete, and no message box appears.
TEST_F(ResultsFileTest, LanguageOrUnitOutsideTheListsIsWrittenAsItsNumber) {
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Language = 1;
        s.DeviceInfo.CUnit = 7;
    }
    ASSERT_TRUE(SaveResultsFile(s, Name("odd.csv"), DownloadedGrid(), FixedTime()));
    const std::string bytes = ReadBytes(dir / "odd.csv");
    EXPECT_NE(bytes.find("\r\n[Language]=1\r\n[Unit]=7\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[Start to Write Datum Records]\r\n"), std::string::npos);
    EXPECT_TRUE(ui.Of("box").empty());
}

// ShowRecords with no records yields five titles and one empty row, and each empty field is still
// written as " ,".
TEST_F(ResultsFileTest, EmptyGridWritesTitlesAndOneLineOfFiveEmptyFields) {
    const ResultsGrid empty = ShowRecords({}, TextTable{}, false);
    ASSERT_TRUE(SaveResultsFile(s, Name("empty"), empty, FixedTime()));
    const std::string bytes = ReadBytes(dir / "empty.csv");
    const std::string tail =
        "[Start to Write Datum Records]\r\n"
        "Counter ,Measure Mode ,Measure Result ,Measure Date ,Measure Time ,\r\n"
        " , , , , ,\r\n";
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

// Saves, then clears the device information and opens into a grid prefilled with other sizes and
// red marks, to show that both come back from the file alone.
TEST_F(ResultsFileTest, SavedDownloadOpensWithSameTitlesValuesAndNoColours) {
    const ResultsGrid saved = DownloadedGrid();
    ASSERT_EQ(saved.RowCount(), 4);
    ASSERT_TRUE(SaveResultsFile(s, Name("trip"), saved, FixedTime()));
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo = TAlcoholInformation{};
        s.DeviceInfo.Language = 0;
    }

    // The prefilled shape and marks must be fully replaced by what the file holds.
    ResultsGrid opened = ResultsGrid::Empty(5, 4);
    opened.Marks.assign(5, "clred");
    OpenResultsFile(s, Name("trip.csv"), opened);

    ASSERT_EQ(opened.RowCount(), saved.RowCount());
    ASSERT_EQ(opened.ColCount, saved.ColCount);
    for (int r = 0; r < saved.RowCount(); ++r) {
        for (int c = 0; c < saved.ColCount; ++c)
            EXPECT_EQ(opened.Cell(c, r), saved.Cell(c, r)) << "row " << r << " col " << c;
        EXPECT_EQ(opened.Mark(r), "") << r;
    }
    // Column 0 (the number) opens 50 wide and column 3 opens 150 wide.
    EXPECT_EQ(opened.ColWidth(0), 50);
    EXPECT_EQ(opened.ColWidth(3), 150);

    const TAlcoholInformation info = s.InfoSnapshot();
    EXPECT_EQ(info.Model, "KOVAN");
    EXPECT_EQ(info.ModelSN, "SN-0042");
    EXPECT_EQ(info.SWVer, "V2.07");
    EXPECT_EQ(info.Cal.Year, 2016);
    EXPECT_EQ(info.Cal.Month, 3);
    EXPECT_EQ(info.Cal.Day, 5);
    EXPECT_EQ(info.CalCycle, 365);
    EXPECT_EQ(info.CUnit, 0);  // only shown in the log when read

    const auto log = LogAfterOpening();
    // 12 = rule + file name + the ten header lines from the first dashed line to the second.
    ASSERT_EQ(log.size(), 12u);  // rule, name and ten header lines
    EXPECT_EQ(log[1], Name("trip.csv"));
    EXPECT_EQ(log[2], "-------------------------");
    EXPECT_EQ(log[3], "File Creat Date:07/01/2024 08:05:03");
    EXPECT_EQ(log[10], "[Unit]=ug/100ml");
}

// Each cycle reopens the file and saves it again. A Yes answer is scripted because the file
// already exists.
TEST_F(ResultsFileTest, OpenAndSaveCyclesGiveBackTheSameBytes) {
    ASSERT_TRUE(SaveResultsFile(s, Name("cycle.csv"), DownloadedGrid(), FixedTime()));
    const std::string first = ReadBytes(dir / "cycle.csv");
    for (int i = 0; i < 3; ++i) {
        ResultsGrid grid;
        OpenResultsFile(s, Name("cycle.csv"), grid);
        ui.ScriptAnswers({Answer::Yes});
        ASSERT_TRUE(SaveResultsFile(s, Name("cycle.csv"), grid, FixedTime()));
        EXPECT_EQ(ReadBytes(dir / "cycle.csv"), first) << "cycle " << i;
    }
}

// Only Yes replaces the file. No and Cancel make the save return false and leave the old bytes in
// place, and neither answer raises a message box.
TEST_F(ResultsFileTest, ExistingFileIsReplacedOnlyWhenTheAnswerIsYes) {
    const struct {
        Answer answer;
        bool written;
    } cases[] = {{Answer::No, false}, {Answer::Cancel, false}, {Answer::Yes, true}};
    for (const auto& c : cases) {
        WriteBytes(dir / "old.csv", "old content\r\n");
        ui.Clear();
        ui.ScriptAnswers({c.answer});
        EXPECT_EQ(static_cast<bool>(SaveResultsFile(s, Name("old"), DownloadedGrid(), FixedTime())),
                  c.written);
        const auto questions = ui.Of("question3");
        ASSERT_EQ(questions.size(), 1u);
        // Without a language file, the default question is followed directly by the full path.
        EXPECT_EQ(questions[0], "Whether overwrite this file?" + Name("old.csv"));
        const std::string bytes = ReadBytes(dir / "old.csv");
        EXPECT_EQ(bytes == "old content\r\n", !c.written);
        EXPECT_TRUE(ui.Of("box").empty());
    }
}

// The W5 entry of the [Warning] section supplies the question. The "% s" in "100% sure" stays
// literal text, and only %s is replaced by the path.
TEST_F(ResultsFileTest, OverwriteQuestionComesFromTheLanguageFile) {
    s.Texts.Exists = true;
    s.Texts.Lines = {"[Warning]", "W0=x", "W1=", "W2=", "W3=", "W4=", "W5=100% sure to replace %s?",
                     "W6=",       "[END]"};
    WriteBytes(dir / "r.xlsx", "x");
    SaveResultsFile(s, Name("r.xlsx"), DownloadedGrid(), FixedTime());
    ASSERT_EQ(ui.Of("question3").size(), 1u);
    EXPECT_EQ(ui.Of("question3")[0], "100% sure to replace " + Name("r.xlsx") + "?");
}

// A path through a plain file cannot be created. The save fails with one beep and a "File error!"
// box, and the plain file keeps its bytes.
TEST_F(ResultsFileTest, FolderThatIsAFileFailsWithBeepAndBox) {
    WriteBytes(dir / "plain", "not a folder");
    EXPECT_FALSE(SaveResultsFile(s, Name("plain") + "/result", DownloadedGrid(), FixedTime()));
    EXPECT_EQ(ui.Of("beep").size(), 1u);
    EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"});
    EXPECT_EQ(ReadBytes(dir / "plain"), "not a folder");
}

// In debug mode the raw record lines go first to the exact name given, one per CRLF line, and the
// CSV then goes to that name with ".csv" appended.
TEST_F(ResultsFileTest, DebugModeFirstSavesTheRecordLinesUnderTheChosenName) {
    s.DebugMode = true;
    {
        std::lock_guard lock(s.InfoLock);
        s.RecordLines = std::make_shared<std::vector<std::string>>(
            std::vector<std::string>{"00 20 84 00 01", "00 20 84 00 02 text"});
    }
    ASSERT_TRUE(SaveResultsFile(s, Name("dump"), DownloadedGrid(), FixedTime()));
    EXPECT_EQ(ReadBytes(dir / "dump"), "00 20 84 00 01\r\n00 20 84 00 02 text\r\n");
    // 27 bytes are the 25-dash rule plus CRLF, which starts every saved results file.
    EXPECT_EQ(ReadBytes(dir / "dump.csv").substr(0, 27), "-------------------------\r\n");
}

// A missing file gives a beep and a box before anything is logged, and the grid keeps its four
// rows.
TEST_F(ResultsFileTest, OpeningAMissingFileBeepsAndShowsTheBox) {
    ResultsGrid grid = DownloadedGrid();
    OpenResultsFile(s, Name("absent.csv"), grid);
    EXPECT_EQ(ui.Of("beep").size(), 1u);
    EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"});
    EXPECT_TRUE(ui.Log().empty());
    EXPECT_EQ(grid.RowCount(), 4);
}

// 20 header lines give a log of 2 + 20 = 22 entries and an accepted file. 21 lines give 2 + 21 + 1
// = 24, the last entry being the format error.
TEST_F(ResultsFileTest, TwentyHeaderLinesAreAcceptedTwentyOneAreRejected) {
    for (int count : {20, 21}) {
        std::vector<std::string> header;
        for (int i = 1; i <= count; ++i) header.push_back("line " + std::to_string(i));
        WriteBytes(dir / "h.csv", FileWithHeader(header));
        ui.Clear();
        ResultsGrid grid = DownloadedGrid();
        OpenResultsFile(s, Name("h.csv"), grid);

        const auto log = LogAfterOpening();
        if (count == 20) {
            ASSERT_EQ(log.size(), 22u);
            EXPECT_EQ(log.back(), "line 20");
            ASSERT_EQ(grid.RowCount(), 2);
            EXPECT_EQ(grid.Cell(1, 1), "17");
        } else {
            ASSERT_EQ(log.size(), 24u);
            EXPECT_EQ(log[22], "line 21");
            EXPECT_EQ(log[23], "File format error!");
            EXPECT_EQ(grid.RowCount(), 4);  // the grid shows what it showed before
            EXPECT_EQ(grid.Mark(1), "clgreen");
        }
    }
}

// Every line read before the missing marker is logged, then the format error, and the grid is
// kept.
TEST_F(ResultsFileTest, FileWithoutMarkerIsAFormatError) {
    WriteBytes(dir / "nomark.csv", "a\r\nb\r\n");
    ResultsGrid grid = DownloadedGrid();
    OpenResultsFile(s, Name("nomark.csv"), grid);
    EXPECT_EQ(ui.Log(),
              (std::vector<std::string>{"-------------------------------------", Name("nomark.csv"),
                                        "a", "b", "File format error!"}));
    EXPECT_EQ(grid.RowCount(), 4);
}

// The date is taken day-first or year-first. Only digits count within each "/"-separated part, as
// "d 7/m 11/y 2030" shows. An empty last part leaves the old day, 8, in place.
TEST_F(ResultsFileTest, CalibrationIsReadDayFirstOrYearFirst) {
    const struct {
        const char* value;
        int year, month, day;
    } cases[] = {{"05/03/2016", 2016, 3, 5},  {"2016/03/05", 2016, 3, 5},
                 {"1/2/16", 1999, 9, 8},  // too short: unchanged
                 {"2017/01/21", 2017, 1, 21}, {"d 7/m 11/y 2030", 2030, 11, 7},
                 {"2021/12/", 2021, 12, 8}};
    for (const auto& c : cases) {
        {
            std::lock_guard lock(s.InfoLock);
            s.DeviceInfo.Cal = {1999, 9, 8};
        }
        WriteBytes(dir / "cal.csv", FileWithHeader({std::string("[Last Calibration]=") + c.value}));
        ResultsGrid grid;
        OpenResultsFile(s, Name("cal.csv"), grid);
        const TAlcoholInformation info = s.InfoSnapshot();
        EXPECT_EQ(info.Cal.Year, c.year) << c.value;
        EXPECT_EQ(info.Cal.Month, c.month) << c.value;
        EXPECT_EQ(info.Cal.Day, c.day) << c.value;
    }
}

// A key counts only when "=" directly follows it, but it may sit after other text on the line. An
// empty serial changes nothing, and Language 7 and Unit 3 are not stored.
TEST_F(ResultsFileTest, HeaderKeysNeedAnEqualsSignAndEmptyValuesChangeNothing) {
    WriteBytes(dir / "keys.csv",
               FileWithHeader({"[Device Type]=ZET", "[Serial NO.]=", "[Firmware Rev.] V9",
                               "note [Calibration cycle]=30 Days", "[Language]=7", "[Unit]=3"}));
    ResultsGrid grid;
    OpenResultsFile(s, Name("keys.csv"), grid);
    const TAlcoholInformation info = s.InfoSnapshot();
    EXPECT_EQ(info.Model, "ZET");
    EXPECT_EQ(info.ModelSN, "SN-0042");
    EXPECT_EQ(info.SWVer, "V2.07");
    EXPECT_EQ(info.CalCycle, 30);
    EXPECT_EQ(info.Language, 0);
    EXPECT_EQ(info.CUnit, 1);
}

// A number field without digits ends reading at that line: it is the last one logged, no box
// appears, the later serial is never applied, and the grid is kept.
TEST_F(ResultsFileTest, ValueWithoutDigitsStopsReadingSilently) {
    for (const char* line : {"[Calibration cycle]=none", "[Last Calibration]=ab/03/2016"}) {
        WriteBytes(dir / "stop.csv", FileWithHeader({line, "[Serial NO.]=LATER"}));
        ui.Clear();
        ResultsGrid grid = DownloadedGrid();
        OpenResultsFile(s, Name("stop.csv"), grid);
        EXPECT_EQ(ui.Log(), (std::vector<std::string>{"-------------------------------------",
                                                      Name("stop.csv"), line}));
        EXPECT_TRUE(ui.Of("box").empty());
        EXPECT_EQ(s.InfoSnapshot().ModelSN, "SN-0042");
        EXPECT_EQ(grid.RowCount(), 4);
    }
}

// LF line ends are accepted, and a tab separates fields. Column count = three titles + the number
// column = 4, and a fifth field on a row is still stored.
TEST_F(ResultsFileTest, TabSeparatedFileKeepsItsLastField) {
    WriteBytes(dir / "tabs.txt",
               "[Start to Write Datum Records]\n"
               "Counter\tMode\tResult\n"
               "1\tQuick \t0.00 mg/l\n"
               "2\tActive\t0.10 mg/l\textra\n");
    ResultsGrid grid;
    OpenResultsFile(s, Name("tabs.txt"), grid);
    EXPECT_EQ(grid.ColCount, 4);
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Cell(0, 0), "Number");
    EXPECT_EQ(grid.Cell(3, 0), "Result");
    EXPECT_EQ(grid.Cell(0, 1), "1");
    EXPECT_EQ(grid.Cell(2, 1), "Quick ");  // blanks before a tab stay
    EXPECT_EQ(grid.Cell(3, 1), "0.00 mg/l");
    EXPECT_EQ(grid.Cell(3, 2), "0.10 mg/l");
    EXPECT_EQ(grid.Cell(4, 2), "extra");  // stored beyond the visible columns
    EXPECT_EQ(grid.ColWidth(3), 150);
}

// When a line has a tab, the text before the tab stays one field with its commas, and the rest is
// split at commas. Otherwise each comma drops one blank before it, so "two  ," becomes "two " and
// " ," becomes an empty field.
TEST_F(ResultsFileTest, OnlyOneBlankBeforeEachCommaIsDropped) {
    WriteBytes(dir / "blanks.csv",
               "[Start to Write Datum Records]\r\n"
               "A ,B ,C ,\r\n"
               "two  , ,x\t ,last\r\n");
    ResultsGrid grid;
    OpenResultsFile(s, Name("blanks.csv"), grid);
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cell(1, 0), "A");
    EXPECT_EQ(grid.Cell(1, 1), "two  , ,x");  // split at the tab first
    EXPECT_EQ(grid.Cell(2, 1), "");
    EXPECT_EQ(grid.Cell(3, 1), "last");

    WriteBytes(dir / "blanks.csv",
               "[Start to Write Datum Records]\r\n"
               "A ,B ,C ,\r\n"
               "two  , ,x,y\r\n");
    OpenResultsFile(s, Name("blanks.csv"), grid);
    EXPECT_EQ(grid.Cell(1, 1), "two ");
    EXPECT_EQ(grid.Cell(2, 1), "");
    EXPECT_EQ(grid.Cell(3, 1), "x");
    EXPECT_EQ(grid.Cell(4, 1), "y");
}

// The column count is the number of titles plus one for the number column; an empty title line
// counts as one title, giving 2. One empty, unmarked row is always added under the titles.
TEST_F(ResultsFileTest, TitleLineDecidesTheColumnCount) {
    const struct {
        const char* title;
        int cols;
    } cases[] = {{"", 2}, {"Only ,", 2}, {"A ,B ,", 3}, {"A ,B ,C ,D ,E ,F ,G ,", 8}};
    for (const auto& c : cases) {
        WriteBytes(dir / "t.csv",
                   std::string("[Start to Write Datum Records]\r\n") + c.title + "\r\n");
        ResultsGrid grid = DownloadedGrid();
        OpenResultsFile(s, Name("t.csv"), grid);
        EXPECT_EQ(grid.ColCount, c.cols) << c.title;
        ASSERT_EQ(grid.RowCount(), 2) << c.title;
        EXPECT_EQ(grid.Cell(0, 0), "Number");
        for (int col = 0; col < grid.ColCount; ++col) EXPECT_EQ(grid.Cell(col, 1), "");
        EXPECT_EQ(grid.Mark(1), "");
    }
}

// Bytes this process has read from files so far, where the system tells
// (Linux); -1 elsewhere.
long long BytesReadByProcess() {
    // rchar in /proc/self/io counts every byte the process has passed through read calls, whether
    // or not it came from the disk cache.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    // The file holds "key: value" pairs, one per line, read here as key and number until rchar
    // appears.
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

// Calls ReadResultsFile directly for a folder and, where HaveUnreadableFile allows it, a link
// whose reads fail with an I/O error. Both are refused as Unreadable, with the reason logged after
// the path, one beep, one box and the grid unchanged.
TEST_F(ResultsFileTest, AFileThatCannotBeReadIsReportedAndTheGridKept) {
    struct Case {
        const char* name;
        std::string file;
        std::string reason;
    };
    std::vector<Case> cases;
    fs::create_directories(dir / "folder.csv" / "inside");
    cases.push_back({"a folder", Name("folder.csv"), "is a folder"});
    if (HaveUnreadableFile()) {
        fs::create_symlink("/proc/self/mem", dir / "eio.csv");
        cases.push_back({"an I/O error", Name("eio.csv"), "Input/output error"});
    }
    // The folder is given a subfolder so it is not empty.
    for (const auto& c : cases) {
        ui.Clear();
        ResultsGrid grid = DownloadedGrid();
        EXPECT_EQ(ReadResultsFile(s, c.file, grid).Refusal, ResultsRefusal::Unreadable) << c.name;
        EXPECT_EQ(ui.Log(),
                  (std::vector<std::string>{"-------------------------------------", c.file,
                                            "File read error! " + c.file + ": " + c.reason}))
            << c.name;
        EXPECT_EQ(ui.Of("beep").size(), 1u) << c.name;
        EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"}) << c.name;
        EXPECT_EQ(grid.RowCount(), 4) << c.name;
        EXPECT_EQ(grid.Mark(1), "clgreen") << c.name;
    }
    // Through the Open button: a folder is no file to open, an I/O error is read.
    ui.Clear();
    ResultsGrid grid = DownloadedGrid();
    // OpenResultsFile rejects a folder before reading anything, so nothing is logged and only the
    // box appears.
    OpenResultsFile(s, Name("folder.csv"), grid);
    EXPECT_TRUE(ui.Log().empty());
    EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"});
    if (fs::exists(dir / "eio.csv")) {
        ui.Clear();
        OpenResultsFile(s, Name("eio.csv"), grid);
        ASSERT_EQ(ui.Log().size(), 3u);
        EXPECT_EQ(ui.Log()[2], "File read error! " + Name("eio.csv") + ": Input/output error");
        EXPECT_EQ(grid.RowCount(), 4);
    }
}

// resize_file pads the start with zero bytes up to 1 GiB. Reading must stop at the format error
// after little more than the start, so the rchar growth stays under 1 MiB.
TEST_F(ResultsFileTest, AGigabyteWrongFileIsAFormatErrorAfterReadingOnlyItsStart) {
    struct Case {
        const char* name;
        std::string start;  // the rest of the gigabyte is zero bytes
        size_t logged;      // header lines shown before the error
    };
    std::string lines;
    for (int i = 1; i <= 21; ++i) lines += "line " + std::to_string(i) + "\r\n";
    const std::vector<Case> cases = {
        {"no line end at all", "", 0},
        {"twenty-one short lines without the marker", lines, 21},
    };
    for (const auto& c : cases) {
        // The first case has no line end before the zeros, so no header line is logged; the second
        // logs all 21 lines before the error.
        WriteBytes(dir / "huge.xls", c.start);
        fs::resize_file(dir / "huge.xls", uint64_t{1} << 30);
        ui.Clear();
        ResultsGrid grid = DownloadedGrid();
        const long long before = BytesReadByProcess();
        OpenResultsFile(s, Name("huge.xls"), grid);
        const long long after = BytesReadByProcess();

        const auto log = ui.Log();
        ASSERT_EQ(log.size(), 2 + c.logged + 1) << c.name;
        EXPECT_EQ(log.back(), "File format error!") << c.name;
        EXPECT_EQ(grid.RowCount(), 4) << c.name;
        // A format error logs but shows no message box, unlike a read error.
        EXPECT_TRUE(ui.Of("box").empty()) << c.name;
        // Where /proc/self/io does not exist, both readings are -1 and the byte check is skipped.
        if (before >= 0 && after >= 0) {
            EXPECT_LT(after - before, 1 << 20) << c.name;
        }
    }
}

// 5000 titles + the number column give 5001 columns. Row 2000 holds "2000" and 2000 % 10 = 0, and
// cells past a row's stored fields read back as empty.
TEST_F(ResultsFileTest, ManyTitlesOverManyShortRowsCostOnlyWhatTheFileHolds) {
    // 5000 titles over 2000 one-field rows, 14 KB in all: padding every row to
    // the title count would make ten million cells.
    std::string file = "[Start to Write Datum Records]\r\n";
    for (int k = 0; k < 5000; ++k) file += "T,";
    file += "\r\n";
    for (int r = 1; r <= 2000; ++r) file += std::to_string(r % 10) + ",\r\n";
    WriteBytes(dir / "wide.csv", file);

    ResultsGrid grid;
    OpenResultsFile(s, Name("wide.csv"), grid);
    EXPECT_EQ(grid.ColCount, 5001);
    ASSERT_EQ(grid.RowCount(), 2001);
    EXPECT_EQ(grid.Cell(5000, 0), "T");
    EXPECT_EQ(grid.Cell(0, 2000), "2000");
    EXPECT_EQ(grid.Cell(1, 2000), "0");
    EXPECT_EQ(grid.Cell(4999, 2000), "");
    size_t cells = 0;
    for (size_t r = 0; r < grid.Rows.size(); ++r) cells += grid.Rows.CellCount(r);
    // The bound allows the 5001 title cells plus two per row, the number and the one field.
    EXPECT_LE(cells, 5001u + 2000u * 2u);
}

// A line over 64 KiB is a format error without a box. Over a million cells and over 16 MiB are
// read errors with a box, and their reasons name the limit. In every case the grid keeps its rows,
// columns and marks.
TEST_F(ResultsFileTest, AFileBeyondTheBoundsOfTheGridIsRefusedAndTheGridKept) {
    const std::string start = "[Start to Write Datum Records]\r\nA ,B ,\r\n";
    struct Case {
        const char* name;
        std::string data;
        std::string lastLog;
        bool box;
    };
    const std::string commas(60000, ',');
    std::string manyCells;  // 17 lines of 60000 empty fields: over a million cells
    // 17 lines of 60000 commas give more than 17 × 60000 = 1,020,000 fields, over the million
    // limit.
    for (int i = 0; i < 17; ++i) manyCells += commas + "\r\n";
    std::string manyBytes;  // 17 MiB of lines with one long field each
    const std::string longField(60000, 'x');
    while (manyBytes.size() <= 17u * 1024 * 1024) manyBytes += longField + "\r\n";
    const std::vector<Case> cases = {
        {"a data line over 64 KiB", "1 ,\r\n" + std::string(70000, 'x') + "\r\n",
         "File format error!", false},
        {"over a million cells", manyCells,
         "File read error! " + Name("big.csv") + ": holds more than 1000000 cells", true},
        {"over 16 MiB", manyBytes,
         "File read error! " + Name("big.csv") + ": is larger than 16777216 bytes", true},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "big.csv", start + c.data);
        ui.Clear();
        ResultsGrid grid = DownloadedGrid();
        OpenResultsFile(s, Name("big.csv"), grid);
        ASSERT_FALSE(ui.Log().empty()) << c.name;
        EXPECT_EQ(ui.Log().back(), c.lastLog) << c.name;
        EXPECT_EQ(ui.Of("box").size(), c.box ? 1u : 0u) << c.name;
        EXPECT_EQ(grid.RowCount(), 4) << c.name;
        EXPECT_EQ(grid.ColCount, DownloadedGrid().ColCount) << c.name;
        EXPECT_EQ(grid.Mark(1), "clgreen") << c.name;
    }
}

// 2000 is not above 2000, so it is stored as a day and keeps only its low byte: 2000 mod 256 =
// 208. In "2000/03/05" the later 05 overwrites that day, while in "05/03/2000" the 208 remains.
TEST_F(ResultsFileTest, CalibrationIsTakenOnlyWithinItsBoundaries) {
    // Each case sits on one boundary of the rule: longer than seven characters,
    // a "/" after the first character, a year above 2000.
    const struct {
        const char* value;
        int year, month, day;
    } cases[] = {
        {"1/2/201", 1999, 9, 8},         // seven characters: unchanged
        {"1/2/2017", 2017, 2, 1},        // eight characters
        {"1/2/20\xC3\xA9", 1999, 9, 8},  // seven characters in eight bytes
        {"/5/03/2016", 2016, 3, 5},      // a leading "/" is not the first separator
        {"05//3/2016", 2016, 3, 5},      // nor in the rest
        {"/2016abc", 1999, 9, 8},        // the only "/" is the first character
        {"2000/03/05", 1999, 3, 5},      // 2000 is a day (its low byte), not a year
        {"2001/03/05", 2001, 3, 5},      // 2001 is a year
        {"05/03/2000", 1999, 3, 208},    // the last part: 2000 is a day too
        {"05/03/2001", 2001, 3, 5},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(s.InfoLock);
            s.DeviceInfo.Cal = {1999, 9, 8};
        }
        WriteBytes(dir / "cal.csv", FileWithHeader({std::string("[Last Calibration]=") + c.value}));
        ResultsGrid grid;
        OpenResultsFile(s, Name("cal.csv"), grid);
        const TAlcoholInformation info = s.InfoSnapshot();
        EXPECT_EQ(info.Cal.Year, c.year) << c.value;
        EXPECT_EQ(info.Cal.Month, c.month) << c.value;
        EXPECT_EQ(info.Cal.Day, c.day) << c.value;
        // Two rows show that every calibration value, taken or not, lets reading go on to the
        // records.
        EXPECT_EQ(grid.RowCount(), 2) << c.value;  // the rest of the file was read
    }
}

// The header of a file saved from another device than the one in DeviceInfo.
std::string OtherDeviceHeader() {
    // Five header lines for a different device, with no marker, so alone it is refused, and with
    // records appended it is accepted.
    return "-------------------------\r\n"
           "[Device Type]=ZET\r\n"
           "[Serial NO.]=Z-7777\r\n"
           "[Firmware Rev.]=9.99.999\r\n"
           "[Last Calibration]=01/02/2030\r\n"
           "[Calibration cycle]=30 Days\r\n";
}

// Each refused file, whatever the reason, leaves DeviceInfo and the grid as they were, so the next
// save still writes the downloaded records under the device they came from. Only the accepted file
// replaces the device fields.
TEST_F(ResultsFileTest, ARefusedFileChangesNeitherDeviceNorGridAndTheNextSaveKeepsTheDevice) {
    const std::string records =
        "[Start to Write Datum Records]\r\nCounter ,Measure Mode ,\r\n99 ,Quick Test ,\r\n";
    std::string notes;
    // 5 device lines + 1 extra line + 16 notes = 22 header lines, above the limit of 20.
    for (int i = 0; i < 16; ++i) notes += "note\r\n";  // 5 + 1 + 16: over 20 header lines
    std::string manyCells;
    for (int i = 0; i < 17; ++i) manyCells += std::string(60000, ',') + "\r\n";
    const struct {
        const char* name;
        std::string file;
        bool accepted;
    } cases[] = {
        {"no records marker", OtherDeviceHeader(), false},
        {"a cycle without digits", OtherDeviceHeader() + "[Calibration cycle]=none\r\n" + records,
         false},
        {"a calibration date without digits",
         OtherDeviceHeader() + "[Last Calibration]=ab/cd/efgh\r\n" + records, false},
        {"more than 20 header lines", OtherDeviceHeader() + notes + records, false},
        {"a record line over 64 KiB",
         OtherDeviceHeader() + records + std::string(70000, 'x') + "\r\n", false},
        {"more than a million cells", OtherDeviceHeader() + records + manyCells, false},
        {"a results file of that device", OtherDeviceHeader() + records, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The device is reset before each case so every case starts from the same baseline.
            std::lock_guard lock(s.InfoLock);
            s.DeviceInfo.Model = "KOVAN";
            s.DeviceInfo.ModelSN = "SN-0042";
            s.DeviceInfo.SWVer = "V2.07";
            s.DeviceInfo.Cal = {2016, 3, 5};
            s.DeviceInfo.CalCycle = 365;
        }
        WriteBytes(dir / "other.csv", c.file);
        ResultsGrid grid = DownloadedGrid();
        OpenResultsFile(s, Name("other.csv"), grid);

        const TAlcoholInformation info = s.InfoSnapshot();
        // A new name for each save avoids the overwrite question, which has no scripted answer
        // here.
        const std::string saved = "after-" + std::to_string(++n) + ".csv";
        ASSERT_TRUE(SaveResultsFile(s, Name(saved), grid, FixedTime()));
        const std::string bytes = ReadBytes(dir / saved);
        if (c.accepted) {
            EXPECT_EQ(info.Model, "ZET");
            EXPECT_EQ(info.ModelSN, "Z-7777");
            EXPECT_EQ(info.SWVer, "9.99.999");
            EXPECT_EQ(info.Cal.Year, 2030);
            EXPECT_EQ(info.CalCycle, 30);
            EXPECT_EQ(grid.Cell(1, 1), "99");
            EXPECT_NE(bytes.find("[Device Type]=ZET\r\n[Serial NO.]=Z-7777\r\n"),
                      std::string::npos);
            // The accepted case has no refusal to check, so the rest of the loop body is skipped.
            continue;
        }
        EXPECT_EQ(info.Model, "KOVAN");
        EXPECT_EQ(info.ModelSN, "SN-0042");
        EXPECT_EQ(info.SWVer, "V2.07");
        EXPECT_EQ(info.Cal.Year, 2016);
        EXPECT_EQ(info.Cal.Month, 3);
        EXPECT_EQ(info.Cal.Day, 5);
        EXPECT_EQ(info.CalCycle, 365);
        EXPECT_EQ(grid.Rows, DownloadedGrid().Rows);
        EXPECT_EQ(grid.Marks, DownloadedGrid().Marks);
        // The downloaded records are saved under the device they came from.
        EXPECT_NE(bytes.find("[Device Type]=KOVAN\r\n[Serial NO.]=SN-0042\r\n"
                             "[Firmware Rev.]=V2.07\r\n[Last Calibration]=05/03/2016\r\n"
                             "[Calibration cycle]=365 Days\r\n"),
                  std::string::npos)
            << bytes;
        // The first downloaded record, still in the grid, appears in the saved file.
        EXPECT_NE(bytes.find("\r\n1 ,Active Test ,0.00 mg/l ,"), std::string::npos) << bytes;
    }
}

// ReadResultsContent works on bytes alone and reports the refusal kind, a reason and the header
// lines read before it stopped. Only an accepted file yields titles, rows and marks.
TEST(ResultsFileContent, TheReaderSaysWhyItRefusedAFileAndHowFarItRead) {
    const struct {
        const char* name;
        std::string bytes;
        ResultsRefusal refusal;
        std::string reason;
        size_t headerLines;
    } cases[] = {
        {"empty", "", ResultsRefusal::NotResultsFile, "", 0},
        {"no marker", "a\r\nb\r\n", ResultsRefusal::NotResultsFile, "", 2},
        {"a cycle without digits",
         "[Serial NO.]=X\r\n[Calibration cycle]=none\r\nlater\r\n"
         "[Start to Write Datum Records]\r\n",
         ResultsRefusal::NumberMissing, "[Calibration cycle]=none", 2},
        {"a line over 64 KiB", std::string(70000, 'x'), ResultsRefusal::NotResultsFile,
         "has a line longer than 65536 bytes", 0},
        {"a workbook that is none", std::string("PK\x03\x04junk", 8), ResultsRefusal::Unreadable,
         "not a readable results workbook: ", 0},
        {"accepted", "[Serial NO.]=X\n[Start to Write Datum Records]\nA,B,\n1,2,\n",
         ResultsRefusal::None, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line over 64 KiB is found before it counts as a header line, hence 0 header lines.
        // The eight-byte workbook case has its length given explicitly because it contains a zero
        // byte.
        const ResultsFileContent content = ReadResultsContent(c.bytes);
        EXPECT_EQ(content.Status.Refusal, c.refusal);
        // Reasons are compared by prefix, as a reason may carry more detail after it; an empty
        // expected reason accepts any reason.
        EXPECT_EQ(content.Status.Reason.substr(0, c.reason.size()), c.reason);
        EXPECT_EQ(content.HeaderLines.size(), c.headerLines);
        if (content.Accepted()) {
            // Titles and rows hold only the file's fields, without the number column, and each row
            // gets one empty mark.
            EXPECT_EQ(content.Titles, (std::vector<std::string>{"A", "B"}));
            EXPECT_EQ(content.Rows, (std::vector<std::vector<std::string>>{{"1", "2"}}));
            EXPECT_EQ(content.Marks, std::vector<std::string>{""});
        } else {
            // A refused content carries no rows, which is why the grid can be kept unchanged.
            EXPECT_TRUE(content.Rows.empty());
        }
    }
}

}  // namespace
