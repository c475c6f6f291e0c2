#include "results/RecordDecoding.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "results/ResultsTexts.h"

namespace {

// A record line starts with frame bytes 0 to 18 as "XX " pairs: 57 characters.
constexpr size_t kRecordHexLength = 57;

// The texts a record row is built from. The text table never changes after
// start-up, so looking them up once per download gives the same texts as
// looking them up for every record, without scanning the table 65,535 times.
struct RecordTexts {
    std::string QuickTest, PassiveTest, ActiveTest, Alcohol, NoAlcohol;
    std::string Mg100ml, PerMille, MgL, Percent, Ug100ml;

    explicit RecordTexts(const TextTable& t)
        : QuickTest(Text(t, kContentQuickTest)),
          PassiveTest(Text(t, kContentPassiveTest)),
          ActiveTest(Text(t, kContentActiveTest)),
          Alcohol(Text(t, kContentAlcohol)),
          NoAlcohol(Text(t, kContentNoAlcohol)),
          Mg100ml(Text(t, kUnitMg100ml)),
          PerMille(Text(t, kUnitPerMille)),
          MgL(Text(t, kUnitMgL)),
          Percent(Text(t, kUnitPercent)),
          Ug100ml(Text(t, kUnitUg100ml)) {}
};

// True when the line holds at least count characters (UTF-8 code points).
bool HasAtLeastChars(std::string_view line, size_t count) {
    if (line.size() < count) return false;
    size_t chars = 0;
    for (unsigned char c : line) {
        if ((c & 0xC0) != 0x80 && ++chars >= count) return true;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Frame byte n of a record line; a pair that is not hex counts as 0 so that a
// damaged line still gives a row instead of stopping the whole download.
unsigned FrameByte(std::string_view line, int n) {
    const size_t at = static_cast<size_t>(3 * n);
    if (at + 1 >= line.size()) return 0;
    const int high = HexDigit(line[at]);
    const int low = HexDigit(line[at + 1]);
    if (high < 0 || low < 0) return 0;
    return static_cast<unsigned>(high * 16 + low);
}

unsigned FrameWord(std::string_view line, int n) {
    return FrameByte(line, n) * 256 + FrameByte(line, n + 1);
}

}  // namespace

TestRecord DecodeRecordLine(std::string_view line) {
    TestRecord r;
    r.Counter = static_cast<int>(FrameWord(line, 3));
    const unsigned mode = FrameByte(line, 5);
    r.TestType = mode & 0x03;
    r.ResultKind = (mode >> 2) & 0x03;
    r.UnitCode = (mode >> 4) & 0x0F;
    r.Reading = static_cast<int>(FrameWord(line, 6));
    r.Time.Hour = static_cast<uint8_t>(FrameByte(line, 8));
    r.Time.Mintue = static_cast<uint8_t>(FrameByte(line, 9));
    r.Time.Second = static_cast<uint8_t>(FrameByte(line, 10));
    r.Date.Year = static_cast<int32_t>(FrameWord(line, 11));
    r.Date.Month = static_cast<uint8_t>(FrameByte(line, 13));
    r.Date.Day = static_cast<uint8_t>(FrameByte(line, 14));
    r.SecondReading = static_cast<int>(FrameWord(line, 15));
    r.Temperature = static_cast<uint8_t>(FrameByte(line, 17));
    r.Slope = static_cast<uint8_t>(FrameByte(line, 18));
    return r;
}

bool IsRecordLine(std::string_view line) {
    return HasAtLeastChars(line, kRecordHexLength);
}

namespace {

// Two digits at least: a leading "0" for values of 9 and below.
std::string TwoDigits(unsigned value) {
    std::string text = std::to_string(value);
    if (value <= 9) text.insert(0, 1, '0');
    return text;
}

// The reading as shown in column 3: the last digit of the raw reading is
// dropped (no rounding), then the unit decides the decimals and the label.
std::string FormatReading(int reading, unsigned unitCode, const RecordTexts& texts) {
    const int t = reading / 10;
    const auto digit = [](int v) { return std::to_string(v); };
    switch (unitCode) {
        case 0:
            return digit(t / 100) + "." + digit((t % 100) / 10) + digit(t % 10) + texts.MgL;
        case 1:
            return digit(t) + texts.Ug100ml;
        case 2:
            return digit(t / 1000) + "." + digit((t % 1000) / 100) + digit((t % 100) / 10) +
                   digit(t % 10) + texts.Percent;
        case 3:
            return digit(t / 100) + "." + digit((t % 100) / 10) + digit(t % 10) + texts.PerMille;
        default:
            return digit(t) + texts.Mg100ml;
    }
}

void FormatRow(ResultsGrid& grid, int row, const TestRecord& record, const RecordTexts& texts,
               bool debugMode) {
    if (row < 0) return;
    // The row after the one being written stays as a spare at the end, as the
    // grid keeps one more row than it has records while it fills.
    grid.Rows.push_back(std::vector<std::string>(static_cast<size_t>(grid.ColCount)));
    grid.Marks.emplace_back();
    if (row >= grid.RowCount()) {
        grid.Rows.resize(row + 1, std::vector<std::string>(static_cast<size_t>(grid.ColCount)));
        grid.Marks.resize(row + 1);
    }

    // Every reading above 0 is red, whatever the yes/no word says.
    grid.Marks[row] = record.Reading > 0 ? kMarkRed : kMarkGreen;

    // The row's cells are made first and stored at once.
    std::vector<std::string> cells = grid.Rows.Cells(static_cast<size_t>(row));
    cells.resize(std::max(cells.size(), static_cast<size_t>(debugMode ? 9 : 6)));
    cells[0] = std::to_string(row);
    cells[1] = std::to_string(record.Counter);

    const bool quick = record.TestType == 1;
    const bool passive = record.TestType == 2;
    cells[2] = quick ? texts.QuickTest : passive ? texts.PassiveTest : texts.ActiveTest;

    if (record.ResultKind == 1 && (quick || passive))
        cells[3] = record.Reading > 5 ? texts.Alcohol : texts.NoAlcohol;
    else
        cells[3] = FormatReading(record.Reading, record.UnitCode, texts);

    cells[4] = TwoDigits(record.Date.Day) + "/" + TwoDigits(record.Date.Month) + "/" +
               std::to_string(record.Date.Year);
    cells[5] = TwoDigits(record.Time.Hour) + ":" + TwoDigits(record.Time.Mintue) + ":" +
               TwoDigits(record.Time.Second);

    if (debugMode) {
        cells[6] = std::to_string(record.SecondReading / 10) + "." +
                   std::to_string(record.SecondReading % 10) + texts.Mg100ml;
        const int temperature = record.Temperature;
        std::string degrees;
        if (temperature <= 25) degrees = "-";
        degrees += std::to_string(temperature > 25 ? temperature - 25 : 25 - temperature);
        cells[7] = std::move(degrees);
        cells[8] = std::to_string(record.Slope);
    }
    grid.Rows.SetCells(static_cast<size_t>(row), cells);
}

}  // namespace

namespace {

// A record line's frame bytes 0 to 18 take 57 characters; what follows is the
// record's free text.
constexpr size_t kFreeTextStart = kRecordHexLength;

ResultsGrid TitledGrid(const TextTable& texts, bool debugMode, size_t records) {
    const int cols = debugMode ? 9 : 6;
    ResultsGrid grid = ResultsGrid::Empty(2, cols);
    grid.DefaultColWidth = 100;
    grid.SetColWidth(0, 50);
    grid.SetColWidth(1, 50);
    grid.SetColWidth(3, 150);
    grid.Rows.reserve(records + 2);
    grid.Marks.reserve(records + 2);

    const TextRef titles[] = {kTitleNumber,        kTitleCounter,     kTitleMeasureMode,
                              kTitleMeasureResult, kTitleMeasureDate, kTitleMeasureTime,
                              kTitleAlcohol2,      kTitleTemperature, kTitleSlope};
    for (int c = 0; c < cols; ++c) grid.SetCell(c, 0, Text(texts, titles[c]));
    return grid;
}

// The spare row a filling grid keeps goes; a grid without records keeps one
// empty row.
void FinishGrid(ResultsGrid& grid) {
    if (grid.RowCount() > 2) {
        grid.Rows.pop_back();
        grid.Marks.pop_back();
    } else {
        grid.Rows.SetCells(1, std::vector<std::string>(static_cast<size_t>(grid.ColCount)));
        grid.Marks[1].clear();
    }
}

}  // namespace

std::shared_ptr<Download> DecodeDownload(const TAlcoholInformation& device,
                                         std::vector<std::string> recordLines, bool complete,
                                         int deviceTotal, const TextTable& texts, bool debugMode) {
    auto download = std::make_shared<Download>();
    download->Device = device;
    download->Complete = complete;
    download->DeviceTotal = deviceTotal;
    download->Grid = TitledGrid(texts, debugMode, recordLines.size());
    download->Records.reserve(recordLines.size());
    const RecordTexts recordTexts(texts);
    int n = 0;
    for (const std::string& line : recordLines) {
        if (!IsRecordLine(line)) continue;
        DownloadedRecord record;
        record.Raw = DecodeRecordLine(line);
        record.Result = ResultOf(record.Raw);
        if (line.size() > kFreeTextStart) record.FreeText = line.substr(kFreeTextStart);
        FormatRow(download->Grid, ++n, record.Raw, recordTexts, debugMode);
        download->Records.push_back(std::move(record));
    }
    FinishGrid(download->Grid);
    if (!complete && deviceTotal > 0) {
        download->Grid.CutOffReceived = n;
        download->Grid.CutOffTotal = deviceTotal;
    }
    download->RecordLines = std::move(recordLines);
    return download;
}

ResultsGrid ShowRecords(const std::vector<std::string>& recordLines, const TextTable& texts,
                        bool debugMode) {
    ResultsGrid grid = TitledGrid(texts, debugMode, recordLines.size());
    const RecordTexts recordTexts(texts);
    int n = 0;
    for (const std::string& line : recordLines) {
        if (!IsRecordLine(line)) continue;
        FormatRow(grid, ++n, DecodeRecordLine(line), recordTexts, debugMode);
    }
    FinishGrid(grid);
    return grid;
}

void FormatRecordRow(ResultsGrid& grid, int row, const TestRecord& record, const TextTable& texts,
                     bool debugMode) {
    FormatRow(grid, row, record, RecordTexts(texts), debugMode);
}
