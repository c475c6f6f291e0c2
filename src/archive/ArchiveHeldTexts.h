#pragma once
// Texts of the downloads held in the data folder until the archive can take
// them (the section's first texts are the window's, app/ui/ArchiveStatusTexts.h).

#include <array>

#include "core/TextTable.h"

// The file the download is kept in.
inline constexpr TextRef kDownloadHeldInFile{
    "[DownloadKeeping]", 3,
    "The download is kept in %s and archived the next time the archive is used (a download, an "
    "archive command, or the start of the program)."};
// Why it could not be kept.
inline constexpr TextRef kDownloadNotHeld{
    "[DownloadKeeping]", 4,
    "The download could not be kept for later either (%s): it is not archived; its results file "
    "holds its records."};
// Downloads archived.
inline constexpr TextRef kHeldDownloadsArchived{
    "[DownloadKeeping]", 5, "%s downloads that earlier runs could not archive are archived now."};
// Downloads left, the folder.
inline constexpr TextRef kHeldDownloadsLeft{
    "[DownloadKeeping]", 6,
    "%s downloads that earlier runs could not archive are still waiting in %s."};
inline constexpr std::array kHeldDownloadTexts{kDownloadHeldInFile, kDownloadNotHeld,
                                               kHeldDownloadsArchived, kHeldDownloadsLeft};
