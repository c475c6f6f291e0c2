#pragma once
// One test as the archive keeps it, from a downloaded record line (raw fields
// and the row shown for it) or from a data row of a results file (the values
// the file holds). Plain C++: no database here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/Download.h"
#include "core/ResultsGrid.h"
#include "core/TextTable.h"

// Test modes and units as the archive's filters name them.
enum class ArchiveTestMode : uint8_t { Active = 0, Quick = 1, Passive = 2 };
enum class ArchiveUnit : uint8_t { MgL = 0, Ug100ml = 1, Percent = 2, PerMille = 3, Mg100ml = 4 };

struct ArchiveRecordValues {
    int SourceRow = 0;  // row of its download or file, from 1
    int Counter = 0;
    TDate Date;
    TTime Time;
    // Raw fields of a downloaded record; none for a record read from a file.
    std::optional<int> ModeByte, Reading, SecondReading, Temperature, Slope;
    std::optional<std::string> FreeText;
    // Derived for the filters; none when a file's words are not known.
    std::optional<ArchiveTestMode> TestMode;
    std::optional<ArchiveUnit> Unit;
    std::optional<bool> Alcohol;
    // The row as shown (columns 2 to 5 of the results grid, as they stand).
    std::string ShownMode, ShownResult, ShownDate, ShownTime;
};

// The date and time of a record packed into one sortable number: year, month,
// day, hour, minute and second as they came, one byte each below the year, so
// that the identity is exact and the order is the calendar's.
int64_t PackTaken(const TDate& date, const TTime& time);
// The first and last packed values of a day.
int64_t TakenDayStart(int year, int month, int day);
int64_t TakenDayEnd(int year, int month, int day);

// The words the rows of a results file are read with: those of the language
// file and the built-in ones.
struct ShownWords {
    std::vector<std::string> Quick, Passive, Active;
    std::vector<std::pair<std::string, ArchiveUnit>> Units;  // labels without blanks
    std::string AlcoholWord;
};
ShownWords ShownWordsOf(const TextTable& texts);

// A downloaded record, shown in row of grid (the download's grid: columns 2 to
// 5 hold mode, result, date and time). Everything but the shown cells comes
// from its raw values.
ArchiveRecordValues RecordOfDownloaded(const DownloadedRecord& record, const ResultsGrid& grid,
                                       int row);

// Which field of a results file data row could not be read.
enum class FileRowFault : uint8_t { None, Counter, Date, Time };

// The record of a results file data row (fields from column 1: counter, mode,
// result, date, time), or nothing when its counter, date or time cannot be read
// (then *fault, when given, names the first of them).
std::optional<ArchiveRecordValues> RecordOfFileRow(const std::vector<std::string>& fields, int row,
                                                   const ShownWords& words,
                                                   FileRowFault* fault = nullptr);

// A date "DD/MM/YYYY" or time "HH:MM:SS" cell into its three numbers (blanks
// around it allowed), each at most max; false when it is not one.
bool ParseThreeNumbers(const std::string& cell, char separator, int (&out)[3], const int (&max)[3]);
