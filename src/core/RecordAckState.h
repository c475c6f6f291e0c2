#pragma once
// State of the acknowledgement of record packets on arrival (link/RecordAck.h):
// the serial thread, which stores every received byte, also follows the frames
// and answers a record packet of a running download at once; the dispatcher
// thread still handles the packet, without answering it again.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

// A record packet answered on arrival.
struct RecordClaim {
    uint64_t End = 0;   // number of its last byte, counted from the ring's reset
    int32_t Count = 0;  // its number in the download (ProgressCount after it)
    bool Last = false;  // answered Finished: the download is over
    bool Sent = false;  // the port took the answer
};

// The frame the serial thread is following (the states of the frame parser).
struct FrameScan {
    uint8_t State = 0;
    int32_t Expected = 0;
    int32_t Count = 0;
    uint8_t Sum = 0;
    uint8_t Command = 0;
};

struct RecordAckState {
    // Guards Ticket and Claims. Held while a packet is answered on arrival, so
    // that a dispatcher that closes the door (Ticket 0) knows every claim made,
    // and while the dispatcher answers a record and marks it handled.
    std::mutex Lock;
    uint32_t Ticket = 0;  // the ring reset of the running dispatcher; 0: none runs
    std::deque<RecordClaim> Claims;

    // Bytes the dispatcher has handed on since the ring's reset, each published
    // after its handling (including whatever it sent).
    std::atomic<uint64_t> Handled{0};
    uint64_t Current = 0;  // dispatcher thread only: number of the byte in hand

    // Serial thread only (the ring's writer).
    uint32_t Generation = 0;  // the ring reset the numbers below count from
    uint64_t Stored = 0;      // bytes stored since then
    uint64_t Unclaimed = 0;   // one past the last byte of the last frame left to the dispatcher
    bool Off = true;          // nothing is answered on arrival until the next reset
    FrameScan Scan;
};
