// A breathalyser that goes away while connected, and one that answers slowly:
// the search with the in-process serial component and the program's receive
// path, against the virtual breathalyser.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SearchPasses.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "link/Download.h"
#include "link/ReceiveRing.h"
#include "search/LinkStatusText.h"
#include "search/SearchThreads.h"
#include "sim/SimComm.h"
#include "sim/SimRecords.h"
#include "support/FixedClock.h"
#include "support/RecordingUi.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

struct SimPorts : PortLister {
    std::vector<std::string> names;
    std::function<void()> whileListing;
    std::vector<std::string> GetComPortList() override {
        if (whileListing) whileListing();
        return names;
    }
};

bool Has(const std::vector<RecordingUi::Event>& events, const std::string& kind,
         const std::string& text) {
    return std::any_of(events.begin(), events.end(),
                       [&](const auto& e) { return e.kind == kind && e.text == text; });
}

struct DeviceGone : ::testing::Test {
    RecordingUi ui;
    SimComm comm;
    SharedState s{ui, comm};
    SimPorts ports;
    FixedClock clock{2026, 12, 9, 18, 55, 2};
    SearchThreads search{s, ports, clock};
    VirtualBreathalyser* device = nullptr;
    // Record packets handed to the receive path so far.
    std::atomic<int> recordPackets{0};
    // After this many record packets the device is pulled out (0: never).
    std::atomic<int> unplugAfterRecord{0};

    void SetUp() override {
        SimDeviceConfig config;
        config.Records = GenerateRecords(3, 3);
        device = &comm.AddDevice("SIM", config);
        ports.names = {"SIM"};
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) {
            Comm1ReceiveData(s, b, n);
            if (n >= 5 && b[0] == 0xAA && b[1] == 0xFE && b[4] == 0x84 &&
                ++recordPackets == unplugAfterRecord.load())
                comm.SetUnplugged("SIM", true);
        });
    }

    void Connect() {
        ASSERT_TRUE(PassUntilConnected(search, s));
        ui.Clear();
    }
};

TEST_F(DeviceGone, AnIdleLinkIsDroppedAtOnceWithoutAnyPass) {
    Connect();
    search.Start();  // no trigger: only the report can drop the link

    comm.SetUnplugged("SIM", true);

    ASSERT_TRUE(ui.WaitForLog("No found the device!"));
    ASSERT_TRUE(ui.WaitFor([](const auto& ev) { return Has(ev, "buttons", "off"); }));
    ASSERT_FALSE(ui.Log().empty());
    EXPECT_EQ(ui.Log().front(), "No found the device!");
    EXPECT_TRUE(WaitUntil([&] { return s.Connected.load() == 0; }));
    EXPECT_FALSE(ui.MainButtons());
    EXPECT_FALSE(comm.IsOpen());

    // The next pass searches again and says so. A probe answer may miss its
    // 80 ms on a busy machine, so the pass is triggered again, as the timer
    // would, until the device is back (at most five passes).
    comm.SetUnplugged("SIM", false);
    ASSERT_TRUE(TriggerUntilLogged(search, ui, "Breathalyser successfully connected."));
    EXPECT_TRUE(ui.WaitForLog("Searching the Zet&Kovan device ......"));
    search.Stop();
    EXPECT_EQ(s.Connected.load(), 1);
}

TEST_F(DeviceGone, TheSearchProbesAgainAsSoonAsTheLinkDropsWithoutWaitingForTheTimer) {
    Connect();
    search.Start();  // no trigger at all: the timer never ticks

    comm.SetUnplugged("SIM", true);
    ASSERT_TRUE(ui.WaitForLog("No found the device!"));
    // The pass after the drop has run: it searched, and the port was probed.
    ASSERT_TRUE(ui.WaitForLog("Searching the Zet&Kovan device ......"));
    search.Stop();
    EXPECT_EQ(s.Connected.load(), 0);
}

TEST_F(DeviceGone, MidDownloadTheRecordsThatArrivedAreShownAsIncompleteAndTheLogSaysHowMany) {
    Connect();
    search.Start();
    unplugAfterRecord = 2;

    StartDownload(s);

    ASSERT_TRUE(ui.WaitForLog("Download cut off: 2 of 3 records received."));
    const auto log = ui.Log();
    const auto lost = std::find(log.begin(), log.end(), "No found the device!");
    ASSERT_NE(lost, log.end());
    EXPECT_EQ(*(lost + 1), "Download cut off: 2 of 3 records received.");
    search.Stop();
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(s.Connected.load(), 0);
    EXPECT_FALSE(ui.MainButtons());
    // The two records that arrived are in the results window, marked as two of
    // three, and its buttons are back.
    ASSERT_EQ(ui.GridCount(), 1);
    const ResultsGrid grid = ui.Grid();
    EXPECT_EQ(grid.RowCount(), 3);  // titles and two records
    EXPECT_EQ(grid.CutOffReceived, 2);
    EXPECT_EQ(grid.CutOffTotal, 3);
    const auto records = GenerateRecords(3, 3);
    EXPECT_EQ(grid.Cell(1, 1), std::to_string(records[0].Counter));
    EXPECT_EQ(grid.Cell(1, 2), std::to_string(records[1].Counter));
    const auto results = ui.Of("results-buttons");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), "on");
    EXPECT_EQ(ui.Of("results-show").size(), 1u);
    // The status line says the device was lost, and how far the download came.
    const LinkStatus status = search.Status();
    EXPECT_EQ(status.State, LinkState::Searching);
    EXPECT_EQ(status.LostPort, "SIM");
    EXPECT_EQ(status.LostReceived, 2);
    EXPECT_EQ(status.LostTotal, 3);
    // (The pass that follows the drop at once may add the ports it searches.)
    const std::string lostText =
        "Lost the breathalyser on SIM: download cut off, 2 of 3 records received.";
    EXPECT_EQ(LinkStatusText(s.Texts, status).substr(0, lostText.size()), lostText);
}

TEST_F(DeviceGone, AReportWhileSearchingDoesNotDropTheNextConnection) {
    // Reported in the middle of a searching pass, as for a port that was being
    // probed and has been closed since.
    ports.whileListing = [this] { search.DeviceGone(); };
    ASSERT_TRUE(PassUntilConnected(search, s));
    ports.whileListing = nullptr;
    EXPECT_FALSE(search.DropLostDevice());
    search.SearchMainTask();
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_TRUE(ui.MainButtons());
}

// Waits, with a deadline, until the information request the program sends by
// itself on connecting has been answered.
bool InfoAnswered(SharedState& s) {
    for (int i = 0; i < 5000; ++i) {
        if (s.OperationState.load() == 0) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST_F(DeviceGone, AfterAReconnectTheStatusLineNamesTheModelTheDeviceReportedAgain) {
    search.SetAskInfoOnConnect(true);
    for (int link = 1; link <= 2; ++link) {
        ASSERT_TRUE(PassUntilConnected(search, s)) << "link " << link;
        // Answered between two passes, as a quick device does.
        ASSERT_TRUE(InfoAnswered(s)) << "link " << link;
        search.SearchMainTask();
        EXPECT_EQ(search.Status().State, LinkState::Connected) << "link " << link;
        EXPECT_EQ(search.Status().Model, "KOVAN") << "link " << link;

        comm.SetUnplugged("SIM", true);
        search.DeviceGone();
        ASSERT_TRUE(search.DropLostDevice());
        comm.SetUnplugged("SIM", false);
    }
}

TEST_F(DeviceGone, AModelThatNoDeviceOfThisLinkReportedIsNotShown) {
    Connect();
    // Kept from an earlier link, or set by a results file opened meanwhile.
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.Model = "ZET";
    }
    search.SearchMainTask();
    EXPECT_EQ(search.Status().State, LinkState::Connected);
    EXPECT_EQ(search.Status().Model, "");
}

TEST_F(DeviceGone, DroppingTheLinkStartsTheReceiveRingAgain) {
    Connect();
    ASSERT_TRUE(comm.InjectFromDevice(device->MakeReport(0x80)));
    ASSERT_TRUE(comm.WaitUntilIdle(5s));
    ASSERT_GT(s.RxWritePos.load(), 0);

    search.DropTheLink();

    EXPECT_EQ(s.RxWritePos.load(), 0);
    EXPECT_EQ(s.Connected.load(), 0);
}

// The search waits 80 ms for an answer to its probe. The quick answers leave a
// wide margin below the limit, so a busy machine (or Wine) that serves the
// reply late still sees it in time. The slow one comes well after the limit:
// an answer already in hand when the search looks is taken, and a search thread
// woken late on a busy machine would find one that came at 100 ms.
struct ProbeLimitCase {
    int replyDelayMs;
    bool found;
};

class ProbeLimit : public DeviceGone, public ::testing::WithParamInterface<ProbeLimitCase> {};

TEST_P(ProbeLimit, ADeviceIsFoundOnlyWhenItAnswersWithinTheLimit) {
    comm.SetReplyDelay(std::chrono::milliseconds(GetParam().replyDelayMs));
    // A quick answer can still miss the limit on a busy machine; the timer's
    // next pass then finds the device. A slow one is never taken.
    if (GetParam().found)
        PassUntilConnected(search, s);
    else
        search.SearchMainTask();
    EXPECT_EQ(s.Connected.load(), GetParam().found ? 1 : 0);
    EXPECT_EQ(comm.IsOpen(), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(ReplyDelays, ProbeLimit,
                         ::testing::Values(ProbeLimitCase{0, true}, ProbeLimitCase{30, true},
                                           ProbeLimitCase{300, false}),
                         [](const auto& info) {
                             return "AnswerAfter" + std::to_string(info.param.replyDelayMs) + "ms";
                         });

}  // namespace
