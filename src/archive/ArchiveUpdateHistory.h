#pragma once
// The update history: every programming run of a device, kept against its
// serial (when, from which firmware version to which, the code file with its
// SHA-256, the outcome and the step that failed), for the archive window and
// the headless commands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveStore.h"
#include "core/UpdateRunRecord.h"

struct SharedState;

struct ArchiveUpdateRun {
    std::string Serial;        // "" when not known
    std::string DeviceNumber;  // the bootloader's number of the device, "" when not known
    std::string Model;
    int64_t StartedAt = 0;  // seconds since 1970, UTC
    std::string FromVersion, ToVersion;
    std::string CodeFile;    // UTF-8 path, "" when not known
    std::string CodeSha256;  // lower-case hex, "" when the file could not be read
    std::string Outcome;     // updated, updated-in-update-mode, failed, interrupted, no-answer
    std::string FailedStep;  // "" when none
    std::string PcName, UserAccount;
};

// The SHA-256 of a file in lower-case hex; "" when it cannot be read.
std::string FileSha256(const std::filesystem::path& file);

// Adds one run (with the origin's PC and user) in one statement.
ArchiveError AddUpdateRun(Archive& archive, const ArchiveUpdateRun& run);

// The runs of one device (every device when serial is none), oldest first.
std::vector<ArchiveUpdateRun> UpdateHistory(Archive& archive,
                                            const std::optional<std::string>& serial,
                                            ArchiveError& error);

// The newest run of all; none when there is none (or on an error).
std::optional<ArchiveUpdateRun> LastUpdateRun(Archive& archive, ArchiveError& error);

// A closed programming run as the history keeps it: its code file's SHA-256,
// this PC and user.
ArchiveUpdateRun ArchiveUpdateRunOf(const UpdateRunRecord& record, const ArchiveOrigin& origin);

// Keeps a closed run in the local archive of the data folder, opened on the
// calling thread. A run without the device's serial (the device was found in
// its bootloader) gets the serial of the last run with the same bootloader
// number, or that number itself. A failure is only logged (s.ui): the update goes on as if
// nothing had happened. Any thread.
void RecordUpdateRunInArchive(SharedState& s, const std::filesystem::path& dataFolder,
                              const UpdateRunRecord& record);

// True when the newest run of the local archive was interrupted after the
// erase: the device's firmware is incomplete and the next run completes it.
// The archive is not created when it does not exist; a failure is only logged.
bool LastRunWasInterrupted(SharedState& s, const std::filesystem::path& dataFolder);
