#pragma once
// Fleet mode: with the user's switch on, every breathalyser the search connects
// is downloaded without a click. This unit decides, from what the device has
// reported, whether a connected device is downloaded, and remembers what the
// devices whose downloads were archived reported of their record memory, so
// that a device whose records are all archived already is not read again.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "core/AlcoholInformation.h"

// What the device said about itself, and where it is.
struct FleetDevice {
    std::string Model;  // the model name of its information report ("KOVAN")
    std::string
        Serial;  // its serial number as reported (blanks and NULs around it are no part of it)
    std::string Port;
};

enum class FleetDecision {
    SwitchedOff,  // fleet mode is off: the device waits for the user
    Download,     // downloaded now
    NoRecords,    // a model whose records the download does not fetch
};

class FleetDownloads {
  public:
    FleetDecision Decide(bool switchedOn, const FleetDevice& device) const;

    // A download of the device that reported info has been archived.
    void Kept(const TAlcoholInformation& info);
    // True when the archive holds every record the device reports: a download
    // archived before had the same serial number and the same record memory
    // (record count, last record's index and address, deleted records). A
    // device without a serial number is never told apart this way. Any thread.
    bool HoldsEverything(const TAlcoholInformation& info) const;

  private:
    struct Memory {
        int32_t Total = 0, IndexLast = 0, AdrLast = 0, Deleted = 0;
        bool operator==(const Memory&) const = default;
    };
    static Memory MemoryOf(const TAlcoholInformation& info);

    mutable std::mutex lock_;
    std::map<std::string, Memory> kept_;  // by serial number; guarded by lock_
};

// The serial number without the blanks and NULs a device pads it with.
std::string FleetSerial(const std::string& reported);

// The device as the user reads it: its model and serial number ("KOVAN KV26000001"),
// the model alone when it reports no serial number.
std::string FleetDeviceName(const FleetDevice& device);
