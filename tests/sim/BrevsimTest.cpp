// Runs the stand-alone virtual breathalyser on a pseudo-terminal and talks to it
// the way the program's search does: open, probe, read, close.

#include <gtest/gtest.h>

#include "WireHelpers.h"

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

// Declared here so that posix_spawn can hand the test's own environment on to brevsim unchanged.
extern char** environ;

using namespace simtest;

namespace {

// Runs one brevsim process with its standard output piped back to the test. A pid_ of -1 means
// nothing needs stopping, so whichever of Terminate and the destructor runs first is the one that
// sends SIGTERM and reaps the child.
class BrevsimProcess {
  public:
    // If pipe fails, both fields stay -1: Started reports false and the destructor does nothing.
    explicit BrevsimProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end becomes the child's stdout, and the child closes its copy of the read end
        // so that only the parent holds it.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = std::string(BREV_BIN_DIR) + "/brevsim";
        args.insert(args.begin(), program);
        // The program path is put in front as argv[0].
        args.insert(args.end(), {"--exit-after", "30"});  // never outlives a stuck test
        std::vector<char*> argv;
        // argv points into the strings of args, which is a local that outlives the posix_spawn
        // call that reads it.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close its write end, or reads would never see end of file after the
        // child exits, and ReadAll would only stop on its 5 s silence.
        close(out[1]);
        stdout_ = out[0];
    }
    // waitpid after SIGTERM keeps the ended child from staying a zombie. Once Terminate has run,
    // pid_ is -1 and this step is skipped.
    ~BrevsimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (stdout_ >= 0) close(stdout_);
    }
    bool Started() const { return pid_ > 0; }

    // First line of the program's output: the slave side of its pseudo-terminal.
    std::string FirstLine() {
        std::string line;
        char c = 0;
        while (Readable(stdout_, 5000) && read(stdout_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // Everything the program writes until it ends (at most 5 s).
    std::string ReadAll() {
        std::string text;
        char buffer[512];
        // poll also reports a hang-up, and the read then returns 0. This ends the loop as soon as
        // the child has exited and its stdout is closed.
        while (Readable(stdout_, 5000)) {
            const ssize_t n = read(stdout_, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    // Stops the program and returns its exit status (-1 if it did not exit normally).
    int Terminate() {
        // A process ended by the signal itself counts as -1. Tests that expect 0 therefore rely on
        // brevsim catching SIGTERM and exiting normally.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // True for any event within the timeout, including a hang-up, so callers must still check what
    // read returns.
    static bool Readable(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, timeoutMs) > 0;
    }

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

// O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. cfmakeraw
// turns off echo and line editing, so binary frames pass unchanged. Returns the negative open
// result on failure; errors from tcgetattr and tcsetattr are not checked.
int OpenRaw(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fd;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Writes request and collects the answer: at least `want` bytes, then whatever
// follows until the line has been quiet for 100 ms (or 5 s have passed).
Bytes Exchange(int fd, const Bytes& request, size_t want) {
    // With want 13: if 13 bytes come and the line then stays quiet for 100 ms, the loop returns
    // them. Bytes that arrive before that quiet spell are kept as well, so a size check of 13 also
    // shows that nothing extra was sent. If fewer than want bytes arrive, the loop runs until the
    // 5 s deadline.
    EXPECT_EQ(static_cast<ssize_t>(request.size()), write(fd, request.data(), request.size()));
    Bytes answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!BrevsimProcess::Readable(fd, 100)) {
            if (answer.size() >= want) break;
            continue;
        }
        uint8_t buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A failed or empty read is ignored, and the loop goes on until it reaches the deadline or
        // a quiet spell.
        if (n > 0) answer.insert(answer.end(), buffer, buffer + n);
    }
    return answer;
}

TEST(Brevsim, TheLinkFollowsTheTerminalAcrossRestartsAndGoesAtTheEnd) {
    // The pid in the name keeps parallel runs apart. unlink clears a link left behind by an
    // earlier run.
    const std::string link = "/tmp/brevsim-link-test-" + std::to_string(getpid());
    unlink(link.c_str());
    std::string first;
    {
        BrevsimProcess sim({"--records", "1", "--link", link});
        ASSERT_TRUE(sim.Started());
        first = sim.FirstLine();
        char target[256] = {};
        // readlink writes no terminating NUL. The zeroed buffer, read with one byte held back,
        // provides it.
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), first);
        // The device answers through the link.
        const int fd = OpenRaw(link);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Exchange(fd, Hex("AA FE 00 03 82 11 96"), 13).size(), 13u);
        close(fd);
        // A second one while the first still runs takes the name over.
        BrevsimProcess second({"--records", "1", "--link", link});
        const std::string other = second.FirstLine();
        char now[256] = {};
        ASSERT_GT(readlink(link.c_str(), now, sizeof now - 1), 0);
        EXPECT_EQ(std::string(now), other);
        // The first one ending leaves the second one's link alone.
        EXPECT_EQ(sim.Terminate(), 0);
        // readlink returns the target's length, so a match with other.size() shows the link still
        // names the second program's terminal.
        EXPECT_EQ(readlink(link.c_str(), now, sizeof now - 1), static_cast<ssize_t>(other.size()));
        EXPECT_EQ(second.Terminate(), 0);
    }
    struct stat st {};
    // lstat checks the link itself rather than its target, so it fails only once the name is gone.
    EXPECT_NE(lstat(link.c_str(), &st), 0);  // removed by its owner at the end
}

TEST(Brevsim, ALinkNameHeldByAFileIsRefused) {
    const std::string path = "/tmp/brevsim-link-file-" + std::to_string(getpid());
    {
        // Creates an empty regular file under the link name. The result of fopen is not checked.
        FILE* f = std::fopen(path.c_str(), "w");
        std::fclose(f);
    }
    BrevsimProcess sim({"--link", path});
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.FirstLine(), "");
    // Refusing the name means no terminal path is printed and the exit status is 1.
    EXPECT_EQ(sim.Terminate(), 1);
    unlink(path.c_str());
}

TEST(Brevsim, AnswersTheClockProbeOnItsPseudoTerminalAcrossReopens) {
    BrevsimProcess sim({"--records", "3", "--set", "5"});
    ASSERT_TRUE(sim.Started());
    const std::string path = sim.FirstLine();
    ASSERT_FALSE(path.empty());

    // The search opens, probes and closes the port again and again.
    for (int round = 0; round < 3; ++round) {
        const int fd = OpenRaw(path);
        ASSERT_GE(fd, 0) << path;
        const Bytes answer = Exchange(fd, Hex("AA FE 00 03 82 11 96"), 13);
        close(fd);
        ASSERT_GE(answer.size(), 3u) << "round " << round;
        EXPECT_EQ(0xAA, answer[0]);
        EXPECT_EQ(0xFE, answer[1]);
        const auto frames = SplitFrames(answer);
        ASSERT_EQ(1u, frames.size());
        EXPECT_TRUE(frames[0].SumOk);
        // The pause separates the rounds the way repeated search attempts would.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    EXPECT_EQ(0, sim.Terminate());
}

TEST(Brevsim, ServesRecordsAndAnswersTheBootloaderProbeWhenStartedInIt) {
    {
        BrevsimProcess sim({"--records", "2", "--paced"});
        const int fd = OpenRaw(sim.FirstLine());
        ASSERT_GE(fd, 0);
        auto frames = SplitFrames(Exchange(fd, Hex("AA FE 00 07 84 11 00 01 00 02 9F"), 22));
        ASSERT_EQ(1u, frames.size());
        // The word at payload offset 0 is 1 for the first request and 2 for the second.
        EXPECT_EQ(1, Word(frames[0].Payload, 0));
        frames = SplitFrames(Exchange(fd, Hex("AA FE 00 03 84 22 A9"), 22));
        ASSERT_EQ(1u, frames.size());
        EXPECT_EQ(2, Word(frames[0].Payload, 0));
        close(fd);
    }
    {
        BrevsimProcess sim({"--bootloader"});
        const int fd = OpenRaw(sim.FirstLine());
        ASSERT_GE(fd, 0);
        const Bytes answer = Exchange(fd, Hex("1B 00 FE 01 87 88"), 3);
        close(fd);
        ASSERT_GE(answer.size(), 3u);
        EXPECT_EQ(0x00, answer[0]);
        // Started in the bootloader, the answer uses the 00 FE framing, not AA FE.
        EXPECT_EQ(0xFE, answer[1]);
    }
}

TEST(Brevsim, ReportsTheSerialNumberItWasGivenPaddedToTenCharacters) {
    const struct {
        const char* serial;
        const char* reported;
    } cases[] = {
        {"KV26000007", "KV26000007"},
        {"F-12", "F-12      "},
    };
    for (const auto& c : cases) {
        BrevsimProcess sim({"--serial", c.serial});
        const int fd = OpenRaw(sim.FirstLine());
        ASSERT_GE(fd, 0) << c.serial;
        // The device-information request: the serial number stands at payload bytes 10-19.
        const auto frames = SplitFrames(Exchange(fd, Hex("AA FE 00 03 81 11 95"), 60));
        close(fd);
        ASSERT_EQ(1u, frames.size()) << c.serial;
        ASSERT_GE(frames[0].Payload.size(), 20u) << c.serial;
        EXPECT_EQ(std::string(frames[0].Payload.begin() + 10, frames[0].Payload.begin() + 20),
                  c.reported);
    }
}

TEST(Brevsim, HelpExplainsEveryOptionWithDefaultsAndExamples) {
    BrevsimProcess sim({"--help"});
    ASSERT_TRUE(sim.Started());
    const std::string help = sim.ReadAll();
    EXPECT_EQ(0, sim.Terminate());
    const char* options[] = {
        "--records",
        "--set",
        "--model",
        "--sw",
        "--hw",
        "--serial",
        "--silent-after",
        "--reset-request",
        "--bootloader",
        "--device-type",
        "--flash-start",
        "--flash-end",
        "--model-table",
        "--mcu",
        "--boot-version",
        "--device-number",
        "--erase-step",
        "--read-chunk",
        "--programmed",
        "--new-sw",
        "--no-reset-ack",
        "--refuse-frame",
        "--refuse-times",
        "--corrupt-reply",
        "--corrupt-data-reply",
        "--silent-after-frames",
        "--replug-after",
        "--wrong-verify",
        "--frame-time",
        "--paced",
        "--burst",
        "--short-status",
        "--exit-after",
        "--help",
    };
    for (const char* option : options) {
        // Each option must appear indented by two spaces and followed by a space, as a list entry,
        // not merely mentioned in running text.
        EXPECT_NE(help.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
    EXPECT_NE(help.find("default"), std::string::npos);
    EXPECT_NE(help.find("Examples:"), std::string::npos);
}

TEST(Brevsim, RefusesUnknownOptionsAndBadValues) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--no-such-option"},
                                                 {"--flash-start", "xyz"},
                                                 {"--reset-request", "maybe"},
                                                 {"--records", "70000"},
                                                 {"--serial", ""},
                                                 {"--serial", "KV260000001"},
                                                 {"--serial", "KV26\t0001"}}) {
        BrevsimProcess sim(args);
        ASSERT_TRUE(sim.Started());
        // No output means no terminal path was printed. Exit status 2 marks bad arguments, unlike
        // the 1 given for a refused link name.
        EXPECT_EQ(sim.ReadAll(), "") << args[0];  // ends at once, without a terminal
        EXPECT_EQ(2, sim.Terminate()) << args[0];
    }
}

TEST(Brevsim, BootloaderTakesItsCodeAreaFromTheModelTable) {
    BrevsimProcess sim({"--bootloader", "--mcu", "MSP430", "--device-type", "F2618",
                        "--model-table", std::string(BREV_SOURCE_DIR) + "/settings/model.ini"});
    const int fd = OpenRaw(sim.FirstLine());
    ASSERT_GE(fd, 0);
    // 00 FE LEN body SUM; the answers come back the same way.
    const Bytes type = Exchange(fd, Hex("1B 1B 1B 00 FE 01 8B 8C"), 11);
    // The bootloader's reply carries the type from the table, not the default type "410" that the
    // in-process bootloader reports.
    EXPECT_EQ(type, Hex("00 FE 07 8B 91 46 32 36 31 38 3A"));  // "F2618"
    const Bytes start = Exchange(fd, Hex("00 FE 01 80 81"), 5);
    // Sum trace: 02 + 80 + 91 = 0x113, and its low byte 13 closes the frame.
    EXPECT_EQ(start, Hex("00 FE 02 80 91 13"));
    // 0x3100 is the first address of the MSP430F2618 code area, 0x30FF lies before it.
    EXPECT_EQ(Exchange(fd, Hex("00 FE 03 84 31 00 B8"), 5), Hex("00 FE 02 84 91 17"));
    // Status 91 accepts the address and 92 refuses it.
    EXPECT_EQ(Exchange(fd, Hex("00 FE 03 84 30 FF B6"), 5), Hex("00 FE 02 84 92 18"));
    close(fd);
}

}  // namespace

#else

TEST(Brevsim, NeedsPseudoTerminals) {
    // posix_spawn, poll and termios are not available on Windows, so the test is skipped there.
    GTEST_SKIP() << "pseudo-terminals are POSIX only";
}

#endif
