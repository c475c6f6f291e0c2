#pragma once
// The download sink: where finished downloads go. Each front end adds its
// listeners (the archive, fleet mode, the headless run's results) before the
// device search starts; every finished download reaches each of them in the
// order they were added, on the thread that finished it (the dispatcher, or
// the search thread for a download cut off by the loss of the device). A
// listener keeps the shared value as long as it needs it and does its slow
// work elsewhere.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "core/Download.h"

class DownloadSink {
  public:
    using Listener = std::function<void(const DownloadPtr&)>;

    // Adds a listener; the number returned takes it away again.
    int Add(Listener listener) {
        std::lock_guard lock(lock_);
        listeners_.emplace_back(++lastId_, std::move(listener));
        return lastId_;
    }
    void Remove(int id) {
        std::lock_guard lock(lock_);
        std::erase_if(listeners_, [id](const auto& each) { return each.first == id; });
    }

    // The number the next finished download carries.
    uint64_t NextNumber() { return ++numbered_; }

    // Hands a finished download to every listener.
    void Finished(const DownloadPtr& download) {
        std::vector<std::pair<int, Listener>> listeners;
        {
            std::lock_guard lock(lock_);
            listeners = listeners_;
        }
        // Called outside the lock: a listener may add or remove listeners.
        for (const auto& each : listeners) each.second(download);
    }

  private:
    std::mutex lock_;
    std::vector<std::pair<int, Listener>> listeners_;  // guarded by lock_
    int lastId_ = 0;                                   // guarded by lock_
    std::atomic<uint64_t> numbered_{0};
};
