#pragma once
// Waiting in a test for what another thread does: the condition is checked
// every few milliseconds until it holds or the deadline has passed. A loaded
// machine only makes the wait longer, never the test wrong; the deadline is
// generous because it is only reached when the test fails anyway.
//
//     ASSERT_TRUE(WaitUntil([&] { return s.OperationState.load() == 0; }));

#include <chrono>
#include <thread>

template <class Condition>
bool WaitUntil(Condition condition,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(10000)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
