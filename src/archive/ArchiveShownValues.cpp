/*
 * Turns results-grid cells back into values, whatever language the saving PC used.
 * ShownValueWordsOf gathers the mode, yes/no and unit words once, from an empty built-in table and
 * then each language table. ShownModeOf and ShownResultOf compare a trimmed cell against those
 * lists. ShownCellsOf goes the other way: it renders a mode byte and reading through the grid
 * formatter, so a downloaded record can be compared with a file row by what each shows.
 */
#include "archive/ArchiveShownValues.h"

#include "config/Languages.h"
#include "results/RecordDecoding.h"
#include "results/ResultsSummary.h"
#include "results/ResultsTexts.h"

namespace {

// The word of ref in texts and its built-in form, each without blanks.
std::vector<std::string> WordsOf(const TextTable& texts, const TextRef& ref) {
    // Both the table's word and the fallback are kept, so a table that only repeats the fallback
    // adds a duplicate; lookups stop at the first match, so duplicates do no harm. An empty word
    // is dropped, so an empty cell never matches a missing text.
    std::vector<std::string> words;
    for (const std::string& w : {TrimmedCell(Text(texts, ref)), TrimmedCell(ref.Fallback)})
        if (!w.empty()) words.push_back(w);
    return words;
}

// The character before a unit label must be a digit or a blank, so a label that is only the tail
// of a longer one is not taken as the unit.
bool DigitOrBlank(char c) {
    return c == ' ' || (c >= '0' && c <= '9');
}

// A number as the results grid writes one: digits with at most one point.
bool IsShownNumber(std::string_view text) {
    // "0.25" and "12" pass; "", ".5", "5." and "1.2.3" fail. A point may not open or close the
    // number, and only digits may surround it.
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    int points = 0;
    for (char c : text) {
        if (c == '.') {
            if (++points > 1) return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

ShownValueWords ShownValueWordsOf(std::span<const TextTable> languages) {
    ShownValueWords w;
    // An empty table is searched first, so the built-in words come ahead of those of any language
    // file in every list.
    const TextTable builtIn;
    std::vector<const TextTable*> tables{&builtIn};
    for (const TextTable& t : languages) tables.push_back(&t);
    const std::pair<TextRef, ArchiveTestMode> modes[] = {
        {kContentQuickTest, ArchiveTestMode::Quick},
        {kContentPassiveTest, ArchiveTestMode::Passive},
        {kContentActiveTest, ArchiveTestMode::Active}};
    const std::pair<TextRef, ArchiveUnit> units[] = {{kUnitMgL, ArchiveUnit::MgL},
                                                     {kUnitUg100ml, ArchiveUnit::Ug100ml},
                                                     {kUnitPercent, ArchiveUnit::Percent},
                                                     {kUnitPerMille, ArchiveUnit::PerMille},
                                                     {kUnitMg100ml, ArchiveUnit::Mg100ml}};
    // The lists follow table order, and ShownModeOf takes the first match. If two languages used
    // one word for different modes, the earlier table would win.
    for (const TextTable* t : tables) {
        for (const auto& [ref, mode] : modes)
            for (std::string& word : WordsOf(*t, ref)) w.Modes.emplace_back(std::move(word), mode);
        for (std::string& word : WordsOf(*t, kContentAlcohol)) w.Alcohol.push_back(std::move(word));
        for (std::string& word : WordsOf(*t, kContentNoAlcohol))
            w.NoAlcohol.push_back(std::move(word));
        for (const auto& [ref, unit] : units)
            for (std::string& word : WordsOf(*t, ref)) w.Units.emplace_back(std::move(word), unit);
    }
    return w;
}

// Tables come in the order FindLanguageFiles gives them; a file that fails to load is skipped
// without a word.
std::vector<TextTable> LanguageTablesIn(const std::filesystem::path& programFolder) {
    std::vector<TextTable> tables;
    // No folder is no folder: not the current one.
    if (programFolder.empty()) return tables;
    for (const LanguageFile& file : FindLanguageFiles(programFolder)) {
        TextTable table;
        if (LoadTextTableFile(table, file.Path)) tables.push_back(std::move(table));
    }
    return tables;
}

// A cell matches only by exact, case-sensitive equality after trimming; an unknown word gives
// nullopt.
std::optional<ArchiveTestMode> ShownModeOf(std::string_view cell, const ShownValueWords& words) {
    const std::string word = TrimmedCell(cell);
    for (const auto& [w, mode] : words.Modes)
        if (w == word) return mode;
    return std::nullopt;
}

ShownResultValue ShownResultOf(std::string_view cell, const ShownValueWords& words) {
    ShownResultValue v;
    const std::string text = TrimmedCell(cell);
    // No-alcohol words are tried before alcohol words, so a word found in both lists reads as No.
    for (const std::string& w : words.NoAlcohol)
        if (w == text) {
            v.What = ShownResultValue::Kind::No;
            return v;
        }
    for (const std::string& w : words.Alcohol)
        if (w == text) {
            v.What = ShownResultValue::Kind::Yes;
            return v;
        }
    // A number and the longest unit label it ends with (a label may follow
    // the number with or without a blank).
    size_t best = 0;
    // With labels "g/L" and "mg/L" and the cell "0.25 mg/L" (9 characters), "g/L" fits the end but
    // is preceded by 'm' and is skipped. "mg/L" is preceded by the blank at index 9-4-1=4, the
    // trimmed rest "0.25" is a number, so the result is Number "0.25" in that unit.
    for (const auto& [label, unit] : words.Units) {
        // Only a label longer than the best so far is tried, and the text must be longer than the
        // label so that a number is left in front of it.
        if (label.size() <= best || text.size() <= label.size()) continue;
        if (text.compare(text.size() - label.size(), label.size(), label) != 0) continue;
        if (!DigitOrBlank(text[text.size() - label.size() - 1])) continue;
        const std::string number =
            TrimmedCell(std::string_view(text).substr(0, text.size() - label.size()));
        if (!IsShownNumber(number)) continue;
        best = label.size();
        v.What = ShownResultValue::Kind::Number;
        v.Number = number;
        v.Unit = unit;
    }
    // When no word and no number with a unit matched, What stays Unread, with the default number
    // and unit.
    return v;
}

// The mode byte packs the test type in bits 0-1, the result kind in bits 2-3 and the unit code in
// bits 4-7. For 0x25 that gives type 1, result kind 1 and unit code 2. A one-row, six-column grid
// is formatted and columns 2 and 3 of row 1 are returned.
std::pair<std::string, std::string> ShownCellsOf(int modeByte, int reading,
                                                 const TextTable& texts) {
    TestRecord r;
    r.TestType = static_cast<unsigned>(modeByte) & 0x03;
    r.ResultKind = (static_cast<unsigned>(modeByte) >> 2) & 0x03;
    r.UnitCode = (static_cast<unsigned>(modeByte) >> 4) & 0x0F;
    r.Reading = reading;
    ResultsGrid grid;
    grid.ColCount = 6;
    grid.Rows.resize(1);
    grid.Marks.resize(1);
    FormatRecordRow(grid, 1, r, texts, false);
    return {std::string(grid.Cell(2, 1)), std::string(grid.Cell(3, 1))};
}
