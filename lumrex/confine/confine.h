// Giving up the process's rights once its files are open; not part of the
// public interface.

#ifndef LUMREX_CONFINE_CONFINE_H_
#define LUMREX_CONFINE_CONFINE_H_

#include <cstdio>

namespace lumrex {

// Gives up every right of the process but those that ppm_readppminit
// promises to leave it (lumrex.h), with input the stream that it reads:
// every other request to the system, and every use of a descriptor other
// than input's, standard output's and standard error's, fails with an
// error, and none kills the process. Where the system cannot confine a
// process, or refuses to (an emulator, an old Linux kernel, a container),
// nothing changes.
//
// In files of their own for each system (confine_linux.cc and restart_linux.cc,
// confine_none.cc elsewhere), so that a program that runs the library inside a
// process with more to do (its tests, the row benchmark, the fuzzers) links the
// one that does nothing in its place.
void confine_to_open_files(std::FILE* input);

// Starts the program again, with the same arguments and environment, if it was
// started with the READ_IMPLIES_EXEC personality (setarch -X, or a parent's),
// under which the Linux kernel makes every readable mapping runnable, the heap
// and the rows included, whatever a filter allows; a program that cannot start
// again ends the run. Called first thing, before any input is read. argv is the
// vector that main was given.
void clear_read_implies_exec(char** argv);

}  // namespace lumrex

#endif  // LUMREX_CONFINE_CONFINE_H_
