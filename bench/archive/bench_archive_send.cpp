// Sending a download of a full record memory (65,535 records) from the local
// archive to a PostgreSQL server on the same machine (a private server the
// benchmark starts, as the tests do). Each run sends to a fresh database.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <cstdio>
#include <fstream>

#include "archive/Archive.h"
#include "archive/ArchiveSend.h"
#include "archive/ArchiveStore.h"
#include "results/RecordDecoding.h"
#include "support/PostgresServer.h"
#include "support/ScopedEnvironment.h"

namespace {

constexpr int kRecords = 65535;

// Builds a full record memory of 65,535 lines with counters 1..65,535. Eight records share a day,
// 28 days make a month and 12 months a year (224 and 2,688 records), so the years run from 2020 to
// 2044. Every ninth record has a reading of 100..4,099. For i = 0 the line has counter "00 01",
// reading 100 as "00 64", and 06:00 on 1 January 2020.
std::vector<std::string> FullMemory() {
    std::vector<std::string> lines;
    lines.reserve(kRecords);
    char text[120];
    for (int i = 0; i < kRecords; ++i) {
        const int counter = i + 1;
        const int reading = i % 9 == 0 ? 100 + (i * 37) % 4000 : 0;
        const int day = 1 + (i / 8) % 28, month = 1 + (i / 224) % 12, year = 2020 + i / 2688;
        std::snprintf(text, sizeof text,
                      "00 20 84 %02X %02X 00 %02X %02X %02X %02X 00 %02X %02X %02X %02X 00 7B 2D "
                      "03 driver %d",
                      counter >> 8, counter & 0xFF, reading >> 8, reading & 0xFF, 6 + i % 16,
                      (i * 7) % 60, year >> 8, year & 0xFF, month, day, i % 500);
        lines.emplace_back(text);
    }
    return lines;
}

void SendFullDownload(benchmark::State& state) {
    PostgresServer server;
    if (!server.Start()) {
        state.SkipWithError(("no PostgreSQL server: " + server.Error()).c_str());
        return;
    }
    const std::string passFile = server.Folder() + "/bench.pgpass";
    {
        std::ofstream out(passFile);
        out << "127.0.0.1:" << server.Port() << ":*:" << server.User() << ":";
        // Colons and backslashes in the password are escaped with a backslash, as the pgpass
        // format requires.
        for (char c : server.Password()) out << (c == ':' || c == '\\' ? "\\" : "") << c;
        out << "\n";
    }
    ::chmod(passFile.c_str(), 0600);
    // PGPASSFILE points libpq at the file written above, which is owner-only as libpq requires;
    // the address below carries no password.
    ScopedEnvironment pgpass("PGPASSFILE", passFile.c_str());

    const std::filesystem::path file = std::filesystem::path(server.Folder()) / "local.sqlite";
    ArchiveError error;
    auto local = Archive::Open(file, error);
    if (!local) {
        state.SkipWithError(error.Detail.c_str());
        return;
    }
    TAlcoholInformation device;
    device.Model = "KOVAN";
    device.ModelSN = "K65535";
    const ArchiveDownload download{
        DecodeDownload(device, FullMemory(), true, kRecords, TextTable{}, false), CurrentOrigin()};
    // The download is archived once, without timing, and each run sends it again.
    if (StoreDownload(*local, download).Error.Failed()) {
        state.SkipWithError("the download was not archived");
        return;
    }

    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string database = "bench" + std::to_string(run++);
        // A new database for each run, so the server never holds an earlier run's records.
        server.Sql("CREATE DATABASE " + database + " OWNER " + server.User() + ";");
        // Emptying sent_sources in the local archive lets SendUnsent find the download unsent
        // again. Each run expects it to report all 65,535 records.
        QSqlQuery(local->Db()).exec("DELETE FROM sent_sources");
        const ArchiveServerAddress address =
            ReadArchiveServerAddress("postgresql://" + server.User() +
                                     "@127.0.0.1:" + std::to_string(server.Port()) + "/" + database)
                .Address;
        state.ResumeTiming();
        // Only the send is timed.
        const SendReport report = SendUnsent(*local, address);
        if (report.Problem || report.Records != kRecords) {
            state.SkipWithError(("send failed: " + report.Problem.Detail).c_str());
            break;
        }
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(SendFullDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
