/*
 * Turns bytes from the receive ring into frames and frames back into bytes. ParseRxByte is a
 * byte-at-a-time state machine over the Rx fields of SharedState: it fills RxFrame with the length
 * bytes, command and payload, keeps the running sum, and on the checksum byte hands the frame to
 * CompleteFrame, which dispatches it on the same thread. Handlers then read RxFrame through
 * FrameText and answer through SendReply, which echoes RxFrame[2]. All senders share TxPayload and
 * TxLock, so outgoing frames from different threads never interleave. ResetProtocolState returns
 * every one of these fields to its starting point for a new connection.
 */
#include "link/FrameCodec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/Comm.h"
#include "core/SharedState.h"
#include "core/Ui.h"
#include "link/Dispatch.h"
#include "link/LinkTexts.h"
#include "link/ReceiveRing.h"
#include "link/RecordAck.h"

namespace {

// RxSum is left as it is here because the LengthHigh state sets it again before any byte is added
// to it.
void BackToHunt(SharedState& s) {
    s.RxState = Hunt;
    s.RxExpected = 0;
    s.RxCount = 0;
}

// The parser goes back to hunting before dispatch, so the next byte starts a new frame. RxFrame is
// left filled, which lets the handlers read it during dispatch.
void CompleteFrame(SharedState& s, uint8_t checksum) {
    const uint8_t command = s.RxFrame[2];
    BackToHunt(s);
    // The checksum byte itself was never added to RxSum. For example, with bytes 00 03 81 11 the
    // sum is 0x95, and the frame is accepted only when its last byte is 0x95.
    if (checksum == s.RxSum) {
        if (command >= 0x80)
            DispatchHighCommand(s, command);
        else
            DispatchLowCommand(s, command);
    } else {
        // The reply echoes the received command byte, even though that byte may be part of the
        // corruption.
        s.ui.LogLine(Text(s.Texts, kChecksumErrorText));
        const uint8_t error = ReplyCodes::ChecksumError;
        SendFrame(s, command, {&error, 1}, false);
    }
}

}  // namespace

// The size is checked here as well, so an oversized payload returns false without the "TX Error!"
// line.
bool SendFrame(SharedState& s, uint8_t command, std::span<const uint8_t> payload, bool flag) {
    if (payload.size() > kMaxTxPayload) return false;
    const bool ok = WriteFrame(s, command, payload, flag);
    if (!ok) s.ui.LogLine(Text(s.Texts, kTxErrorText));
    return ok;
}

bool WriteFrame(SharedState& s, uint8_t command, std::span<const uint8_t> payload, bool flag) {
    if (payload.size() > kMaxTxPayload) return false;
    const size_t n = payload.size();
    bool ok;
    {
        std::lock_guard lock(s.TxLock);
        // memmove: a caller may hand us a span of TxPayload itself.
        if (n > 0) std::memmove(s.TxPayload.data(), payload.data(), n);

        // The length counts the command and checksum as well as the payload. One payload byte
        // {0x11} with command 0x81 gives length 3 and the seven bytes AA FE 00 03 81 11 95.
        uint16_t length = static_cast<uint16_t>(n + 2);
        // Bit 15 lands in the high length byte, which the receiver masks with 0x7F.
        if (flag) length |= 0x8000;
        std::array<uint8_t, kMaxTxPayload + 6> frame;
        frame[0] = 0xAA;
        frame[1] = 0xFE;
        frame[2] = static_cast<uint8_t>(length >> 8);
        frame[3] = static_cast<uint8_t>(length & 0xFF);
        frame[4] = command;
        // The sum includes the flag bit, because it is part of frame[2].
        uint8_t sum = static_cast<uint8_t>(frame[2] + frame[3] + command);
        for (size_t i = 0; i < n; ++i) {
            frame[5 + i] = s.TxPayload[i];
            sum = static_cast<uint8_t>(sum + s.TxPayload[i]);
        }
        frame[5 + n] = sum;
        // n is at most 513, so total is at most 519 and fits in uint16_t.
        const auto total = static_cast<uint16_t>(n + 6);

        if (s.DebugMode.load(std::memory_order_relaxed)) {
            // The trace goes out before the bytes; LogLine only queues the line.
            std::string trace = Text(s.Texts, kSendDatumText);
            for (uint16_t i = 0; i < total; ++i) trace += " " + HexPair(frame[i]);
            s.ui.LogLine(trace);
        }
        ok = s.comm.WriteCommData(frame.data(), total);
    }
    return ok;
}

// The result of SendFrame is ignored; a refused write shows only as "TX Error!" in the log.
bool SendReply(SharedState& s, uint8_t code) {
    SendFrame(s, s.RxFrame[2], {&code, 1}, false);
    return true;
}

bool SendRawBytes(SharedState& s, std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxTxPayload) return false;
    std::lock_guard lock(s.TxLock);
    if (!bytes.empty()) std::memmove(s.TxPayload.data(), bytes.data(), bytes.size());
    return s.comm.WriteCommData(s.TxPayload.data(), static_cast<uint16_t>(bytes.size()));
}

void ParseRxByte(SharedState& s, uint8_t b) {
    switch (s.RxState) {
        case Hunt:
            if (b == 0xAA) s.RxState = GotAA;
            return;
        // A repeated AA keeps the parser waiting for FE, so AA AA FE still synchronises.
        case GotAA:
            if (b == 0xFE)
                s.RxState = LengthHigh;
            else if (b != 0xAA)
                s.RxState = Hunt;
            return;
        case LengthHigh:
            s.RxCount = 0;
            s.RxSum = b;
            // RxFrame[0] keeps the flag bit, while only the 15-bit length counts toward
            // RxExpected.
            s.RxExpected = (b & 0x7F) * 256;
            s.RxFrame[s.RxCount++] = b;
            s.RxState = LengthLow;
            return;
        case LengthLow: {
            const int32_t length = s.RxExpected + b;
            if (length < 2 || length > kMaxRxLength) {
                // A frame that can never complete or would not fit: look for the
                // next start pattern instead.
                BackToHunt(s);
                return;
            }
            s.RxSum = static_cast<uint8_t>(s.RxSum + b);
            // RxExpected becomes the full number of bytes in RxFrame: the two length bytes plus
            // the length. Length 3 gives 5: indices 0–1 hold the length, 2 the command, 3 the
            // payload and 4 the checksum.
            s.RxExpected = length + 2;
            s.RxFrame[s.RxCount++] = b;
            s.RxState = Command;
            return;
        }
        case Command:
            s.RxSum = static_cast<uint8_t>(s.RxSum + b);
            s.RxFrame[s.RxCount++] = b;
            s.RxState = Body;
            return;
        case Body:
            s.RxFrame[s.RxCount++] = b;
            // The byte that completes the count is the checksum, so it is compared rather than
            // summed.
            if (s.RxCount == s.RxExpected)
                CompleteFrame(s, b);
            else
                s.RxSum = static_cast<uint8_t>(s.RxSum + b);
            return;
        default:
            BackToHunt(s);
            return;
    }
}

std::string FrameText(SharedState& s) {
    // The loop runs up to index length, which is the last payload byte; the checksum at length + 1
    // is left out. The index is clamped to RxFrame's size.
    const int32_t length = (s.RxFrame[0] & 0x7F) * 256 + s.RxFrame[1];
    const int32_t last = std::min<int32_t>(length, static_cast<int32_t>(s.RxFrame.size()) - 1);
    const bool record = s.RxFrame[2] == 0x84;
    std::string text;
    text.reserve(static_cast<size_t>(last + 1) * 3);
    for (int32_t i = 0; i <= last; ++i) {
        // With length 30, indices 0–18 become hex pairs and indices 19–30 (twelve bytes) are
        // decoded as text.
        if (record && i == 19) {
            text += DecodeUtf8(&s.RxFrame[19], static_cast<size_t>(last - 18));
            break;
        }
        text += HexPair(s.RxFrame[i]);
        text += ' ';
    }
    if (s.DebugMode.load(std::memory_order_relaxed)) s.ui.LogLine(text);
    return text;
}

uint32_t ResetProtocolState(SharedState& s) {
    s.RxReadPos.store(0, std::memory_order_release);
    // Before the ring reset is asked for: the writer that applies it sees no
    // claim or count of an earlier connection.
    ResetRecordAck(s);
    // The serial thread may be storing bytes this very moment: the write side is
    // reset by the writer itself, so a frame arriving now is neither cut nor
    // zeroed.
    const uint32_t ticket = AskRingReset(s, 2049);
    {
        // TxPayload is shared with senders on other threads, so it is cleared under their lock.
        std::lock_guard lock(s.TxLock);
        s.TxPayload.fill(0);
    }
    s.RxFrame.fill(0);
    s.RxState = Hunt;
    s.RxExpected = 0;
    s.RxCount = 0;
    s.RxSum = 0;
    // Any download, delete or reply that was waiting is abandoned together with its progress
    // count.
    s.OperationState.store(OperationStates::Idle);
    s.OperationTicks.store(0);
    s.ProgressCount.store(0);
    return ticket;
}
