# What the toolchain files for Debian's cross compilers to Linux share, once
# they have set CMAKE_SYSTEM_PROCESSOR, the GNU triplet that names the
# compiler, its binutils and its sysroot (debian_cross_triplet), and the
# qemu-user program that runs the target's programs (debian_cross_qemu).
# qemu is told where the sysroot's C library is, for programs linked to it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${debian_cross_triplet}-g++)
set(CMAKE_STRIP ${debian_cross_triplet}-strip)
set(CMAKE_FIND_ROOT_PATH /usr/${debian_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${debian_cross_qemu} -L /usr/${debian_cross_triplet})
