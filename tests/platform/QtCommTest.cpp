/*
 * Runs QtComm against pseudo-terminals: it opens the port side by name while the test writes and
 * reads the master side as the device. Received gathers what the receive handler is given, under
 * its mutex, so the test thread can wait for a byte count and check order and the calling thread.
 * IoThreadTicks reads the kernel's per-thread accounting for threads named serial-io, so tests can
 * show the I/O thread stays idle after a hang-up or a finished watch. The fixtures install the
 * handler in SetUp, before any open.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/QtComm.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A pseudo-terminal: the port side is opened by QtComm by name, the master side
// plays the device.
class Pty {
  public:
    Pty() {
        char name[256] = {};
        // On failure name_ stays empty, so Ok reports false and SetUp stops the test.
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios raw{};
        tcgetattr(slave_, &raw);
        // Raw mode keeps the line discipline from echoing or translating bytes, so what either
        // side writes arrives unchanged.
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        // The master is non-blocking: Write retries after a short sleep when the buffer is full,
        // and Read waits with poll instead of blocking.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        name_ = name;
    }
    ~Pty() {
        CloseMaster();
        if (slave_ >= 0) close(slave_);
    }
    bool Ok() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }

    void Write(const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else
                std::this_thread::sleep_for(1ms);
        }
    }

    // Reads until count bytes have arrived or the timeout passes.
    Bytes Read(size_t count, std::chrono::milliseconds timeout = 5s) {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + timeout;
        // A single read takes up to 512 bytes, so the result can hold more than count when more
        // has arrived, and fewer when the timeout passes first.
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            uint8_t block[512];
            const ssize_t n = read(master_, block, sizeof block);
            if (n > 0) out.insert(out.end(), block, block + n);
        }
        return out;
    }

    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

Bytes Pattern(size_t count, uint8_t first) {
    Bytes b(count);
    // The i / 251 term makes bytes 256 apart differ, which 7 * i alone would repeat; with first 0,
    // byte 1 is 7 and byte 251 is 1758, stored as 222.
    for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(first + i * 7 + i / 251);
    return b;
}

// Collects what the receive handler is given, and on which thread.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    Bytes bytes;
    std::vector<std::thread::id> threads;

    // The handler keeps a pointer to this Received, which must outlive the comm that calls it.
    Comm::ReceiveHandler Handler() {
        return [this](const uint8_t* buffer, size_t length) {
            {
                std::lock_guard lock(mutex);
                bytes.insert(bytes.end(), buffer, buffer + length);
                threads.push_back(std::this_thread::get_id());
            }
            changed.notify_all();
        };
    }

    bool WaitFor(size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex);
        // Returns false when the timeout passes with fewer than count bytes collected.
        return changed.wait_for(lock, timeout, [&] { return bytes.size() >= count; });
    }
};

// Processor time (user + system, in clock ticks) used so far by the serial I/O
// threads of this process, found by their name; -1 when none is found.
long IoThreadTicks() {
    long ticks = -1;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return ticks;
    while (dirent* task = readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + task->d_name;
        std::string name;
        std::getline(std::ifstream(dir + "/comm"), name);
        if (name != "serial-io") continue;
        std::string stat;
        std::getline(std::ifstream(dir + "/stat"), stat);
        // Fields after the name in parentheses: state is field 3, utime 14, stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        // The first matching thread turns the -1 into 0, so the result is the sum over all
        // serial-io threads.
        ticks = std::max(ticks, 0L) + utime + stime;
    }
    closedir(tasks);
    return ticks;
}

struct QtCommOnPty : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(pty.Ok()) << "no pseudo-terminal available";
        comm.SetReceiveHandler(received.Handler());
    }
    Pty pty;
    Received received;
    // Members are destroyed in reverse order, so comm goes first, before the Received its handler
    // writes into and the Pty it has open.
    QtComm comm;
};

TEST_F(QtCommOnPty, WrittenBlocksArriveAtTheOtherEndInOrder) {
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    Bytes sent;
    for (uint8_t block = 0; block < 20; ++block) {
        // Twenty blocks of 100 to 347 bytes, 4470 in all, each with a different pattern start.
        const Bytes part = Pattern(100 + block * 13, block);
        ASSERT_TRUE(comm.WriteCommData(part.data(), static_cast<uint16_t>(part.size())));
        sent.insert(sent.end(), part.begin(), part.end());
    }
    EXPECT_EQ(pty.Read(sent.size()), sent);
}

TEST_F(QtCommOnPty, WritesFromSeveralThreadsStayWholeAndInEachThreadsOrder) {
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    const Bytes a = {0xAA, 0xFE, 0x00, 0x03, 0x81, 0x11, 0x95};
    const Bytes b = {0x1B, 0x00, 0xFE, 0x01, 0x87, 0x88};
    auto writer = [&](const Bytes& frame) {
        for (int i = 0; i < 50; ++i)
            comm.WriteCommData(frame.data(), static_cast<uint16_t>(frame.size()));
    };
    std::thread first(writer, a);
    std::thread second(writer, b);
    first.join();
    second.join();
    // 650 bytes: 50 frames of 7 and 50 of 6.
    const Bytes got = pty.Read(50 * (a.size() + b.size()));
    ASSERT_EQ(got.size(), 50 * (a.size() + b.size()));
    // Every frame arrives whole: the stream splits into the two frames only.
    size_t pos = 0, countA = 0, countB = 0;
    while (pos < got.size()) {
        // The two frames start with different bytes, so at most one can match at each position,
        // and a frame cut by the other thread's bytes matches neither.
        if (Bytes(got.begin() + pos, got.begin() + std::min(got.size(), pos + a.size())) == a) {
            ++countA;
            pos += a.size();
        } else if (Bytes(got.begin() + pos, got.begin() + std::min(got.size(), pos + b.size())) ==
                   b) {
            ++countB;
            pos += b.size();
        } else {
            FAIL() << "torn frame at byte " << pos;
        }
    }
    EXPECT_EQ(countA, 50u);
    EXPECT_EQ(countB, 50u);
}

TEST_F(QtCommOnPty, AnAnswerWrittenInsideTheReceiveHandlerLeavesBeforeTheHandlerReturns) {
    // Shared with the handler, which may still be looking at it on the I/O
    // thread after the test's last line.
    const auto answerSeen = std::make_shared<std::atomic<bool>>(false);
    comm.SetReceiveHandler([this, answerSeen](const uint8_t*, size_t) {
        const uint8_t answer[] = {0xAA, 0xFE, 0x00, 0x03, 0x84, 0x22, 0xA9};
        comm.WriteCommData(answer, sizeof answer);
        // The I/O thread stays in here, away from its event loop, until the
        // other end has the answer (or the deadline passes).
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (!answerSeen->load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    pty.Write({0xAA});
    // If the write waited for the handler to return, the answer would leave only after its three
    // second loop, past this two second read.
    EXPECT_EQ(pty.Read(7, 2s), (Bytes{0xAA, 0xFE, 0x00, 0x03, 0x84, 0x22, 0xA9}));
    answerSeen->store(true);
    comm.StopComm();
}

TEST_F(QtCommOnPty, ReceivedBytesReachTheHandlerInOrderOnTheIoThread) {
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    Bytes sent;
    for (uint8_t block = 0; block < 10; ++block) {
        const Bytes part = Pattern(700, block);
        pty.Write(part);
        sent.insert(sent.end(), part.begin(), part.end());
    }
    ASSERT_TRUE(received.WaitFor(sent.size()));
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.bytes, sent);
    // Every handler call must come from a thread other than the test's own.
    for (const auto& id : received.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(QtCommOnPty, ASecondOpenFailsUntilThePortIsStopped) {
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    // A second open on the same object is refused while the first is live.
    EXPECT_FALSE(comm.OpenCommon(pty.Name(), 115200));
    comm.StopComm();
    const uint8_t byte = 0x22;
    // After StopComm, writes fail until the port is opened again.
    EXPECT_FALSE(comm.WriteCommData(&byte, 1));
    EXPECT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    EXPECT_TRUE(comm.WriteCommData(&byte, 1));
    EXPECT_EQ(pty.Read(1), Bytes{0x22});
}

TEST_F(QtCommOnPty, BytesWaitingBeforeTheOpenAreDiscarded) {
    pty.Write({0x01, 0x02, 0x03});
    std::this_thread::sleep_for(50ms);  // let the stale bytes reach the port side
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    pty.Write({0xAA, 0xFE});
    ASSERT_TRUE(received.WaitFor(2));
    std::lock_guard lock(received.mutex);
    // Only the bytes written after the open arrive; the three stale bytes must have been dropped
    // at open.
    EXPECT_EQ(received.bytes, (Bytes{0xAA, 0xFE}));
}

TEST_F(QtCommOnPty, APortWhoseOtherEndVanishesClosesItself) {
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    pty.CloseMaster();
    const uint8_t byte = 0x22;
    const auto end = std::chrono::steady_clock::now() + 5s;
    // Writes are repeated until one fails, since the closed port is noticed some time after the
    // master goes; five seconds bound the loop.
    while (comm.WriteCommData(&byte, 1) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(comm.WriteCommData(&byte, 1));
}

TEST_F(QtCommOnPty, AHangUpOfTheOtherEndIsReportedOnceAndLeavesTheIoThreadIdle) {
    std::mutex mutex;
    std::condition_variable changed;
    int gone = 0;
    comm.SetDeviceGoneHandler([&] {
        {
            std::lock_guard lock(mutex);
            ++gone;
        }
        changed.notify_all();
    });
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    pty.Write({0xAA});
    ASSERT_TRUE(received.WaitFor(1));

    pty.CloseMaster();
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 5s, [&] { return gone > 0; }));
    }
    // A thread that polls a hung-up port in a loop uses a whole core: about 50
    // ticks in half a second. Idle, it uses none.
    const long before = IoThreadTicks();
    ASSERT_GE(before, 0) << "no serial I/O thread found";
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(IoThreadTicks() - before, 10);

    std::lock_guard lock(mutex);
    // Checked after the half second of idling, so a second report during it would show here.
    EXPECT_EQ(gone, 1);
    const uint8_t byte = 0x22;
    EXPECT_FALSE(comm.WriteCommData(&byte, 1));
}

TEST_F(QtCommOnPty, ClosingThePortIsNotALostDeviceAndANewOpenCanReportAgain) {
    std::atomic<int> gone{0};
    comm.SetDeviceGoneHandler([&] { ++gone; });
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    comm.StopComm();
    // The wait lets a late report caused by the stop arrive before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(gone.load(), 0);

    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    pty.CloseMaster();
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (gone.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(gone.load(), 1);

    // Once cleared, the handler is never called again.
    comm.SetDeviceGoneHandler({});
}

TEST(QtComm, OpeningAMissingPortFailsQuietly) {
    QtComm comm;
    // Failing quietly means a false result with no exception; the object stays closed, so the
    // write fails too.
    EXPECT_FALSE(comm.OpenCommon("/dev/brevalon-no-such-port", 115200));
    const uint8_t byte = 0x22;
    EXPECT_FALSE(comm.WriteCommData(&byte, 1));
}

TEST(QtComm, StopAndWriteOnAClosedPortDoNothing) {
    QtComm comm;
    comm.StopComm();
    comm.StopComm();
    const uint8_t bytes[] = {0xAA, 0xFE, 0x00};
    EXPECT_FALSE(comm.WriteCommData(bytes, 3));
}

TEST_F(QtCommOnPty, AnEmptyWriteIsRefusedEvenWhenOpen) {
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    const uint8_t byte = 0x22;
    // A zero length is refused even with a valid buffer and an open port.
    EXPECT_FALSE(comm.WriteCommData(&byte, 0));
}

TEST_F(QtCommOnPty, AfterShutdownNothingOpens) {
    comm.Shutdown();
    // After Shutdown the open fails, and a later StopComm must still be harmless.
    EXPECT_FALSE(comm.OpenCommon(pty.Name(), 115200));
    comm.StopComm();
}

// A receive handler that asks, after every block, for the next byte to be read
// promptly: the port is then watched for a while instead of slept on.
struct QtCommAwaitingPromptly : QtCommOnPty {
    void SetUp() override {
        QtCommOnPty::SetUp();
        auto inner = received.Handler();
        // The wrapper captures a copy of the inner handler, which itself points at the fixture's
        // Received.
        comm.SetReceiveHandler([this, inner](const uint8_t* buffer, size_t length) {
            inner(buffer, length);
            // Asked after every block, so every delivery starts a new watch for one more byte.
            comm.AwaitBytesPromptly(1);
        });
    }
};

TEST_F(QtCommAwaitingPromptly, BytesArriveWholeAndInOrderWhateverTheGapsBetweenThem) {
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    // Gaps within the watch (about 0.2 ms at this rate), beyond it, and none.
    const std::chrono::microseconds gaps[] = {0us, 30us, 100us, 400us, 3ms};
    Bytes sent;
    for (int round = 0; round < 20; ++round) {
        for (const auto gap : gaps) {
            // Each round writes 1 to 3 bytes per gap by round % 3; over 20 rounds and 5 gaps that
            // makes 195 bytes, each part's pattern starting at the running count.
            const Bytes part =
                Pattern(1 + static_cast<size_t>(round % 3), static_cast<uint8_t>(sent.size()));
            pty.Write(part);
            sent.insert(sent.end(), part.begin(), part.end());
            std::this_thread::sleep_for(gap);
        }
    }
    ASSERT_TRUE(received.WaitFor(sent.size()));
    std::this_thread::sleep_for(50ms);  // nothing more may follow
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.bytes, sent);
}

TEST_F(QtCommAwaitingPromptly, AWatchThatSeesNothingLeavesTheThreadIdleUntilTheNextByte) {
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    pty.Write({0x01});
    // This first byte starts a watch that sees nothing, the case whose idling is measured.
    ASSERT_TRUE(received.WaitFor(1));
    // The watch for the next byte ends within a few milliseconds; a thread that
    // went on watching would use a whole core, about 50 ticks in half a second.
    const long before = IoThreadTicks();
    ASSERT_GE(before, 0) << "no serial I/O thread found";
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(IoThreadTicks() - before, 10);
    pty.Write({0x02, 0x03});
    // Bytes after the idle stretch must still be delivered, so the ended watch did not stop
    // reading.
    ASSERT_TRUE(received.WaitFor(3));
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.bytes, (Bytes{0x01, 0x02, 0x03}));
}

TEST_F(QtCommAwaitingPromptly, AHangUpDuringAWatchIsStillReportedOnce) {
    std::atomic<int> gone{0};
    comm.SetDeviceGoneHandler([&] { ++gone; });
    ASSERT_TRUE(comm.OpenCommon(pty.Name(), 115200));
    pty.Write({0xAA});
    // The master closes right after the byte, so the hang-up lands while the handler's watch for
    // the next byte may still be running.
    pty.CloseMaster();
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (gone.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    // The extra wait lets a second report arrive before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(gone.load(), 1);
    const uint8_t byte = 0x22;
    EXPECT_FALSE(comm.WriteCommData(&byte, 1));
    // Cleared before gone, which the handler refers to, ends with the test body.
    comm.SetDeviceGoneHandler({});
}

}  // namespace
