// The receive ring and the dispatcher thread that drains it into the parsers.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "LinkTestSupport.h"
#include "link/RS232Thread.h"
#include "link/ReceiveRing.h"

namespace {

using ReceivePath = LinkTest;

// Positions of the receive ring: room for a read-back of the largest code area
// (500 KiB) sent without a pause.
constexpr uint32_t kPositions = 1048576;

void Deliver(SharedState& s, const std::vector<uint8_t>& bytes) {
    Comm1ReceiveData(s, bytes.data(), bytes.size());
}

// Waits until the dispatcher has taken everything stored so far.
bool WaitDrained(SharedState& s, int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (s.RxReadPos.load() != s.RxWritePos.load()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// In these the reader has taken everything up to the write position.
TEST_F(ReceivePath, BlockAtTheEndOfTheRingWrapsToTheStart) {
    s.RxWritePos = kPositions - 5;
    s.RxReadPos = kPositions - 5;
    const uint32_t signal = s.RxSignal.load();
    Deliver(s, Bytes("01 02 03 04 05 06 07 08 09 0A"));
    EXPECT_EQ(s.RxWritePos, 5u);
    EXPECT_EQ(Hex({s.RxRing.end() - 5, s.RxRing.end()}), "01 02 03 04 05");
    EXPECT_EQ(Hex({s.RxRing.begin(), s.RxRing.begin() + 5}), "06 07 08 09 0A");
    EXPECT_EQ(s.RxLostBytes, 0u);
    EXPECT_NE(s.RxSignal.load(), signal);
}

TEST_F(ReceivePath, BlockEndingAtTheLastPositionLeavesTheWritePositionAtZero) {
    s.RxWritePos = kPositions - 5;
    s.RxReadPos = kPositions - 5;
    Deliver(s, Bytes("01 02 03 04 05"));
    EXPECT_EQ(s.RxWritePos, 0u);
    EXPECT_EQ(s.RxRing[kPositions - 1], 0x05);
}

TEST_F(ReceivePath, WritePositionBeyondTheRingIsResetFirst) {
    s.RxWritePos = kPositions;
    Deliver(s, Bytes("AB"));
    EXPECT_EQ(s.RxRing[0], 0xAB);
    EXPECT_EQ(s.RxWritePos, 1u);
}

// Whatever the reader has not taken stays; what does not fit is counted as lost.
TEST_F(ReceivePath, BytesTheRingHasNoRoomForAreDroppedAndCountedNotWrittenOverUnreadOnes) {
    struct Case {
        const char* name;
        uint32_t write, read;  // positions before the block
        size_t block;
        uint32_t lost;
        uint32_t writeAfter;
    } cases[] = {
        {"an empty ring takes all but one place", 10, 10, kPositions - 1, 0, 9},
        {"one byte too many", 10, 10, kPositions, 1, 9},
        {"unread bytes keep their places", 100, 40, kPositions - 60, 1, 39},
        {"a reader behind the wrap", 5, 20, 15, 1, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.RxWritePos = c.write;
        s.RxReadPos = c.read;
        s.RxLostBytes = 0;
        s.RxRing[c.read] = 0x5A;  // the next byte the reader takes, when there is one
        Deliver(s, std::vector<uint8_t>(c.block, 0xC3));
        EXPECT_EQ(s.RxLostBytes, c.lost);
        EXPECT_EQ(s.RxWritePos, c.writeAfter);
        if (c.write != c.read) EXPECT_EQ(s.RxRing[c.read], 0x5A);
    }
}

TEST_F(ReceivePath, ANewRingLosesNothingThatFitsAndForgetsEarlierLosses) {
    s.RxLostBytes = 7;
    s.RxWritePos = 300;
    s.RxReadPos = 12;  // from a dispatcher of an earlier reset
    AskRingReset(s);
    Deliver(s, std::vector<uint8_t>(kPositions - 1, 0x11));
    EXPECT_EQ(s.RxLostBytes, 0u);
    EXPECT_EQ(s.RxWritePos, kPositions - 1);
}

TEST_F(ReceivePath, NewDispatcherResetsTheProtocolStateBeforeItRuns) {
    s.RxWritePos = 10;
    s.RxReadPos = 3;
    s.OperationState = 2;
    s.ProgressCount = 5;
    s.RxState = Body;
    RS232Thread thread(s);
    EXPECT_EQ(s.RxReadPos, 0);
    EXPECT_EQ(s.OperationState, 0);
    EXPECT_EQ(s.ProgressCount, 0);
    EXPECT_EQ(s.RxState, Hunt);
}

TEST_F(ReceivePath, NewDispatcherDiscardsWhatTheRingHeldAndReadsTheNextBlockFromPositionZero) {
    // A whole frame left unread from before, at positions 3-9 (handled, its bad
    // checksum would be answered with 0x33).
    const auto stale = Bytes("AA FE 00 03 84 00 00");
    std::copy(stale.begin(), stale.end(), s.RxRing.begin() + 3);
    s.RxRing[2048] = 0x77;
    s.RxRing[2049] = 0x77;
    s.RxWritePos = 10;
    s.RxReadPos = 3;
    RS232Thread thread(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(comm.Writes().empty());  // the old frame is never handled

    // The writer starts the ring again before the next block.
    Deliver(s, Bytes("AA FE 00 03 82 00"));
    EXPECT_EQ(s.RxWritePos, 6);
    EXPECT_EQ(Hex({s.RxRing.begin(), s.RxRing.begin() + 7}), "AA FE 00 03 82 00 00");
    EXPECT_EQ(s.RxRing[2048], 0);     // the start of the ring is cleared...
    EXPECT_EQ(s.RxRing[2049], 0x77);  // ...up to position 2048
    Deliver(s, Bytes("85"));
    ASSERT_TRUE(comm.WaitForWrites(1));
    ASSERT_TRUE(WaitDrained(s));
    EXPECT_EQ(Sent(), std::vector<std::string>{"AA FE 00 03 82 22 A7"});
}

TEST_F(ReceivePath, EachByteIsStoredBeforeItsPositionIsPublished) {
    // A reader polls the write position while bytes arrive one block of one
    // byte at a time; every position it sees must already have its byte. Byte
    // p of a lap is p % 250 + 1, never 0, and the ring is cleared between laps
    // while the reader waits.
    enum Phase { Reading, Pause, Paused, Quit };
    std::atomic<int> phase{Pause};
    std::atomic<int> seenEarly{0};
    std::thread reader([&] {
        for (;;) {
            const int p = phase.load();
            if (p == Quit) return;
            if (p == Pause) phase.store(Paused);
            if (p != Reading) continue;
            const uint32_t pos = s.RxWritePos.load(std::memory_order_acquire);
            if (pos > 0 && s.RxRing[pos - 1] != (pos - 1) % 250 + 1) seenEarly.fetch_add(1);
        }
    });
    for (int lap = 0; lap < 100; ++lap) {
        while (phase.load() != Paused) std::this_thread::yield();
        std::fill(s.RxRing.begin(), s.RxRing.end(), uint8_t{0});
        s.RxWritePos.store(0);
        phase.store(Reading);
        for (int p = 0; p < 3999; ++p) Deliver(s, {static_cast<uint8_t>(p % 250 + 1)});
        phase.store(Pause);
    }
    while (phase.load() != Paused) std::this_thread::yield();
    phase.store(Quit);
    reader.join();
    EXPECT_EQ(seenEarly.load(), 0);
}

// Three answers: date and time, one with AA FE inside its payload, one with the
// flag bit, and a bad checksum. Each produces one reply.
const char* kStream =
    "AA FE 00 03 82 00 85 "
    "55 AA AA FE 00 05 82 AA FE AA D9 "
    "AA FE 80 03 82 00 05 "
    "AA FE 00 03 84 00 00";
const std::vector<std::string> kReplies = {"AA FE 00 03 82 22 A7", "AA FE 00 03 82 22 A7",
                                           "AA FE 00 03 82 22 A7", "AA FE 00 03 84 33 BA"};

TEST_F(ReceivePath, SameFramesWhetherDeliveredByteByByteOrInOneBlock) {
    const auto stream = Bytes(kStream);
    {
        RS232Thread thread(s);
        for (uint8_t b : stream) Deliver(s, {b});
        ASSERT_TRUE(comm.WaitForWrites(kReplies.size()));
        ASSERT_TRUE(WaitDrained(s));
    }
    EXPECT_EQ(Sent(), kReplies);
    comm.ClearWrites();
    {
        RS232Thread thread(s);
        Deliver(s, stream);
        ASSERT_TRUE(comm.WaitForWrites(kReplies.size()));
        ASSERT_TRUE(WaitDrained(s));
    }
    EXPECT_EQ(Sent(), kReplies);
}

TEST_F(ReceivePath, SameFramesWhateverPointTheStreamIsSplitAt) {
    const auto stream = Bytes(kStream);
    for (size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE(split);
        comm.ClearWrites();
        RS232Thread thread(s);
        Deliver(s, {stream.begin(), stream.begin() + split});
        Deliver(s, {stream.begin() + split, stream.end()});
        ASSERT_TRUE(comm.WaitForWrites(kReplies.size()));
        ASSERT_TRUE(WaitDrained(s));
        EXPECT_EQ(Sent(), kReplies);
    }
}

TEST_F(ReceivePath, ReaderWrapsFromTheEndOfTheRingToItsStart) {
    RS232Thread thread(s);
    const std::vector<uint8_t> zeros(4000, 0x00);
    for (uint32_t stored = 0; stored < kPositions - 2; stored += 4000) {
        const size_t n = std::min<size_t>(4000, kPositions - 2 - stored);
        Comm1ReceiveData(s, zeros.data(), n);
    }
    ASSERT_TRUE(WaitDrained(s, 20000));
    ASSERT_EQ(s.RxReadPos, kPositions - 2);
    Deliver(s, Bytes("AA FE 00 03 82 00 85"));  // the last two positions, then 0-4
    ASSERT_TRUE(comm.WaitForWrites(1));
    ASSERT_TRUE(WaitDrained(s));
    EXPECT_EQ(s.RxReadPos, 5);
    EXPECT_EQ(Sent(), std::vector<std::string>{"AA FE 00 03 82 22 A7"});
}

TEST_F(ReceivePath, BytesLostDuringADownloadAreReportedAndTheDownloadStopped) {
    RS232Thread thread(s);
    s.OperationState = 2;  // a download is running
    // More than the ring holds, arriving before the dispatcher has taken any of it.
    const std::vector<uint8_t> burst(kPositions + 100, 0x00);
    Deliver(s, burst);
    ASSERT_TRUE(
        ui.WaitForLog("The download was stopped because records were lost. Please "
                      "download again."));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{
                            "Data from the breathalyser was lost: it came faster than the program "
                            "could take it in.",
                            "The download was stopped because records were lost. Please download "
                            "again."}));
    EXPECT_EQ(s.OperationState, 0);
    EXPECT_EQ(s.RxLostBytes, 0u);  // taken by the report
}

TEST_F(ReceivePath, BytesLostOutsideADownloadAreReportedOnce) {
    RS232Thread thread(s);
    const std::vector<uint8_t> burst(kPositions + 100, 0x00);
    Deliver(s, burst);
    ASSERT_TRUE(
        ui.WaitForLog("Data from the breathalyser was lost: it came faster than the "
                      "program could take it in."));
    ASSERT_TRUE(WaitDrained(s, 20000));
    EXPECT_EQ(ui.Log(), std::vector<std::string>{"Data from the breathalyser was lost: it came "
                                                 "faster than the program could take it in."});
    EXPECT_EQ(s.OperationState, 0);
}

class BootSink {
  public:
    // Records bytes; the hook runs after each byte on the dispatcher thread.
    std::function<void(uint8_t)> Fn(std::function<void(uint8_t)> hook = {}) {
        return [this, hook](uint8_t b) {
            {
                std::lock_guard lock(mutex_);
                bytes_.push_back(b);
            }
            if (hook) hook(b);
        };
    }
    std::vector<uint8_t> Bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> bytes_;
};

TEST_F(ReceivePath, SwitchToBootloaderModeBetweenTwoBytesRoutesTheSecondToTheBootParser) {
    BootSink sink;
    RS232Thread thread(s, sink.Fn());
    Deliver(s, Bytes("AA"));
    ASSERT_TRUE(WaitDrained(s));
    EXPECT_EQ(s.RxState, GotAA);
    s.LinkMode = 10;
    Deliver(s, Bytes("FE"));
    ASSERT_TRUE(WaitDrained(s));
    EXPECT_EQ(Hex(sink.Bytes()), "FE");
    EXPECT_EQ(s.RxState, GotAA);  // the normal parser never saw it
    s.LinkMode = 11;              // every value from 10 up is bootloader mode
    Deliver(s, Bytes("01"));
    ASSERT_TRUE(WaitDrained(s));
    EXPECT_EQ(Hex(sink.Bytes()), "FE 01");
}

TEST_F(ReceivePath, ModeIsReadAgainForEveryByteOfABlock) {
    BootSink sink;
    s.LinkMode = 10;
    // The boot parser hands the link back after its second byte; the rest of the
    // same block is a normal frame.
    RS232Thread thread(s, sink.Fn([&](uint8_t b) {
        if (b == 0x02) s.LinkMode = 0;
    }));
    Deliver(s, Bytes("01 02 AA FE 00 03 82 00 85"));
    ASSERT_TRUE(comm.WaitForWrites(1));
    ASSERT_TRUE(WaitDrained(s));
    EXPECT_EQ(Hex(sink.Bytes()), "01 02");
    EXPECT_EQ(Sent(), std::vector<std::string>{"AA FE 00 03 82 22 A7"});
}

TEST_F(ReceivePath, BootloaderBytesWithoutABootParserAreDropped) {
    s.LinkMode = 10;
    RS232Thread thread(s);
    Deliver(s, Bytes("AA FE 00 03 82 00 85"));
    ASSERT_TRUE(WaitDrained(s));
    EXPECT_TRUE(comm.Writes().empty());
    EXPECT_EQ(s.RxState, Hunt);
}

TEST_F(ReceivePath, IdleDispatcherStopsPromptlyWhenDestroyed) {
    auto thread = std::make_unique<RS232Thread>(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it reach its wait
    thread.reset();                                              // must not hang
    Deliver(s, Bytes("AA FE 00 03 82 00 85"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(comm.Writes().empty());  // nobody drains the ring any more
    EXPECT_EQ(s.RxReadPos, 0);
}

// The last byte of a record packet that is answered on arrival is asked to be
// read promptly (it is what the device waits for); nothing else is.
TEST_F(ReceivePath, OnlyTheLastByteOfARecordAnsweredOnArrivalIsAwaitedPromptly) {
    struct Case {
        const char* name;
        uint8_t operation;
        uint8_t command;
        bool trace;
        bool awaited;
    };
    const Case cases[] = {
        {"record of a download", OperationStates::RecordDownload, 0x84, false, true},
        {"single record asked for", OperationStates::SingleReply, 0x85, false, true},
        {"record while idle", OperationStates::Idle, 0x84, false, false},
        {"record with the send trace on", OperationStates::RecordDownload, 0x84, true, false},
        {"another frame during a download", OperationStates::RecordDownload, 0x82, false, false},
        {"single record during a download", OperationStates::RecordDownload, 0x85, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRecordingComm port;
        SharedState state{ui, port};
        state.OperationState.store(c.operation);
        state.DebugMode.store(c.trace);
        AskRingReset(state, 0);  // as a new dispatcher does; frames are followed from here
        const std::vector<uint8_t> frame = DeviceFrame(c.command, Text8("0042,2026-12-14,0.00"));
        for (size_t i = 0; i < frame.size(); ++i) {
            Comm1ReceiveData(state, &frame[i], 1);
            const std::vector<size_t> expected =
                c.awaited && i + 2 >= frame.size() ? std::vector<size_t>{1} : std::vector<size_t>{};
            EXPECT_EQ(port.PromptAwaits(), expected) << "after byte " << i;
        }
        // A frame delivered whole has nothing left to wait for.
        const size_t before = port.PromptAwaits().size();
        Comm1ReceiveData(state, frame.data(), frame.size());
        EXPECT_EQ(port.PromptAwaits().size(), before);
    }
}

}  // namespace
