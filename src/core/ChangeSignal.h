#pragma once
// A counter that one thread bumps and another waits on until it changes: the
// part of std::atomic<uint32_t> that the receive path uses (load, fetch_add,
// notify_all, wait), made with a mutex and a condition variable.
//
// std::atomic::wait cannot be trusted everywhere: the C++ library of GCC 12 on
// systems without futexes (MinGW-w64 for Windows) checks the value before it
// takes its lock, so a notify that comes between the check and the sleep is
// lost and the waiter sleeps for ever. Here the check and the sleep happen under
// the mutex that every change takes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ChangeSignal {
  public:
    uint32_t load(std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return value_.load(order);
    }

    uint32_t fetch_add(uint32_t n, std::memory_order order = std::memory_order_seq_cst) {
        const std::lock_guard lock(mutex_);
        return value_.fetch_add(n, order);
    }

    // Wakes every waiter whose value has changed.
    void notify_all() noexcept { changed_.notify_all(); }

    // Returns once the value is no longer old.
    void wait(uint32_t old, std::memory_order order = std::memory_order_seq_cst) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return value_.load(order) != old; });
    }

  private:
    std::atomic<uint32_t> value_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};
