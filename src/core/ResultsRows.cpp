/*
 * Packs the cells of each row into one string and reads them back out of it. A block holds a
 * 32-bit cell count, then one 32-bit end offset per cell, then all the cell bytes back to back; an
 * empty block means no cells. A read finds a cell from two neighbouring offsets. Every change
 * unpacks the row into views, edits them and packs the whole row again.
 */
#include "core/ResultsRows.h"

#include <cstdint>
#include <cstring>

namespace {

using Offset = std::uint32_t;
constexpr std::size_t kOffsetSize = sizeof(Offset);

// The offsets may lie at any byte of the string, so memcpy reads them without needing any
// alignment; they are kept in host byte order.
Offset ReadOffset(const std::string& block, std::size_t at) {
    Offset value = 0;
    std::memcpy(&value, block.data() + at, kOffsetSize);
    return value;
}

// Counts and offsets are cut to 32 bits, so the text of one row must stay under 4 GiB.
void AppendOffset(std::string& block, std::size_t value) {
    const Offset offset = static_cast<Offset>(value);
    block.append(reinterpret_cast<const char*>(&offset), kOffsetSize);
}

// The block of a row without cells is empty; otherwise it starts with the cell
// count, then one end offset per cell (counted from the start of the text).
std::size_t CountOf(const std::string& block) {
    return block.empty() ? 0 : ReadOffset(block, 0);
}

// Example: "ab", "", "cde" pack as 3, 2, 2, 5, "abcde". The text starts at byte 16. Cell 2 begins
// at the end stored for cell 1 (2) and ends at its own end (5), which gives "cde".
std::string_view CellOf(const std::string& block, std::size_t col) {
    const std::size_t count = CountOf(block);
    if (col >= count) return {};
    const std::size_t text = kOffsetSize * (1 + count);
    const std::size_t begin = col == 0 ? 0 : ReadOffset(block, kOffsetSize * col);
    const std::size_t end = ReadOffset(block, kOffsetSize * (1 + col));
    return std::string_view(block).substr(text + begin, end - begin);
}

std::vector<std::string_view> ViewsOf(const std::string& block) {
    std::vector<std::string_view> cells(CountOf(block));
    for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = CellOf(block, c);
    return cells;
}

template <typename Cells>
std::string PackedCells(const Cells& cells) {
    // An empty list packs to an empty block, not to a count of 0. A row that is emptied then
    // compares equal under operator== to a new row.
    if (cells.empty()) return {};
    std::size_t bytes = 0;
    for (const auto& cell : cells) bytes += cell.size();
    std::string block;
    // The exact size is reserved: the count, the offsets and the text.
    block.reserve(kOffsetSize * (1 + cells.size()) + bytes);
    AppendOffset(block, cells.size());
    std::size_t end = 0;
    for (const auto& cell : cells) AppendOffset(block, end += cell.size());
    for (const auto& cell : cells) block.append(cell.data(), cell.size());
    return block;
}

}  // namespace

std::string ResultsRows::Packed(const std::vector<std::string>& cells) {
    return PackedCells(cells);
}

std::string ResultsRows::Packed(const std::vector<std::string_view>& cells) {
    return PackedCells(cells);
}

// All the added rows get copies of one packed block, so the cells are packed only once.
void ResultsRows::resize(std::size_t rows, const std::vector<std::string>& cells) {
    rows_.resize(rows, Packed(cells));
}

// A row out of range counts 0 cells instead of failing.
std::size_t ResultsRows::CellCount(std::size_t row) const {
    return row < rows_.size() ? CountOf(rows_[row]) : 0;
}

std::string_view ResultsRows::Cell(std::size_t row, std::size_t col) const {
    return row < rows_.size() ? CellOf(rows_[row], col) : std::string_view();
}

// The views are copied into strings of their own, so the result stays valid after the row changes.
std::vector<std::string> ResultsRows::Cells(std::size_t row) const {
    std::vector<std::string> cells;
    if (row >= rows_.size()) return cells;
    for (const std::string_view cell : ViewsOf(rows_[row])) cells.emplace_back(cell);
    return cells;
}

void ResultsRows::SetCell(std::size_t row, std::size_t col, std::string_view text) {
    std::string& block = rows_[row];
    std::vector<std::string_view> cells = ViewsOf(block);
    // The cells between the old end and col become empty views and pack as empty cells.
    if (col >= cells.size()) cells.resize(col + 1);
    cells[col] = text;
    // The views point into the old block (and text may too): pack first.
    std::string packed = Packed(cells);
    block = std::move(packed);
}

void ResultsRows::ResizeRow(std::size_t row, std::size_t count) {
    std::string& block = rows_[row];
    std::vector<std::string_view> cells = ViewsOf(block);
    // Shrinking drops the cells at the end. Growing adds empty ones. A count of 0 gives an empty
    // block.
    cells.resize(count);
    std::string packed = Packed(cells);
    block = std::move(packed);
}
