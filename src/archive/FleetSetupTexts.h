/*
 * Gathers every message of setting up the archive server and of a refused send as TextRef
 * constants, numbered 0 to 12 in one section, so a language file can replace each by its offset
 * while the fallback keeps the English wording. The texts are only data: code picks one, looks it
 * up in a TextTable and fills its placeholders. The array at the end lists all of them in offset
 * order.
 */
#pragma once
// Texts of setting up the archive server (brevalon-cli archive setup-server)
// and of a login that may not send, as (section, offset, fallback) lookups in
// the language file. Format texts fill each "%s" in order.

#include <array>

#include "core/TextTable.h"

// There are three layout texts: one for a layout made, one for a layout brought up from an older
// version, and one for a layout already current. Only the migrated one takes two versions, so it
// has one placeholder more than the others.
inline constexpr TextRef kFleetSetupLayoutMade{
    "[FleetSetup]", 0, "Made the archive's layout on the server %s (version %s)."};
inline constexpr TextRef kFleetSetupLayoutMigrated{
    "[FleetSetup]", 1, "Brought the archive's layout on the server %s from version %s to %s."};
inline constexpr TextRef kFleetSetupLayoutCurrent{
    "[FleetSetup]", 2, "The archive's layout on the server %s is at version %s already."};
// The role lists fill a single %s, so the names arrive already joined into one string.
inline constexpr TextRef kFleetSetupRolesMade{"[FleetSetup]", 3, "Made the group roles: %s."};
inline constexpr TextRef kFleetSetupRolesThere{"[FleetSetup]", 4,
                                               "These group roles were there already: %s."};
// The three placeholders are role names, filled in the order sender, reader and the role that may
// do everything.
inline constexpr TextRef kFleetSetupRightsGiven{
    "[FleetSetup]", 5,
    "Gave each role its rights: %s sends downloads and reads, and may neither change nor "
    "delete a record; %s only reads; %s may do everything, retention too."};
// Ends with a colon because the SQL lines that give a PC its own login follow it in the setup
// text.
inline constexpr TextRef kFleetSetupLoginHint{
    "[FleetSetup]", 6,
    "To give a PC its own login, the server's owner types (in psql), with a password of its "
    "own and the role it needs:"};
// In this text and the next, the first %s is the server and the second is the server's own reason.
inline constexpr TextRef kFleetSetupMayNotMakeRoles{
    "[FleetSetup]", 7,
    "The group roles could not be made on the archive server %s (%s). Run setup-server as a "
    "login that may make roles (a superuser, or one with CREATEROLE)."};
inline constexpr TextRef kFleetSetupRightsNotGiven{
    "[FleetSetup]", 8,
    "The rights could not all be given on the archive server %s (%s). Run setup-server as "
    "the owner of the archive's tables."};
// Takes the login, the server and the missing rights, in that order. The role name brevalon_sender
// is part of the text itself, so a translation keeps it unchanged.
inline constexpr TextRef kFleetMayNotSend{
    "[FleetSetup]", 9,
    "The login %s may not send to the archive server %s: it lacks %s. Nothing was sent. The "
    "server's owner makes it a member of brevalon_sender."};
// Takes three values: the server, the file of the authority, and the name the certificate was
// checked against.
inline constexpr TextRef kFleetCertificateRefused{
    "[FleetSetup]", 10,
    "The archive server %s is not trusted: its certificate is not signed by the authority in "
    "%s, or is not made for the server's name (%s). Nothing was sent."};
// Like offset 9, it names both group roles literally, and a translation keeps them as they are.
inline constexpr TextRef kFleetNoRights{
    "[FleetSetup]", 11,
    "The login %s has no rights on the archive on the server %s. Nothing was sent. The "
    "server's owner makes it a member of brevalon_sender (to send) or brevalon_reader (to "
    "read)."};
// Only the server fills it; pool_mode = session is the pooler's own setting and stays
// untranslated.
inline constexpr TextRef kFleetTransactionPooler{
    "[FleetSetup]", 12,
    "The archive server %s is reached through a connection pooler in transaction mode. "
    "Sending works through it, but the fleet cannot be read through it. For reading, name "
    "the server itself or an entry of the pooler in session mode (pool_mode = session)."};
// std::array deduces its element type and its size of thirteen from these initializers, so a text
// added above must also be added here to be listed.
inline constexpr std::array kFleetSetupTexts{
    kFleetSetupLayoutMade,   kFleetSetupLayoutMigrated,  kFleetSetupLayoutCurrent,
    kFleetSetupRolesMade,    kFleetSetupRolesThere,      kFleetSetupRightsGiven,
    kFleetSetupLoginHint,    kFleetSetupMayNotMakeRoles, kFleetSetupRightsNotGiven,
    kFleetMayNotSend,        kFleetCertificateRefused,   kFleetNoRights,
    kFleetTransactionPooler,
};
