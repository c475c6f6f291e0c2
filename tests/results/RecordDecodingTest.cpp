/*
 * Checks how downloaded record lines become a results grid. Each line holds 19 frame bytes as hex
 * pairs, as built by RecordLine, and may be followed by free text. ShowRecords turns a list of
 * such lines into a grid with a title row, one row per accepted line and a colour mark per row.
 * DecodeDownload gives the same grid plus records that carry the raw reading and a TestResult. The
 * cases pin the unit and decimals for each mode byte, the row colours, bad hex pairs, which lines
 * count as records, the debug columns and texts taken from a language table.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RecordFixtures.h"
#include "core/TextTable.h"
#include "results/RecordDecoding.h"
#include "results/ResultsTexts.h"

namespace {

const TextTable kNoTexts;  // every text takes its built-in form

// One decoding case: the mode byte and the two reading bytes go into the frame, and the expected
// mode text, result text, row mark and TestResult come back. The reading is readingHigh * 256 +
// readingLow. For example, 0x04, 0xD2 gives 1234, shown as "1.23 mg/l" under unit code 0, while
// 0x01, 0x63 gives 355, shown as "35 ug/100ml" under unit code 1, the high nibble of the mode
// byte.
struct RowCase {
    const char* what;
    uint8_t mode;  // frame byte 5: unit code, result kind, test type
    uint8_t readingHigh, readingLow;
    const char* modeText;
    const char* result;
    const char* mark;
    TestResult meaning;
};

// Record 1 of 05/03/2016 09:05:30 with the given mode byte and reading.
std::vector<uint8_t> Frame(uint8_t mode, uint8_t readingHigh, uint8_t readingLow) {
    // Bytes 3 and 4 are the counter (here 1), byte 5 is the mode, and bytes 6 and 7 are the
    // reading. Then come hour, minute and second, a two-byte year, month and day, and the three
    // bytes that only debug mode shows.
    return {0x00, 0x20, 0x84, 0x00, 0x01, mode, readingHigh, readingLow, 0x09, 0x05,
            0x1E, 0x07, 0xE0, 0x03, 0x05, 0x00, 0x00,        0x19,       0x00};
}

class RecordRowFormatting : public ::testing::TestWithParam<RowCase> {};

// Each case goes through both paths: DecodeDownload for the grid and the record, and ShowRecords
// for the grid alone. The grid comparison requires both to format the row identically, so a change
// to one path's formatting must be matched in the other.
TEST_P(RecordRowFormatting, ShowsModeResultAndColourAndMeansOneResult) {
    const RowCase& c = GetParam();
    // The text after the hex pairs becomes the record's FreeText; a line longer than 57 characters
    // is still taken as a record.
    const std::string line = RecordLine(Frame(c.mode, c.readingHigh, c.readingLow), "free text");
    const auto download = DecodeDownload({}, {line}, true, 1, kNoTexts, false);
    const ResultsGrid& grid = download->Grid;
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cell(2, 1), c.modeText);
    EXPECT_EQ(grid.Cell(3, 1), c.result);
    EXPECT_EQ(grid.Mark(1), c.mark);
    EXPECT_EQ(grid, ShowRecords({line}, kNoTexts, false));
    ASSERT_EQ(download->Records.size(), 1u);
    const DownloadedRecord& record = download->Records[0];
    EXPECT_EQ(record.Result, c.meaning) << ResultName(record.Result);
    // Raw keeps the reading as sent, before unit scaling. The shown digits are cut, not rounded:
    // 0x0009 shows "0.00 mg/l" and counts as Trace, while 0x000A shows "0.01 mg/l" and counts as
    // Alcohol.
    EXPECT_EQ(record.Raw.Reading, c.readingHigh * 256 + c.readingLow);
    EXPECT_EQ(record.FreeText, "free text");
    // Red says alcohol or a trace; green says none.
    EXPECT_EQ(std::string(c.mark) == "clred", record.Result != TestResult::None);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRowFormatting,
    ::testing::Values(
        RowCase{"MgPerLitreHasTwoDecimals", 0x00, 0x04, 0xD2, "Active Test", "1.23 mg/l", "clred", TestResult::Alcohol},
        RowCase{"UgPer100mlIsWhole", 0x10, 0x01, 0x63, "Active Test", "35 ug/100ml", "clred", TestResult::Alcohol},
        RowCase{"PercentHasThreeDecimals", 0x20, 0x03, 0x20, "Active Test", "0.080 %", "clred", TestResult::Alcohol},
        RowCase{"PerMilleHasTwoDecimals", 0x30, 0x00, 0x55, "Active Test", "0.08 Per mille", "clred", TestResult::Alcohol},
        RowCase{"UnitCode4IsMgPer100ml", 0x40, 0x01, 0x64, "Active Test", "35 mg/100ml", "clred", TestResult::Alcohol},
        RowCase{"UnitCode9IsMgPer100ml", 0x90, 0x01, 0x64, "Active Test", "35 mg/100ml", "clred", TestResult::Alcohol},
        RowCase{"ReadingZeroIsGreen", 0x00, 0x00, 0x00, "Active Test", "0.00 mg/l", "clgreen", TestResult::None},
        RowCase{"ReadingFiveShowsZeroButIsRed", 0x00, 0x00, 0x05, "Active Test", "0.00 mg/l", "clred", TestResult::Trace},
        RowCase{"QuickYesNoFiveIsNoAlcoholInRed", 0x05, 0x00, 0x05, "Quick Test", "No Alcohol", "clred", TestResult::Trace},
        RowCase{"QuickYesNoSixIsAlcoholInRed", 0x05, 0x00, 0x06, "Quick Test", "Alcohol", "clred", TestResult::Alcohol},
        RowCase{"QuickYesNoZeroIsNoAlcoholInGreen", 0x05, 0x00, 0x00, "Quick Test", "No Alcohol", "clgreen", TestResult::None},
        RowCase{"PassiveYesNoShowsTheWord", 0x06, 0x00, 0x10, "Passive Test", "Alcohol", "clred", TestResult::Alcohol},
        RowCase{"ActiveTestType0IgnoresYesNoFlag", 0x04, 0x04, 0xD2, "Active Test", "1.23 mg/l", "clred", TestResult::Alcohol},
        RowCase{"ActiveTestType3IgnoresYesNoFlag", 0x07, 0x04, 0xD2, "Active Test", "1.23 mg/l", "clred", TestResult::Alcohol},
        RowCase{"MgPerLitreBelowTheLastDigitIsATrace", 0x00, 0x00, 0x09, "Active Test", "0.00 mg/l", "clred", TestResult::Trace},
        RowCase{"MgPerLitreOfTenShowsAlcohol", 0x00, 0x00, 0x0A, "Active Test", "0.01 mg/l", "clred", TestResult::Alcohol},
        RowCase{"QuickTestWithResultKind2IsNumeric", 0x09, 0x04, 0xD2, "Quick Test", "1.23 mg/l", "clred", TestResult::Alcohol}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.what); });
// clang-format on

TEST(RecordDecoding, BadHexPairsDoNotStopTheRowAndCountAsZero) {
    // "ZZ" in the reading and "G1" in the counter: both read as 0.
    std::string line = RecordLine({0x00, 0x20, 0x84, 0x00, 0x07, 0x00, 0x04, 0xD2, 0x09, 0x05, 0x1E,
                                   0x07, 0xE0, 0x03, 0x05, 0x00, 0x00, 0x19, 0x00});
    // Each byte takes three characters ("XX "). So byte 4, the counter's low byte, starts at
    // character 12, and byte 6, the reading's high byte, starts at character 18.
    line.replace(12, 2, "G1");  // counter low byte
    line.replace(18, 2, "ZZ");  // reading high byte
    const ResultsGrid grid = ShowRecords({line}, kNoTexts, false);
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cell(1, 1), "0");
    EXPECT_EQ(grid.Cell(3, 1), "0.21 mg/l");  // 0x00D2 = 210
}

// The counter is read high byte first: FF FF gives 65535 and 01 00 gives 256. The date is shown
// day/month/year and the time hour:minute:second, with each two-digit field zero-padded. In the
// second record, year bytes 00 07 give 7, month 0x0C and day 0x1F give "31/12/7", and hour 0x63
// gives 99.
TEST(RecordDecoding, CounterDateAndTimeAreShownWithLeadingZeros) {
    const std::vector<std::string> lines = {
        RecordLine({0x00, 0x20, 0x84, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x09, 0x05, 0x1E, 0x07, 0xE0,
                    0x03, 0x05, 0x00, 0x00, 0x19, 0x00}),
        RecordLine({0x00, 0x20, 0x84, 0x01, 0x00, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00, 0x07,
                    0x0C, 0x1F, 0x00, 0x00, 0x19, 0x00}),
    };
    const ResultsGrid grid = ShowRecords(lines, kNoTexts, false);
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Cell(1, 1), "65535");
    EXPECT_EQ(grid.Cell(4, 1), "05/03/2016");
    EXPECT_EQ(grid.Cell(5, 1), "09:05:30");
    EXPECT_EQ(grid.Cell(1, 2), "256");
    EXPECT_EQ(grid.Cell(4, 2), "31/12/7");  // taken as they come, no range limits
    EXPECT_EQ(grid.Cell(5, 2), "99:00:00");
}

// A record line is 57 characters: 19 bytes at three characters each. The full line and the line
// with extra text are records; the 56-character line and the empty line are skipped. The Number
// column counts accepted records only, so the fourth line is numbered 2, and its counter bytes 00
// 2A give 42.
TEST(RecordDecoding, GridHasTitlesWidthsAndNumbersOnlyAcceptedLines) {
    const std::string record =
        RecordLine({0x00, 0x20, 0x84, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x09, 0x05, 0x1E, 0x07, 0xE0,
                    0x03, 0x05, 0x00, 0x00, 0x19, 0x00});
    ASSERT_EQ(record.size(), 57u);
    const std::vector<std::string> lines = {record, record.substr(0, 56), "", record + "tail"};
    const ResultsGrid grid = ShowRecords(lines, kNoTexts, false);

    EXPECT_EQ(grid.ColCount, 6);
    ASSERT_EQ(grid.RowCount(), 3);
    const std::vector<std::string> titles = {"Number",         "Counter",      "Measure Mode",
                                             "Measure Result", "Measure Date", "Measure Time"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(grid.Cell(c, 0), titles[c]);
    EXPECT_EQ(grid.Cell(0, 1), "1");
    EXPECT_EQ(grid.Cell(0, 2), "2");
    EXPECT_EQ(grid.Cell(1, 2), "42");
    EXPECT_EQ(grid.Mark(0), "");
    // Columns default to 100 wide; Number and Counter are narrowed to 50 and the result column is
    // widened to 150.
    EXPECT_EQ(grid.DefaultColWidth, 100);
    EXPECT_EQ(grid.ColWidth(0), 50);
    EXPECT_EQ(grid.ColWidth(1), 50);
    EXPECT_EQ(grid.ColWidth(2), 100);
    EXPECT_EQ(grid.ColWidth(3), 150);
}

// The length check counts characters rather than bytes. The line is cut to 57 bytes of two-byte
// characters, so it has fewer than 57 characters, yields no record and leaves only the empty row.
TEST(RecordDecoding, LinesOf57BytesButFewerCharactersAreNotRecords) {
    // 19 two-byte characters: 57 bytes, 38 characters.
    std::string line;
    for (int i = 0; i < 19; ++i) line += "\xC3\xA9\xC3\xA9\xC3\xA9";
    line.resize(57);
    const ResultsGrid grid = ShowRecords({line}, kNoTexts, false);
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cell(0, 1), "");
}

// With no accepted line, the grid still has the title row and one empty row, never only the
// titles. "00 20 84" is far too short, and 56 zeros is one character short.
TEST(RecordDecoding, NoRecordsLeaveTitleRowAndOneEmptyRow) {
    for (const auto& lines :
         {std::vector<std::string>{}, std::vector<std::string>{"00 20 84", std::string(56, '0')}}) {
        const ResultsGrid grid = ShowRecords(lines, kNoTexts, false);
        ASSERT_EQ(grid.RowCount(), 2);
        EXPECT_EQ(grid.Cell(0, 0), "Number");
        for (int c = 0; c < grid.ColCount; ++c) EXPECT_EQ(grid.Cell(c, 1), "") << c;
        EXPECT_EQ(grid.Mark(1), "");
    }
}

// Debug mode adds three columns, built from the last four frame bytes. The second reading (bytes
// 15 and 16) is shown in tenths of mg/100ml: 00 7B is 123, shown as "12.3", and 00 05 is shown as
// "0.5". The temperature byte is shown less 25: 0x14 (20) gives "-5" and 0x1E (30) gives "5". The
// slope byte is shown unsigned, so 0xFF gives "255".
TEST(RecordDecoding, DebugModeAddsSecondReadingTemperatureAndSlope) {
    // clang-format off
    const std::vector<std::string> lines = {
        //          len         cmd   counter     mode  reading     hh    mm    ss    year        mm    dd    alc2        tmp   slope
        RecordLine({0x00, 0x20, 0x84, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x05, 0x1E, 0x07, 0xE0, 0x03, 0x05, 0x00, 0x7B, 0x19, 0x07}),
        RecordLine({0x00, 0x20, 0x84, 0x00, 0x02, 0x00, 0x00, 0x00, 0x09, 0x05, 0x1E, 0x07, 0xE0, 0x03, 0x05, 0x00, 0x05, 0x14, 0xFF}),
        RecordLine({0x00, 0x20, 0x84, 0x00, 0x03, 0x00, 0x00, 0x00, 0x09, 0x05, 0x1E, 0x07, 0xE0, 0x03, 0x05, 0x00, 0x00, 0x1E, 0x00}),
    };
    // clang-format on
    const ResultsGrid grid = ShowRecords(lines, kNoTexts, true);
    EXPECT_EQ(grid.ColCount, 9);
    ASSERT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(6, 0), "Alcohol 2");
    EXPECT_EQ(grid.Cell(7, 0), "Temperature(Degree)");
    EXPECT_EQ(grid.Cell(8, 0), "Slope");
    EXPECT_EQ(grid.Cell(6, 1), "12.3 mg/100ml");
    EXPECT_EQ(grid.Cell(7, 1), "-0");
    EXPECT_EQ(grid.Cell(8, 1), "7");
    EXPECT_EQ(grid.Cell(6, 2), "0.5 mg/100ml");
    EXPECT_EQ(grid.Cell(7, 2), "-5");
    EXPECT_EQ(grid.Cell(8, 2), "255");
    EXPECT_EQ(grid.Cell(7, 3), "5");
}

TEST(RecordDecoding, WithoutDebugModeTheDiagnosticColumnsStayAway) {
    const ResultsGrid grid =
        ShowRecords({RecordLine({0x00, 0x20, 0x84, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x05, 0x1E,
                                 0x07, 0xE0, 0x03, 0x05, 0x00, 0x7B, 0x19, 0x07})},
                    kNoTexts, false);
    EXPECT_EQ(grid.ColCount, 6);
    EXPECT_EQ(grid.Cell(6, 1), "");
}

// Titles come from T0 to T8 of [RecordTitle]. Mode words, result words and units come from
// [RecordContent]: C0 to C2 are the quick, passive and active test, C3 and C4 are alcohol and no
// alcohol, and C5 to C8 and C10 are the units; the debug reading reuses C5. Table units are joined
// straight onto the number with no blank, unlike the built-in forms.
TEST(RecordDecoding, TextsComeFromTheLanguageFileAndUnitLabelsAreJoinedAsTheyStand) {
    TextTable texts;
    texts.Exists = true;
    texts.Lines = {"[RecordTitle]",   "T0=Nr",          "T1=Zaehler",  "T2=Modus", "T3=Ergebnis",
                   "T4=Datum",        "T5=Zeit",        "T6=A2",       "T7=T",     "T8=S",
                   "[RecordContent]", "C0=Schnelltest", "C1=Passiv",   "C2=Aktiv", "C3=Alkohol",
                   "C4=Kein Alkohol", "C5=mg/100ml",    "C6=Promille", "C7=mg/l",  "C8=%",
                   "C9=unused",       "C10=ug/100ml",   "[END]"};
    const auto line = [](uint8_t mode, uint8_t high, uint8_t low) {
        return RecordLine({0x00, 0x20, 0x84, 0x00, 0x01, mode, high, low, 0x09, 0x05, 0x1E, 0x07,
                           0xE0, 0x03, 0x05, 0x00, 0x7B, 0x19, 0x07});
    };
    const ResultsGrid grid =
        ShowRecords({line(0x00, 0x04, 0xD2), line(0x10, 0x01, 0x63), line(0x20, 0x03, 0x20),
                     line(0x30, 0x00, 0x55), line(0x40, 0x01, 0x64), line(0x05, 0x00, 0x06),
                     line(0x06, 0x00, 0x00)},
                    texts, true);
    ASSERT_EQ(grid.RowCount(), 8);
    EXPECT_EQ(grid.Cell(0, 0), "Nr");
    EXPECT_EQ(grid.Cell(8, 0), "S");
    EXPECT_EQ(grid.Cell(2, 1), "Aktiv");
    EXPECT_EQ(grid.Cell(3, 1), "1.23mg/l");
    EXPECT_EQ(grid.Cell(3, 2), "35ug/100ml");
    EXPECT_EQ(grid.Cell(3, 3), "0.080%");
    EXPECT_EQ(grid.Cell(3, 4), "0.08Promille");
    EXPECT_EQ(grid.Cell(3, 5), "35mg/100ml");
    EXPECT_EQ(grid.Cell(6, 5), "12.3mg/100ml");
    EXPECT_EQ(grid.Cell(2, 6), "Schnelltest");
    EXPECT_EQ(grid.Cell(3, 6), "Alkohol");
    EXPECT_EQ(grid.Cell(2, 7), "Passiv");
    EXPECT_EQ(grid.Cell(3, 7), "Kein Alkohol");
}

// The grid starts with two rows and ends with three. The row written is the index passed in, its
// number cell shows that index, and the next row stays empty. A TestType of 1 shows "Quick Test",
// a zero reading gives green, and the Date fields (year, month, day) print day/month/year.
TEST(RecordDecoding, FormatRecordRowGrowsTheGridByOneRow) {
    ResultsGrid grid = ResultsGrid::Empty(2, 6);
    TestRecord record;
    record.Counter = 7;
    record.TestType = 1;
    record.Reading = 0;
    record.Date = {2020, 1, 2};
    record.Time = {3, 4, 5};
    FormatRecordRow(grid, 1, record, kNoTexts, false);
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Cell(0, 1), "1");
    EXPECT_EQ(grid.Cell(1, 1), "7");
    EXPECT_EQ(grid.Cell(2, 1), "Quick Test");
    EXPECT_EQ(grid.Cell(3, 1), "0.00 mg/l");
    EXPECT_EQ(grid.Cell(4, 1), "02/01/2020");
    EXPECT_EQ(grid.Cell(5, 1), "03:04:05");
    EXPECT_EQ(grid.Mark(1), "clgreen");
    EXPECT_EQ(grid.Cell(0, 2), "");
}

// Loads the language file kept with the sources and requires every entry of kResultsTexts to read
// back as its fallback, so the built-in texts and the shipped file cannot drift apart.
TEST(ResultsTexts, ShippedLanguageFileGivesEveryBuiltInText) {
    TextTable shipped;
    ASSERT_TRUE(LoadTextTable(shipped, BREV_SOURCE_DIR));
    for (const TextRef& ref : kResultsTexts)
        EXPECT_EQ(Text(shipped, ref), ref.Fallback) << ref.Section << " " << ref.Offset;
}

}  // namespace
