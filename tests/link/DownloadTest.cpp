// The record download from the button to the results window, driven by
// hand-written device frames.

#include <algorithm>
#include <memory>

#include "LinkTestSupport.h"
#include "link/Download.h"

namespace {

// The separator each operation's log lines open with.
const std::string kRule = "--------------------------------------------";
const std::string kOnlyKovan =
    "This function only support the \"KOVAN\" model, please check this is the \"KOVAN\" model as "
    "your breathalyser.";

// Device information of a KOVAN (Q7303) or a ZET (Q7302 with version 1.x).
std::vector<uint8_t> InfoPayload(const std::string& code, const std::string& version) {
    // The same layout as DeviceInfoPayload, with its tail fields in one block: calibration date,
    // cycle, language 0, unit 3 and the three LED values.
    return Cat({Text8(code), Text8("A123456789"), Text8("S000000042"), Text8(version),
                Text8("1003"), Bytes("07 E0 03 09 00 B6 00 03 00 C8 01 90 03 20")});
}

// One stored test: counter, mode, reading, time, date, second reading,
// temperature, slope (16 bytes), then the tester's text.
std::vector<uint8_t> RecordPayload(uint8_t counter, const std::string& text) {
    // The counter takes two bytes, high byte always 0; a cast counter above 255 wraps, and the
    // tests using such counters check only the numbers of records.
    return Cat({{0x00, counter}, Bytes("05 00 12 0A 1E 00 07 E8 05 11 00 00 2D 64"), Text8(text)});
}

class Download : public LinkTest {
  protected:
    void Memory(int total) {
        // The total record count goes in bytes 2 and 3, high byte first: 500 gives 01 F4.
        FeedFrame(0x83, {0x00, 0x05, static_cast<uint8_t>(total >> 8),
                         static_cast<uint8_t>(total & 0xFF), 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00});
    }
    std::vector<std::string> Kinds() const {
        // The event kinds in the order they occurred, to check a sequence without its texts.
        std::vector<std::string> out;
        for (const auto& e : ui.Events()) out.push_back(e.kind);
        return out;
    }
};

TEST_F(Download, ThreeRecordsFromButtonToResultsWindow) {
    StartDownload(s);
    EXPECT_EQ(Sent(), std::vector<std::string>{"AA FE 00 03 81 11 95"});
    // StartDownload sends the device information request, opens state 2 and logs the separator
    // first.
    EXPECT_EQ(s.OperationState, 2);
    EXPECT_EQ(ui.Log(), std::vector<std::string>{kRule});

    FeedFrame(0x81, InfoPayload("Q7303B0001", "201005"));
    // A KOVAN's information is answered with the record memory request, not with an
    // acknowledgement.
    EXPECT_EQ(Sent().back(), "AA FE 00 03 83 11 97");

    Memory(3);
    // The request ends "00 03", the total that Memory(3) gave; the frame also creates the list the
    // records go into.
    EXPECT_EQ(Sent().back(), "AA FE 00 07 84 11 00 01 00 03 A0");
    ASSERT_TRUE(s.RecordLines);

    // A nonzero tick count shows that each record packet resets it to 0.
    s.OperationTicks = 6;
    FeedFrame(0x84, RecordPayload(1, "Anna"));
    EXPECT_EQ(s.OperationTicks, 0);
    FeedFrame(0x84, RecordPayload(2, "Ben"));
    FeedFrame(0x84, RecordPayload(3, "Cem"));

    const auto sent = Sent();
    // Index 2 is sent while the memory report is handled, index 3 is the record request, and each
    // record then gets one reply: 22 for all but the last, 66 for the last, which ends the
    // download.
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[3], "AA FE 00 07 84 11 00 01 00 03 A0");
    EXPECT_EQ(sent[4], "AA FE 00 03 84 22 A9");
    EXPECT_EQ(sent[5], "AA FE 00 03 84 22 A9");
    EXPECT_EQ(sent[6], "AA FE 00 03 84 66 ED");
    // Whole percentages of 3: 1*100/3 = 33 and 2*100/3 = 66; the bar starts at 0 and goes back to
    // 0 at the end.
    EXPECT_EQ(ui.Progress(), (std::vector<int>{0, 33, 66, 100, 0}));
    EXPECT_EQ(s.OperationState, 0);
    EXPECT_EQ(s.ProgressCount, 3);

    ASSERT_EQ(s.RecordLines->size(), 3u);
    // Each line is the frame length, command and payload in hex, then the tester's text as plain
    // text; "Anna" has one letter more than "Cem", so its length field is 00 16 against 00 15.
    EXPECT_EQ((*s.RecordLines)[0], "00 16 84 00 01 05 00 12 0A 1E 00 07 E8 05 11 00 00 2D 64 Anna");
    EXPECT_EQ((*s.RecordLines)[2], "00 15 84 00 03 05 00 12 0A 1E 00 07 E8 05 11 00 00 2D 64 Cem");

    // The results come after the last acknowledgement, in this order.
    const auto kinds = Kinds();
    // The last five events: full bar, grid, results window, buttons, and the bar reset.
    const std::vector<std::string> tail(kinds.end() - 5, kinds.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"progress", "grid", "results-show", "results-buttons",
                                              "progress"}));
    EXPECT_EQ(ui.GridCount(), 1);
    EXPECT_EQ(ui.Grid().RowCount(), 4);  // title row and three records
    EXPECT_EQ(ui.Of("results-buttons"), (std::vector<std::string>{"off", "on"}));
}

TEST_F(Download, OtherModelsAreAcknowledgedAndTold) {
    StartDownload(s);
    FeedFrame(0x81, InfoPayload("Q7302A0001", "101005"));
    // The ZET's information is acknowledged (22) instead of being answered with a memory request.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AA FE 00 03 81 11 95", "AA FE 00 03 81 22 A6"}));
    const auto log = ui.Log();
    // Separator, eight information lines (1 to 8), a second separator at 9 and the KOVAN-only
    // notice at 10.
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[1], "Model Name:ZET");
    EXPECT_EQ(log[9], kRule);
    EXPECT_EQ(log[10], kOnlyKovan);
    EXPECT_EQ(s.OperationState, 0);
}

TEST_F(Download, BusyButtonStillClearsTheResultsAndLinkModeButSendsNothing) {
    // While an operation is open, StartDownload still clears the results buttons, the grid and
    // LinkMode, but it sends nothing and leaves the state alone.
    s.OperationState = 0xFF;
    s.LinkMode = 1;
    StartDownload(s);
    EXPECT_TRUE(comm.Writes().empty());
    EXPECT_EQ(s.LinkMode, 0);
    EXPECT_EQ(s.OperationState, 0xFF);
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"results-buttons", "grid-clear", "log"}));
    EXPECT_EQ(ui.Log(), std::vector<std::string>{"System is busy!"});
}

TEST_F(Download, ButtonStartsAFreshCount) {
    // Leftovers of an earlier operation are reset when the button is pressed.
    s.ProgressCount = 9;
    s.OperationTicks = 4;
    StartDownload(s);
    EXPECT_EQ(s.ProgressCount, 0);
    EXPECT_EQ(s.OperationTicks, 0);
}

TEST_F(Download, RefusedRequestLeavesTheDownloadToTheWatchdog) {
    comm.Refuse(true);
    StartDownload(s);
    // A refused write does not close the download; it stays in state 2 until the watchdog ends it.
    EXPECT_EQ(s.OperationState, 2);
    // The separator opens the operation's lines, before the request is sent.
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{kRule, "TX Error!"}));
}

TEST_F(Download, UnsolicitedRecordPacketIsDroppedWithoutReply) {
    s.RecordLines = std::make_shared<std::vector<std::string>>();
    // In state 0 no download is open, so the packet is dropped and the list stays empty.
    FeedFrame(0x84, RecordPayload(1, "Anna"));
    EXPECT_TRUE(comm.Writes().empty());
    EXPECT_EQ(s.OperationState, 0);
    EXPECT_TRUE(s.RecordLines->empty());
}

TEST_F(Download, RecordPacketBeforeAnyRecordRequestIsDropped) {
    s.OperationState = 2;
    // A count is known but no record request made a list, so the packet is dropped and the
    // download closed.
    s.DeviceInfo.TotalNumRec = 3;
    FeedFrame(0x84, RecordPayload(1, "Anna"));
    EXPECT_TRUE(comm.Writes().empty());
    EXPECT_EQ(s.OperationState, 0);
    EXPECT_EQ(s.ProgressCount, 0);
    EXPECT_FALSE(s.RecordLines);
}

TEST_F(Download, PacketWithoutKnownRecordCountEndsTheDownload) {
    // TotalNumRec is not set, so the first packet counts as the last: a 66 reply, a full bar, then
    // the results.
    s.OperationState = 2;
    s.RecordLines = std::make_shared<std::vector<std::string>>();
    FeedFrame(0x84, RecordPayload(1, "Anna"));
    EXPECT_EQ(Sent(), std::vector<std::string>{"AA FE 00 03 84 66 ED"});
    EXPECT_EQ(ui.Progress(), (std::vector<int>{100, 0}));
    EXPECT_EQ(s.OperationState, 0);
    EXPECT_EQ(ui.GridCount(), 1);
    EXPECT_EQ(s.RecordLines->size(), 1u);
}

TEST_F(Download, Packet85IsTakenOnlyDuringAVersionQuery) {
    s.RecordLines = std::make_shared<std::vector<std::string>>();
    s.DeviceInfo.TotalNumRec = 2;
    s.OperationState = 2;
    // In state 2 a 0x85 packet gets no reply and closes the operation.
    FeedFrame(0x85, Bytes("41 42"));
    EXPECT_TRUE(comm.Writes().empty());
    EXPECT_EQ(s.OperationState, 0);

    s.OperationState = 0xFF;
    FeedFrame(0x85, Bytes("41 42"));
    EXPECT_EQ(Sent(), std::vector<std::string>{"AA FE 00 03 85 22 AA"});
    // Stored wholly in hex, the length 00 04 being two payload bytes plus two, with a trailing
    // blank.
    EXPECT_EQ(s.RecordLines->back(), "00 04 85 41 42 ");  // all hex
    FeedFrame(0x85, Bytes("43"));
    // The second packet reaches TotalNumRec 2, so it gets the closing 66 and the results are shown
    // once.
    EXPECT_EQ(Sent().back(), "AA FE 00 03 85 66 EE");
    EXPECT_EQ(s.OperationState, 0);
    EXPECT_EQ(ui.Of("results-show").size(), 1u);
}

TEST_F(Download, LongDownloadUpdatesProgressOnlyWhenThePercentageChanges) {
    StartDownload(s);
    FeedFrame(0x81, InfoPayload("Q7303B0001", "201005"));
    Memory(500);
    for (int i = 1; i <= 500; ++i) FeedFrame(0x84, RecordPayload(static_cast<uint8_t>(i), "X"));
    const auto progress = ui.Progress();
    // With 500 records each percentage is reached once every five records, and the bar is set only
    // when the value changes.
    ASSERT_EQ(progress.size(), 102u);  // the start, 1 to 100, and the reset
    for (int p = 1; p <= 100; ++p) EXPECT_EQ(progress[p], p);
    EXPECT_EQ(progress.back(), 0);
    const auto sent = Sent();
    EXPECT_EQ(sent.back(), "AA FE 00 03 84 66 ED");
    // Every record but the last gets a 22; the last gets the closing 66.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "AA FE 00 03 84 22 A9"), 499);
    EXPECT_EQ(s.RecordLines->size(), 500u);
}

TEST_F(Download, NewRecordRequestStartsANewList) {
    StartDownload(s);
    FeedFrame(0x81, InfoPayload("Q7303B0001", "201005"));
    Memory(1);
    FeedFrame(0x84, RecordPayload(1, "Anna"));
    const auto first = s.RecordLines;
    StartDownload(s);
    FeedFrame(0x81, InfoPayload("Q7303B0001", "201005"));
    Memory(1);
    // Each record request makes a new list; the earlier list keeps its record for anyone still
    // holding it.
    EXPECT_NE(s.RecordLines, first);
    EXPECT_TRUE(s.RecordLines->empty());
    EXPECT_EQ(first->size(), 1u);
}

TEST_F(Download, ACutOffDownloadShowsTheRecordsThatArrivedMarkedAsIncomplete) {
    StartDownload(s);
    FeedFrame(0x81, InfoPayload("Q7303B0001", "201005"));
    Memory(3);
    FeedFrame(0x84, RecordPayload(1, "Anna"));
    FeedFrame(0x84, RecordPayload(2, "Ben"));
    s.OperationState = 0;  // the link is lost; the watchdog or the loss closed the download

    // Two of three records came in, so the grid is shown with them and the cut-off counts, and
    // true is returned.
    EXPECT_TRUE(ShowCutOffDownload(s));

    EXPECT_EQ(ui.GridCount(), 1);
    const ResultsGrid grid = ui.Grid();
    EXPECT_EQ(grid.RowCount(), 3);  // title row and two records
    EXPECT_EQ(grid.Cell(1, 2), "2");
    EXPECT_EQ(grid.CutOffReceived, 2);
    EXPECT_EQ(grid.CutOffTotal, 3);
    EXPECT_EQ(ui.Of("results-show").size(), 1u);
    EXPECT_EQ(ui.Of("results-buttons"), (std::vector<std::string>{"off", "on"}));
}

TEST_F(Download, ACutOffBeforeAnyRecordShowsNoEarlierRecordsButGivesTheButtonsBack) {
    // A whole download first: its list stays until the next record request.
    StartDownload(s);
    FeedFrame(0x81, InfoPayload("Q7303B0001", "201005"));
    Memory(1);
    FeedFrame(0x84, RecordPayload(1, "Anna"));
    ASSERT_EQ(ui.GridCount(), 1);
    ui.Clear();

    // The next one is cut off after the device information.
    StartDownload(s);
    FeedFrame(0x81, InfoPayload("Q7303B0001", "201005"));
    s.OperationState = 0;

    // The list left from the whole download is not shown again: false is returned, and only the
    // buttons come back.
    EXPECT_FALSE(ShowCutOffDownload(s));
    EXPECT_TRUE(ui.Of("grid").empty());
    EXPECT_TRUE(ui.Of("results-show").empty());
    EXPECT_EQ(ui.Of("results-buttons"), (std::vector<std::string>{"off", "on"}));
}

// One state of the link and whether opening a file is refused in it.
struct BusyCase {
    const char* name;
    uint8_t operation;
    uint8_t linkMode;
    bool refused;
};

class OpeningAFile : public LinkTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(OpeningAFile, IsRefusedWhileTheDeviceIsBusyOrBeingUpdated) {
    s.OperationState = GetParam().operation;
    s.LinkMode = GetParam().linkMode;
    EXPECT_EQ(RefusedWhileBusy(s), GetParam().refused);
    // A refusal is logged as "System is busy!"; an allowed call logs nothing.
    EXPECT_EQ(ui.Log(), GetParam().refused ? std::vector<std::string>{"System is busy!"}
                                           : std::vector<std::string>{});
}

// Any open operation refuses, and so do LinkMode 2, 10 and 11; LinkMode 1 with no operation (a
// query left behind) does not. The case names become the test names.
INSTANTIATE_TEST_SUITE_P(States, OpeningAFile,
                         ::testing::Values(BusyCase{"Idle", 0, 0, false},
                                           BusyCase{"Downloading", 2, 0, true},
                                           BusyCase{"AskingForTheFirmware", 0xFF, 1, true},
                                           BusyCase{"AskingForInformationByItself", 0xFE, 0, true},
                                           BusyCase{"AnAbandonedFirmwareQuery", 0, 1, false},
                                           BusyCase{"UpdateConversationDue", 0, 2, true},
                                           BusyCase{"InOrLookingForTheBootloader", 0, 10, true},
                                           BusyCase{"BootloaderResetAcknowledged", 0, 11, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordsOfTotalText, CountsCarryAThousandsSeparator) {
    // An empty table leaves the English text; counts get a comma every three digits, and 999 has
    // none.
    const TextTable none;
    EXPECT_EQ(RecordsOfTotalText(none, 0, 7), "0 of 7 records");
    EXPECT_EQ(RecordsOfTotalText(none, 999, 1000), "999 of 1,000 records");
    EXPECT_EQ(RecordsOfTotalText(none, 1875, 3000), "1,875 of 3,000 records");
    EXPECT_EQ(RecordsOfTotalText(none, 65534, 65535), "65,534 of 65,535 records");
    EXPECT_EQ(RecordsOfTotalText(none, 1234567, 12345678), "1,234,567 of 12,345,678 records");
}

}  // namespace
