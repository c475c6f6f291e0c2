// Saving a results file onto what already carries its name: folders, links,
// read-only files, files of other users and folders the user cannot write.
// The old file is either replaced completely or left exactly as it was, and
// nothing else in its folder changes.

#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/SharedState.h"
#include "core/TextLines.h"
#include "results/ResultsFile.h"
#include "results/ResultsFileNames.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"
#include "support/NullComm.h"
#include "support/RecordingUi.h"

namespace fs = std::filesystem;

namespace {

// Lists only the names directly in the folder, not below it. Tests compare these sets to show that
// a save leaves no temporary file behind and removes nothing.
std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// stat follows links, so this describes a link's target. A failed call is recorded as a non-fatal
// failure and leaves every field zero.
struct stat StatOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Returns the permission bits plus the set-id and sticky bits, with the file type masked off; for
// example, 0644 for an ordinary readable file.
mode_t ModeOf(const fs::path& path) {
    return StatOf(path).st_mode & 07777;
}

// The same save time is used both for saving and for building the expected content, so the two
// compare byte for byte.
std::tm SomeTime() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mday = 7;
    return t;
}

// What a save in a child process ended with, as its exit code.
enum ChildResult { kSaved = 0, kRefusedWithBox = 1, kOtherwise = 2 };

// Each test works in its own folder under the system temporary directory, named from a random
// number and the test name. The folder mode is 0755, so a save run as the ordinary user can enter
// it but cannot create files in it. The device info is set under InfoLock because the expected
// content is built from a snapshot of it.
class ResultsFileSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("brev-save-" + std::to_string(std::random_device{}()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms(0755));
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Model = "KOVAN";
        s.DeviceInfo.Language = 0;
        s.DeviceInfo.CUnit = 1;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A grid of the given number of records, each line about 40 bytes.
    static ResultsGrid Grid(int records) {
        // Row 0 holds the titles, so n records need n + 1 rows. Each record saves as a line such
        // as "1001 ,Active Test ,0.12 mg/l ,\r\n", over 30 bytes, which the file-size-limit test
        // relies on.
        ResultsGrid grid = ResultsGrid::Empty(records + 1, 4);
        grid.SetCell(1, 0, "Counter");
        grid.SetCell(2, 0, "Measure Mode");
        grid.SetCell(3, 0, "Measure Result");
        for (int r = 1; r <= records; ++r) {
            grid.SetCell(0, r, std::to_string(r));
            grid.SetCell(1, r, std::to_string(1000 + r));
            grid.SetCell(2, r, "Active Test");
            grid.SetCell(3, r, "0.12 mg/l");
        }
        return grid;
    }

    bool Save(const fs::path& name, const ResultsGrid& grid = Grid(2)) {
        return static_cast<bool>(SaveResultsFile(s, name.string(), grid, SomeTime()));
    }

    // Saves in a child process (answering Yes to the overwrite question).
    int SaveInChild(const ChildSetup& setup, const fs::path& name, const ResultsGrid& grid) {
        // The lambda runs in the child and its return value becomes the exit code. The setup can
        // switch the child to the ordinary user and cap the size of the files it writes.
        return RunInChild(setup, [&] {
            ui.Clear();
            ui.ScriptAnswers({Answer::Yes});
            if (Save(name, grid)) return kSaved;
            // A refusal counts only when there is exactly one "File error!" box and one beep; any
            // other mix ends as kOtherwise.
            const bool box = ui.Of("box") == std::vector<std::string>{"File error!"} &&
                             ui.Of("beep").size() == 1;
            return box ? kRefusedWithBox : kOtherwise;
        });
    }

    static bool IsSavedResults(const fs::path& path) {
        // rfind at position 0 can only match at the start, so this is a prefix test for the
        // results header.
        return ReadBytes(path).rfind("-------------------------\r\nFile Creat Date:", 0) == 0;
    }

    fs::path dir;
    RecordingUi ui;
    NullComm comm;
    // s must be declared after ui and comm, which it is built from. Members are constructed in
    // declaration order, so moving s above them would hand it unbuilt objects.
    SharedState s{ui, comm};
};

// A folder of the name, or a link to one, is refused before the overwrite question (question3) is
// asked, with one beep and one error box. The folder, its contents and the link all remain as they
// were.
TEST_F(ResultsFileSaveTest, AFolderOfTheNameFailsAtOnceWithoutTheOverwriteQuestion) {
    fs::create_directories(dir / "folder.csv" / "inside");
    fs::create_directory_symlink(dir / "folder.csv", dir / "linked.csv");
    for (const char* name : {"folder.csv", "linked.csv"}) {
        ui.Clear();
        ui.ScriptAnswers({Answer::Yes});
        EXPECT_FALSE(Save(dir / name)) << name;
        EXPECT_TRUE(ui.Of("question3").empty()) << name;
        EXPECT_EQ(ui.Of("beep").size(), 1u) << name;
        EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"}) << name;
        EXPECT_EQ(Entries(dir), (std::set<std::string>{"folder.csv", "linked.csv"})) << name;
        EXPECT_EQ(Entries(dir / "folder.csv"), std::set<std::string>{"inside"}) << name;
        EXPECT_TRUE(fs::is_symlink(dir / "linked.csv")) << name;
    }
}

// An entry already named like the save's temporary file, whether a file or a folder, neither
// blocks the save nor is overwritten or removed.
TEST_F(ResultsFileSaveTest, AFileOrFolderNamedLikeATemporaryFileIsLeftAlone) {
    for (bool folder : {false, true}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteBytes(dir / "keep.csv", "old\r\n");
        if (folder)
            fs::create_directory(dir / "keep.csv.saving");
        else
            WriteBytes(dir / "keep.csv.saving", "someone else's\r\n");
        ui.ScriptAnswers({Answer::Yes});

        EXPECT_TRUE(Save(dir / "keep.csv")) << "folder " << folder;
        EXPECT_TRUE(IsSavedResults(dir / "keep.csv")) << "folder " << folder;
        if (folder) {
            EXPECT_TRUE(fs::is_directory(dir / "keep.csv.saving"));
        } else {
            EXPECT_EQ(ReadBytes(dir / "keep.csv.saving"), "someone else's\r\n");
        }
        EXPECT_EQ(Entries(dir), (std::set<std::string>{"keep.csv", "keep.csv.saving"}));
    }
}

// Replacing and creating run as root in a writable folder. The ordinary-user cases save into a
// folder the user cannot write, so the file must be written in place. In every case the save
// reports the error with a box, the old file keeps its exact bytes, and no other entry is left.
TEST_F(ResultsFileSaveTest, AWriteThatFailsPartWayKeepsTheOldFileAndLeavesNothingBehind) {
    if (!CanRunAsOrdinaryUser()) GTEST_SKIP() << "switching users needs root";
    // The child may write files of up to 4 KB, as if the disk were full beyond.
    constexpr rlim_t kLimit = 4096;
    const struct {
        const char* what;
        size_t oldSize;     // 0: no old file
        bool ordinaryUser;  // in a folder the user cannot write, so the file is written in place
        int records;        // about 40 bytes each
    } cases[] = {
        {"replacing a file", 30, false, 2000},
        {"creating a file", 0, false, 2000},
        {"writing into a file, no room for the longer content", 30, true, 2000},
        // Shorter than the old content: the writing starts and fails at the limit,
        // and the old content is written back.
        {"writing into a longer file", 12000, true, 150},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms(0755));
        std::string old;
        // Whole lines are added until the content reaches at least oldSize bytes.
        for (size_t i = 0; old.size() < c.oldSize; ++i)
            old += "old line " + std::to_string(i) + "\r\n";
        if (c.oldSize) {
            WriteBytes(dir / "full.csv", old);
            if (c.ordinaryUser) {
                // The user must own the file to write into it, since the root-owned folder allows
                // no new file.
                ASSERT_EQ(::chown((dir / "full.csv").c_str(), kOrdinaryUser, kOrdinaryUser), 0);
            }
        }
        const ResultsGrid grid = Grid(c.records);
        // At 30 bytes per record, 2000 records come to 60000 bytes and 150 records to 4500, both
        // past the 4096-byte limit.
        ASSERT_GT(c.records * 30, static_cast<int>(kLimit)) << "the new content passes the limit";

        ChildSetup setup;
        setup.ordinaryUser = c.ordinaryUser;
        setup.fileSizeLimit = kLimit;
        EXPECT_EQ(SaveInChild(setup, dir / "full.csv", grid), kRefusedWithBox) << c.what;

        if (c.oldSize) {
            EXPECT_EQ(ReadBytes(dir / "full.csv"), old) << c.what;
            EXPECT_EQ(Entries(dir), std::set<std::string>{"full.csv"}) << c.what;
        } else {
            EXPECT_TRUE(Entries(dir).empty()) << c.what;
        }
    }
}

TEST_F(ResultsFileSaveTest, AReadOnlyFileIsNotReplaced) {
    // Write-protected by its mode, and a file of another user the user may not write.
    WriteBytes(dir / "protected.csv", "kept\r\n");
    fs::permissions(dir / "protected.csv", fs::perms(0444));
    ui.ScriptAnswers({Answer::Yes});
    EXPECT_FALSE(Save(dir / "protected.csv"));
    EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"});
    EXPECT_EQ(ReadBytes(dir / "protected.csv"), "kept\r\n");
    EXPECT_EQ(ModeOf(dir / "protected.csv"), 0444u);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"protected.csv"});

    // The mode-only half has run by this point; only the part with a second user needs root.
    if (!CanRunAsOrdinaryUser()) GTEST_SKIP() << "switching users needs root";
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    // The folder belongs to the user, who could rename a new file over roots.csv. The save must
    // still refuse, because the user may not write the file itself, and root must stay its owner.
    ASSERT_EQ(::chown(shared.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    WriteBytes(shared / "roots.csv", "kept\r\n");
    fs::permissions(shared / "roots.csv", fs::perms(0644));
    ChildSetup user;
    user.ordinaryUser = true;
    EXPECT_EQ(SaveInChild(user, shared / "roots.csv", Grid(2)), kRefusedWithBox);
    EXPECT_EQ(ReadBytes(shared / "roots.csv"), "kept\r\n");
    EXPECT_EQ(StatOf(shared / "roots.csv").st_uid, 0u);
    EXPECT_EQ(Entries(shared), std::set<std::string>{"roots.csv"});
}

TEST_F(ResultsFileSaveTest, AWritableFileInAFolderTheUserCannotWriteIsSaved) {
    if (!CanRunAsOrdinaryUser()) GTEST_SKIP() << "switching users needs root";
    // The folder belongs to root (0755); the file to the user.
    WriteBytes(dir / "mine.csv",
               "an older and longer content than the grid's header lines, "
               "so that the file must also be cut to its new length, "
               "which takes a few more bytes than this to show well, "
               "since the header alone is over two hundred bytes long "
               "and the rows add some more: here is the padding.\r\n"
               "and a second line of the same kind, long enough to count.\r\n"
               "and a third one, for good measure, of about the same size.\r\n"
               "and a fourth; after this one the old content ends here.\r\n");
    ASSERT_EQ(::chown((dir / "mine.csv").c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    fs::permissions(dir / "mine.csv", fs::perms(0640));
    ChildSetup user;
    user.ordinaryUser = true;

    EXPECT_EQ(SaveInChild(user, dir / "mine.csv", Grid(1)), kSaved);

    // The new content is shorter than the old, so the file must be cut to the new length, or the
    // old tail would follow the last record. The unchanged owner and mode, and the single entry,
    // show that the file was written in place rather than replaced.
    const std::string saved = ReadBytes(dir / "mine.csv");
    EXPECT_TRUE(IsSavedResults(dir / "mine.csv")) << saved;
    const std::string lastLine = "1001 ,Active Test ,0.12 mg/l ,\r\n";
    ASSERT_GE(saved.size(), lastLine.size());
    EXPECT_EQ(saved.substr(saved.size() - lastLine.size()), lastLine)
        << "the rest of the older, longer content is cut off";
    EXPECT_EQ(StatOf(dir / "mine.csv").st_uid, kOrdinaryUser);
    EXPECT_EQ(ModeOf(dir / "mine.csv"), 0640u);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"mine.csv"});
}

// Each case saves to a name that reaches its file through a link. The new content must land in the
// target, every link must stay a link with its text unchanged, and neither folder may gain or lose
// an entry. The overwrite question is asked once because the target exists.
TEST_F(ResultsFileSaveTest, ALinkIsWrittenThroughAndStaysALink) {
    fs::create_directory(dir / "sub");
    const struct {
        const char* what;
        fs::path name;    // the name saved to
        fs::path target;  // the file that must get the new content
        fs::path link;    // the symbolic link that must stay, with its text
        fs::path linkText;
    } cases[] = {
        {"absolute link", dir / "abs.csv", dir / "sub" / "a.csv", dir / "abs.csv",
         dir / "sub" / "a.csv"},
        {"relative link", dir / "rel.csv", dir / "sub" / "r.csv", dir / "rel.csv", "sub/r.csv"},
        {"link to a link", dir / "chain.csv", dir / "sub" / "c.csv", dir / "sub" / "c-link",
         "c.csv"},
        {"link in a linked folder", dir / "linked-sub" / "d.csv", dir / "sub" / "d.csv",
         dir / "linked-sub", dir / "sub"},
    };
    fs::create_symlink(dir / "sub" / "a.csv", dir / "abs.csv");
    fs::create_symlink("sub/r.csv", dir / "rel.csv");
    // A relative link text resolves from the link's own folder: c-link in sub points to sub/c.csv,
    // and chain.csv reaches that file through c-link.
    fs::create_symlink("c.csv", dir / "sub" / "c-link");
    fs::create_symlink(dir / "sub" / "c-link", dir / "chain.csv");
    fs::create_directory_symlink(dir / "sub", dir / "linked-sub");
    for (const auto& c : cases) {
        WriteBytes(c.target, "old\r\n");
        const auto before = std::make_pair(Entries(dir), Entries(dir / "sub"));
        ui.Clear();
        ui.ScriptAnswers({Answer::Yes});

        EXPECT_TRUE(Save(c.name)) << c.what;
        EXPECT_EQ(ui.Of("question3").size(), 1u) << c.what;
        EXPECT_TRUE(IsSavedResults(c.target)) << c.what;
        ASSERT_TRUE(fs::is_symlink(c.link)) << c.what;
        EXPECT_EQ(fs::read_symlink(c.link), c.linkText) << c.what;
        EXPECT_EQ(std::make_pair(Entries(dir), Entries(dir / "sub")), before) << c.what;
    }
}

// The link's target does not exist yet, so the save creates made.csv beside the link, as its
// relative text resolves, and asks no overwrite question.
TEST_F(ResultsFileSaveTest, ALinkToNoFileYetCreatesItsTargetWithoutAsking) {
    fs::create_symlink("made.csv", dir / "pending.csv");
    EXPECT_TRUE(Save(dir / "pending.csv"));
    EXPECT_TRUE(ui.Of("question3").empty());
    EXPECT_TRUE(fs::is_symlink(dir / "pending.csv"));
    EXPECT_TRUE(IsSavedResults(dir / "made.csv"));
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"made.csv", "pending.csv"}));
}

// Both names share one file, so the new content has to be written into that file. A save that
// renamed a new file over one.csv would leave two.csv with the old content and a link count of 1.
TEST_F(ResultsFileSaveTest, EveryNameOfAFileWithSeveralNamesSeesTheNewContent) {
    WriteBytes(dir / "one.csv", "old\r\n");
    fs::create_hard_link(dir / "one.csv", dir / "two.csv");
    ui.ScriptAnswers({Answer::Yes});
    EXPECT_TRUE(Save(dir / "one.csv"));
    EXPECT_TRUE(IsSavedResults(dir / "two.csv"));
    EXPECT_EQ(fs::hard_link_count(dir / "one.csv"), 2u);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"one.csv", "two.csv"}));
}

// Each mode, owner and group must survive the save, including execute bits. The owner-0 cases
// expect the test process to run as root, since that process creates the files.
TEST_F(ResultsFileSaveTest, TheFileKeepsItsPermissionsAndOwner) {
    const struct {
        mode_t mode;
        uid_t owner;
    } cases[] = {{0600, 0}, {0640, 0}, {0604, 0}, {0664, 0}, {0755, 0}, {0644, kOrdinaryUser}};
    for (const auto& c : cases) {
        const fs::path file = dir / "kept.csv";
        WriteBytes(file, "old\r\n");
        ::chmod(file.c_str(), c.mode);
        if (c.owner != 0 && ::chown(file.c_str(), c.owner, c.owner) != 0) {
            ADD_FAILURE() << "cannot give the file to another user";
            continue;
        }
        ui.ScriptAnswers({Answer::Yes});

        EXPECT_TRUE(Save(file)) << std::oct << c.mode;
        EXPECT_TRUE(IsSavedResults(file));
        EXPECT_EQ(ModeOf(file), c.mode) << std::oct << c.mode;
        EXPECT_EQ(StatOf(file).st_uid, c.owner) << std::oct << c.mode;
        EXPECT_EQ(StatOf(file).st_gid, c.owner) << std::oct << c.mode;
        fs::remove(file);
    }
}

// Two saves racing for one name, each with its own state, as two programs or
// two windows would: they start together, many times over.
struct RacingSave {
    RecordingUi ui;
    NullComm comm;
    SharedState s{ui, comm};
    ResultsGrid grid;
    ResultsSave result;
};

void RaceTwoSaves(RacingSave& a, RacingSave& b, const std::string& name, ResultsNaming naming) {
    // A two-party start line: each thread counts itself in and spins until both have, so the two
    // saves begin as close together as scheduling allows.
    std::atomic<int> ready{0};
    auto save = [&](RacingSave& racer) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        racer.result = SaveResultsFile(racer.s, name, racer.grid, SomeTime(), naming);
    };
    std::thread first([&] { save(a); });
    std::thread second([&] { save(b); });
    first.join();
    second.join();
}

// With offered naming, neither save may take the name the other holds. Across 30 rounds, each in a
// fresh folder, both succeed under the base name and its "-2" form, each file holds exactly its
// own grid, and neither asks the overwrite question.
TEST_F(ResultsFileSaveTest, TwoSavesAtOnceUnderOneOfferedNameBothKeepTheirRecords) {
    for (int round = 0; round < 30; ++round) {
        const fs::path folder = dir / std::to_string(round);
        fs::create_directory(folder);
        RacingSave a, b;
        a.grid = Grid(3);
        b.grid = Grid(5);
        RaceTwoSaves(a, b, (folder / "Brevalon-Results-20240107-000000").string(),
                     ResultsNaming::Offered);

        ASSERT_TRUE(a.result) << a.result.Failure;
        ASSERT_TRUE(b.result) << b.result.Failure;
        ASSERT_NE(a.result.FileName, b.result.FileName) << "round " << round;
        EXPECT_EQ(Entries(folder),
                  (std::set<std::string>{"Brevalon-Results-20240107-000000.csv",
                                         "Brevalon-Results-20240107-000000-2.csv"}));
        for (RacingSave* racer : {&a, &b}) {
            EXPECT_EQ(
                ReadBytes(racer->result.FileName),
                JoinedLines(ResultsFileLines(racer->grid, racer->s.InfoSnapshot(), SomeTime())))
                << racer->result.FileName;
            EXPECT_TRUE(racer->ui.Of("question3").empty());
        }
    }
}

// Both racers answer No to any question. A save that finds the chosen name taken must therefore
// stop as Declined rather than write over the other's file.
TEST_F(ResultsFileSaveTest, AChosenNameTakenByAnotherSaveMeanwhileIsAskedAboutNotReplaced) {
    for (int round = 0; round < 30; ++round) {
        const fs::path name = dir / ("chosen-" + std::to_string(round) + ".csv");
        RacingSave a, b;
        a.grid = Grid(3);
        b.grid = Grid(5);
        a.ui.ScriptAnswers({Answer::No});
        b.ui.ScriptAnswers({Answer::No});
        RaceTwoSaves(a, b, name.string(), ResultsNaming::Chosen);

        // One save has the name; the other asked and, told No, kept that file.
        const bool aSaved = static_cast<bool>(a.result);
        ASSERT_NE(aSaved, static_cast<bool>(b.result)) << "round " << round;
        RacingSave& saved = aSaved ? a : b;
        RacingSave& declined = aSaved ? b : a;
        EXPECT_EQ(declined.result.Result, ResultsSave::Outcome::Declined);
        EXPECT_EQ(declined.ui.Of("question3").size(), 1u);
        EXPECT_EQ(ReadBytes(name),
                  JoinedLines(ResultsFileLines(saved.grid, saved.s.InfoSnapshot(), SomeTime())));
    }
}

// The offered name moves on past a file, a folder and a link, even a link to an existing file, to
// the first free number, here "-4". It touches none of them and asks nothing.
TEST_F(ResultsFileSaveTest, AnOfferedNameMovesOnPastFilesFoldersAndLinksWithoutAsking) {
    const std::string offered = (dir / "Brevalon-Results-20240107-000000").string();
    WriteBytes(offered + ".csv", "someone else's\r\n");
    fs::create_directory(offered + "-2.csv");
    fs::create_symlink("elsewhere.csv", offered + "-3.csv");
    WriteBytes(dir / "elsewhere.csv", "kept\r\n");

    const ResultsSave saved =
        SaveResultsFile(s, offered, Grid(2), SomeTime(), ResultsNaming::Offered);

    ASSERT_TRUE(saved) << saved.Failure;
    EXPECT_EQ(saved.FileName, offered + "-4.csv");
    EXPECT_TRUE(IsSavedResults(offered + "-4.csv"));
    EXPECT_EQ(ReadBytes(offered + ".csv"), "someone else's\r\n");
    EXPECT_EQ(ReadBytes(dir / "elsewhere.csv"), "kept\r\n");
    EXPECT_TRUE(ui.Of("question3").empty());
}

// The number goes before the extension of the last path part only. An n of 1 leaves the name
// unchanged, dots in folder names ("a.b", "Data.d") are not taken as extensions, and a backslash
// separates parts as a slash does.
TEST(NumberedNames, TheNumberGoesBeforeTheExtensionOfTheLastPart) {
    const struct {
        const char* name;
        int n;
        const char* numbered;
    } cases[] = {
        {"Brevalon-Results-20240107-000000", 1, "Brevalon-Results-20240107-000000"},
        {"Brevalon-Results-20240107-000000", 2, "Brevalon-Results-20240107-000000-2"},
        {"/home/a.b/Brevalon-Results-20240107-000000", 3,
         "/home/a.b/Brevalon-Results-20240107-000000-3"},
        {"/home/a/results.xlsx", 2, "/home/a/results-2.xlsx"},
        {"C:\\Data.d\\results", 12, "C:\\Data.d\\results-12"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberedName(c.name, c.n), c.numbered) << c.name;
}

}  // namespace

#endif
