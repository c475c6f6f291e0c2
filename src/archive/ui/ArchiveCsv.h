#pragma once
// The archive's records as a plain spreadsheet table: one title row, then one
// row per record with the date in ISO form, the result in words (alcohol,
// trace, none), the reading as a number and its unit in a column of its own,
// and the raw reading as the device sent it (empty for an imported record).
// The separator and decimal mark follow the user's locale (";" where the
// decimal mark is ","), or the separator is chosen (then the decimal mark is
// the locale's, or "." next to a comma separator).

#include <QLocale>
#include <optional>
#include <string>

#include "archive/ArchiveQuery.h"
#include "core/TextTable.h"

struct CsvStyle {
    char Separator = ',';
    char DecimalMark = '.';
};

enum class CsvSeparatorChoice { Locale, Comma, Semicolon, Tab };

CsvStyle CsvStyleOf(const QLocale& locale, CsvSeparatorChoice choice = CsvSeparatorChoice::Locale);

// The title row, ended with CR LF.
// withOrigin: the fleet on the archive server, with the site and PC of each
// record's download in the last columns.
std::string CsvTitleLine(const TextTable& texts, const CsvStyle& style, bool withOrigin = false);
// The row of one record, ended with CR LF. The free text is written as its bytes.
std::string CsvRecordLine(const ArchiveRecordRow& row, const TextTable& texts,
                          const CsvStyle& style, bool withOrigin = false);

// The result (ArchivedResult) in the user's language: alcohol found, trace, or
// no alcohol; empty when it is not known.
std::string ResultWord(const std::optional<TestResult>& result, const TextTable& texts);

// A shown reading ("0.35 mg/l") split into its number ("0.35") and unit
// ("mg/l"); the number is empty when the text starts with none.
void SplitReading(const std::string& shown, std::string& number, std::string& unit);
