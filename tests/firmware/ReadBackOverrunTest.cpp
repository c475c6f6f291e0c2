// A read-back that arrives faster than the dispatcher takes it: more bytes than
// the receive ring holds come in before the dispatcher has handled any of the
// burst. The listing would have a hole, so the read-back step fails instead of
// reporting success.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "BootTestSupport.h"
#include "link/RS232Thread.h"
#include "link/ReceiveRing.h"

using namespace boottest;

namespace {

// The receive ring's positions, and a burst well beyond them.
constexpr size_t kRingPositions = 1048576;
constexpr size_t kBurstCodeBytes = kRingPositions + 64 * 1024;

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

template <typename Pred>
bool WaitFor(Pred done, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ReadBackOverrun : public ::testing::Test {
  protected:
    ReadBackOverrun() {
        s.ModelTable = TestModelTable();
        s.Flash.ReadCode = true;  // the run goes straight from its start to the read-back
        s.Flash.McuType = "STM32";
        s.DeviceInfo.Model = "KOVAN";
        s.FirmwareModel = "Q7303";
        WriteImage(store, "RAZEncryptioninformation_KOVAN", Join({DataLines(4), {"q"}}));
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
    }
    ~ReadBackOverrun() override { dispatcher.reset(); }

    // Connected in the bootloader, identified and started: the read-code
    // request has gone out.
    void StartReadBack() {
        s.LinkMode.store(10);
        s.Connected.store(1);
        dispatcher = std::make_unique<RS232Thread>(
            s, [this](uint8_t b) { BootReceiveByte(s, b); }, [this] { BootBytesLost(s); });
        StartFirmwareUpdate(s, FirmwareImages{store.Path(), {}});
        // Each reply once its request has gone out, as a device answers.
        size_t requests = 1;
        for (const Bytes& reply :
             {Reply(0x8B, 0x91, TextBytes("410")), Reply(0x8C, 0x91, TextBytes("BL1.02")),
              Reply(0x8D, 0x91, TextBytes("BV1")), Reply(0x80, 0x91)}) {
            ASSERT_TRUE(comm.WaitForWrites(requests));
            Comm1ReceiveData(s, reply.data(), reply.size());
            ++requests;
        }
        ASSERT_TRUE(comm.WaitForWrites(5));
        ASSERT_EQ(HexText(comm.Writes().back()), "00 FE 01 8A 8B");
    }

    // The device's whole answer to read code: address, data replies of 252
    // code bytes, end.
    static Bytes ReadBackBurst(size_t codeBytes) {
        Bytes burst = Reply(0x8A, 0x9A, {0x08, 0x00, 0x30, 0x00});
        for (size_t sent = 0; sent < codeBytes; sent += 252) {
            const Bytes reply =
                Reply(0x8A, 0x9B, Bytes(std::min<size_t>(252, codeBytes - sent), 0xA5));
            burst.insert(burst.end(), reply.begin(), reply.end());
        }
        const Bytes end = Reply(0x8A, 0x9C);
        burst.insert(burst.end(), end.begin(), end.end());
        return burst;
    }

    RecordingUi ui;
    WriteRecordingComm comm;
    SharedState s{ui, comm};
    TempFolder store;
    std::unique_ptr<RS232Thread> dispatcher;
};

TEST_F(ReadBackOverrun, MoreThanTheRingHoldsFailsTheReadBackWithAMessageInsteadOfSuccess) {
    StartReadBack();
    // One block, stored before the dispatcher can take a byte of it.
    const Bytes burst = ReadBackBurst(kBurstCodeBytes);
    Comm1ReceiveData(s, burst.data(), burst.size());

    ASSERT_TRUE(WaitFor([&] { return s.FlashResult.load() != 0; }));
    EXPECT_EQ(s.FlashResult.load(), 0x8A);
    // Let the dispatcher go through what the ring held: the end reply among it
    // must not turn the failure into success.
    ASSERT_TRUE(dispatcher->WaitUntilDrained(20000));
    EXPECT_EQ(s.FlashResult.load(), 0x8A);
    const auto log = ui.Log();
    EXPECT_TRUE(Contains(log, "Failed to read code: bytes of the read-back were lost."));
    EXPECT_FALSE(Contains(log, "Successful read code!"));
}

TEST_F(ReadBackOverrun, ABurstThatFitsTheRingIsReadBackWhole) {
    StartReadBack();
    // The largest code area of the model table, sent without a pause.
    const size_t area = 0x0807FFFF - 0x08003000 + 1;
    const Bytes burst = ReadBackBurst(area);
    ASSERT_LT(burst.size(), kRingPositions);
    Comm1ReceiveData(s, burst.data(), burst.size());

    ASSERT_TRUE(WaitFor([&] { return s.FlashResult.load() != 0; }));
    EXPECT_EQ(s.FlashResult.load(), 0xFF);
    EXPECT_TRUE(Contains(ui.Log(), "Successful read code!"));
    // "@08003000", one line per 16 code bytes (the last one short), "q".
    const auto listings = ui.Of("logset");
    ASSERT_EQ(listings.size(), 1u);
    const std::string& listing = listings[0];
    EXPECT_EQ(listing.substr(0, 10), "@08003000\n");
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1 + (area + 15) / 16);
    EXPECT_EQ(listing.substr(listing.size() - 2), "\nq");
}

}  // namespace
