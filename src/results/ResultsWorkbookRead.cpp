/*
 * Turns the bytes of a zipped spreadsheet workbook into a ResultsWorkbook: header lines from the
 * "Device" sheet, and grid titles, rows and row marks from the "Results" sheet.
 * ReadResultsWorkbook parses the parts in a fixed order. It reads workbook.xml for sheet ids and
 * defined names, the relationships for part paths, then styles and shared strings, which both
 * sheet handlers need. Each part is read by an XmlEvents handler that collects what it needs and
 * sets Stopped when a bound is passed. One TextBudget is shared across handlers and caps the text
 * held in memory. Any failure returns a workbook with only Failure set.
 */
#include "results/ResultsWorkbookRead.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "core/ResultsGrid.h"
#include "results/ResultsWorkbookLayout.h"
#include "results/WorkbookArchive.h"
#include "results/WorkbookCells.h"

namespace layout = workbook_layout;

namespace {

// The largest row number and column count a worksheet may have; cell references outside them are
// refused.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetCols = 16384;
// The bound is in bytes, on the text gathered for one node, before unescaping.
constexpr size_t kMaxNodeText = 1024 * 1024;  // one cell's text: 32767 characters at most
constexpr size_t kMaxStyles = 65536;
// Caps the elements of workbook.xml, the relationships and the unit-column references.
constexpr size_t kMaxSmallParts = 4096;  // sheets, relationships, names
// The device sheet is kept to its first 200 rows and to columns A to C (label, value, unit).
constexpr int kDeviceRows = 200;         // the device sheet is read this far
constexpr int kDeviceCols = 3;

const std::string kWorkbookPart = "xl/workbook.xml";
const std::string kWorkbookRels = "xl/_rels/workbook.xml.rels";

// Only a whole integer is accepted: "12" parses, while "12a", " 12" and "" give nothing.
std::optional<long long> Integer(std::string_view text) {
    long long value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// "B12" as 0-based column and 1-based row; false when it is no cell reference.
bool ParseCellRef(std::string_view ref, int& col, int& row) {
    // Only uppercase letters are read, as a base-26 number without a zero digit: "AB" gives 1*26+2
    // = 28, which is column 27. The loop stops once the value passes 16384, so a long run of
    // letters cannot overflow. "$B$12" and "b12" fail because no letter is read.
    size_t i = 0;
    long long c = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c <= kMaxSheetCols) {
        c = c * 26 + (ref[i] - 'A' + 1);
        ++i;
    }
    if (i == 0 || c > kMaxSheetCols) return false;
    const auto r = Integer(ref.substr(i));
    if (!r || *r < 1 || *r > kMaxSheetRows) return false;
    col = static_cast<int>(c - 1);
    row = static_cast<int>(*r);
    return true;
}

// Text gathered between tags, within a bound.
class TextGather {
  public:
    // Gathering starts afresh, dropping text left from an earlier node.
    void Start() {
        on_ = true;
        text_.clear();
    }
    void Stop() { on_ = false; }
    bool On() const { return on_; }
    // False when the text grows beyond the bound.
    bool Add(std::string_view text) {
        // Text that arrives while gathering is off is ignored without error.
        if (!on_) return true;
        if (text_.size() + text.size() > kMaxNodeText) return false;
        text_.append(text);
        return true;
    }
    // Moves the text out and stops gathering, so later text is not added to it.
    std::string Take() {
        on_ = false;
        return std::move(text_);
    }

  private:
    bool on_ = false;
    std::string text_;
};

// xl/workbook.xml: the sheets (name and relationship) and the defined names.
struct WorkbookHandler : XmlEvents {
    // Keyed by sheet name; emplace keeps the first of any duplicate.
    std::map<std::string, std::string> SheetIds;  // name -> relationship id
    std::map<std::string, std::string> Names;     // workbook-wide defined names
    TextGather text;
    std::string name;
    // Every start element of the part counts, not only sheets and names.
    size_t count = 0;

    void Start(std::string_view element, const char** a) override {
        if (++count > kMaxSmallParts) {
            Stopped = "too many sheets or names";
            return;
        }
        if (element == "sheet") {
            const char* sheetName = XmlAttribute(a, "name");
            const char* id = XmlAttribute(a, "id");
            if (sheetName && id) SheetIds.emplace(sheetName, id);
        } else if (element == "definedName") {
            const char* n = XmlAttribute(a, "name");
            // A name scoped to one sheet (localSheetId) gets an empty name. Its text is still
            // gathered, but End drops it.
            name = (n && !XmlAttribute(a, "localSheetId")) ? n : "";
            text.Start();
        }
    }
    void End(std::string_view element) override {
        if (element == "definedName") {
            std::string value = text.Take();
            if (!name.empty()) Names.emplace(name, std::move(value));
        }
    }
    // Text outside a definedName is ignored, because the gatherer is off there.
    void Text(std::string_view t) override {
        if (!text.Add(t)) Stopped = "a defined name too long";
    }
};

// xl/_rels/workbook.xml.rels: relationship id -> part, and the parts by type.
struct RelsHandler : XmlEvents {
    std::map<std::string, std::string> Targets;
    std::string SharedStrings, Styles;
    size_t count = 0;

    // An absolute target drops its leading slash. A relative one is taken as relative to "xl/":
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    static std::string PartOf(std::string_view target) {
        if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
        return "xl/" + std::string(target);
    }
    static bool EndsWith(std::string_view text, std::string_view end) {
        return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
    }
    void Start(std::string_view element, const char** a) override {
        // Only Relationship elements count toward the bound.
        if (element != "Relationship") return;
        if (++count > kMaxSmallParts) {
            Stopped = "too many relationships";
            return;
        }
        const char* id = XmlAttribute(a, "Id");
        const char* target = XmlAttribute(a, "Target");
        const char* type = XmlAttribute(a, "Type");
        // A relationship without both Id and Target is skipped.
        if (!id || !target) return;
        const std::string part = PartOf(target);
        Targets.emplace(id, part);
        // The part is chosen by the end of the Type URI; if two relationships match, the later one
        // wins.
        if (type && EndsWith(type, "/sharedStrings")) SharedStrings = part;
        if (type && EndsWith(type, "/styles")) Styles = part;
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}
};

// What the reader needs of a cell style: how numbers are shown, and the fill.
struct CellStyle {
    CellShape Shape;
    std::string Mark;  // "clred", "clgreen" or ""
};

// Compares the colour case-insensitively and drops the alpha byte of an ARGB value, so "ffff0000"
// becomes "FF0000", which is red. These are the two fills the layout writes.
std::string MarkOfColour(std::string_view rgb) {
    std::string upper(rgb);
    for (char& c : upper)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (upper.size() == 8) upper.erase(0, 2);  // the alpha byte
    if (upper == "FF0000") return kMarkRed;
    if (upper == "008000") return kMarkGreen;
    return std::string();
}

// xl/styles.xml: number formats, fills and the cell formats that use them.
struct StylesHandler : XmlEvents {
    // Custom number formats by id.
    std::map<long long, std::string> Formats;
    // One entry per fill, in document order, so the index is the fill id.
    std::vector<std::string> FillMarks;
    // Only xf elements inside cellXfs are kept, in order, so the index is a cell's "s" attribute.
    // A missing or unreadable id becomes 0.
    std::vector<std::pair<long long, long long>> Xfs;  // number format id, fill id
    bool inCellXfs = false, inFills = false, inFill = false;

    void Start(std::string_view element, const char** a) override {
        // The bound is checked against the entries collected so far, on every start element.
        if (Formats.size() + FillMarks.size() + Xfs.size() > kMaxStyles) {
            Stopped = "too many styles";
            return;
        }
        if (element == "numFmt") {
            const char* id = XmlAttribute(a, "numFmtId");
            const char* code = XmlAttribute(a, "formatCode");
            if (id && code)
                if (const auto n = Integer(id)) Formats[*n] = code;
        } else if (element == "cellXfs") {
            inCellXfs = true;
        } else if (element == "xf" && inCellXfs) {
            const char* numFmt = XmlAttribute(a, "numFmtId");
            const char* fill = XmlAttribute(a, "fillId");
            Xfs.emplace_back(numFmt ? Integer(numFmt).value_or(0) : 0,
                             fill ? Integer(fill).value_or(0) : 0);
        } else if (element == "fills") {
            inFills = true;
        } else if (element == "fill" && inFills) {
            inFill = true;
            FillMarks.emplace_back();
        } else if (element == "fgColor" && inFill && !FillMarks.empty()) {
            if (const char* rgb = XmlAttribute(a, "rgb")) FillMarks.back() = MarkOfColour(rgb);
        }
    }
    void End(std::string_view element) override {
        if (element == "cellXfs") inCellXfs = false;
        if (element == "fills") inFills = false;
        if (element == "fill") inFill = false;
    }
    void Text(std::string_view) override {}

    std::vector<CellStyle> CellStyles() const {
        std::vector<CellStyle> styles;
        styles.reserve(Xfs.size());
        for (const auto& [numFmt, fill] : Xfs) {
            CellStyle style;
            // A custom format of the same id comes first. Otherwise a built-in format is used when
            // the id is below 1000; any other id gets an empty code.
            const auto custom = Formats.find(numFmt);
            const std::string_view code =
                custom != Formats.end()
                    ? std::string_view(custom->second)
                    : (numFmt >= 0 && numFmt < 1000 ? BuiltInNumberFormat(static_cast<int>(numFmt))
                                                    : std::string_view());
            style.Shape = ShapeOfFormat(code);
            // A fill id outside the fills read leaves the mark empty.
            if (fill >= 0 && static_cast<size_t>(fill) < FillMarks.size())
                style.Mark = FillMarks[static_cast<size_t>(fill)];
            styles.push_back(std::move(style));
        }
        return styles;
    }
};

// Counts the text held in memory against the bound of the whole workbook.
struct TextBudget {
    size_t left = 0;
    // Refuses the whole amount when it does not fit, and leaves `left` unchanged.
    bool Take(size_t bytes) {
        if (bytes > left) return false;
        left -= bytes;
        return true;
    }
};

// xl/sharedStrings.xml: the strings cells refer to by number. Phonetic runs
// (<rPh>) are not part of the text.
struct SharedStringsHandler : XmlEvents {
    explicit SharedStringsHandler(TextBudget& budget, size_t maxCount)
        : budget(budget), maxCount(maxCount) {}
    // The budget is shared with the sheet handlers.
    TextBudget& budget;
    // Also bounds the number of strings.
    size_t maxCount;
    std::vector<std::string> Strings;
    std::string current;
    bool inItem = false;
    // A depth count of open phonetic runs; text inside any of them is skipped.
    int phonetic = 0;
    TextGather text;

    void Start(std::string_view element, const char**) override {
        if (element == "si") {
            inItem = true;
            current.clear();
        } else if (element == "rPh") {
            ++phonetic;
        } else if (element == "t" && inItem && phonetic == 0) {
            text.Start();
        }
    }
    void End(std::string_view element) override {
        if (element == "t" && text.On()) {
            // The t runs of one rich-text item are joined into one string.
            current += text.Take();
            if (current.size() > kMaxNodeText) Stopped = "a shared string too long";
        } else if (element == "rPh") {
            --phonetic;
        } else if (element == "si" && inItem) {
            inItem = false;
            // The count is checked first, then the budget with the size before unescaping. The
            // string is stored unescaped, so its index matches the cells' "s" values.
            if (Strings.size() >= maxCount) {
                Stopped = "more than " + std::to_string(maxCount) + " shared strings";
            } else if (!budget.Take(current.size())) {
                Stopped = "more text than a results grid holds";
            } else {
                Strings.push_back(UnescapedCellText(current));
            }
        }
    }
    void Text(std::string_view t) override {
        if (!text.Add(t)) Stopped = "a shared string too long";
    }
};

struct SheetCell {
    // Sheet row numbers and grid columns differ in base, hence the two bases.
    int Row = 0;  // 1-based
    int Col = 0;  // 0-based
    std::string Text;
    std::string Mark;
};

// One worksheet: the cells within rows..cols as the text they are shown as.
struct SheetHandler : XmlEvents {
    SheetHandler(const std::vector<std::string>& strings, const std::vector<CellStyle>& styles,
                 TextBudget& budget, size_t maxCells, int maxRow, int maxCol)
        : strings(strings),
          styles(styles),
          budget(budget),
          maxCells(maxCells),
          maxRow(maxRow),
          maxCol(maxCol) {}

    const std::vector<std::string>& strings;
    const std::vector<CellStyle>& styles;
    TextBudget& budget;
    size_t maxCells;
    int maxRow, maxCol;
    std::vector<SheetCell> Cells;

    // col starts at -1 so that a cell without a reference after a row start lands in column A.
    int row = 0, col = -1;
    bool inCell = false, inInline = false;
    int phonetic = 0;
    std::string type;
    long long style = 0;
    std::string value, inlineText;
    TextGather text;

    void Start(std::string_view element, const char** a) override {
        if (element == "row") {
            const char* r = XmlAttribute(a, "r");
            // A row without "r" is taken as the row after the last one.
            const auto n = r ? Integer(r) : std::optional<long long>(row + 1LL);
            if (!n || *n < 1 || *n > kMaxSheetRows) {
                Stopped = "a row number out of range";
                return;
            }
            row = static_cast<int>(*n);
            col = -1;
        } else if (element == "c") {
            if (const char* ref = XmlAttribute(a, "r")) {
                // A reference sets both the column and the row, overriding the row element.
                if (!ParseCellRef(ref, col, row)) {
                    Stopped = std::string("a wrong cell reference \"") + ref + "\"";
                    return;
                }
            } else if (++col >= kMaxSheetCols) {
                Stopped = "a column out of range";
                return;
            }
            // A cell that comes before any row element is put in row 1.
            if (row < 1) row = 1;
            const char* t = XmlAttribute(a, "t");
            // A cell without a type is numeric.
            type = t ? t : "n";
            const char* s = XmlAttribute(a, "s");
            // No "s" means style 0; an unreadable "s" gives -1, which later means no style.
            style = s ? Integer(s).value_or(-1) : 0;
            inCell = true;
            value.clear();
            inlineText.clear();
        } else if (inCell && element == "v") {
            text.Start();
        } else if (inCell && element == "is") {
            inInline = true;
        } else if (inInline && element == "rPh") {
            ++phonetic;
        } else if (inInline && element == "t" && phonetic == 0) {
            text.Start();
        }
    }

    void End(std::string_view element) override {
        if (element == "v" && inCell && text.On()) {
            value = text.Take();
        } else if (element == "t" && inInline && text.On()) {
            inlineText += text.Take();
            if (inlineText.size() > kMaxNodeText) Stopped = "a cell text too long";
        } else if (element == "rPh" && inInline) {
            --phonetic;
        } else if (element == "is") {
            inInline = false;
        } else if (element == "c" && inCell) {
            inCell = false;
            // Cells outside the bounds are still parsed, but not kept. The row is 1-based, so it
            // is compared with <=; the column is 0-based, so with <.
            if (row <= maxRow && col < maxCol) Keep();
        }
    }

    void Text(std::string_view t) override {
        if (!text.Add(t)) Stopped = "a cell text too long";
    }

    void Keep() {
        // Without a valid style, the cell has no mark and its number uses the default shape.
        const CellStyle* cellStyle =
            (style >= 0 && static_cast<size_t>(style) < styles.size()) ? &styles[style] : nullptr;
        SheetCell cell;
        cell.Row = row;
        cell.Col = col;
        if (cellStyle) cell.Mark = cellStyle->Mark;
        // A shared-string index must be a whole number within the strings read; otherwise the
        // sheet is refused.
        if (type == "s") {
            const auto index = Integer(value);
            if (!index || *index < 0 || static_cast<size_t>(*index) >= strings.size()) {
                Stopped = "a cell refers to a shared string that is not there";
                return;
            }
            cell.Text = strings[static_cast<size_t>(*index)];
        } else if (type == "inlineStr") {
            cell.Text = UnescapedCellText(inlineText);
        } else if (type == "str") {
            cell.Text = UnescapedCellText(value);
        } else if (type == "b") {
            cell.Text = value == "1" ? "TRUE" : "FALSE";
        } else if (type == "n" && !value.empty()) {
            double number = 0;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), number);
            if (r.ec == std::errc() && r.ptr == value.data() + value.size())
                cell.Text = ShownNumber(number, cellStyle ? cellStyle->Shape : CellShape{});
            else
                cell.Text = value;
        } else {
            cell.Text = value;  // errors ("#N/A"), dates as ISO text, empty cells
        }
        // The count is checked before the budget, so a refused cell takes nothing from the budget.
        if (Cells.size() >= maxCells) {
            Stopped = "more cells than a results grid holds";
            return;
        }
        // Each kept cell costs its text plus one byte, so empty cells are also bounded.
        if (!budget.Take(cell.Text.size() + 1)) {
            Stopped = "more text than a results grid holds";
            return;
        }
        Cells.push_back(std::move(cell));
    }
};

// The 0-based columns of the unit columns the workbook name lists
// ("Results!$D$1,Results!$H$1").
std::set<int> UnitColumns(const std::map<std::string, std::string>& names) {
    std::set<int> cols;
    const auto found = names.find(std::string(layout::kUnitColumnsName));
    if (found == names.end()) return cols;
    std::string_view list = found->second;
    // Each comma-separated entry drops everything up to its last '!' and all '$' signs.
    // "Results!$D$1,Results!$H$1" becomes "D1" and "H1", giving columns 3 and 7. Entries that do
    // not parse are skipped.
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view ref = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const size_t bang = ref.rfind('!');
        if (bang != std::string_view::npos) ref.remove_prefix(bang + 1);
        std::string plain;
        for (char c : ref)
            if (c != '$') plain += c;
        int col = 0, row = 0;
        if (ParseCellRef(plain, col, row)) cols.insert(col);
        if (cols.size() > kMaxSmallParts) break;
    }
    return cols;
}

// The header lines of a results file from the label / value rows of the device sheet.
std::vector<std::string> HeaderLines(const std::vector<SheetCell>& cells) {
    // Rows pair a label in column A with a value in column B.
    std::map<int, std::string> labels, values;
    for (const auto& cell : cells) {
        if (cell.Col == 0) labels.emplace(cell.Row, cell.Text);
        if (cell.Col == 1) values.emplace(cell.Row, cell.Text);
    }
    std::map<std::string, std::string> byLabel;
    // Labels are visited in row order, so for a repeated label the first row wins. A label without
    // a value gives an empty string.
    for (const auto& [row, label] : labels) {
        const auto value = values.find(row);
        byLabel.emplace(label, value == values.end() ? std::string() : value->second);
    }
    const auto value = [&](std::string_view label) -> const std::string* {
        const auto found = byLabel.find(std::string(label));
        return found == byLabel.end() ? nullptr : &found->second;
    };

    const std::string rule(25, '-');
    std::vector<std::string> lines{rule};
    // The saved time keeps its place just after the opening rule, and only when that row is
    // present.
    if (const auto* saved = value(layout::kLabelSaved))
        lines.push_back("File Creat Date:" + *saved);
    const std::pair<std::string_view, std::string_view> keyed[] = {
        {layout::kLabelDeviceType, "[Device Type]="},
        {layout::kLabelSerial, "[Serial NO.]="},
        {layout::kLabelFirmware, "[Firmware Rev.]="},
        {layout::kLabelLastCalibration, "[Last Calibration]="},
        {layout::kLabelCalibrationCycle, "[Calibration cycle]="},
        {layout::kLabelLanguage, "[Language]="},
        {layout::kLabelUnit, "[Unit]="},
    };
    // Keys appear in this fixed order, and absent labels are left out. Labels not listed here,
    // such as the calibration due, never reach the header.
    for (const auto& [label, key] : keyed) {
        const auto* v = value(label);
        if (!v) continue;
        std::string line = std::string(key) + *v;
        // The cycle is stored as a bare number beside a "days" unit cell, while the text format
        // carries " Days" after the number.
        if (label == layout::kLabelCalibrationCycle) line += " Days";
        lines.push_back(std::move(line));
    }
    lines.push_back(rule);
    return lines;
}

// The grid's titles and rows from the cells of the results sheet.
bool AssembleGrid(const std::vector<SheetCell>& cells, const std::set<int>& unitCols,
                  size_t maxGridCells, ResultsWorkbook& book) {
    // Grid width comes from the title row alone. Cells right of its last title are dropped below.
    // Height comes from the lowest cell of any column.
    int sheetCols = 0, lastRow = 1;
    for (const auto& cell : cells) {
        if (cell.Row == 1) sheetCols = std::max(sheetCols, cell.Col + 1);
        lastRow = std::max(lastRow, cell.Row);
    }
    // Grid column k is sheet column valueCol[k]; its unit, if any, the next one.
    std::vector<int> valueCol;
    std::vector<int> gridColOf(static_cast<size_t>(sheetCols), -1);
    std::vector<bool> isUnit(static_cast<size_t>(sheetCols), false);
    for (int c = 0; c < sheetCols; ++c) {
        // A listed unit column is folded only when the column just left of it is a value column.
        // With titles in A to E and unit column C, A and B are grid columns 0 and 1, C holds the
        // units of 1, and D and E are 2 and 3. A second unit column right after C becomes a value
        // column.
        if (unitCols.count(c) && !valueCol.empty() && valueCol.back() == c - 1) {
            isUnit[c] = true;
            gridColOf[c] = static_cast<int>(valueCol.size()) - 1;
        } else {
            gridColOf[c] = static_cast<int>(valueCol.size());
            valueCol.push_back(c);
        }
    }
    const size_t gridCols = valueCol.size();
    const size_t dataRows = lastRow > 1 ? static_cast<size_t>(lastRow - 1) : 0;
    // The check counts the title row and one column more than the sheet fills. Ten data rows in
    // four grid columns count as 11*5 = 55 cells.
    if ((dataRows + 1) * (gridCols + 1) > maxGridCells) {
        book.Failure = "holds more than " + std::to_string(maxGridCells) + " cells";
        return false;
    }

    book.Titles.assign(gridCols, std::string());
    book.Rows.assign(dataRows, std::vector<std::string>(gridCols));
    book.Marks.assign(dataRows, std::string());
    // Value and unit of each cell, joined once both are known.
    std::vector<std::vector<std::string>> units(dataRows);
    std::vector<bool> markSet(dataRows, false);
    for (const auto& cell : cells) {
        if (cell.Col >= sheetCols) continue;
        const int k = gridColOf[static_cast<size_t>(cell.Col)];
        if (cell.Row == 1) {
            if (!isUnit[cell.Col]) book.Titles[static_cast<size_t>(k)] = cell.Text;
            continue;
        }
        const size_t r = static_cast<size_t>(cell.Row - 2);
        if (isUnit[cell.Col]) {
            if (units[r].empty()) units[r].resize(gridCols);
            units[r][static_cast<size_t>(k)] = cell.Text;
        } else {
            book.Rows[r][static_cast<size_t>(k)] = cell.Text;
            // The row takes the mark of its first kept value cell in sheet order, even when that
            // mark is empty.
            if (!markSet[r]) {
                book.Marks[r] = cell.Mark;
                markSet[r] = true;
            }
        }
    }
    // Units are appended once all cells are in, whatever their order in the sheet: "0.45" with
    // unit " mg/l" becomes "0.45 mg/l". Rows without units have an empty list and are skipped.
    for (size_t r = 0; r < dataRows; ++r)
        for (size_t k = 0; k < units[r].size(); ++k) book.Rows[r][k] += units[r][k];
    return true;
}

}  // namespace

bool LooksLikeWorkbook(std::string_view firstBytes) {
    // A ZIP local file header signature. Fewer than four bytes never match.
    return firstBytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

ResultsWorkbook ReadResultsWorkbook(std::string_view bytes, const WorkbookBounds& bounds) {
    ResultsWorkbook book;
    // Resets the book so that a failure never comes back with part of the results.
    const auto fail = [&](std::string why) {
        book = ResultsWorkbook();
        book.Failure = std::move(why);
        return book;
    };
    // The size in the message is rounded down to whole megabytes.
    if (bytes.size() > bounds.MaxFileBytes)
        return fail("is larger than " + std::to_string(bounds.MaxFileBytes / (1024 * 1024)) +
                    " MB");

    WorkbookArchive archive(bytes);
    if (!archive.Ok()) return fail(archive.Failure());

    WorkbookHandler workbook;
    RelsHandler rels;
    if (!archive.ParseXml(kWorkbookPart, bounds.MaxPartBytes, workbook) ||
        !archive.ParseXml(kWorkbookRels, bounds.MaxPartBytes, rels))
        return fail(archive.Failure());
    // A sheet name leads to its relationship id and then to its part path. An empty path means the
    // sheet or its relationship is missing.
    const auto sheetPart = [&](std::string_view name) -> std::string {
        const auto id = workbook.SheetIds.find(std::string(name));
        if (id == workbook.SheetIds.end()) return std::string();
        const auto part = rels.Targets.find(id->second);
        return part == rels.Targets.end() ? std::string() : part->second;
    };
    const std::string resultsPart = sheetPart(layout::kResultsSheet);
    // Only the results sheet is required. Without a device sheet, the workbook has no header
    // lines.
    if (resultsPart.empty()) return fail("is a workbook without a results sheet");

    std::vector<CellStyle> styles;
    // Without a styles part, no cell has a style. Numbers use the default shape and no row has a
    // mark.
    if (!rels.Styles.empty() && archive.Has(rels.Styles)) {
        StylesHandler handler;
        if (!archive.ParseXml(rels.Styles, bounds.MaxPartBytes, handler))
            return fail(archive.Failure());
        styles = handler.CellStyles();
    }

    TextBudget budget{bounds.MaxTextBytes};
    // Doubled because a value cell and its unit cell are each a sheet cell.
    const size_t maxCells = bounds.MaxGridCells * 2;  // values and their units
    std::vector<std::string> strings;
    if (!rels.SharedStrings.empty() && archive.Has(rels.SharedStrings)) {
        SharedStringsHandler handler(budget, maxCells);
        if (!archive.ParseXml(rels.SharedStrings, bounds.MaxPartBytes, handler))
            return fail(archive.Failure());
        strings = std::move(handler.Strings);
    }
    // The shared strings are counted once; the cells that use them again.
    budget.left = bounds.MaxTextBytes;

    const std::string devicePart = sheetPart(layout::kDeviceSheet);
    if (!devicePart.empty()) {
        SheetHandler device(strings, styles, budget, maxCells, kDeviceRows, kDeviceCols);
        if (!archive.ParseXml(devicePart, bounds.MaxPartBytes, device))
            return fail(archive.Failure());
        book.HeaderLines = HeaderLines(device.Cells);
    }

    // The results sheet is read up to the limits of the sheet format; only the grid bound in
    // AssembleGrid limits its shape.
    SheetHandler results(strings, styles, budget, maxCells, kMaxSheetRows, kMaxSheetCols);
    if (!archive.ParseXml(resultsPart, bounds.MaxPartBytes, results))
        return fail(archive.Failure());
    if (!AssembleGrid(results.Cells, UnitColumns(workbook.Names), bounds.MaxGridCells, book))
        return fail(book.Failure);
    return book;
}
