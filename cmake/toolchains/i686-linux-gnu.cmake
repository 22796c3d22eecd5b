# Linux on i686, with Debian's cross compiler (g++-i686-linux-gnu); programs
# built here run under qemu-i386 from qemu-user.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(debian_cross_triplet i686-linux-gnu)
set(debian_cross_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCrossCompiler.cmake)
