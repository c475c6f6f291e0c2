#pragma once
// The rows of a results grid, each held as one block of text: its cell count,
// the end of each cell, then the cells' bytes one after another. A full record
// memory (65,535 rows) then costs about what its record lines do, instead of a
// string object and a vector per cell and row. Rows may hold different numbers
// of cells; a cell a row does not hold reads as empty.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ResultsRows {
  public:
    ResultsRows() = default;
    // rows rows of the given cells each.
    ResultsRows(std::size_t rows, const std::vector<std::string>& cells) { resize(rows, cells); }

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void reserve(std::size_t rows) { rows_.reserve(rows); }
    void clear() { rows_.clear(); }
    void pop_back() { rows_.pop_back(); }
    // Rows added at the end hold no cells.
    void resize(std::size_t rows) { rows_.resize(rows); }
    // Rows added at the end hold the given cells.
    void resize(std::size_t rows, const std::vector<std::string>& cells);
    void push_back(const std::vector<std::string>& cells) { rows_.push_back(Packed(cells)); }

    // How many cells the row holds (0 for a row that does not exist).
    std::size_t CellCount(std::size_t row) const;
    // The cell's text; empty where the row or the cell does not exist. Valid
    // until the row is changed.
    std::string_view Cell(std::size_t row, std::size_t col) const;
    // The row's cells, as many as it holds.
    std::vector<std::string> Cells(std::size_t row) const;

    // Sets one cell; the row grows to hold it. The row must exist.
    void SetCell(std::size_t row, std::size_t col, std::string_view text);
    // Replaces the row's cells. The row must exist.
    void SetCells(std::size_t row, const std::vector<std::string>& cells) {
        rows_[row] = Packed(cells);
    }
    // Keeps the row's first count cells; adds empty ones up to count.
    void ResizeRow(std::size_t row, std::size_t count);

    bool operator==(const ResultsRows&) const = default;

  private:
    static std::string Packed(const std::vector<std::string>& cells);
    static std::string Packed(const std::vector<std::string_view>& cells);

    std::vector<std::string> rows_;
};
