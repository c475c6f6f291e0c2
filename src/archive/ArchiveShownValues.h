#pragma once
// The values behind the words of a results row. A results file holds a test's
// mode and result as words of the language the saving PC was set to: the same
// test reads "Quick Test" on one PC and "Schnelltest" on another. These
// functions read such cells into values, knowing the words of every language
// file beside the program and the built-in ones, so that rows are compared by
// what they say, not by how it was put.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/ArchiveRecordValues.h"
#include "core/TestRecord.h"
#include "core/TextTable.h"

// The words of the languages a results file may have been saved in.
struct ShownValueWords {
    std::vector<std::pair<std::string, ArchiveTestMode>> Modes;
    std::vector<std::string> Alcohol, NoAlcohol;
    std::vector<std::pair<std::string, ArchiveUnit>> Units;  // labels without blanks
};

// The words of these language files and the built-in texts.
ShownValueWords ShownValueWordsOf(std::span<const TextTable> languages);

// Every language file beside the program that can be read (English first).
std::vector<TextTable> LanguageTablesIn(const std::filesystem::path& programFolder);

// A result as shown: the yes/no word, or a number with its unit. The number is
// kept as the text it was shown with (the display's resolution is part of it).
struct ShownResultValue {
    enum class Kind : uint8_t { Unread, Yes, No, Number };
    Kind What = Kind::Unread;
    std::string Number;
    ArchiveUnit Unit = ArchiveUnit::MgL;

    bool operator==(const ShownResultValue&) const = default;
};

std::optional<ArchiveTestMode> ShownModeOf(std::string_view cell, const ShownValueWords& words);
ShownResultValue ShownResultOf(std::string_view cell, const ShownValueWords& words);

// A downloaded record's mode byte and reading as the results grid shows them
// in the language of texts: mode and result cells.
std::pair<std::string, std::string> ShownCellsOf(int modeByte, int reading, const TextTable& texts);
