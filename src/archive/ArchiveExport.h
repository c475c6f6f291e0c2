#pragma once
// The archive's devices and records as text for other programs and for the
// terminal: a spreadsheet table (.csv with one title row, ISO dates, the
// result as alcohol, trace or none, the reading as a number with its unit in a
// column of its own, and the raw reading as the device sent it), JSON, and a
// readable table. Column titles and JSON keys are fixed English identifiers,
// so that scripts and spreadsheets can rely on them in every language.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveQuery.h"

// Separator between fields and the decimal mark of numbers in a .csv table.
struct ArchiveCsvStyle {
    char Separator = ',';
    char Decimal = '.';
    // The table is read on a terminal: every field shows its control characters
    // escaped (TerminalText), so that a device's text cannot act on the
    // terminal. A table for a file or another program keeps every byte.
    bool Terminal = false;
};

// A shown result ("0.123 mg/l", " 35 ug/100ml") split into its number, as it
// stands with '.' as decimal mark, and the unit after it; both empty when the
// result holds no number (a yes/no test's word).
struct ArchiveReading {
    std::string Number;
    std::string Unit;
};
ArchiveReading ReadingOfShownResult(std::string_view shown);

// "2024-03-07" and "13:05:09".
std::string IsoDate(const TDate& date);
std::string IsoTime(const TTime& time);

// One .csv field: quoted (quotes doubled) when it holds the separator, a quote,
// a line break, or blanks at either end.
std::string CsvField(std::string_view text, char separator);
// The field of a table in style: escaped first when it is read on a terminal.
std::string CsvCell(std::string_view text, const ArchiveCsvStyle& style);

// The current firmware of each model as the caller's firmware store holds it,
// and the rule by which a device's firmware is compared with it. The device
// exports show both after their other columns.
struct ArchiveCurrentFirmware {
    std::map<std::string, std::string> VersionOfModel;  // device model name -> version
    // Whether a device running the first version needs no update to the second;
    // none when they cannot be compared.
    std::function<std::optional<bool>(const std::string&, const std::string&)> UpToDate;
};

// A device's firmware against the current one: "update available", "current",
// or "unknown" (no current firmware for its model, or versions not comparable).
std::string_view FirmwareStandingName(const ArchiveDeviceRow& device,
                                      const ArchiveCurrentFirmware& current);

// The records as a spreadsheet table: the title row, then a line per record,
// each ended by CR LF. withOrigin: the records of the fleet on the archive
// server, with the site and PC of their download in the last columns (in the
// JSON and the readable table too).
std::string RecordsCsv(const std::vector<ArchiveRecordRow>& rows, const ArchiveCsvStyle& style,
                       bool withOrigin = false);
// The same table in parts, for a table written page by page: the title row,
// and the lines of some records.
std::string RecordsCsvTitle(const ArchiveCsvStyle& style, bool withOrigin = false);
std::string RecordsCsvLines(const std::vector<ArchiveRecordRow>& rows, const ArchiveCsvStyle& style,
                            bool withOrigin = false);
std::string DevicesCsv(const std::vector<ArchiveDeviceRow>& devices, const ArchiveCsvStyle& style,
                       const ArchiveCurrentFirmware& current = {});

// A JSON array of objects, one per record or device.
std::string RecordsJson(const std::vector<ArchiveRecordRow>& rows, bool withOrigin = false);
std::string DevicesJson(const std::vector<ArchiveDeviceRow>& devices,
                        const ArchiveCurrentFirmware& current = {});

// JSON as it may go to a terminal: the JSON writer escapes the controls below
// 0x20 itself; DEL and the 8-bit controls, which some terminals act on, are
// written as \u escapes too. The same JSON to a program reading it.
std::string TerminalJson(std::string_view json);

// Readable tables with aligned columns, for the terminal: every cell shows its
// control characters escaped (TerminalText).
std::string RecordsTable(const std::vector<ArchiveRecordRow>& rows, bool withOrigin = false);
std::string DevicesTable(const std::vector<ArchiveDeviceRow>& devices,
                         const ArchiveCurrentFirmware& current = {});

// The words the exports use for a mode, a unit, the result and a calibration state.
std::string_view ModeName(ArchiveTestMode mode);
std::string_view UnitName(ArchiveUnit unit);
// "alcohol", "trace" or "none" (ArchivedResult), empty when it is not known.
std::string_view ResultNameOf(const ArchiveRecordRow& row);
std::string_view CalibrationStateName(CalibrationStatus::State state);

// The results named by words: "alcohol", "trace" or "none", one or several
// separated by commas ("trace,alcohol"); false when a word is none of them.
bool ParseResultNames(std::string_view words, std::vector<TestResult>& results);
