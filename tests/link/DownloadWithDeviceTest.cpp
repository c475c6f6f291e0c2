// The record download against the virtual breathalyser: the receive path, the
// dispatcher thread, the codec and the handlers together, with a device that
// answers each request and acknowledgement the way a breathalyser does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/SharedState.h"
#include "link/Download.h"
#include "link/RS232Thread.h"
#include "link/ReceiveRing.h"
#include "sim/SimComm.h"
#include "sim/SimRecords.h"
#include "support/RecordingUi.h"
#include "support/WaitUntil.h"

namespace {

using Payload = std::vector<uint8_t>;

// A window whose progress update can keep the dispatcher thread waiting, as a
// busy window or a slow log would.
class HoldingUi : public RecordingUi {
  public:
    void HoldAtProgress(int value) {
        std::lock_guard lock(holdLock_);
        holdAt_ = value;
    }
    void Release() {
        {
            std::lock_guard lock(holdLock_);
            released_ = true;
        }
        released_cv_.notify_all();
    }
    bool Holding() const {
        std::lock_guard lock(holdLock_);
        return holding_;
    }
    void SetProgress(uint8_t value) override {
        // The value is recorded before any hold, so Progress() already lists the value the thread
        // is stopped at.
        RecordingUi::SetProgress(value);
        std::unique_lock lock(holdLock_);
        if (value != holdAt_) return;
        holding_ = true;
        // The wait releases holdLock_ while blocked, so the test thread can call Holding() and
        // Release(). The predicate also covers a Release that came before this call.
        released_cv_.wait(lock, [&] { return released_; });
        holding_ = false;
    }

  private:
    mutable std::mutex holdLock_;
    std::condition_variable released_cv_;
    // -1 lies outside the uint8_t range of progress values, so SetProgress never holds until
    // HoldAtProgress is called.
    int holdAt_ = -1;
    bool holding_ = false;
    // Once set it stays true, so after Release every later update passes straight through, even
    // one at holdAt_.
    bool released_ = false;
};

struct Sent {
    uint8_t command;
    Payload payload;
    // The defaulted comparison lets whole request lists be checked with EXPECT_EQ. Sent{} is
    // command 0 with an empty payload.
    bool operator==(const Sent&) const = default;
};

class DownloadWithDevice : public ::testing::Test {
  protected:
    void Attach(SimDeviceConfig config) {
        device = &comm.AddDevice("SIM", std::move(config));
        // Bytes from the simulated device go into the receive ring through Comm1ReceiveData, the
        // same entry the ReceivePath tests drive directly.
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
        ASSERT_TRUE(comm.OpenCommon("SIM", 115200));
        s.Connected.store(1);
        // The dispatcher is made last. As the ReceivePath tests show, constructing one resets the
        // read position, the operation state and the parser state.
        dispatcher = std::make_unique<RS232Thread>(s);
    }
    void TearDown() override {
        // Release comes first, because a dispatcher blocked inside SetProgress could not stop
        // while this test waits for it.
        ui.Release();
        dispatcher.reset();
        comm.StopComm();
    }

    // What the PC sent, as the device received it (checksums verified by the device).
    std::vector<Sent> Requests() const {
        std::vector<Sent> out;
        for (const auto& f : device->ReceivedFrames()) {
            // A frame with a bad checksum fails the test but is still listed, so the request
            // comparison shows it.
            EXPECT_TRUE(f.ChecksumOk);
            out.push_back({f.Command, f.Payload});
        }
        return out;
    }

    // Waits until the operation is over and nothing is on the way any more.
    void Settle() {
        EXPECT_TRUE(WaitUntil([&] { return s.OperationState.load() == 0; }));
        comm.WaitUntilIdle(std::chrono::milliseconds(2000));
        // The pause and the second idle wait catch a reply the port produced for the last bytes
        // just after the first idle check.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        comm.WaitUntilIdle(std::chrono::milliseconds(2000));
    }

    // The downloads the sink handed over, in order.
    std::vector<DownloadPtr> Finished() {
        // The copy is taken under the lock because the listener below may add to finished from
        // another thread.
        std::lock_guard lock(finishedLock);
        return finished;
    }

    HoldingUi ui;
    SimComm comm;
    // Members are built in declaration order, so ui and comm exist before s takes them. The
    // listener is declared after finishedLock and finished for the same reason.
    SharedState s{ui, comm};
    VirtualBreathalyser* device = nullptr;
    std::unique_ptr<RS232Thread> dispatcher;
    std::mutex finishedLock;
    std::vector<DownloadPtr> finished;
    int listener = s.Downloads.Add([this](const DownloadPtr& d) {
        std::lock_guard lock(finishedLock);
        finished.push_back(d);
    });
};

// This is the default device with generated records. The tests expect a default device to report
// the model KOVAN, and AZet changes the model fields.
SimDeviceConfig Kovan(size_t records) {
    SimDeviceConfig config;
    config.Records = GenerateRecords(3, records);
    return config;
}

TEST_F(DownloadWithDevice, ThreeRecordsAreRequestedAcknowledgedAndShown) {
    Attach(Kovan(3));
    StartDownload(s);
    ASSERT_TRUE(ui.WaitFor([](const auto& ev) {
        return std::any_of(ev.begin(), ev.end(),
                           [](const auto& e) { return e.kind == "results-show"; });
    }));
    Settle();

    // The expected exchange with three records: the 0x81 request, the memory query answered 0x11
    // then 0x22, and the download request asking for records 0x0001 to 0x0003. Each record is then
    // answered with 0x22 (Accepted), except the last, which gets 0x66 (Finished).
    EXPECT_EQ(Requests(), (std::vector<Sent>{{0x81, {0x11}},
                                             {0x83, {0x11}},
                                             {0x83, {0x22}},
                                             {0x84, {0x11, 0x00, 0x01, 0x00, 0x03}},
                                             {0x84, {0x22}},
                                             {0x84, {0x22}},
                                             {0x84, {0x66}}}));
    // Progress starts at 0 and rises per record as 1*100/3 = 33, 2*100/3 = 66, then 100. It
    // returns to 0 when the download ends.
    EXPECT_EQ(ui.Progress(), (std::vector<int>{0, 33, 66, 100, 0}));
    EXPECT_EQ(s.OperationState.load(), 0);
    const ResultsGrid grid = ui.Grid();
    // The grid has one row more than there are records, as 101 rows for 100 records in the held-up
    // test.
    ASSERT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(0, 3), "3");
    EXPECT_EQ(grid.Cell(1, 1), "1");  // the device's own counter
    EXPECT_EQ(ui.Of("results-buttons"), (std::vector<std::string>{"off", "on"}));

    // The sink had the same download, typed, before the window showed it.
    const auto downloads = Finished();
    ASSERT_EQ(downloads.size(), 1u);
    const Download& d = *downloads[0];
    EXPECT_TRUE(d.Complete);
    EXPECT_EQ(d.DeviceTotal, 3);
    EXPECT_EQ(d.Number, 1u);
    EXPECT_EQ(d.Device.Model, "KOVAN");
    EXPECT_EQ(d.Grid, grid);
    ASSERT_EQ(d.Records.size(), 3u);
    ASSERT_EQ(d.RecordLines.size(), 3u);
    // Records keep the order the device counted them in, counters 1 to 3.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.Records[i].Raw.Counter, i + 1);
}

TEST_F(DownloadWithDevice, ADeviceWhoseRecordsAreAllKeptEndsAtTheMemoryReportWithNothingRead) {
    Attach(Kovan(5));
    std::atomic<int> asked{0};
    s.Keeping.AlreadyKept = [&](const TAlcoholInformation& info) {
        ++asked;
        // The hook returns true only for a five-record device, so the memory report alone ends the
        // download. The asked counter shows the hook is consulted exactly once.
        return info.TotalNumRec == 5;
    };
    StartDownload(s);
    Settle();
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(Requests(), (std::vector<Sent>{{0x81, {0x11}}, {0x83, {0x11}}, {0x83, {0x22}}}));
    EXPECT_EQ(ui.GridCount(), 0);
    EXPECT_TRUE(Finished().empty());
    EXPECT_EQ(s.DownloadsCompleted.load(), 0u);
}

TEST_F(DownloadWithDevice, RecordsAreAcknowledgedOnArrivalWhileTheDispatcherThreadIsHeldUp) {
    Attach(Kovan(100));
    // The dispatcher thread stops in the progress update of record 50.
    ui.HoldAtProgress(50);
    StartDownload(s);
    // The device is checked only after the dispatcher is actually blocked in the window.
    ASSERT_TRUE(WaitUntil([&] { return ui.Holding(); }));

    // The device is answered all the same and sends every record to the end.
    auto lastAnswer = [&] {
        const auto frames = device->ReceivedFrames();
        return frames.empty() ? Sent{} : Sent{frames.back().Command, frames.back().Payload};
    };
    EXPECT_TRUE(WaitUntil([&] {
        // With the dispatcher stopped, the acknowledgements that let the device send all 100
        // records, up to the Finished reply, come from the receive path as each record arrives.
        return device->RecordsSent().size() == 100 && lastAnswer() == Sent{0x84, {0x66}};
    }));
    EXPECT_TRUE(ui.Holding());
    // Nothing reaches the window until the dispatcher thread moves on.
    EXPECT_EQ(ui.GridCount(), 0);

    // Once the thread goes on, every record reaches the results window.
    ui.Release();
    ASSERT_TRUE(ui.WaitFor([](const auto& ev) {
        return std::any_of(ev.begin(), ev.end(),
                           [](const auto& e) { return e.kind == "results-show"; });
    }));
    Settle();
    std::vector<Sent> expected{
        {0x81, {0x11}}, {0x83, {0x11}}, {0x83, {0x22}}, {0x84, {0x11, 0x00, 0x01, 0x00, 0x64}}};
    for (int i = 1; i < 100; ++i) expected.push_back({0x84, {0x22}});
    expected.push_back({0x84, {0x66}});
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(device->RecordsSent().size(), 100u);
    const ResultsGrid grid = ui.Grid();
    ASSERT_EQ(grid.RowCount(), 101);
    {
        // RecordLines is read under InfoLock because the dispatcher thread fills it.
        std::lock_guard lock(s.InfoLock);
        ASSERT_TRUE(s.RecordLines);
        EXPECT_EQ(s.RecordLines->size(), 100u);
    }
    EXPECT_EQ(ui.Progress().back(), 0);
    EXPECT_EQ(s.ProgressCount.load(), 100);
}

TEST_F(DownloadWithDevice, AZetIsAcknowledgedAndToldTheDownloadIsForKovanOnly) {
    SimDeviceConfig config = Kovan(3);
    // With the model fields changed, the PC answers the 0x81 reply with 0x22 (Accepted) and asks
    // for nothing more.
    config.ModelCode = "Q7302";
    config.SWVer = "101005";
    Attach(config);
    StartDownload(s);
    Settle();

    EXPECT_EQ(Requests(), (std::vector<Sent>{{0x81, {0x11}}, {0x81, {0x22}}}));
    const auto log = ui.Log();
    ASSERT_GE(log.size(), 2u);
    // A separator line comes just before the message.
    EXPECT_EQ(log[log.size() - 2], "--------------------------------------------");
    EXPECT_EQ(log.back(),
              "This function only support the \"KOVAN\" model, please check this is the \"KOVAN\" "
              "model as your breathalyser.");
    EXPECT_EQ(ui.GridCount(), 0);
}

TEST_F(DownloadWithDevice, ADeviceWithoutRecordsEndsAfterTheMemoryReport) {
    Attach(Kovan(0));
    StartDownload(s);
    Settle();

    EXPECT_EQ(Requests(), (std::vector<Sent>{{0x81, {0x11}}, {0x83, {0x11}}, {0x83, {0x22}}}));
    EXPECT_EQ(ui.Log().back(), "No found any record!");
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(ui.GridCount(), 0);
    // Read completely all the same: the sink has an empty, complete download.
    const auto downloads = Finished();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(downloads[0]->Complete);
    EXPECT_TRUE(downloads[0]->Records.empty());
}

TEST_F(DownloadWithDevice, TheButtonWhileADownloadRunsIsRefusedButResetsLinkModeAndGrid) {
    Attach(Kovan(2));
    // A silent device never replies, so OperationState stays at 2 (RecordDownload) and the second
    // press meets a running download.
    device->SetSilent(true);  // the first download stays open
    StartDownload(s);
    comm.WaitUntilIdle(std::chrono::milliseconds(2000));
    // LinkMode is set non-zero so the refused press can be seen to put it back to 0.
    s.LinkMode.store(1);
    ui.Clear();

    StartDownload(s);
    comm.WaitUntilIdle(std::chrono::milliseconds(2000));

    EXPECT_EQ(ui.Log(), (std::vector<std::string>{"System is busy!"}));
    EXPECT_EQ(s.LinkMode.load(), 0);
    EXPECT_EQ(ui.Of("grid-clear").size(), 1u);
    // Only the first request ever went out.
    EXPECT_EQ(device->ReceivedBytes(), (Payload{0xAA, 0xFE, 0x00, 0x03, 0x81, 0x11, 0x95}));
    EXPECT_EQ(s.OperationState.load(), 2);
}

TEST_F(DownloadWithDevice, AnUnsolicitedRecordPacketWhileIdleIsNotAnswered) {
    Attach(Kovan(1));
    // The record frame arrives while OperationState is 0 (Idle), and no download asked for it.
    ASSERT_TRUE(comm.InjectFromDevice(device->MakeRecordFrame(1)));
    Settle();

    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(s.OperationState.load(), 0);
    EXPECT_EQ(ui.GridCount(), 0);
}

TEST_F(DownloadWithDevice, ARecordWithABadChecksumIsAnswered33AndArrivesWhenResent) {
    Attach(Kovan(3));
    // Record 2 is sent with a bad checksum. The PC answers it with 0x33 (ChecksumError), and the
    // device sends it again.
    device->CorruptRecord(2);
    StartDownload(s);
    ASSERT_TRUE(ui.WaitFor([](const auto& ev) {
        return std::any_of(ev.begin(), ev.end(),
                           [](const auto& e) { return e.kind == "results-show"; });
    }));
    Settle();

    const auto sent = Requests();
    // The 0x33 reply is looked for anywhere in the list, since the resend adds requests to the
    // exchange.
    EXPECT_NE(std::find(sent.begin(), sent.end(), Sent{0x84, {0x33}}), sent.end());
    // Four rows means all three records arrived, the resent one included.
    EXPECT_EQ(ui.Grid().RowCount(), 4);
    EXPECT_EQ(ui.Log().back(), "Error!");
}

}  // namespace
