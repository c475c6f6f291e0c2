#pragma once
// The update history as text for other programs and for the terminal: a .csv
// table, JSON and a readable table. Column titles and JSON keys are fixed
// English identifiers, as in the other archive exports.

#include <string>
#include <vector>

#include "archive/ArchiveExport.h"
#include "archive/ArchiveUpdateHistory.h"

// "2026-12-13T18:40:00Z" of seconds since 1970.
std::string IsoUtcSeconds(int64_t seconds);

std::string UpdateHistoryCsv(const std::vector<ArchiveUpdateRun>& runs,
                             const ArchiveCsvStyle& style);
std::string UpdateHistoryJson(const std::vector<ArchiveUpdateRun>& runs);
std::string UpdateHistoryTable(const std::vector<ArchiveUpdateRun>& runs);
