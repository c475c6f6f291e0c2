# Installation and the Debian package. `cmake --build build --target package`
# makes build/brevalon-data-manager_<version>_<arch>.deb.
#
# Installed layout (prefix /usr in the package, any prefix with cmake --install):
#   bin/brevalon-data-manager, bin/brevalon-cli
#   share/brevalon-data-manager/settings/      languages.ini (+ languages.<code>.ini), model.ini, website.ini
#   share/brevalon-data-manager/demo/firmware/ the virtual breathalyser's firmware
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1,
#   share/doc/brevalon-data-manager
# The programs find share/brevalon-data-manager from their own folder
# (ProgramFolderFor in src/core/Paths.h), so an unpacked package works under any
# prefix. The program folder is only read; each user's files go to the per-user
# data folder.

include(GNUInstallDirs)

set(BREV_PACKAGE_NAME brevalon-data-manager)
# The day of the release named in project(); change both together.
set(BREV_RELEASE_DATE 2026-12-13)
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

# Desktop entry, AppStream metadata and icons: only with the window program.
if(TARGET brevalon-data-manager)
    install(FILES ${BREV_PACKAGING_DIR}/${BREV_PACKAGE_NAME}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${BREV_PACKAGING_DIR}/${BREV_PACKAGE_NAME}.metainfo.xml.in
                   ${BREV_PACKAGING_OUT}/${BREV_PACKAGE_NAME}.metainfo.xml @ONLY)
    install(FILES ${BREV_PACKAGING_OUT}/${BREV_PACKAGE_NAME}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${BREV_PACKAGING_DIR}/icons/${BREV_PACKAGE_NAME}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 48 128 256)
        install(FILES ${BREV_PACKAGING_DIR}/icons/${BREV_PACKAGE_NAME}-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME ${BREV_PACKAGE_NAME}.png)
    endforeach()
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
        configure_file(${BREV_PACKAGING_DIR}/man/${program}.1 ${BREV_PACKAGING_OUT}/${program}.1
                       @ONLY)
        brev_gzip(${BREV_PACKAGING_OUT}/${program}.1 ${BREV_PACKAGING_OUT}/${program}.1.gz)
        install(FILES ${BREV_PACKAGING_OUT}/${program}.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endforeach()
brev_gzip(${BREV_PACKAGING_DIR}/changelog ${BREV_PACKAGING_OUT}/changelog.gz)
add_custom_target(brev_package_files ALL DEPENDS ${BREV_COMPRESSED})
install(FILES ${BREV_PACKAGING_OUT}/changelog.gz ${BREV_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${BREV_PACKAGE_NAME})

# --- CPack: the .deb -----------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${BREV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brevalon")
set(CPACK_PACKAGE_CONTACT "Brevalon Data Manager developers <developers@brevalon.example>")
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
