#pragma once
// Texts of the firmware update for a fleet: the device that waits in its
// update mode after a No, a model that is not known, interrupted runs, the
// check before an update. Each "%s" is filled in order.

#include "core/TextTable.h"

// Status line; port.
inline constexpr TextRef kStatusWaitsInUpdateMode{
    "[FirmwareFleet]", 0,
    "The breathalyser on %s waits in its update mode (not updated). Click \"Check for Updates "
    "and Install\" to update it, or disconnect it."};
// A device in its update mode whose model is not known, with no firmware chosen.
inline constexpr TextRef kUnknownModelInUpdateModeText{
    "[FirmwareFleet]", 1,
    "The model of the breathalyser in its update mode is not known, so no firmware can be chosen "
    "for it. Load its firmware code file with Reload on the Code File page of the settings, then "
    "click \"Check for Updates and Install\"."};

inline constexpr TextRef kFleetTexts[] = {
    kStatusWaitsInUpdateMode,
    kUnknownModelInUpdateModeText,
};
