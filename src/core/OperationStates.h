#pragma once
// The values of SharedState::OperationState: the device operation the program
// waits for. At most one is open; a button refuses to open another while the
// value is not Idle. The names are the stored byte itself (an unscoped enum in a
// namespace), so they are stored into and compared with the std::atomic<uint8_t>
// of the shared state directly.

#include <cstdint>

namespace OperationStates {
enum Value : uint8_t {
    // Nothing open: a button may start an operation.
    Idle = 0,
    // The record download: device information, record memory, then the records.
    RecordDownload = 2,
    // The program's own device-information request after a connect, which a
    // button may take over (link/BackgroundInfo.h).
    BackgroundInfo = 0xFE,
    // One reply awaited and no download after it: the update button's
    // firmware-version query, or a device-information request on its own.
    SingleReply = 0xFF,
};
}  // namespace OperationStates
