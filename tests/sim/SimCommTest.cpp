/*
 * Exercises SimComm, a simulated serial layer that binds port names to virtual devices and
 * delivers their answers to a receive handler on a thread of its own. Each test starts from
 * SetUp's three ports: COM3 with three generated records, COM4 with its own model code and
 * software version, and COM1 with no device. A Receiver gathers every delivered block under a
 * mutex. Since delivery is asynchronous, a test opens a port, writes request frames, and calls
 * WaitUntilIdle before it reads what arrived. The tests also cover refusal switches, unplugging,
 * the byte and wire-time counters, pacing at the baud rate and closing while bytes are still
 * pending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "WireHelpers.h"
#include "sim/SimComm.h"
#include "support/WaitUntil.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// Request frames shared by the tests; SplitFrames turns the delivered bytes back into frames with
// a command and a payload.
const Bytes kClockProbe = Hex("AA FE 00 03 82 11 96");
const Bytes kInfoRequest = Hex("AA FE 00 03 81 11 95");
const Bytes kMemoryRequest = Hex("AA FE 00 03 83 11 97");

// Collects what the port delivers, and on which threads.
class Receiver {
  public:
    // Replaces any handler on comm; the lambda runs on the comm's own thread, so every member it
    // touches is guarded by mutex_.
    void Attach(SimComm& comm) {
        comm.SetReceiveHandler([this](const uint8_t* data, size_t length) {
            std::lock_guard lock(mutex_);
            bytes_.insert(bytes_.end(), data, data + length);
            threads_.push_back(std::this_thread::get_id());
            // Counts handler calls, so a paced test can tell several deliveries from one lump.
            ++blocks_;
        });
    }
    // Returns a copy taken under the lock, so the test thread can read while delivery goes on.
    Bytes BytesSoFar() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    int Blocks() {
        std::lock_guard lock(mutex_);
        return blocks_;
    }

  private:
    std::mutex mutex_;
    Bytes bytes_;
    std::vector<std::thread::id> threads_;
    int blocks_ = 0;
};

class SimCommTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SimDeviceConfig kovan;
        // Seed 3, three records; COM3 keeps the default model code, which EachPortHasItsOwnDevice
        // reads back as Q7303.
        kovan.Records = GenerateRecords(3, 3);
        comm.AddDevice("COM3", kovan);
        SimDeviceConfig zet;
        zet.ModelCode = "Q7302";
        zet.SWVer = "101005";
        comm.AddDevice("COM4", zet);
        // A port that opens but has no device behind it.
        comm.AddEmptyPort("COM1");
        // Tests that install their own handler replace this one.
        receiver.Attach(comm);
    }
    // The size is narrowed to uint16_t, which holds every frame these tests send.
    bool Write(const Bytes& bytes) {
        return comm.WriteCommData(bytes.data(), static_cast<uint16_t>(bytes.size()));
    }

    SimComm comm;
    Receiver receiver;
};

TEST_F(SimCommTest, OpensOnlyAKnownPortAndOnlyWhileNoneIsOpen) {
    // COM9 was never added, so opening fails, yet the attempt is still logged, as the final
    // OpenAttempts check shows.
    EXPECT_FALSE(comm.OpenCommon("COM9", 115200));
    EXPECT_TRUE(comm.OpenCommon("COM3", 115200));
    EXPECT_EQ("COM3", comm.OpenPort());
    // While COM3 is open, any open is refused, including one for the same port.
    EXPECT_FALSE(comm.OpenCommon("COM3", 115200));
    EXPECT_FALSE(comm.OpenCommon("COM4", 115200));
    comm.StopComm();
    EXPECT_FALSE(comm.IsOpen());
    comm.StopComm();  // closing a closed port is harmless
    EXPECT_TRUE(comm.OpenCommon("COM4", 115200));
    // Every attempt is logged in order, failed ones included; PortNames follows the order of the
    // AddDevice and AddEmptyPort calls.
    EXPECT_EQ((std::vector<std::string>{"COM9", "COM3", "COM3", "COM4", "COM4"}),
              comm.OpenAttempts());
    EXPECT_EQ((std::vector<std::string>{"COM3", "COM4", "COM1"}), comm.PortNames());
}

TEST_F(SimCommTest, AnswersArriveInOrderOnTheCommsOwnThread) {
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    ASSERT_TRUE(Write(kClockProbe));
    ASSERT_TRUE(Write(kInfoRequest));
    ASSERT_TRUE(Write(kMemoryRequest));
    // Nothing is read before the comm reports idle, because answers arrive on another thread.
    ASSERT_TRUE(comm.WaitUntilIdle(5s));

    const auto frames = SplitFrames(receiver.BytesSoFar());
    ASSERT_EQ(3u, frames.size());
    // Answers keep the order of the requests: clock, info, memory.
    EXPECT_EQ(0x82, frames[0].Command);
    EXPECT_EQ(0x81, frames[1].Command);
    EXPECT_EQ(0x83, frames[2].Command);
    // Every block reached the handler on a thread other than the test's.
    for (std::thread::id id : receiver.Threads()) EXPECT_NE(std::this_thread::get_id(), id);
}

TEST_F(SimCommTest, EachPortHasItsOwnDevice) {
    ASSERT_TRUE(comm.OpenCommon("COM4", 115200));
    Write(kInfoRequest);
    ASSERT_TRUE(comm.WaitUntilIdle(5s));
    comm.StopComm();
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    Write(kInfoRequest);
    ASSERT_TRUE(comm.WaitUntilIdle(5s));

    const auto frames = SplitFrames(receiver.BytesSoFar());
    ASSERT_EQ(2u, frames.size());
    // COM4 was configured with Q7302; COM3 answers with the default model code.
    EXPECT_EQ("Q7302", Text(frames[0].Payload, 0, 5));
    EXPECT_EQ("Q7303", Text(frames[1].Payload, 0, 5));
    // COM3's device saw only its own request and none of what went to COM4.
    EXPECT_EQ(kInfoRequest, comm.Device("COM3")->ReceivedBytes());
}

TEST_F(SimCommTest, EmptyPortOpensButNothingAnswers) {
    ASSERT_TRUE(comm.OpenCommon("COM1", 115200));
    // The write is accepted although nothing is behind the port.
    EXPECT_TRUE(Write(kClockProbe));
    ASSERT_TRUE(comm.WaitUntilIdle(5s));
    EXPECT_TRUE(receiver.BytesSoFar().empty());
    EXPECT_EQ(nullptr, comm.Device("COM1"));
}

TEST_F(SimCommTest, WritesAreRefusedWhenClosedEmptyOrConfiguredSo) {
    // Refused because no port is open yet.
    EXPECT_FALSE(Write(kClockProbe));
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    // A zero length is refused even on an open port.
    EXPECT_FALSE(comm.WriteCommData(kClockProbe.data(), 0));
    comm.SetRefuseWrites(true);
    EXPECT_FALSE(Write(kClockProbe));
    comm.SetRefuseWrites(false);
    EXPECT_TRUE(Write(kClockProbe));
    ASSERT_TRUE(comm.WaitUntilIdle(5s));
    // Only the accepted write reached the device; the refused one did not.
    EXPECT_EQ(kClockProbe, comm.Device("COM3")->ReceivedBytes());
}

TEST_F(SimCommTest, OpenFailsWhenConfiguredSoOrWhenThePortIsUnplugged) {
    comm.SetFailOpen(true);
    EXPECT_FALSE(comm.OpenCommon("COM3", 115200));
    comm.SetFailOpen(false);

    comm.SetUnplugged("COM3", true);
    EXPECT_FALSE(comm.OpenCommon("COM3", 115200));
    comm.SetUnplugged("COM3", false);
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));

    // Pulled out while open: the port stays open but is dead.
    comm.SetUnplugged("COM3", true);
    EXPECT_FALSE(Write(kClockProbe));
    // Injection from the device side also fails while the port is unplugged.
    EXPECT_FALSE(comm.InjectFromDevice(kClockProbe));
    EXPECT_TRUE(comm.IsOpen());
}

TEST_F(SimCommTest, OpeningAgainStartsTheDeviceLinkAfresh) {
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    Write(Hex("AA FE 00 03 82"));  // the rest never comes
    ASSERT_TRUE(comm.WaitUntilIdle(5s));
    comm.StopComm();
    // Reopening resets the device's frame parser. Without that, the stale half frame would absorb
    // the next probe, as ResetLinkForgetsAHalfReceivedFrame shows for the device alone.
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    Write(kClockProbe);
    ASSERT_TRUE(comm.WaitUntilIdle(5s));
    EXPECT_EQ(1u, SplitFrames(receiver.BytesSoFar()).size());
}

TEST_F(SimCommTest, UnsolicitedReportsCanBeInjected) {
    // Refused while no port is open.
    EXPECT_FALSE(comm.InjectFromDevice(Bytes{1, 2, 3}));
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    const Bytes report = comm.Device("COM3")->MakeReport(0x80);
    ASSERT_TRUE(comm.InjectFromDevice(report));
    ASSERT_TRUE(comm.WaitUntilIdle(5s));
    // The injected report is passed on byte for byte, with no request needed.
    EXPECT_EQ(report, receiver.BytesSoFar());
}

TEST_F(SimCommTest, CountsTheBytesOfEachDirection) {
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    Write(kClockProbe);
    ASSERT_TRUE(comm.WaitUntilIdle(5s));
    EXPECT_EQ(7u, comm.BytesWritten());
    // Seven bytes of the probe go out and the 13-byte clock answer comes back. The wire time
    // counts both: (7 + 13) × 10 × 10^9 / 115200 truncates to 17,361,111 ns.
    EXPECT_EQ(13u, comm.BytesDelivered());
    // 20 bytes of 10 bits at 115200 baud.
    EXPECT_EQ(std::chrono::nanoseconds(20 * 10 * 1'000'000'000LL / 115200), comm.CountedWireTime());
    comm.ResetCounters();
    EXPECT_EQ(0u, comm.BytesWritten());
    EXPECT_EQ(0u, comm.BytesDelivered());
}

TEST_F(SimCommTest, ThreeRecordDownloadRunsWithAReceiverThatAcknowledges) {
    // A minimal PC: acknowledges each record with 0x22, the third with 0x66.
    std::mutex m;
    Bytes pending;
    std::vector<uint16_t> counters;
    // Replaces the Receiver's handler. It runs on the comm's thread and writes its acknowledgement
    // back from inside delivery; m guards pending and counters because the test thread reads
    // counters afterwards.
    comm.SetReceiveHandler([&](const uint8_t* data, size_t length) {
        std::lock_guard lock(m);
        pending.insert(pending.end(), data, data + length);
        for (const WireFrame& f : SplitFrames(pending)) {
            if (f.Command != 0x84) continue;
            // The first payload word is the record counter.
            counters.push_back(Word(f.Payload, 0));
            const Bytes ack =
                counters.size() < 3 ? Hex("AA FE 00 03 84 22 A9") : Hex("AA FE 00 03 84 66 ED");
            // With 1 or 2 in counters the ack is 0x22, asking for the next record; after 3 the
            // 0x66 ack ends the download.
            comm.WriteCommData(ack.data(), static_cast<uint16_t>(ack.size()));
        }
        pending.clear();  // each answer arrives whole when unpaced
    });
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    // Requests records 1 to 3; one record arrives, and each ack from the handler brings the next.
    Write(Hex("AA FE 00 07 84 11 00 01 00 03 A0"));
    ASSERT_TRUE(comm.WaitUntilIdle(5s));

    // Held so that reading counters cannot race a late handler call.
    std::lock_guard lock(m);
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), counters);
    // The 0x66 ack after the third record ended the download.
    EXPECT_FALSE(comm.Device("COM3")->DownloadActive());
}

TEST_F(SimCommTest, ClosingFromInsideTheHandlerDoesNotHang) {
    // StopComm is called on the comm's own thread from inside delivery; the test passes only if
    // that neither deadlocks nor stops WaitUntilIdle from returning.
    comm.SetReceiveHandler([&](const uint8_t*, size_t) { comm.StopComm(); });
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    Write(kClockProbe);
    ASSERT_TRUE(comm.WaitUntilIdle(5s));
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(SimCommTest, PacedLineIsNeverFasterThanTheBaudRate) {
    // Pacing makes bytes arrive only once their line time has passed.
    comm.SetPaced(true);
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    const auto start = std::chrono::steady_clock::now();
    Write(kClockProbe);
    ASSERT_TRUE(comm.InjectFromDevice(Bytes(1152, 0x00)));  // 100 ms of line time
    ASSERT_TRUE(comm.WaitUntilIdle(10s));
    const auto took = std::chrono::steady_clock::now() - start;

    // Only a lower bound: the line may be slower under load, never faster.
    EXPECT_GE(took, std::chrono::milliseconds(100));
    const Bytes got = receiver.BytesSoFar();
    // The 13-byte clock answer plus all 1152 injected bytes.
    EXPECT_EQ(1152u + 13u, got.size());
    EXPECT_GT(receiver.Blocks(), 1);  // delivered as it became due, not in one lump
}

TEST_F(SimCommTest, ClosingStopsDeliveryOfPendingBytes) {
    comm.SetPaced(true);
    ASSERT_TRUE(comm.OpenCommon("COM3", 115200));
    // 11520 bytes × 10 bits / 115200 baud = 1 s, long enough to close in mid-stream.
    ASSERT_TRUE(comm.InjectFromDevice(Bytes(11520, 0x55)));  // a second of line time
    // Waits for the first bytes, so the close lands while delivery is under way.
    ASSERT_TRUE(WaitUntil([&] { return !receiver.BytesSoFar().empty(); }));
    comm.StopComm();
    const size_t atClose = receiver.BytesSoFar().size();
    EXPECT_TRUE(comm.WaitUntilIdle(1s));
    // Gives any late delivery time to show before the count is compared.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(atClose, receiver.BytesSoFar().size());
    // Fewer than all the bytes arrived, so the close really cut the stream short.
    EXPECT_LT(atClose, 11520u);
}

}  // namespace
