#include "results/ResultsFileContent.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "core/TextLines.h"
#include "results/ResultsFormat.h"
#include "results/ResultsWorkbookRead.h"

namespace {

constexpr std::string_view kRecordsMarker = "[Start to Write Datum Records]";
constexpr std::string_view kSavedAtKey = "File Creat Date:";
constexpr size_t kMaxHeaderLines = 20;
// Bounds of a text file. A results file has a few short fields per line and at
// most one line per record the device can hold (65535), far below these.
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr uint64_t kMaxFileBytes = 16 * 1024 * 1024;
constexpr size_t kMaxGridCells = 1000 * 1000;

size_t CharCount(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The number formed by the decimal digits of text alone, every other character
// dropped. False when there is no digit, or the number does not fit.
bool DigitsNumber(std::string_view text, int32_t& value) {
    int64_t number = 0;
    bool any = false;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        any = true;
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<int32_t>::max()) return false;
    }
    if (!any) return false;
    value = static_cast<int32_t>(number);
    return true;
}

// A calibration part that is either a day or, above 2000, a year.
void SetDayOrYear(ResultsFileIdentity& id, int32_t value) {
    if (value > 2000)
        id.CalYear = value;
    else
        id.CalDay = static_cast<uint8_t>(value);
}

// A calibration date written day first (05/03/2016) or year first (2016/03/05).
// False when a part that should hold a number has no digit.
bool TakeCalibration(std::string_view value, ResultsFileIdentity& id) {
    if (CharCount(value) <= 7) return true;
    const size_t first = value.find('/', 1);
    if (first == std::string_view::npos) return true;
    int32_t a = 0;
    if (!DigitsNumber(value.substr(0, first), a)) return false;
    SetDayOrYear(id, a);

    const std::string_view rest = value.substr(first + 1);
    const size_t second = rest.find('/', 1);
    if (rest.empty() || second == std::string_view::npos) return true;
    int32_t b = 0;
    if (!DigitsNumber(rest.substr(0, second), b)) return false;
    id.CalMonth = static_cast<uint8_t>(b);

    const std::string_view last = rest.substr(second + 1);
    if (last.empty()) return true;
    int32_t c = 0;
    if (!DigitsNumber(last, c)) return false;
    SetDayOrYear(id, c);
    return true;
}

// Splits a grid line into its fields. Tabs separate first; once a line has no
// tab left, commas do. The writer puts one blank before every comma, which is
// dropped again so that a saved file reads back to the same cells. Text after
// the last separator is a field of its own (files whose lines do not end in a
// separator keep their last column); an empty rest adds nothing.
std::vector<std::string> SplitFields(std::string_view text) {
    std::vector<std::string> fields;
    bool tabs = true;
    while (true) {
        if (tabs) {
            const size_t tab = text.find('\t');
            if (tab != std::string_view::npos) {
                fields.emplace_back(text.substr(0, tab));
                text.remove_prefix(tab + 1);
                continue;
            }
            tabs = false;  // the rest is a suffix of what was searched
        }
        const size_t comma = text.find(',');
        if (comma == std::string_view::npos) break;
        std::string_view field = text.substr(0, comma);
        if (!field.empty() && field.back() == ' ') field.remove_suffix(1);
        fields.emplace_back(field);
        text.remove_prefix(comma + 1);
    }
    if (!text.empty()) fields.emplace_back(text);
    return fields;
}

// Keeps the header line of content, and when it is the first to say when the
// file was saved, that time. False when the line gives a device value that is
// no number where one belongs.
bool TakeHeader(std::string_view line, ResultsFileContent& content) {
    content.HeaderLines.emplace_back(line);
    const size_t at = line.find(kSavedAtKey);
    if (at != std::string_view::npos && !content.SavedAt)
        content.SavedAt = std::string(line.substr(at + kSavedAtKey.size()));
    return TakeHeaderLine(line, content.Identity);
}

void Refuse(ResultsFileContent& content, ResultsRefusal refusal, std::string reason) {
    content.Status.Refusal = refusal;
    content.Status.Reason = std::move(reason);
}

// The text format, line by line: the header up to the records marker, the
// title line, then one data line per row. Whatever the lines come from.
class TextResultsReader {
  public:
    // Takes the next line; false once no further line is wanted (the file
    // was refused).
    bool Line(std::string_view line) {
        switch (part_) {
            case Part::Header:
                if (line == kRecordsMarker) {
                    part_ = Part::Title;
                    return true;
                }
                if (content_.HeaderLines.size() >= kMaxHeaderLines) {
                    content_.HeaderLines.emplace_back(line);
                    Refuse(content_, ResultsRefusal::NotResultsFile, {});
                    return false;
                }
                if (!TakeHeader(line, content_)) {
                    Refuse(content_, ResultsRefusal::NumberMissing, std::string(line));
                    return false;
                }
                return true;
            case Part::Title:
                content_.Titles = SplitFields(line);
                cells_ = content_.Titles.size() + 1;
                part_ = Part::Data;
                return true;
            case Part::Data:
                content_.Rows.push_back(SplitFields(line));
                cells_ += content_.Rows.back().size() + 1;
                if (cells_ > kMaxGridCells) {
                    Refuse(content_, ResultsRefusal::Unreadable,
                           "holds more than " + std::to_string(kMaxGridCells) + " cells");
                    return false;
                }
                return true;
        }
        return false;
    }

    // The content once the lines have ended, cleanly or with failure.
    ResultsFileContent Finish(const TextReadFailure& failure) {
        if (content_.Accepted()) {
            if (failure.Problem == TextReadProblem::LineTooLong) {
                // A line too long for a results file means it is none.
                Refuse(content_, ResultsRefusal::NotResultsFile, failure.Reason);
            } else if (failure.Problem != TextReadProblem::None) {
                Refuse(content_, ResultsRefusal::Unreadable, failure.Reason);
            } else if (part_ == Part::Header) {
                Refuse(content_, ResultsRefusal::NotResultsFile, {});
            }
        }
        if (!content_.Accepted()) {
            content_.Titles.clear();
            content_.Rows.clear();
        }
        content_.Marks.assign(content_.Rows.size(), std::string());
        return std::move(content_);
    }

  private:
    enum class Part { Header, Title, Data };
    Part part_ = Part::Header;
    size_t cells_ = 0;
    ResultsFileContent content_;
};

TextReadFailure Failure(TextReadProblem problem, std::string reason) {
    TextReadFailure failure;
    failure.Problem = problem;
    failure.Reason = std::move(reason);
    return failure;
}

// The text format from bytes in memory, with the bounds and line ends of the
// file reader: LF or CR LF end a line, a lone CR belongs to the text.
ResultsFileContent ReadTextContent(std::string_view bytes) {
    TextResultsReader reader;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t lf = bytes.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string_view line = bytes.substr(pos, end - pos);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (end > kMaxFileBytes)
            return reader.Finish(
                Failure(TextReadProblem::TooLarge,
                        "is larger than " + std::to_string(kMaxFileBytes) + " bytes"));
        if (line.size() > kMaxLineBytes)
            return reader.Finish(
                Failure(TextReadProblem::LineTooLong,
                        "has a line longer than " + std::to_string(kMaxLineBytes) + " bytes"));
        if (!reader.Line(line)) break;
        pos = end + 1;
    }
    return reader.Finish({});
}

ResultsFileContent WorkbookContent(std::string_view bytes, const WorkbookBounds& bounds) {
    ResultsFileContent content;
    content.Format = ResultsFileFormat::Workbook;
    ResultsWorkbook book = ReadResultsWorkbook(bytes, bounds);
    if (!book) {
        Refuse(content, ResultsRefusal::Unreadable,
               "not a readable results workbook: " + book.Failure);
        return content;
    }
    // The device sheet gives the header lines of a text file, read by the same rules.
    for (const auto& line : book.HeaderLines) {
        if (!TakeHeader(line, content)) {
            Refuse(content, ResultsRefusal::NumberMissing, content.HeaderLines.back());
            return content;
        }
    }
    content.Titles = std::move(book.Titles);
    content.Rows = std::move(book.Rows);
    content.Marks = std::move(book.Marks);
    content.Marks.resize(content.Rows.size());
    return content;
}

// The first bytes of a file, fewer when it is shorter or cannot be read.
std::string FirstBytes(const std::filesystem::path& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

// The whole file when it has at most maxBytes; false with the reason otherwise.
bool ReadWholeFile(const std::filesystem::path& path, size_t maxBytes, std::string& bytes,
                   std::string& failure) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        failure = "cannot be opened";
        return false;
    }
    bytes.clear();
    char chunk[64 * 1024];
    while (in) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
        if (bytes.size() > maxBytes) {
            failure = "is larger than " + std::to_string(maxBytes / (1024 * 1024)) +
                      " MB, more than a results workbook holds";
            return false;
        }
    }
    if (in.bad()) {
        failure = "cannot be read";
        return false;
    }
    return true;
}

}  // namespace

void ResultsFileIdentity::ApplyTo(TAlcoholInformation& info) const {
    if (Model) info.Model = *Model;
    if (ModelSN) info.ModelSN = *ModelSN;
    if (SWVer) info.SWVer = *SWVer;
    if (CalYear) info.Cal.Year = *CalYear;
    if (CalMonth) info.Cal.Month = *CalMonth;
    if (CalDay) info.Cal.Day = *CalDay;
    if (CalCycle) info.CalCycle = *CalCycle;
}

int FileLineOfRow(const ResultsFileContent& content, size_t row) {
    if (content.Format == ResultsFileFormat::Workbook) return static_cast<int>(row) + 2;
    return static_cast<int>(content.HeaderLines.size() + row) + 3;
}

bool TakeHeaderLine(std::string_view line, ResultsFileIdentity& identity) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return true;
    const std::string_view value = line.substr(equals + 1);
    if (value.empty()) return true;
    const auto has = [&](std::string_view key) { return line.find(key) != std::string_view::npos; };

    if (has("[Device Type]")) identity.Model = std::string(value);
    if (has("[Serial NO.]")) identity.ModelSN = std::string(value);
    if (has("[Firmware Rev.]")) identity.SWVer = std::string(value);
    if (has("[Last Calibration]") && !TakeCalibration(value, identity)) return false;
    if (has("[Calibration cycle]")) {
        int32_t cycle = 0;
        if (!DigitsNumber(value, cycle)) return false;
        identity.CalCycle = cycle;
    }
    return true;
}

ResultsFileContent ReadResultsContent(std::string_view bytes) {
    if (LooksLikeWorkbook(bytes.substr(0, 4))) {
        const WorkbookBounds bounds;
        if (bytes.size() > bounds.MaxFileBytes) {
            ResultsFileContent content;
            content.Format = ResultsFileFormat::Workbook;
            Refuse(content, ResultsRefusal::Unreadable,
                   "is larger than " + std::to_string(bounds.MaxFileBytes / (1024 * 1024)) +
                       " MB, more than a results workbook holds");
            return content;
        }
        return WorkbookContent(bytes, bounds);
    }
    return ReadTextContent(bytes);
}

ResultsFileContent ReadResultsFileContent(const std::filesystem::path& path) {
    if (LooksLikeWorkbook(FirstBytes(path, 4))) {
        const WorkbookBounds bounds;
        std::string bytes, failure;
        if (!ReadWholeFile(path, bounds.MaxFileBytes, bytes, failure)) {
            ResultsFileContent content;
            content.Format = ResultsFileFormat::Workbook;
            Refuse(content, ResultsRefusal::Unreadable, failure);
            return content;
        }
        return WorkbookContent(bytes, bounds);
    }
    TextLineReader lines(path, kMaxLineBytes, LineEnds::LineFeed, kMaxFileBytes);
    TextResultsReader reader;
    std::string line;
    while (lines.Next(line)) {
        if (!reader.Line(line)) return reader.Finish({});
    }
    return reader.Finish(lines.Failure());
}

ResultsGrid ResultsGridOf(ResultsFileContent content, const std::string& numberTitle) {
    ResultsGrid grid;
    grid.DefaultColWidth = 100;
    grid.SetColWidth(0, 50);
    grid.SetColWidth(1, 50);
    grid.SetColWidth(3, 150);
    grid.ColCount = std::max(2, 1 + static_cast<int>(content.Titles.size()));

    // A row holds only the cells its line gave: the grid reads a missing cell
    // as empty, so short rows cost nothing for the columns they lack.
    const auto row = [](std::string first, std::vector<std::string>& fields) {
        std::vector<std::string> cells;
        cells.reserve(fields.size() + 1);
        cells.push_back(std::move(first));
        for (auto& field : fields) cells.push_back(std::move(field));
        return cells;
    };
    grid.Rows.reserve(content.Rows.size() + 1);
    grid.Marks.reserve(content.Rows.size() + 1);
    grid.Rows.push_back(row(numberTitle, content.Titles));
    grid.Marks.emplace_back();
    for (size_t r = 0; r < content.Rows.size(); ++r) {
        grid.Rows.push_back(row(std::to_string(r + 1), content.Rows[r]));
        grid.Marks.push_back(r < content.Marks.size() ? std::move(content.Marks[r])
                                                      : std::string());
    }
    if (grid.Rows.size() < 2) {  // no data row: one empty row under the titles
        grid.Rows.resize(grid.Rows.size() + 1);
        grid.Marks.emplace_back();
    }
    return grid;
}
