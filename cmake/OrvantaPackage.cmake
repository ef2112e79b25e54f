# Installation and the Debian package: the three programs, their manual pages,
# the desktop entry and the icon. `cpack` in the build folder makes
# orvanta_<version>_amd64.deb (scripts/package.sh runs it).

include(GNUInstallDirs)

install(TARGETS orvanta orvanta-audit orvanta-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages: the project version filled in, compressed as Debian keeps them.
find_program(ORVANTA_GZIP gzip REQUIRED)
set(manuals "")
foreach(program orvanta orvanta-audit orvanta-sim)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/packaging/${program}.1)
  configure_file(packaging/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${ORVANTA_GZIP} -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page}
    VERBATIM)
  list(APPEND manuals ${page}.gz)
endforeach()
add_custom_target(manuals ALL DEPENDS ${manuals})
install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES app/orvanta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/orvanta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(ORVANTA_PACKAGE_MAINTAINER "Orvanta maintainers <maintainers@orvanta.invalid>"
    CACHE STRING "The Debian package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ORVANTA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for filament extrusion lines")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvanta talks to an extrusion line's controller over a serial port, polls it
for status replies while a log runs, shows the filament width, length, speeds
and temperature with a chart, and keeps every received line in an audit file.
orvanta-audit turns audit files into CSV, charts and per-spool quality reports;
orvanta-sim is a simulated controller on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # orvanta_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries (Qt 6, QCustomPlot, libmosquitto, ...) come from dpkg-shlibdeps;
# the fonts the window and the charts are drawn with are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-wine")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mosquitto-clients")
include(CPack)
