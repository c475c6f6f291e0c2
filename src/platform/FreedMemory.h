#pragma once
// Memory the program has freed goes back to the system. The C library keeps
// freed memory for reuse otherwise: a full record memory decoded, archived and
// shown would leave tens of megabytes held by a program that no longer needs them.

// Call after large work whose memory has been freed (any thread).
void ReturnFreedMemory();
