# Linux on 32-bit ARM with hardware floating point (armhf: ARMv7 and VFPv3,
# as on a Raspberry Pi 2 or newer), with Debian's cross compiler
# (g++-arm-linux-gnueabihf); programs built here run under qemu-arm from
# qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(debian_cross_triplet arm-linux-gnueabihf)
set(debian_cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCrossCompiler.cmake)
