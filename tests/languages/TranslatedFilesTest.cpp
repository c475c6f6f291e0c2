// Every translated language file (settings/languages.<code>.ini) against the
// English settings/languages.ini as it stands: the program addresses a text by
// section and offset, so a translation must have every section and every entry
// the English file has, at the same offsets, with the same placeholders in the
// same order. A failure names each missing or wrong entry.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/TextLines.h"
#include "core/TextTable.h"
#include "support/FileBytes.h"

namespace {

// The folder holding languages.ini and its translations; BREV_SOURCE_DIR must be defined by the
// build, so every test here reads the files in the source tree as they stand.
const std::filesystem::path kSettings = std::filesystem::path(BREV_SOURCE_DIR) / "settings";

// The translated files beside the English one.
std::vector<std::filesystem::path> TranslatedFiles() {
    std::vector<std::filesystem::path> files;
    // regex_match needs the whole file name to match, and the pattern needs at least one letter,
    // underscore or hyphen between the two dots, so languages.ini itself and names like
    // languages.de.ini.bak are left out.
    const std::regex name(R"(languages\.[A-Za-z_-]+\.ini)");
    for (const auto& entry : std::filesystem::directory_iterator(kSettings)) {
        if (std::regex_match(entry.path().filename().string(), name)) files.push_back(entry.path());
    }
    // directory_iterator yields files in no set order; sorting keeps the order of traces and
    // failures the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

bool IsHeader(const std::string& line) {
    // The size check keeps front() and back() on a non-empty line and turns away a lone "[" (where
    // front and back are the same character).
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// A file as sections: header -> the lines below it up to the next header.
// A later duplicate of a header wins, as it does for the program.
std::map<std::string, std::vector<std::string>> Sections(const std::vector<std::string>& lines) {
    std::map<std::string, std::vector<std::string>> sections;
    // Lines before the first header belong to no section and are dropped.
    std::vector<std::string>* current = nullptr;
    for (const std::string& line : lines) {
        if (IsHeader(line)) {
            // operator[] creates the section the first time its header is seen; clear() empties an
            // earlier duplicate so that the later one replaces it instead of being appended to it.
            current = &sections[line];
            current->clear();
        } else if (current != nullptr) {
            current->push_back(line);
        }
    }
    return sections;
}

std::vector<std::string> Placeholders(const std::string& text) {
    // A percent sign, any flags, width or precision characters, then one letter: "%d", "%-5.2f"
    // and "%s" each count as one placeholder.
    static const std::regex placeholder(R"(%[-+ #0-9.]*[a-zA-Z])");
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
        found.push_back(it->str());
    return found;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : " ") + item;
    // An empty list reads "(none)", so a translation that lost every placeholder is reported as
    // "placeholders (none)".
    return out.empty() ? "(none)" : out;
}

bool HasEntry(const std::vector<std::string>& lines, size_t offset) {
    // An entry exists at an offset only if the translated section has that many lines and that
    // line holds '='; a blank line in its place counts as missing.
    return offset < lines.size() && lines[offset].find('=') != std::string::npos;
}

// Every difference of a translation from the English file, one line each.
std::vector<std::string> Differences(const std::vector<std::string>& english,
                                     const std::vector<std::string>& translated) {
    std::vector<std::string> problems;
    const auto en = Sections(english);
    const auto tr = Sections(translated);
    // Offsets count every line under the header, blank ones included, so a translation must keep
    // blank lines where the English has them; sections come in sorted header order because they
    // sit in a std::map.
    for (const auto& [header, lines] : en) {
        const auto found = tr.find(header);
        std::vector<size_t> missing;
        for (size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].find('=') == std::string::npos) continue;  // a blank line between sections
            // Missing offsets are gathered and reported once per section below, so a whole missing
            // section gives one problem line, not one per entry.
            if (found == tr.end() || !HasEntry(found->second, k)) {
                missing.push_back(k);
                continue;
            }
            // The text after '=': in the test at the end, "M1=Got %s of %d" gives "Got %s of %d".
            const std::string enText = LineValue(lines[k]);
            const std::string trText = LineValue(found->second[k]);
            const std::string where = header + " " + std::to_string(k) + ": ";
            // The lists are compared in order, so the same placeholders swapped ("%d %s" against
            // "%s %d") still count as a difference.
            if (Placeholders(enText) != Placeholders(trText))
                problems.push_back(where + "placeholders " + Joined(Placeholders(trText)) +
                                   ", English has " + Joined(Placeholders(enText)));
            // Only a non-empty English text demands a non-empty translation; an English entry with
            // no text may stay empty.
            if (!enText.empty() && trText.empty())
                problems.push_back(where + "empty, English has \"" + enText + "\"");
            // Texts are joined to values ("Date: " + date): the blanks at either end stay.
            if (!enText.empty() &&
                ((enText.front() == ' ') != (!trText.empty() && trText.front() == ' ') ||
                 (enText.back() == ' ') != (!trText.empty() && trText.back() == ' ')))
                problems.push_back(where + "leading or trailing blank differs from \"" + enText +
                                   "\"");
        }
        if (!missing.empty()) {
            std::string offsets;
            for (size_t k : missing) offsets += (offsets.empty() ? "" : ",") + std::to_string(k);
            // The first missing offset's English text is quoted, to help find the place in the
            // file.
            problems.push_back(header + (found == tr.end() ? " missing" : " lacks entries") +
                               ", offsets " + offsets + " (English: \"" +
                               LineValue(lines[missing.front()]) + "\"...)");
        }
    }
    // Sections only the translation has are reported; extra lines inside a section the English
    // also has are not checked.
    for (const auto& [header, lines] : tr) {
        if (!en.count(header)) problems.push_back(header + " is not in the English file");
    }
    return problems;
}

std::string Listed(const std::vector<std::string>& problems) {
    std::string out;
    // Each problem starts on its own indented line after the failure message.
    for (const auto& p : problems) out += "\n  " + p;
    return out;
}

TEST(TranslatedLanguageFiles, GermanFrenchAndSpanishAreShipped) {
    // TranslatedFiles() alone would pass with no files at all; naming these three makes their
    // absence a failure.
    for (const char* code : {"de", "fr", "es"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(kSettings /
                                                     ("languages." + std::string(code) + ".ini")))
            << code;
    }
}

TEST(TranslatedLanguageFiles, AreUtf8WithByteOrderMarkAndCrLfLineEnds) {
    for (const auto& file : TranslatedFiles()) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = ReadBytes(file);
        // An ASSERT ends the whole test, not just this file, so a short file stops the checks on
        // the files after it.
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r') {
                // The bound makes a CR as the last byte a failure too.
                ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n')
                    << "lone CR at byte " << i;
            } else if (bytes[i] == '\n') {
                // The i > 0 check makes an LF as the first byte a failure.
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
            }
        }
        const TextFileLines lines = ReadTextLines(file);
        // The bytes may have the right form yet still fail to read as text lines; this catches
        // that case.
        ASSERT_TRUE(lines.Ok());
    }
}

TEST(TranslatedLanguageFiles, HaveEveryEntryOfTheEnglishFileWithItsPlaceholders) {
    const TextFileLines english = ReadTextLines(kSettings / "languages.ini");
    ASSERT_TRUE(english.Ok());
    for (const auto& file : TranslatedFiles()) {
        const TextFileLines translated = ReadTextLines(file);
        ASSERT_TRUE(translated.Ok()) << file;
        const auto problems = Differences(english.Lines, translated.Lines);
        EXPECT_TRUE(problems.empty())
            << file.filename().string() << " differs from languages.ini:" << Listed(problems);
    }
}

TEST(TranslatedLanguageFiles, NameTheirOwnLanguage) {
    for (const auto& file : TranslatedFiles()) {
        TextTable table;
        ASSERT_TRUE(LoadTextTableFile(table, file)) << file;
        // The first text of the [Language] section, with "" passed as the fallback; it must be
        // there and must not still be the English name, as it would be in a copied English file.
        const std::string name = SectionText(table, "[Language]", 0, "");
        EXPECT_FALSE(name.empty()) << file;
        EXPECT_NE(name, "English") << file;
    }
}

// The comparison itself: what a translation that fell behind the English file
// is told.
TEST(TranslatedLanguageFiles, ComparisonNamesMissingSectionsOffsetsAndPlaceholders) {
    // The expected list follows the map's header order, [Language], [Menu], [Shipping], then the
    // extra [Old]. L0 differs only in its words, and the blank line after it has no '=', so
    // [Language] gives no problem.
    const std::vector<std::string> english = {
        "[Language]",      "L0=English", "",           "[Menu]",   "M0=Title",
        "M1=Got %s of %d", "M2=Date: ",  "[Shipping]", "S0=Label", "S1=Carrier",
    };
    const std::vector<std::string> translated = {
        "[Language]",   "L0=Deutsch", "",      "[Menu]", "M0=",
        "M1=%d von %s", "M2=Datum:",  "[Old]", "O0=x",
    };
    const auto problems = Differences(english, translated);
    // "M0=" gives only the empty message: with no blank at either end of "Title", the blank check
    // finds nothing to report.
    const std::vector<std::string> expected = {
        "[Menu] 0: empty, English has \"Title\"",
        "[Menu] 1: placeholders %d %s, English has %s %d",
        "[Menu] 2: leading or trailing blank differs from \"Date: \"",
        "[Shipping] missing, offsets 0,1 (English: \"Label\"...)",
        "[Old] is not in the English file",
    };
    EXPECT_EQ(problems, expected);
}

}  // namespace
