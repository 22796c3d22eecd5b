# WebAssembly with WASI (wasm32-wasi), with Debian's clang and its WASI C
# library and C++ runtime (wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32). The module runs under
# any WASI runtime; the npm package's launcher (npm/) runs it under Node.js.
# The settings that the project needs on top are in the top CMakeLists.txt.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# For Platform/WASI.cmake, which CMake does not have.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/..)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
