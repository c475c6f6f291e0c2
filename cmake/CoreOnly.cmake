# The build without Qt: the standard C++ libraries, the virtual breathalyser and
# their test suites, plus on Windows the plain Win32 services and their tests
# (tests/win32). tools/check-windows.sh builds it with MinGW-w64
# (cmake/mingw-w64.cmake) and runs the tests under Wine. Included by
# CMakeLists.txt after the standard C++ libraries and copy_settings.

if(NOT BREV_BUILD_TESTS)
    return()
endif()
enable_testing()

# GoogleTest from its sources, which Debian's libgtest-dev ships: a prebuilt library
# is made for the build machine, not for the target.
set(BREV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${BREV_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${BREV_GTEST_SOURCE_DIR} (libgtest-dev)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${BREV_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The plain Win32 implementation of the port list (no Qt), which the window
# program uses too.
if(WIN32)
    add_library(brev_win32 STATIC ${CMAKE_SOURCE_DIR}/src/platform/RegistryPorts.cpp)
    target_link_libraries(brev_win32 PUBLIC brev_core advapi32)
endif()

add_subdirectory(${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/tests)
get_property(brev_test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
list(FILTER brev_test_targets INCLUDE REGEX "^test_")
add_custom_target(brev_tests)
add_dependencies(brev_tests ${brev_test_targets})

# The programs' Windows resources (.rc with icon, version and manifest) are
# compiled too, though the programs themselves need Qt.
brev_windows_resources_check()
if(TARGET brev_windows_resources_check)
    add_dependencies(brev_tests brev_windows_resources_check)
endif()
