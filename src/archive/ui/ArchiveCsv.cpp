/*
 * Builds the text of a spreadsheet export: one title row and then one row per archived record,
 * each ended with CR LF. CsvStyleOf settles the separator and decimal mark once, from the locale
 * and the user's choice. CsvTitleLine and CsvRecordLine both take that style, so every row of one
 * export uses the same marks. SplitReading splits a record's shown reading into a number and a
 * unit, and the number's point is then swapped for the chosen decimal mark. Field quotes a cell
 * only when it must.
 */
#include "archive/ui/ArchiveCsv.h"

#include <cctype>
#include <cstdio>

#include "archive/ui/ArchiveWindowTexts.h"
#include "archive/ui/FleetReadTexts.h"
#include "results/ResultMeaningTexts.h"

namespace {

// A cell is quoted only when it holds the separator, a double quote, CR or LF, and each inner
// quote is doubled. For example, with a ',' separator, a"b becomes "a""b" and 1,5 becomes "1,5",
// while abc stays as it is.
std::string Field(const std::string& value, char separator) {
    const bool quote =
        value.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string::npos;
    if (!quote) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Joins the cells with the separator and ends the row with CR LF. An empty list gives a row of
// only "\r\n".
std::string Line(const std::vector<std::string>& fields, char separator) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += separator;
        line += Field(fields[i], separator);
    }
    return line + "\r\n";
}

// Zero-pads to at least the given width and never cuts a wider value: 7 at width 2 gives "07" and
// 2024 at width 2 stays "2024". The 16-byte buffer holds any int with its sign.
std::string Padded(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

}  // namespace

// An empty optional gives an empty cell. None leaves the switch and reaches the no-alcohol text at
// the end.
std::string ResultWord(const std::optional<TestResult>& result, const TextTable& texts) {
    if (!result) return {};
    switch (*result) {
        case TestResult::Alcohol:
            return Text(texts, kArchiveAlcohol);
        case TestResult::Trace:
            return Text(texts, kMeaningTrace);
        case TestResult::None:
            break;
    }
    return Text(texts, kArchiveNoAlcohol);
}

// The locale's separator is ';' exactly where its decimal mark is ','. This keeps a number such as
// 0,35 in a single cell.
CsvStyle CsvStyleOf(const QLocale& locale, CsvSeparatorChoice choice) {
    CsvStyle style;
    const QString point = locale.decimalPoint();
    style.DecimalMark = point == QStringLiteral(",") ? ',' : '.';
    switch (choice) {
        case CsvSeparatorChoice::Locale:
            style.Separator = style.DecimalMark == ',' ? ';' : ',';
            break;
        // A comma separator forces the '.' mark, so a number is never split by its own decimal
        // mark.
        case CsvSeparatorChoice::Comma:
            style.Separator = ',';
            style.DecimalMark = '.';
            break;
        case CsvSeparatorChoice::Semicolon:
            style.Separator = ';';
            break;
        case CsvSeparatorChoice::Tab:
            style.Separator = '\t';
            break;
    }
    return style;
}

// Only digits and '.' count toward the number, so a sign or a comma ends it. For "  0.35 mg/l "
// the number is "0.35" and the unit is "mg/l". For "<0.05" the number is empty and the unit is
// "<0.05". Trailing spaces are cut from the unit.
void SplitReading(const std::string& shown, std::string& number, std::string& unit) {
    size_t i = 0;
    while (i < shown.size() && shown[i] == ' ') ++i;
    const size_t start = i;
    while (i < shown.size() &&
           (std::isdigit(static_cast<unsigned char>(shown[i])) || shown[i] == '.'))
        ++i;
    number = shown.substr(start, i - start);
    while (i < shown.size() && shown[i] == ' ') ++i;
    size_t end = shown.size();
    while (end > i && shown[end - 1] == ' ') --end;
    unit = shown.substr(i, end - i);
}

// The order of the titles must match the cells that CsvRecordLine writes, including the two origin
// columns placed last.
std::string CsvTitleLine(const TextTable& texts, const CsvStyle& style, bool withOrigin) {
    std::vector<std::string> titles{
        Text(texts, kArchiveModel),      Text(texts, kArchiveSerial),  Text(texts, kArchiveCounter),
        Text(texts, kArchiveDate),       Text(texts, kArchiveTime),    Text(texts, kArchiveMode),
        Text(texts, kArchiveResult),     Text(texts, kArchiveReading), Text(texts, kArchiveUnit),
        Text(texts, kMeaningRawReading), Text(texts, kArchiveFreeText)};
    if (withOrigin)
        titles.insert(titles.end(), {Text(texts, kFleetSiteColumn), Text(texts, kFleetPcColumn)});
    return Line(titles, style.Separator);
}

std::string CsvRecordLine(const ArchiveRecordRow& row, const TextTable& texts,
                          const CsvStyle& style, bool withOrigin) {
    std::string number, unit;
    SplitReading(row.ShownResult, number, unit);
    // Only the split number gets the locale's mark: with a ',' mark, "0.35" is written as "0,35".
    // The raw reading in its own column keeps std::to_string's form.
    for (char& c : number)
        if (c == '.') c = style.DecimalMark;
    const std::string result = ResultWord(ArchivedResult(row), texts);
    const std::string date =
        Padded(row.Date.Year, 4) + "-" + Padded(row.Date.Month, 2) + "-" + Padded(row.Date.Day, 2);
    const std::string time = Padded(row.Time.Hour, 2) + ":" + Padded(row.Time.Mintue, 2) + ":" +
                             Padded(row.Time.Second, 2);
    std::vector<std::string> cells{row.Model,
                                   row.Serial,
                                   std::to_string(row.Counter),
                                   date,
                                   time,
                                   row.ShownMode,
                                   result,
                                   number,
                                   unit,
                                   row.Reading ? std::to_string(*row.Reading) : std::string(),
                                   row.FreeText.value_or("")};
    // The origin columns are added only when the title row has them too, so every row keeps the
    // same number of columns.
    if (withOrigin) cells.insert(cells.end(), {row.Site, row.PcName});
    return Line(cells, style.Separator);
}
