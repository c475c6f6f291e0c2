// The archive's speed: a 65,535-record download, opening an archive of
// 65,535 records (its pages checked), a folder of 100 files of
// 1,000 records, and an archive of 1,000,000 records over 40 devices read as
// the archive window reads it (first page, a device and date range, a sort),
// directly and through the window itself.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveImport.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveStore.h"
#include "archive/ui/ArchiveForm.h"
#include "archive/ui/ArchiveRecordsModel.h"
#include "results/RecordDecoding.h"
#include "results/ResultsFile.h"
#include "results/ResultsFormat.h"

namespace {

namespace fs = std::filesystem;

// Builds one record line of the form fed to DecodeDownload and ShowRecords below: 19 bytes as
// upper-case hex pairs, each followed by a space, then the free text. Numbers wider than a byte
// are split high byte first, so counter 258 gives "01 02" as the fourth and fifth pairs.
std::string Line(int counter, int reading, int year, int month, int day, int hour, int minute) {
    const uint8_t b[19] = {0x00,
                           0x20,
                           0x84,
                           uint8_t(counter >> 8),
                           uint8_t(counter),
                           0x00,
                           uint8_t(reading >> 8),
                           uint8_t(reading),
                           uint8_t(hour),
                           uint8_t(minute),
                           0,
                           uint8_t(year >> 8),
                           uint8_t(year),
                           uint8_t(month),
                           uint8_t(day),
                           0,
                           0,
                           0x2D,
                           0};
    std::string line;
    char pair[4];
    for (uint8_t x : b) {
        // pair holds three characters and the terminating zero, which is exactly what "%02X "
        // writes for one byte.
        std::snprintf(pair, sizeof pair, "%02X ", x);
        line += pair;
    }
    return line + "driver 4711";
}

// Makes count lines with counters 1..count. seed shifts the dates and which records carry a
// reading, so different seeds give different data. For c = 1 and seed = 1, day index 2 gives 3
// January 2016 at 07:01, and (37 + 1) % 7 = 3 gives reading 0.
std::vector<std::string> Lines(int count, int seed) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (int c = 1; c <= count; ++c) {
        // A day index of 0..3649 maps to years 2016..2025, to months by 28-day blocks and to days
        // 1..28, so every date is valid in every month.
        const int day = (c + seed) % 3650;
        // About one record in seven has a reading, which is then 300..799.
        lines.push_back(Line(c, (c * 37 + seed) % 7 == 0 ? 300 + c % 500 : 0, 2016 + day / 365,
                             1 + (day / 28) % 12, 1 + day % 28, (c * 7) % 24, c % 60));
    }
    return lines;
}

// Decodes the lines as one download of a fixed device with the given serial; the total passed
// equals the number of lines.
ArchiveDownload Download(const std::string& serial, std::vector<std::string> lines) {
    TAlcoholInformation device;
    device.Model = "KOVAN";
    device.ModelSN = serial;
    device.SWVer = "V2.13";
    device.Cal = TDate{2024, 1, 15};
    device.CalCycle = 365;
    const int total = static_cast<int>(lines.size());
    return ArchiveDownload{
        DecodeDownload(device, std::move(lines), true, total, TextTable{}, false),
        ArchiveOrigin{1'700'000'000'000, "bench", "bench"}};
}

// Removes whatever an earlier run left under the name, so the folder is empty when returned.
fs::path FreshFolder(const std::string& name) {
    const fs::path p = fs::temp_directory_path() / ("brev-bench-archive-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Only StoreDownload is timed. The lines are decoded once before the loop, and each round's
// archive is made and removed with the timer paused. Each round uses a new folder name, so all
// 65,535 records are new every time.
void BM_ArchiveDownload65535(benchmark::State& state) {
    const ArchiveDownload download = Download("K65535", Lines(65535, 1));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = FreshFolder("download" + std::to_string(round++));
        ArchiveError error;
        auto archive = Archive::Open(folder / "archive.sqlite", error);
        state.ResumeTiming();
        const ArchiveStoreResult r = StoreDownload(*archive, download);
        if (r.NewRecords != 65535) state.SkipWithError("not all stored");
        state.PauseTiming();
        // The archive is closed before its folder is removed.
        archive.reset();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArchiveDownload65535)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening an archive of a full record memory: a look through a connection that
// cannot write, the check of every page, then the connection that writes.
void BM_ArchiveOpen65535(benchmark::State& state) {
    // The archive is filled once, in its own scope, so it is closed before the timed opens begin.
    const fs::path folder = FreshFolder("open");
    ArchiveError error;
    {
        auto archive = Archive::Open(folder / "archive.sqlite", error);
        if (!archive ||
            StoreDownload(*archive, Download("K65535", Lines(65535, 1))).NewRecords != 65535) {
            state.SkipWithError("archive not made");
            return;
        }
    }
    for (auto _ : state) {
        // Each iteration opens the archive and, when archive leaves scope, closes it again, so
        // both steps are timed.
        auto archive = Archive::Open(folder / "archive.sqlite", error);
        if (!archive) state.SkipWithError("not opened");
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_ArchiveOpen65535)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ImportFolder100x1000(benchmark::State& state) {
    // One hundred results files of 1,000 records are written once. Serials F0..F39 repeat, so the
    // files cover 40 devices, and the seed f * 1000 gives each file its own dates.
    const fs::path files = FreshFolder("files");
    std::tm savedAt{};
    for (int f = 0; f < 100; ++f) {
        TAlcoholInformation info;
        info.Model = "KOVAN";
        info.ModelSN = "F" + std::to_string(f % 40);
        const auto lines =
            ResultsFileLines(ShowRecords(Lines(1000, f * 1000), TextTable{}, false), info, savedAt);
        std::ofstream out(files / ("results-" + std::to_string(f) + ".csv"), std::ios::binary);
        // Binary mode keeps the "\r\n" endings exactly as written, on every platform.
        for (const auto& l : lines) out << l << "\r\n";
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = FreshFolder("import" + std::to_string(round++));
        ArchiveError error;
        auto archive = Archive::Open(folder / "archive.sqlite", error);
        state.ResumeTiming();
        // The whole folder is imported into a fresh archive each round; any refused file marks the
        // run as failed.
        const ArchiveImportSummary s =
            ImportResultsFiles(*archive, {files}, TextTable{}, ArchiveOrigin{1, "bench", "bench"});
        if (s.Files != 100 || s.Refused != 0) state.SkipWithError("files refused");
        state.PauseTiming();
        archive.reset();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    fs::remove_all(files);
}
BENCHMARK(BM_ImportFolder100x1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One archive of 1,000,000 records over 40 devices, made once.
Archive& Million() {
    // Built on the first call only. An archive left in the temporary folder by an earlier run is
    // reused when it holds exactly 1,000,000 records. Otherwise the folder is removed and rebuilt
    // from 40 downloads of 25,000 records each, serials D100..D139 (40 × 25,000 = 1,000,000). The
    // folder is not removed afterwards, so later runs skip the build.
    static std::unique_ptr<Archive> archive = [] {
        const fs::path folder = fs::temp_directory_path() / "brev-bench-archive-million";
        const fs::path file = folder / "archive.sqlite";
        ArchiveError error;
        auto a = Archive::Open(file, error);
        if (a) {
            ArchiveRecordFilter all;
            if (CountArchiveRecords(*a, all, error) != 1'000'000) {
                a.reset();
                fs::remove_all(folder);
                a = Archive::Open(file, error);
                for (int d = 0; d < 40; ++d)
                    StoreDownload(*a,
                                  Download("D" + std::to_string(100 + d), Lines(25000, d * 97)));
                // ANALYZE gathers SQLite's planner statistics, so the timed queries run with the
                // plans they would have on a filled archive.
                QSqlQuery(a->Db()).exec("ANALYZE");
            }
        }
        return a;
    }();
    return *archive;
}

void BM_MillionFirstPage(benchmark::State& state) {
    Archive& a = Million();
    ArchiveError error;
    for (auto _ : state) {
        // The record count and the first 100 rows, with no filter and the default order;
        // DoNotOptimize keeps the count from being discarded.
        const int64_t count = CountArchiveRecords(a, {}, error);
        const auto page = ArchiveRecords(a, {}, {}, 0, 100, error);
        benchmark::DoNotOptimize(count);
        if (page.size() != 100) state.SkipWithError("no page");
    }
}
BENCHMARK(BM_MillionFirstPage)->Unit(benchmark::kMillisecond);

void BM_MillionDeviceAndDateRange(benchmark::State& state) {
    Archive& a = Million();
    ArchiveError error;
    // The device list is read once, outside the timing. Positions 3 and 17 must exist, because
    // at() throws otherwise.
    const auto devices = ArchiveDevices(
        a, std::chrono::year_month_day{std::chrono::year{2025} / 1 / 1}, false, error);
    ArchiveRecordFilter f;
    f.DeviceIds = {devices.at(3).Id, devices.at(17).Id};
    // Dates from Lines fall in 2016..2025, so the first half of 2019 holds records of every
    // device.
    f.From = TDate{2019, 1, 1};
    f.To = TDate{2019, 6, 30};
    for (auto _ : state) {
        const int64_t count = CountArchiveRecords(a, f, error);
        const auto page = ArchiveRecords(a, f, {}, 0, 100, error);
        benchmark::DoNotOptimize(count);
        if (page.empty()) state.SkipWithError("nothing found");
    }
}
BENCHMARK(BM_MillionDeviceAndDateRange)->Unit(benchmark::kMillisecond);

void BM_MillionSortByReading(benchmark::State& state) {
    Archive& a = Million();
    ArchiveError error;
    for (auto _ : state) {
        const auto page =
            ArchiveRecords(a, {}, {ArchiveRecordColumn::Reading, true}, 0, 100, error);
        if (page.size() != 100) state.SkipWithError("no page");
    }
}
BENCHMARK(BM_MillionSortByReading)->Unit(benchmark::kMillisecond);

void BM_MillionDeviceList(benchmark::State& state) {
    Archive& a = Million();
    ArchiveError error;
    for (auto _ : state) {
        const auto devices = ArchiveDevices(
            a, std::chrono::year_month_day{std::chrono::year{2025} / 1 / 1}, false, error);
        // All 40 serials stored by Million() must be listed.
        if (devices.size() != 40) state.SkipWithError("devices missing");
    }
}
BENCHMARK(BM_MillionDeviceList)->Unit(benchmark::kMillisecond);

// The archive window over the million records as the user meets it: opened
// and shown with its first page, then two devices and half a year chosen,
// then sorted by the reading. The process's peak memory is reported.
std::unique_ptr<TArchiveForm> OpenWindow() {
    Million();  // made before the timing
    const fs::path file =
        fs::temp_directory_path() / "brev-bench-archive-million" / "archive.sqlite";
    ArchiveError error;
    // A second connection to the same file is opened and moved into the window, which then owns
    // it.
    auto archive = Archive::Open(file, error);
    // Static, so the text table lives as long as the program and outlasts every window made here.
    static const TextTable texts;
    auto w = std::make_unique<TArchiveForm>(
        texts, std::move(archive), std::chrono::year_month_day{std::chrono::year{2025} / 1 / 1});
    w->resize(1200, 800);
    w->show();
    // Runs the events queued by show() before the window is returned.
    QApplication::processEvents();
    return w;
}

// ru_maxrss is the largest resident size the process has had, in kilobytes on Linux. The figure
// therefore covers every benchmark that ran before this one, and it never goes down.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_MillionWindowFirstPage(benchmark::State& state) {
    // The archive is built here, outside the loop, so the first timed window does not pay for it.
    Million();
    for (auto _ : state) {
        auto w = OpenWindow();
        if (w->RecordsModel()->rowCount() == 0) state.SkipWithError("no first page");
        state.PauseTiming();
        // The window is destroyed with the timer paused.
        w.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_MillionWindowFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MillionWindowDeviceAndDateRange(benchmark::State& state) {
    auto w = OpenWindow();
    auto* devices = w->DeviceView();
    auto* toCheck = w->findChild<QCheckBox*>("toCheck");
    // Two devices and the start of the range chosen; the end of the range,
    // checked last, is what the timing measures: one change of the filter.
    for (int row : {3, 17})
        devices->selectionModel()->select(w->DeviceModel()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The device rows 3 and 17 and both dates are set once, before the loop, as in
    // BM_MillionDeviceAndDateRange.
    w->findChild<QDateEdit*>("fromDate")->setDate(QDate(2019, 1, 1));
    w->findChild<QDateEdit*>("toDate")->setDate(QDate(2019, 6, 30));
    w->findChild<QCheckBox*>("fromCheck")->setChecked(true);
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        // The box is unchecked without timing, so each timed check changes the filter from
        // open-ended back to the half year.
        toCheck->setChecked(false);
        QApplication::processEvents();
        state.ResumeTiming();
        toCheck->setChecked(true);
        // The work queued by the check runs here, inside the timing.
        QApplication::processEvents();
        if (w->RecordsModel()->rowCount() == 0) state.SkipWithError("nothing found");
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_MillionWindowDeviceAndDateRange)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MillionWindowSortByReading(benchmark::State& state) {
    auto w = OpenWindow();
    QHeaderView* header = w->RecordsView()->horizontalHeader();
    bool descending = false;
    for (auto _ : state) {
        // The order alternates on each iteration, so every call asks for an order other than the
        // one already shown.
        descending = !descending;
        header->setSortIndicator(kRecordShownResult,
                                 descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QApplication::processEvents();
        if (w->RecordsModel()->rowCount() == 0) state.SkipWithError("no page");
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_MillionWindowSortByReading)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    // Off-screen rendering lets the windows be created without a display; a platform already
    // chosen in the environment is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication is made first because the window benchmarks create widgets, and it takes the Qt
    // options out of argv before the benchmark library reads it.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
