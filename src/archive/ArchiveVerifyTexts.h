/*
 * Declares the language-file lookups for verifying a results file against the archive: the verdict
 * line, the description of each archived source, one line per discrepancy, field names, the
 * archive window's button, hint and file dialog, and a note on a later download. Every TextRef
 * uses the same section, has its own offset from 0 to 25, and carries an English fallback whose
 * "%s" slots are filled in order.
 */
#pragma once
// Texts of the verification of a results file against the archive, as
// (section, offset, fallback) lookups in the language file. Format texts fill
// each "%s" in order.

#include "core/TextTable.h"

// The answer's first line: the verdict and the archived source(s) it is about.
inline constexpr TextRef kVerifyMatch{"[ArchiveVerify]", 0, "match: %s"};
inline constexpr TextRef kVerifyIncomplete{"[ArchiveVerify]", 1, "incomplete: %s"};
inline constexpr TextRef kVerifyDiffers{"[ArchiveVerify]", 2, "differs: %s"};
// A source: when it was archived, on which PC, how many records it held.
inline constexpr TextRef kVerifyDownload{"[ArchiveVerify]", 3,
                                         "the download of %s on %s (%s records)"};
// Four slots, in the fallback's order: the file's name, when it was imported, on which PC, and how
// many records it held.
inline constexpr TextRef kVerifyImported{"[ArchiveVerify]", 4,
                                         "the results file %s imported %s on %s (%s records)"};
// The one slot is the count the device held, which the download text's own record count can be set
// against.
inline constexpr TextRef kVerifyCutOff{"[ArchiveVerify]", 5,
                                       "the download was cut off: the device held %s records"};
// What is wrong, one line each.
inline constexpr TextRef kVerifyMissingCounters{"[ArchiveVerify]", 6, "missing counters: %s"};
// Four slots: the row, the field (a name such as those at offsets 14 to 17), the file's value,
// then the archive's value.
inline constexpr TextRef kVerifyFieldDiffers{"[ArchiveVerify]", 7,
                                             "row %s: %s differs (file: %s, archive: %s)"};
inline constexpr TextRef kVerifyNotArchived{"[ArchiveVerify]", 8, "row %s is not in the archive"};
// Two row numbers: the row that repeats, then the row it repeats.
inline constexpr TextRef kVerifyDoubled{"[ArchiveVerify]", 9, "row %s doubles row %s"};
inline constexpr TextRef kVerifyOutOfOrder{"[ArchiveVerify]", 10,
                                           "row %s is out of the order the device gave"};
inline constexpr TextRef kVerifyUnreadableRow{"[ArchiveVerify]", 11,
                                              "row %s has no readable counter, date and time"};
inline constexpr TextRef kVerifyHeaderDiffers{"[ArchiveVerify]", 12,
                                              "header %s differs (file: %s, archive: %s)"};
inline constexpr TextRef kVerifyHeaderMissing{"[ArchiveVerify]", 13,
                                              "header %s is missing (archive: %s)"};
// The field names have no slot of their own and give only a word.
inline constexpr TextRef kVerifyFieldMode{"[ArchiveVerify]", 14, "test mode"};
inline constexpr TextRef kVerifyFieldResult{"[ArchiveVerify]", 15, "result"};
inline constexpr TextRef kVerifyFieldDate{"[ArchiveVerify]", 16, "date"};
inline constexpr TextRef kVerifyFieldTime{"[ArchiveVerify]", 17, "time"};
// The slot is a number of records, not a row.
inline constexpr TextRef kVerifyDeleted{"[ArchiveVerify]", 18,
                                        "%s records of this download are no longer in the archive"};
inline constexpr TextRef kVerifyNoRows{"[ArchiveVerify]", 19, "the file holds no rows"};
// The slot is the device, and the text applies only when none of the file's rows were found
// archived.
inline constexpr TextRef kVerifyNoSource{"[ArchiveVerify]", 20,
                                         "no row of this file is archived for device %s"};
// The archive window.
inline constexpr TextRef kVerifyButton{"[ArchiveVerify]", 21, "Verify a results file…"};
inline constexpr TextRef kVerifyButtonHint{
    "[ArchiveVerify]", 22,
    "Whether a results file holds exactly what the archive holds of its download"};
inline constexpr TextRef kVerifyChooseFile{"[ArchiveVerify]", 23,
                                           "Choose the results file to verify"};
inline constexpr TextRef kVerifyFileKind{"[ArchiveVerify]", 24, "Results files"};

// A later download, the records it holds beyond the file's rows.
inline constexpr TextRef kVerifyLaterDownload{
    "[ArchiveVerify]", 25,
    "note: %s holds every row of this file and %s records more; a file saved from it must hold "
    "them too"};

// Every text above, in offset order 0 to 25. A text added above is not part of this list until it
// is also added here.
inline constexpr TextRef kArchiveVerifyTexts[] = {
    kVerifyMatch,         kVerifyIncomplete,    kVerifyDiffers,         kVerifyDownload,
    kVerifyImported,      kVerifyCutOff,        kVerifyMissingCounters, kVerifyFieldDiffers,
    kVerifyNotArchived,   kVerifyDoubled,       kVerifyOutOfOrder,      kVerifyUnreadableRow,
    kVerifyHeaderDiffers, kVerifyHeaderMissing, kVerifyFieldMode,       kVerifyFieldResult,
    kVerifyFieldDate,     kVerifyFieldTime,     kVerifyDeleted,         kVerifyNoRows,
    kVerifyNoSource,      kVerifyButton,        kVerifyButtonHint,      kVerifyChooseFile,
    kVerifyFileKind,      kVerifyLaterDownload,
};
