#pragma once
// Status bytes by which one side of the serial link answers the other.
// Unscoped enums in namespaces: each name is the byte on the wire.

#include <cstdint>

// The normal protocol: the one-byte payload of an acknowledgement, sent with
// the command of the frame it answers. The breathalyser uses the same bytes in
// the payload of its reset answer (0xA0) and of its delete reports.
namespace ReplyCodes {
enum Value : uint8_t {
    Accepted = 0x22,       // '"': taken; send the next frame
    ChecksumError = 0x33,  // '3': the frame's checksum was wrong (send it again)
    Finished = 0x66,       // 'f': the last frame of an exchange was taken
};
}  // namespace ReplyCodes

// The bootloader protocol: the status byte after the command byte of a reply.
namespace BootStatus {
enum Value : uint8_t {
    Accepted = 0x91,     // accepted, or done
    Refused = 0x92,      // refused
    ReadAddress = 0x9A,  // read-code reply: the address of the data that follows
    ReadData = 0x9B,     // read-code reply: code bytes
    ReadEnd = 0x9C,      // read-code reply: the code area has been sent
};
}  // namespace BootStatus
