#pragma once
// Whether a results file holds what the archive holds: each data row is looked
// up by the file's device serial and the row's counter, date and time, and its
// mode, result, date and time compared with the row archived for it (blanks
// around a value, which a file adds, do not count).

#include <filesystem>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "core/TextTable.h"

struct ArchiveVerification {
    ArchiveError Error;   // the archive failed
    std::string Refusal;  // the file cannot be verified (not a results file, no serial)
    bool DeviceKnown = false;
    std::string Serial;
    int Rows = 0;                // data rows compared
    std::vector<int> Differing;  // rows (from 1) whose values differ from the archive
    std::vector<int> Missing;    // rows the archive does not hold

    bool Match() const {
        return !Error.Failed() && Refusal.empty() && DeviceKnown && Differing.empty() &&
               Missing.empty();
    }
};

ArchiveVerification VerifyResultsFile(Archive& archive, const std::filesystem::path& file,
                                      const TextTable& texts);

// What the verification says, one line each: "match", or a line per differing
// and missing row, or why the file could not be verified.
std::vector<std::string> VerificationLines(const TextTable& texts, const ArchiveVerification& v);
