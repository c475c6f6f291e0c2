// The update command of the headless front end against a virtual breathalyser,
// with the firmware steps replaced by fakes: every outcome has its exit code.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "app/headless/ConsoleUi.h"
#include "app/headless/HeadlessRun.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "link/ReceiveRing.h"
#include "sim/SimComm.h"
#include "support/FixedClock.h"

namespace {

// Reports exactly the names pushed into it. Device() adds "SIM", so RunHeadless finds the
// simulated breathalyser on that port.
struct Ports : PortLister {
    std::vector<std::string> names;
    std::vector<std::string> GetComPortList() override { return names; }
};

// A Ui whose questions are answered by a fixed choice, as --yes does.
struct UpdateFixture : ::testing::Test {
    // The Ui writes to these two streams, and RunHeadless also writes its messages to err. The
    // tests search both for the texts a run prints.
    std::ostringstream out, err;
    std::unique_ptr<ConsoleUi> ui;
    SimComm comm;
    // Held by pointer because SharedState needs the Ui when it is built, and the Ui is only built
    // in Make once the yes choice is known.
    std::unique_ptr<SharedState> s;
    Ports ports;
    // A fixed time lets the finish stamp be matched exactly: these values are printed as
    // 09/12/2026-18:55:02.
    FixedClock clock{2026, 12, 9, 18, 55, 2};
    // Stays null until Device() is called. The fake run and the tests dereference it, so Device()
    // must come before Run().
    VirtualBreathalyser* device = nullptr;

    // Counts calls of the fake web download. Tests use it to show that the download is skipped
    // when a code file is given or the device is already in its update mode.
    int fetches = 0;
    bool fetchSucceeds = true;
    std::vector<std::string> codeFiles;
    int runs = 0;
    // Any value other than 0xFF is stored in FlashResult as the run's outcome. The failing-run
    // tests use 0x87.
    uint8_t runResult = 0xFF;  // what the fake run ends with
    // With runResult 0xFF: the run finishes without a reset, so the device stays in
    // its bootloader (otherwise it acknowledges the reset and restarts).
    bool staysInBootloader = false;

    // Builds the Ui, then the shared state over it and the simulated link, and feeds every
    // received byte to Comm1ReceiveData. It must run before Device() and Run(). The firmware
    // fields make KOVAN 2.03.000, needing hardware 1.001, the current firmware.
    void Make(bool yes) {
        ui = std::make_unique<ConsoleUi>(out, err, yes);
        // Names the option in the printed answers, as in "-> no (--yes answers yes)".
        ui->SetAnswerOption("--yes");
        s = std::make_unique<SharedState>(*ui, comm);
        // The handler reads s when it is called, so it follows the new state each time Make is
        // called again.
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(*s, b, n); });
        std::lock_guard lock(s->InfoLock);
        s->FirmwareModel = "Q7303 KOVAN";
        s->FirmwareVersion = "2.03.000";
        s->FirmwareMinHardware = "1.001";
    }
    // Stops the simulated link so no further bytes are handed to the shared state once a test
    // ends.
    void TearDown() override { comm.StopComm(); }

    // The defaults are older than 2.03.000 and not below 1.001. The parameterised cases show that
    // "203000" counts as up to date and "0999" as too old.
    VirtualBreathalyser& Device(const std::string& swVer = "201005",
                                const std::string& hwVer = "1001") {
        SimDeviceConfig config;
        config.SWVer = swVer;
        config.HWVer = hwVer;
        ports.names.push_back("SIM");
        device = &comm.AddDevice("SIM", config);
        return *device;
    }

    bool storeHasEveryModel = false;
    // Model type 2 selects ZET and every other value selects KOVAN; the type itself is stored too.
    // This mimics loading that model's firmware.
    void MakeCurrent(int modelType) {
        std::lock_guard lock(s->InfoLock);
        s->FirmwareModel = modelType == 2 ? "Q7302 ZET" : "Q7303 KOVAN";
        s->FirmwareModelType.store(static_cast<uint8_t>(modelType));
    }

    // Fresh fakes for each step RunHeadless takes, all bound to this fixture's flags and counters.
    HeadlessFirmware Firmware() {
        HeadlessFirmware f;
        f.Steps.UpdateBrevalonfirmwareFromWebsite = [this] {
            ++fetches;
            return fetchSucceeds;
        };
        // A store that holds every model's firmware makes the asked model current.
        f.Steps.LoadModelFirmware = [this](int modelType) {
            // Without storeHasEveryModel, loading any model's firmware fails.
            if (!storeHasEveryModel) return false;
            MakeCurrent(modelType);
            return true;
        };
        // The run as the device sees it: programmed, it acknowledges the reset and
        // restarts into its normal mode with the new version.
        f.Steps.StartFirmwareUpdate = [this] {
            ++runs;
            // Only a successful run that does not stay in the bootloader changes the device. The
            // device then reports 203000 and leaves its bootloader, and the link mode is set, as
            // when the device is found again in its normal mode.
            if (runResult == 0xFF && !staysInBootloader) {
                device->Configure([](SimDeviceConfig& c) { c.SWVer = "203000"; });
                device->SetBootloader(false);
                s->LinkMode.store(11);
                return;
            }
            // Otherwise the device is untouched and only the result is stored: 0xFF for a run that
            // ends in the bootloader, or the chosen failure code.
            s->FlashResult.store(runResult);
        };
        f.Steps.BootReceiveByte = [](uint8_t) {};
        // good.txt holds KOVAN firmware, zet.txt ZET firmware; others are rejected.
        f.LoadCodeFile = [this](const std::string& file) {
            // Every file asked for is recorded, whether accepted or not, so tests can check which
            // files were loaded.
            codeFiles.push_back(file);
            if (file == "good.txt") MakeCurrent(3);
            if (file == "zet.txt") MakeCurrent(2);
            return file == "good.txt" || file == "zet.txt";
        };
        return f;
    }

    // Always forces the Update command and a five-second timeout over whatever o held. Each call
    // gets fresh fakes.
    int Run(HeadlessOptions o = {}) {
        o.Action = HeadlessOptions::Command::Update;
        o.TimeoutSeconds = 5;
        return RunHeadless(*s, *ui, ports, clock, o, err, Firmware());
    }
};

// The default device, 201005, is older than 2.03.000. So there is one download and one run, and
// the exit code is 0.
TEST_F(UpdateFixture, OldFirmwareIsUpdatedAndTheDeviceFoundAgainWithTheNewVersion) {
    Make(false);
    Device();

    EXPECT_EQ(Run(), 0) << err.str();

    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(runs, 1);
    const std::string printed = err.str();
    EXPECT_NE(printed.find("Please disconnect the USB cable, then reconnect the USB cable and "
                           "click the OK button."),
              std::string::npos);
    // The completion box after an acknowledged reset.
    EXPECT_NE(printed.find("Firmware Successfully Updated!Your Brevalon has been turned off"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Updated: the breathalyser now runs firmware 2.03.000."),
              std::string::npos)
        << printed;
}

// The update question is absent from the output although --yes would answer it. This shows that no
// second run is offered while the device waits in its bootloader.
TEST_F(UpdateFixture, RunThatLeavesTheDeviceInItsBootloaderIsDoneAndNeverRepeatedByItself) {
    Make(true);  // --yes: every question would be answered yes
    Device();
    staysInBootloader = true;

    EXPECT_EQ(Run(), 0) << err.str();

    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(device->InBootloader());
    const std::string printed = err.str();
    EXPECT_EQ(printed.find("do you wish to update the firmware?"), std::string::npos) << printed;
    // The completion box, its CR printed as a line break.
    EXPECT_NE(printed.find("Firmware Successfully Updated!\nThe breathalyser waits in its update "
                           "mode. Please disconnect the USB cable, restart the breathalyser and "
                           "connect it again."),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Updated; the breathalyser waits in its update mode: disconnect it, "
                           "restart it and connect it again."),
              std::string::npos);
    // The finish stamp goes to out, not err.
    EXPECT_NE(out.str().find("Finished time:09/12/2026-18:55:02"), std::string::npos);
}

// With the reset request left unanswered, the user gets manual steps. The device is then found in
// its normal mode, so the exit code is 11 and no run starts.
TEST_F(UpdateFixture, InstructionsArePrintedLineByLineWhenTheResetIsNotAnswered) {
    Make(false);
    Device().Configure(
        [](SimDeviceConfig& c) { c.ResetRequest = SimDeviceConfig::ResetReply::Silent; });

    EXPECT_EQ(Run(), 11);

    EXPECT_NE(err.str().find("follow the instructions below:\n1. Disconnect the breathalyser "
                             "from the PC;\n2. On the breathalyser"),
              std::string::npos)
        << err.str();
    // Nobody put it into its update mode: the search finds it in its normal mode.
    EXPECT_NE(err.str().find("The breathalyser came back in its normal mode; it was not updated."),
              std::string::npos);
    EXPECT_EQ(runs, 0);
}

// name labels the case, the versions go to Device(), and code is the expected exit.
struct ExitCase {
    const char* name;
    std::string swVer, hwVer;
    int code;
};
// Lets gtest show a case by its name instead of its raw bytes.
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateExits : public UpdateFixture, public ::testing::WithParamInterface<ExitCase> {};

// Every case ends before any run and leaves the device out of its bootloader.
TEST_P(UpdateExits, TellTheOutcomeOfTheConversation) {
    Make(false);
    Device(GetParam().swVer, GetParam().hwVer);
    EXPECT_EQ(Run(), GetParam().code) << err.str();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(device->InBootloader());
}

// Up to date gives 9, hardware too old gives 10, and a version with no number gives 11. Each case
// is named after name.
INSTANTIATE_TEST_SUITE_P(Outcomes, UpdateExits,
                         ::testing::Values(ExitCase{"UpToDate", "203000", "1001", 9},
                                           ExitCase{"HardwareTooOld", "201005", "0999", 10},
                                           ExitCase{"VersionWithoutNumber", "ABCDEF", "1001", 11}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed download exits with 7 before the device is put into its bootloader.
TEST_F(UpdateFixture, NoFirmwareFromTheWebSiteFailsWithoutTouchingTheDevice) {
    Make(false);
    Device();
    fetchSucceeds = false;
    EXPECT_EQ(Run(), 7);
    EXPECT_NE(out.str().find("Failed to check for updates."), std::string::npos);
    EXPECT_FALSE(device->InBootloader());
}

// Without --yes, the question to try again is answered no after one failed run, giving exit code
// 12.
TEST_F(UpdateFixture, AfterAFailedRunTheNextOneNeedsYes) {
    Make(false);
    Device();
    runResult = 0x87;
    EXPECT_EQ(Run(), 12);
    EXPECT_EQ(runs, 1);
    EXPECT_NE(out.str().find("Firware update failed."), std::string::npos);
    EXPECT_NE(err.str().find("do you wish to update the firmware? -> no"), std::string::npos);
}

// With --yes the run is repeated until the third failure, and then the exit code is 11.
TEST_F(UpdateFixture, RunsThatKeepFailingAreGivenUpAfterTheThird) {
    Make(true);
    Device();
    runResult = 0x87;
    EXPECT_EQ(Run(), 11);
    EXPECT_EQ(runs, 3);
    EXPECT_NE(err.str().find("The firmware update failed 3 times."), std::string::npos)
        << err.str();
}

TEST_F(UpdateFixture, ACodeFileReplacesTheWebDownload) {
    Make(false);
    Device();
    HeadlessOptions o;
    o.CodeFile = "good.txt";
    EXPECT_EQ(Run(o), 0) << err.str();
    EXPECT_EQ(codeFiles, (std::vector<std::string>{"good.txt"}));
    EXPECT_EQ(fetches, 0);
}

// bad.txt is rejected by the fake loader, so the exit code is 8, with no download and the device
// untouched.
TEST_F(UpdateFixture, ARejectedCodeFileStopsBeforeTheDeviceIsAsked) {
    Make(false);
    Device();
    HeadlessOptions o;
    o.CodeFile = "bad.txt";
    EXPECT_EQ(Run(o), 8);
    EXPECT_NE(err.str().find("The code file bad.txt was not accepted."), std::string::npos);
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(device->InBootloader());
}

// A device already in its update mode needs --yes; without it the exit code is 12 and nothing
// runs.
TEST_F(UpdateFixture, DeviceInItsUpdateModeNeedsYes) {
    Make(false);
    Device().SetBootloader(true);
    EXPECT_EQ(Run(), 12);
    EXPECT_NE(err.str().find("do you wish to update the firmware? -> no (--yes answers yes)"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("run again with --yes"), std::string::npos);
    EXPECT_EQ(runs, 0);
}

TEST_F(UpdateFixture, TheWarningThatTheFirmwareCouldDamageTheDeviceIsNotAnsweredByYes) {
    struct Case {
        bool acceptRisk;
        int exitCode;
        const char* said;
        int runs;
    };
    for (const Case c : {Case{false, 12, "-> no (--accept-risk answers yes)", 0},
                         Case{true, 0, "-> yes (--accept-risk)", 1}}) {
        SCOPED_TRACE(c.acceptRisk ? "--accept-risk" : "--yes alone");
        // Make rebuilds the Ui and shared state on each pass, while comm and the device are kept.
        Make(true);
        // The device's model is not known: the firmware's model may not suit it.
        ui->SetRiskQuestion("could damage your breathalyser", c.acceptRisk, "--accept-risk");
        // The device is added only on the first pass; later passes reuse it.
        if (!device) Device();
        device->SetBootloader(true);
        staysInBootloader = true;
        // runs and err are reset so each pass checks only its own run and output.
        runs = 0;
        err.str("");

        EXPECT_EQ(Run(), c.exitCode) << err.str();
        EXPECT_NE(err.str().find("do you wish to update the firmware? -> yes (--yes)"),
                  std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
        EXPECT_EQ(runs, c.runs);
        // Stops the link between passes, before Make replaces the shared state.
        comm.StopComm();
    }
}

TEST_F(UpdateFixture, DeviceInItsUpdateModeIsProgrammedWithYes) {
    Make(true);
    Device().SetBootloader(true);
    {
        std::lock_guard lock(s->InfoLock);
        // With the device's model known, the risk question from the previous test does not arise
        // and no download is needed.
        s->DeviceInfo.Model = "KOVAN";
    }
    EXPECT_EQ(Run(), 0) << err.str();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(fetches, 0);  // nothing to decide: the device asked for its update itself
}

TEST_F(UpdateFixture, DeviceInItsUpdateModeIsProgrammedWithTheGivenCodeFile) {
    Make(true);
    {
        // Nothing is current until the code file is loaded.
        std::lock_guard lock(s->InfoLock);
        // With the firmware model cleared, only the loaded code file can make firmware current.
        s->FirmwareModel.clear();
    }
    Device().SetBootloader(true);
    HeadlessOptions o;
    o.CodeFile = "good.txt";
    EXPECT_EQ(Run(o), 0) << err.str();
    EXPECT_EQ(codeFiles, (std::vector<std::string>{"good.txt"}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(fetches, 0);
}

TEST_F(UpdateFixture, ACodeFileOfAnotherModelIsRefusedInsteadOfFlashingTheStoredFirmware) {
    Make(true);
    // The store could supply KOVAN firmware, but a ZET code file for a KOVAN is refused with 10
    // rather than falling back to it.
    storeHasEveryModel = true;
    Device();  // a KOVAN
    HeadlessOptions o;
    o.CodeFile = "zet.txt";
    EXPECT_EQ(Run(o), 10) << err.str();
    EXPECT_NE(err.str().find("The code file zet.txt is for another model than this breathalyser."),
              std::string::npos)
        << err.str();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(device->InBootloader());
}

TEST(HeadlessOtherCommands, NeverStartAProgrammingRun) {
    std::ostringstream out, err;
    ConsoleUi ui(out, err, true);  // --force answers yes
    SimComm comm;
    SharedState s(ui, comm);
    comm.SetReceiveHandler([&](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
    Ports ports;
    ports.names = {"SIM"};
    // A device in its bootloader, which would lead to a run under Update.
    comm.AddDevice("SIM", SimDeviceConfig{}).SetBootloader(true);
    FixedClock clock{2026, 12, 9, 18, 55, 2};
    HeadlessFirmware firmware;
    int runs = 0;
    firmware.Steps.StartFirmwareUpdate = [&] { ++runs; };

    HeadlessOptions o;
    o.Action = HeadlessOptions::Command::Info;
    o.TimeoutSeconds = 2;
    // The Info command exits with 3 here, without starting a run or printing anything about an
    // update.
    EXPECT_EQ(RunHeadless(s, ui, ports, clock, o, err, firmware), 3);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(err.str().find("Update"), std::string::npos) << err.str();
    comm.StopComm();
}

}  // namespace
