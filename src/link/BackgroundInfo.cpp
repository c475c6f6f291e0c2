#include "link/BackgroundInfo.h"

#include "core/SharedState.h"
#include "link/FrameCodec.h"

bool RequestDeviceInfoInBackground(SharedState& s) {
    if (s.Connected.load() != 1 || IsBootloaderMode(s.LinkMode.load())) return false;
    uint8_t idle = OperationStates::Idle;
    if (!s.OperationState.compare_exchange_strong(idle, OperationStates::BackgroundInfo))
        return false;
    s.BackgroundInfoLate.store(false);
    s.OperationTicks.store(0);
    const uint8_t request[] = {0x11};
    SendFrame(s, 0x81, request, false);
    return true;
}

bool ClaimOperation(SharedState& s, uint8_t state, bool& tookOver) {
    tookOver = false;
    uint8_t expected = OperationStates::Idle;
    if (s.OperationState.compare_exchange_strong(expected, state)) {
        // The button asks anew: the next device information is the answer to
        // its own request, even if a given-up one should still come.
        s.BackgroundInfoLate.store(false);
        return true;
    }
    if (expected != OperationStates::BackgroundInfo) return false;
    // The watchdog counts from the button press, as for a fresh request.
    s.OperationTicks.store(0);
    if (s.OperationState.compare_exchange_strong(expected, state)) {
        tookOver = true;
        return true;
    }
    // The answer came just now and closed the request (or the watchdog gave it
    // up): the operation is free unless someone else took it in this instant.
    expected = OperationStates::Idle;
    if (!s.OperationState.compare_exchange_strong(expected, state)) return false;
    s.BackgroundInfoLate.store(false);
    return true;
}

bool GiveUpBackgroundInfoRequest(SharedState& s) {
    // Marked late first: once the operation reads 0 a button may open another
    // one at any moment, and its claim must find the mark to clear it.
    s.BackgroundInfoLate.store(true);
    uint8_t waiting = OperationStates::BackgroundInfo;
    if (!s.OperationState.compare_exchange_strong(waiting, OperationStates::Idle)) {
        s.BackgroundInfoLate.store(false);
        return false;
    }
    s.OperationTicks.store(0);
    return true;
}

bool CloseBackgroundInfoRequest(SharedState& s) {
    uint8_t waiting = OperationStates::BackgroundInfo;
    if (s.OperationState.compare_exchange_strong(waiting, OperationStates::Idle)) return true;
    // A late answer: only while nothing has been opened since it was given up.
    return waiting == OperationStates::Idle && s.BackgroundInfoLate.exchange(false);
}
