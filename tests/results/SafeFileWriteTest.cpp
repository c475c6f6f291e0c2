// The writer every file of the program goes through: what it reports, and how
// it writes what is not an ordinary file.

#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/SafeFileWrite.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

// Counts only the folder's direct entries. The tests use it to show that no temporary file was
// left beside the target.
size_t EntryCount(const fs::path& folder) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class SafeFileWriteTest : public ::testing::Test {
  protected:
    // Each test gets its own folder under the temp directory, named from a random number and the
    // test's name, so runs are unlikely to share one.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("brev-write-" + std::to_string(std::random_device{}()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left at that name by an earlier run before the folder is made again.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Sets the folder's mode explicitly, so it does not depend on the process umask.
        fs::permissions(dir, fs::perms(0755));
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(SafeFileWriteTest, ANameOfTheLongestLengthAFolderAllowsIsWrittenAndReplaced) {
    // This checks that a name this close to the usual name-length limit can be both created and
    // replaced, leaving only one entry.
    const fs::path target = dir / (std::string(250, 'n') + ".csv");  // 254 characters
    ASSERT_TRUE(WriteFileSafely(target, "first"));
    const FileWriteResult again = WriteFileSafely(target, "second");
    EXPECT_TRUE(again.Written) << again.Failure;
    EXPECT_EQ(ReadBytes(target), "second");
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST_F(SafeFileWriteTest, TheContentIsWrittenByteForByte) {
    // CRLF, a bare LF, a NUL and high bytes would show any newline translation or any cut at the
    // first NUL.
    std::string content = "line\r\nbare\nnul:";
    // The NUL is appended on its own because a string literal would end at it.
    content += '\0';
    content += "\xC3\xBC\xFF";
    const FileWriteResult result = WriteFileSafely(dir / "bytes.bin", content);
    EXPECT_TRUE(result.Written);
    // A name that did not exist yet is not reported as written in place.
    EXPECT_FALSE(result.InPlace);
    EXPECT_EQ(result.Failure, "");
    EXPECT_EQ(ReadBytes(dir / "bytes.bin"), content);

    // Empty content must truncate the existing file, not leave the old bytes. The result also
    // converts to bool.
    EXPECT_TRUE(WriteFileSafely(dir / "bytes.bin", ""));
    EXPECT_EQ(ReadBytes(dir / "bytes.bin"), "");
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST_F(SafeFileWriteTest, ANewFileGetsTheUsualPermissions) {
    // 0666 with umask 027 removed gives 0640.
    const mode_t before = ::umask(027);
    const bool written = static_cast<bool>(WriteFileSafely(dir / "new.txt", "x"));
    ::umask(before);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "0666 less the umask";
}

TEST_F(SafeFileWriteTest, AFailureSaysWhyAndChangesNothing) {
    fs::create_directory(dir / "folder");
    WriteBytes(dir / "locked", "locked");
    fs::permissions(dir / "locked", fs::perms(0444));
    WriteBytes(dir / "plain", "plain");
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    const struct {
        fs::path target;
        const char* failure;
    } cases[] = {
        {dir / "folder", "A folder has this name"},
        {dir / "locked", "The file is read-only"},
        {dir / "absent" / "file", "No such file or directory"},
        {dir / "plain" / "file", "Not a directory"},
        {dir / "loop-a", "Too many levels of symbolic links"},
        {"/dev/full", "No space left on device"},
    };
    for (const auto& c : cases) {
        // Systems without /dev/full skip that case.
        if (c.target == "/dev/full" && !fs::exists("/dev/full")) continue;
        const FileWriteResult result = WriteFileSafely(c.target, "new");
        EXPECT_FALSE(result.Written) << c.target;
        // The folder and read-only cases have their own wording, while the others carry the
        // system's error text.
        EXPECT_EQ(result.Failure, c.failure) << c.target;
    }
    EXPECT_EQ(ReadBytes(dir / "locked"), "locked");
    EXPECT_EQ(ReadBytes(dir / "plain"), "plain");
    // A failed write must not drop anything into a folder that has the target's name.
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    // The five entries are folder, locked, plain, loop-a and loop-b. Nothing else may be added.
    EXPECT_EQ(EntryCount(dir), 5u);
}

TEST_F(SafeFileWriteTest, DevicesAndPipesAreWrittenIntoWithoutWaiting) {
    EXPECT_TRUE(WriteFileSafely("/dev/null", "gone"));
    // The device is written into, not replaced by a plain file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    const FileWriteResult noReader = WriteFileSafely(dir / "pipe", "lost");
    EXPECT_FALSE(noReader.Written);
    // This is the ENXIO text, which POSIX gives for a non-blocking write-only open of a FIFO with
    // no reader. A blocking open would hang here instead.
    EXPECT_EQ(noReader.Failure, "No such device or address");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

TEST_F(SafeFileWriteTest, AFileWhoseOwnerCannotBeKeptIsWrittenInPlace) {
    if (!CanRunAsOrdinaryUser()) GTEST_SKIP() << "switching users needs root";
    // The user's own file and folder, but in root's group, which the user cannot
    // give to a new file.
    ASSERT_EQ(::chown(dir.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    WriteBytes(dir / "grouped", "old");
    // The group is set to root's, 0, after the file is created.
    ASSERT_EQ(::chown((dir / "grouped").c_str(), kOrdinaryUser, 0), 0);
    fs::permissions(dir / "grouped", fs::perms(0664));
    // The lambda below runs as the ordinary user, and its result is compared as the exit code.
    ChildSetup user;
    user.ordinaryUser = true;

    const int code = RunInChild(user, [&] {
        const FileWriteResult result = WriteFileSafely(dir / "grouped", "new");
        // 0 means written in place, 1 means written another way, 2 means not written.
        return result.Written ? (result.InPlace ? 0 : 1) : 2;
    });

    EXPECT_EQ(code, 0) << "written in place";
    EXPECT_EQ(ReadBytes(dir / "grouped"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "grouped").c_str(), &st), 0);
    // Owner and group must both survive the write, which a new file made by this user could not
    // have.
    EXPECT_EQ(st.st_uid, kOrdinaryUser);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST_F(SafeFileWriteTest, KeepNeverReplacesWhatHasTheNameAndLeavesNothingBehind) {
    FileWriteOptions keep;
    keep.existing = FileWriteOptions::Existing::Keep;
    WriteBytes(dir / "taken", "theirs");
    // A link to an existing file also counts as a taken name under Keep.
    fs::create_symlink("taken", dir / "linked");

    for (const char* name : {"taken", "linked"}) {
        const FileWriteResult result = WriteFileSafely(dir / name, "mine", keep);
        EXPECT_FALSE(result.Written) << name;
        EXPECT_TRUE(result.Exists) << name;
        EXPECT_EQ(result.Failure, "A file of this name exists already") << name;
    }
    EXPECT_EQ(ReadBytes(dir / "taken"), "theirs");
    // Only taken and linked remain, and no temporary file is left beside them.
    EXPECT_EQ(EntryCount(dir), 2u);

    const FileWriteResult fresh = WriteFileSafely(dir / "free", "mine", keep);
    EXPECT_TRUE(fresh.Written) << fresh.Failure;
    EXPECT_FALSE(fresh.Exists);
    EXPECT_EQ(ReadBytes(dir / "free"), "mine");
    EXPECT_EQ(EntryCount(dir), 3u);
}

TEST_F(SafeFileWriteTest, ManyWritersKeepingOneNameLeaveExactlyOneWholeFile) {
    FileWriteOptions keep;
    keep.existing = FileWriteOptions::Existing::Keep;
    for (int round = 0; round < 20; ++round) {
        const fs::path name = dir / ("contested-" + std::to_string(round));
        std::atomic<int> ready{0};
        std::atomic<int> written{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&, w] {
                // A spin barrier holds every thread until all four are ready, so their writes
                // overlap as closely as possible.
                ready.fetch_add(1);
                while (ready.load() < 4) std::this_thread::yield();
                const FileWriteResult result =
                    WriteFileSafely(name, "writer " + std::to_string(w), keep);
                (result.Written ? written : refused).fetch_add(result.Written || result.Exists);
            });
        }
        for (auto& writer : writers) writer.join();
        EXPECT_EQ(written.load(), 1) << "round " << round;
        EXPECT_EQ(refused.load(), 3) << "round " << round;
        // rfind at position 0 checks that the file begins with one writer's text.
        EXPECT_EQ(ReadBytes(name).rfind("writer ", 0), 0u);
    }
    // One file per round for 20 rounds, with nothing else beside them.
    EXPECT_EQ(EntryCount(dir), 20u) << "no temporary file is left";
}

TEST_F(SafeFileWriteTest, WithoutFollowingLinksNothingIsWrittenThroughWhatStandsAtTheName) {
    FileWriteOptions own;
    own.followLinks = false;
    WriteBytes(dir / "victim", "victim");
    fs::create_symlink("victim", dir / "to-file");
    // The link points at a name that does not exist, so writing through it would create that name.
    fs::create_symlink("would-be-made", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    const struct {
        const char* name;
        const char* failure;
    } cases[] = {
        {"to-file",
         "A symbolic link has this name; it is left as it is and nothing is written through it"},
        {"dangling",
         "A symbolic link has this name; it is left as it is and nothing is written through it"},
        {"pipe", "Something other than a plain file has this name"},
    };
    for (const auto& c : cases) {
        const FileWriteResult result = WriteFileSafely(dir / c.name, "planted", own);
        EXPECT_FALSE(result.Written) << c.name;
        EXPECT_EQ(result.Failure, c.failure) << c.name;
    }
    EXPECT_EQ(ReadBytes(dir / "victim"), "victim");
    // Nothing was created through the dangling link.
    EXPECT_FALSE(fs::exists(dir / "would-be-made"));
    EXPECT_TRUE(fs::is_symlink(dir / "to-file"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));

    // A second name of another file is not written into: the file gets its own.
    fs::create_hard_link(dir / "victim", dir / "shared");
    const FileWriteResult own_file = WriteFileSafely(dir / "shared", "own", own);
    EXPECT_TRUE(own_file.Written) << own_file.Failure;
    // The shared name got a fresh file rather than an in-place write.
    EXPECT_FALSE(own_file.InPlace);
    EXPECT_EQ(ReadBytes(dir / "shared"), "own");
    EXPECT_EQ(ReadBytes(dir / "victim"), "victim");
    // Victim is left with a link count of 1, so shared now names a separate file.
    EXPECT_EQ(fs::hard_link_count(dir / "victim"), 1u);
}

}  // namespace

#endif
