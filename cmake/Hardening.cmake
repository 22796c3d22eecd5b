# Builds the release the way Debian hardens its packages: libc calls checked
# against the buffer sizes the compiler knows (_FORTIFY_SOURCE, which needs
# optimisation), stack canaries, relocations made read-only and bound at
# start-up (relro, now), and a position-independent executable, so that the
# loader can place it anywhere. The fortify and linker flags are for the
# Release configuration only: the sanitizer and fuzz builds bring their own
# run-time checks, and fortified calls would catch overflows before ASan
# could report them.
#
# Windows programs (PE) have the same from their linker's own switches: an
# image the loader may place anywhere, at addresses above 4 GiB too
# (dynamicbase, high-entropy-va), and data that cannot run (nxcompat).
# Newer GNU linkers set them by default; they are given here for the older.

# A WebAssembly module needs none of it, and WASI's C library has no
# run-time for canaries or fortified calls: return addresses live on the
# engine's own stack, out of reach of the module's loads and stores, the
# code is not in the module's memory at all, and a module has no addresses
# for a loader to place.
if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  return()
endif()

add_compile_options(
  "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")

if(WIN32)
  # The canaries' and fortified calls' run-time support is a library of its
  # own there (ssp), which the compiler links when told at link time.
  add_link_options(
    "$<$<CONFIG:Release>:-fstack-protector-strong;LINKER:--dynamicbase,--high-entropy-va,--nxcompat>")
  return()
endif()

include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
  message(WARNING "The linker cannot make position-independent executables:\n${pie_output}")
endif()

if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  add_link_options("$<$<CONFIG:Release>:LINKER:-z,relro,-z,now>")
endif()
