#pragma once
// Record packets answered as they arrive. During a download the device sends
// the next record only after the answer to the last one, so every moment
// between a packet's last byte and its answer is lost line time. The serial
// thread, which stores every received byte in the ring, therefore follows the
// frames too, and answers a record packet of a running download (Accepted, or
// Finished for the last) the moment it is complete, straight into the port.
// The dispatcher thread still takes the packet through the parser and the
// download: it finds the claim made for it and does all the rest (the line in
// RecordLines, progress, the results window), without answering again.
//
// The answer is the one the dispatcher would give: a packet is answered on
// arrival only when every frame before it has been handled by the dispatcher
// or answered on arrival itself (so the operation state it is judged by is
// the one it would meet), only in the normal protocol, only while a dispatcher
// runs for this ring, only without the send trace (DebugMode) and only while
// no received bytes have been lost. Everything else, a damaged frame included,
// is left to the dispatcher, as before.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/RecordAckState.h"

struct SharedState;

// Serial thread, at a ring reset it applies: frames are followed afresh from
// the first byte of the new ring, counted for that reset.
void RestartRecordAck(SharedState& s, uint32_t generation);

// Serial thread: bytes were lost; nothing more is answered on arrival until the
// next reset (the dispatcher stops the download).
void StopRecordAck(SharedState& s);

// Serial thread, for each byte stored, before its position is published: one
// step of the frame; a record packet completed by it may be answered here.
void WatchStoredByte(SharedState& s, uint8_t b);

// Serial thread, after a block is stored: how many bytes are still to come of
// a record packet that will be answered on arrival, when that is no more than
// the last one; 0 otherwise. The serial component may then watch the port for
// it instead of waking late.
size_t BytesUntilPromptAnswer(SharedState& s);

// Dispatcher: packets of the ring reset of ticket may be answered on arrival
// from now on (OpenRecordAck), or no more (CloseRecordAck; when it returns no
// further claim is made). ResetRecordAck forgets every claim and count, for a
// new connection.
void OpenRecordAck(SharedState& s, uint32_t ticket);
void CloseRecordAck(SharedState& s);
void ResetRecordAck(SharedState& s);

// Dispatcher: the claim made for the frame whose last byte is in hand, if any.
std::optional<RecordClaim> TakeRecordClaim(SharedState& s);

// Dispatcher: claims made whose frames have not been handled yet.
bool RecordClaimsPending(SharedState& s);

// Dispatcher: the byte in hand, and everything it sent, is handled (published
// before the handler has returned, so that the next packet may be answered on
// arrival as soon as the answer to this one has been written).
void MarkByteHandled(SharedState& s);
