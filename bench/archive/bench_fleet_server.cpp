// The archive server at fleet scale: a private PostgreSQL server the benchmark
// starts, filled in the program's own layout with generated records (10,000
// devices, five years, 3 % alcohol, rare free text), and the program's own
// sending and reading timed there.
//
//     BREV_FLEET_RECORDS=10000000 bench_fleet_server   (default 1,000,000)
//
// The fill runs once before the measures (and is timed too, for the note).

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "archive/Archive.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveSend.h"
#include "archive/ArchiveServerSchema.h"
#include "archive/ArchiveStore.h"
#include "results/RecordDecoding.h"
#include "support/PostgresServer.h"
#include "support/ScopedEnvironment.h"

namespace {

// The fill's SQL also writes 10000 and 1000 literally in its own text, so a change here must be
// made there too.
constexpr int kDevices = 10000;

// The number of records to fill. atoll gives 0 for text that is not a number, which leaves the
// records table empty and makes perDevice 1.
long long FleetRecords() {
    const char* v = std::getenv("BREV_FLEET_RECORDS");
    return v ? std::atoll(v) : 1'000'000;
}

// A record packet line of a device's record memory.
std::string RecordLine(int counter, int reading, int year, int month, int day, int hour,
                       const std::string& text) {
    // Same layout as the other benchmarks' record lines, with the minute taken from the counter.
    // snprintf cuts the line at 159 characters when the text is long.
    char line[160];
    std::snprintf(line, sizeof line,
                  "00 20 84 %02X %02X 00 %02X %02X %02X %02X 00 %02X %02X %02X %02X 00 7B 2D 03 %s",
                  counter >> 8, counter & 0xFF, reading >> 8, reading & 0xFF, hour, counter % 60,
                  year >> 8, year & 0xFF, month, day, text.c_str());
    return line;
}

// One record an hour: 24 a day, 28 days a month and 12 months (672 and 8,064 records). Years
// alternate between 2025 and 2026, because i / 8064 % 2 groups as (i / 8064) % 2. About 3 % of
// records, chosen by i * 7919 + seed, have a reading of 100..4,099, and every 97th record carries
// a free text.
std::vector<std::string> MemoryOf(int records, int seed) {
    std::vector<std::string> lines;
    lines.reserve(records);
    for (int i = 0; i < records; ++i) {
        const int reading = (i * 7919 + seed) % 100 < 3 ? 100 + (i * 37) % 4000 : 0;
        lines.push_back(RecordLine(i + 1, reading, 2025 + i / 8064 % 2, 1 + (i / 672) % 12,
                                   1 + (i / 24) % 28, i % 24,
                                   i % 97 == 0 ? "driver M. Weber" : ""));
    }
    return lines;
}

// The server, its password file and the filled database, made once.
struct Fleet {
    PostgresServer Server;
    std::string PassFile;
    std::unique_ptr<ScopedEnvironment> PgPass;
    ArchiveServerAddress Address;
    std::string Problem;
    double FillSeconds = 0;

    // A failing start, restart or layout sets Problem and returns, and the benchmarks check
    // Problem before using the fleet.
    Fleet() {
        if (!Server.Start()) {
            Problem = "no PostgreSQL server: " + Server.Error();
            return;
        }
        // A hundred PCs at once need more connections than the default.
        if (!Server.Sql("ALTER SYSTEM SET max_connections = 300;") || !Server.Stop() ||
            !Server.Start()) {
            Problem = "the server was not restarted: " + Server.Error();
            return;
        }
        PassFile = Server.Folder() + "/bench.pgpass";
        {
            std::ofstream out(PassFile);
            out << "127.0.0.1:" << Server.Port() << ":*:" << Server.User() << ":";
            // Colons and backslashes in the password are escaped as the pgpass format requires;
            // the file is then made owner-only, without which libpq ignores it.
            for (char c : Server.Password()) out << (c == ':' || c == '\\' ? "\\" : "") << c;
            out << "\n";
        }
        ::chmod(PassFile.c_str(), 0600);
        PgPass = std::make_unique<ScopedEnvironment>("PGPASSFILE", PassFile.c_str());
        // The address carries no password; libpq takes it from the file named by PGPASSFILE above.
        Address = ReadArchiveServerAddress("postgresql://" + Server.User() + "@127.0.0.1:" +
                                           std::to_string(Server.Port()) + "/" + Server.Database())
                      .Address;
        // The layout as the program makes it.
        {
            const QString name = "bench-layout";
            ServerProblem p = OpenArchiveServer(Address, name);
            // The layout is made only if the connection opened, and p carries the problem of
            // either step.
            if (!p) {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                std::string id;
                p = PrepareServer(db, &id);
                // db is local to this block, so no handle to the connection remains when
                // removeDatabase is called.
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            if (p) {
                Problem = "layout: " + p.Detail;
                return;
            }
        }
        // Only the fill is timed for the note, not the server start or the layout.
        const auto start = std::chrono::steady_clock::now();
        if (!Fill()) return;
        FillSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cerr << "filled " << FleetRecords() << " records in " << FillSeconds << " s\n";
    }

    // Runs on the filled database rather than the server's default one, and keeps the server's
    // error as Problem.
    bool Sql(const std::string& sql) {
        if (Server.Sql(sql, nullptr, Server.Database())) return true;
        Problem = Server.Error();
        return false;
    }

    // Generated downloads of 10,000 devices over five years, as the program
    // stores them: devices, one download a device per twelve, records
    // partitioned by month, the device summary.
    bool Fill() {
        // perDevice is the number of records each device gets, at least 1; the default of
        // 1,000,000 gives 100.
        const long long n = FleetRecords();
        const long long perDevice = std::max(1LL, n / kDevices);
        const std::string P = std::to_string(perDevice);
        // Months of 2020..2026 are passed as year << 8 | month, so May 2023 is 2023 × 256 + 5 =
        // 517,893.
        for (int year = 2020; year <= 2026; ++year)
            if (!Sql("SELECT fleet_add_months(ARRAY(SELECT (" + std::to_string(year) +
                     " << 8) | m FROM generate_series(1, 12) m));"))
                return false;
        // The steps run in order, and && stops at the first failure. First come devices
        // F000001..F010000, then twelve downloads per device with explicit ids (device − 1) × 12 +
        // 1..12, 120,000 in all. setval then moves the id sequence past those explicit ids, so
        // rows added later do not collide.
        return Sql("INSERT INTO devices (serial, model, sensor_serial, sw_version, hw_version,"
                   " cal_year, cal_month, cal_day, cal_cycle, values_at)"
                   " SELECT convert_to('F' || lpad(d::text, 6, '0'), 'UTF8'), 'KOVAN', 'S', "
                   "'V2.13',"
                   " 'H1', 2024, 1 + d % 12, 1 + d % 28, 365, 1700000000000"
                   " FROM generate_series(1, " +
                   std::to_string(kDevices) + ") d;") &&
               Sql("INSERT INTO sources (device_id, id, kind, archived_at, received_at, pc_name, "
                   "site,"
                   " user_account, complete, record_count, device_total, new_records, duplicates,"
                   " content_sha256, model, serial, sensor_serial, sw_version, hw_version,"
                   " cal_year, cal_month, cal_day, cal_cycle)"
                   " SELECT d.id, (d.id - 1) * 12 + k + 1, 1, 1577836800000 + k * 13148000000, "
                   "1577836800000 + k *"
                   " 13148000000, 'PC-' || (d.id % 40), 'depot ' || (d.id % 12), 'tester', 1, " +
                   P + ", " + P + ", " + P +
                   " / 12, 0, md5(d.id || '/' || k), d.model, d.serial, d.sensor_serial,"
                   " d.sw_version, d.hw_version, d.cal_year, d.cal_month, d.cal_day, d.cal_cycle"
                   " FROM devices d, generate_series(0, 11) k;") &&
               Sql("SELECT setval(pg_get_serial_sequence('sources', 'id'), max(id)) FROM"
                   " sources;") &&
               Records(n, P) && Summary() &&
               Sql("VACUUM ANALYZE devices, sources, device_summary;") && Vacuum();
    }

    // The records in statements of a bounded size (each statement of the
    // server's tool has a time limit).
    static constexpr long long kChunk = 500'000;
    // Record g goes to device 1 + g % 10000 with counter c = 1 + g / 10000, so all devices'
    // counters climb together. Its source is (dev − 1) × 12 + 1 + (c − 1) × 12 / P, which spreads
    // a device's counters over its twelve downloads. With P = 100, g = 123,456 gives device 3,457,
    // counter 13 and source 41,474. Counters map to months 0..59 of 2020..2024, and taken packs
    // year, month, day, hour and minute into one bigint.
    bool Records(long long n, const std::string& P) {
        // Each chunk covers g = from..min(n, from + kChunk) − 1, so the last chunk stops at n − 1.
        for (long long from = 0; from < n; from += kChunk) {
            // Record g: device 1 + g % 10000, counter 1 + g / 10000, its date
            // spread over 2020-2024 by its counter.
            if (!Sql("INSERT INTO records (device_id, taken, counter, source_id, source_row,"
                     " rec_year, rec_month, rec_day, rec_hour, rec_minute, rec_second, mode_byte,"
                     " reading, second_reading, temperature, slope, test_mode, unit, alcohol,"
                     " free_text, search_text, shown_mode, shown_result, shown_date, shown_time)"
                     " SELECT dev, (y::bigint << 40) | (mo::bigint << 32) | (dy::bigint << 24) |"
                     " (h << 16) | (mi << 8), c, (dev - 1) * 12 + 1 + (c - 1) * 12 / " +
                     P +
                     ", c, y, mo, dy, h, mi, 0, 0, reading, 0, 20, 0, 0, 0, (reading > 0)::int,"
                     " CASE WHEN g % 97 = 0 THEN convert_to('driver ' || (g % 5000), 'UTF8') END,"
                     " CASE WHEN g % 97 = 0 THEN 'driver ' || (g % 5000) END,"
                     " 'Quick'::bytea, CASE WHEN reading > 0 THEN 'Alcohol'::bytea ELSE "
                     "'0.000'::bytea END, ''::bytea, ''::bytea"
                     " FROM (SELECT g, 1 + g % 10000 AS dev, 1 + g / 10000 AS c,"
                     " 2020 + ((g / 10000) * 60 / " +
                     P + ") / 12 AS y, 1 + ((g / 10000) * 60 / " + P +
                     ") % 12 AS mo, 1 + g % 28 AS dy, g % 24 AS h, g % 60 AS mi,"
                     " CASE WHEN (g * 7919) % 100 < 3 THEN 100 + g % 4000 ELSE 0 END AS reading"
                     " FROM generate_series(CAST(" +
                     std::to_string(from) + " AS BIGINT), " +
                     std::to_string(std::min(n, from + kChunk) - 1) + ") g) x;"))
                return false;
        }
        return true;
    }

    // Per-device counts and first and last taken are written 1,000 devices per statement, which
    // keeps each statement bounded.
    bool Summary() {
        for (int first = 1; first <= kDevices; first += 1000)
            if (!Sql("INSERT INTO device_summary (device_id, records, first_taken, last_taken,"
                     " last_download_at) SELECT r.device_id, count(*), min(taken), max(taken),"
                     " (SELECT max(archived_at) FROM sources s WHERE s.device_id = r.device_id)"
                     " FROM records r WHERE r.device_id BETWEEN " +
                     std::to_string(first) + " AND " + std::to_string(first + 999) +
                     " GROUP BY r.device_id;"))
                return false;
        return true;
    }

    // Each month's partition on its own.
    bool Vacuum() {
        std::string months;
        // The partitions are the child tables of records in pg_inherits, returned as one
        // space-separated string.
        if (!Server.Sql("SELECT string_agg(c.relname, ' ') FROM pg_inherits i JOIN pg_class c ON"
                        " c.oid = i.inhrelid WHERE i.inhparent = 'records'::regclass;",
                        &months, Server.Database()))
            return false;
        std::istringstream names(months);
        for (std::string month; names >> month;)
            if (!Sql("VACUUM ANALYZE " + month + ";")) return false;
        // ANALYZE on the parent gathers the statistics of records as a whole.
        return Sql("ANALYZE records;");
    }
};

// Built once, by the first benchmark that asks, so the server start and the fill happen before
// that benchmark's timed loop. The server lives until the program ends.
Fleet& TheFleet() {
    static Fleet fleet;
    return fleet;
}

// A local archive holding one download of a device the server does not hold.
std::unique_ptr<Archive> LocalWith(const std::filesystem::path& file, const std::string& serial,
                                   int records, int seed) {
    // Returns nullptr when the file cannot be opened or storing fails. The serial must differ from
    // the fleet's F-serials for the device to be new to the server.
    ArchiveError error;
    auto local = Archive::Open(file, error);
    if (!local) return nullptr;
    TAlcoholInformation device;
    device.Model = "KOVAN";
    device.ModelSN = serial;
    const ArchiveDownload download{
        DecodeDownload(device, MemoryOf(records, seed), true, records, TextTable{}, false),
        CurrentOrigin()};
    if (StoreDownload(*local, download).Error.Failed()) return nullptr;
    return local;
}

// The fleet as the window and the command line read it: an archive over the
// server, opened once.
Archive* Reader() {
    // Opened once. When the fleet has a Problem, no connection is tried and nullptr is kept, so
    // every benchmark that uses Reader() then skips.
    static std::unique_ptr<Archive> reader = [] {
        std::string problem;
        Fleet& fleet = TheFleet();
        auto opened =
            fleet.Problem.empty()
                ? OpenServerArchive("postgresql://" + fleet.Server.User() +
                                        "@127.0.0.1:" + std::to_string(fleet.Server.Port()) + "/" +
                                        fleet.Server.Database(),
                                    TextTable{}, problem)
                : nullptr;
        if (!opened) std::cerr << "fleet not opened: " << fleet.Problem << problem << "\n";
        return opened;
    }();
    return reader.get();
}

int64_t DeviceId(Archive& server, const std::string& serial) {
    QSqlQuery q(server.Db());
    q.prepare("SELECT id FROM devices WHERE serial = ?");
    // The serial is bound as bytes because the fill stores serials as bytea through convert_to;
    // the result is −1 when no device has it.
    q.addBindValue(QByteArray::fromStdString(serial));
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

long ResidentKiB() {
    // VmRSS in /proc/self/status is the current resident size in kB. atol skips the spaces after
    // the label and stops at " kB", and the result is −1 when the line is missing.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A page of records as the fleet view asks for it, with a filter.
void TimePage(benchmark::State& state, const ArchiveRecordFilter& filter,
              ArchiveRecordOrder order = {ArchiveRecordColumn::Taken, true}) {
    Archive* server = Reader();
    if (!server) {
        state.SkipWithError("no fleet");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        ArchiveError error;
        // With no cursor (nullptr), the call reads the first page of 200 rows in the given order.
        const auto page = ArchiveRecordsAfter(*server, filter, order, nullptr, 200, error);
        if (error.Failed()) {
            state.SkipWithError(error.Detail.c_str());
            return;
        }
        rows = page.size();
    }
    // rows is the size of the page read in the last iteration.
    state.counters["rows"] = double(rows);
    state.counters["rss_MiB"] = double(ResidentKiB()) / 1024;
}

ArchiveRecordFilter OneDevice() {
    ArchiveRecordFilter f;
    // F004711 is the serial the fill made from generate_series value 4,711. Without a reader the
    // filter stays empty and matches every device.
    if (Archive* server = Reader()) f.DeviceIds = {DeviceId(*server, "F004711")};
    return f;
}

ArchiveRecordFilter Month(int year, int month) {
    ArchiveRecordFilter f;
    f.From = TDate{year, uint8_t(month), 1};
    // The 28th is the last day the generated records use (1 + g % 28), so this range covers all of
    // the month's records.
    f.To = TDate{year, uint8_t(month), 28};
    return f;
}

void FleetViewFirstPage(benchmark::State& state) {
    TimePage(state, {});
}
BENCHMARK(FleetViewFirstPage)->Unit(benchmark::kMillisecond);

void OneDevicesRecords(benchmark::State& state) {
    TimePage(state, OneDevice());
}
BENCHMARK(OneDevicesRecords)->Unit(benchmark::kMillisecond);

void OneDeviceInADateRange(benchmark::State& state) {
    ArchiveRecordFilter f = OneDevice();
    f.From = TDate{2022, 1, 1};
    f.To = TDate{2022, 12, 31};
    TimePage(state, f);
}
BENCHMARK(OneDeviceInADateRange)->Unit(benchmark::kMillisecond);

void AlcoholInOneMonth(benchmark::State& state) {
    ArchiveRecordFilter f = Month(2023, 5);
    // About 3 % of records carry alcohol, so this is a sparse filter within one month.
    f.Results = {TestResult::Alcohol};
    TimePage(state, f);
}
BENCHMARK(AlcoholInOneMonth)->Unit(benchmark::kMillisecond);

void FreeTextSearch(benchmark::State& state) {
    ArchiveRecordFilter f;
    // Matched against the fill's texts, which are 'driver ' followed by g % 5000 on every 97th
    // record.
    f.Text = "driver 1234";
    TimePage(state, f);
}
BENCHMARK(FreeTextSearch)->Unit(benchmark::kMillisecond);

void DeviceList(benchmark::State& state) {
    Archive* server = Reader();
    if (!server) {
        state.SkipWithError("no fleet");
        return;
    }
    size_t devices = 0;
    for (auto _ : state) {
        ArchiveError error;
        // Each iteration reads the whole device list as of 1 January 2025, and devices keeps the
        // size from the last iteration.
        devices =
            ArchiveDevices(*server, std::chrono::year_month_day{std::chrono::year(2025) / 1 / 1},
                           false, error)
                .size();
        if (error.Failed()) {
            state.SkipWithError(error.Detail.c_str());
            return;
        }
    }
    state.counters["devices"] = double(devices);
}
BENCHMARK(DeviceList)->Unit(benchmark::kMillisecond);

// The count line: for any filter, from the summary or the planner's estimate.
void CountShownForAFilter(benchmark::State& state) {
    Archive* server = Reader();
    if (!server) {
        state.SkipWithError("no fleet");
        return;
    }
    ArchiveRecordFilter f = Month(2023, 5);
    f.Results = {TestResult::Alcohol};
    // Arg 0 keeps alcohol in May 2023, Arg 1 clears every condition, and Arg 2 narrows the filter
    // to one device.
    if (state.range(0) == 1) f = {};
    if (state.range(0) == 2) f = OneDevice();
    int64_t shown = 0;
    for (auto _ : state) {
        ArchiveError error;
        shown = TallyArchiveRecords(*server, f, error).Records;
        if (error.Failed()) {
            state.SkipWithError(error.Detail.c_str());
            return;
        }
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(CountShownForAFilter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The export of one month, page by page.
void ExportOneMonth(benchmark::State& state) {
    Archive* server = Reader();
    if (!server) {
        state.SkipWithError("no fleet");
        return;
    }
    int64_t records = 0, pages = 0;
    for (auto _ : state) {
        records = pages = 0;
        ArchiveError error;
        // Reads pages of 1,000 records; the callback counts them and returns true for every page.
        ForEachArchiveRecordPage(
            *server, Month(2023, 5), 1000,
            [&](std::vector<ArchiveRecordRow>&& page) {
                records += int64_t(page.size());
                ++pages;
                return true;
            },
            error);
        if (error.Failed()) {
            state.SkipWithError(error.Detail.c_str());
            return;
        }
    }
    state.counters["records"] = double(records);
    state.counters["pages"] = double(pages);
    // kIsRate divides the record count by the measured time, giving records per second.
    state.counters["records_per_s"] =
        benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}
BENCHMARK(ExportOneMonth)->Unit(benchmark::kMillisecond)->Iterations(2);

void SyncFullDownload(benchmark::State& state) {
    Fleet& fleet = TheFleet();
    if (!fleet.Problem.empty()) {
        state.SkipWithError(fleet.Problem.c_str());
        return;
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new file and a new serial for each run, with the run number as seed, so the server
        // receives all 65,535 records every time; making them is not timed.
        const std::filesystem::path file = std::filesystem::path(fleet.Server.Folder()) /
                                           ("full" + std::to_string(run) + ".sqlite");
        auto local = LocalWith(file, "FULL" + std::to_string(run), 65535, run);
        ++run;
        state.ResumeTiming();
        // Unlike SendFullDownload, the server here already holds the whole fleet's records.
        const SendReport report = SendUnsent(*local, fleet.Address, "bench");
        if (report.Problem || report.Records != 65535) {
            state.SkipWithError(("send failed: " + report.Problem.Detail).c_str());
            break;
        }
    }
    state.counters["server_records"] = double(FleetRecords());
}
BENCHMARK(SyncFullDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

// A hundred PCs sending at once, each a download of its own device and one
// of a device they share (the same content: the server must hold it once).
void HundredSendersAtOnce(benchmark::State& state) {
    Fleet& fleet = TheFleet();
    if (!fleet.Problem.empty()) {
        state.SkipWithError(fleet.Problem.c_str());
        return;
    }
    constexpr int kSenders = 100;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < kSenders; ++i) {
            const std::filesystem::path file =
                std::filesystem::path(fleet.Server.Folder()) /
                ("pc" + std::to_string(run) + "-" + std::to_string(i) + ".sqlite");
            // Each PC's own device, serial PC<run>-<i>, gets 500 records seeded by i. Every PC
            // also stores the same 300-record download of SHARED<run>, with the same lines and the
            // same origin, so all hundred copies have identical content.
            auto local =
                LocalWith(file, "PC" + std::to_string(run) + "-" + std::to_string(i), 500, i);
            if (!local) {
                state.SkipWithError("a local archive was not made");
                return;
            }
            TAlcoholInformation shared;
            shared.Model = "KOVAN";
            shared.ModelSN = "SHARED" + std::to_string(run);
            StoreDownload(*local, ArchiveDownload{DecodeDownload(shared, MemoryOf(300, 1), true,
                                                                 300, TextTable{}, false),
                                                  ArchiveOrigin{1'700'000'000'000, "PC", "x"}});
            files.push_back(file);
        }
        std::atomic<int> failed{0}, sharedStored{0};
        std::mutex firstLock;
        std::string first;
        state.ResumeTiming();
        std::vector<std::thread> senders;
        for (int i = 0; i < kSenders; ++i)
            senders.emplace_back([&, i] {
                ArchiveError error;
                // Each thread opens its own connection to its file; the archives made above were
                // closed when local left scope.
                auto local = Archive::Open(files[size_t(i)], error);
                const SendReport report = SendUnsent(*local, fleet.Address, "bench");
                if (report.Problem || report.Unsent != 0) {
                    ++failed;
                    std::lock_guard lock(firstLock);
                    // Only the first failure's text is kept, cut to 400 characters, under the
                    // lock.
                    if (first.empty()) first = report.Problem.Detail.substr(0, 400);
                }
                // Every local archive holds two downloads. Summed over all senders, Downloads − 1
                // must come to 1 for the shared download to have been stored once.
                sharedStored += report.Downloads - 1;
            });
        for (auto& t : senders) t.join();
        ++run;
        if (failed > 0) {
            state.SkipWithError((std::to_string(failed) + " senders failed: " + first).c_str());
            break;
        }
        if (sharedStored != 1) {
            state.SkipWithError("the shared download was not stored once");
            break;
        }
    }
}
// The work runs on other threads, so wall-clock time is reported rather than the main thread's
// processor time. A single iteration is run, and each run adds a hundred new devices and one
// shared download.
BENCHMARK(HundredSendersAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Made before any benchmark runs, for the Qt SQL connections that the archives and the server
    // use.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
