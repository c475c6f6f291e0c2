# Installation and the Debian package. `cmake --build build --target package`
# makes build/brevalon-data-manager_<version>_<arch>.deb.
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

foreach(program brevalon-data-manager brevalon-cli)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/settings/
        DESTINATION ${BREV_INSTALL_PROGRAM_FOLDER}/settings)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/firmware/
        DESTINATION ${BREV_INSTALL_PROGRAM_FOLDER}/demo/firmware)

# Desktop entry, AppStream metadata and icons: only with the window program. The
# PNG icons are rendered from the SVG at every usual size, so that they are sharp
# at 200 % as well.
if(TARGET brevalon-data-manager)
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

# --- CPack: the .deb -----------------------------------------------------------------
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
include(CPack)
