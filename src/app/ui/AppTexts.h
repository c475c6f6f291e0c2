#pragma once
// Texts of the main window and its start-up.

#include "core/TextTable.h"

// The program's own update check: no newer version, and a newer one offered
// for download (the version and its date fill the two %s).
inline constexpr const char* kNoUpdate = "No update!";
inline constexpr const char* kUpdateOffered =
    "A newer version of Brevalon Data Manager is available: %s of %s. Open its download page?";

// Captions of the main window and its two buttons. Without a [Menu] section they
// come from the first lines of the file, as they always have.
inline constexpr TextRef kMainCaption{"[Menu]", 0, "", false};
inline constexpr TextRef kUpdateButtonCaption{"[Menu]", 1, "", false};
inline constexpr TextRef kDownloadButtonCaption{"[Menu]", 2, "", false};

// Web links of the logo and the support button.
inline constexpr TextRef kHomePageAddress{"[MAINWEBSITE]", 1, "https://www.brevalon.example/"};
inline constexpr TextRef kSupportPageAddress{
    "[MAINWEBSITE]", 10, "https://www.brevalon.example/brevalon-data-manager-support.html"};

// Questions before the main window closes while the device is being written or
// read.
inline constexpr TextRef kCloseDuringUpdateText{
    "[DeviceLink]", 6,
    "A firmware update is in progress. If you close the program now, the breathalyser's flash "
    "will be left incomplete, and the breathalyser must be updated again before it can be used. "
    "Close anyway?"};
inline constexpr TextRef kCloseDuringDownloadText{
    "[DeviceLink]", 7,
    "A download is in progress; the records received so far will be lost. Close anyway?"};

inline constexpr TextRef kAppTexts[] = {
    kMainCaption,        kUpdateButtonCaption,   kDownloadButtonCaption,   kHomePageAddress,
    kSupportPageAddress, kCloseDuringUpdateText, kCloseDuringDownloadText,
};
