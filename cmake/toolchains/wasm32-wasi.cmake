# WebAssembly with WASI (wasm32-wasi), with Debian's clang and its WASI C
# library and C++ runtime (wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32). The module runs under
# any WASI runtime; the npm package's launcher (npm/) runs it under Node.js.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# For Platform/WASI.cmake, which CMake does not have.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/..)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian's libc++ for wasm32 is built without exceptions, and clang 14 has
# no run-time for them under WASI.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
# A runtime gives the module folders by name, and the C library finds the
# one a path lies in by comparing names. Only the comparison that comes with
# chdir takes a path that starts with ./ (./photos/in.ppm) as relative to
# the current folder; without it such a path matches no folder given.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--undefined=chdir)
# Debian's C library carries its debug information, five sixths of the
# module, with the folders it was built in.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -Wl,--strip-debug)
