#pragma once
// Texts of the archive window's shared server: the switch between this PC's
// archive and the fleet on the server, and sending on demand.

#include <array>

#include "core/TextTable.h"

inline constexpr TextRef kArchiveShowLocal{"[ArchiveStatus]", 4, "This PC (local archive)"};
inline constexpr TextRef kArchiveShowFleet{"[ArchiveStatus]", 5,
                                           "The fleet on the server (all PCs)"};
inline constexpr TextRef kArchiveSendNow{"[ArchiveStatus]", 6, "Send now"};
inline constexpr TextRef kArchiveFleetUnavailable{"[ArchiveStatus]", 7,
                                                  "The fleet on the server cannot be shown: %s"};
inline constexpr TextRef kArchiveFleetConnecting{"[ArchiveStatus]", 11,
                                                 "Connecting to the archive server…"};
inline constexpr std::array kArchiveFleetTexts{kArchiveShowLocal, kArchiveShowFleet,
                                               kArchiveSendNow, kArchiveFleetUnavailable,
                                               kArchiveFleetConnecting};
