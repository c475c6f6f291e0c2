#pragma once
// A virtual breathalyser on the far side of a real pseudo-terminal, for the
// benchmarks that go through the program's own serial component (QtComm on the
// terminal's slave side, with its I/O thread and the program's thread hops).
// Both directions are paced at 115200 baud 8N1 as a real line is: a byte the
// program writes reaches the device when its wire time has passed, and the
// device's answer leaves byte by byte at the line rate.
//
// Measured on the device side: the turnaround from the last byte of each
// record packet the device wrote to the first byte of the program's next write
// (its acknowledgement), and
// the bytes that crossed the line in either direction (their wire time is the
// floor of any exchange's duration). POSIX only.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimWire.h"
#include "sim/VirtualBreathalyser.h"

class PtyDevice {
  public:
    using Clock = std::chrono::steady_clock;

    explicit PtyDevice(VirtualBreathalyser& device) : device_(device) {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(slave, TCSANOW, &tio);
        close(slave);  // the program is the one user of the slave side
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        name_ = name;
        toDevice_.SetPaced(true);
        fromDevice_.SetPaced(true);
        thread_ = std::thread([this] { Run(); });
    }
    ~PtyDevice() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) close(master_);
    }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // The slave side's path (/dev/pts/N); empty when no terminal could be made.
    const std::string& Port() const { return name_; }

    // Counts and turnarounds start again from here.
    void ResetCounters() {
        std::lock_guard lock(mutex_);
        bytes_ = 0;
        turnarounds_.clear();
    }
    std::chrono::nanoseconds CountedWireTime() const {
        std::lock_guard lock(mutex_);
        return std::chrono::duration_cast<std::chrono::nanoseconds>(SimWire::WireTime(bytes_));
    }
    // Last byte of an answer written -> first byte of the program's next write,
    // one per answer that was followed by a write, in microseconds.
    std::vector<double> Turnarounds() const {
        std::lock_guard lock(mutex_);
        return turnarounds_;
    }

  private:
    void Run() {
        // A line delivers each byte when its wire time is over. The kernel's
        // default timer slack (50 us) would let this thread wake that much
        // later at every byte that falls due, time the program is not to blame for.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        bool answered = false;         // a record packet was written and awaits its answer
        Clock::time_point answeredAt;  // when its last byte was written
        bool recordAnswer = false;     // the answer on its way is a record packet
        bool connected = false;
        while (!stop_.load()) {
            const auto now = Clock::now();
            // Device -> program: what the line has carried by now.
            Clock::time_point lastDue{};
            std::vector<uint8_t> out = fromDevice_.TakeDue(now, &lastDue);
            if (!out.empty()) {
                // Taken before the write: a thread held up after it would make
                // the turnaround look shorter than it was.
                const auto writing = Clock::now();
                size_t done = 0;
                while (done < out.size() && !stop_.load()) {
                    const ssize_t n = write(master_, out.data() + done, out.size() - done);
                    if (n > 0) {
                        done += static_cast<size_t>(n);
                    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                        break;
                    }
                }
                std::lock_guard lock(mutex_);
                bytes_ += out.size();
                if (fromDevice_.Empty() && recordAnswer) {
                    answered = true;
                    answeredAt = writing;
                }
            }
            // Program -> device: what has crossed the wire reaches the device.
            Clock::time_point arrived{};
            std::vector<uint8_t> in = toDevice_.TakeDue(now, &arrived);
            if (!in.empty()) {
                std::vector<uint8_t> answer = device_.Receive(in);
                const auto busy = device_.TakeAnswerDelay();
                if (!answer.empty()) {
                    // Only record packets count: their answer is what the download waits for.
                    recordAnswer = answer.size() > 4 && answer[4] == 0x84;
                    fromDevice_.Push(answer, arrived + busy);
                }
            }

            // Wait for the program's bytes, or until the next byte is due.
            auto next = fromDevice_.NextDue();
            const auto nextIn = toDevice_.NextDue();
            if (!next || (nextIn && *nextIn < *next)) next = nextIn;
            auto wait = std::chrono::milliseconds(20) + Clock::duration{};
            if (next) wait = std::clamp<Clock::duration>(*next - Clock::now(), {}, wait);
            // A device's UART takes a byte the moment it arrives and sends the
            // next the moment it is due; a sleeping thread wakes tens of
            // microseconds late on a quiet machine. So the device stays awake
            // while the program's bytes are on the line, just before its own
            // next byte falls due, and for the time a prompt acknowledgement
            // takes to start; otherwise it sleeps, as it shares the processor
            // with the program it measures.
            bool awake = wait < std::chrono::microseconds(100) || !toDevice_.Empty();
            if (answered && Clock::now() - answeredAt < std::chrono::microseconds(300))
                awake = true;
            if (awake) wait = Clock::duration::zero();
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timespec limit{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
            pollfd pfd{master_, POLLIN, 0};
            const int ready = ppoll(&pfd, 1, &limit, nullptr);
            if (ready <= 0) continue;
            uint8_t buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            const auto readAt = Clock::now();
            if (n > 0) {
                if (!connected) {
                    connected = true;
                    device_.ResetLink();
                }
                std::lock_guard lock(mutex_);
                if (answered) {
                    turnarounds_.push_back(
                        std::chrono::duration<double, std::micro>(readAt - answeredAt).count());
                    answered = false;
                }
                bytes_ += static_cast<uint64_t>(n);
                toDevice_.Push(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), readAt);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // EIO: nobody has the slave side open (yet, or any more).
            if (connected) {
                connected = false;
                toDevice_.Clear();
                fromDevice_.Clear();
                answered = false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    VirtualBreathalyser& device_;
    int master_ = -1;
    std::string name_;
    SimWire toDevice_;    // device thread only
    SimWire fromDevice_;  // device thread only
    mutable std::mutex mutex_;
    uint64_t bytes_ = 0;
    std::vector<double> turnarounds_;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: starts after every member above exists
};

// Minimum, median and maximum of samples (0, 0, 0 for none).
struct Spread {
    double Min = 0, Median = 0, Max = 0;
};
inline Spread SpreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}
