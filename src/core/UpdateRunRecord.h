#pragma once
// One programming run as the update history keeps it: which device, when, from
// which firmware version to which, the code file, the outcome and the step
// that failed. The update conversation makes one at the close of every run;
// the archive keeps it.

#include <ctime>
#include <string>

// Stable words of the outcome, as the history stores them.
inline constexpr const char* kRunUpdated = "updated";
inline constexpr const char* kRunUpdatedInUpdateMode = "updated-in-update-mode";
inline constexpr const char* kRunFailed = "failed";
inline constexpr const char* kRunInterrupted = "interrupted";
inline constexpr const char* kRunNoAnswer = "no-answer";

struct UpdateRunRecord {
    std::string Serial;         // the device's serial; "" when the run did not start from it
    std::string DeviceNumber;   // the number its bootloader gave; "" when none
    std::string Model;          // the model the run flashed
    std::string FromVersion;    // "" when not known (found in its update mode)
    std::string ToVersion;      // the version of the code file
    std::string CodeFile;       // path of the code file (UTF-8), "" when not known
    std::time_t StartedAt = 0;  // seconds since 1970, UTC
    std::string Outcome;        // one of the words above
    std::string FailedStep;     // e.g. "0x82 erase main flash"; "" when none
};
