#pragma once
// Texts of a firmware update that stopped after the breathalyser's flash was
// erased: its firmware is incomplete until it is connected again and the update
// finished. Each "%s" is filled in order.

#include "core/TextTable.h"

// Log line and box when the run stops.
inline constexpr TextRef kUpdateInterruptedText{
    "[UpdateInterrupted]", 0,
    "The firmware update was interrupted after the breathalyser's flash was erased: its firmware "
    "is incomplete. Reconnect the breathalyser to finish the update; it starts in its update "
    "mode."};
// Status line; port.
inline constexpr TextRef kStatusUpdateInterrupted{
    "[UpdateInterrupted]", 1,
    "The firmware update on %s was interrupted: the breathalyser's firmware is incomplete. "
    "Reconnect it to finish the update."};
// The question when a device is found in its update mode after an interrupted run.
inline constexpr TextRef kCompleteInterruptedQuestionText{
    "[UpdateInterrupted]", 2,
    "The firmware update of the breathalyser was interrupted and its firmware is incomplete. The "
    "interrupted update will be completed now. Continue?"};
// Status line without a port.
inline constexpr TextRef kStatusUpdateInterruptedNoPort{
    "[UpdateInterrupted]", 3,
    "The firmware update was interrupted: the breathalyser's firmware is incomplete. Reconnect "
    "it to finish the update."};

inline constexpr TextRef kUpdateInterruptedTexts[] = {
    kUpdateInterruptedText,
    kStatusUpdateInterrupted,
    kCompleteInterruptedQuestionText,
    kStatusUpdateInterruptedNoPort,
};
