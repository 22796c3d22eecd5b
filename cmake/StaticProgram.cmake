# Links a program with everything in it, the C library included, so that it
# runs on any Linux of its processor, whatever C library that system has, or
# none. It keeps the release's hardening: its code is still built
# position-independent, relro and bind-now still apply, and where the C
# library has the start-up code for it (rcrt1.o) it is linked -static-pie,
# so that the Linux kernel still places it at a random address. Debian 12's C
# library has that start-up code only for some processors, so the choice is
# made by trying to link.

include_guard()
include(CheckCXXSourceCompiles)

function(dusk_link_statically target)
  if(NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    message(FATAL_ERROR "DUSK_STATIC_PROGRAM: a fully static program is made only for Linux (ELF)")
  endif()
  set(CMAKE_REQUIRED_FLAGS ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
#include <cstdio>
#include <string>
int main(int argc, char**) {
  const std::string text(static_cast<std::size_t>(argc), 'x');
  return std::puts(text.c_str()) < 0;
}]] DUSK_STATIC_PIE_LINKS)
  # CMake puts its own -pie for position-independent code after a target's
  # link options, and of -pie and -static-pie the driver takes the last; so
  # the target's code is made position-independent here and its link left
  # to the option below.
  set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE)
  target_compile_options(${target} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  # The C library marks what needs its shared parts at run time (the name
  # service, dlopen) with a link warning; a static program that used them
  # would not run the same everywhere, so such a use fails here.
  target_link_options(${target} PRIVATE LINKER:--fatal-warnings)
  if(DUSK_STATIC_PIE_LINKS)
    target_link_options(${target} PRIVATE -static-pie)
    message(STATUS "${target} is linked -static-pie")
  else()
    target_link_options(${target} PRIVATE -static)
    message(STATUS "${target} is linked -static: this toolchain cannot link -static-pie (its C "
                   "library may lack rcrt1.o, as Debian 12's does on armhf, riscv64 and s390x)")
  endif()
endfunction()
