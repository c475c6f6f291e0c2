#pragma once
// Whether a results file holds exactly what the archive holds of the download
// it was saved from: a check against tampering.
//
// Each data row is looked up by the file's device serial and the row's counter,
// date and time, and its values compared with the archived record: test mode,
// the result as shown and date and time, read as values (the words of any
// language file mean the same), derived from the record's raw fields when it
// was downloaded, from its shown cells when it was read from a file. The
// download(s) the rows come from are named; the rows must be that download's
// rows, each once, in the order the device gave them, and all of them; the
// header's device values must be the device's at that download.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveShownValues.h"
#include "core/TextTable.h"

// An archived download (or imported file) the rows of a file come from.
struct VerifiedSource {
    int64_t Id = 0;
    bool Imported = false;
    int64_t AtMs = 0;
    std::string PcName;
    std::string FileName;  // of an imported file
    int RecordCount = 0;   // records it gave
    int DeviceTotal = 0;   // records the device said it held
    bool Complete = true;  // false: the download was cut off
};

// Something wrong with a data row (rows counted from 1).
struct VerifyRowFinding {
    enum class Kind : uint8_t { Unreadable, NotArchived, Field, Doubled, OutOfOrder };
    Kind What = Kind::NotArchived;
    int Row = 0;
    int OtherRow = 0;                // Doubled: the row it repeats
    const TextRef* Field = nullptr;  // Field: which value
    std::string FileValue, ArchiveValue;
};

// A header value that is not the device's at that download.
struct VerifyHeaderFinding {
    std::string Key;                       // as the file writes it, "[Unit]"
    std::optional<std::string> FileValue;  // none: the file has no such line
    std::string ArchiveValue;
};

enum class VerifyVerdict : uint8_t {
    Match,       // every row of the named download(s), exact, once, in order
    Incomplete,  // what is there is exact, but rows of the download are missing
    Differs,     // rows or header values differ, are doubled, out of order or unknown
    Refused,     // not a results file, or its device is not archived
    Failed,      // the archive could not be read
};

struct ArchiveVerification {
    ArchiveError Error;   // the archive failed
    std::string Refusal;  // the file cannot be verified (not a results file, no serial)
    bool DeviceKnown = false;
    std::string Serial;
    int Rows = 0;  // data rows of the file (blank rows aside)
    std::vector<VerifiedSource> Sources;
    std::vector<VerifyHeaderFinding> Header;
    std::vector<VerifyRowFinding> RowFindings;  // in row order
    std::vector<int> MissingCounters;           // of the named downloads, in their order
    // Later downloads of the device that hold every row of the file and more
    // records after them: a file of one of those with its last rows cut would
    // read as the whole of the earlier download, so the answer names them.
    std::vector<VerifiedSource> Later;
    int Deleted = 0;  // records the named downloads gave that the archive no longer holds

    VerifyVerdict Verdict() const;
    bool Match() const { return Verdict() == VerifyVerdict::Match; }
};

// texts give the answer's words (the archive's values are shown in them);
// words are those the file's cells may be in.
ArchiveVerification VerifyResultsFile(Archive& archive, const std::filesystem::path& file,
                                      const TextTable& texts, const ShownValueWords& words);

// What the verification says: the verdict naming the download(s) on the first
// line, then a line for each thing found; or why the file could not be verified.
std::vector<std::string> VerificationLines(const TextTable& texts, const ArchiveVerification& v);
