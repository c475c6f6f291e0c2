// The firmware update conversation against a virtual breathalyser: the button,
// the checks of model, hardware and version, the move into the bootloader, the
// questions for a device found in its update mode, and the closing of a run.
// The flash programming itself is replaced by a recording fake.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "config/ModelTable.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "link/RS232Thread.h"
#include "link/ReceiveRing.h"
#include "search/LinkStatusText.h"
#include "search/SearchThreads.h"
#include "search/UpdateConversation.h"
#include "sim/SimComm.h"
#include "support/FixedClock.h"
#include "support/ListedPorts.h"
#include "support/RecordingUi.h"
#include "support/WaitUntil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The firmware query the update button sends; tests look for it among the bytes the virtual device
// received to tell whether the button got as far as asking.
const Bytes kFirmwareQuery = {0xAA, 0xFE, 0x00, 0x03, 0x6A, 0x11, 0x7E};
// The request that moves the device into its bootloader; finding it among the received bytes shows
// the conversation decided to update, and its absence shows a stop came first.
const Bytes kResetRequest = {0xAA, 0xFE, 0x80, 0x0B, 0xA0, 0x11, 0x52, 0x65,
                             0x73, 0x65, 0x74, 0x4D, 0x43, 0x55, 0x24};

// Shown when the reset request goes unanswered; its lines are joined with \r, the separator every
// multi-line box in these tests uses.
const std::string kInstructions =
    "Great News! There is a newer version of Firmware available. To update your unit, please "
    "follow the instructions below:\r"
    "1. Disconnect the breathalyser from the PC;\r"
    "2. On the breathalyser go to the menu, then select \"Settings\", then \"Update\" and follow "
    "the on screen instructions. The blow tube hole will flash;\r"
    "3. Reconnect the breathalyser to the PC by USB cable;\r"
    "4. Wait 5 seconds, then click OK below.";
// Tail of the completion box; CompletionBoxText puts a \r between the heading and this text or
// joins them directly, depending on its flag.
const std::string kTurnedOff =
    "Your Brevalon has been turned off ready for its next use. If you wish to continue to use "
    "Brevalon Data Manager please disconnect your Brevalon from the PC, turn it on and reconnect "
    "it to the PC again.";

// True when needle occurs as one contiguous run in haystack; needed because acknowledgements and
// other frames surround the frame a test looks for.
bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// The firmware of the store as the fake load makes it current, per model type.
struct StoreFirmware {
    // Copied into SharedState's firmware fields by the fake load when its model type is in the
    // store.
    std::string Model, Version, MinHardware;
};

// Drives the update conversation against a virtual breathalyser on SimComm: every firmware step is
// a lambda that records its calls in these fields, SetUp builds SearchThreads with those steps,
// and tests call Pass to run one search pass at a time.
struct UpdateFixture : ::testing::Test {
    RecordingUi ui;
    SimComm comm;
    // Built from ui and comm, which are declared above it and so already exist when it is
    // constructed.
    SharedState s{ui, comm};
    ListedPorts ports;
    FixedClock clock{2026, 12, 9, 18, 55, 2};

    // Fakes of the firmware steps, with what they were asked.
    std::mutex fakeMutex;
    // Calls of the fetch step; compared between presses to show the list is fetched at every
    // press, even after a success.
    int fetches = 0;
    // What the fake fetch returns; false makes the press end with its check-failed line before any
    // query is sent.
    bool fetchSucceeds = true;
    // Model types the fake load was asked for, in order; empty shows the current firmware already
    // matched the device's model.
    std::vector<int> loads;
    // Firmware the fake load can make current, keyed by model type; a type absent here makes the
    // load return false.
    std::map<int, StoreFirmware> store;
    // Programming runs started; a run that a test did not start shows up as a count above the one
    // it expects.
    int runs = 0;
    // What a started run reports at once (0: nothing, the run goes on).
    uint8_t runOutcome = 0;
    // Bytes the bootloader receive step got; guarded by fakeMutex because they arrive on the
    // serial component's thread while the test reads them.
    Bytes bootBytes;

    // The runs the update history was given.
    std::vector<UpdateRunRecord> history;
    // How many boxes had been shown when each run was kept.
    std::vector<size_t> boxesBeforeRecord;

    // Held by pointer so SetUp can build it with Steps once the fixture exists, and TearDown or a
    // test can destroy and rebuild it.
    std::unique_ptr<SearchThreads> search;
    // The device on COM4 once Device has added it; tests with several cases check it for null to
    // add the device only once.
    VirtualBreathalyser* device = nullptr;

    // The lambdas capture this fixture, so every step a test triggers updates the counters and
    // reads the store of that same fixture.
    FirmwareSteps Steps() {
        FirmwareSteps steps;
        steps.UpdateBrevalonfirmwareFromWebsite = [this] {
            ++fetches;
            return fetchSucceeds;
        };
        // Sets the current firmware under InfoLock, as CurrentFirmware does, and fails for a type
        // with no entry in store.
        steps.LoadModelFirmware = [this](int type) {
            loads.push_back(type);
            const auto it = store.find(type);
            if (it == store.end()) return false;
            std::lock_guard lock(s.InfoLock);
            s.FirmwareModel = it->second.Model;
            s.FirmwareVersion = it->second.Version;
            s.FirmwareMinHardware = it->second.MinHardware;
            return true;
        };
        // Only counts the run; a nonzero runOutcome goes into FlashResult at once, as if the run
        // had reported it straight after starting.
        steps.StartFirmwareUpdate = [this] {
            ++runs;
            if (runOutcome != 0) s.FlashResult.store(runOutcome);
        };
        steps.BootReceiveByte = [this](uint8_t b) {
            std::lock_guard lock(fakeMutex);
            bootBytes.push_back(b);
        };
        // Keeps the run together with how many boxes had been shown so far, so a test can see the
        // run was recorded before the box of its end.
        steps.RecordUpdateRun = [this](const UpdateRunRecord& run) {
            history.push_back(run);
            boxesBeforeRecord.push_back(ui.Of("box").size());
        };
        return steps;
    }

    // Hooks the simulated port's incoming bytes to the shared receive path before the search
    // exists, so the very first pass can hear answers.
    void SetUp() override {
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
        search = std::make_unique<SearchThreads>(s, ports, clock, Steps());
    }
    void TearDown() override {
        // The search goes first, while the simulated port it was built on still runs; the port
        // stops after.
        search.reset();
        comm.StopComm();
    }

    // Adds a virtual device with model code Q7303 on COM4 and lists the port; swVer and hwVer are
    // raw digit strings, so the defaults read back as 2.01.005 and 1.001.
    VirtualBreathalyser& Device(const std::string& swVer = "201005",
                                const std::string& hwVer = "1001") {
        SimDeviceConfig config;
        config.ModelCode = "Q7303";
        config.SWVer = swVer;
        config.HWVer = hwVer;
        ports.names.push_back("COM4");
        device = &comm.AddDevice("COM4", config);
        return *device;
    }

    // Sets the firmware the conversation compares against, under the same lock the fake load
    // takes.
    void CurrentFirmware(const std::string& model, const std::string& version,
                         const std::string& minHardware) {
        std::lock_guard lock(s.InfoLock);
        s.FirmwareModel = model;
        s.FirmwareVersion = version;
        s.FirmwareMinHardware = minHardware;
    }

    // One search pass, as the one-second timer would run it.
    void Pass() { search->SearchMainTask(); }
    // Passes until a device is connected, as the search goes on every second
    // (a probe answer may miss its 80 ms on a busy machine); at most five.
    void PassUntilConnected() {
        // Stops as soon as a pass connects, and after five passes at most.
        for (int i = 0; i < 5 && s.Connected.load() == 0; ++i) Pass();
    }

    // Connected to the device, the button pressed and the firmware information in:
    // the next pass runs the conversation.
    void ConnectAndAsk() {
        // The button needs a connected device, so the test stops here if none of the five passes
        // connected.
        PassUntilConnected();
        ASSERT_EQ(s.Connected.load(), 1);
        // The button sends the firmware query; the device's report moves LinkMode to 2, and the
        // test's next Pass runs the decision.
        StartUpdate(s, search->Steps());
        ASSERT_TRUE(WaitUntil([&] { return s.LinkMode.load() == 2; }));
        // Forgets what connecting and asking showed, so the test sees only what the decision adds.
        ui.Clear();
    }

    // A run on a device in its bootloader, connected by a bootloader-first pass.
    void RunStarted() {
        // With the device in its bootloader and LinkMode 10, the bootloader-first pass connects
        // and starts a run without a question, so runs is 1 before the test begins.
        Device().SetBootloader(true);
        s.LinkMode.store(10);
        PassUntilConnected();
        ASSERT_EQ(s.Connected.load(), 1);
        ASSERT_EQ(runs, 1);
        ui.Clear();
    }

    // The texts of every box shown since the last Clear, oldest first.
    std::vector<std::string> Boxes() { return ui.Of("box"); }
};

// --- version numbers ---

TEST(VersionNumbers, KeepOnlyTheDigitsAndReadThemAsADecimalNumber) {
    // Every non-digit is dropped, not only the dots: "2.00.A01" keeps 20001 once the letter goes,
    // and "1.001" reads as 1001 because leading zeros vanish in the number.
    EXPECT_EQ(DigitsOnly("2.02.017"), "202017");
    EXPECT_EQ(VersionNumber("2.02.017"), 202017);
    EXPECT_EQ(VersionNumber("1.001"), 1001);
    EXPECT_EQ(VersionNumber("2.00.A01"), 20001);
    EXPECT_EQ(VersionNumber("2147483647"), 2147483647);
}

// Empty, digit-free and too-large texts give no number at all: 2147483647 is the largest that fits
// in 32 bits, and 2147483648 is one too many.
TEST(VersionNumbers, TextWithoutDigitsOrTooLargeForThirtyTwoBitsHasNone) {
    EXPECT_EQ(VersionNumber(""), std::nullopt);
    EXPECT_EQ(VersionNumber("A.BC.DEF"), std::nullopt);
    EXPECT_EQ(VersionNumber("2147483648"), std::nullopt);
    EXPECT_EQ(VersionNumber("9.99.99999999999"), std::nullopt);
}

// Only ASCII letters count as letters; bytes above ASCII do not.
TEST(VersionNumbers, LettersAreOnlyAsciiLetters) {
    EXPECT_TRUE(HasLetter("2.00.A01"));
    EXPECT_TRUE(HasLetter("2.00.0z1"));
    EXPECT_FALSE(HasLetter("2.00.101"));
    EXPECT_FALSE(HasLetter("2.00.\xC3\xA9"));
}

// --- the update button ---

TEST_F(UpdateFixture, ButtonSendsTheFirmwareQueryAndOpensTheOperation) {
    // One Pass connects; clearing what the device received leaves only the bytes the button sends.
    Device();
    Pass();
    device->ClearReceived();
    // Firmware counts as fetched already, yet the press fetches again, as the count below shows.
    s.FirmwareFetched.store(true);
    s.OperationTicks.store(7);

    StartUpdate(s, search->Steps());

    EXPECT_TRUE(WaitUntil([&] { return Contains(device->ReceivedBytes(), kFirmwareQuery); }));
    EXPECT_EQ(fetches, 1);  // fetched already, and asked again
    // The information report ends the operation and hands over to the conversation.
    EXPECT_TRUE(WaitUntil([&] { return s.LinkMode.load() == 2; }));
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_TRUE(ui.WaitForLog("Information on Brevalon Model>>"));
}

// The firmware query ends within a few passes with a line saying why, whether
// its answer is too short to read or never comes; the link stays.
TEST_F(UpdateFixture, FirmwareQueryWithoutAUsableAnswerEndsTheUpdateWithALogLine) {
    // Two ways the query can fail; each must end with its own log line, no box, and the device
    // still connected.
    struct Case {
        const char* name;
        uint32_t answerBytes;  // payload bytes of the 0x6A answer; 0 none
        const char* line;
    } cases[] = {
        {"too short", 20,
         "The firmware information from the breathalyser is incomplete; the update was not "
         "started."},
        {"no answer", 0,
         "The breathalyser did not answer the firmware query; the update was not started."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device is added once and only reconfigured per case, so the second case runs on the
        // link the first one left.
        if (!device) Device();
        device->Configure(
            [&](SimDeviceConfig& config) { config.StatusReplyBytes = c.answerBytes; });
        PassUntilConnected();
        ASSERT_EQ(s.Connected.load(), 1);
        s.FirmwareFetched.store(true);
        ui.Clear();

        ASSERT_TRUE(StartUpdate(s, search->Steps()));
        // A pass a second in the program; here each waits a moment for an answer.
        for (int pass = 0; pass < 7 && s.LinkMode.load() != 0; ++pass) {
            WaitUntil([&] { return s.LinkMode.load() != 1; }, std::chrono::milliseconds(300));
            Pass();
        }

        EXPECT_EQ(s.LinkMode.load(), 0);
        EXPECT_EQ(s.OperationState.load(), 0);
        EXPECT_EQ(s.Connected.load(), 1);  // the device is still there
        EXPECT_TRUE(ui.WaitForLog(c.line));
        EXPECT_TRUE(Boxes().empty());
    }
}

// Each press fetches again, even after a success; a failed fetch ends the press at once with its
// line, leaving operation and link mode at 0.
TEST_F(UpdateFixture, ButtonFetchesFirmwareAtEveryPressAndSaysSoWhenItFails) {
    Device();
    Pass();
    fetchSucceeds = false;
    StartUpdate(s, search->Steps());
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(s.FirmwareFetched.load());
    EXPECT_EQ(ui.Log().back(), "Failed to check for updates.");
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(s.LinkMode.load(), 0);

    // A successful fetch then lets the same button reach the report, LinkMode 2.
    fetchSucceeds = true;
    StartUpdate(s, search->Steps());
    EXPECT_EQ(fetches, 2);
    EXPECT_TRUE(s.FirmwareFetched.load());
    ASSERT_TRUE(WaitUntil([&] { return s.LinkMode.load() == 2; }));

    // A firmware published since is found: the list is asked for again.
    s.LinkMode.store(0);
    StartUpdate(s, search->Steps());
    EXPECT_EQ(fetches, 3);
}

// With an operation open the press only logs busy and puts LinkMode back to 0; it leaves the
// operation as it was and sends no query.
TEST_F(UpdateFixture, ButtonWhileBusyLogsAndResetsTheLinkMode) {
    Device();
    Pass();
    s.FirmwareFetched.store(true);
    s.OperationState.store(2);
    s.LinkMode.store(1);
    device->ClearReceived();

    StartUpdate(s, search->Steps());

    EXPECT_EQ(ui.Log().back(), "System is busy!");
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.OperationState.load(), 2);
    // Lets anything in flight reach the device, so the query's absence below is not only a late
    // arrival.
    comm.WaitUntilIdle(std::chrono::milliseconds(2000));  // whatever was sent has arrived
    EXPECT_FALSE(Contains(device->ReceivedBytes(), kFirmwareQuery));
}

// With LinkMode 10 the press shows nothing, fetches nothing and changes none of the values
// checked, whether or not firmware was fetched before.
TEST_F(UpdateFixture, ButtonDuringAProgrammingRunDoesNothingAtAll) {
    for (const bool fetched : {false, true}) {
        SCOPED_TRACE(fetched);
        ui.Clear();
        s.FirmwareFetched.store(fetched);
        s.LinkMode.store(10);
        StartUpdate(s, search->Steps());
        EXPECT_TRUE(ui.Events().empty());
        EXPECT_EQ(fetches, 0);
        EXPECT_EQ(s.LinkMode.load(), 10);
        EXPECT_EQ(s.OperationState.load(), 0);
        EXPECT_EQ(s.FirmwareFetched.load(), fetched);
    }
}

// A port on which the device answers while the write is still in hand: the
// answer has been read (its report written) before the write returns.
struct AnswerAtOnceComm : Comm {
    // The shared state that receives the answer; set by the test before the press.
    SharedState* s = nullptr;
    RecordingUi* ui = nullptr;
    Bytes answer;
    void SetReceiveHandler(ReceiveHandler) override {}
    bool OpenCommon(const std::string&, int32_t) override { return true; }
    void StopComm() override {}
    // The first write delivers the prepared answer on the writing thread, then blocks until the UI
    // has shown something, so the report is handled while StartUpdate is still inside its write;
    // later writes only succeed.
    bool WriteCommData(const uint8_t*, uint16_t) override {
        if (answer.empty()) return true;  // the acknowledgement of the report
        Comm1ReceiveData(*s, answer.data(), answer.size());
        answer.clear();
        ui->WaitFor([](const auto& events) { return !events.empty(); });
        return true;
    }
};

// StartUpdate must still accept an answer that arrives before its own write returns: LinkMode
// reaches 2, the operation closes, and the report's model is logged.
TEST(UpdateButton, AnAnswerArrivingAtOnceIsTakenAsTheFirmwareInformation) {
    RecordingUi ui;
    AnswerAtOnceComm comm;
    SharedState s(ui, comm);
    comm.s = &s;
    comm.ui = &ui;
    // MakeReport builds the answer a default virtual device gives; the log check below shows its
    // model as KOVAN.
    comm.answer = VirtualBreathalyser(SimDeviceConfig{}).MakeReport(0x6A);
    s.FirmwareFetched.store(true);
    // The dispatcher is built before the press, so it exists when the report arrives during the
    // write.
    RS232Thread dispatcher(s, {});

    StartUpdate(s, FirmwareSteps{});

    EXPECT_TRUE(WaitUntil([&] { return s.LinkMode.load() == 2; }, std::chrono::milliseconds(2000)));
    EXPECT_EQ(s.OperationState.load(), 0);
    const auto log = ui.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Brevalon Model:KOVAN"), log.end());
}

// --- the check before an update ---

// The device runs 2.01.005 on hardware 1.001; the current firmware 2.03.000
// would be installed. Nothing is connected to ask for the serial number.
struct CheckFixture : UpdateFixture {
    // Connects the older device, lets the link settle, presses the button and runs the one pass
    // that checks, so each test starts from the result of the check under the given UpdateAsk.
    void CheckedDevice(UpdateAsk ask) {
        Device("201005", "1001");
        CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
        search->Conversation().SetUpdateAsk(ask);
        PassUntilConnected();
        ASSERT_EQ(s.Connected.load(), 1);
        // Lets the traffic of the connect arrive before the received bytes are cleared, or late
        // bytes would mix into what the check sent.
        comm.WaitUntilIdle(std::chrono::milliseconds(2000));
        device->ClearReceived();
        ui.Clear();
        ASSERT_TRUE(StartUpdate(s, search->Steps()));
        ASSERT_TRUE(WaitUntil([&] { return s.LinkMode.load() == 2; }));
        Pass();
        comm.WaitUntilIdle(std::chrono::milliseconds(2000));
    }
    // What went to the device since the button: the firmware query and the
    // acknowledgement of its answer.
    const Bytes kQueryAndAcknowledgement = [] {
        // The query first and the acknowledgement of its answer after it, the order in which they
        // are sent.
        Bytes bytes = kFirmwareQuery;
        const Bytes ack = {0xAA, 0xFE, 0x00, 0x03, 0x6A, 0x22, 0x8F};
        bytes.insert(bytes.end(), ack.begin(), ack.end());
        return bytes;
    }();
    // The three lines of the check, each ending in \r, that begin both the question and the
    // refusal box.
    const std::string kCheck =
        "Breathalyser: KOVAN, serial number not known\r"
        "Its firmware: 2.01.005, its hardware: 1.001\r"
        "Current firmware for KOVAN: 2.03.000 (needs hardware 1.001 or newer)\r";
};

// CheckOnly reports WouldUpdate and logs its findings, but after the acknowledgement sends
// nothing, asks nothing, shows no box and starts no run.
TEST_F(CheckFixture, ACheckOnlySendsNothingButTheFirmwareQueryAndSaysTheDeviceWouldBeUpdated) {
    CheckedDevice(UpdateAsk::CheckOnly);

    EXPECT_EQ(device->ReceivedBytes(), kQueryAndAcknowledgement);
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::WouldUpdate);
    EXPECT_FALSE(device->InBootloader());
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_TRUE(ui.Of("question").empty());
    EXPECT_TRUE(Boxes().empty());
    const auto log = ui.Log();
    for (const char* line : {"Breathalyser: KOVAN, serial number not known",
                             "Its firmware: 2.01.005, its hardware: 1.001",
                             "Current firmware for KOVAN: 2.03.000 (needs hardware 1.001 or newer)",
                             "The current firmware is newer and suits this breathalyser.",
                             "Check only: the breathalyser would be updated; nothing was sent to "
                             "it."})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    EXPECT_EQ(runs, 0);
}

// Under AskFirst with a No, the single question repeats the check and its verdict; even passes
// later the device has received only the query and the acknowledgement.
TEST_F(CheckFixture, TheQuestionAfterTheCheckShowsWhatWasFoundAndANoSendsNothingMore) {
    ui.ScriptAnswers({Answer::No});
    CheckedDevice(UpdateAsk::AskFirst);

    EXPECT_EQ(ui.Of("question"),
              std::vector<std::string>{kCheck +
                                       "The current firmware is newer and suits this "
                                       "breathalyser.\rUpdate the breathalyser now? So far it has "
                                       "only been asked for its firmware information."});
    // Passes later the device has still been sent nothing more.
    Pass();
    Pass();
    comm.WaitUntilIdle(std::chrono::milliseconds(2000));
    EXPECT_EQ(device->ReceivedBytes(), kQueryAndAcknowledgement);
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::Declined);
    EXPECT_EQ(ui.Log().back(), "Not updated: nothing more was sent to the breathalyser.");
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_FALSE(device->InBootloader());
}

// A Yes sends the reset request, leaves the outcome InBootloader and LinkMode at 10.
TEST_F(CheckFixture, AYesAfterTheCheckMovesTheDeviceIntoItsBootloader) {
    ui.ScriptAnswers({Answer::Yes});
    CheckedDevice(UpdateAsk::AskFirst);

    EXPECT_EQ(ui.Of("question").size(), 1u);
    EXPECT_TRUE(Contains(device->ReceivedBytes(), kResetRequest));
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::InBootloader);
    EXPECT_EQ(s.LinkMode.load(), 10);
}

// Hardware 1.000 under a requirement of 1.001: even under AskFirst the refusal comes as a box
// holding the check lines and the warning, with no question, and the device receives nothing.
TEST_F(CheckFixture, ARefusalInTheWindowShowsWhatWasFoundWithTheReason) {
    Device("201005", "1000");
    CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
    search->Conversation().SetUpdateAsk(UpdateAsk::AskFirst);
    ConnectAndAsk();
    // What the connection sent may still be on its way (a loaded machine).
    comm.WaitUntilIdle(std::chrono::milliseconds(2000));
    device->ClearReceived();
    Pass();
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{
                  "Breathalyser: KOVAN, serial number not known\r"
                  "Its firmware: 2.01.005, its hardware: 1.000\r"
                  "Current firmware for KOVAN: 2.03.000 (needs hardware 1.001 or newer)\r"
                  "Warning: the firmware update is not compatible with this breathalyser!"});
    EXPECT_TRUE(ui.Of("question").empty());
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::Refused);
    comm.WaitUntilIdle(std::chrono::milliseconds(2000));
    EXPECT_TRUE(device->ReceivedBytes().empty());
}

// --- the conversation ---

struct VersionCase {
    const char* name;
    std::string deviceSW;  // six characters, shown as d.dd.ddd
    std::string deviceHW;  // four characters, shown as d.ddd
    std::string version;
    std::string minHardware;
    std::string box;  // "" for the move into the bootloader
};
// Lets gtest print a failing case by its name rather than a dump of the struct's bytes.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLatest = "The latest firmware is already installed on your breathalyzer!";
const std::string kNotCompatible =
    "Warning: the firmware update is not compatible with this breathalyser!";
// The box shown once the device has accepted the reset request.
const std::string kResetAccepted =
    "Please disconnect the USB cable, then reconnect the USB cable and click the OK button.";

class VersionChecks : public UpdateFixture, public ::testing::WithParamInterface<VersionCase> {};

// One pass after the report decides: updating sends the reset request, drops the link and leaves
// LinkMode at 10; stopping shows one box and keeps link, dispatcher and port as they were.
TEST_P(VersionChecks, DecideBetweenStoppingWithABoxAndMovingIntoTheBootloader) {
    const VersionCase& c = GetParam();
    Device(c.deviceSW, c.deviceHW);
    CurrentFirmware("Q7303 KOVAN", c.version, c.minHardware);
    ConnectAndAsk();
    device->ClearReceived();

    Pass();

    // An empty box in the case marks the update path.
    if (c.box.empty()) {
        EXPECT_EQ(s.LinkMode.load(), 10);
        EXPECT_EQ(s.Connected.load(), 0);
        EXPECT_FALSE(search->DispatcherRunning());
        EXPECT_EQ(comm.OpenPort(), "");
        EXPECT_FALSE(ui.MainButtons());
        EXPECT_TRUE(Contains(device->ReceivedBytes(), kResetRequest));
        EXPECT_TRUE(device->InBootloader());
        EXPECT_EQ(Boxes(), (std::vector<std::string>{kResetAccepted}));
        EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::InBootloader);
    } else {
        EXPECT_EQ(search->Conversation().Outcome(),
                  c.box == kNotCompatible ? UpdateOutcome::Refused : UpdateOutcome::UpToDate);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{c.box}));
        EXPECT_EQ(s.LinkMode.load(), 0);
        EXPECT_EQ(s.Connected.load(), 1);
        EXPECT_TRUE(search->DispatcherRunning());
        EXPECT_EQ(comm.OpenPort(), "COM4");
        EXPECT_FALSE(Contains(device->ReceivedBytes(), kResetRequest));
    }
    // Exactly one beep in either branch, counted from the Clear after asking.
    EXPECT_EQ(ui.Of("beep").size(), 1u);
    EXPECT_TRUE(loads.empty());  // the current firmware is already the device's model's
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionChecks,
    ::testing::Values(
        VersionCase{"OlderFirmwareIsUpdated", "201005", "1001", "2.03.000", "1.001", ""},
        VersionCase{"EveryTwoZeroTwoCountsAsCurrent", "202005", "1001", "2.03.000", "1.001",
                    kLatest},
        VersionCase{"TwoZeroZeroWithALetterCountsAsCurrent", "200A01", "1001", "9.99.999", "1.001",
                    kLatest},
        VersionCase{"TwoZeroZeroWithDigitsIsComparedByNumber", "200101", "1001", "2.00.102",
                    "1.001", ""},
        VersionCase{"TwoZeroZeroWithDigitsOlderThanTheDeviceIsNotOffered", "200101", "1001",
                    "2.00.100", "1.001", kLatest},
        VersionCase{"EqualVersionsCountAsCurrent", "203001", "1001", "2.03.001", "1.001", kLatest},
        VersionCase{"NewerHardwareRequirementIsRefused", "201005", "1001", "2.03.000", "1.002",
                    kNotCompatible},
        VersionCase{"EqualHardwareIsEnough", "201005", "1002", "2.03.000", "1.002", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Before it decides, the pass logs the firmware's model, its minimum hardware and its version in
// that order, and resets the progress bar to 0.
TEST_F(UpdateFixture, ConversationLogsModelHardwareAndVersionBeforeItDecides) {
    Device("201005", "1001");
    CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
    ConnectAndAsk();

    Pass();

    EXPECT_EQ(ui.Log(), (std::vector<std::string>{
                            "The firmware update is for Brevalon Model:KOVAN",
                            "The firmware update requires a minimum hardware configuration:1.001",
                            "The Firmware Update Version:2.03.000"}));
    EXPECT_EQ(ui.Progress().front(), 0);
}

// A silent reset reply still drops the link and leaves LinkMode at 10, but shows the manual
// instructions instead of the reset-accepted box.
TEST_F(UpdateFixture, UnansweredResetRequestShowsTheInstructionsAndDropsTheLinkAnyway) {
    Device().Configure(
        [](SimDeviceConfig& c) { c.ResetRequest = SimDeviceConfig::ResetReply::Silent; });
    CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
    ConnectAndAsk();

    Pass();

    EXPECT_EQ(Boxes(), (std::vector<std::string>{kInstructions}));
    EXPECT_EQ(s.LinkMode.load(), 10);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(comm.OpenPort(), "");

    // The user follows the instructions: the next pass finds the bootloader and
    // starts the run without asking (a pass whose probe answer came late is
    // followed by the next, as the timer would).
    device->SetBootloader(true);
    ui.Clear();
    // The bootloader-first pass finds the device and starts the run with no question; the main
    // buttons stay off while it runs.
    PassUntilConnected();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_TRUE(ui.Of("question").empty());
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Searching the Zet&Kovan device ......",
                                                  "Breathalyser successfully connected.",
                                                  "Start to update the device firmware......"}));
    EXPECT_FALSE(ui.MainButtons());
}

// Without a StartFirmwareUpdate step the conversation fails before the reset request: failure
// logged, device left out of its bootloader, link kept.
TEST_F(UpdateFixture, WithoutAProgrammingRunTheDeviceIsNotSentIntoItsBootloader) {
    FirmwareSteps steps = Steps();
    steps.StartFirmwareUpdate = nullptr;
    search.reset();  // the serial component has one device-gone handler at a time
    search = std::make_unique<SearchThreads>(s, ports, clock, steps);
    Device();
    CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
    ConnectAndAsk();

    Pass();

    EXPECT_EQ(ui.Log().back(), "Firware update failed.");
    EXPECT_FALSE(device->InBootloader());
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 1);
}

// EraseMain on with WriteCode off is refused before the reset request; the same text goes to the
// log and to a box, and no run starts.
TEST_F(UpdateFixture, SettingsThatEraseWithoutWritingKeepTheDeviceOutOfItsBootloader) {
    s.Flash.EraseMain = true;
    s.Flash.WriteCode = false;  // "WriteCode=True" reads as off
    Device();
    CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
    ConnectAndAsk();
    device->ClearReceived();

    Pass();

    const std::string refusal =
        "The settings erase the main flash but do not write code: EraseMain is \"true\", "
        "WriteCode is not \"true\" (a step is on only when its value is exactly \"true\"). "
        "Nothing was sent to the breathalyser.";
    EXPECT_EQ(ui.Log().back(), refusal);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{refusal}));
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::SettingsRefused);
    EXPECT_FALSE(Contains(device->ReceivedBytes(), kResetRequest));
    EXPECT_FALSE(device->InBootloader());
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_EQ(runs, 0);
}

// The current firmware is for ZET while the device is KOVAN, so the conversation loads type 3 from
// the store and compares with that; the store's 2.01.005 equals the device's, giving the latest
// box.
TEST_F(UpdateFixture, FirmwareOfAnotherModelIsReplacedByTheDevicesOwn) {
    Device();
    CurrentFirmware("Q7302 ZET", "9.99.999", "1.001");
    store[3] = {"Q7303 KOVAN", "2.01.005", "1.001"};
    ConnectAndAsk();

    Pass();

    EXPECT_EQ(loads, (std::vector<int>{3}));
    EXPECT_EQ(ui.Log().front(), "The firmware update is for Brevalon Model:KOVAN");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kLatest}));  // 2.01.005 on both sides
}

// The same mismatch with nothing stored for type 3: the load fails and the conversation stops with
// the invalid-model line and box, keeping the link.
TEST_F(UpdateFixture, MissingFirmwareOfTheDevicesModelStopsWithInvalidModel) {
    Device();
    CurrentFirmware("Q7302 ZET", "2.03.000", "1.001");
    ConnectAndAsk();

    Pass();

    EXPECT_EQ(loads, (std::vector<int>{3}));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Invalid Brevalon Model!"}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Invalid Brevalon Model!"}));
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 1);
}

// Model code Q9999 on both sides: no load is tried, the firmware's model text is logged as it
// stands, and the invalid-model stop follows.
TEST_F(UpdateFixture, UnknownModelOnBothSidesStopsWithInvalidModelAndTheFirmwaresOwnName) {
    Device().Configure([](SimDeviceConfig& c) { c.ModelCode = "Q9999"; });
    CurrentFirmware("Q9999 OTHER", "2.03.000", "1.001");
    ConnectAndAsk();

    Pass();

    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(ui.Log(),
              (std::vector<std::string>{"The firmware update is for Brevalon Model:Q9999 OTHER",
                                        "Invalid Brevalon Model!"}));
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 1);
}

// A case whose one version field has no number; shown is that field as the message names it, with
// device strings in their dotted form.
struct NoNumberCase {
    const char* name;
    std::string deviceSW, deviceHW, version, minHardware;
    std::string shown;  // the text named in the message
};
void PrintTo(const NoNumberCase& c, std::ostream* os) {
    *os << c.name;
}

class VersionsWithoutNumber : public UpdateFixture,
                              public ::testing::WithParamInterface<NoNumberCase> {};

// A version VersionNumber cannot read stops with NotComparable, a log line and the same box, with
// link and dispatcher left running; a second press is decided again and adds a second box.
TEST_P(VersionsWithoutNumber, StopTheConversationWithAClearMessageAndKeepTheLink) {
    const NoNumberCase& c = GetParam();
    Device(c.deviceSW, c.deviceHW);
    CurrentFirmware("Q7303 KOVAN", c.version, c.minHardware);
    ConnectAndAsk();

    Pass();

    const std::string message =
        "The firmware versions cannot be compared, this version has no number:" + c.shown;
    EXPECT_EQ(ui.Log().back(), message);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{message}));
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::NotComparable);
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_TRUE(search->DispatcherRunning());
    EXPECT_FALSE(device->InBootloader());

    // The search goes on: a later update check is answered and decided again.
    StartUpdate(s, search->Steps());
    ASSERT_TRUE(WaitUntil([&] { return s.LinkMode.load() == 2; }));
    Pass();
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_EQ(Boxes().size(), 2u);
}

// Device strings are named dotted, ABCDEF as A.BC.DEF and ABCD as A.BCD; 2.03.00000000000 has
// digits, but 20300000000000 is too large for 32 bits.
INSTANTIATE_TEST_SUITE_P(NoNumber, VersionsWithoutNumber,
                         ::testing::Values(NoNumberCase{"FirmwareVersionWithoutDigits", "201005",
                                                        "1001", "V.XX", "1.001", "V.XX"},
                                           NoNumberCase{"FirmwareVersionTooLong", "201005", "1001",
                                                        "2.03.00000000000", "1.001",
                                                        "2.03.00000000000"},
                                           NoNumberCase{"DeviceVersionWithoutDigits", "ABCDEF",
                                                        "1001", "2.03.000", "1.001", "A.BC.DEF"},
                                           NoNumberCase{"MinimumHardwareWithoutDigits", "201005",
                                                        "1001", "2.03.000", "-", "-"},
                                           NoNumberCase{"DeviceHardwareWithoutDigits", "201005",
                                                        "ABCD", "2.03.000", "1.001", "A.BCD"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- boxes ---

TEST_F(UpdateFixture, InstructionAndCompletionBoxesReadTheSameFromFileAndBuiltInTexts) {
    // Once with the texts the program has without a file, once after loading the text table from
    // the source tree; both must give the same boxes.
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile);
        if (withFile) {
            ASSERT_TRUE(LoadTextTable(s.Texts, BREV_SOURCE_DIR));
        }
        EXPECT_EQ(InstructionBoxText(s), kInstructions);
        EXPECT_EQ(CompletionBoxText(s, true), "Firmware Successfully Updated!\r" + kTurnedOff);
        // The flag only decides whether a \r separates the heading from the tail.
        EXPECT_EQ(CompletionBoxText(s, false), "Firmware Successfully Updated!" + kTurnedOff);
    }
}

// --- device found in its update mode ---

TEST_F(UpdateFixture, UpdateModeWithoutAKnownModelOrFirmwareSaysHowToChooseOneOnce) {
    // A device in its bootloader with no model known: three passes, each with a Yes scripted,
    // start nothing and ask nothing.
    Device().SetBootloader(true);
    ui.ScriptAnswers({Answer::Yes, Answer::Yes, Answer::Yes});

    for (int pass = 0; pass < 3; ++pass) Pass();

    // Nothing could be flashed: no question, no run refused for its model, and
    // the hint comes once, not at every pass.
    EXPECT_TRUE(ui.Of("question").empty());
    EXPECT_EQ(runs, 0);
    const std::string hint =
        "The model of the breathalyser in its update mode is not known, so no firmware can be "
        "chosen for it. Load its firmware code file with Reload on the Code File page of the "
        "settings, then click \"Check for Updates and Install\".";
    EXPECT_EQ(Boxes(), (std::vector<std::string>{hint}));
    const auto log = ui.Log();
    // Logged once across the three passes, not once per pass.
    EXPECT_EQ(std::count(log.begin(), log.end(), hint), 1);
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::ModelUnknown);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(comm.OpenPort(), "");
}

// With the model known, a bootloader found without a run is asked about first; the Yes starts a
// run that reports 0x44 at once, and the following pass closes it as failed.
TEST_F(UpdateFixture, UpdateModeRunRefusedByTheEngineAsksBeforeTheNext) {
    Device().SetBootloader(true);
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Model = "Q7303 KOVAN";
    }
    CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
    runOutcome = 0x44;
    ui.ScriptAnswers({Answer::Yes});

    Pass();

    EXPECT_EQ(ui.Of("question"),
              (std::vector<std::string>{
                  "The breathalyser is in \"Update\" mode, do you wish to update the firmware?"}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(s.LinkMode.load(), 10);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_EQ(ui.Of("logset"), (std::vector<std::string>{""}));  // the log was cleared

    // The pass after the report closes the run: failure logged, link dropped, FlashResult back to
    // 0, LinkMode still 10 so the search keeps looking for the bootloader.
    Pass();
    EXPECT_EQ(ui.Log().back(), "Firware update failed.");
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(s.LinkMode.load(), 10);
    EXPECT_EQ(s.FlashResult.load(), 0);

    // The device is still in its bootloader: no new run without the user's word,
    // and after a No it is not asked about again at the next passes.
    ui.ScriptAnswers({Answer::No, Answer::No, Answer::No});
    for (int pass = 0; pass < 3; ++pass) Pass();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ui.Of("question").size(), 2u);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(comm.OpenPort(), "");
    EXPECT_EQ(s.LinkMode.load(), 0);
}

// After a No the port is kept in DeclinedInUpdateMode and the status shows WaitingInUpdateMode;
// each case is one way of ending that wait, after which the next pass asks again.
TEST_F(UpdateFixture, AfterANoTheUpdateModeQuestionWaitsUntilTheDeviceIsFoundAgainOrAskedFor) {
    struct Case {
        const char* what;
        std::function<void(UpdateFixture&)> askAgain;
    };
    const Case cases[] = {
        {"unplugged: its port is no longer listed, then plugged in again",
         [](UpdateFixture& f) {
             // A pass with no port listed sees the device as unplugged.
             f.ports.names.clear();
             f.Pass();
             f.ports.names.push_back("COM4");
         }},
        {"restarted: it answers in its normal protocol, then goes back into its update mode",
         [](UpdateFixture& f) {
             f.device->SetBootloader(false);
             f.PassUntilConnected();
             ASSERT_EQ(f.s.Connected.load(), 1);
             // A normal connect followed by DropTheLink, so the device can be found in its
             // bootloader once more.
             f.search->DropTheLink();
             f.device->SetBootloader(true);
         }},
        {"the user asks for the update",
         [](UpdateFixture& f) { f.search->Conversation().AskAgainInUpdateMode(); }},
    };
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Model = "Q7303 KOVAN";
    }
    CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
    Device().SetBootloader(true);
    // Asked once; each No makes the device wait until one of the cases.
    ui.ScriptAnswers({Answer::No});
    Pass();
    ASSERT_EQ(ui.Of("question").size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.Clear();
        // Three Nos that must stay unused while the device waits.
        ui.ScriptAnswers({Answer::No, Answer::No, Answer::No});
        for (int pass = 0; pass < 3; ++pass) Pass();

        EXPECT_TRUE(ui.Of("question").empty());
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(s.Connected.load(), 0);
        EXPECT_EQ(comm.OpenPort(), "");
        EXPECT_EQ(search->Conversation().DeclinedInUpdateMode(),
                  std::optional<std::string>("COM4"));
        const LinkStatus status = search->Status();
        EXPECT_EQ(status.State, LinkState::WaitingInUpdateMode);
        EXPECT_EQ(status.Port, "COM4");

        c.askAgain(*this);
        ui.Clear();
        ui.ScriptAnswers({Answer::No});
        Pass();
        EXPECT_EQ(ui.Of("question").size(), 1u);
    }
}

// A device of another model than the firmware's gets a second question warning about the model: No
// starts nothing and keeps the recorded model, Yes starts the run and records the firmware's model
// as the device's.
TEST_F(UpdateFixture, DeviceOfAnotherModelThanTheFirmwareNeedsASecondYes) {
    for (const Answer second : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(second == Answer::Yes ? "yes" : "no");
        {
            std::lock_guard lock(s.InfoLock);
            // Set again each round, since a Yes replaces it with the firmware's model.
            s.DeviceInfo.Model = "ZET";
        }
        CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
        if (!device) Device().SetBootloader(true);
        // After the No of the first round the device is asked about again only
        // when the user asks for the update.
        search->Conversation().AskAgainInUpdateMode();
        ui.Clear();
        ui.ScriptAnswers({Answer::Yes, second});

        Pass();

        const auto questions = ui.Of("question");
        ASSERT_EQ(questions.size(), 2u);
        // The expected question holds a raw multibyte sequence, compared byte for byte; the
        // literal is split after it because C is a hex digit and would otherwise join the escape.
        EXPECT_EQ(questions[1],
                  "The firmware update is for Brevalon Model:KOVAN\rPlease check your Brevalon "
                  "Model seriously! Warning - the incompatible brevalon model could damage your "
                  "breathalyser\xEF\xBC\x81"
                  "Continue to update anyway? ");
        if (second == Answer::No) {
            EXPECT_EQ(runs, 0);
            EXPECT_EQ(s.Connected.load(), 0);
            EXPECT_EQ(comm.OpenPort(), "");
            EXPECT_EQ(s.InfoSnapshot().Model, "ZET");
        } else {
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(s.Connected.load(), 1);
            EXPECT_EQ(s.LinkMode.load(), 10);
            EXPECT_EQ(s.InfoSnapshot().Model, "Q7303 KOVAN");
        }
    }
}

// Bytes injected from the device during a run reach BootReceiveByte in order; the wait allows for
// their delivery on the serial component's thread.
TEST_F(UpdateFixture, BootloaderBytesGoToTheProgrammingRun) {
    RunStarted();
    ASSERT_TRUE(comm.InjectFromDevice(Bytes{0x00, 0xFE, 0x02, 0x8B, 0x91, 0x1E}));
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(fakeMutex);
        return bootBytes.size() >= 6;
    }));
    std::lock_guard lock(fakeMutex);
    EXPECT_EQ(bootBytes, (Bytes{0x00, 0xFE, 0x02, 0x8B, 0x91, 0x1E}));
}

// --- closing of a run ---

const std::string kWaitsInUpdateMode =
    "The breathalyser waits in its update mode. Please disconnect the USB cable, restart the "
    "breathalyser and connect it again.";

// FlashResult 0xFF closes the run as finished in update mode: completion box with the restart
// advice, finish time logged from the fixed clock, link dropped, LinkMode and FlashResult back to
// 0, bar reset.
TEST_F(UpdateFixture, FinishedRunSaysTheDeviceWaitsInItsUpdateModeToBeRestarted) {
    RunStarted();
    s.FlashResult.store(0xFF);

    Pass();

    EXPECT_EQ(ui.Log(),
              (std::vector<std::string>{"Congratulations - update complete!",
                                        "Finished time:09/12/2026-18:55:02", kWaitsInUpdateMode}));
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"Firmware Successfully Updated!\r" + kWaitsInUpdateMode}));
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::FinishedInUpdateMode);
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.FlashResult.load(), 0);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_FALSE(search->DispatcherRunning());
    EXPECT_EQ(comm.OpenPort(), "");
    EXPECT_EQ(ui.Progress(), (std::vector<int>{0}));
}

// 0x85 closes the run as Failed with no box; LinkMode stays 10, so the search keeps looking for
// the bootloader.
TEST_F(UpdateFixture, FailedRunDropsTheLinkAndKeepsLookingForTheBootloader) {
    RunStarted();
    s.FlashResult.store(0x85);

    Pass();

    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Firware update failed."}));
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::Failed);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(s.LinkMode.load(), 10);
    EXPECT_EQ(s.FlashResult.load(), 0);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(comm.OpenPort(), "");
}

// LinkMode 11 closes the run as Finished with the turned-off completion box, joined without a \r
// after the heading.
TEST_F(UpdateFixture, AcknowledgedResetEndsWithTheCompletionBoxWithoutBreak) {
    RunStarted();
    s.LinkMode.store(11);

    Pass();

    EXPECT_EQ(ui.Log(),
              (std::vector<std::string>{
                  "Please disconnect the USB cable, and then turn the breathalyser on."}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Firmware Successfully Updated!" + kTurnedOff}));
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::Finished);
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(comm.OpenPort(), "");
}

// Silence is counted per pass: the first ten passes keep the link, StepBootTicks restarts the
// count, ten more keep it again, and only the eleventh pass after that gives the run up as Lost.
TEST_F(UpdateFixture, BootloaderSilentForElevenPassesIsGivenUp) {
    RunStarted();
    for (int pass = 1; pass <= 10; ++pass) {
        Pass();
        ASSERT_EQ(s.Connected.load(), 1) << pass;
    }
    StepBootTicks(s, false);  // an accepted reply: counting starts again
    for (int pass = 1; pass <= 10; ++pass) Pass();
    EXPECT_EQ(s.Connected.load(), 1);
    Pass();

    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Breathalyser not found!"}));
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::Lost);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(s.LinkMode.load(), 10);
    EXPECT_EQ(comm.OpenPort(), "");
}

// --- a run that stops after the erase ---

// The bootloader's last request: a data frame (its command after 00 FE LEN).
void DataFrameOutstanding(SharedState& s) {
    std::lock_guard lock(s.Boot.Lock);
    const uint8_t frame[] = {0x00, 0xFE, 0x14, 0x85};
    // Only the frame's first four bytes and its length are set; the history names the failed step
    // from this frame, which the test below expects as 0x85 write code.
    std::copy(std::begin(frame), std::end(frame), s.Boot.BootTxFrame.begin());
    s.Boot.BootTxLength = 4;
}

// Silence after the erase gives the interrupted message as well as the lost one, keeps
// UpdateInterrupted in the status while searching, and records the outstanding frame as the failed
// step.
TEST_F(UpdateFixture, RunSilentAfterTheEraseSaysTheFirmwareIsIncompleteAndToReconnect) {
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Model = "Q7303 KOVAN";
        s.DeviceInfo.ModelSN = "KV24000123";
        s.DeviceInfo.SWVer = "2.01.005";
        s.FirmwareVersion = "2.03.000";
        s.FirmwareCodeFile = "/store/KOVAN.txt";
    }
    RunStarted();
    s.Boot.FlashIncomplete.store(true);  // the erase went out
    DataFrameOutstanding(s);
    // Eleven passes, the same silence limit as for a lost bootloader.
    for (int pass = 0; pass < 11; ++pass) Pass();

    const std::string interrupted =
        "The firmware update was interrupted after the breathalyser's flash was erased: its "
        "firmware is incomplete. Reconnect the breathalyser to finish the update; it starts in its "
        "update mode.";
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Breathalyser not found!", interrupted}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{interrupted}));
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::Interrupted);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(comm.OpenPort(), "");

    // Unplugged: the status line says it while the search goes on.
    ports.names.clear();
    // With no port listed the status is Searching, and its text begins with the interrupted
    // sentence.
    Pass();
    const LinkStatus status = search->Status();
    EXPECT_EQ(status.State, LinkState::Searching);
    EXPECT_TRUE(status.UpdateInterrupted);
    // rfind at position 0 only tests that the text starts with the sentence, because the searching
    // part follows it.
    EXPECT_EQ(LinkStatusText(s.Texts, status)
                  .rfind("The firmware update was interrupted: the "
                         "breathalyser's firmware is incomplete. "
                         "Reconnect it to finish the update.",
                         0),
              0u)
        << LinkStatusText(s.Texts, status);

    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].Outcome, "interrupted");
    EXPECT_EQ(history[0].FailedStep, "0x85 write code");
    // Found in its bootloader, not sent there: the device information kept is
    // not known to be its own.
    EXPECT_EQ(history[0].Serial, "");
    EXPECT_EQ(history[0].FromVersion, "");
    // ToVersion and CodeFile come from the firmware fields set before the run started.
    EXPECT_EQ(history[0].ToVersion, "2.03.000");
    EXPECT_EQ(history[0].CodeFile, "/store/KOVAN.txt");
}

// Silence with nothing erased is only a loss: no box, UpdateInterrupted false, history outcome
// no-answer.
TEST_F(UpdateFixture, RunSilentBeforeTheEraseIsOnlyLostAndKeptAsNoAnswer) {
    RunStarted();
    for (int pass = 0; pass < 11; ++pass) Pass();

    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Breathalyser not found!"}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::Lost);
    EXPECT_FALSE(search->Status().UpdateInterrupted);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].Outcome, "no-answer");
}

// FlashIncomplete chooses the question: after an interrupted run the device is told its update
// will be completed, otherwise it gets the plain update-mode question; AskAgainInUpdateMode lets
// each case ask despite the previous No.
TEST_F(UpdateFixture, DeviceFoundAgainAfterAnInterruptedRunIsToldItsUpdateWillBeCompleted) {
    struct Case {
        const char* what;
        bool interrupted;
        const char* question;
    };
    const Case cases[] = {
        {"after an interrupted run", true,
         "The firmware update of the breathalyser was interrupted and its firmware is incomplete. "
         "The interrupted update will be completed now. Continue?"},
        {"without one", false,
         "The breathalyser is in \"Update\" mode, do you wish to update the firmware?"},
    };
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Model = "Q7303 KOVAN";
    }
    CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
    Device().SetBootloader(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.Boot.FlashIncomplete.store(c.interrupted);
        search->Conversation().AskAgainInUpdateMode();
        ui.Clear();
        ui.ScriptAnswers({Answer::No});
        Pass();
        EXPECT_EQ(ui.Of("question"), (std::vector<std::string>{c.question}));
    }
    // Yes completes it: the run starts.
    s.Boot.FlashIncomplete.store(true);
    search->Conversation().AskAgainInUpdateMode();
    ui.ScriptAnswers({Answer::Yes});
    Pass();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(s.Connected.load(), 1);
}

// One way a run ends, with the outcome and failed step the history must keep; the step is empty
// for the two successful ends.
struct ClosedRunCase {
    const char* what;
    std::function<void(SharedState&)> end;
    const char* outcome;
    const char* step;
};

class ClosedRuns : public UpdateFixture, public ::testing::WithParamInterface<ClosedRunCase> {};

// Each ending is kept once, before any box of that ending, with the bootloader's DeviceNumber and
// a nonzero start time; a further pass keeps nothing more.
TEST_P(ClosedRuns, AreKeptInTheHistoryWithTheirOutcomeAndFailingStep) {
    {
        std::lock_guard lock(s.Boot.Lock);
        // Set under the bootloader's own lock before the run, so the record can take it from
        // there.
        s.Boot.DeviceNumber = "BL-77";
    }
    RunStarted();
    const size_t boxesBeforeEnd = ui.Of("box").size();
    GetParam().end(s);
    Pass();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(boxesBeforeRecord[0], boxesBeforeEnd)
        << "kept before any box of its end: a box waits, and the program may end meanwhile";
    EXPECT_EQ(history[0].Outcome, GetParam().outcome);
    EXPECT_EQ(history[0].FailedStep, GetParam().step);
    EXPECT_EQ(history[0].DeviceNumber, "BL-77");
    EXPECT_GT(history[0].StartedAt, 0);
    // A pass more adds nothing: one entry per run.
    Pass();
    EXPECT_EQ(history.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    UpdateHistory, ClosedRuns,
    ::testing::Values(
        ClosedRunCase{"reset acknowledged", [](SharedState& s) { s.LinkMode.store(11); }, "updated",
                      ""},
        ClosedRunCase{"finished in update mode", [](SharedState& s) { s.FlashResult.store(0xFF); },
                      "updated-in-update-mode", ""},
        ClosedRunCase{"verify failed", [](SharedState& s) { s.FlashResult.store(0x87); }, "failed",
                      "0x87 verify code"},
        ClosedRunCase{"start refused", [](SharedState& s) { s.FlashResult.store(0x44); }, "failed",
                      "0x44 start refused"}));

// When the reset after a matching verify went out but its acknowledgement never came, the silence
// limit ends the run as Finished, not Lost.
TEST_F(UpdateFixture, ResetAfterAMatchingVerifyWithItsAcknowledgementLostCountsAsFinished) {
    RunStarted();
    s.Boot.ResetSentAfterVerify.store(true);
    for (int pass = 0; pass < 11; ++pass) Pass();

    EXPECT_EQ(ui.Log(),
              (std::vector<std::string>{
                  "Please disconnect the USB cable, and then turn the breathalyser on."}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Firmware Successfully Updated!" + kTurnedOff}));
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::Finished);
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(s.Connected.load(), 0);
}

// --- a failed run does not start again by itself ---

TEST_F(UpdateFixture, AfterAFailedRunTheNextRunWaitsForTheUsersYes) {
    // After a failed run the next bootloader find asks before running; the Yes starts run number
    // two.
    RunStarted();
    s.FlashResult.store(0x87);
    Pass();
    ASSERT_EQ(s.Connected.load(), 0);

    ui.ScriptAnswers({Answer::Yes});
    Pass();

    EXPECT_EQ(ui.Of("question"),
              (std::vector<std::string>{
                  "The breathalyser is in \"Update\" mode, do you wish to update the firmware?"}));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_EQ(s.LinkMode.load(), 10);
}

// After a run lost to silence, a No ends the update mode: LinkMode 0 and nothing connected.
TEST_F(UpdateFixture, AfterASilentRunTheUsersNoEndsTheUpdate) {
    RunStarted();
    for (int pass = 0; pass < 11; ++pass) Pass();
    ASSERT_EQ(s.Connected.load(), 0);
    ASSERT_EQ(ui.Log().back(), "Breathalyser not found!");

    ui.ScriptAnswers({Answer::No});
    Pass();

    EXPECT_EQ(ui.Of("question").size(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(comm.OpenPort(), "");
    EXPECT_EQ(s.LinkMode.load(), 0);
}

// Setting LinkMode to 10 again starts a new update, and its bootloader is run without a question
// even though a run has finished before.
TEST_F(UpdateFixture, AfterAFinishedRunTheNextBootloaderIsNotAskedAbout) {
    RunStarted();
    s.FlashResult.store(0xFF);
    Pass();
    // A new update brought the device back into its bootloader.
    s.LinkMode.store(10);
    ui.Clear();
    PassUntilConnected();
    EXPECT_TRUE(ui.Of("question").empty());
    EXPECT_EQ(runs, 2);
}

// --- a finished run is finished ---

TEST_F(UpdateFixture, DeviceLeftInItsBootloaderByAFinishedRunIsNotOfferedAnotherRun) {
    // Without a new LinkMode 10, a device left in its bootloader by a finished run is neither
    // asked about nor run, even with single missed answers in between.
    RunStarted();
    s.FlashResult.store(0xFF);
    Pass();
    ASSERT_EQ(search->Conversation().Outcome(), UpdateOutcome::FinishedInUpdateMode);
    ui.Clear();

    // Still in its bootloader: found at every pass, never asked about, never run.
    ui.ScriptAnswers({Answer::Yes, Answer::Yes, Answer::Yes});
    for (int pass = 0; pass < 3; ++pass) Pass();
    // A probe that goes unanswered now and then (a busy machine) changes nothing.
    // (Never more than one in a row here: only three in a row mean the device
    // has gone, and on a busy machine a pass may also miss an answer by itself.)
    for (int time = 0; time < 2; ++time) {
        device->SetSilent(true);
        Pass();
        device->SetSilent(false);
        Pass();
    }

    EXPECT_TRUE(ui.Of("question").empty());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_EQ(comm.OpenPort(), "");
    EXPECT_EQ(search->Conversation().Outcome(), UpdateOutcome::FinishedInUpdateMode);
}

// Each case ends WaitingForRestart in one way the conversation recognises, after which the
// bootloader is asked about again; the first case starts its run with RunStarted, the later ones
// reuse the device.
TEST_F(UpdateFixture, OnceTheFinishedDeviceHasGoneOrRestartedItsUpdateModeIsAskedAboutAgain) {
    struct Case {
        const char* what;
        std::function<void(UpdateFixture&)> leave;
    };
    const Case cases[] = {
        {"restarted: it answers in its normal protocol",
         [](UpdateFixture& f) {
             f.device->SetBootloader(false);
             f.PassUntilConnected();
             ASSERT_EQ(f.s.Connected.load(), 1);
             f.search->DropTheLink();
         }},
        {"silent: three passes without an answer",
         [](UpdateFixture& f) {
             f.device->SetSilent(true);
             // Three passes in a row without an answer count as the device having gone.
             for (int pass = 0; pass < 3; ++pass) f.Pass();
             f.device->SetSilent(false);
         }},
        {"unplugged: its port is no longer listed",
         [](UpdateFixture& f) {
             f.ports.names.clear();
             f.Pass();
             f.ports.names.push_back("COM4");
         }},
    };
    // A device of a known model, the firmware of that model.
    CurrentFirmware("Q7303 KOVAN", "2.03.000", "1.001");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(s.InfoLock);
            s.DeviceInfo.Model = "Q7303 KOVAN";
        }
        if (!device) {
            RunStarted();
        } else {
            device->SetBootloader(true);
            s.LinkMode.store(10);
            PassUntilConnected();
        }
        // 0xFF finishes the run in update mode, which leaves the conversation waiting for a
        // restart.
        s.FlashResult.store(0xFF);
        Pass();
        ASSERT_TRUE(search->Conversation().WaitingForRestart().has_value());

        c.leave(*this);
        EXPECT_FALSE(search->Conversation().WaitingForRestart().has_value());

        device->SetBootloader(true);
        const int before = runs;
        ui.Clear();
        ui.ScriptAnswers({Answer::Yes});
        PassUntilConnected();
        EXPECT_EQ(ui.Of("question"),
                  (std::vector<std::string>{"The breathalyser is in \"Update\" mode, do you wish "
                                            "to update the firmware?"}));
        EXPECT_EQ(runs, before + 1);
        // Drops the run's link and clears LinkMode, so the next case starts from an idle search.
        search->DropTheLink();
        s.LinkMode.store(0);
    }
}

}  // namespace
