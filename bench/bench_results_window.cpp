// The results window shown with 1,000, 8,000 and 65,535 test results (grid
// model, grid and chart, painted once), as the user waits for it:
//  - after a download: from the record lines as the download holds them when
//    its last record has arrived, decoded into rows and shown;
//  - from a results file: Open with the file's name chosen, read and shown.
// After each, the process' memory: its peak (VmHWM) and what it holds now
// (VmRSS), from /proc/self/status.
//
// Goals for 65,535 records (a full record memory): the window shown within
// 0.3 s of the last record or of the file's name being chosen, and the window
// program holding no more than 80 MB after such a download.
//
//   build/bin/bench_results_window --benchmark_filter=65535

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchPorts.h"
#include "core/SharedState.h"
#include "results/RecordDecoding.h"
#include "results/ResultsFile.h"
#include "results/ui/ViewUnit.h"

namespace {

// count record lines as the download stores them: a few hours apart over
// several years, about one in nine with alcohol found.
std::vector<std::string> RecordLines(int count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    char text[160];
    for (int i = 0; i < count; ++i) {
        const int counter = i + 1;
        const int reading = i % 9 == 0 ? 100 + (i * 37) % 4000 : 0;
        const int day = 1 + (i / 8) % 28, month = 1 + (i / 224) % 12, year = 2020 + i / 2688;
        std::snprintf(
            text, sizeof text,
            "00 20 84 %02X %02X %02X %02X %02X %02X 1E 2D %02X %02X %02X %02X 00 7B 19 07 note",
            counter >> 8, counter & 0xFF, (i % 4), reading >> 8, reading & 0xFF, (i * 3) % 24,
            year >> 8, year & 0xFF, month, day);
        lines.emplace_back(text);
    }
    return lines;
}

// A line of /proc/self/status ("VmHWM:   123456 kB") in MiB; 0 where there is none.
double StatusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}

void MemoryCounters(benchmark::State& state) {
    state.counters["peak_MiB"] = StatusMiB("VmHWM:");
    state.counters["rss_MiB"] = StatusMiB("VmRSS:");
}

// Until the window's show has been handled and it has painted once.
void Painted(TViewForm& view) {
    QApplication::processEvents();
    view.repaint();
}

// Between runs: the window hidden and emptied, as before a download.
void Hidden(TViewForm& view) {
    view.hide();
    view.ClearGrid();
    QApplication::processEvents();
}

struct Window {
    NullUi ui;
    NullComm comm;
    SharedState s{ui, comm};
    TViewForm view{s};
    Window() { view.resize(900, 700); }
};

void BM_ShownAfterDownload(benchmark::State& state) {
    const std::vector<std::string> lines = RecordLines(static_cast<int>(state.range(0)));
    Window w;
    for (auto _ : state) {
        w.view.ShowGrid(ShowRecords(lines, w.s.Texts, false));
        w.view.EnableResultsButtons(true);
        w.view.ShowResults();
        Painted(w.view);
        state.PauseTiming();
        if (w.view.Grid().RowCount() != state.range(0) + 1)
            state.SkipWithError("the window does not show every record");
        Hidden(w.view);
        state.ResumeTiming();
    }
    w.view.ShowGrid(ShowRecords(lines, w.s.Texts, false));
    w.view.ShowResults();
    Painted(w.view);
    MemoryCounters(state);
}
BENCHMARK(BM_ShownAfterDownload)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void BM_ShownFromFile(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("brev-bench-window-" + std::to_string(count) + ".csv");
    Window w;
    {
        std::tm when{};
        when.tm_year = 126;
        when.tm_mday = 13;
        when.tm_mon = 11;
        std::filesystem::remove(file);
        SaveResultsFile(w.s, file.string(), ShowRecords(RecordLines(count), w.s.Texts, false),
                        when);
    }
    w.view.OpenRecordDialog = [&] { return file.string(); };
    for (auto _ : state) {
        w.view.Button1Click();
        w.view.ShowResults();
        Painted(w.view);
        state.PauseTiming();
        if (w.view.Grid().RowCount() != count + 1)
            state.SkipWithError("the window does not show every record of the file");
        Hidden(w.view);
        state.ResumeTiming();
    }
    MemoryCounters(state);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}
BENCHMARK(BM_ShownFromFile)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says at every show that it cannot raise a window.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && !text.startsWith(QStringLiteral("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
