/*
 * Declares the texts of the archive server and site fields in the settings window, each as a
 * TextRef with a section, an offset in it and a built-in English text, and gathers all five in one
 * array.
 */
#pragma once
// Texts of the settings window's archive server address.

#include <array>

#include "core/TextTable.h"

inline constexpr TextRef kArchiveServerCaption{"[ArchiveStatus]", 8, "Archive server:"};
inline constexpr TextRef kArchiveServerHint{
    "[ArchiveStatus]", 9,
    "A shared archive on a PostgreSQL server, e.g. "
    "postgresql://user@host:5432/fleet?sslmode=require (empty: none). The password is not "
    "kept here: it comes from the PostgreSQL password file."};
inline constexpr TextRef kArchiveServerNotSaved{
    "[ArchiveStatus]", 10, "The archive server address could not be kept in the settings: %s"};
// The site's texts are under [FleetServer], not [ArchiveStatus], at the same offsets 8 and 9; the
// hint's %s is filled with the PC's host name.
inline constexpr TextRef kArchiveSiteCaption{"[FleetServer]", 8, "Site:"};
inline constexpr TextRef kArchiveSiteHint{
    "[FleetServer]", 9,
    "Where this PC stands (a depot, a town): the archive server shows it beside every "
    "download this PC sends. Empty: the PC's name (%s)."};
inline constexpr std::array kArchiveServerSettingTexts{kArchiveServerCaption, kArchiveServerHint,
                                                       kArchiveServerNotSaved, kArchiveSiteCaption,
                                                       kArchiveSiteHint};
