#pragma once
// The dispatcher thread of one connection: drains the receive ring one byte at
// a time into the normal frame parser, or into the bootloader parser while
// LinkMode is a bootloader mode (IsBootloaderMode). Every report handler runs on this thread.

#include <cstdint>
#include <functional>
#include <thread>

struct SharedState;

class RS232Thread {
  public:
    // Resets the protocol state before the thread starts; the ring is read from
    // the first block stored after that, at position 0. bootReceiveByte
    // takes the bytes of bootloader mode; without it they are dropped.
    // Bytes lost to a full ring are reported before the next byte is handed on:
    // in bootloader mode to bootBytesLost (the programming run decides), in the
    // normal protocol in the log, and a download running then is stopped.
    explicit RS232Thread(SharedState& s, std::function<void(uint8_t)> bootReceiveByte = {},
                         std::function<void()> bootBytesLost = {});
    // Requests termination and waits for the byte in hand; bytes still in the
    // ring stay unprocessed, except record packets the serial thread has
    // already answered (at most half a second is waited for their bytes).
    ~RS232Thread();

    RS232Thread(const RS232Thread&) = delete;
    RS232Thread& operator=(const RS232Thread&) = delete;

    // Waits, at most timeoutMs, until every byte stored so far for this
    // connection has been handled; true when it has. For a port that can
    // deliver no more (its device is gone), so that what did arrive counts.
    bool WaitUntilDrained(int timeoutMs) const;

  private:
    void InitializeThreadTask();
    void Execute(std::stop_token stop);
    void BytesLost();

    SharedState& s_;
    std::function<void(uint8_t)> bootReceiveByte_;
    std::function<void()> bootBytesLost_;
    uint32_t ringTicket_ = 0;     // the ring reset of this connection
    uint32_t ringResetSeen_ = 0;  // the last applied reset the read position follows
    std::jthread thread_;         // last: starts after the other members exist
};
