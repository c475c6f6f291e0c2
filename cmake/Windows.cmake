# The Windows resources of the two programs: the icon, the version information
# from project(VERSION) and the application manifest (packaging/windows/), made
# into one .rc per program and linked into it, with MSVC and MinGW alike.
# Included by CMakeLists.txt before the folders; brev_windows_program() does
# nothing on other systems.

set(BREV_WINDOWS_DIR ${CMAKE_SOURCE_DIR}/packaging/windows)
set(BREV_WINDOWS_ICON ${BREV_WINDOWS_DIR}/org.brevalon.datamanager.ico)

# What Explorer shows as each program's description.
set(BREV_WINDOWS_DESCRIPTION_brevalon-data-manager "Brevalon Data Manager")
set(BREV_WINDOWS_DESCRIPTION_brevalon-cli "Brevalon Data Manager, headless front end")

if(WIN32)
    enable_language(RC)
endif()

# brev_windows_resources(PROGRAM OUT_VAR): configures the manifest and the .rc
# of one program into the build folder and returns the .rc's path in OUT_VAR.
function(brev_windows_resources name out_var)
    # Four numbers for FILEVERSION and the manifest, however many project() has.
    set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
              ${PROJECT_VERSION_TWEAK})
    set(numbers)
    foreach(i RANGE 0 3)
        list(LENGTH parts n)
        set(number 0)
        if(i LESS n)
            list(GET parts ${i} number)
        endif()
        if(number STREQUAL "")
            set(number 0)
        endif()
        list(APPEND numbers ${number})
    endforeach()
    list(JOIN numbers "," BREV_RC_VERSION_COMMAS)
    list(JOIN numbers "." BREV_RC_VERSION_DOTS)
    set(BREV_RC_NAME ${name})
    set(BREV_RC_FILENAME ${name}.exe)
    set(BREV_RC_DESCRIPTION "${BREV_WINDOWS_DESCRIPTION_${name}}")
    set(BREV_RC_COMPANY "Brevalon Data Manager developers")
    set(BREV_RC_COPYRIGHT "Copyright (C) 2017-2026 Brevalon Data Manager developers, GPL-3.0-or-later")
    set(out ${CMAKE_BINARY_DIR}/windows)
    set(BREV_RC_MANIFEST ${out}/${name}.manifest)
    set(BREV_RC_ICON ${BREV_WINDOWS_ICON})
    configure_file(${BREV_WINDOWS_DIR}/brevalon.manifest.in ${BREV_RC_MANIFEST} @ONLY)
    configure_file(${BREV_WINDOWS_DIR}/brevalon.rc.in ${out}/${name}.rc @ONLY)
    set(${out_var} ${out}/${name}.rc PARENT_SCOPE)
endfunction()

# brev_windows_program(TARGET): links the icon, version information and manifest
# into the program TARGET (on Windows only).
function(brev_windows_program target)
    if(NOT WIN32)
        return()
    endif()
    brev_windows_resources(${target} rc)
    target_sources(${target} PRIVATE ${rc})
    if(MSVC)
        # The manifest comes from the .rc; the linker makes none of its own.
        target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
endfunction()

# The Windows check builds neither program (they need Qt), but it compiles both
# .rc files with MinGW's windres, so that CI holds them.
function(brev_windows_resources_check)
    if(NOT WIN32)
        return()
    endif()
    brev_windows_resources(brevalon-data-manager gui_rc)
    brev_windows_resources(brevalon-cli cli_rc)
    add_library(brev_windows_resources_check OBJECT ${gui_rc} ${cli_rc})
endfunction()
