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

# Each piece by the Debian package that brings it: without one, the
# configure stops here and names the packages to install, where CMake's
# check of the compiler would end in a link error.
set(wasi_missing "")
foreach(tool_package IN ITEMS clang++:clang wasm-ld:lld)
  string(REPLACE ":" ";" tool_package ${tool_package})
  list(GET tool_package 0 tool)
  unset(wasi_tool)
  find_program(wasi_tool ${tool} NO_CACHE)
  if(NOT wasi_tool)
    list(GET tool_package 1 package)
    list(APPEND wasi_missing ${package})
  endif()
endforeach()
foreach(library_package IN ITEMS
    /usr/lib/wasm32-wasi/libc.a:wasi-libc
    /usr/lib/wasm32-wasi/libc++.a:libc++-14-dev-wasm32
    /usr/lib/wasm32-wasi/libc++abi.a:libc++abi-14-dev-wasm32
    /usr/lib/llvm-14/lib/clang/*/lib/wasi/libclang_rt.builtins-wasm32.a:libclang-rt-14-dev-wasm32)
  string(REPLACE ":" ";" library_package ${library_package})
  list(GET library_package 0 library)
  file(GLOB found ${library})
  if(NOT found)
    list(GET library_package 1 package)
    list(APPEND wasi_missing ${package})
  endif()
endforeach()
if(wasi_missing)
  list(JOIN wasi_missing " " wasi_missing)
  message(FATAL_ERROR "the WebAssembly build needs Debian's WASI toolchain: "
    "apt-get install -y --no-install-recommends ${wasi_missing}")
endif()
