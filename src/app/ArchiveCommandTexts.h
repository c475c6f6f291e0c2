/*
 * Declares the texts that the headless archive commands print. Each one names a language-file
 * section and an index within it, with the English text used in its place, where each "%s" is
 * filled in order by the caller. All ten are also gathered into one array.
 */
#pragma once
// Texts of the headless front end's archive commands, as (section, offset,
// fallback) lookups in the language file. Format texts fill each "%s" in order.

#include "core/TextTable.h"

inline constexpr TextRef kCliArchived{"[ArchiveCommands]", 0,
                                      "Archived in %s: %s new records, %s already archived."};
inline constexpr TextRef kCliArchivedIncomplete{
    "[ArchiveCommands]", 1,
    "Archived in %s as an incomplete download: %s new records, %s already archived."};
inline constexpr TextRef kCliImportProgress{"[ArchiveCommands]", 2, "Importing file %s of %s: %s"};
inline constexpr TextRef kCliImportRefused{"[ArchiveCommands]", 3, "Refused %s: %s"};
inline constexpr TextRef kCliExported{"[ArchiveCommands]", 4, "Exported %s records to %s."};
inline constexpr TextRef kCliExportNotWritten{"[ArchiveCommands]", 5,
                                              "The export was not written to %s: %s"};
inline constexpr TextRef kCliNoServer{
    "[ArchiveCommands]", 6, "No archive server is named: give its address with --archive URL."};
inline constexpr TextRef kCliUnknownSerial{"[ArchiveCommands]", 7,
                                           "The archive holds no device with serial %s."};
inline constexpr TextRef kCliExportExists{
    "[ArchiveCommands]", 8,
    "The export was not written to %s (it exists; use --force to overwrite)."};
// This one is looked up in the [ArchiveExportChoice] section at index 5, not in [ArchiveCommands].
inline constexpr TextRef kCliExportOneDevice{
    "[ArchiveExportChoice]", 5,
    "The results file holds the records of one device: choose it with --device (the records "
    "belong to %s devices)."};

// Holds all ten texts declared above, so code that walks the array reaches each of them.
inline constexpr TextRef kArchiveCommandTexts[] = {
    kCliArchived,     kCliArchivedIncomplete, kCliImportProgress, kCliImportRefused,
    kCliExported,     kCliExportNotWritten,   kCliNoServer,       kCliUnknownSerial,
    kCliExportExists, kCliExportOneDevice,
};
