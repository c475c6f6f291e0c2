#include "platform/FreedMemory.h"

#include <cstdlib>  // says whether the C library is glibc (__GLIBC__)
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepMemoryPoolsFew() {
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, 2);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // Every arena, not only the calling thread's.
    malloc_trim(0);
#endif
}
