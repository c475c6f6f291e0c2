// The status line: what the search publishes while it searches, connects and
// loses a device, and the words each port-open cause is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SearchPasses.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "core/TextTable.h"
#include "link/ReceiveRing.h"
#include "search/LinkStatusText.h"
#include "search/SearchThreads.h"
#include "support/FakeComm.h"
#include "support/FixedClock.h"
#include "support/ListedPorts.h"
#include "support/RecordingUi.h"

namespace {

using Bytes = FakeComm::Bytes;

// The probe a search pass writes to each opened port; the fake ports below answer only when they
// receive exactly these bytes, and stay silent for anything else.
const Bytes kNormalProbe = {0xAA, 0xFE, 0x00, 0x03, 0x82, 0x11, 0x96};
// The reply the fake device gives to the probe; the search takes it as a breathalyser, which is
// what lets a pass connect in the fixture tests further down.
const Bytes kClockAnswer = {0xAA, 0xFE, 0x00, 0x09, 0x82, 0x10, 0x20,
                            0x30, 0x07, 0xEA, 0x0C, 0x0B, 0xF3};

// Builds a cause on one fixed port so each case states only what differs; the defaults of no
// group, not listed, no holder and no detail are how the in-use, missing and opened cases read.
PortOpenCause Cause(PortFault fault, std::string group = "", bool listed = false,
                    std::string holder = "", std::string detail = "") {
    PortOpenCause c;
    // Every case uses this port, so every expected sentence begins with it followed by a colon.
    c.Port = "/dev/ttyACM0";
    c.Fault = fault;
    c.Group = std::move(group);
    c.ListedInGroup = listed;
    c.Holder = std::move(holder);
    c.Detail = std::move(detail);
    return c;
}

// One row of the table test: the name streamed on failure, the cause to render and the sentence it
// must give.
struct CauseCase {
    const char* name;
    PortOpenCause cause;
    std::string text;
};

// The cases show how the fields change the advice: a group gives the usermod line with that group,
// a listed membership turns it into logging in again, no group asks for access, a holder adds its
// name and a stop command, Other adds Detail in brackets, and PortFault::None gives an empty
// string.
TEST(PortOpenCauseText, EachCauseSaysWhatToDo) {
    // A TextTable with nothing loaded, so the wording compared is the one PortOpenCauseText has
    // without a text file.
    const TextTable none;
    const std::vector<CauseCase> cases = {
        {"not in the group", Cause(PortFault::NoPermission, "dialout"),
         "/dev/ttyACM0: permission denied. Add your user to the group dialout (sudo usermod -aG "
         "dialout $USER), then log out and in again."},
        {"other distributions' group", Cause(PortFault::NoPermission, "uucp"),
         "/dev/ttyACM0: permission denied. Add your user to the group uucp (sudo usermod -aG "
         "uucp $USER), then log out and in again."},
        {"listed, login older", Cause(PortFault::NoPermission, "dialout", true),
         "/dev/ttyACM0: permission denied. Your user is in the group dialout, but this login is "
         "older: log out and in again."},
        {"no group to join", Cause(PortFault::NoPermission),
         "/dev/ttyACM0: permission denied. Ask for read and write access to the serial port."},
        {"in use", Cause(PortFault::InUse),
         "/dev/ttyACM0: in use by another program. Close it and the search goes on by itself."},
        {"in use, ModemManager runs", Cause(PortFault::InUse, "", false, "ModemManager"),
         "/dev/ttyACM0: in use, probably by ModemManager, which takes new USB serial ports for a "
         "while. Wait, or stop it (sudo systemctl stop ModemManager)."},
        {"missing", Cause(PortFault::Missing), "/dev/ttyACM0: not found (unplugged?)."},
        {"other", Cause(PortFault::Other, "", false, "", "Input/output error"),
         "/dev/ttyACM0: cannot be opened (Input/output error)."},
        {"opened", Cause(PortFault::None), ""},
    };
    // The streamed name tells which row failed, since every row goes through this one EXPECT.
    for (const auto& c : cases) EXPECT_EQ(PortOpenCauseText(none, c.cause), c.text) << c.name;
}

// The errno of a failed open is sorted into the faults above: ENOENT and ENXIO both count as
// missing, EACCES and EPERM both as no permission, EBUSY as in use, 0 as no fault, and EIO, which
// is in none of those groups, as Other.
TEST(PortOpenCauseText, ErrnoOfOpenIsSortedIntoItsFault) {
    EXPECT_EQ(PortFaultOfErrno(0), PortFault::None);
    EXPECT_EQ(PortFaultOfErrno(ENOENT), PortFault::Missing);
    EXPECT_EQ(PortFaultOfErrno(ENXIO), PortFault::Missing);
    EXPECT_EQ(PortFaultOfErrno(EACCES), PortFault::NoPermission);
    EXPECT_EQ(PortFaultOfErrno(EPERM), PortFault::NoPermission);
    EXPECT_EQ(PortFaultOfErrno(EBUSY), PortFault::InUse);
    EXPECT_EQ(PortFaultOfErrno(EIO), PortFault::Other);
}

// One status is walked through its states; a default LinkStatus reads as starting, and each
// assignment below changes only the field that the next expected sentence depends on.
TEST(LinkStatusText, EachStateReadsAsASentence) {
    const TextTable none;
    LinkStatus s;
    EXPECT_EQ(LinkStatusText(none, s), "Starting…");
    s.State = LinkState::Searching;
    s.Ports = {"/dev/ttyACM0", "/dev/ttyUSB0"};
    // Passes is shown as seconds: one pass runs per second of searching, so three passes read as 3
    // s.
    s.Passes = 3;
    EXPECT_EQ(LinkStatusText(none, s),
              "Searching for the breathalyser on /dev/ttyACM0, /dev/ttyUSB0… (3 s)");
    // An empty port list does not print an empty list; the sentence changes to say no serial port
    // was found, and the seconds stay.
    s.Ports.clear();
    EXPECT_EQ(LinkStatusText(none, s),
              "Searching for the breathalyser: no serial port found (3 s)");

    LinkStatus c;
    c.State = LinkState::Connected;
    c.Port = "/dev/ttyACM0";
    EXPECT_EQ(LinkStatusText(none, c), "Connected on /dev/ttyACM0");
    // With a model known, the model is named before the port; without one the line keeps the short
    // form above.
    c.Model = "KOVAN";
    EXPECT_EQ(LinkStatusText(none, c), "Connected: KOVAN on /dev/ttyACM0");
    c.State = LinkState::Busy;
    // Operation 2 reads as a record download, with Received of Total; the 0xFF further down has no
    // wording of its own and reads as the general busy line.
    c.Operation = 2;
    c.Received = 12;
    c.Total = 50;
    EXPECT_EQ(LinkStatusText(none, c), "Downloading records from /dev/ttyACM0: 12 of 50");
    c.Operation = 0xFF;
    EXPECT_EQ(LinkStatusText(none, c), "Busy: talking to the breathalyser on /dev/ttyACM0");
}

// A lost device stays in the searching status through LostPort: alone it is one sentence, and with
// a cut-off download and ports to search, the loss, the record counts and the searching sentence
// are joined in that order.
TEST(LinkStatusText, ALossStaysInViewWhileTheSearchGoesOn) {
    const TextTable none;
    LinkStatus s;
    s.State = LinkState::Searching;
    s.LostPort = "COM3";
    EXPECT_EQ(LinkStatusText(none, s), "Lost the breathalyser on COM3.");
    // LostReceived and LostTotal add the cut-off count; the watchdog test of the search leaves
    // LostReceived at -1 when no records had been asked for, and then no count is shown.
    s.LostReceived = 7;
    s.LostTotal = 40;
    s.Ports = {"COM3"};
    s.Passes = 2;
    EXPECT_EQ(LinkStatusText(none, s),
              "Lost the breathalyser on COM3: download cut off, 7 of 40 records received. "
              "Searching for the breathalyser on COM3… (2 s)");
}

// UpdateInterrupted takes the place of the loss sentence: with LostPort set the port is named in
// it, with LostPort cleared it reads without a port, and the searching sentence follows once ports
// are listed.
TEST(LinkStatusText, AnInterruptedUpdateTakesThePlaceOfTheLossWhileTheSearchGoesOn) {
    const TextTable none;
    LinkStatus s;
    s.State = LinkState::Searching;
    s.UpdateInterrupted = true;
    s.LostPort = "COM3";
    EXPECT_EQ(LinkStatusText(none, s),
              "The firmware update on COM3 was interrupted: the breathalyser's firmware is "
              "incomplete. Reconnect it to finish the update.");
    s.LostPort.clear();
    s.Ports = {"COM3"};
    s.Passes = 2;
    EXPECT_EQ(LinkStatusText(none, s),
              "The firmware update was interrupted: the breathalyser's firmware is incomplete. "
              "Reconnect it to finish the update. Searching for the breathalyser on COM3… (2 s)");
}

// Runs the real search against fakes, one pass per SearchMainTask call with no timer; members are
// built in declaration order, so ui and comm exist before SharedState, and s, ports and clock
// exist before SearchThreads is given them.
struct StatusFixture : ::testing::Test {
    RecordingUi ui;
    FakeComm comm;
    SharedState s{ui, comm};
    ListedPorts ports;
    FixedClock clock{2026, 12, 9, 18, 55, 2};
    // The fixed clock gives every pass the same time, so nothing in these tests depends on the
    // wall clock.
    SearchThreads search{s, ports, clock};

    void SetUp() override {
        // Routes bytes the fake port delivers into the shared receive path as the serial component
        // would; without this no probe answer reaches the search and no pass could ever connect.
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
    }
};

// Before kCausesAfterPasses passes the status names only the ports; the pass that reaches that
// count attaches one cause per listed port, in listed order, and the line then begins with "No
// breathalyser found yet."
TEST_F(StatusFixture, CausesAreNamedOnlyAfterSomeSecondsOfSearching) {
    ports.names = {"/dev/ttyACM0", "/dev/ttyACM1"};
    // ttyACM0 fails with a permission cause; ttyACM1 is listed but never added to the fake, which
    // the search records as Missing.
    comm.FailOpen("/dev/ttyACM0", Cause(PortFault::NoPermission, "dialout"));
    // /dev/ttyACM1 is not there at all.

    for (int pass = 1; pass < kCausesAfterPasses; ++pass) {
        search.SearchMainTask();
        EXPECT_EQ(LinkStatusText(s.Texts, search.Status()),
                  "Searching for the breathalyser on /dev/ttyACM0, /dev/ttyACM1… (" +
                      std::to_string(pass) + " s)");
    }
    // This is pass number kCausesAfterPasses, the first whose status carries causes.
    search.SearchMainTask();
    const LinkStatus status = search.Status();
    ASSERT_EQ(status.Causes.size(), 2u);
    EXPECT_EQ(status.Causes[0].Fault, PortFault::NoPermission);
    EXPECT_EQ(status.Causes[1].Fault, PortFault::Missing);
    EXPECT_EQ(LinkStatusText(s.Texts, status),
              "No breathalyser found yet. /dev/ttyACM0: permission denied. Add your user to the "
              "group dialout (sudo usermod -aG dialout $USER), then log out and in again. "
              "/dev/ttyACM1: not found (unplugged?).");
    // Published to the status line, not only kept.
    EXPECT_EQ(ui.Statuses().back(), status);
    // The search itself is as it was: the searching line once, the bar stepping.
    EXPECT_EQ(ui.Log(), std::vector<std::string>{"Searching the Zet&Kovan device ......"});
    // The bar steps by 10 at each pass, so five values here mean kCausesAfterPasses passes ran in
    // all, and the causes did not add log lines or stop the bar.
    EXPECT_EQ(ui.Progress(), (std::vector<int>{10, 20, 30, 40, 50}));
}

// A connect replaces the searching status with the answering port, drops the causes gathered on
// the way, here COM4's, and without a model gives the short connected line.
TEST_F(StatusFixture, AConnectedDeviceShowsItsPortAndClearsTheCauses) {
    ports.names = {"COM4", "COM7"};
    // COM4 fails to open as held by ModemManager and is passed over; COM7 answers the probe with
    // the clock reply.
    comm.FailOpen("COM4", Cause(PortFault::InUse, "", false, "ModemManager"));
    comm.AddPort("COM7", [](const Bytes& w) { return w == kNormalProbe ? kClockAnswer : Bytes{}; });

    // Up to five passes, since a probe answer that comes after a pass stops waiting only connects
    // at the next one.
    ASSERT_TRUE(PassUntilConnected(search, s));

    const LinkStatus status = search.Status();
    EXPECT_EQ(status.State, LinkState::Connected);
    EXPECT_EQ(status.Port, "COM7");
    EXPECT_TRUE(status.Causes.empty());
    EXPECT_EQ(LinkStatusText(s.Texts, status), "Connected on COM7");

    // An open download shows as busy at the next pass, with its count.
    {
        // DeviceInfo is guarded by InfoLock, so the record total is written under it like any
        // other access.
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.TotalNumRec = 30;
    }
    // Stores alone do not change the status; the next SearchMainTask reads OperationState,
    // ProgressCount and TotalNumRec and builds the download line from them.
    s.OperationState.store(2);
    s.ProgressCount.store(11);
    search.SearchMainTask();
    EXPECT_EQ(LinkStatusText(s.Texts, search.Status()), "Downloading records from COM7: 11 of 30");
    // Ends the operation and releases the dispatcher the connect started, before the fixture's
    // members are destroyed.
    s.OperationState.store(0);
    search.ReleaseDispatcher();
}

// A download that stops making progress is dropped by the watchdog; with records requested,
// ProgressCount and TotalNumRec become the counts in both the log and the loss sentence.
TEST_F(StatusFixture, TheWatchdogsDropIsShownAsALossWithTheRecordsReceived) {
    ports.names = {"COM7"};
    comm.AddPort("COM7", [](const Bytes& w) { return w == kNormalProbe ? kClockAnswer : Bytes{}; });
    ASSERT_TRUE(PassUntilConnected(search, s));
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.TotalNumRec = 9;
    }
    // A download four records into the nine it asked for.
    s.OperationState.store(2);
    // With RecordsRequested true the count is this download's own; the same drop with it false
    // logs no cut-off line and keeps no count.
    s.RecordsRequested.store(true);
    s.ProgressCount.store(4);
    // Eleven passes: the watchdog lets ten pass without progress and drops the link on the
    // eleventh.
    for (int pass = 0; pass < 11; ++pass) search.SearchMainTask();

    ASSERT_EQ(s.Connected.load(), 0);
    const auto log = ui.Log();
    ASSERT_GE(log.size(), 2u);
    // The drop logs its not-found line first and the cut-off count right after it.
    EXPECT_EQ(log[log.size() - 2], "No found the device!");
    EXPECT_EQ(log.back(), "Download cut off: 4 of 9 records received.");
    EXPECT_EQ(LinkStatusText(s.Texts, search.Status()),
              "Lost the breathalyser on COM7: download cut off, 4 of 9 records received.");
}

}  // namespace
