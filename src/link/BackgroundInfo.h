#pragma once
// The device-information request the window program sends by itself once a
// device has connected, so that its calibration status can be shown at once.
// Nobody asked for it, so it stays out of the user's way: its answer writes no
// report into the log, a device that does not answer it keeps its link (the
// watchdog only gives the request up), it is only sent when nothing else is
// open, and a button pressed while it waits takes its place instead of hearing
// "System is busy!".

#include <cstdint>

struct SharedState;

// While the request waits for its answer, OperationState is
// OperationStates::BackgroundInfo.

// Sends the device-information request (0x81) when a normal link is up and no
// operation is open; false (nothing sent) otherwise.
bool RequestDeviceInfoInBackground(SharedState& s);

// Opens an operation for a button: from idle, or by taking the place of a
// waiting background request, whose answer then belongs to the new operation
// (*tookOver is set; the button must not ask for the device information again).
// False when another operation is open.
bool ClaimOperation(SharedState& s, uint8_t state, bool& tookOver);

// The watchdog's side: when the open operation is the background request, it
// is closed without touching the link, and an answer that still comes later
// is taken as its own (quietly). True when it was the background request.
bool GiveUpBackgroundInfoRequest(SharedState& s);

// The answer's side, on the dispatcher thread: closes the background request
// and returns true when the device-information answer was its own (also a late
// answer to a request given up while nothing else has been opened since). Decided
// in one atomic step, so a button that takes the request over meanwhile either
// gets the answer or finds the operation closed, never both.
bool CloseBackgroundInfoRequest(SharedState& s);
