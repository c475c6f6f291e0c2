#pragma once
// What a firmware check found, as the user is shown it before anything more
// than the firmware query goes to the device: the device's model, serial
// number, firmware and hardware, and the current firmware for its model.

#include <string>
#include <vector>

#include "core/TextTable.h"

struct FirmwareCheckFacts {
    std::string DeviceModel;
    std::string Serial;  // "" when the device has not told it
    std::string DeviceFirmware;
    std::string DeviceHardware;
    bool FirmwareAtHand = false;  // a firmware for the device's model was found
    std::string FirmwareModel;    // the name shown for the firmware's model
    std::string FirmwareVersion;
    std::string FirmwareMinHardware;
};

// The facts as lines: the device, its versions, and the current firmware (or
// that none is at hand). A value the device has not told reads "not known".
std::vector<std::string> FirmwareCheckLines(const TextTable& texts,
                                            const FirmwareCheckFacts& facts);
