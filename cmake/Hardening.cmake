# Builds the release the way Debian hardens its packages: libc calls checked
# against the buffer sizes the compiler knows (_FORTIFY_SOURCE, which needs
# optimisation), stack canaries, relocations made read-only and bound at
# start-up (relro, now), and a position-independent executable, so that the
# loader can place it anywhere. The fortify and linker flags are for the
# Release configuration only: the sanitizer and fuzz builds bring their own
# run-time checks, and fortified calls would catch overflows before ASan
# could report them.

include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
  message(WARNING "The linker cannot make position-independent executables:\n${pie_output}")
endif()

add_compile_options(
  "$<$<CONFIG:Release>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
add_link_options("$<$<CONFIG:Release>:LINKER:-z,relro,-z,now>")
