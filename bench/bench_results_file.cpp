// Saving and opening a results file of a full record memory (65,535 records), as
// text and as an .xlsx workbook.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPorts.h"
#include "core/Comm.h"
#include "core/SharedState.h"
#include "core/Ui.h"
#include "results/RecordDecoding.h"
#include "results/ResultsFile.h"

namespace {

constexpr int kRecords = 65535;

// Builds kRecords lines in the hex text form the decoder takes. The counter i+1 is split into high
// and low bytes, and the reading (i*37)%4000 cycles below 4000. For i=300 the counter 301 gives 01
// 2D, the reading 3100 gives 0C 1C, and the third byte (i%5)<<4|(i%4) gives 00.
std::vector<std::string> RecordLines() {
    std::vector<std::string> lines;
    lines.reserve(kRecords);
    char text[128];
    for (int i = 0; i < kRecords; ++i) {
        const int counter = i + 1;
        const int reading = (i * 37) % 4000;
        std::snprintf(text, sizeof text,
                      "00 20 84 %02X %02X %02X %02X %02X 0C 1E 2D 07 E8 06 0F 00 7B 19 07 note",
                      counter >> 8, counter & 0xFF, (i % 5) << 4 | (i % 4), reading >> 8,
                      reading & 0xFF);
        lines.emplace_back(text);
    }
    return lines;
}

// A fixed time with every other field zero, so each save passes the same stamp.
std::tm SomeTime() {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mday = 1;
    return t;
}

// The file of a benchmark: the text format (.csv) or a workbook (.xlsx, typed
// cells, fills, the unit column), by the benchmark's argument.
std::string BenchFile(const benchmark::State& state) {
    // Argument 0 selects the text file and any other value selects the workbook.
    const char* name = state.range(0) == 0 ? "brev-bench-results.csv" : "brev-bench-results.xlsx";
    return (std::filesystem::temp_directory_path() / name).string();
}

void FileKinds(benchmark::internal::Benchmark* b) {
    // Every benchmark that applies this runs once per file kind, labelled by the "workbook"
    // argument name.
    b->ArgName("workbook")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

void BM_ShowRecords(benchmark::State& state) {
    const auto lines = RecordLines();
    const TextTable texts;
    for (auto _ : state) benchmark::DoNotOptimize(ShowRecords(lines, texts, false));
}
BENCHMARK(BM_ShowRecords)->Unit(benchmark::kMillisecond);

void BM_SaveResultsFile(benchmark::State& state) {
    NullUi ui(Answer::Yes);
    NullComm comm(false);
    SharedState s(ui, comm);
    // The grid is decoded once, before the loop, so only the saving is timed.
    const ResultsGrid grid = ShowRecords(RecordLines(), s.Texts, false);
    const std::string name = BenchFile(state);
    for (auto _ : state) benchmark::DoNotOptimize(SaveResultsFile(s, name, grid, SomeTime()));
    std::filesystem::remove(name);
}
BENCHMARK(BM_SaveResultsFile)->Apply(FileKinds);

void BM_OpenResultsFile(benchmark::State& state) {
    NullUi ui(Answer::Yes);
    NullComm comm(false);
    SharedState s(ui, comm);
    const std::string name = BenchFile(state);
    // The file is written once, untimed, so each iteration measures only the opening.
    SaveResultsFile(s, name, ShowRecords(RecordLines(), s.Texts, false), SomeTime());
    for (auto _ : state) {
        ResultsGrid grid;
        OpenResultsFile(s, name, grid);
        // A full read yields kRecords + 1 rows (65,536), one more than the records. Any other
        // count ends the run with an error.
        if (grid.RowCount() != kRecords + 1) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(grid);
    }
    std::filesystem::remove(name);
}
BENCHMARK(BM_OpenResultsFile)->Apply(FileKinds);

}  // namespace

BENCHMARK_MAIN();
