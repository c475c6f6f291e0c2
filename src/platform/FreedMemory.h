#pragma once
// Memory the program has freed goes back to the system. The C library keeps
// freed memory for reuse otherwise: a full record memory decoded, archived and
// shown would leave tens of megabytes held by a program that no longer needs them.

// Call after large work whose memory has been freed (any thread).
void ReturnFreedMemory();

// Call first in main, before any thread starts. The C library gives threads
// memory pools of their own; a download's lines are made on one thread, shown
// on another and archived on a third, and what each pool keeps between its
// live blocks added some 15 MB after the second download. Two pools keep the
// threads from waiting on each other and the memory in step with the data. A
// limit set in the environment (MALLOC_ARENA_MAX, or arena_max in
// GLIBC_TUNABLES) is left as it is.
void KeepMemoryPoolsFew();
