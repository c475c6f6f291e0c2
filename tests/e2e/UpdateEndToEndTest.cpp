// A whole firmware update over a real serial path: brevsim serves a KOVAN with
// older firmware on a pseudo-terminal; the window program (and brevalon-cli
// update) checks it against the demo KOVAN firmware, moves it into its
// bootloader, programs it and finds it again with the new version. The
// device's flash afterwards holds exactly the decoded code image.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/MainUnit.h"
#include "archive/ArchiveUpdateHistory.h"
#include "core/LinkStatus.h"
#include "e2e/Brevsim.h"
#include "e2e/RunCli.h"
#include "firmware/CodeFile.h"
#include "firmware/CodeFileMake.h"
#include "firmware/FirmwareFileIo.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "link/ReceiveRing.h"
#include "platform/DemoFirmware.h"
#include "platform/QtComm.h"
#include "platform/QtPortLister.h"
#include "platform/QtWebAccess.h"
#include "platform/gui/QtUi.h"
#include "results/ui/ViewUnit.h"
#include "search/SearchThreads.h"

namespace {

namespace fs = std::filesystem;

// The code area of brevsim's device type (STM32410 in the shipped model table).
constexpr uint32_t kFlashStart = 0x08003000;
// The last byte of the code area, inclusive: 0x0801FFFF - 0x08003000 + 1 = 118784 bytes, or 7424
// lines of 16.
constexpr uint32_t kFlashEnd = 0x0801FFFF;
// The build's demo KOVAN code file, the firmware most tests pass with --code-file.
const char* kDemoKovan = BREV_BIN_DIR "/demo/firmware/SUGdefaultscf_KOVAN.txt";

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which no
    // flash compares equal to.
    return {std::istreambuf_iterator<char>(in), {}};
}

// The decoded code image of a code file, written into folder (a code file
// given for one run has its image outside the store, where the test cannot
// name it).
fs::path DecodedImageOf(const fs::path& codeFile, const fs::path& folder) {
    std::vector<std::string> lines;
    // EXPECT rather than ASSERT, since the function returns a path; a failure still fails the
    // test.
    EXPECT_TRUE(ReadFirmwareLines(codeFile, lines));
    const CodeFileDecoding decoded = DecodeCodeFile(lines);
    EXPECT_TRUE(decoded.Accepted());
    const fs::path image = folder / "decoded-image";
    std::ofstream out(image, std::ios::binary);
    // The decoded lines, each ended with CRLF, in the form FlashOf reads.
    for (const std::string& line : decoded.Image) out << line << "\r\n";
    return image;
}

// The flash a device holds once a decoded code image (lines "@address", lines
// of hex pairs, "q") has been written into its erased code area.
std::vector<uint8_t> FlashOf(const fs::path& image) {
    // Starts as an erased area with every byte 0xFF, so bytes the image does not write compare as
    // erased.
    std::vector<uint8_t> flash(kFlashEnd - kFlashStart + 1, 0xFF);
    std::ifstream in(image, std::ios::binary);
    std::string line;
    // Bytes that come before any @ line land at the start of the area.
    uint32_t address = kFlashStart;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // q ends the image; lines after it are not read.
        if (line[0] == 'q') break;
        if (line[0] == '@') {
            // The hex address after @, such as @08003000; the following bytes go on from there.
            address = static_cast<uint32_t>(std::stoul(line.substr(1), nullptr, 16));
            continue;
        }
        // Reads pairs of hex digits, each followed by one space. "01 02" has 5 characters: i = 0
        // reads 01, i = 3 reads 02 (4 < 5), and i = 6 stops. A last pair without a trailing space
        // is still read.
        for (size_t i = 0; i + 1 < line.size(); i += 3) {
            const auto byte = static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16));
            // A byte outside the area is dropped but still moves the address on.
            if (address >= kFlashStart && address <= kFlashEnd) flash[address - kFlashStart] = byte;
            ++address;
        }
    }
    return flash;
}

// Waits for brevsim to write its flash after the device has left its bootloader.
bool WaitForFile(const fs::path& path, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!fs::exists(path)) {
        if (timer.elapsed() > timeoutMs) return false;
        // Runs the event loop for up to 20 ms at a time while waiting, so the window program and
        // the serial handler keep working.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A settings file whose step switches are the shipped ones except for the
// texts given for WriteCode and AutomaticReset.
std::string SettingsFile(const std::string& writeCode, const std::string& automaticReset) {
    // Only WriteCode and AutomaticReset change between cases; the other switches are fixed.
    std::string file = "[System]\r\n[FLASHSUG]\r\n";
    for (const std::string& line :
         {std::string("EraseUserInformation=false"), std::string("EraseMain=true"),
          std::string("VerifyBlank=flase"), "WriteCode=" + writeCode,
          std::string("VerifyCode=true"), std::string("ReadCode=flase"),
          "AutomaticReset=" + automaticReset, std::string("MCU Type=STM32")})
        file += line + "\r\n";
    return file + "[END]\r\n";
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The parent folders are made first, then any existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// The refusal for settings that erase but do not write; both the window test and the CLI case look
// for it.
const char* kEraseWithoutWrite =
    "The settings erase the main flash but do not write code: EraseMain is \"true\", WriteCode "
    "is not \"true\" (a step is on only when its value is exactly \"true\"). Nothing was sent "
    "to the breathalyser.";
// The text shown after a finished run without a reset, looked for in both the box and the log.
const char* kWaitsInUpdateMode =
    "The breathalyser waits in its update mode. Please disconnect the USB cable, restart the "
    "breathalyser and connect it again.";

class WindowUpdate : public WindowFixture {
  protected:
    WindowUpdate() {
        for (const char* name : {"languages.ini", "model.ini"})
            fs::copy_file(fs::path(BREV_SOURCE_DIR) / "settings" / name,
                          paths.ProgramFolder / "settings" / name);
        // The demo's firmware places: a store of their own, a list of file addresses.
        state.Firmware = PrepareDemoFirmware({BREV_BIN_DIR, paths.DataFolder});
        state.web = &web;
        // Bytes from the serial port go straight to the program's receive path with this fixture's
        // state.
        serial.SetReceiveHandler([this](const uint8_t* buffer, size_t length) {
            Comm1ReceiveData(state, buffer, length);
        });
    }
    ~WindowUpdate() override {
        // The bridge and the search stop before the port shuts down. state.web is cleared before
        // web, declared after state, is destroyed.
        bridge.Shutdown();
        if (form1) form1->StopSearch();
        serial.Shutdown();
        state.web = nullptr;
        std::error_code ignored;
        // The error_code overload never throws, so a store that cannot be removed does not fail
        // the destructor.
        fs::remove_all(state.Firmware.Store, ignored);
    }

    void Start(const QString& port) {
        // Only the simulator's port is offered to the search.
        ports = std::make_unique<QtPortLister>(std::vector<std::string>{port.toStdString()});
        form1 = std::make_unique<TForm1>(state, *ports, paths);
        viewForm = std::make_unique<TViewForm>(state);
        bridge.Attach(form1.get(), viewForm.get());
        // The window must not already have asked to end before the first pass.
        ASSERT_FALSE(form1->TerminateRequested());
        form1->BootDelayTimerTimer();  // the search, and the first firmware download
    }

    // The program's own one-second timer runs the search passes meanwhile.
    bool Passes(const std::function<bool()>& done, int timeoutMs) {
        // Only polls done until timeoutMs passes; the name marks that the waiting lets the
        // program's search passes run.
        return PollUntil(done, timeoutMs);
    }
    QString Log() const { return form1->Memo1->toPlainText(); }
    // The decoded image in the store, which the run writes into the device; FlashOf turns it into
    // the expected flash.
    fs::path Image() const { return state.Firmware.Store / "RAZEncryptioninformation_KOVAN"; }

    QtComm serial;
    QtUi bridge{"Brevalon® Data Manager"};
    SharedState state{bridge, serial};
    QtWebAccess web{[] {
        QtWebAccess::Options o;
        o.AskSystemForConnection = false;
        return o;
    }()};
    std::unique_ptr<QtPortLister> ports;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TViewForm> viewForm;
    // boxes holds the texts of boxes without a Yes button, each answered OK; questions holds boxes
    // with Yes other than the update check.
    std::vector<QString> boxes;
    std::vector<QString> questions;
    // The answer to the question asked before the window closes.
    QMessageBox::StandardButton closeAnswer = QMessageBox::No;
    // The user: OK to every box, Yes to every question but the one on closing.
    std::vector<QString> checks;  // the questions after the check, answered Yes
    // The check question is matched first, so it goes to checks and is answered Yes even though it
    // has a Yes button. A Yes box ending in "Close anyway?" gets closeAnswer, any other Yes box
    // gets Yes, and the rest get OK.
    BoxAnswerer answerer{[this](QMessageBox& box) {
        if (box.text().contains(QStringLiteral("Update the breathalyser now?"))) {
            checks.push_back(box.text());
            box.button(QMessageBox::Yes)->click();
        } else if (box.button(QMessageBox::Yes)) {
            questions.push_back(box.text());
            const bool onClosing = box.text().endsWith(QStringLiteral("Close anyway?"));
            box.button(onClosing ? closeAnswer : QMessageBox::Yes)->click();
        } else {
            boxes.push_back(box.text());
            box.button(QMessageBox::Ok)->click();
        }
    }};
    // Holds the flash file brevsim writes; it is removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(WindowUpdate, OlderFirmwareIsProgrammedAndTheDeviceComesBackWithTheNewVersion) {
    const QString flash = dir.filePath("flash.bin");
    // The device reports firmware 2.01.005 and, once programmed, 2.01.006. Brevsim writes its
    // flash to the file when it leaves its bootloader.
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--flash-file", flash});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim.Port());
    // The update button is enabled once the search has found the device.
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }, 20000))
        << Log().toStdString();

    form1->btnUpdate->click();

    ASSERT_TRUE(Passes(
        [&] {
            // Both boxes shown, the button enabled again and a third connection line: the run has
            // ended and the device has been found again.
            return boxes.size() >= 2 && form1->btnUpdate->isEnabled() &&
                   Log().count("Breathalyser successfully connected.") >= 3;
        },
        60000))
        << Log().toStdString();
    EXPECT_EQ(boxes[0],
              "Please disconnect the USB cable, then reconnect the USB cable and click the OK "
              "button.");
    EXPECT_TRUE(boxes[1].startsWith("Firmware Successfully Updated!")) << boxes[1].toStdString();
    // The only Yes box was the update check, which went to checks.
    EXPECT_TRUE(questions.empty());
    const QString log = Log();
    EXPECT_TRUE(log.contains("The Firmware Update Version:2.01.006"));
    EXPECT_TRUE(log.contains("Successful verify all code!"));
    EXPECT_TRUE(log.contains("Device reset."));

    ASSERT_TRUE(WaitForFile(flash.toStdString()));
    // The whole code area byte for byte: what brevsim holds must equal the store's image written
    // into erased flash.
    EXPECT_TRUE(ReadBytes(flash.toStdString()) == FlashOf(Image()));

    // Found again: it now reports the firmware it was given.
    boxes.clear();
    form1->btnUpdate->click();
    ASSERT_TRUE(Passes([&] { return !boxes.empty(); }, 20000));
    EXPECT_TRUE(
        boxes.front().endsWith("\nThe latest firmware is already installed on your breathalyzer!"))
        << boxes.front().toStdString();
    EXPECT_EQ(checks.size(), 1u);  // only the first click found an update to ask about
    EXPECT_TRUE(Log().contains("Version:2.01.006"));
}

TEST_F(WindowUpdate,
       UnpluggedMidFlashIsNamedInterruptedAndTheUsersYesCompletesItWithTwoHistoryEntries) {
    const QString flash = dir.filePath("flash.bin");
    // Brevsim stops answering after five data frames, then is plugged back in (--replug-after 3)
    // in its bootloader.
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--silent-after-frames", "5",
                 "--replug-after", "3", "--flash-file", flash});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim.Port());
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }, 20000));

    form1->btnUpdate->click();
    QElapsedTimer sinceRun;
    ASSERT_TRUE(Passes([&] { return Log().contains("Start to write code..."); }, 20000));
    // Timed from the first line of the write, when the silence can begin.
    sinceRun.start();
    ASSERT_TRUE(Passes([&] { return Log().contains("Breathalyser not found!"); }, 30000))
        << Log().toStdString();
    // Eleven passes of a second without a reply.
    EXPECT_GE(sinceRun.elapsed(), 9000);
    EXPECT_LE(sinceRun.elapsed(), 16000);
    // The flash was erased: the log and a box say that the firmware is incomplete.
    const QString interrupted =
        "The firmware update was interrupted after the breathalyser's flash was erased: its "
        "firmware is incomplete. Reconnect the breathalyser to finish the update; it starts in its "
        "update mode.";
    // The interrupted line follows the not-found line, because the erase had already happened.
    ASSERT_TRUE(Passes([&] { return Log().contains(interrupted); }, 10000)) << Log().toStdString();

    // Back in its bootloader: the user is told the interrupted update will be
    // completed, says yes, and the new run completes.
    ASSERT_TRUE(Passes([&] { return boxes.size() >= 3 && form1->btnUpdate->isEnabled(); }, 60000))
        << Log().toStdString();
    // Exactly one question, the one to complete the interrupted update; the question on closing
    // never came up.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              "The firmware update of the breathalyser was interrupted and its firmware is "
              "incomplete. The interrupted update will be completed now. Continue?");
    EXPECT_EQ(boxes[1], interrupted);
    EXPECT_TRUE(boxes.back().startsWith("Firmware Successfully Updated!"));
    ASSERT_TRUE(WaitForFile(flash.toStdString()));
    EXPECT_TRUE(ReadBytes(flash.toStdString()) == FlashOf(Image()));

    // Both runs are in the update history of the archive.
    ArchiveError error;
    // The window's own archive in its data folder, where each run is recorded.
    auto archive = Archive::Open(ArchiveFileIn(paths.DataFolder), error);
    ASSERT_TRUE(archive) << error.Detail;
    // nullopt returns the runs of every device; the indexes below expect the interrupted run
    // first.
    const auto runs = UpdateHistory(*archive, std::nullopt, error);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Outcome, "interrupted");
    // The first run started from the device's own 2.01.005.
    EXPECT_EQ(runs[0].FromVersion, "2.01.005");
    EXPECT_EQ(runs[1].Outcome, "updated");
    EXPECT_EQ(runs[1].Serial, runs[0].Serial);
    // 64 characters is a SHA-256 digest in hex.
    EXPECT_EQ(runs[1].CodeSha256.size(), 64u);
}

TEST_F(WindowUpdate, AFirmwareReplyTooShortToReadEndsTheUpdateAtOnceWithALine) {
    // --short-status 20 makes brevsim answer the firmware query with a reply too short to read.
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--short-status", "20"});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim.Port());
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }, 20000));

    form1->btnUpdate->click();
    ASSERT_TRUE(Passes(
        [&] {
            return Log().contains(
                "The firmware information from the breathalyser is incomplete; "
                "the update was not started.");
        },
        10000))
        << Log().toStdString();
    // LinkMode 0 and the button enabled mean the link stays, and no box was shown.
    EXPECT_EQ(state.LinkMode.load(), 0);
    EXPECT_TRUE(form1->btnUpdate->isEnabled());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowUpdate, AnUnansweredFirmwareQueryEndsTheUpdateAfterAFewSecondsAndKeepsTheLink) {
    // --short-status 0 means no reply to the firmware query at all.
    Brevsim sim({"--short-status", "0"});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim.Port());
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }, 20000));

    form1->btnUpdate->click();
    QElapsedTimer sinceClick;
    sinceClick.start();
    ASSERT_TRUE(Passes(
        [&] {
            return Log().contains(
                "The breathalyser did not answer the firmware query; the update was not started.");
        },
        20000))
        << Log().toStdString();
    // Five passes of a second (a busy machine may stretch them), not minutes.
    EXPECT_LE(sinceClick.elapsed(), 15000);
    EXPECT_EQ(state.LinkMode.load(), 0);
    EXPECT_TRUE(form1->btnUpdate->isEnabled());
}

TEST_F(WindowUpdate, ClosingDuringTheProgrammingRunAsksAndNoKeepsTheWindowAndTheRun) {
    const QString flash = dir.filePath("flash.bin");
    // Slow enough to be caught while writing.
    Brevsim sim(
        {"--sw", "201005", "--new-sw", "201006", "--frame-time", "30", "--flash-file", flash});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim.Port());
    // Shown, so that isVisible() below tells whether the close took effect.
    form1->show();
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }, 20000));
    form1->btnUpdate->click();
    ASSERT_TRUE(Passes([&] { return Log().contains("Start to write code..."); }, 20000))
        << Log().toStdString();

    // No is the answer to the question on closing.
    closeAnswer = QMessageBox::No;
    // close() returns false when the window refused to close.
    EXPECT_FALSE(form1->close());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              "A firmware update is in progress. If you close the program now, the "
              "breathalyser's flash will be left incomplete, and the breathalyser must be "
              "updated again before it can be used. Close anyway?");
    EXPECT_TRUE(form1->isVisible());

    // The run goes on to its end.
    ASSERT_TRUE(Passes(
        [&] {
            // Any box counts, since other boxes may come before or after the success.
            return std::any_of(boxes.begin(), boxes.end(), [](const QString& b) {
                return b.startsWith("Firmware Successfully Updated!");
            });
        },
        90000))
        << Log().toStdString();
    ASSERT_TRUE(WaitForFile(flash.toStdString()));
    EXPECT_TRUE(ReadBytes(flash.toStdString()) == FlashOf(Image()));
    // Nothing to lose any more: the window closes without a question.
    EXPECT_TRUE(form1->close());
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(WindowUpdate, ClosingDuringTheProgrammingRunOnYesClosesAndStartsNoFurtherPass) {
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--frame-time", "30"});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim.Port());
    form1->show();
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }, 20000));
    form1->btnUpdate->click();
    ASSERT_TRUE(Passes([&] { return Log().contains("Start to write code..."); }, 20000))
        << Log().toStdString();

    // Yes, so the window closes during the write.
    closeAnswer = QMessageBox::Yes;
    EXPECT_TRUE(form1->close());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(form1->isVisible());
    // Timer1 is stopped, so no further search pass starts after the close.
    EXPECT_FALSE(form1->Timer1->isActive());
}

TEST_F(WindowUpdate, FinishedRunWithoutAResetSaysSoAndIsNeverFollowedByAnotherRun) {
    // WriteCode on and AutomaticReset off, so the run ends with the device left in its bootloader.
    WriteFile(paths.DataFolder / "settings.ini", SettingsFile("true", "false"));
    // With --boot-summary, brevsim's Finish() reports what its bootloader was asked to do.
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--boot-summary"});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim.Port());
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }, 20000));

    form1->btnUpdate->click();
    ASSERT_TRUE(Passes(
        [&] { return !boxes.empty() && boxes.back().startsWith("Firmware Successfully Updated!"); },
        60000))
        << Log().toStdString();
    EXPECT_TRUE(boxes.back().contains(kWaitsInUpdateMode)) << boxes.back().toStdString();
    EXPECT_TRUE(Log().contains(kWaitsInUpdateMode));

    // The device stays in its bootloader; the search finds it pass after pass.
    ASSERT_TRUE(Passes(
        [&] {
            const LinkStatus status = form1->SearchDeviceTask->Status();
            // Four passes in Searching with no question: the device in its bootloader is not taken
            // as an interrupted update to run again.
            return status.State == LinkState::Searching && status.Passes >= 4;
        },
        20000));
    // The message, with front(), is only built when the expectation fails, that is, when questions
    // is not empty.
    EXPECT_TRUE(questions.empty()) << questions.front().toStdString();
    const QString summary = sim.Finish();
    // Exactly one start and one erase, so the finished run was not repeated.
    EXPECT_TRUE(summary.contains("bootloader: 1 starts, 1 erases,")) << summary.toStdString();
}

TEST_F(WindowUpdate, SettingsThatEraseWithoutWritingAreRefusedWhileTheDeviceRunsItsFirmware) {
    // "True" with a capital is not exactly "true", so WriteCode is off while EraseMain is on.
    WriteFile(paths.DataFolder / "settings.ini", SettingsFile("True", "true"));
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--boot-summary"});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim.Port());
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }, 20000));

    form1->btnUpdate->click();
    ASSERT_TRUE(Passes([&] { return !boxes.empty(); }, 20000)) << Log().toStdString();
    // The box shows what the check found, then the refusal.
    ASSERT_EQ(boxes.size(), 1u);
    // The check's findings open the box, and the refusal is its last line.
    EXPECT_TRUE(boxes[0].startsWith("Breathalyser: KOVAN, serial number "))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(QString("\n") + kEraseWithoutWrite)) << boxes[0].toStdString();
    EXPECT_TRUE(Log().contains(kEraseWithoutWrite));
    EXPECT_TRUE(form1->btnUpdate->isEnabled());  // the link stays
    // The bootloader was never started or erased.
    EXPECT_TRUE(sim.Finish().contains("bootloader: 0 starts, 0 erases,"));
}

TEST_F(WindowUpdate, FirmwareLargerThanTheDevicesCodeAreaIsRefusedBeforeAnythingIsErased) {
    // This installation's STM32410 code area holds 2 KB; the demo firmware is 4 KB
    // long, from the start of the area on.
    WriteProgramFile("model.ini",
                     "[STM32]\r\nDeviceType1=STM32410\r\nStartAddress1=08003000\r\n"
                     "EndAddress1=080037FF\r\n");
    // Brevsim's area also ends at 080037FF, and it counts any write outside it.
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--flash-end", "080037FF",
                 "--writes-outside-area", "--boot-summary"});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim.Port());
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }, 20000));

    form1->btnUpdate->click();
    // The failure line as the program spells it in the log.
    ASSERT_TRUE(Passes([&] { return Log().contains("Firware update failed."); }, 60000))
        << Log().toStdString();
    // The first address past the area is named: 080037FF + 1 = 08003800.
    EXPECT_TRUE(
        Log().contains("The firmware has code outside the breathalyser's code area "
                       "08003000-080037FF, at address 08003800. Nothing was erased or "
                       "written."))
        << Log().toStdString();
    EXPECT_FALSE(Log().contains("Firmware Successfully Updated!"));
    const QString summary = sim.Finish();
    // Nothing reached the bootloader at all.
    EXPECT_TRUE(summary.contains("bootloader: 0 starts, 0 erases, 0 data frames, 0 bytes outside"))
        << summary.toStdString();
}

// --- brevalon-cli update ---

bool Has(const std::string& text, const std::string& part) {
    // True when part occurs anywhere in text.
    return text.find(part) != std::string::npos;
}

TEST(CliUpdate, ACodeFileIsProgrammedIntoBrevsimAndTheNewVersionReported) {
    QTemporaryDir dir;
    const QString flash = dir.filePath("flash.bin");
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--flash-file", flash});
    ASSERT_FALSE(sim.Port().isEmpty());

    // --timeout 20 applies to the CLI's device link; dir is the data folder.
    const CliRun run = RunCli({"--port", sim.Port(), "--timeout", "20", "update", "--code-file",
                               QString::fromUtf8(kDemoKovan)},
                              dir.path());

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "The Firmware Update Version:2.01.006"));
    EXPECT_TRUE(Has(run.out, "Successful verify all code!"));
    EXPECT_TRUE(Has(run.err, "Updated: the breathalyser now runs firmware 2.01.006."));
    // With a code file given, the firmware server is not contacted.
    EXPECT_FALSE(Has(run.out, "Checking for updates"));  // no web download
    ASSERT_TRUE(WaitForFile(flash.toStdString()));
    // The given file's image is decoded here, since the CLI keeps it where the test cannot name
    // it.
    const fs::path image = DecodedImageOf(kDemoKovan, dir.path().toStdString());
    EXPECT_TRUE(ReadBytes(flash.toStdString()) == FlashOf(image));
}

// brevalon-cli update --check against brevsim with the demo KOVAN firmware
// 2.01.006 (needs hardware 1.000): what it printed, its exit code, and a
// bootloader that was never asked to start, erase or write.
struct CliCheckCase {
    // One case of update --check: the firmware brevsim reports, the exit code and a verdict line.
    const char* name;
    QStringList simArguments;
    int exitCode;
    std::string verdict;  // on standard output or error
};
// Names the case in gtest's output instead of printing its bytes.
void PrintTo(const CliCheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CliCheck : public ::testing::TestWithParam<CliCheckCase> {};

TEST_P(CliCheck, PrintsWhatItFoundExitsWithTheVerdictAndLeavesTheFlashUntouched) {
    const CliCheckCase& c = GetParam();
    QTemporaryDir dir;
    const QString flash = dir.filePath("flash.bin");
    // The flash file and summary options always come first, then the case's own arguments.
    Brevsim sim(QStringList{"--flash-file", flash, "--boot-summary"} + c.simArguments);
    ASSERT_FALSE(sim.Port().isEmpty());

    const CliRun run = RunCli({"--port", sim.Port(), "--timeout", "20", "update", "--check",
                               "--code-file", QString::fromUtf8(kDemoKovan)},
                              dir.path());

    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "Breathalyser: KOVAN, serial number ")) << run.out;
    EXPECT_TRUE(Has(run.out, "Current firmware for KOVAN: 2.01.006 (needs hardware ")) << run.out;
    EXPECT_TRUE(Has(run.out,
                    "The code file given is used; nothing is fetched from the firmware "
                    "server: "))
        << run.out;
    EXPECT_TRUE(Has(run.out + run.err, c.verdict)) << run.out << run.err;
    // No reconnect prompt, since --check never moves the device toward its bootloader.
    EXPECT_FALSE(Has(run.out + run.err, "Please disconnect the USB cable")) << run.err;
    // The bootloader was never asked for anything: the flash is as it was.
    const std::string summary = sim.Finish().toStdString();
    // Zero starts, erases and data frames, so the flash brevsim holds is untouched.
    EXPECT_TRUE(Has(summary, "bootloader: 0 starts, 0 erases, 0 data frames")) << summary;
}

// Exit 20 when an update would be made, and 9 when the device already runs 2.01.006. The test
// names come from the case names.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, CliCheck,
    ::testing::Values(
        CliCheckCase{"OlderFirmwareWouldBeUpdated",
                     {"--sw", "201005"},
                     20,
                     "Check only: the breathalyser would be updated; nothing was sent to it."},
        CliCheckCase{"CurrentFirmwareIsUpToDate",
                     {"--sw", "201006"},
                     9,
                     "The breathalyser already runs the current firmware."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliUpdate, AnOlderCodeFileIsUsedForThatRunOnlyAndTheStoresFileStaysAsItWas) {
    QTemporaryDir dir;
    // The store holds the newer KOVAN firmware from an earlier fetch.
    const fs::path store = fs::path(dir.path().toStdString()) / "BrevRec";
    fs::create_directories(store);
    fs::copy_file(kDemoKovan, store / "SUGdefaultscf_KOVAN.txt");
    // And the image decoded from it, which a run of the store's firmware flashes.
    std::ofstream(store / "RAZEncryptioninformation_KOVAN", std::ios::binary) << "stored\r\n";
    // A snapshot of every file in the store with its bytes. The archive database files and
    // settings.ini, which a run may create or change, are left out.
    const auto storeNow = [&] {
        std::map<fs::path, std::vector<uint8_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(store))
            if (entry.is_regular_file() &&
                !entry.path().filename().string().starts_with("archive.sqlite") &&
                entry.path().filename() != "settings.ini")
                files[entry.path()] = ReadBytes(entry.path());
        return files;
    };
    const auto before = storeNow();
    // An older file, given on the command line.
    std::vector<std::string> lines;
    std::string error;
    // Firmware 2.01.004, older than the 2.01.005 the device runs.
    ASSERT_TRUE(MakeCodeFile({"Q7303", "2.01.004", "1.000", "older", "STM32"},
                             BinaryImage({1, 2, 3, 4}, 0x08003000), lines, error))
        << error;
    const QString older = dir.filePath("older.txt");
    {
        std::ofstream out(older.toStdString(), std::ios::binary);
        for (const auto& line : lines) out << line << "\r\n";
    }
    // No --new-sw, since nothing is to be programmed here.
    Brevsim sim({"--sw", "201005"});
    ASSERT_FALSE(sim.Port().isEmpty());

    const CliRun run = RunCli(
        {"--port", sim.Port(), "--timeout", "20", "update", "--code-file", older}, dir.path());

    EXPECT_EQ(run.exitCode, 9) << run.out << run.err;  // the device runs 2.01.005 already
    EXPECT_TRUE(Has(run.err, "The breathalyser already runs the current firmware."));
    // Map equality means the same paths with the same bytes, with no file added or lost.
    EXPECT_TRUE(storeNow() == before) << "every file of the store byte for byte as it was";
}

TEST(CliUpdate, AWholeCodeAreaReadBackSentWithoutPacingArrivesComplete) {
    QTemporaryDir dir;
    // The settings with the read-back switched on (it then ends the run, no reset).
    ASSERT_TRUE(QDir(dir.path()).mkpath("BrevRec"));
    // ReadCode=true turns the read-back on.
    std::ofstream(dir.filePath("BrevRec/settings.ini").toStdString(), std::ios::binary)
        << "[System]\r\nProject Name=x\r\nModel Name=x\r\n[COMM]\r\nCom_Buadrate=115200\r\n"
           "Com_Port=COM3\r\n[FLASHSUG]\r\nEraseUserInformation=false\r\nEraseMain=true\r\n"
           "VerifyBlank=false\r\nWriteCode=true\r\nVerifyCode=true\r\nReadCode=true\r\n"
           "AutomaticReset=true\r\nMCU Type=STM32\r\n[CodePath]\r\nPath=D:\r\n[Debug]\r\n"
           "Debug Mode =true\r\n[END]\r\n";
    // With --burst, brevsim sends the read-back without pacing.
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--burst"});
    ASSERT_FALSE(sim.Port().isEmpty());

    const CliRun run = RunCli({"--port", sim.Port(), "--timeout", "8", "update", "--code-file",
                               QString::fromUtf8(kDemoKovan)},
                              dir.path());

    // Only the first 4000 characters of the long listing go into a failure message.
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out.substr(0, 4000);
    EXPECT_TRUE(Has(run.out, "Successful read code!"));
    EXPECT_FALSE(Has(run.out + run.err, "were lost"));
    // The listing: the start address, then every byte of the code area, 16 to a line.
    EXPECT_TRUE(Has(run.out, "\n@08003000\n"));
    size_t codeLines = 0;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        // A code line is 16 pairs, each followed by a space: 16 × 3 = 48 characters, with the
        // first space at index 2 and the last at 47.
        if (line.size() == 48 && line[2] == ' ' && line[47] == ' ') ++codeLines;
    }
    // 118784 / 16 = 7424 lines, so every byte of the area was read back and none was lost.
    EXPECT_EQ(codeLines, (kFlashEnd - kFlashStart + 1) / 16);
}

struct CliCase {
    // One update case with the demo code file: brevsim's arguments and update's own, the exit code
    // and a text to find.
    const char* name;
    QStringList simArguments;
    QStringList updateArguments;
    int exitCode;
    std::string said;
};
void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUpdateOutcomes : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliUpdateOutcomes, HaveTheirOwnExitCodes) {
    const CliCase& c = GetParam();
    QTemporaryDir dir;
    Brevsim sim(c.simArguments);
    ASSERT_FALSE(sim.Port().isEmpty());
    QStringList arguments = {"--port",
                             sim.Port(),
                             "--timeout",
                             "20",
                             "update",
                             "--code-file",
                             QString::fromUtf8(kDemoKovan)};
    // The case's update options go after the code file.
    arguments += c.updateArguments;

    const CliRun run = RunCli(arguments, dir.path());

    // Both streams are searched, since the text may go to either.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(Has(run.out + run.err, c.said)) << run.out << run.err;
}

// Exit codes: 9 up to date, 10 hardware too old (0999 is below the 1.000 the firmware needs), 12
// update mode left unanswered, 11 firmware reply short or missing, 21 interrupted. --yes alone
// leaves the damage warning answered no.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliUpdateOutcomes,
    ::testing::Values(
        CliCase{"UpToDate",
                {"--sw", "201006"},
                {},
                9,
                "The latest firmware is already installed on your breathalyzer!"},
        CliCase{"HardwareTooOld",
                {"--hw", "0999"},
                {},
                10,
                "Warning: the firmware update is not compatible with this breathalyser!"},
        CliCase{"InUpdateModeWithoutYes", {"--bootloader"}, {}, 12, "run again with --yes"},
        // The device's model is not known: the firmware of the code file could
        // damage it, a warning that --yes does not answer.
        CliCase{"InUpdateModeYesLeavesTheDamageWarningUnanswered",
                {"--bootloader"},
                {"--yes"},
                12,
                "-> no (--accept-risk answers yes)"},
        CliCase{"FirmwareReplyTooShort",
                {"--short-status", "20"},
                {},
                11,
                "The firmware information from the breathalyser is incomplete"},
        CliCase{"FirmwareQueryUnanswered",
                {"--short-status", "0"},
                {},
                11,
                "The breathalyser did not answer the firmware query"},
        CliCase{"UnpluggedMidFlashIsInterrupted",
                {"--sw", "201005", "--new-sw", "201006", "--silent-after-frames", "5",
                 "--replug-after", "3"},
                {"--yes"},
                21,
                "Interrupted: the breathalyser's firmware is incomplete. Reconnect the "
                "breathalyser and run update again to finish it."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliUpdate, UnpluggedMidFlashEndsInterruptedAndTheNextUpdateCompletesItWithTwoHistoryEntries) {
    QTemporaryDir dir;
    const QString flash = dir.filePath("flash.bin");
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--silent-after-frames", "5",
                 "--replug-after", "3", "--flash-file", flash});
    ASSERT_FALSE(sim.Port().isEmpty());
    // --yes answers the questions; --accept-risk is added only for the second run.
    const QStringList update = {"--port", sim.Port(), "--timeout",   "20",
                                "update", "--yes",    "--code-file", QString::fromUtf8(kDemoKovan)};

    const CliRun first = RunCli(update, dir.path());
    // Exit 21 means the update was interrupted after the erase.
    ASSERT_EQ(first.exitCode, 21) << first.out << first.err;
    EXPECT_TRUE(Has(first.out + first.err,
                    "The firmware update was interrupted after the breathalyser's flash was "
                    "erased: its firmware is incomplete."))
        << first.out << first.err;

    // Reconnected, it waits in its update mode; the next update completes the
    // interrupted one (its model is not known there: the code file's firmware
    // needs the risk accepted).
    const CliRun second = RunCli(update + QStringList{"--accept-risk"}, dir.path());
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_TRUE(Has(second.out + second.err, "The interrupted update will be completed now."))
        << second.out << second.err;
    ASSERT_TRUE(WaitForFile(flash.toStdString()));
    const fs::path image = DecodedImageOf(kDemoKovan, dir.path().toStdString());
    EXPECT_TRUE(ReadBytes(flash.toStdString()) == FlashOf(image));

    const CliRun history = RunCli({"archive", "history", "--format", "csv"}, dir.path());
    ASSERT_EQ(history.exitCode, 0) << history.err;
    std::vector<std::string> rows;
    std::istringstream lines(history.out);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // The title row and two runs.
    ASSERT_EQ(rows.size(), 3u) << history.out;
    // Both under the device's serial: the second run knew it only by its
    // bootloader's number.
    EXPECT_TRUE(Has(rows[1], ",KV24000123,")) << rows[1];
    // Interrupted from 2.01.005 to 2.01.006, with the step that failed.
    EXPECT_TRUE(Has(rows[1], ",2.01.005,2.01.006,interrupted,0x85 write code,")) << rows[1];
    EXPECT_TRUE(Has(rows[2], ",KV24000123,")) << rows[2];
    // The completing run has no from-version and no failed step.
    EXPECT_TRUE(Has(rows[2], ",,2.01.006,updated,,")) << rows[2];
}

TEST(CliUpdate, ACheckChangesNothingThenTheUpdateIsKeptAsTheOneRunInTheHistory) {
    QTemporaryDir dir;
    const QString flash = dir.filePath("flash.bin");
    Brevsim sim({"--sw", "201005", "--new-sw", "201006", "--flash-file", flash});
    ASSERT_FALSE(sim.Port().isEmpty());
    const QStringList update = {"--port", sim.Port(), "--timeout",   "20",
                                "update", "--yes",    "--code-file", QString::fromUtf8(kDemoKovan)};
    // The CSV rows of the local history, title row included.
    auto historyRows = [&] {
        const CliRun history = RunCli({"archive", "history", "--format", "csv"}, dir.path());
        EXPECT_EQ(history.exitCode, 0) << history.err;
        std::vector<std::string> rows;
        std::istringstream lines(history.out);
        for (std::string line; std::getline(lines, line);) rows.push_back(line);
        return rows;
    };

    const CliRun check = RunCli(update + QStringList{"--check"}, dir.path());
    // Exit 20 means the check would update; nothing was written, so brevsim made no flash file.
    ASSERT_EQ(check.exitCode, 20) << check.out << check.err;
    EXPECT_FALSE(fs::exists(flash.toStdString()));
    EXPECT_LE(historyRows().size(), 1u);  // the title row at most: no run was made

    const CliRun run = RunCli(update, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_TRUE(WaitForFile(flash.toStdString()));

    const std::vector<std::string> rows = historyRows();
    // The title row and the one real run.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(Has(rows[1], ",KV24000123,")) << rows[1];
    EXPECT_TRUE(Has(rows[1], ",2.01.005,2.01.006,updated,")) << rows[1];
}

TEST(CliUpdateInUpdateMode, WithoutAKnownModelOrCodeFilePointsToTheCodeFileOptionAtOnce) {
    QTemporaryDir dir;
    // Brevsim starts in its bootloader and reports no model.
    Brevsim sim({"--bootloader", "--boot-summary"});
    ASSERT_FALSE(sim.Port().isEmpty());

    const CliRun run =
        RunCli({"--port", sim.Port(), "--timeout", "10", "update", "--yes"}, dir.path());

    // Exit 10 and the hint to use --code-file, without starting any run.
    EXPECT_EQ(run.exitCode, 10) << run.out << run.err;
    EXPECT_TRUE(Has(run.err, "give its firmware with --code-file FILE")) << run.err;
    // No run was started only to be refused for its model, again and again.
    EXPECT_FALSE(Has(run.out + run.err, "Invalid Brevalon Model!")) << run.out << run.err;
    const std::string summary = sim.Finish().toStdString();
    // Zero starts and zero erases.
    EXPECT_TRUE(Has(summary, "bootloader: 0 starts, 0 erases,")) << summary;
}

// What brevalon-cli update refuses, and a run that is not repeated by itself:
// the settings file of the data folder, the code file and brevsim's bootloader
// as the case gives them; brevsim says at the end what its bootloader was asked.
struct CliSafetyCase {
    // One safety case: the WriteCode and AutomaticReset texts, extra brevsim arguments, whether
    // the code lies outside the area, and the expected exit code, text and bootloader summary.
    const char* name;
    std::string writeCode, automaticReset;
    QStringList simArguments;
    bool codeOutsideTheArea;  // an MSP430 code file with a segment at 0000
    int exitCode;
    std::string said;
    std::string summary;
};
void PrintTo(const CliSafetyCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUpdateSafety : public ::testing::TestWithParam<CliSafetyCase> {};

TEST_P(CliUpdateSafety, NeverReportsSuccessForAnErasedOrMisplacedOrRepeatedRun) {
    const CliSafetyCase& c = GetParam();
    QTemporaryDir dir;
    const fs::path data = dir.path().toStdString();
    // The case's settings file goes in the data folder's store.
    WriteFile(data / "BrevRec" / "settings.ini", SettingsFile(c.writeCode, c.automaticReset));
    QString codeFile = QString::fromUtf8(kDemoKovan);
    if (c.codeOutsideTheArea) {
        // An image with two 16-byte segments, one at 0000 and one at 1100, ended by q.
        WriteFile(data / "fw.txt",
                  "@0000\n01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\n@1100\n"
                  "11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20\nq\n");
        // The made code file takes the store file's name but lies directly in dir.
        codeFile = dir.filePath("SUGdefaultscf_KOVAN.txt");
        // The CLI's own codefile make turns the image into an MSP430 code file for Q7303 2.01.006.
        const CliRun made = RunCli(
            {"codefile", "make", "--model", "Q7303", "--version", "2.01.006", "--min-hardware",
             "1.000", "--family", "MSP430", dir.filePath("fw.txt"), "-o", codeFile},
            dir.path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    // The case's arguments first, then the versions and summary option that every case shares.
    Brevsim sim(c.simArguments +
                QStringList{"--sw", "201005", "--new-sw", "201006", "--boot-summary"});
    ASSERT_FALSE(sim.Port().isEmpty());

    const CliRun run = RunCli(
        {"--port", sim.Port(), "--timeout", "10", "update", "--yes", "--code-file", codeFile},
        dir.path());

    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(Has(run.out + run.err, c.said)) << run.out << run.err;
    const std::string summary = sim.Finish().toStdString();
    EXPECT_TRUE(Has(summary, c.summary)) << summary;
}

// Exit 0 with the waits-in-update-mode text and one start and one erase; 10 for True with a
// capital, with no start; 11 for MSP430 code at 0000, outside the area 1100-FFFF, with nothing
// sent to the bootloader.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliUpdateSafety,
    ::testing::Values(
        CliSafetyCase{"FinishedWithoutResetIsNotRunAgain",
                      "true",
                      "false",
                      {},
                      false,
                      0,
                      "Updated; the breathalyser waits in its update mode: disconnect it, restart "
                      "it and connect it again.",
                      "bootloader: 1 starts, 1 erases,"},
        CliSafetyCase{"WriteCodeTrueWithACapitalIsOffAndTheEraseRefused",
                      "True",
                      "true",
                      {},
                      false,
                      10,
                      kEraseWithoutWrite,
                      "bootloader: 0 starts, 0 erases,"},
        CliSafetyCase{"CodeOutsideTheCodeAreaIsRefused",
                      "true",
                      "true",
                      {"--mcu", "MSP430", "--device-type", "F149", "--model-table",
                       BREV_SOURCE_DIR "/settings/model.ini", "--writes-outside-area"},
                      true,
                      11,
                      "The firmware has code outside the breathalyser's code area 1100-FFFF, at "
                      "address 0000. Nothing was erased or written.",
                      "bootloader: 0 starts, 0 erases, 0 data frames, 0 bytes outside the code "
                      "area"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
