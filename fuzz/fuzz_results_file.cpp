// A results file opened in the results window: the header lines with the device
// values, the records marker, the title line and the data rows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "bench/BenchPorts.h"
#include "core/ResultsGrid.h"
#include "core/SharedState.h"
#include "results/ResultsFile.h"
#include "results/ResultsFileContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = Scratch().Write("results.csv", data, size).string();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Read from memory and read from the file, the reader sees the same file.
    const ResultsFileContent inMemory = ReadResultsContent(bytes);
    const ResultsFileContent fromFile = ReadResultsFileContent(name);
    FUZZ_CHECK(inMemory.Status.Refusal == fromFile.Status.Refusal);
    FUZZ_CHECK(inMemory.HeaderLines == fromFile.HeaderLines);
    FUZZ_CHECK(inMemory.Titles == fromFile.Titles);
    FUZZ_CHECK(inMemory.Rows == fromFile.Rows);
    // A refused file gives no rows; an accepted one a mark per row.
    FUZZ_CHECK(fromFile.Accepted() || (fromFile.Rows.empty() && fromFile.Titles.empty()));
    FUZZ_CHECK(fromFile.Marks.size() == fromFile.Rows.size() || !fromFile.Accepted());

    NullUi ui;
    NullComm comm;
    SharedState s(ui, comm);
    ResultsGrid grid = ResultsGrid::Empty();
    const ResultsGrid before = grid;
    const ResultsFileStatus read = ReadResultsFile(s, name, grid);

    // A refused file leaves the grid as it was; the grid the window is given
    // is consistent: one colour mark per row, and every visible cell can be read.
    if (!read.Accepted()) FUZZ_CHECK(grid.Rows == before.Rows && grid.ColCount == before.ColCount);
    FUZZ_CHECK(grid.Marks.size() == grid.Rows.size());
    FUZZ_CHECK(grid.ColCount >= 0);
    size_t text = 0;
    for (int row = 0; row < grid.RowCount(); ++row)
        for (int col = 0; col < grid.ColCount; ++col) text += grid.Cell(col, row).size();
    FUZZ_CHECK(text <= size + static_cast<size_t>(grid.RowCount()) * 8 + 64);
    return 0;
}
