#pragma once
// Fleet mode: with the user's switch on, every breathalyser the search connects
// is downloaded without a click. This unit decides, from what the device has
// reported, whether a connected device is downloaded, and remembers the
// devices downloaded lately so that one plugged in again is left alone.

#include <chrono>
#include <map>
#include <optional>
#include <string>

// What the device said about itself, and where it is.
struct FleetDevice {
    std::string Model;  // the model name of its information report ("KOVAN")
    std::string
        Serial;  // its serial number as reported (blanks and NULs around it are no part of it)
    std::string Port;
};

enum class FleetDecision {
    SwitchedOff,         // fleet mode is off: the device waits for the user
    Download,            // downloaded now
    DownloadedRecently,  // the same device was downloaded a moment ago
    NoRecords,           // a model whose records the download does not fetch
};

class FleetDownloads {
  public:
    using Clock = std::chrono::steady_clock;
    // A device downloaded less than this long ago is not downloaded again.
    static constexpr std::chrono::minutes kRecentFor{10};

    FleetDecision Decide(bool switchedOn, const FleetDevice& device, Clock::time_point now) const;
    // The device's download has ended with every record.
    void Downloaded(const FleetDevice& device, Clock::time_point now);
    // How long ago the device was last downloaded; none when not within kRecentFor.
    std::optional<Clock::duration> DownloadedAgo(const FleetDevice& device,
                                                 Clock::time_point now) const;

  private:
    std::map<std::string, Clock::time_point> downloaded_;  // by FleetDeviceKey
};

// The serial number without the blanks and NULs a device pads it with.
std::string FleetSerial(const std::string& reported);

// The device as the user reads it: its model and serial number ("KOVAN KV26000001"),
// the model alone when it reports no serial number.
std::string FleetDeviceName(const FleetDevice& device);

// What tells one device from another: its serial number, or, when it reports
// none, its port and model.
std::string FleetDeviceKey(const FleetDevice& device);
