/*
 * Ends the process through std::exit, so handlers registered with atexit still run.
 */
#include "report/end_run.h"

#include <cstdlib>

namespace lumrex {

void end_run(int status) { std::exit(status); }

}  // namespace lumrex
