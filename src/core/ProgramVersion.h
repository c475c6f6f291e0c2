#pragma once
// The program's version, as the build names it (the project's version in
// CMakeLists.txt): the settings window's help page and --version show it.

#ifndef BREV_PROGRAM_VERSION
#error "BREV_PROGRAM_VERSION comes from the build (brev_core's compile definitions)"
#endif

inline constexpr const char* kProgramVersion = BREV_PROGRAM_VERSION;
