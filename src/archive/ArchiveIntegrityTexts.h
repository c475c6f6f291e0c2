#pragma once
// Texts of the archive's safeguards (links refused, waiting for another
// program, files imported whole or not at all), as (section, offset, fallback)
// lookups in the language file. Format texts fill each "%s" in order.

#include "core/TextTable.h"

inline constexpr TextRef kArchiveLinkRefused{
    "[ArchiveIntegrity]", 0,
    "The archive %s is not opened: %s is a link to another place, which the archive never "
    "follows. It was left as it is; put the archive file itself in its place. The program works "
    "on without the archive."};
inline constexpr TextRef kArchiveWaiting{
    "[ArchiveIntegrity]", 1,
    "Waiting for the archive %s: it is held by another program. Close that program if it does "
    "not let go of it."};
// A data row of a results file that cannot be taken: file, line, why.
inline constexpr TextRef kImportRowOfText{"[ArchiveIntegrity]", 2, "%s, line %s: %s"};
inline constexpr TextRef kImportRowOfWorkbook{"[ArchiveIntegrity]", 3,
                                              "%s, row %s of the records sheet: %s"};
inline constexpr TextRef kImportRowCounter{"[ArchiveIntegrity]", 4,
                                           "the counter cannot be read (\"%s\")"};
inline constexpr TextRef kImportRowDate{"[ArchiveIntegrity]", 5,
                                        "the date cannot be read (\"%s\")"};
inline constexpr TextRef kImportRowTime{"[ArchiveIntegrity]", 6,
                                        "the time cannot be read (\"%s\")"};
inline constexpr TextRef kImportRowsRefused{
    "[ArchiveIntegrity]", 7,
    "%s rows cannot be read, so nothing of this file was stored. Mend those rows and import the "
    "file again."};

inline constexpr TextRef kArchiveIntegrityTexts[] = {
    kArchiveLinkRefused, kArchiveWaiting, kImportRowOfText, kImportRowOfWorkbook,
    kImportRowCounter,   kImportRowDate,  kImportRowTime,   kImportRowsRefused,
};
