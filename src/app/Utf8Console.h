#pragma once
// The console of a terminal program shows UTF-8 for as long as the program
// runs: on Windows its output code page is set to UTF-8 and put back as it was
// at the end (the program writes its texts and file names as UTF-8). Elsewhere
// terminals take UTF-8 as it is, and this does nothing.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <iostream>

class Utf8Console {
  public:
    Utf8Console() : previous_(GetConsoleOutputCP()) {
        // 0: the program has no console; nothing to set or restore.
        if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console() {
        if (previous_ == 0) return;
        // What is still buffered is shown in UTF-8 too.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        SetConsoleOutputCP(previous_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

  private:
    UINT previous_;
};
#else
class Utf8Console {};
#endif
