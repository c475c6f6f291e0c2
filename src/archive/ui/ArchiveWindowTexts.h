/*
 * Every text of the archive window and of its table-export separator choice, each a TextRef giving
 * its section of the language file, its offset within that section and the English fallback.
 * Offsets run from 0 without gaps inside each section, so a new text takes the next free offset of
 * its section. The list at the end names every one of them. Format texts are filled by FillFormat,
 * one value for each "%s" in the order the placeholders appear.
 */
#pragma once
// Texts of the archive window, as (section, offset, fallback) lookups in the
// language file. Format texts fill each "%s" in order.

#include "core/TextTable.h"

inline constexpr TextRef kArchiveCaption{"[ArchiveWindow]", 0, "Archive"};
inline constexpr TextRef kArchiveHint{"[ArchiveWindow]", 1,
                                      "Every download and imported file, by device"};
inline constexpr TextRef kArchiveModel{"[ArchiveWindow]", 2, "Model"};
inline constexpr TextRef kArchiveSerial{"[ArchiveWindow]", 3, "Serial number"};
inline constexpr TextRef kArchiveFirmware{"[ArchiveWindow]", 4, "Firmware"};
inline constexpr TextRef kArchiveLastDownload{"[ArchiveWindow]", 5, "Last download"};
inline constexpr TextRef kArchiveRecords{"[ArchiveWindow]", 6, "Records"};
inline constexpr TextRef kArchiveCalibration{"[ArchiveWindow]", 7, "Calibration"};
inline constexpr TextRef kArchiveBadgeDue{"[ArchiveWindow]", 8, "due"};
inline constexpr TextRef kArchiveBadgeSoon{"[ArchiveWindow]", 9, "soon"};
inline constexpr TextRef kArchiveBadgeOverdue{"[ArchiveWindow]", 10, "overdue"};
// Offsets 8 to 11 are the calibration badges. The unknown badge has its own entry, apart from
// kArchiveUnknown at 44, so the two can be translated differently.
inline constexpr TextRef kArchiveBadgeUnknown{"[ArchiveWindow]", 11, "unknown"};
inline constexpr TextRef kArchiveFrom{"[ArchiveWindow]", 12, "From"};
inline constexpr TextRef kArchiveTo{"[ArchiveWindow]", 13, "To"};
inline constexpr TextRef kArchiveAny{"[ArchiveWindow]", 14, "any"};
// Offsets 15 to 19 are the result words and the words for the test modes.
inline constexpr TextRef kArchiveAlcohol{"[ArchiveWindow]", 15, "Alcohol found"};
inline constexpr TextRef kArchiveNoAlcohol{"[ArchiveWindow]", 16, "No alcohol"};
inline constexpr TextRef kArchiveActive{"[ArchiveWindow]", 17, "Active"};
inline constexpr TextRef kArchiveQuick{"[ArchiveWindow]", 18, "Quick"};
inline constexpr TextRef kArchivePassive{"[ArchiveWindow]", 19, "Passive"};
inline constexpr TextRef kArchiveSearch{"[ArchiveWindow]", 20, "Free text contains"};
// Takes one value, the record count already turned into text: "1200" gives "1200 records".
inline constexpr TextRef kArchiveCount{"[ArchiveWindow]", 21, "%s records"};
// Offsets 22 to 31 name the fields of a record, from the device through to the free text's bytes.
inline constexpr TextRef kArchiveDevice{"[ArchiveWindow]", 22, "Device"};
inline constexpr TextRef kArchiveCounter{"[ArchiveWindow]", 23, "Counter"};
inline constexpr TextRef kArchiveDate{"[ArchiveWindow]", 24, "Date"};
inline constexpr TextRef kArchiveTime{"[ArchiveWindow]", 25, "Time"};
inline constexpr TextRef kArchiveMode{"[ArchiveWindow]", 26, "Mode"};
inline constexpr TextRef kArchiveReading{"[ArchiveWindow]", 27, "Reading"};
inline constexpr TextRef kArchiveResult{"[ArchiveWindow]", 28, "Result"};
inline constexpr TextRef kArchiveUnit{"[ArchiveWindow]", 29, "Unit"};
inline constexpr TextRef kArchiveFreeText{"[ArchiveWindow]", 30, "Free text"};
inline constexpr TextRef kArchiveBytes{"[ArchiveWindow]", 31, "Free text bytes"};
// Takes one value: when the record was archived.
inline constexpr TextRef kArchiveDownloaded{"[ArchiveWindow]", 32, "Downloaded, archived %s"};
// Takes two values in this order: the file's name, then when it was archived. A translation has to
// keep that order, since the placeholders are filled strictly in order.
inline constexpr TextRef kArchiveImported{"[ArchiveWindow]", 33,
                                          "Imported from the file %s, archived %s"};
// Offsets 34 to 37 are the export entries.
inline constexpr TextRef kArchiveExportCsv{"[ArchiveWindow]", 34, "Table (.csv)…"};
inline constexpr TextRef kArchiveExportWorkbook{"[ArchiveWindow]", 35, "Workbook…"};
inline constexpr TextRef kArchiveExportText{"[ArchiveWindow]", 36, "Results file…"};
inline constexpr TextRef kArchiveExportReport{"[ArchiveWindow]", 37, "Report…"};
// Takes one value: how many devices the shown records belong to.
inline constexpr TextRef kArchiveOneDevice{
    "[ArchiveWindow]", 38,
    "This export is made for one device: choose one device in the list (the records shown "
    "belong to %s devices)."};
inline constexpr TextRef kArchiveWritten{"[ArchiveWindow]", 39, "Written: %s"};
// Takes two values: first what could not be written, then the reason.
inline constexpr TextRef kArchiveNotWritten{"[ArchiveWindow]", 40, "%s could not be written: %s"};
inline constexpr TextRef kArchiveNoRecords{"[ArchiveWindow]", 41, "No records to export."};
inline constexpr TextRef kArchiveSource{"[ArchiveWindow]", 42, "Source"};
inline constexpr TextRef kArchiveAllDevices{"[ArchiveWindow]", 43,
                                            "No device chosen: the records of all devices."};
// This is the window's general unknown word, kept separate from the calibration badge at offset
// 11.
inline constexpr TextRef kArchiveUnknown{"[ArchiveWindow]", 44, "unknown"};

// The separator of a table (.csv) export.
inline constexpr TextRef kArchiveCsvSeparator{"[ArchiveExportChoice]", 0, "Table separator:"};
// The export choice is a section of its own, so its offsets start again at 0.
inline constexpr TextRef kArchiveCsvLocale{"[ArchiveExportChoice]", 1, "as in your locale"};
inline constexpr TextRef kArchiveCsvComma{"[ArchiveExportChoice]", 2, "comma (,)"};
inline constexpr TextRef kArchiveCsvSemicolon{"[ArchiveExportChoice]", 3, "semicolon (;)"};
inline constexpr TextRef kArchiveCsvTab{"[ArchiveExportChoice]", 4, "tab"};

// Holds every TextRef of this file once: the window section in offset order, then the separator
// choice, 50 entries in all.
inline constexpr TextRef kArchiveWindowTexts[] = {
    kArchiveCaption,      kArchiveHint,         kArchiveModel,        kArchiveSerial,
    kArchiveFirmware,     kArchiveLastDownload, kArchiveRecords,      kArchiveCalibration,
    kArchiveBadgeDue,     kArchiveBadgeSoon,    kArchiveBadgeOverdue, kArchiveBadgeUnknown,
    kArchiveFrom,         kArchiveTo,           kArchiveAny,          kArchiveAlcohol,
    kArchiveNoAlcohol,    kArchiveActive,       kArchiveQuick,        kArchivePassive,
    kArchiveSearch,       kArchiveCount,        kArchiveDevice,       kArchiveCounter,
    kArchiveDate,         kArchiveTime,         kArchiveMode,         kArchiveReading,
    kArchiveResult,       kArchiveUnit,         kArchiveFreeText,     kArchiveBytes,
    kArchiveDownloaded,   kArchiveImported,     kArchiveExportCsv,    kArchiveExportWorkbook,
    kArchiveExportText,   kArchiveExportReport, kArchiveOneDevice,    kArchiveWritten,
    kArchiveNotWritten,   kArchiveNoRecords,    kArchiveSource,       kArchiveAllDevices,
    kArchiveUnknown,      kArchiveCsvSeparator, kArchiveCsvLocale,    kArchiveCsvComma,
    kArchiveCsvSemicolon, kArchiveCsvTab,
};
