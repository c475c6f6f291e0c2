#include "search/FleetMode.h"

#include "config/Models.h"

std::string FleetSerial(const std::string& reported) {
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

std::string FleetDeviceKey(const FleetDevice& device) {
    const std::string serial = FleetSerial(device.Serial);
    // The prefixes keep a serial number from ever standing for a port.
    if (!serial.empty()) return "serial:" + serial;
    return "port:" + device.Port + "\n" + device.Model;
}

FleetDecision FleetDownloads::Decide(bool switchedOn, const FleetDevice& device,
                                     Clock::time_point now) const {
    if (!switchedOn) return FleetDecision::SwitchedOff;
    if (!DownloadsRecords(device.Model)) return FleetDecision::NoRecords;
    if (DownloadedAgo(device, now)) return FleetDecision::DownloadedRecently;
    return FleetDecision::Download;
}

void FleetDownloads::Downloaded(const FleetDevice& device, Clock::time_point now) {
    // Devices downloaded long ago are forgotten, so a long day keeps the list short.
    std::erase_if(downloaded_, [&](const auto& each) { return now - each.second >= kRecentFor; });
    downloaded_[FleetDeviceKey(device)] = now;
}

std::optional<FleetDownloads::Clock::duration> FleetDownloads::DownloadedAgo(
    const FleetDevice& device, Clock::time_point now) const {
    const auto found = downloaded_.find(FleetDeviceKey(device));
    if (found == downloaded_.end()) return std::nullopt;
    const auto ago = now - found->second;
    if (ago >= kRecentFor) return std::nullopt;
    return ago;
}
