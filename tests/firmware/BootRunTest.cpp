// Whole programming runs against a virtual breathalyser in its bootloader, driven
// on the test's own thread: which frames go out under which switches, the start
// checks, refused and faulty image lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "BootTestSupport.h"
#include "firmware/ProgrammingRun.h"

using namespace boottest;

namespace {

using BootRun = DeviceRunTest;

// Keeps only the low 16 bits and prints them as four upper-case, zero-padded hex digits, so
// 0x1ABCD gives "ABCD".
std::string Hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

// Plain 16-bit sum of every code byte the image places. The default 40 lines count 0..255 twice
// and then 0..127, so 65280 + 8128 = 73408, which is masked to 0x1EC0.
unsigned ImageSum(const std::vector<std::string>& lines) {
    unsigned sum = 0;
    for (const auto& [address, value] : ImageBytes(lines, 0)) sum += value;
    return sum & 0xFFFF;
}

TEST_F(BootRun, DefaultStepsIdentifyEraseWriteVerifyAndResetTheDevice) {
    Run();

    ASSERT_FALSE(comm->Writes().empty());
    // Three ESC bytes come first, and CommandOf skips them. Then come 00 FE, LEN 01, command 8B
    // and the check byte 8C, which is 01 + 8B by the same rule Reply uses.
    EXPECT_EQ(HexText(comm->Writes()[0]), "1B 1B 1B 00 FE 01 8B 8C");
    // 40 lines of 16 bytes: frames of 14, 14 and 12 lines.
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x8B, 0x8C, 0x8D, 0x80, 0x82, 0x85, 0x85, 0x85,
                                                0x86, 0x87, 0x88}));
    // The fixture starts at link mode 10. Mode 11 is what ReadProgrammingRun reports as Reset,
    // reached once the 0x88 reset is acknowledged.
    EXPECT_EQ(s->LinkMode.load(), 11);
    EXPECT_EQ(s->FlashResult.load(), 0);
    // Code with no address line is placed from 08003000, the STM32410 start address in
    // TestModelTable.
    EXPECT_EQ(device->ProgrammedCode(), ImageBytes(image, 0x08003000));
    EXPECT_FALSE(device->InBootloader());
    // After the reset, the device reports the UpdatedSWVer that the fixture configured.
    EXPECT_EQ(device->Config().SWVer, "203001");

    const std::string sum = Hex4(ImageSum(image));
    // File Size is 40 lines times 16 bytes. Both checksum lines must carry the same value, and the
    // first has two blanks before "code".
    const std::vector<std::string> expected = {
        "File Size:640Bytes",           "Version of startup code and Date:BL1.02 2023-11-08",
        "Device NO.:BV24000123",        "Start to erase main flash...",
        "Successful erase main flash!", "Start to write code...",
        "Successful write code!",       "The CRC-16 checksum of  code file is " + sum,
        "Start to verify code...",      "The CRC-16 checksum of MCU is " + sum,
        "Successful verify all code!",  "Device reset.",
    };
    EXPECT_EQ(ui.Log(), expected);
    // A run that ended in reset leaves nothing half done, so no question is put before the next
    // run.
    EXPECT_FALSE(AskBeforeNextRun(*s));
}

// No verify and no reset, so the end frame 0x86 closes the run.
TEST_F(BootRun, WriteCodeAloneFinishesAfterTheEndFrame) {
    s->Flash = {};
    s->Flash.WriteCode = true;
    s->Flash.McuType = "STM32";
    Run();
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x8B, 0x8C, 0x8D, 0x80, 0x85, 0x85, 0x85, 0x86}));
    // 0xFF marks a finished run. The link mode stays 10 because nothing reset the device.
    EXPECT_EQ(s->FlashResult.load(), 0xFF);
    EXPECT_EQ(s->LinkMode.load(), 10);
    EXPECT_TRUE(Logged("Successful write code!"));
    EXPECT_TRUE(Logged("The CRC-16 checksum of  code file is " + Hex4(ImageSum(image))));
    EXPECT_EQ(device->ProgrammedCode(), ImageBytes(image, 0x08003000));
}

// With every switch off, the run fails on the start reply and records its command, 0x80.
TEST_F(BootRun, NoStepSwitchedOnFailsAtTheStartReply) {
    s->Flash = {};
    s->Flash.McuType = "STM32";
    Run();
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x8B, 0x8C, 0x8D, 0x80}));
    EXPECT_EQ(s->FlashResult.load(), 0x80);
    // The run failed after the start, so the user is asked before trying again.
    EXPECT_TRUE(AskBeforeNextRun(*s));
}

// With ReadCode on, 0x8A is the last frame and no 0x88 is sent, even though AutomaticReset is
// still on from the fixture.
TEST_F(BootRun, ReadCodeAndResetBothOnEndWithTheReadBackListingAndNoReset) {
    s->Flash.ReadCode = true;
    SetImage(Join({DataLines(3), {"q"}}));
    Run();
    EXPECT_EQ(CountSent(0x88), 0u);
    EXPECT_EQ(Commands().back(), 0x8A);
    EXPECT_EQ(s->FlashResult.load(), 0xFF);
    EXPECT_TRUE(device->InBootloader());

    const auto listing = ui.Of("logset");
    ASSERT_EQ(listing.size(), 1u);
    // The listing starts at the STM32 start address. Bytes come back as upper-case pairs, each
    // followed by a blank, and the q line closes it.
    EXPECT_EQ(listing[0],
              "@08003000\n"
              "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"
              "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \n"
              "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F \n"
              "q");
    EXPECT_EQ(ui.Log().back(), "Successful read code!");
}

// The first run writes the default 40 lines in three 0x85 frames. The second run only verifies,
// against the checksum kept from the first.
TEST_F(BootRun, VerifyWithoutWriteUsesTheChecksumOfTheLastWriteOfThisProgramRun) {
    s->Flash = {};
    s->Flash.McuType = "STM32";
    s->Flash.WriteCode = true;
    Run();
    ASSERT_EQ(s->FlashResult.load(), 0xFF);

    // FlashResult is set back to 0 by hand between runs.
    s->FlashResult.store(0);
    s->Flash.WriteCode = false;
    s->Flash.VerifyCode = true;
    ui.Clear();
    Run();
    EXPECT_TRUE(Logged("Successful verify all code!"));
    EXPECT_EQ(s->FlashResult.load(), 0xFF);
    EXPECT_EQ(CountSent(0x85), 3u);  // only those of the first run
}

// The device already holds code, but nothing was written in this program run, so the expected
// checksum is 0, the compare fails and the run ends with 0x87.
TEST_F(BootRun, VerifyWithoutAnyWriteInThisProgramRunComparesWithZero) {
    device->Configure([](SimDeviceConfig& c) { c.Boot.StartsProgrammed = true; });
    s->Flash = {};
    s->Flash.McuType = "STM32";
    s->Flash.VerifyCode = true;
    Run();
    EXPECT_TRUE(Logged("CRC-16 Error!"));
    EXPECT_EQ(s->FlashResult.load(), 0x87);
}

// Frames written that are byte for byte the n-th data frame sent.
size_t TimesSent(const std::vector<Bytes>& writes, size_t n) {
    // Collects the distinct data frames in the order first sent. A repeat is byte for byte the
    // same, so it does not add a new entry.
    std::vector<Bytes> data;
    for (const auto& w : writes) {
        if (CommandOf(w) == 0x85 && std::find(data.begin(), data.end(), w) == data.end())
            data.push_back(w);
    }
    // Asking for a frame that was never sent counts 0.
    if (n >= data.size()) return 0;
    // Counts the original send plus every repeat of that frame.
    return static_cast<size_t>(std::count(writes.begin(), writes.end(), data[n]));
}

// RefuseDataFrame 2 names the frame that TimesSent finds at index 1. One send plus five repeats
// are allowed before the run gives up.
TEST_F(BootRun, DataFrameRefusedFiveTimesIsSentSixTimesAndTheRunGoesOn) {
    device->Configure([](SimDeviceConfig& c) {
        c.Boot.RefuseDataFrame = 2;
        c.Boot.RefuseTimes = 5;
    });
    Run();
    EXPECT_EQ(TimesSent(comm->Writes(), 1), 6u);
    EXPECT_EQ(s->LinkMode.load(), 11);
    EXPECT_EQ(device->ProgrammedCode(), ImageBytes(image, 0x08003000));
    // A refused frame was not written, so nothing forces an extra check.
    EXPECT_EQ(CountSent(0x87), 1u);
}

// A sixth refusal uses up the repeats. The run stops with the command of the refused frame, and
// nothing follows it on the line.
TEST_F(BootRun, DataFrameRefusedSixTimesFailsWith85) {
    device->Configure([](SimDeviceConfig& c) {
        c.Boot.RefuseDataFrame = 2;
        c.Boot.RefuseTimes = 6;
    });
    Run();
    EXPECT_EQ(TimesSent(comm->Writes(), 1), 6u);
    EXPECT_EQ(s->FlashResult.load(), 0x85);
    EXPECT_EQ(Commands().back(), 0x85);
    EXPECT_FALSE(Logged("Successful write code!"));
    EXPECT_TRUE(AskBeforeNextRun(*s));
}

// With no @ line in an STM32 image, no 0x84 address frame is sent. Writing starts with a data
// frame.
TEST_F(BootRun, StmImageWithoutAddressLinesWritesFromTheStartOfTheCodeArea) {
    Run();
    EXPECT_EQ(CountSent(0x84), 0u);
    const auto commands = Commands();
    const auto firstWrite = std::find_if(commands.begin(), commands.end(),
                                         [](uint8_t c) { return c == 0x84 || c == 0x85; });
    ASSERT_NE(firstWrite, commands.end());
    EXPECT_EQ(*firstWrite, 0x85);
}

// Each of the three @ lines makes one 0x84 frame before its data. @10000 is above 16 bits but
// still below FlashEnd 1FFFF.
TEST_F(BootRun, MspImageSetsEachAddressBeforeItsDataAndLandsThere) {
    device->Configure([](SimDeviceConfig& c) {
        c.Boot.DeviceType = "F2618";
        c.Boot.FlashStart = 0x3100;
        c.Boot.FlashEnd = 0x1FFFF;
    });
    s->Flash.McuType = "MSP430";
    SetImage(Join({{"@3100"},
                   DataLines(20),
                   {"@8000"},
                   DataLines(3, 0x40),
                   {"@10000"},
                   DataLines(1, 0x80),
                   {"q"}}));
    Run();
    EXPECT_EQ(CountSent(0x84), 3u);
    EXPECT_EQ(s->LinkMode.load(), 11);
    // Every data block follows an address line, so the start passed to ImageBytes never applies.
    EXPECT_EQ(device->ProgrammedCode(), ImageBytes(image, 0));
}

// 230 copies of "01 " make 690 characters, and the final "0" makes 691.
TEST_F(BootRun, ImageLineOf691CharactersFailsWithTheCommandOfTheReplyBeingHandled) {
    std::string longLine;
    for (int k = 0; k < 230; ++k) longLine += "01 ";
    longLine += "0";  // 691 characters

    // As the first line: the write step cannot start after the erase reply.
    SetImage({longLine, "q"});
    Run();
    // The long line is met while the erase reply is handled, so the run fails with that reply's
    // command, 0x82.
    EXPECT_EQ(s->FlashResult.load(), 0x82);
    EXPECT_EQ(CountSent(0x85), 0u);
    EXPECT_TRUE(Logged("Error Code!"));
    EXPECT_FALSE(Logged("Start to write code..."));
}

TEST_F(BootRun, ImageLineOf691CharactersAfterDataFailsWith85) {
    std::string longLine;
    for (int k = 0; k < 230; ++k) longLine += "01 ";
    SetImage(Join({DataLines(20), {longLine + "0"}, {"q"}}));
    Run();
    EXPECT_EQ(s->FlashResult.load(), 0x85);
    EXPECT_EQ(ui.Log().back(), "Error Code!");
}

// "x@4000" is taken up after the address reply for @3100 comes in, so the run fails with 0x84.
TEST_F(BootRun, AddressLineWithATextBeforeItsAtSignFailsWithTheAddressReply) {
    device->Configure([](SimDeviceConfig& c) {
        c.Boot.DeviceType = "F2618";
        c.Boot.FlashStart = 0x3100;
        c.Boot.FlashEnd = 0x1FFFF;
    });
    s->Flash.McuType = "MSP430";
    SetImage(Join({{"@3100"}, {"x@4000"}, DataLines(2), {"q"}}));
    Run();
    EXPECT_EQ(s->FlashResult.load(), 0x84);
    EXPECT_EQ(ui.Log().back(), "Error Code!");
}

// The image is deleted after the start but before any reply is pumped. The write step reads it
// again after the erase and fails there, before any 0x86.
TEST_F(BootRun, ImageGoneBeforeTheWriteStepFailsInsteadOfWritingNothing) {
    StartFirmwareUpdate(*s, FirmwareImages{store.Path(), {}});
    std::filesystem::remove(store.Path() / "RAZEncryptioninformation_KOVAN");
    comm->Pump(*s);
    EXPECT_EQ(s->FlashResult.load(), 0x82);
    EXPECT_TRUE(Logged("Error Code!"));
    EXPECT_EQ(CountSent(0x86), 0u);
}

// A device with no model name is refused before the first write, and FirmwareModelType stays 0.
TEST_F(BootRun, DeviceOfNoKnownModelIsRefusedBeforeAnyFrame) {
    s->DeviceInfo.Model = "";
    Run();
    EXPECT_TRUE(comm->Writes().empty());
    EXPECT_EQ(s->FlashResult.load(), 0x44);
    EXPECT_EQ(s->FirmwareModelType.load(), 0);
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Invalid Brevalon Model!"}));
}

// The fixture's firmware is Q7303. A firmware of another model is refused the same way as an
// unknown device.
TEST_F(BootRun, CurrentFirmwareOfAnotherModelIsRefused) {
    s->FirmwareModel = "Q7302";
    Run();
    EXPECT_TRUE(comm->Writes().empty());
    EXPECT_EQ(s->FlashResult.load(), 0x44);
    EXPECT_EQ(s->FirmwareModelType.load(), 0);
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"Invalid Brevalon Model!"}));
}

// The rebuild callback is asked with the model type of the KOVAN image, 3. Returning false refuses
// the run with 0x44 and sends nothing.
TEST_F(BootRun, MissingImageIsRebuiltFromTheModelsCodeFileOrTheRunIsRefused) {
    std::filesystem::remove(store.Path() / "RAZEncryptioninformation_KOVAN");
    std::vector<int> asked;
    StartFirmwareUpdate(*s, FirmwareImages{store.Path(), [&](uint8_t type) {
                                               asked.push_back(type);
                                               return false;
                                           }});
    EXPECT_EQ(asked, (std::vector<int>{3}));
    EXPECT_EQ(s->FlashResult.load(), 0x44);
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"The firmware update is missing!"}));
    EXPECT_TRUE(comm->Writes().empty());

    s->FlashResult.store(0);
    ui.Clear();
    StartFirmwareUpdate(
        *s,
        FirmwareImages{
            store.Path(), [&](uint8_t) {
                // The callback writes two data lines and reports success, so the run starts with
                // File Size 32.
                WriteImage(store, "RAZEncryptioninformation_KOVAN", Join({DataLines(2), {"q"}}));
                return true;
            }});
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"File Size:32Bytes"}));
    // Only the first frame goes out before the replies are pumped.
    ASSERT_EQ(comm->Writes().size(), 1u);
    comm->Pump(*s);
    EXPECT_EQ(s->LinkMode.load(), 11);
}

// In every case here, File Size counts 16 per line other than the q line, whatever the line holds.
// Two address lines give 32, and a line after q still adds 16.
TEST_F(BootRun, ImageWithoutCodeIsRefusedBeforeTheDeviceIsErased) {
    struct Case {
        const char* what;
        std::vector<std::string> image;
        const char* size;
    };
    const Case cases[] = {
        {"terminator only", {"q"}, "File Size:0Bytes"},
        {"empty file", {}, "File Size:0Bytes"},
        {"address lines only", {"@3100", "@8000", "q"}, "File Size:32Bytes"},
        {"data lines without a byte pair", {"@3100", "", "1", "q"}, "File Size:48Bytes"},
        {"code after the terminator", {"q", "00 11 "}, "File Size:16Bytes"},
    };
    // Log and result are cleared per case, so each case is checked on its own refusal.
    for (const Case& c : cases) {
        SetImage(c.image);
        ui.Clear();
        s->FlashResult.store(0);
        StartFirmwareUpdate(*s, FirmwareImages{store.Path(), {}});
        EXPECT_EQ(ui.Log(), (std::vector<std::string>{c.size, "The firmware update is missing!"}))
            << c.what;
        EXPECT_EQ(s->FlashResult.load(), 0x44) << c.what;
        EXPECT_TRUE(comm->Writes().empty()) << c.what;
    }

    // One code byte is enough to start.
    SetImage({"@3100", "5A ", "q"});
    ui.Clear();
    s->FlashResult.store(0);
    // One byte pair after the address line lets the run start. Only the first frame goes out,
    // because nothing is pumped.
    StartFirmwareUpdate(*s, FirmwareImages{store.Path(), {}});
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"File Size:32Bytes"}));
    EXPECT_EQ(comm->Writes().size(), 1u);
}

}  // namespace
