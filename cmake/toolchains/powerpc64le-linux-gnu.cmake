# Linux on 64-bit little-endian POWER (ppc64el), with Debian's cross compiler
# (g++-powerpc64le-linux-gnu); programs built here run under qemu-ppc64le
# from qemu-user.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(debian_cross_triplet powerpc64le-linux-gnu)
set(debian_cross_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCrossCompiler.cmake)
