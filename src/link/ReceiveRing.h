#pragma once
// The receive ring. Its one writer is the serial component's receive handler,
// which copies every received block into RxRing, where the dispatcher thread
// (or, while none runs, the search thread) picks it up.
//
// Resets: while a port is open, bytes may arrive at any moment, so no other
// thread touches the write side. A thread that wants the ring started again at
// position 0 asks for a reset and gets a ticket; the writer applies the latest
// reset asked for before it stores its next block, and from then on the bytes
// of that block and the following ones lie at positions 0, 1, 2, ... Until the
// reset is applied the ring counts as empty for the holder of the ticket. Several
// resets asked for before the next block become one.

#include <cstddef>
#include <cstdint>

struct SharedState;

// Stores length bytes at RxWritePos onward (positions 0 to kRingSize - 1,
// wrapping), publishing each new position after its byte, then wakes the
// dispatcher. A pending reset is applied first. Runs on the serial I/O thread,
// the ring's only writer; never blocks.
//
// Overrun: bytes the reader has not taken yet are never overwritten. What does
// not fit is dropped and counted in RxLostBytes, which the dispatcher reports
// (a programming run or download then fails instead of going on with a hole).
// While no dispatcher reads this ring (a probe, before the first connection),
// the ring counts as unread from position 0.
void Comm1ReceiveData(SharedState& s, const uint8_t* buffer, size_t length);

// Asks the writer to start the ring again: RxWritePos 0 and RxRing[0..clear-1]
// zeroed, before its next block. Returns the ticket of this reset.
uint32_t AskRingReset(SharedState& s, uint16_t clear = 0);

// True once the reset of ticket (or a later one) has been applied.
bool RingResetApplied(const SharedState& s, uint32_t ticket);

// Bytes stored since the reset of ticket: RxWritePos once it has been applied,
// 0 before. A reader that sees a count also sees the bytes below it.
uint32_t BytesSinceReset(const SharedState& s, uint32_t ticket);

// Resets the ring at once (both positions 0, nothing left to apply, no bytes
// lost), for when no block can arrive and no dispatcher runs: the port is
// closed (StopComm has returned) and the dispatcher released.
void ResetRingWhileClosed(SharedState& s);
