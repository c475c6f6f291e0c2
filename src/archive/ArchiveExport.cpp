/*
 * Turns archived record and device rows into exports: CSV lines, indented JSON arrays and plain
 * tables aligned in columns. The formats share their helpers: ReadingOfShownResult splits the
 * display's text into a number and a unit, IsoDate, IsoTime and IsoUtc write the times, and the
 * firmware standing comes from the caller's current versions. Table cells always go through
 * TerminalText, and CSV cells do when the style asks; CSV quoting is decided after that, on the
 * text as written.
 */
#include "archive/ArchiveExport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/TerminalText.h"
#include "core/Utf8.h"

namespace {

// Strips only spaces and tabs from both ends; line breaks stay. An all-blank text gives an empty
// string.
std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Converts exactly size() bytes as UTF-8, so a text with a zero byte inside is not cut short
// there.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Milliseconds since the epoch, written in UTC as ISO 8601 to the second; the milliseconds
// themselves are not written.
std::string IsoUtc(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate).toStdString();
}

// Replaces every '.' in the number text: "0.25" with ',' becomes "0,25". A number with no point
// comes back unchanged.
std::string WithDecimal(std::string number, char decimal) {
    std::replace(number.begin(), number.end(), '.', decimal);
    return number;
}

// The raw reading as the device sent it; empty for a record read from a file.
std::string RawReadingText(const ArchiveRecordRow& row) {
    return row.Reading ? std::to_string(*row.Reading) : std::string();
}

// A status whose state is Unknown gives an empty cell instead of IsoDate of whatever DueDate
// holds.
std::string CalibrationDue(const CalibrationStatus& status) {
    return status.Status == CalibrationStatus::State::Unknown ? std::string()
                                                              : IsoDate(status.DueDate);
}

// Rows of cells into columns padded to the widest cell (in bytes of UTF-8:
// code points counted, so that names with accents line up).
std::string Aligned(std::vector<std::vector<std::string>> rows) {
    // Cells are made fit for the terminal before any width is measured, so the padding matches
    // what is printed.
    for (auto& row : rows)
        for (auto& cell : row) cell = TerminalText(cell);
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one per code point:
    // "Zürich" is 7 bytes but 6 wide.
    const auto width = [](const std::string& s) {
        size_t n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) ++n;
        return n;
    };
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; widths grows to the longest row, each new column starting at
        // 0.
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // Each column but a row's last is padded to its width plus two spaces: at width 6, a
            // cell of width 2 is followed by 6 spaces.
            if (i + 1 < row.size()) line.append(widths[i] - width(row[i]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    return out;
}

}  // namespace

// Reads an optional sign, then a run of digits and points holding at least one digit; that run is
// the number and the trimmed rest is the unit. " 0.25 mg/l" gives {"0.25", "mg/l"}, "12%" gives
// {"12", "%"}, and "---" or a bare "-" gives an empty reading.
ArchiveReading ReadingOfShownResult(std::string_view shown) {
    const std::string text = Trimmed(shown);
    size_t end = 0;
    bool digit = false;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) {
        digit = digit || text[end] != '.';
        ++end;
    }
    if (!digit) return {};
    // A number that runs on into letters ("12abc") is no reading.
    if (end < text.size() && text[end] != ' ' && text[end] != '%' && text[end] != '\t') return {};
    return {text.substr(0, end), Trimmed(std::string_view(text).substr(end))};
}

// Year padded to four digits, month and day to two, joined by hyphens; the fields are printed as
// they are stored.
std::string IsoDate(const TDate& date) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(date.Year),
                  static_cast<int>(date.Month), static_cast<int>(date.Day));
    return buffer;
}

// Hour, minute and second, each padded to two digits and joined by colons.
std::string IsoTime(const TTime& time) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(time.Hour),
                  static_cast<int>(time.Mintue), static_cast<int>(time.Second));
    return buffer;
}

// Quotes the field when it holds the separator, a quote, a CR or an LF, or when it starts or ends
// with a space, and doubles each quote inside: a"b becomes "a""b". Any other field, an empty one
// included, is written as it is.
std::string CsvField(std::string_view text, char separator) {
    const bool quote =
        text.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string_view::npos ||
        (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// With Terminal set, the text is made fit for the terminal first, so quoting is decided on what is
// written.
std::string CsvCell(std::string_view text, const ArchiveCsvStyle& style) {
    return CsvField(style.Terminal ? TerminalText(text) : std::string(text), style.Separator);
}

std::string TerminalJson(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    size_t at = 0;
    while (at < json.size()) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8Sequence(json, at, cp);
        if (length != 0 && (cp == 0x7F || (cp >= 0x80 && cp <= 0x9F))) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
            out += escape;
        } else {
            out.append(json.substr(at, length == 0 ? 1 : length));
        }
        at += length == 0 ? 1 : length;
    }
    return out;
}

std::string_view ModeName(ArchiveTestMode mode) {
    switch (mode) {
        case ArchiveTestMode::Active:
            return "active";
        case ArchiveTestMode::Quick:
            return "quick";
        case ArchiveTestMode::Passive:
            return "passive";
    }
    return "";
}

std::string_view UnitName(ArchiveUnit unit) {
    switch (unit) {
        case ArchiveUnit::MgL:
            return "mg/l";
        case ArchiveUnit::Ug100ml:
            return "ug/100ml";
        case ArchiveUnit::Percent:
            return "%";
        case ArchiveUnit::PerMille:
            return "permille";
        case ArchiveUnit::Mg100ml:
            return "mg/100ml";
    }
    return "";
}

// Empty when ArchivedResult finds no result for the row; JSON writes that as null, and CSV and the
// table as an empty cell.
std::string_view ResultNameOf(const ArchiveRecordRow& row) {
    const std::optional<TestResult> result = ArchivedResult(row);
    return result ? ResultName(*result) : "";
}

// Splits at commas, trims each word and adds the result whose ResultName it equals, only once even
// if named twice. results is not cleared first, so names already there stay. The first word that
// matches no name returns false, and the words before it stay added.
bool ParseResultNames(std::string_view words, std::vector<TestResult>& results) {
    for (;;) {
        const size_t comma = words.find(',');
        const std::string word = Trimmed(words.substr(0, comma));
        bool known = false;
        for (TestResult r : {TestResult::Alcohol, TestResult::Trace, TestResult::None})
            if (word == ResultName(r)) {
                if (std::find(results.begin(), results.end(), r) == results.end())
                    results.push_back(r);
                known = true;
            }
        if (!known) return false;
        if (comma == std::string_view::npos) return true;
        words.remove_prefix(comma + 1);
    }
}

std::string_view CalibrationStateName(CalibrationStatus::State state) {
    switch (state) {
        case CalibrationStatus::State::Unknown:
            return "unknown";
        case CalibrationStatus::State::Due:
            return "due";
        case CalibrationStatus::State::DueSoon:
            return "soon";
        case CalibrationStatus::State::Overdue:
            return "overdue";
    }
    return "";
}

namespace {

// Cells are joined by the style's separator, each passed through CsvCell; the line ends in CR LF.
std::string CsvLine(const std::vector<std::string>& cells, const ArchiveCsvStyle& style) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += style.Separator;
        out += CsvCell(cells[i], style);
    }
    return out + "\r\n";
}

}  // namespace

// The columns must stay in the order RecordsCsvLines writes its cells, with site and pc added at
// the end when withOrigin is set.
std::string RecordsCsvTitle(const ArchiveCsvStyle& style, bool withOrigin) {
    std::vector<std::string> titles{"serial",       "model",     "counter", "date", "time",
                                    "mode",         "result",    "reading", "unit", "raw_reading",
                                    "shown_result", "free_text", "source"};
    if (withOrigin) titles.insert(titles.end(), {"site", "pc"});
    return CsvLine(titles, style);
}

std::string RecordsCsvLines(const std::vector<ArchiveRecordRow>& rows, const ArchiveCsvStyle& style,
                            bool withOrigin) {
    std::string out;
    for (const auto& r : rows) {
        // Reading and unit are split from the display's text, not taken from the row's Reading or
        // Unit. A shown "0.25 mg/l" gives 0.25, or 0,25 with a comma decimal, and mg/l.
        const ArchiveReading reading = ReadingOfShownResult(r.ShownResult);
        // The mode is the decoded mode's name, or the trimmed shown mode when the row has none.
        // The source is "file" for an imported record and "download" otherwise.
        std::vector<std::string> cells{
            r.Serial,
            r.Model,
            std::to_string(r.Counter),
            IsoDate(r.Date),
            IsoTime(r.Time),
            r.Mode ? std::string(ModeName(*r.Mode)) : Trimmed(r.ShownMode),
            std::string(ResultNameOf(r)),
            WithDecimal(reading.Number, style.Decimal),
            reading.Unit,
            RawReadingText(r),
            Trimmed(r.ShownResult),
            r.FreeText.value_or(""),
            r.Imported ? "file" : "download"};
        if (withOrigin) cells.insert(cells.end(), {r.Site, r.PcName});
        out += CsvLine(cells, style);
    }
    return out;
}

std::string RecordsCsv(const std::vector<ArchiveRecordRow>& rows, const ArchiveCsvStyle& style,
                       bool withOrigin) {
    return RecordsCsvTitle(style, withOrigin) + RecordsCsvLines(rows, style, withOrigin);
}

namespace {

// The current version listed for the device's model, or empty when the caller lists none for it.
std::string CurrentVersionOf(const ArchiveDeviceRow& device,
                             const ArchiveCurrentFirmware& current) {
    const auto found = current.VersionOfModel.find(device.Model);
    return found == current.VersionOfModel.end() ? std::string() : found->second;
}

}  // namespace

// Gives "unknown" when the model has no current version, no UpToDate comparer is set, or the
// comparer cannot tell. Otherwise its answer gives "current" or "update available".
std::string_view FirmwareStandingName(const ArchiveDeviceRow& device,
                                      const ArchiveCurrentFirmware& current) {
    const auto found = current.VersionOfModel.find(device.Model);
    if (found == current.VersionOfModel.end() || !current.UpToDate) return "unknown";
    const std::optional<bool> upToDate = current.UpToDate(device.SWVer, found->second);
    if (!upToDate) return "unknown";
    return *upToDate ? "current" : "update available";
}

std::string DevicesCsv(const std::vector<ArchiveDeviceRow>& devices, const ArchiveCsvStyle& style,
                       const ArchiveCurrentFirmware& current) {
    const char sep = style.Separator;
    std::string out;
    const auto line = [&](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i) out += sep;
            out += CsvCell(cells[i], style);
        }
        out += "\r\n";
    };
    line({"serial", "model", "firmware", "calibrated", "calibration_cycle_days", "calibration",
          "calibration_due", "last_download", "records", "current_firmware", "firmware_status"});
    // Cells follow the title line. calibrated is empty when the calibration date's year is 0, and
    // last_download, when known, is in UTC as ISO 8601.
    for (const auto& d : devices)
        line({d.Serial, d.Model, d.SWVer, d.Cal.Year ? IsoDate(d.Cal) : std::string(),
              std::to_string(d.CalCycle), std::string(CalibrationStateName(d.Calibration.Status)),
              CalibrationDue(d.Calibration),
              d.LastDownloadAtMs ? IsoUtc(*d.LastDownloadAtMs) : std::string(),
              std::to_string(d.Records), CurrentVersionOf(d, current),
              std::string(FirmwareStandingName(d, current))});
    return out;
}

// Each record becomes an object with every key present (site and pc only with withOrigin); a value
// the row lacks is null, not left out. Here the reading is the shown number as a JSON number, and
// the unit is the row's own Unit.
std::string RecordsJson(const std::vector<ArchiveRecordRow>& rows, bool withOrigin) {
    QJsonArray array;
    for (const auto& r : rows) {
        QJsonObject o;
        o["serial"] = Q(r.Serial);
        o["model"] = Q(r.Model);
        o["counter"] = r.Counter;
        o["date"] = Q(IsoDate(r.Date));
        o["time"] = Q(IsoTime(r.Time));
        o["mode"] = r.Mode ? QJsonValue(Q(std::string(ModeName(*r.Mode)))) : QJsonValue();
        const std::string_view result = ResultNameOf(r);
        o["result"] = result.empty() ? QJsonValue() : QJsonValue(Q(std::string(result)));
        const ArchiveReading reading = ReadingOfShownResult(r.ShownResult);
        o["reading"] =
            reading.Number.empty() ? QJsonValue() : QJsonValue(std::stod(reading.Number));
        o["unit"] = r.Unit ? QJsonValue(Q(std::string(UnitName(*r.Unit)))) : QJsonValue();
        o["shown_mode"] = Q(Trimmed(r.ShownMode));
        o["shown_result"] = Q(Trimmed(r.ShownResult));
        o["raw_reading"] = r.Reading ? QJsonValue(*r.Reading) : QJsonValue();
        o["mode_byte"] = r.ModeByte ? QJsonValue(*r.ModeByte) : QJsonValue();
        o["free_text"] = r.FreeText ? QJsonValue(Q(*r.FreeText)) : QJsonValue();
        o["source"] = r.Imported ? "file" : "download";
        o["file"] = r.FileName ? QJsonValue(Q(*r.FileName)) : QJsonValue();
        o["archived_at"] = Q(IsoUtc(r.ArchivedAtMs));
        if (withOrigin) {
            o["site"] = Q(r.Site);
            o["pc"] = Q(r.PcName);
        }
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

// The same fields as DevicesCsv plus hidden. The calibration date, due date, last download or
// current firmware is null when unknown.
std::string DevicesJson(const std::vector<ArchiveDeviceRow>& devices,
                        const ArchiveCurrentFirmware& current) {
    QJsonArray array;
    for (const auto& d : devices) {
        QJsonObject o;
        o["serial"] = Q(d.Serial);
        o["model"] = Q(d.Model);
        o["firmware"] = Q(d.SWVer);
        o["calibrated"] = d.Cal.Year ? QJsonValue(Q(IsoDate(d.Cal))) : QJsonValue();
        o["calibration_cycle_days"] = d.CalCycle;
        o["calibration"] = Q(std::string(CalibrationStateName(d.Calibration.Status)));
        const std::string due = CalibrationDue(d.Calibration);
        o["calibration_due"] = due.empty() ? QJsonValue() : QJsonValue(Q(due));
        o["last_download"] =
            d.LastDownloadAtMs ? QJsonValue(Q(IsoUtc(*d.LastDownloadAtMs))) : QJsonValue();
        o["records"] = static_cast<qint64>(d.Records);
        o["hidden"] = d.Hidden;
        const std::string currentVersion = CurrentVersionOf(d, current);
        o["current_firmware"] =
            currentVersion.empty() ? QJsonValue() : QJsonValue(Q(currentVersion));
        o["firmware_status"] = Q(std::string(FirmwareStandingName(d, current)));
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

// One row of text per record, in the order of the title row, with Site and PC placed before Free
// text when withOrigin is set.
std::string RecordsTable(const std::vector<ArchiveRecordRow>& rows, bool withOrigin) {
    // "Shown" is what the device's display and the results window said; the
    // result beside it names a trace that the display shows as zero.
    std::vector<std::vector<std::string>> cells{
        {"Serial", "Counter", "Date", "Time", "Mode", "Shown", "Result", "Raw reading"}};
    if (withOrigin) cells[0].insert(cells[0].end(), {"Site", "PC"});
    cells[0].push_back("Free text");  // last: the longest, and of any length
    for (const auto& r : rows) {
        cells.push_back({r.Serial, std::to_string(r.Counter), IsoDate(r.Date), IsoTime(r.Time),
                         Trimmed(r.ShownMode), Trimmed(r.ShownResult), std::string(ResultNameOf(r)),
                         RawReadingText(r)});
        if (withOrigin) cells.back().insert(cells.back().end(), {r.Site, r.PcName});
        cells.back().push_back(r.FreeText.value_or(""));
    }
    return Aligned(cells);
}

// Model comes first here, unlike DevicesCsv, and the calibration date and cycle are not shown.
std::string DevicesTable(const std::vector<ArchiveDeviceRow>& devices,
                         const ArchiveCurrentFirmware& current) {
    std::vector<std::vector<std::string>> cells{{"Model", "Serial", "Firmware", "Last download",
                                                 "Records", "Calibration", "Due",
                                                 "Current firmware", "Firmware status"}};
    for (const auto& d : devices)
        cells.push_back({d.Model, d.Serial, d.SWVer,
                         d.LastDownloadAtMs ? IsoUtc(*d.LastDownloadAtMs) : std::string(),
                         std::to_string(d.Records),
                         std::string(CalibrationStateName(d.Calibration.Status)),
                         CalibrationDue(d.Calibration), CurrentVersionOf(d, current),
                         std::string(FirmwareStandingName(d, current))});
    return Aligned(cells);
}
