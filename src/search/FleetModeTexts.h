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
// Device, port, records the device holds.
inline constexpr TextRef kFleetAlreadyArchivedText{
    "[FleetMode]", 3,
    "%s on %s: the archive already holds all its %s records; not read again. You may unplug it."};
// Device, port, the models whose records are downloaded.
inline constexpr TextRef kFleetNoRecordsText{
    "[FleetMode]", 4,
    "%s on %s is not downloaded: fleet mode downloads the records of %s only. You may unplug it."};

// Device, port, records downloaded, what went wrong (the archive's message).
inline constexpr TextRef kFleetNotArchivedText{
    "[FleetMode]", 5,
    "%s on %s: %s records downloaded but NOT archived. %s Keep the program running: the "
    "records are kept in memory and archived as soon as the archive can be used again."};
// Device, port, records downloaded.
inline constexpr TextRef kFleetArchivingText{"[FleetMode]", 6,
                                             "%s on %s: %s records downloaded, archiving them…"};
inline constexpr TextRef kFleetModeTexts[] = {
    kFleetDownloadingText, kFleetDoneText,        kFleetAlreadyArchivedText,
    kFleetNoRecordsText,   kFleetNotArchivedText, kFleetArchivingText,
};
