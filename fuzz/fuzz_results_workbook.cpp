// A results workbook opened in the results window. The first byte chooses what
// the rest is:
//   below 0x80: a whole .xlsx file (the zip archive and everything in it);
//   0x80 on:    the XML of one part of a workbook this program saved (the next
//               byte picks the part), packed into that workbook in place of the
//               original, so the XML readers are reached past the zip checks.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "core/ResultsGrid.h"
#include "results/ResultsFormat.h"
#include "results/ResultsWorkbookRead.h"
#include "tests/results/ZipParts.h"

namespace {

const char* const kParts[] = {
    "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml",     "xl/styles.xml",
    "xl/workbook.xml",          "xl/worksheets/sheet1.xml", "xl/_rels/workbook.xml.rels",
};

// The parts of a small saved workbook: three rows, a unit column, red and green fills.
const ZipPartList& SavedParts() {
    static const ZipPartList parts = UnzipParts([] {
        ResultsGrid grid = ResultsGrid::Empty(4, 6);
        const char* cells[4][6] = {
            {"Number", "Counter", "Measure Mode", "Measure Result", "Measure Date", "Measure Time"},
            {"1", "1", "Active Test", "0.00 mg/l", "05/03/2016", "09:05:30"},
            {"2", "2", "Active Test", "35 mg/100ml", "31/12/2017", "23:59:59"},
            {"3", "3", "Quick Test", "Alcohol", "01/01/2018", "00:00:00"}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 6; ++c) grid.SetCell(c, r, cells[r][c]);
        grid.Marks = {"", kMarkGreen, kMarkRed, kMarkRed};
        TAlcoholInformation info;
        info.Model = "KOVAN";
        info.Cal = {2016, 3, 5};
        std::tm savedAt{};
        savedAt.tm_year = 124;
        savedAt.tm_mday = 1;
        return WriteResultsWorkbook(grid, info, savedAt).Bytes;
    }());
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string bytes;
    if (data[0] < 0x80) {
        bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        if (size < 2) return 0;
        const char* part = kParts[data[1] % (sizeof kParts / sizeof kParts[0])];
        const std::string xml(reinterpret_cast<const char*>(data) + 2, size - 2);
        ZipPartList parts = SavedParts();
        for (auto& [name, content] : parts)
            if (name == part) content = xml;
        bytes = ZipParts(parts, false);  // stored: packing is not what is tested here
    }

    // Small bounds, so that an input cannot make a run slow by growing to the
    // real ones; the bounds themselves are what is checked.
    WorkbookBounds bounds;
    bounds.MaxPartBytes = 4u << 20;
    bounds.MaxTextBytes = 1u << 20;
    bounds.MaxGridCells = 100000;
    const ResultsWorkbook book = ReadResultsWorkbook(bytes, bounds);
    if (!book) {
        FUZZ_CHECK(book.Rows.empty() && book.Titles.empty() && book.HeaderLines.empty());
        return 0;
    }

    // What the window is given is consistent and within the bounds.
    FUZZ_CHECK(book.Marks.size() == book.Rows.size());
    FUZZ_CHECK((book.Rows.size() + 1) * (book.Titles.size() + 1) <= bounds.MaxGridCells);
    size_t text = 0;
    for (const auto& title : book.Titles) text += title.size();
    for (size_t r = 0; r < book.Rows.size(); ++r) {
        FUZZ_CHECK(book.Rows[r].size() == book.Titles.size());
        for (const auto& cell : book.Rows[r]) text += cell.size();
        const std::string& mark = book.Marks[r];
        FUZZ_CHECK(mark.empty() || mark == kMarkRed || mark == kMarkGreen);
    }
    FUZZ_CHECK(text <= bounds.MaxTextBytes);
    return 0;
}
