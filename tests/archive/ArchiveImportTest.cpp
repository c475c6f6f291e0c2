// Importing results files: a file is imported whole or not at all. A file with
// rows whose counter, date or time cannot be read names each of them (file,
// line, why), stores nothing and is not taken as imported, so that the mended
// file is taken later; the whole files beside it are still imported.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include "ArchiveFixtures.h"
#include "archive/ArchiveImport.h"
#include "archive/ArchiveShownValues.h"
#include "core/TextTable.h"

namespace {

const TextTable kNoTexts;

long long Count(Archive& archive, const QString& sql) {
    QSqlQuery q(archive.Db());
    EXPECT_TRUE(q.exec(sql));
    return q.next() ? q.value(0).toLongLong() : -1;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        lines.push_back(bytes.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

// A results file of records 1..10 in which the data row of one counter has a
// field replaced; line is set to where that row stands (counted from 1).
std::string FileWithChangedRow(int counter, size_t field, const std::string& value, int& line) {
    std::vector<std::string> lines = SplitLines(ResultsFileOf("K7", RecordPacketLines(1, 10)));
    size_t marker = 0;
    while (marker < lines.size() && lines[marker] != "[Start to Write Datum Records]") ++marker;
    const size_t at = marker + 1 + static_cast<size_t>(counter);  // the titles, then the rows
    EXPECT_LT(at, lines.size());
    // The text format ends every field with " ,".
    std::vector<std::string> fields;
    std::string rest = lines[at];
    for (size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1))
        fields.push_back(rest.substr(0, comma));
    fields.push_back(rest);
    EXPECT_GT(fields.size(), field);
    fields[field] = value;
    std::string changed;
    for (size_t i = 0; i < fields.size(); ++i) changed += (i ? "," : "") + fields[i];
    lines[at] = changed;
    line = static_cast<int>(at) + 1;
    return JoinLines(lines);
}

TEST(ArchiveImport, AFileIsImportedWholeOrNotAtAllNamingEachUnreadableRow) {
    // Fields of a data row: counter, mode, result, date, time.
    struct Case {
        const char* name;
        size_t field;
        const char* value;
        const char* why;
    } cases[] = {
        // The writer's blank before each comma is not part of the field.
        {"counter", 0, "x7 ", "the counter cannot be read (\"x7\")"},
        {"date", 3, "31.12.2024 ", "the date cannot be read (\"31.12.2024\")"},
        {"time", 4, "noon ", "the time cannot be read (\"noon\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveInFolder place;
        auto archive = place.Open();
        ASSERT_TRUE(archive);
        int line = 0;
        const auto file =
            place.Folder.Write("k7.csv", FileWithChangedRow(5, c.field, c.value, line));

        ArchiveError error;
        const ArchiveImportedFile refused =
            ImportResultsFile(*archive, file, kNoTexts, ArchiveOrigin{1, "PC-2", "other"}, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        EXPECT_EQ(refused.Result, ArchiveImportedFile::Outcome::Refused);
        EXPECT_NE(refused.Reason.find("nothing of this file was stored"), std::string::npos)
            << refused.Reason;
        ASSERT_EQ(refused.UnreadableRows.size(), 1u);
        EXPECT_EQ(refused.UnreadableRows[0].Line, line);
        EXPECT_EQ(refused.UnreadableRows[0].Text,
                  file.string() + ", line " + std::to_string(line) + ": " + c.why);
        EXPECT_EQ(Count(*archive, "SELECT count(*) FROM records"), 0);
        EXPECT_EQ(Count(*archive, "SELECT count(*) FROM sources"), 0);
        EXPECT_EQ(Count(*archive, "SELECT count(*) FROM devices"), 0);

        // The mended file is taken, every row of it.
        place.Folder.Write("k7.csv", ResultsFileOf("K7", RecordPacketLines(1, 10)));
        const ArchiveImportedFile mended =
            ImportResultsFile(*archive, file, kNoTexts, ArchiveOrigin{2, "PC-2", "other"}, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        EXPECT_EQ(mended.Result, ArchiveImportedFile::Outcome::Imported) << mended.Reason;
        EXPECT_EQ(mended.NewRecords, 10);
        EXPECT_EQ(Count(*archive, "SELECT count(*) FROM records"), 10);
    }
}

TEST(ArchiveImport, EveryUnreadableRowOfAFileIsNamed) {
    ArchiveInFolder place;
    auto archive = place.Open();
    ASSERT_TRUE(archive);
    int first = 0, second = 0;
    std::vector<std::string> lines = SplitLines(FileWithChangedRow(2, 0, "?", first));
    const std::vector<std::string> other = SplitLines(FileWithChangedRow(9, 4, "", second));
    lines[static_cast<size_t>(second) - 1] = other[static_cast<size_t>(second) - 1];
    const auto file = place.Folder.Write("two.csv", JoinLines(lines));

    ArchiveError error;
    const ArchiveImportedFile refused =
        ImportResultsFile(*archive, file, kNoTexts, ArchiveOrigin{1, "PC", "me"}, error);
    EXPECT_EQ(refused.Result, ArchiveImportedFile::Outcome::Refused);
    ASSERT_EQ(refused.UnreadableRows.size(), 2u);
    EXPECT_EQ(refused.UnreadableRows[0].Line, first);
    EXPECT_EQ(refused.UnreadableRows[1].Line, second);
    EXPECT_NE(refused.Reason.find("2 rows"), std::string::npos) << refused.Reason;
}

TEST(ArchiveImport, AFolderWithAWholeAndABrokenFileImportsTheWholeOneAndCountsTheOtherRefused) {
    ArchiveInFolder place;
    auto archive = place.Open();
    ASSERT_TRUE(archive);
    int line = 0;
    place.Folder.Write("in/a-broken.csv", FileWithChangedRow(3, 3, "soon", line));
    place.Folder.Write("in/b-whole.csv", ResultsFileOf("K8", RecordPacketLines(1, 12)));

    const ArchiveImportSummary summary = ImportResultsFiles(*archive, {place.Folder.Path() / "in"},
                                                            kNoTexts, ArchiveOrigin{1, "PC", "me"});
    EXPECT_FALSE(summary.Error.Failed()) << summary.Error.Detail;
    EXPECT_EQ(summary.Files, 2);
    EXPECT_EQ(summary.Refused, 1);
    EXPECT_EQ(summary.NewRecords, 12);
    ASSERT_EQ(summary.PerFile.size(), 2u);
    EXPECT_EQ(summary.PerFile[0].Result, ArchiveImportedFile::Outcome::Refused);
    EXPECT_EQ(summary.PerFile[1].Result, ArchiveImportedFile::Outcome::Imported);
    EXPECT_EQ(Count(*archive, "SELECT count(*) FROM records"), 12);
    EXPECT_EQ(Count(*archive, "SELECT count(DISTINCT serial) FROM devices"), 1);
}

}  // namespace

namespace {

// A file saved on a PC set to German: its yes/no words and mode words are
// German. Imported on a PC set to English, with the words of every language,
// a quick test that found alcohol is archived as alcohol, not as none.
TEST(ArchiveImport, AFileSavedInAnotherLanguageIsReadInItsOwnWords) {
    TextTable german;
    ASSERT_TRUE(LoadTextTableFile(
        german, std::filesystem::path(BREV_SOURCE_DIR) / "settings" / "languages.de.ini"));
    const std::vector<std::string> lines = {
        RecordPacketLine(1, 6, 2024, 3, 1, 9, 0, 0, 0x05),    // quick test, the alcohol word
        RecordPacketLine(2, 0, 2024, 3, 2, 9, 0, 0, 0x05),    // quick test, no alcohol
        RecordPacketLine(3, 455, 2024, 3, 3, 9, 0, 0, 0x00),  // active, 0.45 mg/l
    };
    std::tm savedAt{};
    savedAt.tm_year = 124;
    std::string bytes;
    for (const std::string& l :
         ResultsFileLines(ShowRecords(lines, german, false), KovanInfo("K8"), savedAt))
        bytes += l + "\r\n";
    ASSERT_NE(bytes.find("Alkohol"), std::string::npos) << bytes;

    ArchiveInFolder place;
    auto archive = place.Open();
    ASSERT_TRUE(archive);
    const auto file = place.Folder.Write("german.csv", bytes);
    const std::vector<TextTable> tables = LanguageTablesIn(BREV_SOURCE_DIR);
    const ShownValueWords languages = ShownValueWordsOf(tables);
    const ArchiveImportSummary summary =
        ImportResultsFiles(*archive, {file}, kNoTexts, {1, "PC", "me"}, {}, &languages);
    ASSERT_FALSE(summary.Error.Failed()) << summary.Error.Detail;
    EXPECT_EQ(Count(*archive, "SELECT count(*) FROM records"), 3);
    EXPECT_EQ(Count(*archive, "SELECT alcohol FROM records WHERE counter = 1"), 1);
    EXPECT_EQ(Count(*archive, "SELECT alcohol FROM records WHERE counter = 2"), 0);
    EXPECT_EQ(Count(*archive, "SELECT alcohol FROM records WHERE counter = 3"), 1);
    EXPECT_EQ(Count(*archive, "SELECT test_mode FROM records WHERE counter = 1"),
              static_cast<int>(ArchiveTestMode::Quick));
}

}  // namespace
