# The build without Qt: the core, the virtual breathalyser and the test suites that
# need neither Qt nor a pseudo-terminal, plus on Windows the plain Win32 services and
# their tests (tests/win32). tools/check-windows.sh builds it with MinGW-w64
# (cmake/mingw-w64.cmake) and runs the tests under Wine. Included by CMakeLists.txt
# after brev_core, brev_sim and copy_settings, which it builds on.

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

# The plain Win32 implementations of the ports (no Qt), which the window program
# uses too.
if(WIN32)
    add_library(brev_win32 STATIC ${CMAKE_SOURCE_DIR}/src/platform/RegistryPorts.cpp)
    target_link_libraries(brev_win32 PUBLIC brev_core advapi32)
endif()

file(GLOB SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(brev_test_support STATIC ${SUPPORT_SOURCES})
target_include_directories(brev_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(brev_test_support PUBLIC brev_core brev_sim GTest::gtest)

# Every folder of tests/ except those whose tests need Qt (platform, gui, e2e, report).
# Single tests that need a POSIX system are left out by #ifndef _WIN32 in their file.
set(BREV_QT_TEST_FOLDERS platform gui e2e report)
add_custom_target(brev_tests)
file(GLOB test_entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/tests
     ${CMAKE_SOURCE_DIR}/tests/*)
foreach(folder ${test_entries})
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/${folder} OR folder STREQUAL "support"
       OR folder IN_LIST BREV_QT_TEST_FOLDERS)
        continue()
    endif()
    set(extra_libraries)
    if(folder STREQUAL "win32")
        if(NOT WIN32)
            continue()
        endif()
        list(APPEND extra_libraries brev_win32)
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
    if(NOT BREV_WORKBOOKS)
        list(FILTER sources EXCLUDE REGEX "/ResultsWorkbookTest\\.cpp$")
    endif()
    if(NOT sources)
        continue()
    endif()
    add_executable(test_${folder} ${sources})
    target_link_libraries(test_${folder} PRIVATE brev_test_support GTest::gtest_main
                          ${extra_libraries})
    target_compile_definitions(test_${folder} PRIVATE
        BREV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        BREV_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    add_dependencies(test_${folder} copy_settings)
    add_dependencies(brev_tests test_${folder})
    # One test per program: under Wine every process start costs a good part of a
    # second, so the cases are not started one by one.
    add_test(NAME ${folder} COMMAND test_${folder} --gtest_brief=1)
    set_tests_properties(${folder} PROPERTIES TIMEOUT 600)
endforeach()
