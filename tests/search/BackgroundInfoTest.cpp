// The device-information request the window program sends by itself after a
// connect: it ends without a download and without a report in the log, a
// device that never answers it keeps its link, and a button pressed while it
// waits takes its place instead of being told the system is busy.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "SearchPasses.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "link/BackgroundInfo.h"
#include "link/Download.h"
#include "link/RS232Thread.h"
#include "link/ReceiveRing.h"
#include "search/SearchThreads.h"
#include "search/UpdateConversation.h"
#include "sim/SimComm.h"
#include "sim/SimRecords.h"
#include "support/FakeComm.h"
#include "support/FixedClock.h"
#include "support/ListedPorts.h"
#include "support/RecordingUi.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

SimDeviceConfig Kovan(size_t records) {
    SimDeviceConfig config;
    config.Records = GenerateRecords(7, records);
    config.CalYear = 2026;
    config.CalMonth = 3;
    config.CalDay = 9;
    config.CalCycle = 365;
    return config;
}

// Requests the device received (payload starting with 0x11), by command, and its
// acknowledgements (a one-byte payload 0x22 under the command of the report).
size_t RequestsOf(const VirtualBreathalyser& device, uint8_t command) {
    size_t n = 0;
    for (const auto& f : device.ReceivedFrames())
        if (f.Command == command && !f.Payload.empty() && f.Payload[0] == 0x11) ++n;
    return n;
}

size_t AcknowledgementsOf(const VirtualBreathalyser& device, uint8_t command) {
    size_t n = 0;
    for (const auto& f : device.ReceivedFrames())
        if (f.Command == command && f.Payload == std::vector<uint8_t>{0x22}) ++n;
    return n;
}

bool SaidBusy(const RecordingUi& ui) {
    const auto log = ui.Log();
    return std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("busy") != std::string::npos;
    });
}

class InfoOnConnect : public ::testing::Test {
  protected:
    void SetUp() override {
        device = &comm.AddDevice("SIM", Kovan(5));
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
        ports.names = {"SIM"};
    }
    void TearDown() override { search.Stop(); }

    RecordingUi ui;
    SimComm comm;
    SharedState s{ui, comm};
    ListedPorts ports;
    FixedClock clock{2026, 12, 11, 9, 0, 0};
    SearchThreads search{s, ports, clock};
    VirtualBreathalyser* device = nullptr;
};

TEST_F(InfoOnConnect, AConnectIsFollowedByOneInformationRequestThatEndsWithoutADownload) {
    search.SetAskInfoOnConnect(true);
    PassUntilConnected(search, s);
    ASSERT_EQ(s.Connected.load(), 1);

    // The acknowledgement is the handler's last step.
    ASSERT_TRUE(WaitUntil([&] { return AcknowledgementsOf(*device, 0x81) == 1; }));
    comm.WaitUntilIdle(2000ms);

    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(RequestsOf(*device, 0x81), 1u);
    EXPECT_EQ(AcknowledgementsOf(*device, 0x81), 1u);
    EXPECT_EQ(RequestsOf(*device, 0x83), 0u) << "no record memory request";
    EXPECT_EQ(RequestsOf(*device, 0x84), 0u) << "no record request";
    EXPECT_FALSE(device->DownloadActive());
    EXPECT_EQ(ui.GridCount(), 0);
    const auto info = s.InfoSnapshot();
    EXPECT_EQ(info.Cal.Year, 2026);
    EXPECT_EQ(info.Cal.Month, 3);
    EXPECT_EQ(info.Cal.Day, 9);
    EXPECT_EQ(info.CalCycle, 365);
    // Nobody asked for a report: the log holds the search's two lines only,
    // while the serial number still reaches the window (and with it the badge).
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Searching the Zet&Kovan device ......",
                                                  "Breathalyser successfully connected."}));
    EXPECT_EQ(ui.Value("ModelSN"), "KV24000123");
}

// An opened results file sets the device information's model to its own; the
// status line goes on naming the device on the port.
TEST_F(InfoOnConnect, TheStatusLineKeepsTheConnectedModelAfterAFileOfAnotherIsOpened) {
    search.SetAskInfoOnConnect(true);
    PassUntilConnected(search, s);
    ASSERT_TRUE(WaitUntil([&] { return AcknowledgementsOf(*device, 0x81) == 1; }));
    search.SearchMainTask();
    const std::string connected = search.Status().Model;
    ASSERT_FALSE(connected.empty());
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Model = "Q7301 MIRAX";  // what the file's header says
    }
    search.SearchMainTask();
    EXPECT_EQ(search.Status().State, LinkState::Connected);
    EXPECT_EQ(search.Status().Model, connected);
}

// A ZET has no records to fetch: the download button prints its report once,
// then the hint; the program's own request before it printed nothing.
TEST_F(InfoOnConnect, AZetReportIsLoggedOnceWhenTheUserAsksForIt) {
    SimDeviceConfig zet = Kovan(0);
    zet.ModelCode = "Q7302";
    zet.SWVer = "101005";
    device = &comm.AddDevice("ZET", zet);
    ports.names = {"ZET"};
    search.SetAskInfoOnConnect(true);
    PassUntilConnected(search, s);
    ASSERT_EQ(s.Connected.load(), 1);
    ASSERT_TRUE(WaitUntil([&] { return AcknowledgementsOf(*device, 0x81) == 1; }));

    StartDownload(s);
    ASSERT_TRUE(
        ui.WaitForLog("This function only support the \"KOVAN\" model, please check "
                      "this is the \"KOVAN\" model as your breathalyser.",
                      10000));
    const auto log = ui.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Model Name:ZET"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Model SN:KV24000123"), 1);
}

// The bytes the program writes after the probe has been answered: the request
// follows only while the user's switch is on.
struct SwitchCase {
    const char* name;
    bool userSwitch;
    std::vector<FakeComm::Bytes> writes;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class InfoOnConnectSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(InfoOnConnectSwitch, TheUserSwitchDecidesWhetherTheRequestIsWritten) {
    RecordingUi ui;
    FakeComm comm;
    SharedState s{ui, comm};
    ListedPorts ports;
    ports.names = {"COM3"};
    const FakeComm::Bytes probe = {0xAA, 0xFE, 0x00, 0x03, 0x82, 0x11, 0x96};
    const FakeComm::Bytes clockAnswer = {0xAA, 0xFE, 0x00, 0x09, 0x82, 0x10, 0x20,
                                         0x30, 0x07, 0xEA, 0x0C, 0x0B, 0xF3};
    comm.AddPort("COM3", [&](const FakeComm::Bytes& w) {
        return w == probe ? clockAnswer : FakeComm::Bytes{};
    });
    comm.SetReceiveHandler([&](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
    FixedClock clock{2026, 12, 11, 9, 0, 0};
    SearchThreads search{s, ports, clock};
    search.SetAskInfoOnConnect(true);
    s.AskInfoOnConnect.store(GetParam().userSwitch);

    PassUntilConnected(search, s);
    ASSERT_EQ(s.Connected.load(), 1);
    search.SearchMainTask();  // a pass while connected writes nothing either
    search.Stop();

    // A pass whose probe answer came late on a busy machine wrote its probes
    // (the normal one, then the bootloader's) for nothing: what counts is what
    // was written from the probe of the pass that connected on.
    auto writes = comm.Writes();
    const auto connecting = std::find(writes.rbegin(), writes.rend(), probe);
    ASSERT_NE(connecting, writes.rend());
    writes.erase(writes.begin(), std::prev(connecting.base()));
    EXPECT_EQ(writes, GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    Switch, InfoOnConnectSwitch,
    ::testing::Values(SwitchCase{"On",
                                 true,
                                 {{0xAA, 0xFE, 0x00, 0x03, 0x82, 0x11, 0x96},
                                  {0xAA, 0xFE, 0x00, 0x03, 0x81, 0x11, 0x95}}},
                      SwitchCase{"Off", false, {{0xAA, 0xFE, 0x00, 0x03, 0x82, 0x11, 0x96}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoOnConnect, WithoutTheSwitchAConnectSendsNothingMore) {
    PassUntilConnected(search, s);
    ASSERT_EQ(s.Connected.load(), 1);
    comm.WaitUntilIdle(2000ms);
    EXPECT_EQ(RequestsOf(*device, 0x81), 0u);
    EXPECT_EQ(s.OperationState.load(), 0);
}

// A device that answers the search's probe but never the information request
// keeps its link: the watchdog gives the request up and logs nothing, and the
// passes go on supervising the same link.
class InfoOnConnectSilent : public ::testing::Test {
  protected:
    void SetUp() override {
        SimDeviceConfig config = Kovan(3);
        config.AnswersDeviceInfo = false;
        device = &comm.AddDevice("SIM", config);
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
        ports.names = {"SIM"};
        search.SetAskInfoOnConnect(true);
        PassUntilConnected(search, s);
        ASSERT_EQ(s.Connected.load(), 1);
        ASSERT_EQ(s.OperationState.load(), OperationStates::BackgroundInfo);
        // One, unless a pass's probe answer came late on a busy machine.
        opensToConnect = comm.OpenAttempts().size();
    }
    void TearDown() override { search.Stop(); }
    void Passes(int n) {
        for (int pass = 0; pass < n; ++pass) search.SearchMainTask();
    }

    RecordingUi ui;
    SimComm comm;
    SharedState s{ui, comm};
    ListedPorts ports;
    FixedClock clock{2026, 12, 11, 9, 0, 0};
    SearchThreads search{s, ports, clock};
    VirtualBreathalyser* device = nullptr;
    size_t opensToConnect = 0;
};

TEST_F(InfoOnConnectSilent, TheLinkOutlastsManyWatchdogPeriods) {
    Passes(40);

    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_TRUE(ui.MainButtons());
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(comm.OpenAttempts().size(), opensToConnect)
        << "found once, never dropped and found again";
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Searching the Zet&Kovan device ......",
                                                  "Breathalyser successfully connected."}));
    EXPECT_EQ(ui.Value("ModelSN"), "") << "no badge without an answer";
    ASSERT_TRUE(WaitUntil([&] { return RequestsOf(*device, 0x81) >= 1; }));
    comm.WaitUntilIdle(2000ms);
    EXPECT_EQ(RequestsOf(*device, 0x81), 1u) << "asked once per connect";
}

TEST_F(InfoOnConnectSilent, AButtonAfterTheRequestWasGivenUpAsksAnew) {
    Passes(12);
    ASSERT_EQ(s.OperationState.load(), 0);

    StartDownload(s);
    EXPECT_EQ(s.OperationState.load(), 2);
    ASSERT_TRUE(WaitUntil([&] { return RequestsOf(*device, 0x81) == 2; }));
    // This one the user started: unanswered, the watchdog drops the link as ever.
    Passes(11);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_TRUE(ui.WaitForLog("No found the device!"));
}

TEST_F(InfoOnConnectSilent, AnAnswerThatComesAfterTheRequestWasGivenUpIsTakenQuietly) {
    Passes(12);
    ASSERT_EQ(s.OperationState.load(), 0);

    ASSERT_TRUE(comm.InjectFromDevice(device->MakeReport(0x81)));
    ASSERT_TRUE(WaitUntil([&] { return AcknowledgementsOf(*device, 0x81) == 1; }));
    comm.WaitUntilIdle(2000ms);

    EXPECT_EQ(ui.Value("ModelSN"), "KV24000123");
    EXPECT_EQ(RequestsOf(*device, 0x83), 0u) << "no download follows";
    EXPECT_EQ(ui.Log().size(), 2u);
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(s.Connected.load(), 1);
}

// The device answers only after a while, so the button comes while the
// program's own request still waits.
class ButtonWhileInfoWaits : public ::testing::Test {
  protected:
    void SetUp() override {
        device = &comm.AddDevice("SIM", Kovan(12));
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
        ASSERT_TRUE(comm.OpenCommon("SIM", 115200));
        s.Connected.store(1);
        dispatcher = std::make_unique<RS232Thread>(s);
        comm.SetReplyDelay(300ms);
        // A request lost on the line: the program waits, the device never heard it.
        comm.SetRefuseWrites(requestLost);
        ASSERT_TRUE(RequestDeviceInfoInBackground(s));
        comm.SetRefuseWrites(false);
        ASSERT_EQ(s.OperationState.load(), OperationStates::BackgroundInfo);
    }
    void TearDown() override {
        dispatcher.reset();
        comm.StopComm();
    }
    // Until the operation is over and the device has had its last word.
    void Settle() {
        WaitUntil([&] { return s.OperationState.load() == 0; });
        comm.WaitUntilIdle(3000ms);
    }

    RecordingUi ui;
    SimComm comm;
    SharedState s{ui, comm};
    VirtualBreathalyser* device = nullptr;
    std::unique_ptr<RS232Thread> dispatcher;
    bool requestLost = false;
};

bool ResultsShown(const RecordingUi& ui) {
    return ui.WaitFor(
        [](const auto& ev) {
            return std::any_of(ev.begin(), ev.end(),
                               [](const auto& e) { return e.kind == "results-show"; });
        },
        15000);
}

TEST_F(ButtonWhileInfoWaits, DownloadTakesThePlaceOfTheRequestAndGetsEveryRecordOnce) {
    StartDownload(s);
    EXPECT_EQ(s.OperationState.load(), 2);
    ASSERT_TRUE(ResultsShown(ui));
    Settle();

    EXPECT_FALSE(SaidBusy(ui));
    // The button asks again; the device answers both, and only the first
    // answer leads on to the record memory.
    EXPECT_EQ(RequestsOf(*device, 0x81), 2u);
    EXPECT_EQ(AcknowledgementsOf(*device, 0x81), 0u) << "no stray reply among the records";
    EXPECT_EQ(RequestsOf(*device, 0x83), 1u);
    EXPECT_EQ(RequestsOf(*device, 0x84), 1u);
    EXPECT_EQ(ui.Grid().RowCount(), 13);  // titles and twelve records
    EXPECT_EQ(s.OperationState.load(), 0);
}

class ButtonWhileALostInfoRequestWaits : public ButtonWhileInfoWaits {
  protected:
    ButtonWhileALostInfoRequestWaits() { requestLost = true; }
};

TEST_F(ButtonWhileALostInfoRequestWaits, DownloadAsksTheDeviceItselfAndGetsEveryRecord) {
    StartDownload(s);
    ASSERT_TRUE(ResultsShown(ui));
    Settle();

    EXPECT_EQ(RequestsOf(*device, 0x81), 1u);
    EXPECT_EQ(RequestsOf(*device, 0x83), 1u);
    EXPECT_EQ(ui.Grid().RowCount(), 13);
    EXPECT_EQ(s.OperationState.load(), 0);
}

TEST_F(ButtonWhileInfoWaits, UpdateTakesThePlaceOfTheRequestAndItsQueryStaysOpenUntilAnswered) {
    s.FirmwareFetched.store(true);  // nothing to fetch from the web
    ASSERT_TRUE(StartUpdate(s, FirmwareSteps{}));
    EXPECT_EQ(s.OperationState.load(), 0xFF);

    // The information answer comes first: it is acknowledged, and the firmware
    // query stays open until its own answer.
    ASSERT_TRUE(WaitUntil([&] { return AcknowledgementsOf(*device, 0x81) == 1; }));
    if (s.LinkMode.load() == 1) {
        EXPECT_EQ(s.OperationState.load(), 0xFF);
    }
    ASSERT_TRUE(WaitUntil([&] { return s.LinkMode.load() == 2; }));
    Settle();

    EXPECT_FALSE(SaidBusy(ui));
    EXPECT_EQ(RequestsOf(*device, 0x81), 1u);
    EXPECT_EQ(RequestsOf(*device, 0x6A), 1u);
    EXPECT_EQ(RequestsOf(*device, 0x83), 0u);
    EXPECT_EQ(s.OperationState.load(), 0);
}

TEST_F(ButtonWhileInfoWaits, TheRequestAloneEndsAcknowledgedAndClosed) {
    ASSERT_TRUE(WaitUntil([&] { return AcknowledgementsOf(*device, 0x81) == 1; }));
    Settle();
    EXPECT_EQ(RequestsOf(*device, 0x81), 1u);
    EXPECT_EQ(AcknowledgementsOf(*device, 0x81), 1u);
    EXPECT_EQ(device->ReceivedFrames().size(), 2u);
    EXPECT_EQ(s.OperationState.load(), 0);
}

}  // namespace
