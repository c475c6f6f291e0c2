#pragma once
// Deleting from the archive is an explicit retention action, never an edit:
// the records before a date, or all records of one device, in one transaction
// that also writes who deleted what and when into the archive's log. The
// downloads and files they came from stay listed. Hiding a device only sets
// its flag: its records stay.

#include <string>

#include "archive/Archive.h"
#include "archive/ArchiveStore.h"
#include "core/AlcoholInformation.h"

struct ArchiveDeletion {
    ArchiveError Error;  // nothing was deleted
    int RecordsDeleted = 0;
};

// Deletes every record taken before the day before (that day is kept).
ArchiveDeletion DeleteRecordsBefore(Archive& archive, const TDate& before,
                                    const ArchiveOrigin& who);

// Deletes every record of the device with this serial.
ArchiveDeletion DeleteDeviceRecords(Archive& archive, const std::string& serial,
                                    const ArchiveOrigin& who);

// Hides the device from the device list (or shows it again); logged too.
ArchiveError SetDeviceHidden(Archive& archive, const std::string& serial, bool hidden,
                             const ArchiveOrigin& who);

// One line of the archive's log.
struct ArchiveLogEntry {
    int64_t AtMs = 0;
    std::string PcName, UserAccount, Action, Serial;
    int RecordsDeleted = 0;
};
std::vector<ArchiveLogEntry> ArchiveLog(Archive& archive, ArchiveError& error);
