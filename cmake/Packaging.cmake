# Installation and the packages. `cmake --build build --target package` makes
# build/brevalon-data-manager_<version>_<arch>.deb on Linux and, on Windows, the
# installer build/BrevalonDataManager-<version>-win64.exe (NSIS; with the Qt and
# vcpkg DLLs deployed beside the programs at install time).
#
# Installed layout (prefix /usr in the package, any prefix with cmake --install):
#   bin/brevalon-data-manager, bin/brevalon-cli
#   share/brevalon-data-manager/settings/      languages.ini (+ languages.<code>.ini), model.ini, website.ini
#   share/brevalon-data-manager/demo/firmware/ the virtual breathalyser's firmware
#   share/applications/org.brevalon.datamanager.desktop,
#   share/metainfo/org.brevalon.datamanager.metainfo.xml,
#   share/icons/hicolor/<size>/apps/org.brevalon.datamanager.{png,svg}, share/man/man1,
#   share/doc/brevalon-data-manager (copyright, changelog, the licence's third-party notices)
# The programs find share/brevalon-data-manager from their own folder
# (ProgramFolderFor in src/core/Paths.h), so an unpacked package works under any
# prefix. The program folder is only read; each user's files go to the per-user
# data folder.

include(GNUInstallDirs)

# brev_release_date_forms(YYYY-MM-DD MONTH_VAR RFC2822_VAR): the day as a manual
# page names it ("December 2026") and as a Debian changelog does
# ("Sun, 13 Dec 2026 00:00:00 +0000").
function(brev_release_date_forms date month_var rfc_var)
    if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        message(FATAL_ERROR "release date ${date} is not YYYY-MM-DD")
    endif()
    set(y ${CMAKE_MATCH_1})
    math(EXPR m "${CMAKE_MATCH_2} + 0")
    math(EXPR d "${CMAKE_MATCH_3} + 0")
    set(months January February March April May June July August September October November
               December)
    math(EXPR mi "${m} - 1")
    list(GET months ${mi} month)
    string(SUBSTRING ${month} 0 3 mon)
    # Day of the week (Sakamoto): 0 is Sunday.
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    list(GET offsets ${mi} offset)
    set(yy ${y})
    if(m LESS 3)
        math(EXPR yy "${y} - 1")
    endif()
    math(EXPR wd "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${offset} + ${d}) % 7")
    set(days Sun Mon Tue Wed Thu Fri Sat)
    list(GET days ${wd} day)
    set(dd ${d})
    if(d LESS 10)
        set(dd "0${d}")
    endif()
    set(${month_var} "${month} ${y}" PARENT_SCOPE)
    set(${rfc_var} "${day}, ${dd} ${mon} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

set(BREV_PACKAGE_NAME brevalon-data-manager)
# The application id of the desktop entry, the icon and the AppStream metadata
# (the window program names it with QGuiApplication::setDesktopFileName).
set(BREV_APP_ID org.brevalon.datamanager)
set(BREV_LICENSE GPL-3.0-or-later)
set(BREV_HOMEPAGE https://brevalon.example/data-manager)
set(BREV_CONTACT_MAIL maintainers@brevalon.example)
set(BREV_MAINTAINER "Brevalon Data Manager developers <${BREV_CONTACT_MAIL}>")
# The day of the release named in project(); change both together. Every file
# that names the version or the day (the package, the manual pages, the
# changelog, the AppStream release) takes them from here and from project().
set(BREV_RELEASE_DATE 2026-12-13)
brev_release_date_forms(${BREV_RELEASE_DATE} BREV_RELEASE_MONTH BREV_RELEASE_RFC2822)
set(BREV_INSTALL_PROGRAM_FOLDER ${CMAKE_INSTALL_DATADIR}/${BREV_PACKAGE_NAME})
set(BREV_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(BREV_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

set(brev_installed_programs)
foreach(program brevalon-data-manager brevalon-cli)
    if(TARGET ${program})
        list(APPEND brev_installed_programs ${program})
    endif()
endforeach()
if(WIN32)
    # The DLLs the programs load (the workbook libraries from vcpkg) go beside
    # them; Qt's come from Qt's own deployment below, the system's stay where
    # they are.
    install(TARGETS ${brev_installed_programs} RUNTIME_DEPENDENCY_SET brev_runtime_dlls
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(brev_dll_dirs)
    if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
        list(APPEND brev_dll_dirs ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin)
    endif()
    # With MinGW, its C++ runtime DLLs sit beside the compiler; other folders
    # (a cross-compiler's) can be named.
    get_filename_component(brev_compiler_dir ${CMAKE_CXX_COMPILER} DIRECTORY)
    set(BREV_RUNTIME_DLL_DIRS "" CACHE STRING "More folders the programs' DLLs are taken from")
    list(APPEND brev_dll_dirs ${brev_compiler_dir} ${BREV_RUNTIME_DLL_DIRS})
    install(RUNTIME_DEPENDENCY_SET brev_runtime_dlls
            DESTINATION ${CMAKE_INSTALL_BINDIR}
            PRE_EXCLUDE_REGEXES "^[Qq]t6" "^api-ms-" "^ext-ms-"
            POST_EXCLUDE_REGEXES "[/\\\\][Ss]ystem32[/\\\\]"
            DIRECTORIES ${brev_dll_dirs})
    # Qt's DLLs, plugins (platform, styles, serial port, SQL drivers) and its
    # translations, by windeployqt at install time.
    foreach(program ${brev_installed_programs})
        qt_generate_deploy_app_script(TARGET ${program} OUTPUT_SCRIPT brev_deploy_script
                                      NO_UNSUPPORTED_PLATFORM_ERROR)
        install(SCRIPT ${brev_deploy_script})
    endforeach()
    # The compiler's runtime (MSVC's vcruntime and msvcp DLLs).
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(InstallRequiredSystemLibraries)
else()
    install(TARGETS ${brev_installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/settings/
        DESTINATION ${BREV_INSTALL_PROGRAM_FOLDER}/settings)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/firmware/
        DESTINATION ${BREV_INSTALL_PROGRAM_FOLDER}/demo/firmware)

# Desktop entry, AppStream metadata and icons: only with the window program, and
# not on Windows (whose icon is in the program, cmake/Windows.cmake). The PNG
# icons are rendered from the SVG at every usual size, so that they are sharp at
# 200 % as well.
if(TARGET brevalon-data-manager AND NOT WIN32)
    install(FILES ${BREV_PACKAGING_DIR}/${BREV_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${BREV_PACKAGING_DIR}/${BREV_APP_ID}.metainfo.xml.in
                   ${BREV_PACKAGING_OUT}/${BREV_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${BREV_PACKAGING_OUT}/${BREV_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    set(icon_svg ${BREV_PACKAGING_DIR}/icons/${BREV_APP_ID}.svg)
    install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    find_program(BREV_RSVG_CONVERT rsvg-convert REQUIRED)
    set(icon_pngs)
    foreach(size 16 22 24 32 48 64 128 256 512)
        set(png ${BREV_PACKAGING_OUT}/icons/${size}/${BREV_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${BREV_PACKAGING_OUT}/icons/${size}
            COMMAND ${BREV_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
            DEPENDS ${icon_svg} VERBATIM)
        list(APPEND icon_pngs ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(brev_icons ALL DEPENDS ${icon_pngs})
endif()

if(WIN32)
    # The licence and the third-party notices beside the programs' documents.
    install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${BREV_PACKAGE_NAME})
else()
    # Manual pages and the changelog, compressed as Debian keeps them (gzip -9n: no
    # name or time stamp inside, so the same sources give the same package).
    find_program(BREV_GZIP gzip)
    set(BREV_COMPRESSED)
    function(brev_gzip source output)
        add_custom_command(OUTPUT ${output}
            COMMAND ${BREV_GZIP} -9n -c ${source} > ${output}
            DEPENDS ${source} VERBATIM)
        set(BREV_COMPRESSED ${BREV_COMPRESSED} ${output} PARENT_SCOPE)
    endfunction()
    foreach(program brevalon-data-manager brevalon-cli)
        if(TARGET ${program})
            configure_file(${BREV_PACKAGING_DIR}/man/${program}.1.in ${BREV_PACKAGING_OUT}/${program}.1
                           @ONLY)
            brev_gzip(${BREV_PACKAGING_OUT}/${program}.1 ${BREV_PACKAGING_OUT}/${program}.1.gz)
            install(FILES ${BREV_PACKAGING_OUT}/${program}.1.gz
                    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        endif()
    endforeach()
    configure_file(${BREV_PACKAGING_DIR}/changelog.in ${BREV_PACKAGING_OUT}/changelog @ONLY)
    brev_gzip(${BREV_PACKAGING_OUT}/changelog ${BREV_PACKAGING_OUT}/changelog.gz)
    add_custom_target(brev_package_files ALL DEPENDS ${BREV_COMPRESSED})
    configure_file(${BREV_PACKAGING_DIR}/copyright ${BREV_PACKAGING_OUT}/copyright @ONLY)
    install(FILES ${BREV_PACKAGING_OUT}/changelog.gz ${BREV_PACKAGING_OUT}/copyright
                  ${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${BREV_PACKAGE_NAME})
endif()

# --- CPack: the .deb, or on Windows the NSIS installer ------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${BREV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brevalon")
set(CPACK_PACKAGE_CONTACT "${BREV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BREV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BREV_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data manager for Brevalon breathalysers")
set(CPACK_PACKAGE_DESCRIPTION
    "Brevalon Data Manager works with the hand-held breathalysers MIRAX, ZET and\n\
KOVAN attached by USB as a serial port. It finds the breathalyser by itself,\n\
downloads its stored test results into a colour-coded grid, saves them to\n\
results files and opens them again, shows the device's reports and updates\n\
its firmware through the device's bootloader.\n\
\n\
The package holds the window program, brevalon-data-manager, and the\n\
headless front end, brevalon-cli. Both can attach a built-in virtual\n\
breathalyser (--demo) to try every step without a device.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (standard buttons of boxes and dialogs) in German, French and
# Spanish; without them those buttons stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(WIN32)
    # An installer for one machine with a Start-menu entry for the window program
    # and an uninstaller; an older installation is removed first.
    set(CPACK_GENERATOR NSIS)
    set(CPACK_PACKAGE_INSTALL_DIRECTORY "Brevalon Data Manager")
    set(CPACK_PACKAGE_FILE_NAME "BrevalonDataManager-${PROJECT_VERSION}-win64")
    set(CPACK_PACKAGE_EXECUTABLES brevalon-data-manager "Brevalon Data Manager")
    set(CPACK_NSIS_EXECUTABLES_DIRECTORY ${CMAKE_INSTALL_BINDIR})
    set(CPACK_NSIS_DISPLAY_NAME "Brevalon Data Manager ${PROJECT_VERSION}")
    set(CPACK_NSIS_PACKAGE_NAME "Brevalon Data Manager")
    set(CPACK_NSIS_MUI_ICON ${BREV_WINDOWS_ICON})
    set(CPACK_NSIS_MUI_UNIICON ${BREV_WINDOWS_ICON})
    set(CPACK_NSIS_INSTALLED_ICON_NAME ${CMAKE_INSTALL_BINDIR}\\brevalon-data-manager.exe)
    set(CPACK_NSIS_URL_INFO_ABOUT ${BREV_HOMEPAGE})
    set(CPACK_NSIS_CONTACT ${BREV_CONTACT_MAIL})
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
    set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
    set(CPACK_STRIP_FILES OFF)
endif()
include(CPack)
