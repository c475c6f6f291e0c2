/*
 * Names each archive message by section "[Archive]" and an offset, with the English text used when
 * the language file lacks it. Offsets run 0 to 16, in the order the texts are declared: first why
 * an archive cannot be used or written, then import and verification messages. kArchiveTexts
 * gathers all seventeen.
 */
#pragma once
// Texts of the results archive, as (section, offset, fallback) lookups in the
// language file. Format texts fill each "%s" in order (the archive file first).

#include "core/TextTable.h"

// Why an archive cannot be used, each naming the file and what to do.
inline constexpr TextRef kArchiveNotDatabase{
    "[Archive]", 0,
    "The archive %s is not an archive database. It was left as it is; move it elsewhere to "
    "start a new archive. The program works on without the archive."};
// The second %s carries the reason the database reported.
inline constexpr TextRef kArchiveCorrupt{
    "[Archive]", 1,
    "The archive %s is damaged (%s). It was left as it is; keep a copy and restore the archive "
    "from a backup. The program works on without the archive."};
inline constexpr TextRef kArchiveReadOnly{
    "[Archive]", 2,
    "The archive %s cannot be written (%s). Allow writing to the file and its folder. The "
    "program works on without the archive."};
inline constexpr TextRef kArchiveLocked{
    "[Archive]", 3,
    "The archive %s is in use by another program (%s). Close that program and try again. The "
    "program works on without the archive."};
// The second %s is the version number the archive file records.
inline constexpr TextRef kArchiveNewer{
    "[Archive]", 4,
    "The archive %s was made by a newer version of this program (archive version %s). Update "
    "the program to use it. The program works on without the archive."};
inline constexpr TextRef kArchiveCannotOpen{
    "[Archive]", 5,
    "The archive %s cannot be opened (%s). The program works on without the archive."};
inline constexpr TextRef kArchiveWriteFailed{
    "[Archive]", 6,
    "The archive %s could not store this (%s); nothing of it was kept. The program works on "
    "without the archive."};
// Unlike the other open errors, this text does not say the program works on; the second %s names
// the missing driver.
inline constexpr TextRef kArchiveNoDriver{
    "[Archive]", 7,
    "The archive %s cannot be opened: the database driver %s is missing. Install it (Debian: "
    "libqt6sql6-sqlite or libqt6sql6-psql)."};

// Import and verification of results files.
inline constexpr TextRef kArchiveImportSummary{
    "[Archive]", 8,
    "%s files: %s new records, %s duplicates, %s files already imported, %s refused"};
// The refusal texts name why one results file was not imported.
inline constexpr TextRef kArchiveRefusedNotResults{"[Archive]", 9, "not a results file: %s"};
inline constexpr TextRef kArchiveRefusedUnreadable{"[Archive]", 10, "cannot be read: %s"};
inline constexpr TextRef kArchiveRefusedNoSerial{"[Archive]", 11,
                                                 "the file names no serial number"};
// Row texts fill %s with a row's number.
inline constexpr TextRef kArchiveRefusedRows{"[Archive]", 12,
                                             "row %s has no readable counter, date and time"};
// Shown when a verified file agrees with the archive.
inline constexpr TextRef kArchiveVerifyMatch{"[Archive]", 13, "match"};
inline constexpr TextRef kArchiveVerifyDiffers{"[Archive]", 14, "row %s differs from the archive"};
inline constexpr TextRef kArchiveVerifyMissing{"[Archive]", 15, "row %s is not in the archive"};
// The %s is the serial the file names.
inline constexpr TextRef kArchiveVerifyNoDevice{"[Archive]", 16,
                                                "the archive holds no device with serial %s"};

// Kept in offset order, so the entry at index i has offset i.
inline constexpr TextRef kArchiveTexts[] = {
    kArchiveNotDatabase,
    kArchiveCorrupt,
    kArchiveReadOnly,
    kArchiveLocked,
    kArchiveNewer,
    kArchiveCannotOpen,
    kArchiveWriteFailed,
    kArchiveNoDriver,
    kArchiveImportSummary,
    kArchiveRefusedNotResults,
    kArchiveRefusedUnreadable,
    kArchiveRefusedNoSerial,
    kArchiveRefusedRows,
    kArchiveVerifyMatch,
    kArchiveVerifyDiffers,
    kArchiveVerifyMissing,
    kArchiveVerifyNoDevice,
};
