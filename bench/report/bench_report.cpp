// The printed report, its chart and the summary behind it for a full record
// memory (65,535 records, decoded as a download decodes them). Goal: the report
// written within 2 s, on a loaded machine too.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "results/RecordDecoding.h"
#include "results/ResultsSummary.h"
#include "results/report/PdfReport.h"
#include "results/report/ReadingsChartPainter.h"

namespace {

constexpr int kRecords = 65535;

// Records a few hours apart over several years; about one in nine found alcohol.
ResultsGrid FullGrid() {
    std::vector<std::string> lines;
    lines.reserve(kRecords);
    char text[160];
    for (int i = 0; i < kRecords; ++i) {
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
    return ShowRecords(lines, TextTable{}, false);
}

void BM_SummariseResults(benchmark::State& state) {
    const ResultsGrid grid = FullGrid();
    const TextTable texts;
    for (auto _ : state) benchmark::DoNotOptimize(SummariseResults(grid, texts));
}
BENCHMARK(BM_SummariseResults)->Unit(benchmark::kMillisecond);

// The chart alone, as the report's first page and the results window draw it.
void BM_PaintReadingsChart(benchmark::State& state) {
    const TextTable texts;
    const ResultsSummary summary = SummariseResults(FullGrid(), texts);
    QImage image(900, 260, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        PaintReadingsChart(painter, QRectF(0, 0, 900, 260), summary, texts);
    }
}
BENCHMARK(BM_PaintReadingsChart)->Unit(benchmark::kMillisecond);

void BM_WritePdfReport(benchmark::State& state) {
    ReportContent content;
    content.Device.Model = "KOVAN";
    content.Device.ModelSN = "KV24000123";
    content.Device.Cal = {2026, 3, 9};
    content.Device.CalCycle = 365;
    content.Grid = FullGrid();
    content.Today.tm_year = 126;
    content.Today.tm_mday = 13;
    content.Today.tm_mon = 11;
    const std::string file =
        (std::filesystem::temp_directory_path() / "brev-bench-report.pdf").string();
    const TextTable texts;
    std::string failure;
    for (auto _ : state) {
        if (!WritePdfReport(file, content, texts, failure)) state.SkipWithError(failure.c_str());
    }
    std::error_code ignored;
    state.counters["MiB"] =
        static_cast<double>(std::filesystem::file_size(file, ignored)) / (1024.0 * 1024.0);
    std::filesystem::remove(file, ignored);
}
BENCHMARK(BM_WritePdfReport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
