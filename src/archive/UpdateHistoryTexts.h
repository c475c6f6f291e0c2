/*
 * Lists the texts of the update history as TextRef constants numbered 0 to 19 in one section. They
 * run from the log lines written when the archive cannot keep or read a run to the archive
 * window's column titles, outcome words and hints. Only offsets 0, 1 and 3 take a value; the rest
 * are fixed phrases. The array at the end holds all of them in offset order.
 */
#pragma once
// Texts of the update history: keeping a programming run in the archive, and
// the history shown per device in the archive window. Each "%s" is filled in
// order.

#include "core/TextTable.h"

// Log lines; the archive's error.
inline constexpr TextRef kHistoryNotWrittenText{
    "[UpdateHistory]", 0,
    "The firmware update was not kept in the update history of the archive: %s"};
// Like offset 0, it is filled with the archive's error.
inline constexpr TextRef kHistoryNotReadText{
    "[UpdateHistory]", 1, "The update history of the archive could not be read: %s"};
// The archive window.
inline constexpr TextRef kHistoryButtonCaption{"[UpdateHistory]", 2, "Update history…"};
inline constexpr TextRef kHistoryTitle{"[UpdateHistory]", 3, "Update history of %s"};  // serial
// These are the window's column titles; the exports in UpdateHistoryExport.cpp use their own fixed
// English titles instead.
inline constexpr TextRef kHistoryWhenColumn{"[UpdateHistory]", 4, "Started"};
inline constexpr TextRef kHistoryFromColumn{"[UpdateHistory]", 5, "From version"};
inline constexpr TextRef kHistoryToColumn{"[UpdateHistory]", 6, "To version"};
inline constexpr TextRef kHistoryOutcomeColumn{"[UpdateHistory]", 7, "Outcome"};
inline constexpr TextRef kHistoryStepColumn{"[UpdateHistory]", 8, "Failing step"};
inline constexpr TextRef kHistoryCodeFileColumn{"[UpdateHistory]", 9, "Code file"};
inline constexpr TextRef kHistoryShaColumn{"[UpdateHistory]", 10, "SHA-256 of the code file"};
inline constexpr TextRef kHistoryEmptyText{"[UpdateHistory]", 11,
                                           "No firmware update of this device is kept."};
// Words for how a run ended.
inline constexpr TextRef kHistoryUpdated{"[UpdateHistory]", 12, "updated"};
inline constexpr TextRef kHistoryUpdatedInUpdateMode{"[UpdateHistory]", 13,
                                                     "updated, waits in its update mode"};
inline constexpr TextRef kHistoryFailed{"[UpdateHistory]", 14, "failed"};
inline constexpr TextRef kHistoryInterrupted{"[UpdateHistory]", 15,
                                             "interrupted: firmware incomplete"};
inline constexpr TextRef kHistoryNoAnswer{"[UpdateHistory]", 16, "no answer"};
inline constexpr TextRef kHistoryChooseDeviceText{
    "[UpdateHistory]", 17, "Choose one device in the list to see its update history."};
// Shown in place of a version that is not known.
inline constexpr TextRef kHistoryUnknownVersion{"[UpdateHistory]", 18, "unknown"};
inline constexpr TextRef kHistoryButtonHint{
    "[UpdateHistory]", 19,
    "The firmware updates of the chosen device: when, from which version "
    "to which, and how they ended"};

// Holds all twenty texts in offset order, so a text added above must also be added here.
inline constexpr TextRef kUpdateHistoryTexts[] = {
    kHistoryNotWrittenText, kHistoryNotReadText,
    kHistoryButtonCaption,  kHistoryTitle,
    kHistoryWhenColumn,     kHistoryFromColumn,
    kHistoryToColumn,       kHistoryOutcomeColumn,
    kHistoryStepColumn,     kHistoryCodeFileColumn,
    kHistoryShaColumn,      kHistoryEmptyText,
    kHistoryUpdated,        kHistoryUpdatedInUpdateMode,
    kHistoryFailed,         kHistoryInterrupted,
    kHistoryNoAnswer,       kHistoryChooseDeviceText,
    kHistoryUnknownVersion, kHistoryButtonHint,
};
