// What a programming run refuses to do and what it says when the device refuses:
// settings that would erase without writing, code outside the device type's
// code area, a reply given twice to one request, and refused steps that end a run.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BootTestSupport.h"
#include "config/Settings.h"
#include "firmware/BootImage.h"

using namespace boottest;

namespace {

// A run on a port that only records, answered from the test.
class RunRefusals : public ::testing::Test {
  protected:
    // MSP430TINY's area 1100-110F is only sixteen bytes long, so a short image can overflow it.
    // MSP430F149's area 1100-FFFF holds every image the tests use.
    RunRefusals() {
        s.ModelTable = {
            "[MSP430]",
            "DeviceType1=MSP430F149",
            "StartAddress1=00001100",
            "EndAddress1=0000FFFF",
            "DeviceType2=MSP430TINY",
            "StartAddress2=00001100",
            "EndAddress2=0000110F",
            "[STM32]",
            "DeviceType1=STM32410",
            "StartAddress1=08003000",
            "EndAddress1=0801FFFF",
        };
        s.Flash.McuType = "STM32";
        // These two switches are on by default, so an undisturbed run erases and then writes.
        s.Flash.EraseMain = true;
        s.Flash.WriteCode = true;
        // The image written by SetImage carries the same name ending as this Model.
        s.DeviceInfo.Model = "KOVAN";
        s.FirmwareModel = "Q7303";
        s.LinkMode.store(10);
        // Twenty data lines and the end mark. The duplicate-reply tests expect them to fill two
        // data frames before 0x86.
        SetImage(Join({DataLines(20), {"q"}}));
    }

    void SetImage(const std::vector<std::string>& lines) {
        // The image is a file, so it can be replaced in the middle of a run. The recheck test
        // relies on that.
        WriteImage(store, "RAZEncryptioninformation_KOVAN", lines);
    }
    void Start() { StartFirmwareUpdate(s, FirmwareImages{store.Path(), {}}); }
    void Feed(const Bytes& bytes) {
        // This goes straight into the receive machine. ArriveThroughRing passes bytes through the
        // receive ring instead, which the duplicate-reply tests need.
        for (uint8_t b : bytes) BootReceiveByte(s, b);
    }
    // The frames written since the last call.
    std::vector<Bytes> NewWrites() {
        const auto writes = comm.Writes();
        // Only frames after seen_ are returned. A call whose result is discarded therefore marks
        // everything written so far as already seen.
        std::vector<Bytes> out(writes.begin() + static_cast<std::ptrdiff_t>(seen_), writes.end());
        seen_ = writes.size();
        return out;
    }
    std::vector<uint8_t> NewCommands() {
        std::vector<uint8_t> out;
        for (const Bytes& w : NewWrites()) out.push_back(CommandOf(w));
        return out;
    }
    // Identification and start on a device that reports deviceType.
    void Identify(const std::string& deviceType) {
        // Each request is answered with status 0x91 in order 8B, 8C, 8D, 80. After the start reply
        // the first step switched on is requested.
        Start();
        Feed(Reply(0x8B, 0x91, TextBytes(deviceType)));
        Feed(Reply(0x8C, 0x91, TextBytes("BL")));
        Feed(Reply(0x8D, 0x91, TextBytes("N1")));
        Feed(Reply(0x80, 0x91));
    }
    bool Logged(const std::string& line) const {
        for (const auto& l : ui.Log()) {
            // Lines must match exactly, and any line of the log counts.
            if (l == line) return true;
        }
        return false;
    }

    RecordingUi ui;
    WriteRecordingComm comm;
    // s must follow ui and comm, because members are built in declaration order and s is built
    // from them.
    SharedState s{ui, comm};
    TempFolder store;

  private:
    // seen_ counts the frames NewWrites has already handed out.
    size_t seen_ = 0;
};

// --- settings that erase without writing ---

TEST_F(RunRefusals, SettingsThatEraseTheMainFlashWithoutWritingNeverSendAFrame) {
    const std::string refusal =
        "The settings erase the main flash but do not write code: EraseMain is \"true\", "
        "WriteCode is not \"true\" (a step is on only when its value is exactly \"true\"). "
        "Nothing was sent to the breathalyser.";
    struct Case {
        const char* what;
        std::vector<std::string> flashSection;  // the seven switches and the MCU family
        bool refused;
    };
    // Every refused row has "true" as the second value and a fourth value that is not exactly
    // "true". "True" and "flase" show that other spellings count as off.
    const Case cases[] = {
        {"WriteCode=True is not true",
         {"a=false", "b=true", "c=false", "WriteCode=True", "e=true", "f=false", "g=true",
          "h=STM32"},
         true},
        {"write switched off",
         {"a=false", "b=true", "c=false", "d=false", "e=false", "f=false", "g=false", "h=STM32"},
         true},
        {"the shipped defaults",
         {"a=false", "b=true", "c=flase", "d=true", "e=true", "f=flase", "g=true", "h=STM32"},
         false},
        {"verify alone erases nothing",
         {"a=false", "b=false", "c=false", "d=false", "e=true", "f=false", "g=false", "h=STM32"},
         false},
        {"erasing user information alone leaves the code",
         {"a=true", "b=false", "c=false", "d=false", "e=false", "f=false", "g=false", "h=STM32"},
         false},
    };
    for (const Case& c : cases) {
        TempFolder data;
        // The section is written with CRLF line endings.
        std::string file = "[FLASHSUG]\r\n";
        for (const auto& line : c.flashSection) file += line + "\r\n";
        data.Write("settings.ini", file);
        // ASSERT_TRUE inside the loop stops the whole test on the first settings file that fails
        // to load.
        ASSERT_TRUE(LoadSettings(s, data.Path()));
        ui.Clear();
        s.FlashResult.store(0);
        // Earlier frames are marked as seen, so each case checks only its own writes.
        NewWrites();

        Start();

        if (c.refused) {
            EXPECT_TRUE(NewWrites().empty()) << c.what;
            // 0x44 is the result of this refusal. No command byte is involved because nothing was
            // sent.
            EXPECT_EQ(s.FlashResult.load(), 0x44) << c.what;
            EXPECT_EQ(ui.Log(), std::vector<std::string>{refusal}) << c.what;
        } else {
            // An allowed run starts by asking only for the device type, then waits for the reply.
            EXPECT_EQ(NewCommands(), std::vector<uint8_t>{0x8B}) << c.what;
            EXPECT_EQ(s.FlashResult.load(), 0) << c.what;
        }
    }
}

// --- code outside the code area ---

TEST(FirstAddressOutside, FollowsTheAddressLinesAndStartsAtTheAreaWithoutOne) {
    struct Case {
        const char* what;
        std::vector<std::string> image;
        uint32_t start, end;
        std::optional<uint32_t> outside;
    };
    const Case cases[] = {
        {"inside", {"@1100", "01 02 ", "@FFFE", "03 04 ", "q"}, 0x1100, 0xFFFF, std::nullopt},
        {"segment below the area", {"@1100", "01 ", "@0000", "02 03 ", "q"}, 0x1100, 0xFFFF, 0x0},
        {"line running past the end", {"@FFFE", "01 02 03 ", "q"}, 0x1100, 0xFFFF, 0x10000},
        {"no address line: from the start on", {"01 02 03 ", "04 "}, 0x1100, 0x1102, 0x1103},
        {"after the q nothing counts",
         {"@1100", "01 ", "q", "@0000", "02 "},
         0x1100,
         0xFFFF,
         std::nullopt},
        {"an address line alone writes nothing",
         {"@0000", "@1100", "01 ", "q"},
         0x1100,
         0xFFFF,
         std::nullopt},
        {"an area that ends before it starts", {"01 "}, 0x2000, 0x1000, 0x2000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstAddressOutside(c.image, c.start, c.end), c.outside) << c.what;
    }
}

TEST_F(RunRefusals, ImageWithCodeOutsideTheCodeAreaIsRefusedAtTheDeviceTypeReply) {
    s.Flash.McuType = "MSP430";
    struct Case {
        const char* what;
        const char* deviceType;
        std::vector<std::string> image;
        std::string said;
    };
    const Case cases[] = {
        {"a segment at 0000 below 1100-FFFF", "F149",
         Join({{"@0000"}, DataLines(2), {"@1100"}, DataLines(2), {"q"}}),
         "The firmware has code outside the breathalyser's code area 1100-FFFF, at address 0000. "
         "Nothing was erased or written."},
        {"more code than the area holds", "TINY", Join({{"@1100"}, DataLines(2), {"q"}}),
         "The firmware has code outside the breathalyser's code area 1100-110F, at address 1110. "
         "Nothing was erased or written."},
    };
    for (const Case& c : cases) {
        SetImage(c.image);
        ui.Clear();
        s.FlashResult.store(0);
        Start();
        // The image is checked against the area the device type resolves to, so the refusal comes
        // at this reply, before the boot version is requested.
        Feed(Reply(0x8B, 0x91, TextBytes(c.deviceType)));
        EXPECT_EQ(NewCommands(), std::vector<uint8_t>{0x8B}) << c.what;  // not even 0x8C
        EXPECT_EQ(s.FlashResult.load(), 0x8B) << c.what;
        EXPECT_TRUE(Logged(c.said)) << c.what;
    }
}

TEST_F(RunRefusals, ImageInsideTheCodeAreaIsWrittenAsBefore) {
    s.Flash.McuType = "MSP430";
    // Both segments lie inside 1100-FFFF. The erase reply then leads to the address frame 0x84,
    // because the image starts with "@1100".
    SetImage(Join({{"@1100"}, DataLines(1), {"@FFF0"}, DataLines(1), {"q"}}));
    Identify("F149");
    Feed(Reply(0x82, 0x91));
    EXPECT_EQ(NewCommands(), (std::vector<uint8_t>{0x8B, 0x8C, 0x8D, 0x80, 0x82, 0x84}));
    EXPECT_EQ(s.FlashResult.load(), 0);
}

TEST_F(RunRefusals, ImageReplacedAfterTheCheckIsCheckedAgainBeforeAnyCodeIsWritten) {
    s.Flash.McuType = "MSP430";
    SetImage(Join({{"@1100"}, DataLines(1), {"q"}}));
    Identify("F149");
    // The replacement happens after identification, so only a check made at the erase reply can
    // catch it. The failure is then charged to 0x82.
    SetImage(Join({{"@0000"}, DataLines(1), {"q"}}));
    NewWrites();
    Feed(Reply(0x82, 0x91));
    EXPECT_TRUE(NewWrites().empty());
    EXPECT_EQ(s.FlashResult.load(), 0x82);
    EXPECT_TRUE(
        Logged("The firmware has code outside the breathalyser's code area 1100-FFFF, at "
               "address 0000. Nothing was erased or written."));
}

// --- one reply per request ---

TEST_F(RunRefusals, DataReplyGivenTwiceIsActedOnOnceAndARefusalRepeatsTheRightFrame) {
    Identify("410");
    // From here on, replies go through the receive ring, where copies that are back to back arrive
    // in one block.
    ArriveThroughRing(s, Reply(0x82, 0x91));
    const std::vector<Bytes> first = NewWrites();
    ASSERT_EQ(first.size(), 6u);  // 8B 8C 8D 80 82, then the first data frame
    ASSERT_EQ(CommandOf(first.back()), 0x85);

    // Both copies arrive together, behind one another.
    Bytes twice = Reply(0x85, 0x91);
    const Bytes again = Reply(0x85, 0x91);
    twice.insert(twice.end(), again.begin(), again.end());
    ArriveThroughRing(s, twice);
    const std::vector<Bytes> second = NewWrites();
    ASSERT_EQ(second.size(), 1u);  // one request outstanding, never two
    ASSERT_EQ(CommandOf(second[0]), 0x85);
    // The second data frame must differ from the first. Acting on the duplicate would have sent
    // the first frame again, or a third frame.
    EXPECT_NE(second[0], first.back());

    // The device refuses that frame: the same frame goes out again.
    ArriveThroughRing(s, Reply(0x85, 0x92));
    const std::vector<Bytes> repeated = NewWrites();
    ASSERT_EQ(repeated.size(), 1u);
    // The refusal repeats the frame that is actually outstanding, not the one before it.
    EXPECT_EQ(repeated[0], second[0]);
    ArriveThroughRing(s, Reply(0x85, 0x91));
    EXPECT_EQ(NewCommands(), std::vector<uint8_t>{0x86});
    EXPECT_EQ(s.FlashResult.load(), 0);
}

// The receive ring holds more than 64 KiB: a reply given twice whose second copy
// is stored past the 65,536th position is still told from the next real answer.
TEST_F(RunRefusals, AReplyGivenTwiceAcrossTheFirst64KiBOfTheRingLeavesTheNextAnswerTaken) {
    Identify("410");
    Feed(Reply(0x82, 0x91));
    ASSERT_EQ(NewCommands(), (std::vector<uint8_t>{0x8B, 0x8C, 0x8D, 0x80, 0x82, 0x85}));

    const Bytes reply = Reply(0x85, 0x91);
    Bytes twice = reply;
    twice.insert(twice.end(), reply.begin(), reply.end());
    // The first copy ends on the last position below 65,536, the second lies beyond.
    const uint32_t from = 65536 - static_cast<uint32_t>(reply.size());
    // Equal read and write positions leave the ring empty, starting at the chosen position.
    s.RxWritePos.store(from);
    s.RxReadPos.store(from);
    ArriveThroughRing(s, twice);
    EXPECT_EQ(NewCommands(), std::vector<uint8_t>{0x85});  // 20 lines: the second data frame
    ArriveThroughRing(s, Reply(0x85, 0x91));
    EXPECT_EQ(NewCommands(), std::vector<uint8_t>{0x86});
    EXPECT_EQ(s.FlashResult.load(), 0);
}

TEST_F(RunRefusals, ReplyGivenTwiceWithABadChecksumSendsNothingMore) {
    Identify("410");
    NewWrites();
    Bytes bad = Reply(0x82, 0x91);
    // Flipping every bit of the last byte breaks the checksum of the second copy only.
    bad.back() ^= 0xFF;
    Bytes block = Reply(0x82, 0x91);
    block.insert(block.end(), bad.begin(), bad.end());
    ArriveThroughRing(s, block);
    EXPECT_EQ(NewCommands(), std::vector<uint8_t>{0x85});
    // rfind with position 0 is a prefix test. No log line may start with the CRC error text.
    for (const auto& line : ui.Log()) EXPECT_EQ(line.rfind("Tx CRC error!", 0), std::string::npos);
}

using DeviceRefusals = DeviceRunTest;

TEST_F(DeviceRefusals, DeviceThatAnswersADataFrameTwiceAndThenRefusesOneStillGetsEveryByte) {
    device->Configure([](SimDeviceConfig& c) {
        // The simulated device answers one data frame twice and refuses another once. The run must
        // still program the whole image.
        c.Boot.DuplicateDataReply = 1;
        c.Boot.RefuseDataFrame = 2;
        c.Boot.RefuseTimes = 1;
    });
    StartFirmwareUpdate(*s, FirmwareImages{store.Path(), {}});
    comm->PumpThroughRing(*s);

    // The image bytes placed from 0x08003000 must equal what the device holds, so no frame was
    // skipped or written twice.
    EXPECT_EQ(device->ProgrammedCode(), ImageBytes(image, 0x08003000));
    EXPECT_EQ(CountSent(0x85), 4u);  // three frames, the second one twice
    EXPECT_TRUE(Logged("Successful verify all code!"));
    // 11 is the LinkMode that the reset acknowledgement leaves.
    EXPECT_EQ(s->LinkMode.load(), 11);
}

// --- refused steps ---

TEST_F(RunRefusals, RefusedAddressDataEndAndVerifySayWhichStepAndTheStatusByte) {
    s.Flash.McuType = "MSP430";
    // Verify is switched on so that the verify refusal case has a 0x87 request to refuse.
    s.Flash.VerifyCode = true;
    // One data line gives one data frame, so after 0x84 and 0x85 the end frame follows.
    SetImage(Join({{"@1100"}, DataLines(1), {"q"}}));
    struct Case {
        const char* what;
        std::vector<Bytes> repliesBefore;  // after the erase reply
        Bytes refusal;
        uint8_t result;
        std::string said;
    };
    const Case cases[] = {
        {"address",
         {},
         Reply(0x84, 0x92),
         0x84,
         "The breathalyser refused the write address (command 0x84), status byte 0x92."},
        {"end of code",
         {Reply(0x84, 0x91), Reply(0x85, 0x91)},
         Reply(0x86, 0x92),
         0x86,
         "The breathalyser refused the end of code (command 0x86), status byte 0x92."},
        {"verify",
         {Reply(0x84, 0x91), Reply(0x85, 0x91), Reply(0x86, 0x91)},
         Reply(0x87, 0x92),
         0x87,
         "The breathalyser refused the code verification (command 0x87), status byte 0x92."},
        {"data, six times",
         {Reply(0x84, 0x91), Reply(0x85, 0x92), Reply(0x85, 0x92), Reply(0x85, 0x92),
          Reply(0x85, 0x92), Reply(0x85, 0x92)},
         Reply(0x85, 0x92),
         0x85,
         "The breathalyser refused the code data (command 0x85), status byte 0x92."},
    };
    for (const Case& c : cases) {
        ui.Clear();
        s.FlashResult.store(0);
        // Each case starts a new run on the same fixture, after the result and log are cleared.
        Identify("F149");
        Feed(Reply(0x82, 0x91));
        for (const Bytes& r : c.repliesBefore) Feed(r);
        // None of the replies before the refusal may end the run.
        EXPECT_EQ(s.FlashResult.load(), 0) << c.what;
        Feed(c.refusal);
        EXPECT_EQ(s.FlashResult.load(), c.result) << c.what;
        // The refusal message is the last line logged, so nothing is logged after the run ends.
        EXPECT_EQ(ui.Log().back(), c.said) << c.what;
    }
}

}  // namespace
