/*
 * The user-visible texts for the archive server's address, connection, sending, layout checks and
 * deletion. Each one is looked up in the language file by section and offset, with the fallback
 * text used otherwise. Offsets are the lookup keys, not positions in an array, so they may skip
 * numbers (as the [FleetServer] ones do). The two arrays group each section's texts defined here.
 */
#pragma once
// Texts of the shared archive server: its address, the connection and the
// sending of downloads, as (section, offset, fallback) lookups in the language
// file. Format texts fill each "%s" in order.

#include <array>

#include "core/TextTable.h"

// The address (a PostgreSQL connection URL or key=value string).
inline constexpr TextRef kArchiveServerAddressPassword{
    "[ArchiveServer]", 0,
    "The archive server address %s holds a password. Passwords are not kept in the "
    "settings: leave it out of the address and put it in the PostgreSQL password file "
    "(%s) instead."};
// Its second "%s" takes the reason the address could not be read.
inline constexpr TextRef kArchiveServerAddressUnreadable{
    "[ArchiveServer]", 1, "The archive server address %s cannot be used: %s"};
// Connecting.
inline constexpr TextRef kArchiveServerUnreachable{"[ArchiveServer]", 2,
                                                   "Cannot connect to the archive server %s: %s"};
// Filled with the shown address, the user name or "?", and the place of the password file.
inline constexpr TextRef kArchiveServerPasswordRefused{
    "[ArchiveServer]", 3,
    "The archive server %s did not accept the password of user %s (none in the password "
    "file, or a wrong one). Put the right password in the PostgreSQL password file (%s)."};
// The second "%s" is the address's sslmode, which is "prefer" when none is given.
inline constexpr TextRef kArchiveServerTlsRefused{
    "[ArchiveServer]", 4,
    "The archive server %s does not accept an encrypted (TLS) connection, which the "
    "address asks for (sslmode=%s). Nothing was sent."};
// The second "%s" is the driver's words for the break.
inline constexpr TextRef kArchiveServerLost{
    "[ArchiveServer]", 5,
    "The archive server %s stopped answering during the send (%s). The download that was "
    "being sent stays in the local archive and is sent again later."};
// Filled with the server's own error text.
inline constexpr TextRef kArchiveServerRefusedData{"[ArchiveServer]", 6,
                                                   "The archive server %s refused the data: %s"};
// Filled with the shown address, the server's version from Detail, and this program's version.
inline constexpr TextRef kArchiveServerNewerSchema{
    "[ArchiveServer]", 7,
    "The archive on the server %s is of a newer version (%s) than this program knows (%s). "
    "Nothing was sent; please update the program."};
// Its "%s" takes the local database's error text, or the version of newer sending tables.
inline constexpr TextRef kArchiveServerLocalArchive{
    "[ArchiveServer]", 8,
    "The local archive could not be read or marked while sending to the archive server %s: %s"};
// The outcome of a send.
inline constexpr TextRef kArchiveServerSent{
    "[ArchiveServer]", 9, "Sent to the archive server %s: %s downloads, %s new records."};
// Takes only the count of downloads not yet sent.
inline constexpr TextRef kArchiveServerUnsent{
    "[ArchiveServer]", 10,
    "%s downloads are not on the archive server yet; they are sent when it can be reached."};
// Has no "%s" and is used as is.
inline constexpr TextRef kArchiveServerNoDriver{
    "[ArchiveServer]", 11,
    "This program has no PostgreSQL driver (Qt SQL QPSQL); the archive server cannot be "
    "used."};
// Lists all twelve [ArchiveServer] texts, offsets 0 to 11, in offset order.
inline constexpr std::array kArchiveServerTexts{
    kArchiveServerAddressPassword, kArchiveServerAddressUnreadable,
    kArchiveServerUnreachable,     kArchiveServerPasswordRefused,
    kArchiveServerTlsRefused,      kArchiveServerLost,
    kArchiveServerRefusedData,     kArchiveServerNewerSchema,
    kArchiveServerLocalArchive,    kArchiveServerSent,
    kArchiveServerUnsent,          kArchiveServerNoDriver,
};
// The server's layout, its time limits and conflicts.
inline constexpr TextRef kFleetEarlierLayout{
    "[FleetServer]", 0,
    "The archive on the server %s was made by an earlier version of this program, in a form "
    "it no longer sends to. Nothing was sent. Its owner makes a new database for it and runs "
    "brevalon-cli --archive URL archive setup-server there; every PC then sends its whole "
    "archive again."};
// Filled with the shown address only.
inline constexpr TextRef kFleetNotSetUp{
    "[FleetServer]", 1,
    "The archive on the server %s is not set up, and this login may not set it up. Nothing "
    "was sent. The server's owner runs brevalon-cli --archive URL archive setup-server once."};
// The second "%s" is the comma-separated list of missing parts.
inline constexpr TextRef kFleetLayoutDamaged{
    "[FleetServer]", 2,
    "The archive on the server %s lacks parts this program needs (%s). Nothing was sent into "
    "it. Its owner repairs it with brevalon-cli --archive URL archive setup-server."};
// Also used for the lock and statement timeouts found by ClassifyServerError.
inline constexpr TextRef kFleetTimedOut{
    "[FleetServer]", 3,
    "The archive server %s did not answer in time (%s). What was not sent stays in the local "
    "archive and is sent again later."};
// Takes only the number of conflicting records; the conflict lines follow it.
inline constexpr TextRef kFleetConflictsFound{
    "[FleetServer]", 4,
    "%s records arrived with other values than the archive server holds. Both versions are "
    "kept on the server:"};
// Five values in order: device, counter, test, the server's side, then the arriving side.
inline constexpr TextRef kFleetConflictLine{
    "[FleetServer]", 5, "device %s, counter %s, test of %s: the server holds %s; then came %s"};
// One side of a conflict, with four values.
inline constexpr TextRef kFleetConflictSide{"[FleetServer]", 6, "%s from %s (site %s, %s)"};
// Takes the raw reading only.
inline constexpr TextRef kFleetConflictRaw{"[FleetServer]", 7, "(raw reading %s)"};
// Offset 10 breaks the run of offsets, which is allowed because lookup goes by offset.
inline constexpr TextRef kFleetConflictsOfDevice{
    "[FleetServer]", 10,
    "The archive server holds other versions of %s records of device %s (both kept):"};
// Says nothing is deleted unless --yes is given.
inline constexpr TextRef kFleetWouldDelete{
    "[FleetServer]", 23,
    "The archive server %s: the records taken before %s would be deleted (about %s records). "
    "Nothing is deleted without --yes."};
// Four values: the server, the count of records, the cut-off, and the number of whole months.
inline constexpr TextRef kFleetDeleted{
    "[FleetServer]", 24,
    "Deleted from the archive server %s: %s records taken before %s (%s whole months)."};
// Lists the eleven [FleetServer] texts defined in this file.
inline constexpr std::array kFleetServerTexts{
    kFleetEarlierLayout,     kFleetNotSetUp,     kFleetLayoutDamaged, kFleetTimedOut,
    kFleetConflictsFound,    kFleetConflictLine, kFleetConflictSide,  kFleetConflictRaw,
    kFleetConflictsOfDevice, kFleetWouldDelete,  kFleetDeleted,
};
