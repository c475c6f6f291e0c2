// A whole record download from a virtual breathalyser: request, device
// information, record memory, then one packet per acknowledgement.
//
// In-process (SimComm): unpaced it measures the program's own speed (records
// per second); paced at 115200 baud it compares the download's duration with
// the wire time of the bytes exchanged.
//
// Over a real pseudo-terminal (Pty): the program's own serial component
// (QtComm, its I/O thread, the receive ring, the dispatcher thread) against the
// device on the terminal's other side, both directions paced at 115200 baud.
// This is what the user waits for. Reported, as the median (and minimum) of 5
// repetitions:
//   time_over_wire   the download's duration over the wire time of every byte
//                    that crossed the line (goal: at most 1.02);
//   serial_cpu_us    processor time of the serial component's I/O thread per
//                    record (it watches the port for a record's last byte);
//   turn_*_us        minimum, median and maximum time from the last byte of a
//                    record packet to the first byte of its acknowledgement, on
//                    the device's side of the terminal (a record and its answer
//                    are about 37 bytes, 3.2 ms on the wire; 1.02 leaves 64 us).
// BM_PtyEchoFloor gives the terminal's own round trip with a bare echo on the
// program's side (trip_*_us): what any program's turnaround includes.
//
// The 65,535-record paced downloads (about four minutes each) run only when
// asked for: BREV_BENCH_FULL_DOWNLOAD=1 in the environment, or --full-download.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchPorts.h"
#include "core/SharedState.h"
#include "core/Ui.h"
#include "link/Download.h"
#include "link/RS232Thread.h"
#include "link/ReceiveRing.h"
#include "sim/SimComm.h"
#include "sim/SimRecords.h"

#ifdef __linux__
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "PtyDevice.h"
#include "platform/QtComm.h"
#endif

namespace {

// Swallows every effect; signals when the results window would be shown.
class QuietUi : public NullUi {
  public:
    void SetResultsGrid(ResultsGrid grid) override { rows = grid.RowCount(); }
    void ShowResultsWindow() override {
        {
            std::lock_guard l(m);
            shown = true;
        }
        cv.notify_all();
    }

    bool WaitShown(std::chrono::seconds limit) {
        std::unique_lock l(m);
        const bool ok = cv.wait_for(l, limit, [&] { return shown; });
        shown = false;
        return ok;
    }

    int rows = 0;

  private:
    std::mutex m;
    std::condition_variable cv;
    bool shown = false;
};

void Download(benchmark::State& state, bool paced) {
    const auto records = static_cast<size_t>(state.range(0));
    QuietUi ui;
    SimComm comm;
    SimDeviceConfig config;
    config.Records = GenerateRecords(7, records);
    VirtualBreathalyser& device = comm.AddDevice("SIM", config);
    device.SetRecording(false);
    comm.SetPaced(paced);
    SharedState s(ui, comm);
    comm.SetReceiveHandler([&s](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
    if (!comm.OpenCommon("SIM", 115200)) {
        state.SkipWithError("the virtual port did not open");
        return;
    }
    s.Connected.store(1);
    RS232Thread dispatcher(s);

    double seconds = 0;
    double wireSeconds = 0;
    for (auto _ : state) {
        comm.ResetCounters();
        const auto start = std::chrono::steady_clock::now();
        StartDownload(s);
        if (!ui.WaitShown(std::chrono::seconds(3600))) {
            state.SkipWithError("the download did not finish");
            return;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        comm.WaitUntilIdle(std::chrono::milliseconds(1000));
        seconds += std::chrono::duration<double>(elapsed).count();
        wireSeconds += std::chrono::duration<double>(comm.CountedWireTime()).count();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        if (ui.rows != static_cast<int>(records) + 1) {
            state.SkipWithError("the grid does not hold every record");
            return;
        }
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(records) * state.iterations() / seconds);
    state.counters["wire_s"] = wireSeconds / state.iterations();
    state.counters["time_over_wire"] = seconds / wireSeconds;
    comm.StopComm();
}

#ifdef __linux__
// Processor time so far of this process's thread named name, in seconds (0
// when there is none), from the scheduler's own account of it.
double ThreadCpuSeconds(const std::string& name) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name) continue;
        std::ifstream schedstat(task.path() / "schedstat");
        double ns = 0;
        schedstat >> ns;
        return ns / 1e9;
    }
    return 0;
}

// The same download over a pseudo-terminal, through QtComm.
void PtyDownload(benchmark::State& state) {
    const auto records = static_cast<size_t>(state.range(0));
    SimDeviceConfig config;
    config.Records = GenerateRecords(7, records);
    VirtualBreathalyser device(config);
    device.SetRecording(false);
    PtyDevice line(device);
    if (line.Port().empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    QuietUi ui;
    QtComm comm;
    SharedState s(ui, comm);
    comm.SetReceiveHandler([&s](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
    if (!comm.OpenCommon(line.Port(), 115200)) {
        state.SkipWithError("the pseudo-terminal did not open");
        return;
    }
    s.Connected.store(1);
    auto dispatcher = std::make_unique<RS232Thread>(s);

    double seconds = 0;
    double wireSeconds = 0;
    double serialCpu = 0;
    std::vector<double> turnarounds;
    for (auto _ : state) {
        line.ResetCounters();
        const double cpuBefore = ThreadCpuSeconds("serial-io");
        const auto start = std::chrono::steady_clock::now();
        StartDownload(s);
        if (!ui.WaitShown(std::chrono::seconds(3600))) {
            state.SkipWithError("the download did not finish");
            break;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        serialCpu += ThreadCpuSeconds("serial-io") - cpuBefore;
        // The last acknowledgement has reached the device side (its wire time).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seconds += std::chrono::duration<double>(elapsed).count();
        wireSeconds += std::chrono::duration<double>(line.CountedWireTime()).count();
        const auto t = line.Turnarounds();
        turnarounds.insert(turnarounds.end(), t.begin(), t.end());
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        if (ui.rows != static_cast<int>(records) + 1) {
            state.SkipWithError("the grid does not hold every record");
            break;
        }
    }
    if (seconds > 0) {
        state.counters["time_over_wire"] = seconds / wireSeconds;
        state.counters["wire_s"] = wireSeconds / static_cast<double>(state.iterations());
        state.counters["serial_cpu_us"] =
            serialCpu * 1e6 / (static_cast<double>(records) * state.iterations());
        const Spread turn = SpreadOf(turnarounds);
        state.counters["turn_min_us"] = turn.Min;
        state.counters["turn_median_us"] = turn.Median;
        state.counters["turn_max_us"] = turn.Max;
    }
    dispatcher.reset();
    comm.StopComm();
}

// The floor under every turnaround above: one byte written on the terminal's
// master side and echoed at once by a bare thread on its slave side (poll,
// read, write), 3 ms apart as records are. The kernel hands pseudo-terminal
// bytes on through a worker thread in each direction; none of this is the
// program's time.
void PtyEchoFloor(benchmark::State& state) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    std::thread echo([slave] {
        uint8_t b[64];
        for (;;) {
            pollfd p{slave, POLLIN, 0};
            if (poll(&p, 1, -1) <= 0) return;
            const ssize_t n = read(slave, b, sizeof b);
            if (n <= 0 || b[n - 1] == 0xFF) return;
            if (write(slave, b, static_cast<size_t>(n)) != n) return;
        }
    });
    std::vector<double> trips;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            uint8_t c = 1;
            const auto start = std::chrono::steady_clock::now();
            pollfd p{master, POLLIN, 0};
            if (write(master, &c, 1) != 1 || poll(&p, 1, 1000) <= 0 || read(master, &c, 1) != 1) {
                state.SkipWithError("the echo did not come back");
                break;
            }
            trips.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    // The echo ends at the quit byte, or when the master side closes under it.
    const uint8_t quit = 0xFF;
    if (write(master, &quit, 1) != 1) close(std::exchange(master, -1));
    echo.join();
    if (master >= 0) close(master);
    close(slave);
    const Spread trip = SpreadOf(trips);
    state.counters["trip_min_us"] = trip.Min;
    state.counters["trip_median_us"] = trip.Median;
    state.counters["trip_max_us"] = trip.Max;
}
#endif

void BM_DownloadUnpaced(benchmark::State& state) {
    Download(state, false);
}
void BM_DownloadPaced(benchmark::State& state) {
    Download(state, true);
}

double MinOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void Register(bool full) {
    benchmark::RegisterBenchmark("BM_DownloadUnpaced", BM_DownloadUnpaced)
        ->Arg(1000)
        ->Arg(65535)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DownloadPaced", BM_DownloadPaced)
        ->Arg(1000)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (full) {
        benchmark::RegisterBenchmark("BM_DownloadPaced", BM_DownloadPaced)
            ->Arg(65535)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
#ifdef __linux__
    benchmark::RegisterBenchmark("BM_DownloadPty", PtyDownload)
        ->Arg(1000)
        ->Iterations(1)
        ->Repetitions(5)
        ->ComputeStatistics("min", MinOf)
        ->ReportAggregatesOnly(false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PtyEchoFloor", PtyEchoFloor)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    if (full) {
        benchmark::RegisterBenchmark("BM_DownloadPty", PtyDownload)
            ->Arg(65535)
            ->Iterations(1)
            ->Repetitions(5)
            ->ComputeStatistics("min", MinOf)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // The serial component's I/O thread runs Qt's event loop.
    QCoreApplication app(argc, argv);
    const char* env = std::getenv("BREV_BENCH_FULL_DOWNLOAD");
    bool full = env != nullptr && std::strcmp(env, "0") != 0 && *env != '\0';
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full-download") == 0)
            full = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Register(full);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
