#include <cstdlib>

#include "internal.h"

namespace lumrex {

void end_run(int status) { std::exit(status); }

}  // namespace lumrex
