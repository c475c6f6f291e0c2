#include "link/RecordAck.h"

#include <mutex>

#include "core/LinkModes.h"
#include "core/OperationStates.h"
#include "core/ReplyCodes.h"
#include "core/SharedState.h"
#include "link/FrameCodec.h"

namespace {

// More claims than this waiting for the dispatcher means it has fallen far
// behind; the next packets are left to it.
constexpr size_t kMaxClaims = 4096;

enum class Step { None, Good, Bad };

// One step of the frame parser's state machine (the same states, lengths and
// checksum as ParseRxByte), without keeping the frame's bytes.
Step ScanByte(FrameScan& f, uint8_t b) {
    switch (f.State) {
        case Hunt:
            if (b == 0xAA) f.State = GotAA;
            return Step::None;
        case GotAA:
            if (b == 0xFE)
                f.State = LengthHigh;
            else if (b != 0xAA)
                f.State = Hunt;
            return Step::None;
        case LengthHigh:
            f.Count = 1;
            f.Sum = b;
            f.Expected = (b & 0x7F) * 256;
            f.State = LengthLow;
            return Step::None;
        case LengthLow: {
            const int32_t length = f.Expected + b;
            if (length < 2 || length > kMaxRxLength) {
                f = FrameScan{};
                return Step::None;
            }
            f.Sum = static_cast<uint8_t>(f.Sum + b);
            f.Expected = length + 2;
            f.Count = 2;
            f.State = Command;
            return Step::None;
        }
        case Command:
            f.Sum = static_cast<uint8_t>(f.Sum + b);
            f.Command = b;
            f.Count = 3;
            f.State = Body;
            return Step::None;
        case Body: {
            ++f.Count;
            if (f.Count == f.Expected) {
                const bool good = b == f.Sum;
                f.State = Hunt;
                f.Expected = 0;
                f.Count = 0;
                return good ? Step::Good : Step::Bad;
            }
            f.Sum = static_cast<uint8_t>(f.Sum + b);
            return Step::None;
        }
        default:
            f = FrameScan{};
            return Step::None;
    }
}

// The operation a record packet belongs to: a single record asked for (0x85)
// or a download (0x84).
uint8_t OperationOf(uint8_t command) {
    return command == 0x85 ? OperationStates::SingleReply : OperationStates::RecordDownload;
}

// True when the dispatcher would answer a packet with this command at once: it
// is a record packet, its operation runs, and the send trace is off (the trace
// of the answer would come before the packet's own trace).
bool AnsweredAtOnce(const SharedState& s, uint8_t command) {
    if (command != 0x84 && command != 0x85) return false;
    if (s.DebugMode.load(std::memory_order_relaxed)) return false;
    return s.OperationState.load() == OperationOf(command);
}

// Answers the record packet whose last byte is number end, if the dispatcher
// would answer it and nothing before it is still in its hands.
bool ClaimOnArrival(SharedState& s, uint8_t command, uint64_t end) {
    RecordAckState& a = s.RecordAck;
    if (a.Off) return false;
    if (command != 0x84 && command != 0x85) return false;
    if (IsBootloaderMode(s.LinkMode.load())) {
        // The dispatcher's frame parser does not see bootloader bytes: the two
        // no longer follow the same frames.
        a.Off = true;
        return false;
    }
    if (!AnsweredAtOnce(s, command)) return false;
    const uint8_t takenIn = OperationOf(command);
    int32_t total;
    {
        std::lock_guard lock(s.InfoLock);
        if (!s.RecordLines) return false;
        total = s.DeviceInfo.TotalNumRec;
    }

    std::lock_guard lock(a.Lock);
    if (a.Ticket == 0 || a.Ticket != a.Generation || a.Claims.size() >= kMaxClaims) return false;
    // Acquire: the handling of the frames before this one, and what it sent,
    // comes first. The dispatcher answers a frame and marks it handled under
    // this lock, so a packet that arrives in between waits for the mark.
    if (a.Handled.load(std::memory_order_acquire) < a.Unclaimed) return false;
    const int32_t count = s.ProgressCount.fetch_add(1) + 1;
    const bool last = total <= 0 || count >= total;
    const uint8_t code = last ? ReplyCodes::Finished : ReplyCodes::Accepted;
    const bool sent = WriteFrame(s, command, {&code, 1}, false);
    if (last) {
        // Counted before the operation closes, as the dispatcher does: whoever
        // sees it closed sees the count.
        if (takenIn == OperationStates::RecordDownload) s.DownloadsCompleted.fetch_add(1);
        s.OperationState.store(OperationStates::Idle);
    }
    s.OperationTicks.store(0);
    a.Claims.push_back({end, count, last, sent});
    return true;
}

}  // namespace

void RestartRecordAck(SharedState& s, uint32_t generation) {
    RecordAckState& a = s.RecordAck;
    a.Generation = generation;
    a.Stored = 0;
    a.Unclaimed = 0;
    a.Off = false;
    a.Scan = FrameScan{};
}

void StopRecordAck(SharedState& s) {
    s.RecordAck.Off = true;
}

void WatchStoredByte(SharedState& s, uint8_t b) {
    RecordAckState& a = s.RecordAck;
    const uint64_t number = a.Stored++;
    const Step step = ScanByte(a.Scan, b);
    if (step == Step::None) return;
    if (step == Step::Good && ClaimOnArrival(s, a.Scan.Command, number)) return;
    a.Unclaimed = number + 1;
}

size_t BytesUntilPromptAnswer(SharedState& s) {
    const RecordAckState& a = s.RecordAck;
    const FrameScan& f = a.Scan;
    if (a.Off || f.State != Body || f.Expected - f.Count != 1) return 0;
    return AnsweredAtOnce(s, f.Command) ? 1 : 0;
}

void OpenRecordAck(SharedState& s, uint32_t ticket) {
    std::lock_guard lock(s.RecordAck.Lock);
    s.RecordAck.Ticket = ticket;
}

void CloseRecordAck(SharedState& s) {
    std::lock_guard lock(s.RecordAck.Lock);
    s.RecordAck.Ticket = 0;
}

void ResetRecordAck(SharedState& s) {
    {
        std::lock_guard lock(s.RecordAck.Lock);
        s.RecordAck.Claims.clear();
    }
    s.RecordAck.Current = 0;
    s.RecordAck.Handled.store(0, std::memory_order_release);
}

std::optional<RecordClaim> TakeRecordClaim(SharedState& s) {
    RecordAckState& a = s.RecordAck;
    std::lock_guard lock(a.Lock);
    // Claims are made in the order of the frames, ahead of the dispatcher.
    while (!a.Claims.empty() && a.Claims.front().End < a.Current) a.Claims.pop_front();
    if (a.Claims.empty() || a.Claims.front().End != a.Current) return std::nullopt;
    const RecordClaim claim = a.Claims.front();
    a.Claims.pop_front();
    return claim;
}

bool RecordClaimsPending(SharedState& s) {
    std::lock_guard lock(s.RecordAck.Lock);
    return !s.RecordAck.Claims.empty();
}

void MarkByteHandled(SharedState& s) {
    s.RecordAck.Handled.store(s.RecordAck.Current + 1, std::memory_order_release);
}
