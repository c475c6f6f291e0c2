// A program killed in the middle of an archive write leaves the archive as it
// was before that download or as it is after it, never half, and undamaged.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSqlQuery>
#include <QVariant>
#include <chrono>
#include <random>
#include <thread>

#include "ArchiveFixtures.h"

namespace {

// Each child stores this many records in one download, so the store lasts long enough for a kill
// at a random moment to land inside it.
constexpr int kRecords = 20000;

// The child: stores one big download of its own device, then ends at once.
// It writes one byte to ready just before the store begins.
[[noreturn]] void WriteAndExit(const std::filesystem::path& file, const std::string& serial,
                               int ready) {
    // The code stays 1 if the archive cannot be opened, and becomes 0 or 2 only after the store
    // ends.
    int code = 1;
    {
        ArchiveError error;
        auto archive = Archive::Open(file, error);
        if (archive) {
            std::vector<std::string> lines;
            lines.reserve(kRecords);
            for (int c = 1; c <= kRecords; ++c)
                lines.push_back(RecordPacketLine(c, c % 7, 2024, 1 + c % 12, 1 + c % 28, c % 24,
                                                 c % 60, 0, 0x00, "free text of record"));
            const ArchiveDownload download = DownloadOf(serial, std::move(lines));
            // The ready byte goes out after the 20000 lines are built, so the parent's timing and
            // kill delay cover the store itself. A failed write ends the child with code 3.
            if (write(ready, "r", 1) != 1) _exit(3);
            code = StoreDownload(*archive, download).Error.Failed() ? 2 : 0;
        }
    }
    // The archive has already been closed at the end of the block. _exit then ends the forked
    // child without running atexit handlers or flushing stdio buffers copied from the parent.
    _exit(code);
}

// Binds the serial as a byte array to the query's one placeholder and returns the first column of
// the first row, or -1 when there is no row.
long long Value(Archive& archive, const QString& sql, const std::string& serial) {
    QSqlQuery q(archive.Db());
    q.prepare(sql);
    q.addBindValue(QByteArray(serial.data(), static_cast<qsizetype>(serial.size())));
    EXPECT_TRUE(q.exec());
    return q.next() ? q.value(0).toLongLong() : -1;
}

TEST(ArchiveKill, AWriterKilledAtARandomMomentLeavesTheDownloadWholeOrAbsent) {
    ArchiveInFolder place;
    { ASSERT_TRUE(place.Open()); }
    // A fresh seed for each run, shown through SCOPED_TRACE, so that a failing sequence of delays
    // can be replayed.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    using Clock = std::chrono::steady_clock;
    // Round 0 runs to its end and measures how long a store takes; every later
    // round is killed at a random moment within that time and a little beyond.
    long long storeUs = 0;
    int whole = 0, absent = 0;
    for (int round = 0; round < 8; ++round) {
        const std::string serial = "KILL-" + std::to_string(round);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            WriteAndExit(place.File, serial, pipeEnds[1]);
        }
        close(pipeEnds[1]);
        char byte = 0;
        // The read blocks until the child writes its byte or ends. If the child ended without
        // writing, started is false and that round is not killed.
        const bool started = read(pipeEnds[0], &byte, 1) == 1;
        close(pipeEnds[0]);
        const auto start = Clock::now();
        if (round > 0 && started) {
            // The delay runs from zero to 1.2 times the measured store time. For a 500000 µs
            // store, kills fall anywhere up to 600000 µs, so some land after the commit.
            std::uniform_int_distribution<long long> delayUs(0, storeUs * 6 / 5);
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
            kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (round == 0) {
            ASSERT_TRUE(started);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // storeUs runs from the ready byte to the child's exit, the span later rounds aim
            // their kill into.
            storeUs =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        }

        auto archive = place.Open();
        ASSERT_TRUE(archive);
        QSqlQuery check(archive->Db());
        // SQLite's integrity_check returns the single row "ok" for an undamaged file.
        ASSERT_TRUE(check.exec("PRAGMA integrity_check") && check.next());
        EXPECT_EQ(check.value(0).toString(), "ok") << "round " << round;

        const long long records = Value(*archive,
                                        "SELECT count(*) FROM records WHERE device_id IN (SELECT "
                                        "id FROM devices WHERE serial = ?)",
                                        serial);
        const long long sources = Value(*archive,
                                        "SELECT count(*) FROM sources WHERE device_id IN (SELECT "
                                        "id FROM devices WHERE serial = ?)",
                                        serial);
        const long long devices =
            Value(*archive, "SELECT count(*) FROM devices WHERE serial = ?", serial);
        // The download counts as absent when no records, no source and no device carry this
        // round's serial. Otherwise all 20000 records and exactly one source must be present, so
        // any partial count fails.
        if (records == 0) {
            EXPECT_EQ(sources, 0) << "round " << round;
            EXPECT_EQ(devices, 0) << "round " << round;
            ++absent;
        } else {
            EXPECT_EQ(records, kRecords) << "round " << round;
            EXPECT_EQ(sources, 1) << "round " << round;
            ++whole;
        }
    }
    std::cout << "killed before commit: " << absent << ", after: " << whole << "\n";
}

}  // namespace
#endif
