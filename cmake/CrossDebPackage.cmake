# Makes `cpack -G DEB` in a build with a cross compiler for Linux pack a
# package for the target: its Debian architecture, and a Depends on libc6 as
# a native build of that architecture would get it.
#
# dpkg-shlibdeps finds the target's C library only in the multiarch folders
# (/usr/lib/aarch64-linux-gnu), not in a cross compiler's sysroot
# (/usr/aarch64-linux-gnu/lib); and Debian's cross C library packages
# describe theirs with shlibs that name libc6:arm64 at their own version, not
# the oldest libc6 that has the symbols the program uses. So the sysroot's
# C library is copied into a package tree of our own whose symbols file gives
# each of its symbols the libc6 version of the symbol's glibc version, as
# Debian's libc6 symbols files do, and dpkg-shlibdeps is pointed at it.

set(debian_arch_x86_64 amd64)
set(debian_arch_aarch64 arm64)
set(debian_arch_armv7l armhf)
set(debian_arch_i686 i386)
set(debian_arch_i386 i386)
set(debian_arch_s390x s390x)
set(debian_arch_ppc64le ppc64el)
set(debian_arch_riscv64 riscv64)
if(NOT DEFINED debian_arch_${CMAKE_SYSTEM_PROCESSOR})
  message(WARNING "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: "
                  "cpack -G DEB would pack for the build machine's")
  return()
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_arch_${CMAKE_SYSTEM_PROCESSOR}})

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6
                OUTPUT_VARIABLE target_libc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${target_libc}" OR NOT EXISTS "${target_libc}" OR NOT CMAKE_READELF)
  message(WARNING "The target's libc.so.6 or readelf is missing: "
                  "cpack -G DEB cannot work out the package's Depends")
  return()
endif()
get_filename_component(target_libdir "${target_libc}" DIRECTORY)
# The dynamic loader's name differs between architectures (ld-linux.so.2,
# ld-linux-aarch64.so.1, ld64.so.1); a static C++ runtime links it for TLS
# and the unwinder.
file(GLOB target_libs LIST_DIRECTORIES false
     "${target_libdir}/libc.so.6" "${target_libdir}/libm.so.6" "${target_libdir}/ld*.so.[0-9]")

set(tree ${PROJECT_BINARY_DIR}/target-libc6)
set(symbols "")
foreach(lib IN LISTS target_libs)
  get_filename_component(soname "${lib}" NAME)
  # A copy, not a link: dpkg-shlibdeps follows links to the cross package.
  configure_file("${lib}" "${tree}/lib/${soname}" COPYONLY)
  execute_process(COMMAND ${CMAKE_READELF} --dyn-syms --wide "${lib}"
                  OUTPUT_VARIABLE dynamic_symbols COMMAND_ERROR_IS_FATAL ANY)
  # Every symbol the library defines (not UND) in a public version, listed
  # one by one: dpkg-shlibdeps looks symbols up by name, not by pattern.
  string(REGEX MATCHALL "[A-Z]+ +[A-Z]+ +(ABS|[0-9]+) [^@\n ]+@@?GLIBC_[0-9.]+" defined
         "${dynamic_symbols}")
  list(TRANSFORM defined REPLACE "^.* ([^@ ]+)@@?GLIBC_([0-9.]+)$" " \\1@GLIBC_\\2 \\2")
  list(REMOVE_DUPLICATES defined)
  list(SORT defined)
  list(JOIN defined "\n" defined)
  string(APPEND symbols "${soname} libc6 #MINVER#\n${defined}\n")
endforeach()
file(WRITE ${tree}/DEBIAN/symbols "${symbols}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${tree}/lib)
