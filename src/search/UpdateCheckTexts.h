#pragma once
// Texts of the check before an update: what was found on the device and in
// the firmware at hand, the verdict, the question before anything more is sent
// to the device, and where the firmware came from when the server could not be
// asked. Each "%s" is filled in order.

#include "core/TextTable.h"

// The device: model, serial number.
inline constexpr TextRef kCheckDeviceText{"[UpdateCheck]", 0, "Breathalyser: %s, serial number %s"};
// The device's firmware and hardware versions.
inline constexpr TextRef kCheckDeviceVersionsText{"[UpdateCheck]", 1,
                                                  "Its firmware: %s, its hardware: %s"};
// The current firmware: model, version, hardware it needs.
inline constexpr TextRef kCheckFirmwareText{
    "[UpdateCheck]", 2, "Current firmware for %s: %s (needs hardware %s or newer)"};
// No firmware at hand for the device's model.
inline constexpr TextRef kCheckNoFirmwareText{"[UpdateCheck]", 3,
                                              "No firmware is at hand for this model."};
// A value the device has not told.
inline constexpr TextRef kCheckNotKnownText{"[UpdateCheck]", 4, "not known"};
// The verdict of a device that would be updated.
inline constexpr TextRef kCheckNewerText{
    "[UpdateCheck]", 5, "The current firmware is newer and suits this breathalyser."};
// The question after the check; nothing but the firmware query has gone to the device.
inline constexpr TextRef kUpdateNowQuestionText{
    "[UpdateCheck]", 6,
    "Update the breathalyser now? So far it has only been asked for its firmware information."};
// A check that was asked for only.
inline constexpr TextRef kCheckOnlyText{
    "[UpdateCheck]", 7, "Check only: the breathalyser would be updated; nothing was sent to it."};
// The user said No after the check.
inline constexpr TextRef kNotUpdatedText{"[UpdateCheck]", 8,
                                         "Not updated: nothing more was sent to the breathalyser."};
// Offline, the code file loaded by hand is used: file, its model, its version.
inline constexpr TextRef kHandLoadedUsedText{
    "[UpdateCheck]", 9,
    "The firmware server cannot be reached: the code file loaded by hand is used instead: %s "
    "(%s, firmware %s)"};
// The code file given on the command line is used: file, its model, its version.
inline constexpr TextRef kGivenCodeFileUsedText{
    "[UpdateCheck]", 10,
    "The code file given is used; nothing is fetched from the firmware server: %s (%s, "
    "firmware %s)"};

inline constexpr TextRef kUpdateCheckTexts[] = {
    kCheckDeviceText,   kCheckDeviceVersionsText, kCheckFirmwareText,     kCheckNoFirmwareText,
    kCheckNotKnownText, kCheckNewerText,          kUpdateNowQuestionText, kCheckOnlyText,
    kNotUpdatedText,    kHandLoadedUsedText,      kGivenCodeFileUsedText,
};
