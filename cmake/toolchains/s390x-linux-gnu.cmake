# Linux on s390x, with Debian's cross compiler (g++-s390x-linux-gnu); programs
# built here run under qemu-s390x from qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(debian_cross_triplet s390x-linux-gnu)
set(debian_cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCrossCompiler.cmake)
