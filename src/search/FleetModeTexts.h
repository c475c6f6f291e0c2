#pragma once
// Texts of fleet mode, in which every breathalyser is downloaded when it is
// connected. Each "%s" is filled in order. Offset 0 of the section is
// the switch's caption in the settings window (config/ui/SetupTexts.h).

#include "core/TextTable.h"

// Device (model and serial number), port.
inline constexpr TextRef kFleetDownloadingText{"[FleetMode]", 1,
                                               "Fleet mode: downloading %s on %s."};
// Device, port, records downloaded.
inline constexpr TextRef kFleetDoneText{
    "[FleetMode]", 2, "%s on %s: %s records downloaded. Done, you may unplug it."};
// Device, port, minutes since its download.
inline constexpr TextRef kFleetRecentText{
    "[FleetMode]", 3,
    "%s on %s was downloaded %s min ago and is not downloaded again. You may unplug it."};
// Device, port, the models whose records are downloaded.
inline constexpr TextRef kFleetNoRecordsText{
    "[FleetMode]", 4,
    "%s on %s is not downloaded: fleet mode downloads the records of %s only. You may unplug it."};

inline constexpr TextRef kFleetModeTexts[] = {
    kFleetDownloadingText,
    kFleetDoneText,
    kFleetRecentText,
    kFleetNoRecordsText,
};
