/*
 * Ends the process through std::exit, so atexit handlers run and stdio buffers are flushed.
 */
#include <cstdlib>

#include "end_run.h"

namespace lumrex {

void end_run(int status) { std::exit(status); }

}  // namespace lumrex
