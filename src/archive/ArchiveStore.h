#pragma once
// Storing into the archive: a download (device, download, every record with
// its raw fields and shown row) or any other source of records, each in one
// transaction: afterwards the archive holds all of it or none of it. A record
// already archived (same device serial, counter, date and time) is counted as
// a duplicate and left as it was: records are never edited.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveRecordValues.h"
#include "core/AlcoholInformation.h"
#include "core/Download.h"
#include "core/ResultsGrid.h"
#include "core/TextTable.h"

// Who stored something, on which PC, and when (milliseconds since 1970, UTC).
struct ArchiveOrigin {
    int64_t AtMs = 0;
    std::string PcName;
    std::string UserAccount;
};

// Now, this PC's name and the user account the program runs under.
ArchiveOrigin CurrentOrigin();

// The device values a source gives. Language and unit are unknown for a file.
struct ArchiveDeviceValues {
    std::string Model, Serial, SensorSerial, SWVer, HWVer;
    TDate Cal;
    int32_t CalCycle = 0;
    std::optional<int> Language, Unit;
};
ArchiveDeviceValues DeviceValuesOf(const TAlcoholInformation& info);

// The serial number a download's device is archived under: as reported,
// without the blanks and NULs a device pads it with. A device that
// reports none (or only blanks) is never merged with another such device: it
// is archived under its sensor's serial number, or, without one, under the
// content of the download ("(no serial) download <first digits of its hash>").
std::string ArchiveSerialOf(const ArchiveDeviceValues& device, const std::string& contentSha256);

// A serial number (or any device text) without the blanks and NULs a device
// pads it with; a results file writes the serial padded as the device sent it.
std::string WithoutPadding(const std::string& text);

enum class ArchiveSourceKind : uint8_t { Download = 1, ImportedFile = 2 };

// Everything one source adds to the archive.
struct ArchiveSource {
    ArchiveSourceKind Kind = ArchiveSourceKind::Download;
    ArchiveDeviceValues Device;
    ArchiveOrigin Origin;
    bool Complete = true;
    int RecordCount = 0;        // records received, or data rows of the file
    int DeviceTotal = 0;        // records the device said it holds (0 for a file)
    std::string ContentSha256;  // hex, lower case
    std::optional<std::string> FileName;
    std::vector<ArchiveRecordValues> Records;
};

struct ArchiveStoreResult {
    ArchiveError Error;    // set when nothing was stored
    int64_t SourceId = 0;  // the download's or file's row
    int64_t DeviceId = 0;
    int NewRecords = 0;
    int Duplicates = 0;
};

ArchiveStoreResult StoreSource(Archive& archive, const ArchiveSource& source);

// A finished download (complete, or cut off with what arrived), and who keeps
// it when.
struct ArchiveDownload {
    DownloadPtr Value;
    ArchiveOrigin Origin;
};

// SHA-256 of the record lines as received, each followed by a line feed.
std::string RecordLinesSha256(const std::vector<std::string>& lines);

// Stores a download, complete or cut off (then with what arrived).
ArchiveStoreResult StoreDownload(Archive& archive, const ArchiveDownload& download);
