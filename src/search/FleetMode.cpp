/*
 * Holds fleet mode's decision and its memory of archived devices. Decide needs only the switch and
 * the model. Kept and HoldsEverything share a map of record-memory snapshots keyed by the trimmed
 * serial number under one mutex, so a device archived once is recognised later from any thread
 * while its memory is unchanged.
 */
#include "search/FleetMode.h"

#include "config/Models.h"

std::string FleetSerial(const std::string& reported) {
    // Only spaces and NULs are trimmed, from both ends: "  KV26000001\0\0" gives "KV26000001", and
    // padding alone gives "".
    const auto padding = [](char c) { return c == ' ' || c == '\0'; };
    size_t first = 0;
    size_t last = reported.size();
    while (first < last && padding(reported[first])) ++first;
    while (last > first && padding(reported[last - 1])) --last;
    return reported.substr(first, last - first);
}

std::string FleetDeviceName(const FleetDevice& device) {
    const std::string serial = FleetSerial(device.Serial);
    return serial.empty() ? device.Model : device.Model + " " + serial;
}

FleetDecision FleetDownloads::Decide(bool switchedOn, const FleetDevice& device) const {
    if (!switchedOn) return FleetDecision::SwitchedOff;
    // The switch is checked first, so switched off always gives SwitchedOff, whatever the model.
    if (!DownloadsRecords(device.Model)) return FleetDecision::NoRecords;
    return FleetDecision::Download;
}

FleetDownloads::Memory FleetDownloads::MemoryOf(const TAlcoholInformation& info) {
    return Memory{info.TotalNumRec, info.IndexLastRec, info.AdrLastRec, info.NumDeleteRec};
}

void FleetDownloads::Kept(const TAlcoholInformation& info) {
    const std::string serial = FleetSerial(info.ModelSN);
    // A device without a serial is not remembered, so HoldsEverything never matches it.
    if (serial.empty()) return;
    std::lock_guard lock(lock_);
    kept_[serial] = MemoryOf(info);
}

bool FleetDownloads::HoldsEverything(const TAlcoholInformation& info) const {
    const std::string serial = FleetSerial(info.ModelSN);
    if (serial.empty()) return false;
    std::lock_guard lock(lock_);
    const auto found = kept_.find(serial);
    // All four counters must equal the kept snapshot, so one more record makes it false; a later
    // Kept for that serial replaces the snapshot.
    return found != kept_.end() && found->second == MemoryOf(info);
}
