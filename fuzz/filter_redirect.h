// Forced into src/main.cc and src/dim_image.cc for the filter target only.
// The filter ends with exit and leaves its input stream and rows to the end
// of the process; in the fuzzer the process goes on, so exit throws
// fuzz::RunEnded instead, and the stream and rows are tracked for the target
// to close and free after a run that ended early.

#ifndef DUSK_FUZZ_FILTER_REDIRECT_H_
#define DUSK_FUZZ_FILTER_REDIRECT_H_

// Before the macro, so that the standard declaration of exit is untouched.
#include <cstdlib>

#include "filter_hooks.h"

#define exit(status) fuzz_exit(status)
#define pm_openr fuzz_openr
#define pm_close fuzz_close
#define pm_allocrow fuzz_allocrow
#define pm_freerow fuzz_freerow

#endif  // DUSK_FUZZ_FILTER_REDIRECT_H_
