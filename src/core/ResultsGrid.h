#pragma once
// The results grid as data: what the results window shows and what results files
// are written from and read into. Row 0 holds the column titles and column 0 the
// row numbers. A row may hold more cells than ColCount (fields beyond the title
// line of an opened file); those lie outside the visible columns.

#include <string>
#include <string_view>
#include <vector>

#include "core/ResultsRows.h"

inline constexpr const char* kMarkRed = "clred";
inline constexpr const char* kMarkGreen = "clgreen";

struct ResultsGrid {
    int ColCount = 2;
    int DefaultColWidth = 100;
    std::vector<int> ColWidths;      // per column; 0 means the default width
    ResultsRows Rows;                // Rows.size() is the row count
    std::vector<std::string> Marks;  // colour mark per row ("clred", "clgreen" or empty)
    // A download cut off part-way: the records that arrived (the data rows) and
    // how many the device holds. Both 0 for a complete download or a file.
    int CutOffReceived = 0;
    int CutOffTotal = 0;

    // A grid of rows x cols empty cells.
    static ResultsGrid Empty(int rows = 2, int cols = 2) {
        ResultsGrid g;
        g.ColCount = cols;
        g.Rows.resize(rows, std::vector<std::string>(cols));
        g.Marks.assign(rows, std::string());
        return g;
    }

    bool operator==(const ResultsGrid&) const = default;

    int RowCount() const { return static_cast<int>(Rows.size()); }

    bool CutOff() const { return CutOffTotal > 0; }

    // True when a data row (row 1 on) holds a visible cell with text: there is
    // something to save or report.
    bool HasRecords() const {
        for (int r = 1; r < RowCount(); ++r)
            for (int c = 1; c < ColCount; ++c)
                if (!Cell(c, r).empty()) return true;
        return false;
    }

    // The cell's text, empty where there is none; valid until its row changes.
    std::string_view Cell(int col, int row) const {
        if (row < 0 || col < 0) return {};
        return Rows.Cell(static_cast<std::size_t>(row), static_cast<std::size_t>(col));
    }

    void SetCell(int col, int row, std::string_view text) {
        if (row < 0 || col < 0) return;
        if (row >= RowCount()) {
            Rows.resize(row + 1);
            Marks.resize(row + 1);
        }
        Rows.SetCell(static_cast<std::size_t>(row), static_cast<std::size_t>(col), text);
    }

    int ColWidth(int col) const {
        if (col >= 0 && col < static_cast<int>(ColWidths.size()) && ColWidths[col] > 0)
            return ColWidths[col];
        return DefaultColWidth;
    }

    void SetColWidth(int col, int width) {
        if (col < 0) return;
        if (col >= static_cast<int>(ColWidths.size())) ColWidths.resize(col + 1, 0);
        ColWidths[col] = width;
    }

    const std::string& Mark(int row) const {
        static const std::string empty;
        return (row >= 0 && row < static_cast<int>(Marks.size())) ? Marks[row] : empty;
    }
};
