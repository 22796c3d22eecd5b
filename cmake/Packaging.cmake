# Installs dusk, its manual page, its copyright and changelog, and packs them
# for Debian with `cpack -G DEB` run in the build directory.

include(GNUInstallDirs)

# The page shows the project version, the one the program prints.
configure_file(${PROJECT_SOURCE_DIR}/man/dusk.1.in ${PROJECT_BINARY_DIR}/man/dusk.1 @ONLY)

# Every directory the install makes is 755, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS dusk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/man/dusk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence in Debian's machine-readable form, and the Debian changelog
# (gzipped in the package by FinishDebTree.cmake).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/packaging/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME dusk)
set(CPACK_PACKAGE_VENDOR "The dusk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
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
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(${CMAKE_CURRENT_LIST_DIR}/CrossDebPackage.cmake)
endif()
# The control files (md5sums) 644, as dpkg-deb wants them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Strips, and gzips the manual pages and the changelog, in the staging tree.
set(CPACK_DUSK_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/FinishDebTree.cmake)

include(CPack)
