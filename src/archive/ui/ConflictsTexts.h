#pragma once
// Texts of the archive window's conflicts: the list and the mark on a device.

#include <array>

#include "core/TextTable.h"

inline constexpr TextRef kFleetConflictsTitle{"[FleetServer]", 11,
                                              "Conflicts on the archive server"};
inline constexpr TextRef kFleetConflictDevice{"[FleetServer]", 12, "Device"};
inline constexpr TextRef kFleetConflictCounter{"[FleetServer]", 13, "Counter"};
inline constexpr TextRef kFleetConflictTest{"[FleetServer]", 14, "Test of"};
inline constexpr TextRef kFleetConflictHeld{"[FleetServer]", 15, "First version"};
inline constexpr TextRef kFleetConflictHeldBy{"[FleetServer]", 16, "Sent by (site)"};
inline constexpr TextRef kFleetConflictHeldAt{"[FleetServer]", 17, "Received"};
inline constexpr TextRef kFleetConflictArrived{"[FleetServer]", 18, "Other version"};
inline constexpr TextRef kFleetConflictArrivedBy{"[FleetServer]", 19, "Sent by (site)"};
inline constexpr TextRef kFleetConflictArrivedAt{"[FleetServer]", 20, "Received"};
inline constexpr TextRef kFleetConflictsButton{"[FleetServer]", 21, "Conflicts (%s)…"};
inline constexpr TextRef kFleetConflictsBadge{
    "[FleetServer]", 22,
    "%s records of this device arrived with other values than the server held first; both "
    "versions are kept. See Conflicts."};
inline constexpr std::array kConflictsTexts{
    kFleetConflictsTitle,    kFleetConflictDevice,    kFleetConflictCounter, kFleetConflictTest,
    kFleetConflictHeld,      kFleetConflictHeldBy,    kFleetConflictHeldAt,  kFleetConflictArrived,
    kFleetConflictArrivedBy, kFleetConflictArrivedAt, kFleetConflictsButton, kFleetConflictsBadge};
