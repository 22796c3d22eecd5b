// What the library keeps of the streams that it reads (files.cc, which also
// holds pm_openr and pm_close).

#ifndef LUMREX_STREAMS_FILES_H_
#define LUMREX_STREAMS_FILES_H_

#include <cstdio>

namespace lumrex {

// Takes what pm_close needs to know of stream's descriptor (whether it is a
// file on disk, which has a position to give back) while the process may
// still ask: once confined it cannot, since the C library's fstat is a call
// that names a path on most processors (confine/confine.h). Called just
// before the process is confined.
void record_input(std::FILE* stream);

}  // namespace lumrex

#endif  // LUMREX_STREAMS_FILES_H_
