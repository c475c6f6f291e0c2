#include "link/BackgroundInfo.h"

#include "core/SharedState.h"
#include "link/FrameCodec.h"

bool RequestDeviceInfoInBackground(SharedState& s) {
    if (s.Connected.load() != 1 || s.LinkMode.load() >= 10) return false;
    uint8_t idle = 0;
    if (!s.OperationState.compare_exchange_strong(idle, kBackgroundInfoState)) return false;
    s.OperationTicks.store(0);
    const uint8_t request[] = {0x11};
    SendFrame(s, 0x81, request, false);
    return true;
}

bool ClaimOperation(SharedState& s, uint8_t state, bool& tookOver) {
    tookOver = false;
    uint8_t expected = 0;
    if (s.OperationState.compare_exchange_strong(expected, state)) return true;
    if (expected != kBackgroundInfoState) return false;
    // The watchdog counts from the button press, as for a fresh request.
    s.OperationTicks.store(0);
    if (s.OperationState.compare_exchange_strong(expected, state)) {
        tookOver = true;
        return true;
    }
    // The answer came just now and closed the request: the operation is free
    // unless someone else took it in this instant.
    expected = 0;
    return s.OperationState.compare_exchange_strong(expected, state);
}

bool CloseBackgroundInfoRequest(SharedState& s) {
    uint8_t waiting = kBackgroundInfoState;
    return s.OperationState.compare_exchange_strong(waiting, 0);
}
