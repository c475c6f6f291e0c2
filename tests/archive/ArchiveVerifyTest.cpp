// A results file checked against the download it was saved from: tampered
// files (rows deleted, doubled, reordered, header values changed, another
// device) each get their own answer; the same download saved in any of the
// program's languages, or archived by a later download too, is a match.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <functional>

#include "ArchiveFixtures.h"
#include "archive/ArchiveImport.h"
#include "archive/ArchiveRetention.h"
#include "archive/ArchiveShownValues.h"
#include "archive/ArchiveVerify.h"

namespace {

// The same empty text table: answers come out in English wording.
const TextTable kNoTexts;

// Twenty tests of every mode and unit: quick and passive yes/no, active in
// each unit; every third found alcohol, every fifth a trace.
std::vector<std::string> TwentyTests(int first = 1, int last = 20, int year = 2024) {
    // Counter c takes the mode byte modes[c % 8], so the eight bytes repeat every eight counters.
    // Counter 8 takes modes[0], counter 15 modes[7] and counter 18 modes[2].
    const uint8_t modes[] = {0x00, 0x05, 0x06, 0x30, 0x10, 0x20, 0x40, 0x01};
    std::vector<std::string> lines;
    // Multiples of 3 read 350, other multiples of 5 read 3, the rest 0; counter 15 is a multiple
    // of 3, so it reads 350. Day 1 + (c - 1) % 28 equals c up to 28, so counter 2 falls on 2 March
    // and its row shows 02/03/2024. The hour 8 + c % 10 and the minute c % 60 vary from counter to
    // counter.
    for (int c = first; c <= last; ++c)
        lines.push_back(RecordPacketLine(c, c % 3 == 0 ? 350 : (c % 5 == 0 ? 3 : 0), year, 3,
                                         1 + (c - 1) % 28, 8 + c % 10, c % 60, 0, modes[c % 8],
                                         "test " + std::to_string(c)));
    return lines;
}

// The lines of a results file saved from the grid of lines in the language of texts.
std::vector<std::string> SavedLines(const std::vector<std::string>& lines,
                                    const TextTable& texts = kNoTexts,
                                    const std::string& serial = "K1001") {
    std::tm savedAt{};
    savedAt.tm_year = 124;
    savedAt.tm_mon = 5;
    savedAt.tm_mday = 1;
    // std::tm counts years from 1900 and months from 0, so the fields set above mean 1 June 2024.
    // ShowRecords builds the shown grid in the language of texts, and ResultsFileLines writes it
    // below the header for serial.
    return ResultsFileLines(ShowRecords(lines, texts, false), KovanInfo(serial), savedAt);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string bytes;
    // Every line ends in CR LF, the last one too, so the bytes end in a line break.
    for (const std::string& l : lines) bytes += l + "\r\n";
    return bytes;
}

// Index of the first data line (after the marker and the title line).
size_t FirstDataLine(const std::vector<std::string>& lines) {
    const auto marker = std::find(lines.begin(), lines.end(), "[Start to Write Datum Records]");
    // The lines must hold the marker. The first data row is the second line after it, past the
    // title line.
    return static_cast<size_t>(marker - lines.begin()) + 2;
}

// The header line that starts with key, given the value.
void SetHeader(std::vector<std::string>& lines, const std::string& key, const std::string& value) {
    // Every line that begins with key becomes "key=value". The key carries its own brackets, and
    // if no line begins with it nothing changes.
    for (std::string& line : lines)
        if (line.rfind(key, 0) == 0) line = key + "=" + value;
}

TextTable LanguageFile(const std::string& name) {
    TextTable table;
    // EXPECT rather than ASSERT: a file that fails to load is named in the failure, and the test
    // goes on with whatever was loaded.
    EXPECT_TRUE(
        LoadTextTableFile(table, std::filesystem::path(BREV_SOURCE_DIR) / "settings" / name))
        << name;
    return table;
}

// Fixture whose archive holds the twenty tests of K1001 stored in SetUp. Members are built in
// declaration order: archive needs place, and words needs languages. Moving a member above what it
// uses would read that member before it is built.
struct Archived : ::testing::Test {
    ArchiveInFolder place;
    std::unique_ptr<Archive> archive = place.Open();
    const std::vector<TextTable> languages = LanguageTablesIn(BREV_SOURCE_DIR);
    // words are drawn from every language table under the source folder, which SetUp requires to
    // be four, so a file saved in any of them can be read.
    const ShownValueWords words = ShownValueWordsOf(languages);

    void SetUp() override {
        ASSERT_TRUE(archive);
        ASSERT_EQ(languages.size(), 4u);
        Store(DownloadOf("K1001", TwentyTests()));
    }
    void Store(const ArchiveDownload& download) {
        // An ASSERT inside this helper returns only from Store. The calling test carries on after
        // a failed store, with the failure recorded.
        const ArchiveStoreResult stored = StoreDownload(*archive, download);
        ASSERT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
    }
    ArchiveVerification Verify(const std::vector<std::string>& lines,
                               const std::string& name = "saved.csv") {
        // The joined lines are written to a file called name, which is then verified with the
        // words of all four languages.
        return VerifyResultsFile(*archive, place.Folder.Write(name, Joined(lines)), kNoTexts,
                                 words);
    }
    static std::string Answer(const ArchiveVerification& v) {
        // The answer as one text, for failure messages.
        std::string text;
        for (const std::string& line : VerificationLines(kNoTexts, v)) text += line + "\n";
        return text;
    }
};

TEST_F(Archived, AnUntouchedFileIsAMatchThatNamesItsDownload) {
    const ArchiveVerification v = Verify(SavedLines(TwentyTests()));
    EXPECT_EQ(v.Verdict(), VerifyVerdict::Match) << Answer(v);
    // The only source is the download stored in SetUp, with the origin that DownloadOf gave it.
    ASSERT_EQ(v.Sources.size(), 1u);
    EXPECT_EQ(v.Sources[0].PcName, "PC-1");
    EXPECT_EQ(v.Sources[0].AtMs, 1'700'000'000'000);
    const std::vector<std::string> lines = VerificationLines(kNoTexts, v);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("match: the download of ", 0), 0u) << lines[0];
    // One line: the match prefix, then the PC and the 20 records.
    EXPECT_NE(lines[0].find(" on PC-1 (20 records)"), std::string::npos) << lines[0];
}

// One tampering case: name becomes the test's suffix, change edits the saved lines in place, and
// verdict is the expected outcome.
struct Tampering {
    const char* name;
    std::function<void(std::vector<std::string>&)> change;
    VerifyVerdict verdict;
    std::vector<std::string> said;  // lines the answer holds besides its first
};

class TamperedFile : public Archived, public ::testing::WithParamInterface<Tampering> {};

TEST_P(TamperedFile, GetsItsOwnAnswer) {
    // Another device in the archive, with tests of another year.
    Store(DownloadOf("K2002", TwentyTests(1, 5, 2023)));
    std::vector<std::string> lines = SavedLines(TwentyTests());
    GetParam().change(lines);
    const ArchiveVerification v = Verify(lines);
    EXPECT_EQ(v.Verdict(), GetParam().verdict) << Answer(v);
    const std::vector<std::string> answer = VerificationLines(kNoTexts, v);
    // answer[0] is the verdict line. The expected lines are sought from answer.begin() + 1 onwards
    // and in any order; an empty said checks the verdict alone.
    ASSERT_FALSE(answer.empty());
    for (const std::string& line : GetParam().said)
        EXPECT_NE(std::find(answer.begin() + 1, answer.end(), line), answer.end())
            << "no line \"" << line << "\" in\n"
            << Answer(v);
}

const auto kRow = [](std::vector<std::string>& lines, int row) -> std::string& {
    // row counts from 1, row 1 being the line at FirstDataLine. A reference is returned so a case
    // edits lines in place.
    return lines[FirstDataLine(lines) + static_cast<size_t>(row) - 1];
};

INSTANTIATE_TEST_SUITE_P(
    OneDownloadOfTwentyTests, TamperedFile,
    ::testing::Values(
        Tampering{"DeletedAlcoholRow",
                  [](auto& l) {
                      // Counter 6 found 35 mg/100ml.
                      ASSERT_NE(kRow(l, 6).find("35 mg/100ml"), std::string::npos);
                      // FirstDataLine + 5 is row 6, the row the assertion above checked.
                      l.erase(l.begin() + long(FirstDataLine(l)) + 5);
                  },
                  VerifyVerdict::Incomplete,
                  {"missing counters: 6"}},
        Tampering{"FirstThreeRowsOnly",
                  [](auto& l) { l.resize(FirstDataLine(l) + 3); },
                  VerifyVerdict::Incomplete,
                  {"missing counters: 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, "
                   "19, 20"}},
        Tampering{"LastRowDropped",
                  [](auto& l) { l.pop_back(); },
                  VerifyVerdict::Incomplete,
                  {"missing counters: 20"}},
        Tampering{"DoubledRow",
                  [](auto& l) {
                      // The copy is taken before the insert. Inserted where row 6 stood, it makes
                      // rows 5 and 6 equal and moves rows 6 to 20 down to 7 to 21.
                      const std::string fifth = kRow(l, 5);
                      l.insert(l.begin() + long(FirstDataLine(l)) + 5, fifth);
                  },
                  VerifyVerdict::Differs,
                  {"row 6 doubles row 5"}},
        Tampering{"TwoRowsSwapped",
                  [](auto& l) { std::swap(kRow(l, 3), kRow(l, 4)); },
                  VerifyVerdict::Differs,
                  {"row 3 is out of the order the device gave"}},
        Tampering{"LastRowMovedToTheTop",
                  [](auto& l) {
                      // The saved lines end with row 20, the same thing LastRowDropped relies on.
                      // Inserting it at FirstDataLine makes it row 1.
                      const std::string last = l.back();
                      l.pop_back();
                      l.insert(l.begin() + long(FirstDataLine(l)), last);
                  },
                  VerifyVerdict::Differs,
                  {"row 1 is out of the order the device gave"}},
        Tampering{"NoRows",
                  [](auto& l) { l.resize(FirstDataLine(l)); },
                  VerifyVerdict::Incomplete,
                  {"the file holds no rows",
                   "missing counters: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, "
                   "18, 19, 20"}},
        Tampering{"ChangedReading",
                  [](auto& l) {
                      std::string& row = kRow(l, 15);
                      // find gives the first occurrence in the row, and four characters change
                      // only the number.
                      const size_t at = row.find("0.35 mg/l");  // counter 15: quick, in mg/l
                      ASSERT_NE(at, std::string::npos) << row;
                      row.replace(at, 4, "0.05");
                  },
                  VerifyVerdict::Differs,
                  {"row 15: result differs (file: 0.05 mg/l, archive: 0.35 mg/l)"}},
        Tampering{"AlcoholWordTurnedToNoAlcohol",
                  [](auto& l) {
                      // Counter 18 is a multiple of 3, so its row holds "Alcohol". Seven
                      // characters become "No Alcohol", which makes the row longer.
                      std::string& row = kRow(l, 18);  // counter 18: passive yes/no
                      const size_t at = row.find("Alcohol");
                      ASSERT_NE(at, std::string::npos) << row;
                      row.replace(at, 7, "No Alcohol");
                  },
                  VerifyVerdict::Differs,
                  {"row 18: result differs (file: No Alcohol, archive: Alcohol)"}},
        Tampering{"ChangedMode",
                  [](auto& l) {
                      std::string& row = kRow(l, 8);  // counter 8: active mg/l
                      // 11 is the length of "Active Test"; only the mode cell changes.
                      row.replace(row.find("Active Test"), 11, "Quick Test");
                  },
                  VerifyVerdict::Differs,
                  {"row 8: test mode differs (file: Quick Test, archive: Active Test)"}},
        Tampering{"ChangedDate",
                  [](auto& l) {
                      std::string& row = kRow(l, 2);
                      // 10 is the length of the date text; only the date cell changes.
                      row.replace(row.find("02/03/2024"), 10, "12/03/2024");
                  },
                  VerifyVerdict::Differs,
                  {"row 2: date differs (file: 12/03/2024, archive: 02/03/2024)"}},
        Tampering{
            "RowOfNoTest",
            [](auto& l) { l.push_back("99 ,Active Test ,0.00 mg/l ,01/01/2024 ,10:00:00 ,"); },
            VerifyVerdict::Differs,
            {"row 21 is not in the archive"}},
        Tampering{"DeviceType",
                  [](auto& l) { SetHeader(l, "[Device Type]", "ZET"); },
                  VerifyVerdict::Differs,
                  {"header [Device Type] differs (file: ZET, archive: KOVAN)"}},
        Tampering{"Firmware",
                  [](auto& l) { SetHeader(l, "[Firmware Rev.]", "V2.14"); },
                  VerifyVerdict::Differs,
                  {"header [Firmware Rev.] differs (file: V2.14, archive: V2.13)"}},
        Tampering{"CalibrationDate",
                  [](auto& l) { SetHeader(l, "[Last Calibration]", "15/01/2025"); },
                  VerifyVerdict::Differs,
                  {"header [Last Calibration] differs (file: 15/01/2025, archive: 15/01/2024)"}},
        Tampering{"CalibrationCycle",
                  [](auto& l) { SetHeader(l, "[Calibration cycle]", "730 Days"); },
                  VerifyVerdict::Differs,
                  {"header [Calibration cycle] differs (file: 730 Days, archive: 365 Days)"}},
        Tampering{"Language",
                  [](auto& l) { SetHeader(l, "[Language]", "1"); },
                  VerifyVerdict::Differs,
                  {"header [Language] differs (file: 1, archive: English)"}},
        Tampering{"Unit",
                  [](auto& l) { SetHeader(l, "[Unit]", "Per mille"); },
                  VerifyVerdict::Differs,
                  {"header [Unit] differs (file: Per mille, archive: mg/L)"}},
        Tampering{"FirmwareLineRemoved",
                  [](auto& l) {
                      // The whole line that begins with the key is erased, so the header is
                      // missing rather than changed.
                      l.erase(std::find_if(l.begin(), l.end(), [](const std::string& s) {
                          return s.rfind("[Firmware Rev.]", 0) == 0;
                      }));
                  },
                  VerifyVerdict::Differs,
                  {"header [Firmware Rev.] is missing (archive: V2.13)"}},
        Tampering{"SerialOfAnotherArchivedDevice",
                  [](auto& l) { SetHeader(l, "[Serial NO.]", "K2002"); },
                  VerifyVerdict::Differs,
                  {"row 1 is not in the archive", "row 20 is not in the archive"}},
        Tampering{"SerialOfNoArchivedDevice",
                  [](auto& l) { SetHeader(l, "[Serial NO.]", "K9999"); },
                  VerifyVerdict::Refused,
                  {}}),
    [](const ::testing::TestParamInfo<Tampering>& info) { return std::string(info.param.name); });

TEST_F(Archived, AnotherDevicesSerialNamesThatDeviceAndNoDownload) {
    Store(DownloadOf("K2002", TwentyTests(1, 5, 2023)));
    std::vector<std::string> lines = SavedLines(TwentyTests());
    // K2002 is archived, so the first answer line names that device and says none of the file's
    // rows is archived for it.
    SetHeader(lines, "[Serial NO.]", "K2002");
    EXPECT_EQ(VerificationLines(kNoTexts, Verify(lines)).front(),
              "differs: no row of this file is archived for device K2002");
    // The same lines are edited again; this value replaces K2002. Without any archived device the
    // answer is the refusal line alone.
    SetHeader(lines, "[Serial NO.]", "K9999");
    EXPECT_EQ(VerificationLines(kNoTexts, Verify(lines)),
              std::vector<std::string>{"the archive holds no device with serial K9999"});
}

TEST_F(Archived, TheSameDownloadSavedInEachLanguageIsAMatch) {
    for (const char* name :
         {"languages.ini", "languages.de.ini", "languages.fr.ini", "languages.es.ini"}) {
        SCOPED_TRACE(name);
        // Each language's file matches, because words covers all four languages.
        const std::vector<std::string> lines = SavedLines(TwentyTests(), LanguageFile(name));
        const ArchiveVerification v = Verify(lines);
        EXPECT_EQ(v.Verdict(), VerifyVerdict::Match) << Answer(v);
    }
    // Read with the English words alone, the German file's words mean nothing.
    const TextTable english = LanguageFile("languages.ini");
    // The German file read with English words alone gives Differs: its cells match none of the
    // words known.
    const ArchiveVerification v = VerifyResultsFile(
        *archive,
        place.Folder.Write("de.csv",
                           Joined(SavedLines(TwentyTests(), LanguageFile("languages.de.ini")))),
        kNoTexts, ShownValueWordsOf(std::span(&english, 1)));
    EXPECT_EQ(v.Verdict(), VerifyVerdict::Differs);
}

TEST_F(Archived, AWorkbookIsCheckedLikeATextFile) {
    const std::vector<std::string> tests = TwentyTests();
    const auto book = [&](const std::vector<std::string>& lines) {
        // Only the year is set, giving 2024; the {} leaves month and day zero.
        std::tm savedAt{};
        savedAt.tm_year = 124;
        return WriteResultsWorkbook(ShowRecords(lines, LanguageFile("languages.fr.ini"), false),
                                    KovanInfo("K1001"), savedAt);
    };
    const WorkbookBytes whole = book(tests);
    // When this build cannot write workbooks, Failure says why and the test is skipped.
    if (!whole) GTEST_SKIP() << "no workbooks in this build: " << whole.Failure;
    const ArchiveVerification v =
        VerifyResultsFile(*archive, place.Folder.Write("saved.xlsx", whole.Bytes), kNoTexts, words);
    EXPECT_EQ(v.Verdict(), VerifyVerdict::Match) << Answer(v);

    std::vector<std::string> without = tests;
    // Counters start at 1, so index 5 drops counter 6.
    without.erase(without.begin() + 5);  // counter 6, 35 mg/100ml
    const ArchiveVerification part = VerifyResultsFile(
        *archive, place.Folder.Write("part.xlsx", book(without).Bytes), kNoTexts, words);
    EXPECT_EQ(part.Verdict(), VerifyVerdict::Incomplete) << Answer(part);
    // MissingCounters must be exactly {6}, with nothing else listed.
    EXPECT_EQ(part.MissingCounters, std::vector<int>{6});
}

TEST_F(Archived, ALaterDownloadHoldingTheSameRecordsIsNamedForItsOwnFile) {
    // Three tests later the device is downloaded again, all 23 records.
    ArchiveDownload later = DownloadOf("K1001", TwentyTests(1, 23), 1'700'000'900'000);
    later.Origin.PcName = "PC-2";
    Store(later);

    const ArchiveVerification second = Verify(SavedLines(TwentyTests(1, 23)));
    EXPECT_EQ(second.Verdict(), VerifyVerdict::Match) << Answer(second);
    ASSERT_EQ(second.Sources.size(), 1u);
    // The 23-row file names only the later download.
    EXPECT_EQ(second.Sources[0].PcName, "PC-2");

    // The first download's file is whole; the answer names the later download
    // that holds its rows and three more, which a file of it must hold too.
    const ArchiveVerification first = Verify(SavedLines(TwentyTests()));
    EXPECT_EQ(first.Verdict(), VerifyVerdict::Match) << Answer(first);
    ASSERT_EQ(first.Sources.size(), 1u);
    // The first file still has its own download as source.
    EXPECT_EQ(first.Sources[0].PcName, "PC-1");
    ASSERT_EQ(first.Later.size(), 1u);
    // Later holds the later download.
    EXPECT_EQ(first.Later[0].PcName, "PC-2");
    const std::vector<std::string> answer = VerificationLines(kNoTexts, first);
    // The answer adds its extra records: 23 - 20 = 3.
    EXPECT_NE(answer.back().find("and 3 records more"), std::string::npos) << Answer(first);
    // Nothing came after the second download, so its Later is empty.
    EXPECT_TRUE(second.Later.empty());

    // The later file without its last row lacks that one, not the first download's.
    std::vector<std::string> lines = SavedLines(TwentyTests(1, 23));
    // Without row 23 the file is Incomplete, missing 23. It is not taken as a match of the first
    // download, even though its first twenty rows would fit that one.
    lines.pop_back();
    const ArchiveVerification part = Verify(lines);
    EXPECT_EQ(part.Verdict(), VerifyVerdict::Incomplete) << Answer(part);
    EXPECT_EQ(part.MissingCounters, std::vector<int>{23});
}

TEST_F(Archived, ARecordTheDeviceGaveTwiceIsHeldTwiceByItsDownload) {
    std::vector<std::string> twice = TwentyTests(1, 5, 2022);
    // A copy of twice[2] (counter 3) goes in at index 3, giving counters 1, 2, 3, 3, 4, 5: six
    // lines.
    twice.insert(twice.begin() + 3, twice[2]);  // counter 3 again after itself
    ArchiveDownload download = DownloadOf("K5005", twice);
    const ArchiveStoreResult stored = StoreDownload(*archive, download);
    ASSERT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
    // Five distinct records are new and the repeat counts as a duplicate.
    EXPECT_EQ(stored.NewRecords, 5);
    EXPECT_EQ(stored.Duplicates, 1);
    QSqlQuery q(archive->Db());
    ASSERT_TRUE(q.exec(QString("SELECT count(*) FROM source_records WHERE source_id = %1")
                           .arg(stored.SourceId)) &&
                q.next());
    // source_records still holds 6 rows for this source, one for each line the device gave.
    EXPECT_EQ(q.value(0).toInt(), 6);

    // Its file holds the row twice, as the device gave it: no row is doubled.
    EXPECT_EQ(Verify(SavedLines(twice, kNoTexts, "K5005")).Verdict(), VerifyVerdict::Match);
    // Once only, the download lacks one of them.
    const ArchiveVerification once = Verify(SavedLines(TwentyTests(1, 5, 2022), kNoTexts, "K5005"));
    EXPECT_EQ(once.Verdict(), VerifyVerdict::Incomplete) << Answer(once);
    // The file with counter 3 only once lacks one of the download's two, so counter 3 is missing.
    EXPECT_EQ(once.MissingCounters, std::vector<int>{3});
}

TEST_F(Archived, AnArchiveOfThePreviousVersionLearnsTheRowsOfItsDownloads) {
    ArchiveDownload later = DownloadOf("K1001", TwentyTests(1, 23), 1'700'000'900'000);
    Store(later);
    {
        QSqlQuery q(archive->Db());
        ASSERT_TRUE(q.exec("DROP TABLE source_records"));
        ASSERT_TRUE(q.exec("DROP TABLE source_records_from"));
        // The tables holding each download's rows are dropped and the schema is set back to
        // version 2, as in an archive from before those tables.
        ASSERT_TRUE(q.exec("UPDATE archive_schema SET version = 2"));
    }
    // The open Archive is destroyed before the same folder is opened again.
    archive.reset();
    archive = place.Open();
    ASSERT_TRUE(archive);
    QSqlQuery q(archive->Db());
    ASSERT_TRUE(q.exec("SELECT count(*) FROM source_records") && q.next());
    // Reopening is expected to rebuild source_records, one row for each of the 23 records.
    EXPECT_EQ(q.value(0).toInt(), 23);  // each record by the download that first gave it

    // The later file is still whole: of the first download and the later one.
    const ArchiveVerification v = Verify(SavedLines(TwentyTests(1, 23)));
    EXPECT_EQ(v.Verdict(), VerifyVerdict::Match) << Answer(v);
    // The rebuilt rows give counters 1 to 20 to the first download and 21 to 23 to the later one,
    // so the file needs both sources.
    EXPECT_EQ(v.Sources.size(), 2u);
    // Downloads after the change are known row by row.
    Store(DownloadOf("K1001", TwentyTests(1, 24), 1'700'001'000'000));
    const ArchiveVerification newest = Verify(SavedLines(TwentyTests(1, 24)));
    EXPECT_EQ(newest.Verdict(), VerifyVerdict::Match) << Answer(newest);
    EXPECT_EQ(newest.Sources.size(), 1u);
}

TEST_F(Archived, ACutOffDownloadIsNamedAsCutOff) {
    const ArchiveDownload cut{
        DecodeDownload(KovanInfo("K3003"), TwentyTests(1, 10), false, 40, TextTable{}, false),
        ArchiveOrigin{1'700'000'000'000, "PC-1", "tester"}};
    Store(cut);
    std::vector<std::string> lines = SavedLines(TwentyTests(1, 10), kNoTexts, "K3003");
    const ArchiveVerification v = Verify(lines);
    // Exact, but not the device's whole memory: never a plain match.
    EXPECT_EQ(v.Verdict(), VerifyVerdict::Incomplete) << Answer(v);
    const std::vector<std::string> answer = VerificationLines(kNoTexts, v);
    ASSERT_EQ(answer.size(), 2u);
    // The second line gives the count the device held.
    EXPECT_EQ(answer[1], "the download was cut off: the device held 40 records");
}

TEST_F(Archived, DeletedRecordsOfTheDownloadAreNamed) {
    // Deleting before 3 March removes counters 1 and 2, taken on 1 and 2 March.
    ASSERT_FALSE(DeleteRecordsBefore(*archive, TDate{2024, 3, 3}, {5, "PC", "dpo"}).Error.Failed());
    // A file saved before the deletion: its first two rows are gone from the archive.
    const ArchiveVerification before = Verify(SavedLines(TwentyTests()));
    // The file still holds rows 1 and 2, which the archive no longer has.
    EXPECT_EQ(before.Verdict(), VerifyVerdict::Differs) << Answer(before);
    // The file without them holds all the archive still holds.
    std::vector<std::string> lines = SavedLines(TwentyTests(3, 20));
    const ArchiveVerification after = Verify(lines);
    EXPECT_EQ(after.Verdict(), VerifyVerdict::Incomplete) << Answer(after);
    // Deleted counts the 2 rows removed from the archive. They are not listed as missing counters,
    // yet the verdict is Incomplete.
    EXPECT_EQ(after.Deleted, 2);
    EXPECT_TRUE(after.MissingCounters.empty());
}

TEST_F(Archived, AnImportedFileIsComparedByTheCellsItWasStoredWith) {
    // A device never downloaded here, known from a German file only.
    const auto german = place.Folder.Write(
        "k4004.csv",
        Joined(SavedLines(TwentyTests(1, 6), LanguageFile("languages.de.ini"), "K4004")));
    ArchiveError error;
    // K4004 was never downloaded, so it enters the archive only through this import.
    ImportResultsFile(*archive, german, kNoTexts, {5, "PC-3", "clerk"}, error);
    ASSERT_FALSE(error.Failed()) << error.Detail;

    // The same tests saved in English say the same.
    const ArchiveVerification v =
        Verify(SavedLines(TwentyTests(1, 6), kNoTexts, "K4004"), "k4004-en.csv");
    EXPECT_EQ(v.Verdict(), VerifyVerdict::Match) << Answer(v);
    ASSERT_EQ(v.Sources.size(), 1u);
    EXPECT_TRUE(v.Sources[0].Imported);
    // The source is the imported file, named by its file name.
    EXPECT_NE(Answer(v).find("k4004.csv imported"), std::string::npos) << Answer(v);

    std::vector<std::string> changed = SavedLines(TwentyTests(1, 6), kNoTexts, "K4004");
    std::string& row = kRow(changed, 6);
    // Two characters turn "35" into "36" in row 6, so one cell no longer matches the stored one.
    row.replace(row.find("35 mg/100ml"), 2, "36");
    EXPECT_EQ(Verify(changed, "changed.csv").Verdict(), VerifyVerdict::Differs);
}

}  // namespace

// A device pads a short serial with blanks, and so does the file saved from
// it; the archive keeps the serial without them.
TEST(ShortSerial, AFileOfADeviceWithAShortSerialVerifiesAndImportsAsThatDevice) {
    ArchiveInFolder place;
    auto archive = place.Open();
    ASSERT_TRUE(archive);
    // KV1 followed by seven blanks, ten characters in all.
    const std::string padded = "KV1       ";
    ASSERT_FALSE(
        StoreDownload(*archive, DownloadOf(KovanInfo(padded), TwentyTests())).Error.Failed());
    const std::vector<std::string> saved = SavedLines(TwentyTests(), kNoTexts, padded);
    // The saved file keeps the blanks after the "=".
    ASSERT_NE(Joined(saved).find("=KV1       "), std::string::npos);
    const std::filesystem::path file = place.Folder.Write("short.csv", Joined(saved));

    // Only the English words are given to ShownValueWordsOf.
    const std::vector<TextTable> english{kNoTexts};
    const ArchiveVerification v =
        VerifyResultsFile(*archive, file, kNoTexts, ShownValueWordsOf(english));
    EXPECT_EQ(v.Verdict(), VerifyVerdict::Match);
    // Serial is reported without the blanks.
    EXPECT_EQ(v.Serial, "KV1");

    ArchiveError error;
    ImportResultsFile(*archive, file, kNoTexts, {1'700'000'100'000, "PC-2", "tester"}, error);
    EXPECT_FALSE(error.Failed()) << error.Detail;
    QSqlQuery q(archive->Db());
    ASSERT_TRUE(q.exec("SELECT count(*), min(serial) FROM devices") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    // The import finds the stored device instead of adding one with the padded serial. The one
    // device keeps the bytes KV1.
    EXPECT_EQ(q.value(1).toByteArray(), QByteArray("KV1"));
}
