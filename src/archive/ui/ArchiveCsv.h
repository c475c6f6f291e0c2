#pragma once
// The archive's records as a plain spreadsheet table: one title row, then one
// row per record with the date in ISO form, the result in words, the reading
// as a number and its unit in a column of its own. The separator and decimal
// mark follow the user's locale (";" where the decimal mark is ","), or the
// separator is chosen (then the decimal mark is the locale's, or "." next to a
// comma separator).

#include <QLocale>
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
std::string CsvTitleLine(const TextTable& texts, const CsvStyle& style);
// The row of one record, ended with CR LF. The free text is written as its bytes.
std::string CsvRecordLine(const ArchiveRecordRow& row, const TextTable& texts,
                          const CsvStyle& style);

// A shown reading ("0.35 mg/l") split into its number ("0.35") and unit
// ("mg/l"); the number is empty when the text starts with none.
void SplitReading(const std::string& shown, std::string& number, std::string& unit);
