#pragma once
// The printable report of a set of test results, as a PDF: the device's
// identity and calibration status, when the results were downloaded, a summary,
// the chart of readings over time, and every record in a table over as many
// pages as it needs, each page numbered. Needs a QGuiApplication (fonts).

#include <ctime>
#include <string>

#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"
#include "core/TextTable.h"

struct ReportContent {
    TAlcoholInformation Device;  // identity and calibration of the results' device
    ResultsGrid Grid;
    bool FromFile = false;  // opened from a results file rather than downloaded
    std::string When;       // download time, or the file's own "saved" time ("" unknown)
    std::tm Today{};        // the calibration status is counted to this date
};

// Records on each page of the table (the first page holds the summary and the chart).
inline constexpr int kReportRecordsPerPage = 50;

// Writes the report to the file (UTF-8 name), replacing an existing one only
// when complete. False, with why in failure, when it could not be written.
bool WritePdfReport(const std::string& fileName, const ReportContent& content,
                    const TextTable& texts, std::string& failure);
