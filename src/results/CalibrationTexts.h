/*
 * Holds every lookup as a compile-time TextRef in the [Calibration] section, at offsets 0 to 31.
 * Each offset is used once, in the order the texts are declared. All of them are gathered in
 * kCalibrationTexts so the whole set can be walked at once. When a language file lacks an entry,
 * the English fallback given here is the text shown.
 */
#pragma once
// Texts of the calibration status, the printable report and the chart panel, as
// (section, offset, fallback) lookups in the language file. Several are format
// texts: each "%s" is filled in order (a date, a number of days, a page number).

#include "core/TextTable.h"

// Two %s are filled in order: the due date, then the number of days left.
inline constexpr TextRef kCalDueText{"[Calibration]", 0, "Calibration due %s (in %s days)"};
// For exactly one day left, the number is part of the text, so only the date is filled.
inline constexpr TextRef kCalDueTomorrowText{"[Calibration]", 1, "Calibration due %s (in 1 day)"};
inline constexpr TextRef kCalDueTodayText{"[Calibration]", 2, "Calibration due %s (today)"};
// The second %s gets the number of days overdue as a positive count.
inline constexpr TextRef kCalOverdueText{"[Calibration]", 3,
                                         "Calibration overdue since %s (%s days)"};
inline constexpr TextRef kCalOverdueOneDayText{"[Calibration]", 4,
                                               "Calibration overdue since %s (1 day)"};
// Has no %s; it is used for the Unknown state.
inline constexpr TextRef kCalUnknownText{"[Calibration]", 5, "Calibration: unknown"};

// The report.
inline constexpr TextRef kReportTitle{"[Calibration]", 6, "Breath Test Report"};
inline constexpr TextRef kReportDevice{"[Calibration]", 7, "Device"};
inline constexpr TextRef kReportModel{"[Calibration]", 8, "Model:"};
inline constexpr TextRef kReportSerial{"[Calibration]", 9, "Serial number:"};
inline constexpr TextRef kReportFirmware{"[Calibration]", 10, "Firmware:"};
inline constexpr TextRef kReportLastCal{"[Calibration]", 11, "Last calibration:"};
inline constexpr TextRef kReportCalCycle{"[Calibration]", 12, "Calibration cycle:"};
inline constexpr TextRef kReportDownloaded{"[Calibration]", 13, "Downloaded:"};
inline constexpr TextRef kReportSavedFile{"[Calibration]", 14, "Results file saved:"};
inline constexpr TextRef kReportSummary{"[Calibration]", 15, "Summary"};
inline constexpr TextRef kReportTests{"[Calibration]", 16, "Tests:"};
inline constexpr TextRef kReportPositives{"[Calibration]", 17, "Alcohol found:"};
inline constexpr TextRef kReportHighest{"[Calibration]", 18, "Highest reading:"};
inline constexpr TextRef kReportByMode{"[Calibration]", 19, "By test mode"};
// Two %s are filled in order: a count of tests, then how many of them found alcohol.
inline constexpr TextRef kReportModeLine{"[Calibration]", 20, "%s tests, %s with alcohol"};
inline constexpr TextRef kReportChart{"[Calibration]", 21, "Readings over time"};
inline constexpr TextRef kReportRecords{"[Calibration]", 22, "Records"};
// Two %s are filled in order: the current page number, then the number of pages.
inline constexpr TextRef kReportPage{"[Calibration]", 23, "Page %s of %s"};
inline constexpr TextRef kReportNone{"[Calibration]", 24, "none"};
inline constexpr TextRef kChartNoReadings{"[Calibration]", 25, "No readings with a date to show"};
inline constexpr TextRef kChartAlcohol{"[Calibration]", 26, "Alcohol found"};
inline constexpr TextRef kChartNoAlcohol{"[Calibration]", 27, "No alcohol"};

// The results window's report button, its chart switch and the report's messages.
inline constexpr TextRef kReportButtonCaption{"[Calibration]", 28, "Report…"};
inline constexpr TextRef kChartButtonCaption{"[Calibration]", 29, "Chart"};
// One %s is filled.
inline constexpr TextRef kReportWritten{"[Calibration]", 30, "Report written: %s"};
// One %s is filled.
inline constexpr TextRef kReportFailed{"[Calibration]", 31, "The report could not be written: %s"};

// Lists all 32 texts in offset order. A new text needs an unused offset and an entry here to
// belong to the set.
inline constexpr TextRef kCalibrationTexts[] = {
    kCalDueText,           kCalDueTomorrowText, kCalDueTodayText, kCalOverdueText,
    kCalOverdueOneDayText, kCalUnknownText,     kReportTitle,     kReportDevice,
    kReportModel,          kReportSerial,       kReportFirmware,  kReportLastCal,
    kReportCalCycle,       kReportDownloaded,   kReportSavedFile, kReportSummary,
    kReportTests,          kReportPositives,    kReportHighest,   kReportByMode,
    kReportModeLine,       kReportChart,        kReportRecords,   kReportPage,
    kReportNone,           kChartNoReadings,    kChartAlcohol,    kChartNoAlcohol,
    kReportButtonCaption,  kChartButtonCaption, kReportWritten,   kReportFailed,
};
