// The bootloader receive machine and what each reply makes the PC do next.

#include <gtest/gtest.h>

#include <functional>

#include "BootTestSupport.h"
#include "firmware/BootFrames.h"

using namespace boottest;

namespace {

// A run in progress whose request outstanding is `command`, with the STM32410
// code area already looked up.
void Outstanding(SharedState& s, uint8_t command) {
    // The model table is what a 0x8B reply is looked up in; with it, STM32 plus "410" resolves to
    // the area 08003000-0801FFFF that the first row expects.
    s.ModelTable = TestModelTable();
    s.Boot.McuType = "STM32";
    s.Boot.FlashStart = 0x08003000;
    s.Boot.FlashEnd = 0x0801FFFF;
    // FlashSpan is end minus start, 0x1CFFF here, and it is the divisor of the progress bar. An
    // erase reply at 0x0800B000 gives 0x8000 * 100 / 0x1CFFF = 27.
    s.Boot.FlashSpan = 0x0801FFFF - 0x08003000;
    s.Boot.RunEnded = false;
    s.Boot.RequestOpen = true;
    // Each request frame built this way appears in the rows as 00 FE 01 <command> <sum>, where the
    // sum is 01 plus the command. For 0x8C that is 01 + 8C = 8D.
    BuildBootCommand(s, command);
}

// A write step in progress: image lines in CodeImage and the frame built from `first`.
void Writing(SharedState& s, std::vector<std::string> lines, int32_t first = 0) {
    // 0x80 only supplies the run state. BuildWriteFrame then builds the frame from image line
    // `first`. An "@" line gives an address frame (0x84), a data line gives a data frame (0x85),
    // and "q" gives the end frame (0x86), as the rows that use Writing answer them.
    Outstanding(s, 0x80);
    s.Boot.CodeImage = std::move(lines);
    // CodeLineCount is kept equal to the size of CodeImage by hand, so a helper that changes one
    // of them must change the other.
    s.Boot.CodeLineCount = static_cast<int32_t>(s.Boot.CodeImage.size());
    // ASSERT_TRUE inside a void helper returns only from the helper. The calling row still runs,
    // so a failed build shows up as this failure followed by that row's mismatches.
    ASSERT_TRUE(BuildWriteFrame(s, first));
}

class BootReceive : public ::testing::Test {
  protected:
    RecordingUi ui;
    WriteRecordingComm comm;
    // s is declared after ui and comm because it is built from them, and members are initialised
    // in declaration order.
    SharedState s{ui, comm};

    void Feed(const Bytes& bytes) {
        // Bytes are handed over one at a time, so frame boundaries come only from the receive
        // machine's own state, never from how the test groups them.
        for (uint8_t b : bytes) BootReceiveByte(s, b);
    }
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        // HexText renders each written frame as upper-case hex bytes separated by spaces, so
        // frames can be compared with strings such as "00 FE 01 8D 8E".
        for (const auto& w : comm.Writes()) out.push_back(HexText(w));
        return out;
    }
};

struct ReplyCase {
    const char* name;
    std::function<void(SharedState&)> setup;
    Bytes reply;
    std::vector<std::string> log;   // lines logged by the reply
    std::vector<std::string> sent;  // frames written by the reply
    // 0 means the run goes on, 0xFF means it finished, and any other value is the command of the
    // step that failed, for example 0x8B or 0x87.
    uint8_t flashResult = 0;
    // 10 is the value the test loop stores before setup. Only the reset acknowledgement moves it,
    // to 11.
    uint8_t linkMode = 10;
    bool accepted = true;  // the reply counts as an answer: BootTicks back to 0
    std::function<void(const SharedState&, const RecordingUi&)> check = {};
};

std::vector<ReplyCase> ReplyCases() {
    // `more` is captured by value, so the returned setup stays valid after this call has returned.
    // It runs after Outstanding, so it can override what Outstanding set.
    auto outstanding = [](uint8_t command, std::function<void(SharedState&)> more = {}) {
        return [command, more](SharedState& s) {
            Outstanding(s, command);
            if (more) more(s);
        };
    };
    auto progress = [](const RecordingUi& ui) {
        const auto p = ui.Progress();
        // -1 stands for "never reported". That lets a row expecting 0 tell a bar set to zero apart
        // from a bar left untouched.
        return p.empty() ? -1 : p.back();
    };
    return {
        {"device type found: boot version requested next",
         outstanding(0x8B),
         Reply(0x8B, 0x91, TextBytes("410")),
         {},
         {"00 FE 01 8C 8D"},
         0,
         10,
         true,
         [](const SharedState& s, const RecordingUi&) {
             // The device type name is the MCU family followed by the reply text: "STM32" + "410".
             EXPECT_EQ(s.Boot.DeviceTypeName, "STM32410");
             EXPECT_EQ(s.Boot.FlashStart, 0x08003000u);
             EXPECT_EQ(s.Boot.FlashEnd, 0x0801FFFFu);
             EXPECT_EQ(s.Boot.FlashSpan, 0x0801FFFFu - 0x08003000u);
         }},
        {"device type unknown: run fails with 0x8B",
         outstanding(0x8B),
         Reply(0x8B, 0x91, TextBytes("999")),
         {"Undefine Device Type:STM32999"},
         {},
         0x8B,
         10,
         true,
         [](const SharedState& s, const RecordingUi&) {
             // On a failed lookup the area is not left as setup made it. The start becomes 0 and
             // the span becomes 1.
             EXPECT_EQ(s.Boot.FlashStart, 0u);
             EXPECT_EQ(s.Boot.FlashSpan, 1u);
         }},
        {"boot version shown, device number requested",
         outstanding(0x8C),
         Reply(0x8C, 0x91, TextBytes("BL1.02 2023")),
         {"Version of startup code and Date:BL1.02 2023"},
         {"00 FE 01 8D 8E"}},
        {"device number shown, start requested",
         outstanding(0x8D),
         Reply(0x8D, 0x91, TextBytes("BV7")),
         {"Device NO.:BV7"},
         {"00 FE 01 80 81"}},
        {"start: first switched-on step begins",
         outstanding(0x80,
                     [](SharedState& s) {
                         // Two steps are switched on, and the first in order, erase main flash
                         // (0x82), is the one requested. Verify waits its turn.
                         s.Flash.EraseMain = true;
                         s.Flash.VerifyCode = true;
                     }),
         Reply(0x80, 0x91),
         {"Start to erase main flash..."},
         {"00 FE 01 82 83"},
         0,
         10,
         true,
         [=](const SharedState&, const RecordingUi& ui) { EXPECT_EQ(progress(ui), 0); }},
        {"start with no step switched on fails with 0x80",
         outstanding(0x80, [](SharedState& s) { s.Flash.AutomaticReset = true; }),
         Reply(0x80, 0x91),
         {},
         {},
         0x80},
        {"erase user information done: next step",
         outstanding(0x81,
                     [](SharedState& s) {
                         // After the user-information erase the next step switched on is the blank
                         // check, so 0x83 is sent.
                         s.Flash.EraseUserInformation = true;
                         s.Flash.VerifyBlank = true;
                     }),
         Reply(0x81, 0x91),
         {"Successful erase the user information!", "Start to verify blank flash..."},
         {"00 FE 01 83 84"}},
        {"erase progress moves the bar from the code area",
         outstanding(0x82),
         Reply(0x82, 0x91, Hex("08 00 B0 00")),
         {},
         {},
         0,
         10,
         true,
         [=](const SharedState& s, const RecordingUi& ui) {
             // The four status data bytes are a big-endian address. Progress is (address -
             // FlashStart) * 100 / FlashSpan, which is 0x8000 * 100 / 0x1CFFF = 27.
             EXPECT_EQ(s.Boot.FlashAddress, 0x0800B000u);
             EXPECT_EQ(progress(ui), 0x8000 * 100 / (0x0801FFFF - 0x08003000));
         }},
        {"erase done: next step",
         outstanding(0x82, [](SharedState& s) { s.Flash.VerifyCode = true; }),
         Reply(0x82, 0x91),
         {"Successful erase main flash!", "Start to verify code..."},
         {"00 FE 01 87 88"}},
        {"blank check progress",
         outstanding(0x83),
         Reply(0x83, 0x91, Hex("08 01 30 00")),
         {},
         {},
         0,
         10,
         true,
         [](const SharedState& s, const RecordingUi&) {
             // 08 01 30 00 is read big-endian as 0x08013000. Progress is not checked here.
             EXPECT_EQ(s.Boot.FlashAddress, 0x08013000u);
         }},
        {"blank check done with nothing after it: finished",
         outstanding(0x83),
         Reply(0x83, 0x91),
         {"Successful check the blank flash!"},
         {},
         0xFF},
        {"blank check failed: shown with the last address, request repeated",
         outstanding(0x83, [](SharedState& s) { s.Boot.FlashAddress = 0xB000; }),
         Reply(0x83, 0x92, Hex("08 00 B0 10")),
         {"Failed to check the blank flash,Error ID:00B000", "Tx error!"},
         {"00 FE 01 83 84"},
         0x83,
         10,
         false},
        {"address accepted: the data frame follows",
         [](SharedState& s) {
             // The reply accepts the address of "@3100", and the data line follows. Its length 03
             // counts the command and two bytes, and its checksum is 03 + 85 + 01 + 02 = 8B.
             Writing(s, {"@3100", "01 02 ", "q"});
         },
         Reply(0x84, 0x91),
         {},
         {"00 FE 03 85 01 02 8B"}},
        {"address refused: fails with 0x84 and says so",
         [](SharedState& s) {
             // A refused address ends the run at once. Nothing is resent and BootTicks keeps its
             // value.
             Writing(s, {"@3100", "01 02 ", "q"});
         },
         Reply(0x84, 0x92),
         {"The breathalyser refused the write address (command 0x84), status byte 0x92."},
         {},
         0x84,
         10,
         false},
        {"data accepted: retries cleared, next frame",
         [](SharedState& s) {
             // The data line is accepted, so the next line "@4000" becomes an address frame with
             // checksum 03 + 84 + 40 + 00 = C7. The retry count is cleared.
             Writing(s, {"01 02 ", "@4000", "03 ", "q"});
             s.Boot.WriteRetries = 3;
         },
         Reply(0x85, 0x91),
         {},
         {"00 FE 03 84 40 00 C7"},
         0,
         10,
         true,
         [](const SharedState& s, const RecordingUi&) { EXPECT_EQ(s.Boot.WriteRetries, 0); }},
        {"data refused: sent again",
         [](SharedState& s) {
             // A refused data frame goes out again byte for byte, and WriteRetries counts the
             // refusal.
             Writing(s, {"01 02 ", "q"});
         },
         Reply(0x85, 0x92),
         {},
         {"00 FE 03 85 01 02 8B"},
         0,
         10,
         false,
         [](const SharedState& s, const RecordingUi&) { EXPECT_EQ(s.Boot.WriteRetries, 1); }},
        {"data refused a sixth time: fails with 0x85 and says so",
         [](SharedState& s) {
             // Refusals one to five resend the frame. With five already counted, this sixth
             // refusal ends the run with 0x85.
             Writing(s, {"01 02 ", "q"});
             s.Boot.WriteRetries = 5;
         },
         Reply(0x85, 0x92),
         {"The breathalyser refused the code data (command 0x85), status byte 0x92."},
         {},
         0x85,
         10,
         false},
        {"end accepted: write done with the file checksum, next step",
         [](SharedState& s) {
             // "q" gives the end frame. Its acceptance logs CodeChecksum as four hex digits, drops
             // the image and moves on to the next step switched on, here verify (0x87).
             Writing(s, {"q"});
             s.Boot.CodeChecksum = 0x12AB;
             s.Flash.VerifyCode = true;
         },
         Reply(0x86, 0x91),
         {"Successful write code!", "The CRC-16 checksum of  code file is 12AB",
          "Start to verify code..."},
         {"00 FE 01 87 88"},
         0,
         10,
         true,
         [](const SharedState& s, const RecordingUi&) { EXPECT_TRUE(s.Boot.CodeImage.empty()); }},
        {"end refused: fails with 0x86 and says so",
         [](SharedState& s) { Writing(s, {"q"}); },
         Reply(0x86, 0x92),
         {"The breathalyser refused the end of code (command 0x86), status byte 0x92."},
         {},
         0x86,
         10,
         false,
         [](const SharedState& s, const RecordingUi&) { EXPECT_TRUE(s.Boot.CodeImage.empty()); }},
        {"verify matches: reset requested",
         outstanding(0x87,
                     [](SharedState& s) {
                         // The verify data bytes are written out as hex text, "12AB", and compared
                         // with CodeChecksum. On a match with only the reset switched on, 0x88
                         // follows.
                         s.Boot.CodeChecksum = 0x12AB;
                         s.Flash.AutomaticReset = true;
                     }),
         Reply(0x87, 0x91, Hex("12 AB")),
         {"The CRC-16 checksum of MCU is 12AB", "Successful verify all code!"},
         {"00 FE 01 88 89"}},
        {"verify matches: read code before any reset",
         outstanding(0x87,
                     [](SharedState& s) {
                         // Reading code comes before the reset, so 0x8A is requested and the reset
                         // waits.
                         s.Boot.CodeChecksum = 0x12AB;
                         s.Flash.ReadCode = true;
                         s.Flash.AutomaticReset = true;
                     }),
         Reply(0x87, 0x91, Hex("12 AB")),
         {"The CRC-16 checksum of MCU is 12AB", "Successful verify all code!",
          "Start to read code..."},
         {"00 FE 01 8A 8B"}},
        {"verify matches with neither read nor reset: finished",
         outstanding(0x87, [](SharedState& s) { s.Boot.CodeChecksum = 0x12AB; }),
         Reply(0x87, 0x91, Hex("12 AB")),
         {"The CRC-16 checksum of MCU is 12AB", "Successful verify all code!"},
         {},
         0xFF},
        {"verify differs: fails with 0x87",
         outstanding(0x87, [](SharedState& s) { s.Boot.CodeChecksum = 0x12AB; }),
         Reply(0x87, 0x91, Hex("12 AC")),
         {"The CRC-16 checksum of MCU is 12AC", "CRC-16 Error!"},
         {},
         0x87},
        {"verify refused: fails with 0x87 and says so",
         outstanding(0x87),
         Reply(0x87, 0x92),
         {"The breathalyser refused the code verification (command 0x87), status byte 0x92."},
         {},
         0x87,
         10,
         false},
        {"reset acknowledged: LinkMode 11, no result",
         outstanding(0x88),
         Reply(0x88, 0x91),
         {"Device reset."},
         {},
         0,
         11,
         false},
        {"read address starts a listing line",
         outstanding(0x8A),
         Reply(0x8A, 0x9A, Hex("08 00 30 00")),
         {},
         {},
         0,
         10,
         true,
         [=](const SharedState& s, const RecordingUi& ui) {
             // Status 0x9A starts a new listing line: "@" followed by the address in eight hex
             // digits. The bar is at 0 because the address equals FlashStart.
             EXPECT_EQ(s.Boot.ReadBackLines, (std::vector<std::string>{"@08003000"}));
             EXPECT_EQ(s.Boot.FlashAddress, 0x08003000u);
             EXPECT_EQ(progress(ui), 0);
         }},
        {"read data: sixteen bytes make a line, the address moves by LEN",
         outstanding(0x8A,
                     [](SharedState& s) {
                         // Status 0x9B appends data bytes to the listing. The first sixteen
                         // complete a line and the seventeenth starts the next, and ReadBackCount
                         // holds the bytes in that open line.
                         s.Boot.ReadBackLines = {"@08003000"};
                         s.Boot.FlashAddress = 0x08003000;
                     }),
         Reply(0x8A, 0x9B, Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F AB")),
         {},
         {},
         0,
         10,
         true,
         [](const SharedState& s, const RecordingUi&) {
             EXPECT_EQ(s.Boot.ReadBackLines,
                       (std::vector<std::string>{
                           "@08003000", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "}));
             EXPECT_EQ(s.Boot.ReadBackLine, "AB ");
             EXPECT_EQ(s.Boot.ReadBackCount, 1);
             // The address moves by the frame's length byte: the command, the status and 17 data
             // bytes, 19 in all. It does not move by the 17 data bytes alone.
             EXPECT_EQ(s.Boot.FlashAddress, 0x08003000u + 19u);
         }},
        {"read end: the listing replaces the log, finished",
         outstanding(0x8A,
                     [](SharedState& s) {
                         // Status 0x9C closes the listing. The open line is added, then "q", and
                         // the joined text replaces the whole log.
                         s.Boot.ReadBackLines = {"@08003000"};
                         s.Boot.ReadBackLine = "AB ";
                         s.Boot.ReadBackCount = 1;
                     }),
         Reply(0x8A, 0x9C),
         {"Successful read code!"},
         {},
         0xFF,
         10,
         true,
         [=](const SharedState& s, const RecordingUi& ui) {
             // "logset" records the replace-all log calls, so exactly one replacement is expected
             // here.
             EXPECT_EQ(ui.Of("logset"), (std::vector<std::string>{"@08003000\nAB \nq"}));
             EXPECT_EQ(progress(ui), 100);
             EXPECT_TRUE(s.Boot.ReadBackLines.empty());
         }},
        {"any other status: Tx error and the request again",
         outstanding(0x8C),
         Reply(0x8C, 0x92),
         {"Tx error!"},
         {"00 FE 01 8C 8D"},
         0,
         10,
         false},
        {"read reply of an unknown kind: Tx error",
         outstanding(0x8A),
         Reply(0x8A, 0x91),
         {"Tx error!"},
         {"00 FE 01 8A 8B"},
         0,
         10,
         false},
        {"reply without a status: Tx error",
         outstanding(0x8D),
         Hex("00 FE 01 8D 8E"),
         {"Tx error!"},
         {"00 FE 01 8D 8E"},
         0,
         10,
         false},
    };
}

TEST(BootReplies, EveryReplyOfTheTableDoesWhatItsRowSays) {
    for (const ReplyCase& c : ReplyCases()) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        WriteRecordingComm comm;
        SharedState s{ui, comm};
        // LinkMode is set before setup, so only a reply can move it away from 10.
        s.LinkMode.store(10);
        c.setup(s);
        // BootTicks is set after setup, so an accepted reply shows as 0 and any other reply leaves
        // 5.
        s.BootTicks.store(5);
        // Whatever setup logged or wrote is dropped here, so only the reply's own effects are
        // compared with the row.
        ui.Clear();
        comm.ClearWrites();

        for (uint8_t b : c.reply) BootReceiveByte(s, b);

        EXPECT_EQ(ui.Log(), c.log);
        std::vector<std::string> sent;
        for (const auto& w : comm.Writes()) sent.push_back(HexText(w));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(s.FlashResult.load(), c.flashResult);
        EXPECT_EQ(s.LinkMode.load(), c.linkMode);
        EXPECT_EQ(s.BootTicks.load(), c.accepted ? 0 : 5);
        if (c.check) c.check(s, ui);
    }
}

TEST_F(BootReceive, StrayZeroBeforeAReplySendsTheMachineBackAndThatReplyIsLost) {
    Outstanding(s, 0x8C);
    Feed(Hex("00"));
    Feed(Reply(0x8C, 0x91, TextBytes("V1")));  // 00 00 FE ...: the second 00 restarts
    EXPECT_TRUE(comm.Writes().empty());
    EXPECT_TRUE(ui.Log().empty());
    // State 0 is the idle state. The frame was lost without a reply being sent or logged, and the
    // machine waits for the next start.
    EXPECT_EQ(s.Boot.BootRxState, 0);

    // The run waits for the next frame, which is taken as usual.
    Feed(Reply(0x8C, 0x91, TextBytes("V1")));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Version of startup code and Date:V1"}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"00 FE 01 8D 8E"}));
}

TEST_F(BootReceive, LengthZeroIsNoFrameAndTheNextFrameIsTaken) {
    Outstanding(s, 0x8C);
    // A frame announcing length 0 carries no command. The machine returns to idle without acting,
    // and the next frame is read as usual.
    Feed(Hex("00 FE 00"));
    EXPECT_EQ(s.Boot.BootRxState, 0);
    Feed(Reply(0x8C, 0x91, TextBytes("V1")));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"00 FE 01 8D 8E"}));
}

TEST_F(BootReceive, BadReplyChecksumShowsTheComputedSumInDecimalAndSendsTheRequestAgain) {
    Outstanding(s, 0x8C);
    s.BootTicks.store(4);
    // 03 + 8C + 91 + 56 = 0x176: the device should have sent 76.
    Feed(Hex("00 FE 03 8C 91 56 77"));
    // 118 is the low byte 0x76 of the computed sum, printed in decimal. The device's 77 is not
    // shown.
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Tx CRC error!118"}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"00 FE 01 8C 8D"}));
    EXPECT_EQ(s.BootTicks.load(), 4);  // not an answer
}

TEST_F(BootReceive, AFrameAnnouncingLength255IsReceivedWhole) {
    Outstanding(s, 0x8D);
    // 253 data bytes plus the command and the status make 255, the largest length one byte can
    // announce.
    const Bytes number(253, 'N');
    Feed(Reply(0x8D, 0x91, number));
    ASSERT_EQ(ui.Log().size(), 1u);
    EXPECT_EQ(ui.Log()[0], "Device NO.:" + std::string(253, 'N'));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"00 FE 01 80 81"}));
}

TEST_F(BootReceive, DeviceTypeWhoseAddressesAreBothZeroIsNotFound) {
    Outstanding(s, 0x8B);
    Feed(Reply(0x8B, 0x91, TextBytes("ZERO")));
    // The table row for this name has a start and an end of 0. It counts as a miss just like an
    // unknown name.
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Undefine Device Type:STM32ZERO"}));
    EXPECT_EQ(s.FlashResult.load(), 0x8B);
    EXPECT_TRUE(comm.Writes().empty());
}

TEST_F(BootReceive, DeviceTypeOfAFamilyMissingFromTheModelTableIsNotFound) {
    Outstanding(s, 0x8B);
    // The lookup searches only the section of the current family, and the test table has no AT24
    // section.
    s.Boot.McuType = "AT24";
    Feed(Reply(0x8B, 0x91, TextBytes("410")));
    EXPECT_EQ(s.FlashResult.load(), 0x8B);
}

TEST_F(BootReceive, DeviceTypeLookupComparesTheWholeNameWithItsCase) {
    Outstanding(s, 0x8B);
    s.Boot.McuType = "MSP430";
    Feed(Reply(0x8B, 0x91, TextBytes("f2618")));
    EXPECT_EQ(s.FlashResult.load(), 0x8B);

    // A fresh state is needed because the first run has already ended with 0x8B.
    RecordingUi ui2;
    WriteRecordingComm comm2;
    SharedState s2{ui2, comm2};
    Outstanding(s2, 0x8B);
    s2.Boot.McuType = "MSP430";
    for (uint8_t b : Reply(0x8B, 0x91, TextBytes("F2618"))) BootReceiveByte(s2, b);
    EXPECT_EQ(s2.FlashResult.load(), 0);
    // MSP430F2618 resolves to 3100-1FFFF, so FlashSpan is 0x1FFFF - 0x3100.
    EXPECT_EQ(s2.Boot.FlashStart, 0x3100u);
    EXPECT_EQ(s2.Boot.FlashSpan, 0x1FFFFu - 0x3100u);
}

TEST_F(BootReceive, ProgressBelowTheStartOfTheCodeAreaLeavesTheBarAlone) {
    Outstanding(s, 0x82);
    // 0x08002000 lies below FlashStart, so no progress value is reported, although FlashAddress
    // still follows the reply.
    Feed(Reply(0x82, 0x91, Hex("08 00 20 00")));
    EXPECT_TRUE(ui.Progress().empty());
    EXPECT_EQ(s.Boot.FlashAddress, 0x08002000u);
    // The last address of the area, 0x0801FFFF, gives exactly 100.
    Feed(Reply(0x82, 0x91, Hex("08 01 FF FF")));
    EXPECT_EQ(ui.Progress(), (std::vector<int>{100}));
}

TEST_F(BootReceive, VerifyReplyOfThreeBytesNeverMatchesTheFourDigitChecksum) {
    Outstanding(s, 0x87);
    s.Boot.CodeChecksum = 0x12AB;
    s.Flash.AutomaticReset = true;
    // Three bytes become "12AB00". The hex text is compared whole, so it fails against "12AB" even
    // though the first two bytes match.
    Feed(Reply(0x87, 0x91, Hex("12 AB 00")));
    EXPECT_EQ(ui.Log(),
              (std::vector<std::string>{"The CRC-16 checksum of MCU is 12AB00", "CRC-16 Error!"}));
    EXPECT_EQ(s.FlashResult.load(), 0x87);
    // A failed verify sends no reset, even with AutomaticReset on.
    EXPECT_TRUE(comm.Writes().empty());
}

}  // namespace
