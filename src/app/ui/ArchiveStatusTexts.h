#pragma once
// Texts of the window program's archiving: what became of a download in the
// local archive, and the status line's note of downloads the archive server
// does not have yet. Format texts fill each "%s" in order.

#include <array>

#include "core/TextTable.h"

inline constexpr TextRef kWindowArchived{"[ArchiveStatus]", 0,
                                         "Archived in %s: %s new records, %s already archived."};
inline constexpr TextRef kWindowArchivedIncomplete{
    "[ArchiveStatus]", 1,
    "Archived in %s as incomplete (the download was cut off): %s new records, %s already "
    "archived."};
inline constexpr TextRef kWindowNotArchived{
    "[ArchiveStatus]", 2,
    "This download was not archived; the results window still has it, and Save keeps it in a "
    "results file."};
inline constexpr TextRef kWindowUnsentNote{"[ArchiveStatus]", 3,
                                           "%s downloads not sent to the archive server"};
inline constexpr std::array kArchiveStatusTexts{kWindowArchived, kWindowArchivedIncomplete,
                                                kWindowNotArchived, kWindowUnsentNote};
