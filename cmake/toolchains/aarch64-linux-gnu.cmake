# Linux on aarch64, with Debian's cross compiler (g++-aarch64-linux-gnu); programs
# built here run under qemu-aarch64 from qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(debian_cross_triplet aarch64-linux-gnu)
set(debian_cross_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCrossCompiler.cmake)
