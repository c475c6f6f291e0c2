#include "link/ReceiveRing.h"

#include <algorithm>
#include <atomic>

#include "core/Comm.h"
#include "core/SharedState.h"
#include "link/RecordAck.h"

void Comm1ReceiveData(SharedState& s, const uint8_t* buffer, size_t length) {
    // Acquire: what the asker did before asking (reading the ring) comes before
    // the stores below.
    const uint32_t asked = s.RxResetAsked.load(std::memory_order_acquire);
    // The position is read once per block and kept here: only this writer moves it.
    uint32_t pos = s.RxWritePos.load(std::memory_order_relaxed);
    if (asked != s.RxResetDone.load(std::memory_order_relaxed)) {
        const uint16_t clear = s.RxResetClear.exchange(0, std::memory_order_acq_rel);
        std::fill_n(s.RxRing.begin(), std::min<size_t>(clear, s.RxRing.size()), uint8_t{0});
        pos = 0;
        s.RxLostBytes.store(0, std::memory_order_relaxed);
        s.RxWritePos.store(0, std::memory_order_release);
        // Release: whoever sees the reset applied also sees the position at 0.
        s.RxResetDone.store(asked, std::memory_order_release);
        RestartRecordAck(s, asked);
    }
    if (pos >= kRingSize) pos = 0;
    // The reader's position counts only once it follows the ring's latest reset;
    // before that it will start at 0. A reader that moves on meanwhile only
    // makes more room than counted here.
    uint32_t read = 0;
    if (s.RxReadResetSeen.load(std::memory_order_acquire) ==
        s.RxResetDone.load(std::memory_order_relaxed)) {
        read = s.RxReadPos.load(std::memory_order_acquire);
        if (read >= kRingSize) read = 0;
    }
    const uint32_t unread = (pos + kRingSize - read) % kRingSize;
    const size_t room = kRingSize - 1 - unread;  // one place stays free: full is not empty
    const size_t stored = std::min(length, room);
    if (stored < length) {
        // Before the positions of later blocks are published: a reader that sees
        // a byte from after the gap also sees that bytes were lost.
        s.RxLostBytes.fetch_add(
            static_cast<uint32_t>(std::min<size_t>(length - stored, UINT32_MAX)),
            std::memory_order_release);
        StopRecordAck(s);
    }
    for (size_t i = 0; i < stored; ++i) {
        s.RxRing[pos] = buffer[i];
        // Before the byte is published: a packet it completes is answered (and
        // its claim recorded) before the dispatcher can reach its end.
        WatchStoredByte(s, buffer[i]);
        ++pos;
        if (pos >= kRingSize) pos = 0;
        // Release: whoever sees the new position also sees the byte before it.
        s.RxWritePos.store(pos, std::memory_order_release);
    }
    s.RxSignal.fetch_add(1, std::memory_order_release);
    s.RxSignal.notify_all();
    // A record's last byte is answered the moment it is in: no wake-up delay
    // of this thread should come on top of its wire time.
    if (const size_t due = BytesUntilPromptAnswer(s); due > 0) s.comm.AwaitBytesPromptly(due);
}

uint32_t AskRingReset(SharedState& s, uint16_t clear) {
    uint16_t wanted = s.RxResetClear.load(std::memory_order_relaxed);
    while (wanted < clear && !s.RxResetClear.compare_exchange_weak(wanted, clear)) {
    }
    // Release: the writer that sees this request also sees the clear count and
    // everything the asker did with the ring before.
    return s.RxResetAsked.fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool RingResetApplied(const SharedState& s, uint32_t ticket) {
    const uint32_t done = s.RxResetDone.load(std::memory_order_acquire);
    // Tickets count up and wrap; one applied later than ticket also counts.
    return static_cast<int32_t>(done - ticket) >= 0;
}

uint32_t BytesSinceReset(const SharedState& s, uint32_t ticket) {
    if (!RingResetApplied(s, ticket)) return 0;
    return s.RxWritePos.load(std::memory_order_acquire);
}

void ResetRingWhileClosed(SharedState& s) {
    s.RxWritePos.store(0, std::memory_order_release);
    // No dispatcher runs either: nothing is left unread.
    s.RxReadPos.store(0, std::memory_order_release);
    s.RxLostBytes.store(0, std::memory_order_relaxed);
    s.RxResetClear.store(0, std::memory_order_relaxed);
    s.RxResetDone.store(s.RxResetAsked.load(std::memory_order_acquire), std::memory_order_release);
}
