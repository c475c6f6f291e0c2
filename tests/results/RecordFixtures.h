#pragma once
// Downloaded records for the results tests: record lines as the download writes
// them, a grid of three records decoded from such lines, and a fixed save time.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/ResultsGrid.h"
#include "core/TextTable.h"
#include "results/RecordDecoding.h"

// A record line as the download writes it: every frame byte as two upper-case
// hex digits and a blank, then the free text of the record.
inline std::string RecordLine(const std::vector<uint8_t>& bytes, const std::string& tail = "") {
    std::string line;
    char pair[4];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", b);
        line += pair;
    }
    return line + tail;
}

// 7 January 2024, 08:05:03.
inline std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;  // January
    t.tm_mday = 7;
    t.tm_hour = 8;
    t.tm_min = 5;
    t.tm_sec = 3;
    return t;
}

// A downloaded grid of three records: a green reading in mg/l, a red one in
// mg/100ml and a red yes/no quick test.
inline ResultsGrid DownloadedGrid() {
    return ShowRecords({RecordLine({0x00, 0x20, 0x84, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x05,
                                    0x1E, 0x07, 0xE0, 0x03, 0x05, 0x00, 0x00, 0x19, 0x00}),
                        RecordLine({0x00, 0x20, 0x84, 0x00, 0x02, 0x40, 0x01, 0x64, 0x17, 0x3B,
                                    0x3B, 0x07, 0xE1, 0x0C, 0x1F, 0x00, 0x00, 0x19, 0x00}),
                        RecordLine({0x00, 0x20, 0x84, 0x00, 0x03, 0x05, 0x00, 0x06, 0x00, 0x00,
                                    0x00, 0x07, 0xE2, 0x01, 0x01, 0x00, 0x00, 0x19, 0x00})},
                       TextTable{}, false);
}
