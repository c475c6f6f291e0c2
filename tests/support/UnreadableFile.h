#pragma once
// A file that exists but whose reading fails with an I/O error, for the tests of
// read failures: Linux's /proc/self/mem, reached through a symbolic link.

#include <filesystem>

inline constexpr const char* kUnreadableFile = "/proc/self/mem";

// Whether this system has it. Never on Windows: under Wine the Linux file shows
// through the Z: drive, but no Windows link can be made to it.
inline bool HaveUnreadableFile() {
#ifdef _WIN32
    return false;
#else
    return std::filesystem::exists(kUnreadableFile);
#endif
}
