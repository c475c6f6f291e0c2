#pragma once
// The values of SharedState::LinkMode: which protocol the link speaks and how far
// the firmware update has come. The names are the stored byte itself (an
// unscoped enum in a namespace), so they are stored into and compared with the
// std::atomic<uint8_t> of the shared state directly.

#include <cstdint>

namespace LinkModes {
enum Value : uint8_t {
    // The normal protocol (frames AA FE); no firmware update under way.
    Normal = 0,
    // The update button has sent the firmware-version query: the next 0x6A
    // report is the firmware information.
    FirmwareQuery = 1,
    // The firmware information has arrived: the next search pass decides on
    // the update.
    FirmwareReported = 2,
    // The bootloader protocol: every byte goes to the bootloader parser, and
    // the search looks for a bootloader first. Every value from here up is
    // bootloader mode.
    Bootloader = 10,
    // The bootloader has acknowledged its reset: the next search pass closes
    // the programming run.
    BootloaderReset = 11,
};
}  // namespace LinkModes

// True for every link mode in which the bytes belong to the bootloader.
constexpr bool IsBootloaderMode(uint8_t mode) {
    return mode >= LinkModes::Bootloader;
}
