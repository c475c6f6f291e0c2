// The virtual breathalyser in its bootloader: identification, the flash memory
// of its code area, erase, blank check, write, verify, read-back, the reset into
// the normal protocol, and the faults it can be told to show.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "WireHelpers.h"
#include "sim/SimComm.h"
#include "sim/VirtualBreathalyser.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// A request as the PC frames it: 00 FE, LEN, body, low byte of LEN plus the body.
Bytes Request(const Bytes& body) {
    // Example: body 80 gives 00 FE 01 80 81, because 0x01 + 0x80 = 0x81. LEN is one byte, so a
    // body must be no longer than 255 bytes.
    Bytes frame{0x00, 0xFE, static_cast<uint8_t>(body.size())};
    unsigned sum = frame[2];
    for (uint8_t b : body) {
        frame.push_back(b);
        sum += b;
    }
    frame.push_back(static_cast<uint8_t>(sum & 0xFF));
    return frame;
}

struct BootReply {
    Bytes Body;  // command, status, data
    bool SumOk = false;
};

// Splits a stream of bootloader frames.
std::vector<BootReply> SplitBoot(const Bytes& bytes) {
    std::vector<BootReply> out;
    size_t i = 0;
    while (i + 4 <= bytes.size() && bytes[i] == 0x00 && bytes[i + 1] == 0xFE) {
        const size_t len = bytes[i + 2];
        if (i + 4 + len > bytes.size()) break;
        unsigned sum = static_cast<unsigned>(len);
        BootReply r;
        for (size_t k = 0; k < len; ++k) {
            r.Body.push_back(bytes[i + 3 + k]);
            sum += bytes[i + 3 + k];
        }
        r.SumOk = (sum & 0xFF) == bytes[i + 3 + len];
        out.push_back(r);
        i += 4 + len;
    }
    EXPECT_EQ(i, bytes.size()) << "bytes that are no bootloader frame";
    return out;
}

// a is taken by value, so the caller's bytes stay unchanged.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class SimBootloaderTest : public ::testing::Test {
  protected:
    // Each test gets a new device that starts in its bootloader with the default settings.
    SimBootloaderTest() {
        SimDeviceConfig config;
        config.InBootloader = true;
        device = std::make_unique<VirtualBreathalyser>(config);
    }
    std::vector<BootReply> Ask(const Bytes& body) {
        return SplitBoot(device->Receive(Request(body)));
    }
    // The only reply to a request; its sum must be right.
    Bytes One(const Bytes& body) {
        const auto replies = Ask(body);
        EXPECT_EQ(replies.size(), 1u);
        if (replies.empty()) return {};
        EXPECT_TRUE(replies[0].SumOk);
        return replies[0].Body;
    }
    // Lets a test change only the bootloader part of the device settings.
    void Configure(const std::function<void(SimBootConfig&)>& change) {
        device->Configure([&](SimDeviceConfig& c) { change(c.Boot); });
    }

    std::unique_ptr<VirtualBreathalyser> device;
};

TEST_F(SimBootloaderTest, IdentifiesItselfWithTypeBootVersionAndNumber) {
    EXPECT_EQ(One(Hex("8B")), Cat(Hex("8B 91"), {'4', '1', '0'}));
    EXPECT_EQ(One(Hex("8C")), Cat(Hex("8C 91"), Bytes{'B', 'L', '1', '.', '0', '2', ' ', '2', '0',
                                                      '2', '3', '-', '1', '1', '-', '0', '8'}));
    EXPECT_EQ(One(Hex("8D")),
              Cat(Hex("8D 91"), Bytes{'B', 'V', '2', '4', '0', '0', '0', '1', '2', '3'}));
    EXPECT_EQ(One(Hex("80")), Hex("80 91"));
    // The start frame of a run comes after three ESC bytes.
    const auto replies = SplitBoot(device->Receive(Cat(Hex("1B 1B 1B"), Request(Hex("8B")))));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Body[0], 0x8B);
}

TEST_F(SimBootloaderTest, EraseReportsProgressThroughTheCodeAreaAndThenDone) {
    Configure([](SimBootConfig& b) { b.EraseStep = 0x8000; });
    const auto replies = Ask(Hex("82"));
    // With EraseStep 0x8000 and the default area, progress is reported at 0x08003000, 0x0800B000,
    // 0x08013000 and 0x0801B000, followed by a bare 82 91 for done.
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[0].Body, Hex("82 91 08 00 30 00"));
    EXPECT_EQ(replies[1].Body, Hex("82 91 08 00 B0 00"));
    EXPECT_EQ(replies[2].Body, Hex("82 91 08 01 30 00"));
    EXPECT_EQ(replies[3].Body, Hex("82 91 08 01 B0 00"));
    EXPECT_EQ(replies[4].Body, Hex("82 91"));
    for (const auto& r : replies) EXPECT_TRUE(r.SumOk);
}

TEST_F(SimBootloaderTest, BlankCheckFailsAtTheFirstProgrammedAddressUntilErased) {
    Configure([](SimBootConfig& b) {
        b.StartsProgrammed = true;
        b.EraseStep = 0x10000;
    });
    // A programmed device fails its blank check with status 92 and the first programmed address.
    EXPECT_EQ(One(Hex("83")), Hex("83 92 08 00 30 00"));
    Ask(Hex("82"));
    const auto replies = Ask(Hex("83"));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].Body, Hex("83 91 08 00 30 00"));
    EXPECT_EQ(replies[1].Body, Hex("83 91 08 01 30 00"));
    EXPECT_EQ(replies[2].Body, Hex("83 91"));

    One(Hex("80"));
    One(Hex("85 00"));
    // After one byte is written at the start of the area, the blank check fails again and carries
    // an address, so the body has 6 bytes, not the 2 of a bare done reply.
    EXPECT_EQ(One(Hex("83")).size(), 6u);  // blank up to 08003000 no more
}

TEST_F(SimBootloaderTest, WritesAtTheAddressSetInsideTheCodeAreaAndVerifiesTheSumItHolds) {
    Ask(Hex("82"));
    EXPECT_EQ(One(Hex("80")), Hex("80 91"));
    EXPECT_EQ(One(Hex("85 01 02 03")), Hex("85 91"));
    EXPECT_EQ(One(Hex("84 08 00 40 00")), Hex("84 91"));
    EXPECT_EQ(One(Hex("85 FF")), Hex("85 91"));
    // The reported sum is two bytes, high byte first: 1 + 2 + 3 + 0xFF = 0x105 gives 01 05.
    EXPECT_EQ(One(Hex("87")), Hex("87 91 01 05"));  // 1 + 2 + 3 + 0xFF

    const auto code = device->ProgrammedCode();
    ASSERT_EQ(code.size(), 4u);
    // The start frame puts the write address at the area start, and each data byte moves it on by
    // one.
    EXPECT_EQ(code[0], (std::pair<uint32_t, uint8_t>{0x08003000, 0x01}));
    EXPECT_EQ(code[2], (std::pair<uint32_t, uint8_t>{0x08003002, 0x03}));
    EXPECT_EQ(code[3], (std::pair<uint32_t, uint8_t>{0x08004000, 0xFF}));

    // Outside the code area, or running over its end: refused, nothing written.
    EXPECT_EQ(One(Hex("84 08 00 2F FF")), Hex("84 92"));
    EXPECT_EQ(One(Hex("84 08 02 00 00")), Hex("84 92"));
    EXPECT_EQ(One(Hex("84 08 01 FF FF")), Hex("84 91"));
    EXPECT_EQ(One(Hex("85 11 22")), Hex("85 92"));
    EXPECT_EQ(One(Hex("84")), Hex("84 92"));  // an address frame without its address
    EXPECT_EQ(device->ProgrammedCode().size(), 4u);
}

TEST_F(SimBootloaderTest, ProgrammingOnlyClearsBitsSoAByteWrittenTwiceIsTheirAnd) {
    Ask(Hex("82"));
    One(Hex("80"));
    One(Hex("85 0F"));
    One(Hex("84 08 00 30 00"));
    One(Hex("85 F3"));
    // 0x0F & 0xF3 = 0x03: a second write can only clear bits that erase had set.
    EXPECT_EQ(device->Flash()[0], 0x03);
}

TEST_F(SimBootloaderTest, ReadCodeSendsEachProgrammedStretchWithItsAddressThenTheEnd) {
    Configure([](SimBootConfig& b) { b.ReadChunk = 2; });
    Ask(Hex("82"));
    One(Hex("80"));
    One(Hex("85 01 02 03"));
    One(Hex("84 08 00 40 00"));
    One(Hex("85 AA"));
    const auto replies = Ask(Hex("8A"));
    std::vector<Bytes> bodies;
    for (const auto& r : replies) {
        EXPECT_TRUE(r.SumOk);
        bodies.push_back(r.Body);
    }
    // With ReadChunk 2, the three-byte stretch is split into 01 02 and 03. 9A carries an address,
    // 9B data and 9C the end.
    EXPECT_EQ(bodies,
              (std::vector<Bytes>{Hex("8A 9A 08 00 30 00"), Hex("8A 9B 01 02"), Hex("8A 9B 03"),
                                  Hex("8A 9A 08 00 40 00"), Hex("8A 9B AA"), Hex("8A 9C")}));
}

TEST_F(SimBootloaderTest, ReadingTheWholeAreaSendsEveryByteErasedOnesTooFromTheStart) {
    Configure([](SimBootConfig& b) {
        b.ReadWholeArea = true;
        b.ReadChunk = 252;
        b.FlashStart = 0x08003000;
        b.FlashEnd = 0x080031FF;  // 512 bytes: two full replies and one of 8
    });
    Ask(Hex("82"));
    One(Hex("80"));
    One(Hex("85 01 02 03"));
    const auto replies = Ask(Hex("8A"));
    // 512 bytes in chunks of 252 gives 252 + 252 + 8, so there are three data replies between the
    // address reply and the end reply.
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[0].Body, Hex("8A 9A 08 00 30 00"));
    Bytes code;
    for (size_t k = 1; k < 4; ++k) {
        EXPECT_TRUE(replies[k].SumOk);
        EXPECT_EQ(Bytes(replies[k].Body.begin(), replies[k].Body.begin() + 2), Hex("8A 9B"));
        code.insert(code.end(), replies[k].Body.begin() + 2, replies[k].Body.end());
    }
    EXPECT_EQ(replies[1].Body.size(), 2u + 252u);
    ASSERT_EQ(code.size(), 512u);
    EXPECT_EQ(Bytes(code.begin(), code.begin() + 4), Hex("01 02 03 FF"));
    // Erased bytes read back as FF, which is why the whole area holds 512 bytes although only
    // three were written.
    EXPECT_EQ(code.back(), 0xFF);
    EXPECT_EQ(replies[4].Body, Hex("8A 9C"));
}

TEST_F(SimBootloaderTest, ResetAfterACompleteWriteReturnsToTheNormalProtocolWithTheNewVersion) {
    device->Configure([](SimDeviceConfig& c) {
        c.SWVer = "202105";
        c.Boot.UpdatedSWVer = "203001";
    });
    // While the device is in the bootloader, a normal-protocol request gets no normal frame.
    EXPECT_TRUE(SplitFrames(device->Receive(Hex("AA FE 00 03 6A 11 7E"))).empty());
    Ask(Hex("82"));
    One(Hex("80"));
    One(Hex("85 01 02"));
    EXPECT_EQ(One(Hex("86 71")), Hex("86 91"));
    EXPECT_EQ(One(Hex("88")), Hex("88 91"));
    EXPECT_FALSE(device->InBootloader());

    const auto frames = SplitFrames(device->Receive(Hex("AA FE 00 03 6A 11 7E")));
    ASSERT_EQ(frames.size(), 1u);
    // After the end frame 86 and the reset 88, the version at payload offset 28 is UpdatedSWVer.
    EXPECT_EQ(Text(frames[0].Payload, 28, 6), "203001");
    // Back in the normal protocol, bootloader requests go unanswered.
    EXPECT_TRUE(SplitBoot(device->Receive(Request(Hex("87")))).empty());
}

TEST_F(SimBootloaderTest, ResetWithoutACompleteWriteKeepsTheVersion) {
    device->Configure([](SimDeviceConfig& c) {
        c.SWVer = "202105";
        c.Boot.UpdatedSWVer = "203001";
    });
    One(Hex("80"));
    One(Hex("85 01 02"));  // no end frame
    One(Hex("88"));
    // Without the end frame, the reset leaves SWVer as it was.
    EXPECT_EQ(device->Config().SWVer, "202105");
}

TEST_F(SimBootloaderTest, RefusesTheKthDataFrameNTimesThenTakesIt) {
    Configure([](SimBootConfig& b) {
        b.RefuseDataFrame = 2;
        b.RefuseTimes = 2;
    });
    One(Hex("8B"));
    One(Hex("80"));
    EXPECT_EQ(One(Hex("85 01")), Hex("85 91"));
    EXPECT_EQ(One(Hex("85 02")), Hex("85 92"));
    EXPECT_EQ(One(Hex("85 02")), Hex("85 92"));
    EXPECT_EQ(One(Hex("85 02")), Hex("85 91"));
    // Only the accepted frames write anything: 01, then 02 once, for two programmed bytes.
    EXPECT_EQ(device->ProgrammedCode().size(), 2u);
    // Once only: the next run is not refused.
    One(Hex("8B"));
    One(Hex("80"));
    One(Hex("85 01"));
    EXPECT_EQ(One(Hex("85 02")), Hex("85 91"));
}

TEST_F(SimBootloaderTest, CorruptsTheChecksumOfTheKthReplyOfARun) {
    Configure([](SimBootConfig& b) { b.CorruptReply = 2; });
    EXPECT_TRUE(Ask(Hex("8B"))[0].SumOk);
    const auto second = Ask(Hex("8C"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0].SumOk);
    // Only the second reply is spoiled; the third one, sent after the same request, carries a
    // correct sum again.
    EXPECT_TRUE(Ask(Hex("8C"))[0].SumOk);
}

TEST_F(SimBootloaderTest, CorruptedDataReplyComesAfterTheFrameWasWritten) {
    Configure([](SimBootConfig& b) { b.CorruptDataReply = 1; });
    One(Hex("8B"));
    One(Hex("80"));
    const auto replies = Ask(Hex("85 5A"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].SumOk);
    // The byte is written before the spoiled reply goes out, so sending the frame again writes the
    // byte a second time at the next address.
    EXPECT_EQ(device->ProgrammedCode().size(), 1u);
    One(Hex("85 5A"));  // sent again: written again, one further on
    EXPECT_EQ(device->ProgrammedCode().size(), 2u);
}

TEST_F(SimBootloaderTest, FallsSilentAfterKDataFramesUntilPluggedInAgain) {
    Configure([](SimBootConfig& b) { b.SilentAfterDataFrames = 2; });
    One(Hex("8B"));
    One(Hex("80"));
    One(Hex("85 01"));
    One(Hex("85 02"));  // still answered
    EXPECT_TRUE(device->IsSilent());
    EXPECT_TRUE(device->Receive(Request(Hex("85 03"))).empty());
    // Clearing the silence stands in for plugging the device in again. The device stays in its
    // bootloader and answers as before.
    device->SetSilent(false);
    EXPECT_TRUE(device->InBootloader());
    EXPECT_EQ(One(Hex("8B")), Cat(Hex("8B 91"), {'4', '1', '0'}));
}

TEST_F(SimBootloaderTest, WrongVerifySumIsOneOff) {
    Configure([](SimBootConfig& b) { b.WrongVerifySum = true; });
    One(Hex("80"));
    One(Hex("85 10"));
    // The true sum of the single byte 10 is 0x10; the device reports one more, 0x11.
    EXPECT_EQ(One(Hex("87")), Hex("87 91 00 11"));
}

TEST_F(SimBootloaderTest, DataFramesTakeTheDevicesTimeBeforeTheirReply) {
    Configure([](SimBootConfig& b) { b.DataFrameTime = 3ms; });
    One(Hex("80"));
    EXPECT_EQ(device->TakeAnswerDelay(), 0us);
    device->Receive(Cat(Request(Hex("85 01")), Request(Hex("85 02"))));
    // The delays of both data frames in one Receive add up to 3 ms + 3 ms = 6 ms. Taking the delay
    // sets it back to zero, and the start frame adds none.
    EXPECT_EQ(device->TakeAnswerDelay(), 6ms);
    EXPECT_EQ(device->TakeAnswerDelay(), 0us);
}

TEST_F(SimBootloaderTest, ResetWithoutAcknowledgementStillLeavesTheBootloader) {
    Configure([](SimBootConfig& b) { b.AckReset = false; });
    // No reply frame is sent, yet the device has still left its bootloader.
    EXPECT_TRUE(device->Receive(Request(Hex("88"))).empty());
    EXPECT_FALSE(device->InBootloader());
}

TEST(SimResetRequest, IsAcceptedIgnoredOrRefusedAsConfigured) {
    const Bytes reset = Hex("AA FE 80 0B A0 11 52 65 73 65 74 4D 43 55 24");
    const struct {
        SimDeviceConfig::ResetReply reply;
        const char* answer;
        bool bootloader;
    } cases[] = {
        {SimDeviceConfig::ResetReply::Accept, "AA FE 00 03 A0 22 C5", true},
        {SimDeviceConfig::ResetReply::Silent, "", false},
        {SimDeviceConfig::ResetReply::Refuse, "AA FE 00 03 A0 33 D6", false},
    };
    for (const auto& c : cases) {
        SimDeviceConfig config;
        config.ResetRequest = c.reply;
        VirtualBreathalyser device(config);
        EXPECT_EQ(device.Receive(reset), Hex(c.answer)) << c.answer;
        EXPECT_EQ(device.InBootloader(), c.bootloader) << c.answer;
    }
}

TEST(SimModelTable, CodeAreaOfADeviceTypeComesFromTheShippedModelTable) {
    std::ifstream in(std::string(BREV_SOURCE_DIR) + "/settings/model.ini");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // An ifstream that fails to open yields no lines, and this assert catches it before the
    // lookups run.
    ASSERT_FALSE(lines.empty());

    uint32_t start = 0;
    uint32_t end = 0;
    ASSERT_TRUE(SimCodeAreaFromModelTable(lines, "STM32", "414", start, end));
    EXPECT_EQ(start, 0x08003000u);
    EXPECT_EQ(end, 0x0807FFFFu);
    ASSERT_TRUE(SimCodeAreaFromModelTable(lines, "MSP430", "F5438", start, end));
    EXPECT_EQ(start, 0x5C00u);
    EXPECT_EQ(end, 0x45BFFu);
    // A known type under the wrong MCU, or an MCU that is not in the table, gives false.
    EXPECT_FALSE(SimCodeAreaFromModelTable(lines, "STM32", "F5438", start, end));
    EXPECT_FALSE(SimCodeAreaFromModelTable(lines, "AT24", "410", start, end));
}

TEST(SimCommBootloader, AnswerOfABusyDeviceArrivesNoSoonerThanItsWorkAllows) {
    SimComm comm;
    SimDeviceConfig config;
    config.InBootloader = true;
    config.Boot.DataFrameTime = 40ms;
    comm.AddDevice("COM9", config);
    std::mutex mutex;
    Bytes received;
    std::chrono::steady_clock::time_point arrived{};
    // The mutex guards received and arrived between the handler and the checks at the end.
    comm.SetReceiveHandler([&](const uint8_t* data, size_t n) {
        std::lock_guard lock(mutex);
        received.insert(received.end(), data, data + n);
        arrived = std::chrono::steady_clock::now();
    });
    ASSERT_TRUE(comm.OpenCommon("COM9", 115200));
    const Bytes start = Request(Hex("80"));
    ASSERT_TRUE(comm.WriteCommData(start.data(), static_cast<uint16_t>(start.size())));
    ASSERT_TRUE(comm.WaitUntilIdle(2s));
    const Bytes write = Request(Hex("85 01"));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(comm.WriteCommData(write.data(), static_cast<uint16_t>(write.size())));
    ASSERT_TRUE(comm.WaitUntilIdle(2s));
    std::lock_guard lock(mutex);
    EXPECT_EQ(SplitBoot(received).size(), 2u);
    // arrived holds the time of the last delivery, so it is no sooner than 40 ms after the data
    // frame was written.
    EXPECT_GE(arrived - sent, 40ms);
}

}  // namespace
