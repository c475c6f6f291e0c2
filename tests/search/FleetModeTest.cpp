// Fleet mode: every breathalyser the search connects is downloaded without a
// click; the user is told to unplug it only once the archive has its records,
// in red with a sound of its own when the archive cannot take them; a device
// whose records are all archived already is not read again, and one whose
// records the download does not fetch is said so.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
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

// --- the decision ---------------------------------------------------------------

TEST(FleetDecision, AKovanIsDownloadedWhileTheSwitchIsOnAndOtherModelsAreNot) {
    // Each row pairs the switch state and a device (model, serial, port) with the decision Decide
    // must return; the row's name is streamed with a mismatch so the row can be told apart.
    struct Case {
        const char* name;
        bool switchedOn;
        FleetDevice device;
        FleetDecision expected;
    };
    // The serial plays no part in the rows' outcomes: a KOVAN without one is still downloaded. Any
    // other model, including a code that names no model, gives NoRecords, and a KOVAN with the
    // switch off gives SwitchedOff.
    const std::vector<Case> cases = {
        {"a KOVAN", true, {"KOVAN", "KV26000001", "SIM"}, FleetDecision::Download},
        {"a KOVAN without a serial number", true, {"KOVAN", "", "SIM"}, FleetDecision::Download},
        {"switched off", false, {"KOVAN", "KV26000001", "SIM"}, FleetDecision::SwitchedOff},
        {"a MIRAX", true, {"MIRAX", "MX26000001", "SIM"}, FleetDecision::NoRecords},
        {"a ZET", true, {"ZET", "ZT26000001", "SIM"}, FleetDecision::NoRecords},
        {"a model code of no model", true, {"Q7399", "XX1", "SIM"}, FleetDecision::NoRecords},
    };
    // Decide is called through a const object that has kept nothing, so these decisions rest on
    // the arguments alone.
    const FleetDownloads fleet;
    for (const auto& c : cases)
        EXPECT_EQ(fleet.Decide(c.switchedOn, c.device), c.expected) << c.name;
}

// Builds a record-memory snapshot with only the fields HoldsEverything is checked on; adrLast and
// deleted have defaults so most rows below differ from the kept snapshot in a single field.
TAlcoholInformation Memory(const std::string& serial, int total, int indexLast, int adrLast = 8704,
                           int deleted = 0) {
    TAlcoholInformation info;
    info.Model = "KOVAN";
    info.ModelSN = serial;
    info.TotalNumRec = total;
    info.IndexLastRec = indexLast;
    info.AdrLastRec = adrLast;
    info.NumDeleteRec = deleted;
    return info;
}

// One snapshot is kept first, then each row asks about the device as it stands now; only the row
// with the same serial (blanks trimmed) and the same total, last index, last address and deleted
// count holds.
TEST(FleetDecision, OnlyADeviceWhoseRecordMemoryWasArchivedAsItStandsIsNotReadAgain) {
    struct Case {
        const char* name;
        TAlcoholInformation now;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"the same serial and record memory", Memory("KV1", 20, 20), true},
        {"the same serial padded with blanks", Memory("  KV1 ", 20, 20), true},
        {"a record more", Memory("KV1", 21, 21), false},
        {"the same count, another last record", Memory("KV1", 20, 3), false},
        {"the same count, the memory moved on", Memory("KV1", 20, 20, 9216), false},
        {"records deleted since", Memory("KV1", 20, 20, 8704, 4), false},
        {"another serial with the same memory", Memory("KV2", 20, 20), false},
        {"no serial number", Memory("", 20, 20), false},
    };
    FleetDownloads fleet;
    fleet.Kept(Memory("KV1", 20, 20));
    // Kept with an empty or all-blank serial must leave no entry, so the "no serial number" row,
    // whose memory matches these calls exactly, still reads false.
    fleet.Kept(Memory("", 20, 20));  // a device without a serial is never remembered
    fleet.Kept(Memory("   ", 20, 20));
    for (const auto& c : cases) EXPECT_EQ(fleet.HoldsEverything(c.now), c.holds) << c.name;

    // The latest archived download counts.
    fleet.Kept(Memory("KV1", 21, 21));
    // A second Kept for KV1 replaces the first: the 21-record memory now holds and the 20-record
    // one that held above no longer does.
    EXPECT_TRUE(fleet.HoldsEverything(Memory("KV1", 21, 21)));
    EXPECT_FALSE(fleet.HoldsEverything(Memory("KV1", 20, 20)));
}

// The serial is trimmed of blanks and of a trailing NUL (the string is built with length 6 so the
// NUL stays in it); an all-blank serial leaves the model alone, with no trailing space.
TEST(FleetDecision, TheDeviceIsNamedByModelAndSerialNumber) {
    EXPECT_EQ(FleetDeviceName({"KOVAN", "KV26000001", "SIM"}), "KOVAN KV26000001");
    EXPECT_EQ(FleetDeviceName({"KOVAN", std::string(" KV7 \0", 6), "SIM"}), "KOVAN KV7");
    EXPECT_EQ(FleetDeviceName({"KOVAN", "          ", "SIM"}), "KOVAN");
}

// --- the search in fleet mode ---------------------------------------------------

struct SimPorts : PortLister {
    // The ports the next listing returns; Plug sets it to one port and Unplug empties it.
    std::vector<std::string> names;
    std::vector<std::string> GetComPortList() override { return names; }
};

// The search runs in fleet mode against an archive faked by a download listener; each test plugs
// and unplugs simulated devices and runs the passes itself instead of a timer.
struct FleetSearch : ::testing::Test {
    RecordingUi ui;
    SimComm comm;
    SharedState s{ui, comm};
    SimPorts ports;
    FixedClock clock{2026, 12, 13, 19, 0, 0};
    SearchThreads search{s, ports, clock};

    // The front end's archive, as fleet mode sees it: every finished download
    // is reported kept, unless the test holds the answers back.
    std::mutex keptLock;
    // Numbers of finished downloads in order, guarded by keptLock because both the listener and
    // LastFinished touch it.
    std::vector<uint64_t> finished;
    // When false the listener only records the download and the test sends the archive's answer
    // itself through Keeping.Report.
    bool answerAtOnce = true;
    // Registered in the member initializer, after s exists, so it is in place before SetUp; the id
    // it returns is what the destructor passes to Remove.
    int keeper = s.Downloads.Add([this](const DownloadPtr& download) {
        std::lock_guard lock(keptLock);
        finished.push_back(download->Number);
        if (answerAtOnce) s.Keeping.Report(download->Number, {true, {}});
    });

    // The search is stopped first, so the listener is removed only once no pass can still be
    // running.
    ~FleetSearch() override {
        search.Stop();
        s.Downloads.Remove(keeper);
    }
    // Returns 0 while nothing has finished, which the waits below treat as "no download yet".
    uint64_t LastFinished() {
        std::lock_guard lock(keptLock);
        return finished.empty() ? 0 : finished.back();
    }

    // SetExpected(true) makes a download count as done only once the archive reports it kept; the
    // test with SetExpected(false) shows the other case.
    void SetUp() override {
        s.Keeping.SetExpected(true);
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
        search.SetAskInfoOnConnect(true);
        search.SetFleetDownloads(true);
        // Left off on purpose: fleet mode must request the information by itself.
        s.AskInfoOnConnect = false;  // fleet mode asks for the information whatever this says
        s.FleetMode = true;
    }

    // Each device starts unplugged, so several can be added up front and stay unseen until Plug; a
    // model code such as Q7303 is named KOVAN in the log lines the tests expect.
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
        // Each round runs one pass and then waits up to 100 ms for done, so a pass that just
        // missed is followed by another, as the timer would run it, until the 10 s deadline.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            search.SearchMainTask();
            if (WaitUntil(done, 100ms)) return true;
        }
        return false;
    }

    // Listing only this port makes the next pass probe it alone.
    void Plug(const std::string& port) {
        comm.SetUnplugged(port, false);
        ports.names = {port};
    }

    // DeviceGone reports the loss and the pass that follows drops the link; the assert fails the
    // test if the link is still up.
    void Unplug(const std::string& port) {
        comm.SetUnplugged(port, true);
        ports.names.clear();
        search.DeviceGone();
        search.SearchMainTask();
        ASSERT_EQ(s.Connected.load(), 0);
    }

    // Counts exact log lines, so "said once" checks can tell a repeated line from a single one.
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
    // One beep for the connect and one for the download ending archived.
    EXPECT_EQ(ui.Of("beep").size(), 2u);  // the connect and the end of the download
    // An extra pass lets the status line take up the fleet note before its text is compared.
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

    // The first device again, its records all archived: connected, its
    // records not read again (only the information and the record memory).
    Plug("SIM1");
    // SIM1's serial and record memory are the ones the archive reported kept, so HoldsEverything
    // holds: only the information and record memory are asked and no grid is added.
    const std::string again =
        "KOVAN KV26000001 on SIM1: the archive already holds all its 4 records; not read again. "
        "You may unplug it.";
    ASSERT_TRUE(PassUntil([&] { return LogCount(again) == 1; }));
    // Further passes must neither repeat the line nor start a download.
    for (int pass = 0; pass < 3; ++pass) search.SearchMainTask();
    EXPECT_EQ(LogCount(again), 1);  // said once
    EXPECT_EQ(ui.GridCount(), 2);
    EXPECT_EQ(LogCount(done1), 1);
    EXPECT_EQ(s.Connected.load(), 1);
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(LinkStatusText(s.Texts, search.Status()), again);
}

// Same serial but another record set (9 records, set 2): the record memory differs from the kept
// one, so the second device is read in full.
TEST_F(FleetSearch, ASecondDeviceWithTheSameSerialButOtherRecordsIsDownloaded) {
    AddDevice("SIM1", "Q7303", "KV26000001", 4, 1);
    AddDevice("SIM2", "Q7303", "KV26000001", 9, 2);
    Plug("SIM1");
    ASSERT_TRUE(PassUntil([&] {
        return LogCount(
                   "KOVAN KV26000001 on SIM1: 4 records downloaded. Done, you may unplug it.") == 1;
    }));
    Unplug("SIM1");
    Plug("SIM2");
    ASSERT_TRUE(PassUntil([&] {
        return LogCount(
                   "KOVAN KV26000001 on SIM2: 9 records downloaded. Done, you may unplug it.") == 1;
    }));
    EXPECT_EQ(ui.GridCount(), 2);
    EXPECT_EQ(ui.Grid().RowCount(), 10);
}

TEST_F(FleetSearch, ADeviceWithoutASerialNumberIsDownloadedEachTime) {
    // An all-blank serial is never remembered by Kept, so the device is downloaded on each plug
    // and named by its model alone.
    AddDevice("SIM1", "Q7303", "          ", 3, 1);
    const std::string done = "KOVAN on SIM1: 3 records downloaded. Done, you may unplug it.";
    for (int round = 1; round <= 2; ++round) {
        Plug("SIM1");
        // round doubles as the number of done lines expected so far.
        ASSERT_TRUE(PassUntil([&] { return LogCount(done) == round; })) << round;
        Unplug("SIM1");
    }
    EXPECT_EQ(ui.GridCount(), 2);
}

TEST_F(FleetSearch, ADownloadNotArchivedTurnsTheStatusRedWithASoundOfItsOwnUntilTheArchiveHasIt) {
    answerAtOnce = false;
    AddDevice("SIM1", "Q7303", "KV26000001", 5, 1);
    Plug("SIM1");
    // Downloaded, but the archive has not answered: not done yet.
    ASSERT_TRUE(PassUntil([&] { return LastFinished() != 0 && s.OperationState.load() == 0; }));
    for (int pass = 0; pass < 2; ++pass) search.SearchMainTask();
    EXPECT_EQ(search.Status().Fleet, FleetNote::Archiving);
    EXPECT_EQ(LinkStatusText(s.Texts, search.Status()),
              "KOVAN KV26000001 on SIM1: 5 records downloaded, archiving them…");
    EXPECT_TRUE(ui.Of("failure sound").empty());

    // A failed report with a reason turns the note to NotArchived; the text carries the reason and
    // no "Done".
    s.Keeping.Report(LastFinished(), {false,
                                      "The archive /a/archive.sqlite is in use by another "
                                      "program (database is locked)."});
    search.SearchMainTask();
    const LinkStatus red = search.Status();
    EXPECT_EQ(red.Fleet, FleetNote::NotArchived);
    const std::string text = LinkStatusText(s.Texts, red);
    EXPECT_NE(text.find("5 records downloaded but NOT archived."), std::string::npos) << text;
    EXPECT_NE(text.find("in use by another program"), std::string::npos) << text;
    EXPECT_EQ(text.find("Done"), std::string::npos) << text;
    EXPECT_EQ(ui.Of("failure sound").size(), 1u);
    // Beeps are counted here so the later success adds exactly one, while the failure sound stays
    // at one over the passes between.
    const int beeps = static_cast<int>(ui.Of("beep").size());
    for (int pass = 0; pass < 3; ++pass) search.SearchMainTask();
    EXPECT_EQ(ui.Of("failure sound").size(), 1u);  // once

    // The archive takes it later: done, with the usual beep.
    s.Keeping.Report(LastFinished(), {true, {}});
    search.SearchMainTask();
    EXPECT_EQ(LinkStatusText(s.Texts, search.Status()),
              "KOVAN KV26000001 on SIM1: 5 records downloaded. Done, you may unplug it.");
    EXPECT_EQ(static_cast<int>(ui.Of("beep").size()), beeps + 1);
}

TEST_F(FleetSearch, WithoutAnArchiveADownloadIsDoneOnceItEndsWhole) {
    // With no archive expected, the end of a whole download is enough for the done line even
    // though the listener never answers.
    s.Keeping.SetExpected(false);
    answerAtOnce = false;
    AddDevice("SIM1", "Q7303", "KV26000001", 2, 1);
    Plug("SIM1");
    ASSERT_TRUE(PassUntil([&] {
        return LogCount(
                   "KOVAN KV26000001 on SIM1: 2 records downloaded. Done, you may unplug it.") == 1;
    }));
}

TEST_F(FleetSearch, AModelWhoseRecordsAreNotFetchedIsNotDownloadedAndTheLogSaysWhyOnce) {
    // Q7301 is named MIRAX, a model fleet mode does not download, so no grid appears and the
    // reason is logged once over later passes.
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
        // With fleet mode off the information is still asked, since AskInfoOnConnect is on, but
        // the connected KOVAN is not downloaded.
        return s.Connected.load() == 1 && s.DeviceInfoReports.load() > 0 &&
               s.OperationState.load() == 0;
    }));
    for (int pass = 0; pass < 3; ++pass) search.SearchMainTask();
    EXPECT_EQ(ui.GridCount(), 0);
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(LinkStatusText(s.Texts, search.Status()), "Connected: KOVAN on SIM1");

    // Switched on while the device is connected: it is downloaded at the next pass.
    s.FleetMode = true;
    // Fleet mode has just been switched on while the device stays connected; the next passes
    // download it without a replug.
    ASSERT_TRUE(PassUntil([&] { return ui.GridCount() == 1 && s.OperationState.load() == 0; }));
}

}  // namespace
