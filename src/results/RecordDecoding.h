#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/Download.h"
#include "core/ResultsGrid.h"
#include "core/TestRecord.h"
#include "core/TextTable.h"

// True when a record line holds a record: 57 characters or more (the frame's
// first 19 bytes as hex pairs).
bool IsRecordLine(std::string_view line);

// The fields of a record line (bytes 3 to 18 of its frame); a pair that is not
// hex counts as 0.
TestRecord DecodeRecordLine(std::string_view line);

// Decodes the record lines of a download once: each record from its line, its
// result, and the row shown for it. complete and deviceTotal say whether every
// record the device holds arrived; a download cut off part-way carries that in
// its grid too (CutOffReceived, CutOffTotal), as the results window shows it.
std::shared_ptr<Download> DecodeDownload(const TAlcoholInformation& device,
                                         std::vector<std::string> recordLines, bool complete,
                                         int deviceTotal, const TextTable& texts, bool debugMode);

// Decodes the record lines of a download into a fresh results grid (title row,
// one row per record line of 57 characters or more, colour marks).
ResultsGrid ShowRecords(const std::vector<std::string>& recordLines, const TextTable& texts,
                        bool debugMode);

// Grows the grid by one row and writes record into row (1-based).
void FormatRecordRow(ResultsGrid& grid, int row, const TestRecord& record, const TextTable& texts,
                     bool debugMode);
