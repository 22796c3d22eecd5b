# Installs dusk and its manual page, and packs them for Debian with
# `cpack -G DEB` run in the build directory.

include(GNUInstallDirs)

# The page shows the project version, the one the program prints.
configure_file(${PROJECT_SOURCE_DIR}/man/dusk.1.in ${PROJECT_BINARY_DIR}/man/dusk.1 @ONLY)

install(TARGETS dusk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/man/dusk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME dusk)
set(CPACK_PACKAGE_VENDOR "The dusk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The dusk developers <dusk@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION
    "dusk reads one PPM image (PGM and PBM too), multiplies every sample\n\
by a dim factor from 0.0 to 1.0 in exact 16.16 fixed-point arithmetic,\n\
and writes the darker image to standard output, one row at a time.")
# Lists the libraries the binary links, with their versions; needs
# dpkg-shlibdeps, from dpkg-dev.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian keeps manual pages gzipped.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/GzipManPages.cmake)

include(CPack)
