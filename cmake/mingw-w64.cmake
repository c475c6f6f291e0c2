# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
# The -posix compiler is the one whose C++ library has std::thread and std::mutex
# (through winpthreads); everything is linked statically, so the programs need no
# DLL beside them. The test programs run under Wine (tools/check-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BREV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BREV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BREV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BREV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BREV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest starts the test programs through Wine.
find_program(BREV_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(BREV_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${BREV_WINE})
endif()
