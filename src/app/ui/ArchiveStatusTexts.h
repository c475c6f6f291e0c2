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
// A download the archive could not take: records, seconds to the next try.
inline constexpr TextRef kDownloadHeldInMemory{
    "[DownloadKeeping]", 0,
    "This download was not archived yet: its %s records are kept in memory and archived as soon "
    "as the archive can be used again (tried every %s s). Keep the program running until the log "
    "says so; the results window has them, and Save keeps them in a results file."};
// The archive file, new records, records already archived.
inline constexpr TextRef kHeldDownloadArchived{
    "[DownloadKeeping]", 1,
    "The download kept in memory is now archived in %s: %s new records, %s already archived."};
// Downloads held in memory.
inline constexpr TextRef kCloseWithDownloadsHeldText{
    "[DownloadKeeping]", 2,
    "%s downloads are not archived yet: the archive cannot be used. If you close the program now, "
    "they are kept in the data folder and archived the next time the program can use the "
    "archive. Close now?"};
inline constexpr std::array kDownloadKeepingTexts{kDownloadHeldInMemory, kHeldDownloadArchived,
                                                  kCloseWithDownloadsHeldText};
inline constexpr std::array kArchiveStatusTexts{kWindowArchived, kWindowArchivedIncomplete,
                                                kWindowNotArchived, kWindowUnsentNote};
