#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"
#include "core/TestRecord.h"
#include "core/TextTable.h"

// True when a record line holds a record: 57 characters or more (the frame's
// first 19 bytes as hex pairs).
bool IsRecordLine(std::string_view line);

// The fields of a record line (bytes 3 to 18 of its frame); a pair that is not
// hex counts as 0.
TestRecord DecodeRecordLine(std::string_view line);

// Decodes the record lines of a download into a fresh results grid (title row,
// one row per record line of 57 characters or more, colour marks).
ResultsGrid ShowRecords(const std::vector<std::string>& recordLines, const TextTable& texts,
                        bool debugMode);

// Grows the grid by one row and writes record into row (1-based).
void FormatRecordRow(ResultsGrid& grid, int row, const TestRecord& record, const TextTable& texts,
                     bool debugMode);
