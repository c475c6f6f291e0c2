// Fleet mode: every breathalyser the search connects is downloaded without a
// click, once; one plugged in again a moment later is left alone, and one
// whose records the download does not fetch is said so.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "link/ReceiveRing.h"
#include "search/FleetMode.h"
#include "search/LinkStatusText.h"
#include "search/SearchThreads.h"
#include "sim/SimComm.h"
#include "sim/SimRecords.h"
#include "support/FixedClock.h"
#include "support/RecordingUi.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using Clock = FleetDownloads::Clock;

// --- the decision ---------------------------------------------------------------

TEST(FleetDecision, AKovanIsDownloadedUnlessTheSameDeviceWasDownloadedInTheLastTenMinutes) {
    struct Earlier {
        FleetDevice device;
        Clock::duration ago;
    };
    struct Case {
        const char* name;
        bool switchedOn;
        FleetDevice device;
        std::vector<Earlier> earlier;
        FleetDecision expected;
    };
    const FleetDevice kovan1{"KOVAN", "KV26000001", "/dev/ttyACM0"};
    const std::vector<Case> cases = {
        {"a new KOVAN", true, kovan1, {}, FleetDecision::Download},
        {"switched off", false, kovan1, {}, FleetDecision::SwitchedOff},
        {"switched off, downloaded a moment ago",
         false,
         kovan1,
         {{kovan1, 1min}},
         FleetDecision::SwitchedOff},
        {"the same serial 3 min ago",
         true,
         kovan1,
         {{kovan1, 3min}},
         FleetDecision::DownloadedRecently},
        {"the same serial 9 min 59 s ago",
         true,
         kovan1,
         {{kovan1, 9min + 59s}},
         FleetDecision::DownloadedRecently},
        {"the same serial 10 min ago", true, kovan1, {{kovan1, 10min}}, FleetDecision::Download},
        {"the same serial on another port",
         true,
         {"KOVAN", "KV26000001", "/dev/ttyACM1"},
         {{kovan1, 2min}},
         FleetDecision::DownloadedRecently},
        {"the same serial padded with blanks",
         true,
         {"KOVAN", "KV26000001", "/dev/ttyACM0"},
         {{{"KOVAN", "KV26000001  ", "/dev/ttyACM0"}, 2min}},
         FleetDecision::DownloadedRecently},
        {"another serial on the same port",
         true,
         {"KOVAN", "KV26000002", "/dev/ttyACM0"},
         {{kovan1, 1min}},
         FleetDecision::Download},
        {"no serial, same port and model",
         true,
         {"KOVAN", "          ", "/dev/ttyACM0"},
         {{{"KOVAN", "", "/dev/ttyACM0"}, 2min}},
         FleetDecision::DownloadedRecently},
        {"no serial, another port",
         true,
         {"KOVAN", "", "/dev/ttyACM1"},
         {{{"KOVAN", "", "/dev/ttyACM0"}, 2min}},
         FleetDecision::Download},
        {"no serial is not the serial of the port's last device",
         true,
         {"KOVAN", "", "/dev/ttyACM0"},
         {{kovan1, 2min}},
         FleetDecision::Download},
        {"a MIRAX", true, {"MIRAX", "MX26000001", "/dev/ttyACM0"}, {}, FleetDecision::NoRecords},
        {"a ZET", true, {"ZET", "ZT26000001", "/dev/ttyACM0"}, {}, FleetDecision::NoRecords},
        {"a model code of no model",
         true,
         {"Q7399", "XX1", "/dev/ttyACM0"},
         {},
         FleetDecision::NoRecords},
    };
    const Clock::time_point now = Clock::time_point{} + 24h;
    for (const auto& c : cases) {
        FleetDownloads fleet;
        for (const auto& e : c.earlier) fleet.Downloaded(e.device, now - e.ago);
        EXPECT_EQ(fleet.Decide(c.switchedOn, c.device, now), c.expected) << c.name;
    }
}

TEST(FleetDecision, ADeviceDownloadedAgainIsRememberedFromItsLatestDownload) {
    const FleetDevice device{"KOVAN", "KV26000001", "SIM"};
    const Clock::time_point start = Clock::time_point{} + 24h;
    FleetDownloads fleet;
    fleet.Downloaded(device, start);
    fleet.Downloaded(device, start + 8min);
    EXPECT_EQ(fleet.Decide(true, device, start + 12min), FleetDecision::DownloadedRecently);
    EXPECT_EQ(fleet.DownloadedAgo(device, start + 12min), Clock::duration(4min));
    EXPECT_EQ(fleet.Decide(true, device, start + 18min), FleetDecision::Download);
}

TEST(FleetDecision, TheDeviceIsNamedByModelAndSerialNumber) {
    EXPECT_EQ(FleetDeviceName({"KOVAN", "KV26000001", "SIM"}), "KOVAN KV26000001");
    EXPECT_EQ(FleetDeviceName({"KOVAN", std::string(" KV7 \0", 6), "SIM"}), "KOVAN KV7");
    EXPECT_EQ(FleetDeviceName({"KOVAN", "          ", "SIM"}), "KOVAN");
}

// --- the search in fleet mode ---------------------------------------------------

struct SimPorts : PortLister {
    std::vector<std::string> names;
    std::vector<std::string> GetComPortList() override { return names; }
};

struct FleetSearch : ::testing::Test {
    RecordingUi ui;
    SimComm comm;
    SharedState s{ui, comm};
    SimPorts ports;
    FixedClock clock{2026, 12, 13, 19, 0, 0};
    SearchThreads search{s, ports, clock};

    void SetUp() override {
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
        search.SetAskInfoOnConnect(true);
        search.SetFleetDownloads(true);
        s.AskInfoOnConnect = false;  // fleet mode asks for the information whatever this says
        s.FleetMode = true;
    }

    void AddDevice(const std::string& port, const std::string& model, const std::string& serial,
                   int records, int set) {
        SimDeviceConfig config;
        config.ModelCode = model;
        config.ModelSN = serial;
        config.Records = GenerateRecords(set, records);
        comm.AddDevice(port, config);
        comm.SetUnplugged(port, true);
    }

    // Passes, as the one-second timer runs them, until done holds (at most 10 s).
    bool PassUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            search.SearchMainTask();
            if (WaitUntil(done, 100ms)) return true;
        }
        return false;
    }

    void Plug(const std::string& port) {
        comm.SetUnplugged(port, false);
        ports.names = {port};
    }

    void Unplug(const std::string& port) {
        comm.SetUnplugged(port, true);
        ports.names.clear();
        search.DeviceGone();
        search.SearchMainTask();
        ASSERT_EQ(s.Connected.load(), 0);
    }

    int LogCount(const std::string& line) const {
        const auto log = ui.Log();
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }
};

TEST_F(FleetSearch, DevicesPluggedOneAfterAnotherAreEachDownloadedOnceWithoutAClick) {
    AddDevice("SIM1", "Q7303", "KV26000001", 4, 1);
    AddDevice("SIM2", "Q7303", "KV26000002", 6, 2);
    const std::string done1 =
        "KOVAN KV26000001 on SIM1: 4 records downloaded. Done, you may unplug it.";
    const std::string done2 =
        "KOVAN KV26000002 on SIM2: 6 records downloaded. Done, you may unplug it.";

    Plug("SIM1");
    ASSERT_TRUE(PassUntil([&] { return LogCount(done1) == 1; }));
    EXPECT_EQ(LogCount("Fleet mode: downloading KOVAN KV26000001 on SIM1."), 1);
    ASSERT_EQ(ui.GridCount(), 1);
    EXPECT_EQ(ui.Grid().RowCount(), 5);   // titles and four records
    EXPECT_EQ(ui.Of("beep").size(), 2u);  // the connect and the end of the download
    search.SearchMainTask();
    EXPECT_EQ(LinkStatusText(s.Texts, search.Status()), done1);

    Unplug("SIM1");
    // Unplugged when told it may be: not a lost device.
    EXPECT_EQ(search.Status().LostPort, "");

    Plug("SIM2");
    ASSERT_TRUE(PassUntil([&] { return LogCount(done2) == 1; }));
    ASSERT_EQ(ui.GridCount(), 2);
    EXPECT_EQ(ui.Grid().RowCount(), 7);
    Unplug("SIM2");

    // The first device again, a moment later: connected, not downloaded again.
    Plug("SIM1");
    const std::string again =
        "KOVAN KV26000001 on SIM1 was downloaded 0 min ago and is not downloaded again. You may "
        "unplug it.";
    ASSERT_TRUE(PassUntil([&] { return LogCount(again) == 1; }));
    for (int pass = 0; pass < 3; ++pass) search.SearchMainTask();
    EXPECT_EQ(LogCount(again), 1);  // said once
    EXPECT_EQ(ui.GridCount(), 2);
    EXPECT_EQ(LogCount(done1), 1);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_EQ(LinkStatusText(s.Texts, search.Status()), again);
}

TEST_F(FleetSearch, AModelWhoseRecordsAreNotFetchedIsNotDownloadedAndTheLogSaysWhyOnce) {
    AddDevice("SIM1", "Q7301", "MX26000001", 3, 1);
    Plug("SIM1");
    const std::string why =
        "MIRAX MX26000001 on SIM1 is not downloaded: fleet mode downloads the records of KOVAN "
        "only. You may unplug it.";
    ASSERT_TRUE(PassUntil([&] { return LogCount(why) == 1; }));
    for (int pass = 0; pass < 3; ++pass) search.SearchMainTask();
    EXPECT_EQ(LogCount(why), 1);
    EXPECT_EQ(ui.GridCount(), 0);
    EXPECT_EQ(s.OperationState.load(), 0);
}

TEST_F(FleetSearch, WithTheSwitchOffAConnectedKovanWaitsForTheUser) {
    s.FleetMode = false;
    s.AskInfoOnConnect = true;
    AddDevice("SIM1", "Q7303", "KV26000001", 3, 1);
    Plug("SIM1");
    ASSERT_TRUE(PassUntil([&] {
        return s.Connected.load() == 1 && s.DeviceInfoReports.load() > 0 &&
               s.OperationState.load() == 0;
    }));
    for (int pass = 0; pass < 3; ++pass) search.SearchMainTask();
    EXPECT_EQ(ui.GridCount(), 0);
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(LinkStatusText(s.Texts, search.Status()), "Connected: KOVAN on SIM1");

    // Switched on while the device is connected: it is downloaded at the next pass.
    s.FleetMode = true;
    ASSERT_TRUE(PassUntil([&] { return ui.GridCount() == 1 && s.OperationState.load() == 0; }));
}

}  // namespace
