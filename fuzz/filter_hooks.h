// The calls that src/main.cc and src/dim_image.cc make in the filter target
// in place of exit and of lumrex's stream and row calls (see
// filter_redirect.h). Defined in fuzz_filter.cc.

#ifndef DUSK_FUZZ_FILTER_HOOKS_H_
#define DUSK_FUZZ_FILTER_HOOKS_H_

#include <cstdio>

[[noreturn]] void fuzz_exit(int status);
std::FILE* fuzz_openr(const char* name);
void fuzz_close(std::FILE* stream);
void* fuzz_allocrow(int cols, int size);
void fuzz_freerow(void* row);

#endif  // DUSK_FUZZ_FILTER_HOOKS_H_
