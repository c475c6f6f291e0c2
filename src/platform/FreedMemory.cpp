#include "platform/FreedMemory.h"

#include <cstdlib>  // says whether the C library is glibc (__GLIBC__)
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepMemoryPoolsFew() {
#if defined(__GLIBC__)
    // A limit the user set, either way glibc reads one, stays.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const bool tuned = tunables != nullptr && std::strstr(tunables, "arena_max") != nullptr;
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr && !tuned) mallopt(M_ARENA_MAX, 2);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // Every arena, not only the calling thread's.
    malloc_trim(0);
#endif
}
