// Confinement where the library has none: systems other than Linux, and the
// programs that run the library inside a process that goes on after it.

#include "confine/confine.h"

namespace lumrex {

void confine_to_open_files(std::FILE*) {}

void clear_read_implies_exec(char**) {}

}  // namespace lumrex
