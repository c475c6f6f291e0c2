/*
 * Lists every text of deleting records as TextRef constants numbered 0 to 18 in one section: the
 * scope phrases, the command-line confirmations, the outcome messages, and the dialog's labels and
 * questions. The scope phrases at offsets 0 and 1 are filled by RetentionScopeText, and its result
 * goes into the %s of the outcome texts. The array at the end repeats all of them in offset order.
 */
#pragma once
// Texts of deleting records from the archive (both front ends), as (section,
// offset, fallback) lookups in the language file. Format texts fill each "%s"
// in order.

#include "core/TextTable.h"

// Filled with a day in the form YYYY-MM-DD.
inline constexpr TextRef kRetentionScopeBefore{"[Retention]", 0, "the records taken before %s"};
// Filled with the device's serial.
inline constexpr TextRef kRetentionScopeDevice{"[Retention]", 1, "the records of the device %s"};
// Takes the scope phrase, the archive's name and the count of records, in that order.
inline constexpr TextRef kRetentionWouldDelete{
    "[Retention]", 2, "Deleting %s from the archive %s removes %s records."};
// Takes the count of unsent records, then the server as messages name it.
inline constexpr TextRef kRetentionUnsentKnown{
    "[Retention]", 3, "%s of them are not on the archive server %s yet (as far as this PC knows)."};
inline constexpr TextRef kRetentionConfirmWithYes{
    "[Retention]", 4, "Nothing was deleted. To delete them, give the same command with --yes."};
// RetentionOutcomeText fills the archive first and then the scope, which is the reverse of their
// order in offset 6.
inline constexpr TextRef kRetentionNothing{"[Retention]", 5,
                                           "The archive %s holds none of %s; nothing was deleted."};
// RetentionOutcomeText fills the count, the scope and the archive, in that order.
inline constexpr TextRef kRetentionDeleted{
    "[Retention]", 6,
    "Deleted %s records (%s) from the archive %s. Its log keeps who deleted them and when."};
// Takes the unsent count and RetentionServerText of the request's server. The option
// --include-unsent is written into the text and stays unchanged in a translation.
inline constexpr TextRef kRetentionNotOnServer{
    "[Retention]", 7,
    "Nothing was deleted: %s of the records are not on the archive server %s yet. Send them "
    "first, or delete them anyway and lose them for good (--include-unsent on the command "
    "line)."};
// Takes no values: RetentionOutcomeText returns it just as it is looked up.
inline constexpr TextRef kRetentionServerUnknown{
    "[Retention]", 8,
    "Nothing was deleted: the archive server could not be asked whether it holds the records. "
    "Try again when it can be reached, or delete them anyway and lose what it does not hold "
    "(--include-unsent on the command line)."};
// The ellipsis is the single character …, not three dots.
inline constexpr TextRef kRetentionButton{"[Retention]", 9, "Delete records…"};
inline constexpr TextRef kRetentionButtonHint{
    "[Retention]", 10,
    "Delete records from this PC's archive as data-protection rules require: those taken "
    "before a day, or those of one device"};
inline constexpr TextRef kRetentionTitle{"[Retention]", 11, "Delete records from the archive"};
inline constexpr TextRef kRetentionChooseBefore{"[Retention]", 12,
                                                "The records taken before this day:"};
// The %s is filled with the chosen device.
inline constexpr TextRef kRetentionChooseDevice{"[Retention]", 13,
                                                "Every record of the chosen device (%s)"};
inline constexpr TextRef kRetentionIncludeUnsent{
    "[Retention]", 14, "Also records that are not on the archive server yet"};
// Takes the same three values as offset 2, phrased as a question.
inline constexpr TextRef kRetentionFirstQuestion{
    "[Retention]", 15, "Delete %s from the archive %s? That is %s records."};
// Takes only the count of records.
inline constexpr TextRef kRetentionSecondQuestion{
    "[Retention]", 16,
    "The %s records cannot be brought back. The archive's log will keep who deleted them and "
    "when. Delete them now?"};
inline constexpr TextRef kRetentionNotInFleet{
    "[Retention]", 17,
    "Records are deleted from this PC's archive only: switch back to it to delete records."};
// Takes the count and the server, like offset 3, for records that are deleted even though they are
// unsent.
inline constexpr TextRef kRetentionUnsentAnyway{
    "[Retention]", 18, "%s of them are not on the archive server %s yet and will be lost."};

// A plain array whose size follows this initializer list, so a text added above is listed only
// once it is added here.
inline constexpr TextRef kRetentionTexts[] = {
    kRetentionScopeBefore,   kRetentionScopeDevice,    kRetentionWouldDelete,
    kRetentionUnsentKnown,   kRetentionConfirmWithYes, kRetentionNothing,
    kRetentionDeleted,       kRetentionNotOnServer,    kRetentionServerUnknown,
    kRetentionButton,        kRetentionButtonHint,     kRetentionTitle,
    kRetentionChooseBefore,  kRetentionChooseDevice,   kRetentionIncludeUnsent,
    kRetentionFirstQuestion, kRetentionSecondQuestion, kRetentionNotInFleet,
    kRetentionUnsentAnyway,
};
