// The signal the dispatcher thread sleeps on until the receive path has stored
// more bytes: a change made while the other thread is about to sleep must wake it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/ChangeSignal.h"

namespace {

TEST(ChangeSignal, AWaitForAValueThatIsAlreadyGoneReturnsAtOnce) {
    ChangeSignal signal;
    EXPECT_EQ(signal.load(), 0u);
    EXPECT_EQ(signal.fetch_add(1), 0u);
    signal.wait(0);  // the value is 1 already
    EXPECT_EQ(signal.load(), 1u);
}

// Two threads hand a turn back and forth many times, each sleeping until the
// other has bumped its signal. A notify lost between the check and the sleep
// leaves both asleep; the test then wakes them itself and fails.
TEST(ChangeSignal, NoChangeIsMissedInAQuickExchangeBetweenTwoThreads) {
    constexpr uint32_t kRounds = 20000;
    ChangeSignal ping;
    ChangeSignal pong;
    std::atomic<bool> giveUp{false};

    std::thread answerer([&] {
        for (uint32_t round = 0; round < kRounds && !giveUp.load(); ++round) {
            ping.wait(round);
            pong.fetch_add(1);
            pong.notify_all();
        }
    });
    auto asker = std::async(std::launch::async, [&] {
        for (uint32_t round = 0; round < kRounds && !giveUp.load(); ++round) {
            ping.fetch_add(1);
            ping.notify_all();
            pong.wait(round);
        }
    });

    const bool finished = asker.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!finished) {
        // Free both threads so that the test can end.
        giveUp.store(true);
        for (int i = 0; i < 4; ++i) {
            ping.fetch_add(kRounds);
            ping.notify_all();
            pong.fetch_add(kRounds);
            pong.notify_all();
        }
    }
    asker.wait();
    answerer.join();
    EXPECT_TRUE(finished) << "a change was missed: ping " << ping.load() << ", pong "
                          << pong.load();
    if (finished) {
        EXPECT_EQ(ping.load(), kRounds);
        EXPECT_EQ(pong.load(), kRounds);
    }
}

}  // namespace
