#pragma once
// Texts of the status line: where the link stands and why a port would not
// open. Each "%s" and "%d" is filled in order.

#include "core/TextTable.h"

inline constexpr TextRef kStatusStarting{"[Status]", 0, "Starting…"};
// Ports tried, seconds searched.
inline constexpr TextRef kStatusSearching{"[Status]", 1,
                                          "Searching for the breathalyser on %s… (%d s)"};
inline constexpr TextRef kStatusNoPorts{
    "[Status]", 2, "Searching for the breathalyser: no serial port found (%d s)"};
// Model, port.
inline constexpr TextRef kStatusConnectedModel{"[Status]", 3, "Connected: %s on %s"};
inline constexpr TextRef kStatusConnected{"[Status]", 4, "Connected on %s"};
// Port, records received, records held.
inline constexpr TextRef kStatusDownloading{"[Status]", 5, "Downloading records from %s: %d of %d"};
inline constexpr TextRef kStatusBusy{"[Status]", 6, "Busy: talking to the breathalyser on %s"};
inline constexpr TextRef kStatusBootloader{"[Status]", 7,
                                           "Firmware update: programming the breathalyser on %s"};
// Port.
inline constexpr TextRef kStatusLost{"[Status]", 8, "Lost the breathalyser on %s."};
// Port, records received, records held.
inline constexpr TextRef kStatusLostDownload{
    "[Status]", 9, "Lost the breathalyser on %s: download cut off, %d of %d records received."};
inline constexpr TextRef kStatusNotFoundYet{"[Status]", 10, "No breathalyser found yet."};
// Port, group, group.
inline constexpr TextRef kCauseNoPermission{
    "[Status]", 11,
    "%s: permission denied. Add your user to the group %s (sudo usermod -aG %s $USER), then log "
    "out and in again."};
// Port, group.
inline constexpr TextRef kCauseNewLogin{
    "[Status]", 12,
    "%s: permission denied. Your user is in the group %s, but this login is older: log out and "
    "in again."};
// Port.
inline constexpr TextRef kCausePermissionNoGroup{
    "[Status]", 13, "%s: permission denied. Ask for read and write access to the serial port."};
inline constexpr TextRef kCauseInUse{"[Status]", 14,
                                     "%s: in use by another program. Close it and the search "
                                     "goes on by itself."};
// Port, program.
inline constexpr TextRef kCauseInUseBy{
    "[Status]", 15,
    "%s: in use, probably by %s, which takes new USB serial ports for a while. Wait, or stop it "
    "(sudo systemctl stop ModemManager)."};
inline constexpr TextRef kCauseMissing{"[Status]", 16, "%s: not found (unplugged?)."};
// Port, the system's words.
inline constexpr TextRef kCauseOther{"[Status]", 17, "%s: cannot be opened (%s)."};
// Shown before the causes in the headless front end when it gives up.
inline constexpr TextRef kCausesHeading{"[Status]", 18, "Ports that could not be opened:"};

// The main window's ways to the results: show the results window, open a file.
inline constexpr TextRef kShowResultsCaption{"[Status]", 19, "Results"};
inline constexpr TextRef kOpenResultsCaption{"[Status]", 20, "Open File…"};
inline constexpr TextRef kShowResultsHint{"[Status]", 21,
                                          "Show the results window (the last download or file)"};
inline constexpr TextRef kOpenResultsHint{"[Status]", 22,
                                          "Open a results file without downloading (Ctrl+O)"};

inline constexpr TextRef kStatusTexts[] = {
    kStatusStarting,       kStatusSearching,        kStatusNoPorts,
    kStatusConnectedModel, kStatusConnected,        kStatusDownloading,
    kStatusBusy,           kStatusBootloader,       kStatusLost,
    kStatusLostDownload,   kStatusNotFoundYet,      kCauseNoPermission,
    kCauseNewLogin,        kCausePermissionNoGroup, kCauseInUse,
    kCauseInUseBy,         kCauseMissing,           kCauseOther,
    kCausesHeading,        kShowResultsCaption,     kOpenResultsCaption,
    kShowResultsHint,      kOpenResultsHint,
};
