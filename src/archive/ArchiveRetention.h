#pragma once
// Deleting from the archive is an explicit retention action, never an edit:
// the records before a date, or all records of one device, in one transaction
// that also writes who deleted what and when into the archive's log. The
// downloads and files they came from stay listed. Hiding a device only sets
// its flag: its records stay.

#include <optional>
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

// The records a retention deletion takes: those taken before a day (that day
// is kept), or every record of one device.
struct RetentionScope {
    std::optional<TDate> Before;
    std::string Serial;  // when Before is not set
};

// What the scope holds now. With a server address (as ArchiveServerAddress::
// Shown() names it), Unsent counts the records among them whose download or
// file the server last reached there has not committed: all of them when it
// was never reached.
struct RetentionCount {
    ArchiveError Error;
    int Records = 0;
    int Unsent = 0;
};
RetentionCount CountRetention(Archive& archive, const RetentionScope& scope,
                              const std::string& serverShown = {});

// Deletes the scope's records as DeleteRecordsBefore and DeleteDeviceRecords
// do. With a server address, the deletion is refused (nothing deleted, Unsent
// set) when any of the records is not on that server, judged inside the same
// transaction: a download archived meanwhile is never deleted unsent.
struct RetentionDeletion {
    ArchiveDeletion Deletion;
    int Unsent = 0;  // refused: records of the scope not on the server
    bool Refused() const { return Unsent > 0; }
};
RetentionDeletion DeleteRetention(Archive& archive, const RetentionScope& scope,
                                  const ArchiveOrigin& who, const std::string& serverShown = {});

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
