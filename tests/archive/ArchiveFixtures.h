#pragma once
// Downloads, results files and archives for the archive tests: record lines as
// the link makes them, the grid the results window shows for them, a results
// file saved from that grid, and a fresh archive in a temporary folder.

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveStore.h"
#include "core/TextTable.h"
#include "results/RecordDecoding.h"
#include "results/ResultsFile.h"
#include "results/ResultsFormat.h"
#include "support/TempFolder.h"

// A record packet line: frame bytes 0 to 18 as "XX " pairs, then its free text.
inline std::string RecordPacketLine(int counter, int reading, int year, int month, int day,
                                    int hour = 12, int minute = 0, int second = 0,
                                    uint8_t mode = 0x00, const std::string& text = "") {
    const uint8_t bytes[19] = {0x00,
                               0x20,
                               0x84,
                               uint8_t(counter >> 8),
                               uint8_t(counter),
                               mode,
                               uint8_t(reading >> 8),
                               uint8_t(reading),
                               uint8_t(hour),
                               uint8_t(minute),
                               uint8_t(second),
                               uint8_t(year >> 8),
                               uint8_t(year),
                               uint8_t(month),
                               uint8_t(day),
                               0x00,
                               0x7B,
                               0x2D,
                               0x03};
    std::string line;
    char pair[4];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", b);
        line += pair;
    }
    return line + text;
}

// Records 1..count of a device: one a day from 1 March 2024, every third with alcohol.
inline std::vector<std::string> RecordPacketLines(int first, int last) {
    std::vector<std::string> lines;
    for (int c = first; c <= last; ++c)
        lines.push_back(RecordPacketLine(c, c % 3 == 0 ? 350 : 0, 2024, 3 + (c - 1) / 28,
                                         1 + (c - 1) % 28, 8 + c % 10, c % 60, 0, 0x00,
                                         "test " + std::to_string(c)));
    return lines;
}

inline TAlcoholInformation KovanInfo(const std::string& serial) {
    TAlcoholInformation info;
    info.Model = "KOVAN";
    info.ModelSN = serial;
    info.SensorSN = "S-" + serial;
    info.SWVer = "V2.13";
    info.HWVer = "H1.0";
    info.Cal = TDate{2024, 1, 15};
    info.CalCycle = 365;
    return info;
}

inline ArchiveDownload DownloadOf(const TAlcoholInformation& device, std::vector<std::string> lines,
                                  int64_t atMs = 1'700'000'000'000) {
    const int total = static_cast<int>(lines.size());
    return ArchiveDownload{
        DecodeDownload(device, std::move(lines), true, total, TextTable{}, false),
        ArchiveOrigin{atMs, "PC-1", "tester"}};
}

inline ArchiveDownload DownloadOf(const std::string& serial, std::vector<std::string> lines,
                                  int64_t atMs = 1'700'000'000'000) {
    return DownloadOf(KovanInfo(serial), std::move(lines), atMs);
}

// The bytes of a text results file saved from the grid of lines.
inline std::string ResultsFileOf(const std::string& serial, const std::vector<std::string>& lines) {
    std::tm savedAt{};
    savedAt.tm_year = 124;
    savedAt.tm_mon = 5;
    savedAt.tm_mday = 1;
    std::string bytes;
    for (const std::string& l :
         ResultsFileLines(ShowRecords(lines, TextTable{}, false), KovanInfo(serial), savedAt))
        bytes += l + "\r\n";
    return bytes;
}

// A fresh archive file in a temporary folder.
struct ArchiveInFolder {
    TempFolder Folder;
    std::filesystem::path File = Folder.Path() / "data" / "archive.sqlite";
    std::unique_ptr<Archive> Open(ArchiveOptions options = {}) {
        ArchiveError error;
        auto archive = Archive::Open(File, error, options);
        if (!archive) ADD_FAILURE() << "archive not opened: " << error.Detail;
        return archive;
    }
};
