# Linux on 64-bit RISC-V, with Debian's cross compiler (g++-riscv64-linux-gnu);
# programs built here run under qemu-riscv64 from qemu-user.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(debian_cross_triplet riscv64-linux-gnu)
set(debian_cross_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCrossCompiler.cmake)
