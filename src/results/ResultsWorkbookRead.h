#pragma once
// Reading a results workbook (layout in ResultsWorkbookLayout.h) back into what
// a results file holds: the header lines of the text format, built from the
// device sheet, and the grid's titles and rows as text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whether the bytes begin like a workbook (a zip archive's first entry).
bool LooksLikeWorkbook(std::string_view firstBytes);

struct ResultsWorkbook {
    std::string Failure;  // why it could not be read, in words; empty when read

    // The lines a text results file carries before its records marker, with the
    // values of the device sheet ("[Device Type]=KOVAN", ...).
    std::vector<std::string> HeaderLines;
    std::vector<std::string> Titles;             // grid columns 1 on
    std::vector<std::vector<std::string>> Rows;  // data rows, grid columns 1 on
    std::vector<std::string> Marks;              // per data row: "clred", "clgreen" or ""

    explicit operator bool() const { return Failure.empty(); }
};

// Bounds of a workbook that is read: its size, what one part may unpack to, and
// the cells of the grid it gives (a title or data cell counts one, and so does
// every row's number).
struct WorkbookBounds {
    size_t MaxFileBytes = 32u * 1024u * 1024u;
    size_t MaxPartBytes = 256u * 1024u * 1024u;
    size_t MaxTextBytes = 64u * 1024u * 1024u;
    size_t MaxGridCells = 1000u * 1000u;
};

ResultsWorkbook ReadResultsWorkbook(std::string_view bytes, const WorkbookBounds& bounds = {});
