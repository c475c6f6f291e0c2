#pragma once
// A finished download as one value: the device as it reported itself, every
// record decoded once from its packet, and the rows shown for them. The
// dispatcher makes it when a download ends (complete, or cut off by the loss of
// the device) and hands it, immutable and shared, to the download sink; the
// results window, the archive and fleet mode each take what they need from it
// and none of them reads another's state or words.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"
#include "core/TestRecord.h"

struct DownloadedRecord {
    TestRecord Raw;
    // What followed the record's fields in its line, as received (empty for a
    // plain record).
    std::string FreeText;
    TestResult Result = TestResult::None;
};

struct Download {
    TAlcoholInformation Device;
    // The record lines as received, in order (the content hash is taken over
    // them; a line too short to hold a record is kept here but has no record).
    std::vector<std::string> RecordLines;
    // One per record line that holds a record, in the order the device sent them.
    std::vector<DownloadedRecord> Records;
    // The rows shown for the records: Grid row n + 1 is Records[n].
    ResultsGrid Grid;
    bool Complete = true;
    // Records the device said it holds.
    int DeviceTotal = 0;
    // Which download of this run it is (1, 2, ...): a listener told of the
    // outcome of a download knows which one is meant.
    uint64_t Number = 0;
};

using DownloadPtr = std::shared_ptr<const Download>;
