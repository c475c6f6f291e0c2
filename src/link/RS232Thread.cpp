#include "link/RS232Thread.h"

#include <atomic>
#include <chrono>
#include <optional>

#include "core/SharedState.h"
#include "core/TextTable.h"
#include "core/Ui.h"
#include "link/FrameCodec.h"
#include "link/LinkTexts.h"
#include "link/ReceiveRing.h"
#include "link/RecordAck.h"

namespace {

// How long a dispatcher told to stop still waits for the bytes of packets the
// device has been told were delivered (they are on their way into the ring).
constexpr int kFinishClaimsMs = 500;

}  // namespace

RS232Thread::RS232Thread(SharedState& s, std::function<void(uint8_t)> bootReceiveByte,
                         std::function<void()> bootBytesLost)
    : s_(s),
      bootReceiveByte_(std::move(bootReceiveByte)),
      bootBytesLost_(std::move(bootBytesLost)) {
    InitializeThreadTask();
    // Record packets of this ring may be answered on arrival from now on.
    OpenRecordAck(s_, ringTicket_);
    thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

RS232Thread::~RS232Thread() {
    // No packet is answered on arrival any more; those answered already are
    // handled before the body returns.
    CloseRecordAck(s_);
    thread_.request_stop();
    // Wake the body if it is waiting for data.
    s_.RxSignal.fetch_add(1, std::memory_order_release);
    s_.RxSignal.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool RS232Thread::WaitUntilDrained(int timeoutMs) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Before this connection's ring reset there is nothing of ours to handle.
        if (!RingResetApplied(s_, ringTicket_)) return true;
        // Acquire on the read position: the handling of the bytes below it is done.
        if (s_.RxReadPos.load(std::memory_order_acquire) ==
            s_.RxWritePos.load(std::memory_order_acquire))
            return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void RS232Thread::InitializeThreadTask() {
    ringTicket_ = ResetProtocolState(s_);
    ringResetSeen_ = ringTicket_;
}

void RS232Thread::Execute(std::stop_token stop) {
    // Set once termination has been asked for while packets answered on arrival
    // were still to be handled: the body goes on until they are, for a while.
    std::optional<std::chrono::steady_clock::time_point> finishBy;
    auto waitFor = [&](uint32_t signal) {
        if (finishBy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            s_.RxSignal.wait(signal, std::memory_order_acquire);
        }
    };
    for (;;) {
        // Take the signal before looking at the positions: a block stored after
        // this load changes the signal, so the wait below cannot miss it.
        const uint32_t signal = s_.RxSignal.load(std::memory_order_acquire);
        if (stop.stop_requested()) {
            // A record the device was told it delivered is not left in the ring.
            if (!RecordClaimsPending(s_)) return;
            const auto now = std::chrono::steady_clock::now();
            if (!finishBy) finishBy = now + std::chrono::milliseconds(kFinishClaimsMs);
            if (now >= *finishBy) return;
        }
        // Until the writer has applied this connection's ring reset, what the
        // ring holds is from before: nothing to read yet.
        if (!RingResetApplied(s_, ringTicket_)) {
            waitFor(signal);
            continue;
        }
        // A later reset (nothing asks for one while a dispatcher runs, but the
        // ring must stay readable if it happens) starts the reading at 0 too.
        const uint32_t done = s_.RxResetDone.load(std::memory_order_acquire);
        if (done != ringResetSeen_) {
            ringResetSeen_ = done;
            s_.RxReadPos.store(0, std::memory_order_release);
            s_.RecordAck.Current = 0;
            s_.RecordAck.Handled.store(0, std::memory_order_release);
        }
        // Release: the writer that sees this reset followed also sees the read
        // position that goes with it, and counts its free room from there.
        if (s_.RxReadResetSeen.load(std::memory_order_relaxed) != ringResetSeen_)
            s_.RxReadResetSeen.store(ringResetSeen_, std::memory_order_release);
        const uint32_t write = s_.RxWritePos.load(std::memory_order_acquire);
        // After the position: a byte from beyond a gap is never handled before
        // the gap has been reported.
        if (s_.RxLostBytes.load(std::memory_order_acquire) != 0 &&
            s_.RxLostBytes.exchange(0, std::memory_order_acq_rel) != 0)
            BytesLost();
        uint32_t read = s_.RxReadPos.load(std::memory_order_relaxed);
        if (write == read) {
            waitFor(signal);
            continue;
        }
        if (read >= kRingSize) read = 0;
        const uint8_t b = s_.RxRing[read];
        // The mode is read for every byte: a switch takes effect at the next one.
        if (IsBootloaderMode(s_.LinkMode.load())) {
            if (bootReceiveByte_) bootReceiveByte_(b);
        } else {
            ParseRxByte(s_, b);
        }
        ++read;
        if (read >= kRingSize) read = 0;
        // Release: whoever sees the byte taken also sees what its handling did.
        s_.RxReadPos.store(read, std::memory_order_release);
        MarkByteHandled(s_);
        ++s_.RecordAck.Current;
    }
}

void RS232Thread::BytesLost() {
    if (IsBootloaderMode(s_.LinkMode.load())) {
        if (bootBytesLost_) bootBytesLost_();
        return;
    }
    s_.ui.LogLine(Text(s_.Texts, kBytesLostText));
    // Records are missing from this download: it is not finished as if whole.
    uint8_t download = OperationStates::RecordDownload;
    if (s_.OperationState.compare_exchange_strong(download, OperationStates::Idle)) {
        s_.OperationTicks.store(0);
        s_.ui.SetProgress(0);
        s_.ui.LogLine(Text(s_.Texts, kDownloadStoppedText));
    }
}
