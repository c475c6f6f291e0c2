#pragma once
// Whether the downloads handed to the download sink have been kept: the front
// end that archives them says so here, per download (Download::Number), and
// fleet mode waits for that before it tells the user that a device may be
// unplugged. A download that could not be archived stays in the archiver's
// memory and is tried again; its outcome changes to kept once it is in.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/AlcoholInformation.h"

class DownloadKeeping {
  public:
    struct Outcome {
        bool Kept = false;
        std::string Problem;  // why it is not kept (yet), in the user's words
    };

    // Something keeps the downloads (set by a front end before the search starts).
    void SetExpected(bool expected) { expected_.store(expected); }
    bool Expected() const { return expected_.load(); }

    void Report(uint64_t number, Outcome outcome) {
        std::lock_guard lock(lock_);
        outcomes_[number] = std::move(outcome);
        // Only the latest few are ever asked about.
        while (outcomes_.size() > 64) outcomes_.erase(outcomes_.begin());
    }
    std::optional<Outcome> OutcomeOf(uint64_t number) const {
        std::lock_guard lock(lock_);
        const auto found = outcomes_.find(number);
        if (found == outcomes_.end()) return std::nullopt;
        return found->second;
    }

    // Asked by the record-memory report of a download before the records are
    // requested (dispatcher thread): true when they need not be read, because
    // what the device reports (serial number, record count, last record) has
    // been kept already. Set before the search starts; none: always read.
    std::function<bool(const TAlcoholInformation&)> AlreadyKept;

  private:
    std::atomic<bool> expected_{false};
    mutable std::mutex lock_;
    std::map<uint64_t, Outcome> outcomes_;  // guarded by lock_
};
