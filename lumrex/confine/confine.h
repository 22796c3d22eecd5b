// Giving up the process's rights once its files are open; not part of the
// public interface.

#ifndef LUMREX_CONFINE_CONFINE_H_
#define LUMREX_CONFINE_CONFINE_H_

namespace lumrex {

// Gives up every right of the process but those that ppm_readppminit
// promises to leave it (lumrex.h): every other request to the system fails
// with an error, and none kills the process. Where the system cannot
// confine a process, or refuses to (an emulator, an old Linux kernel, a
// container), nothing changes.
//
// In a file of its own for each system (confine_linux.cc, confine_none.cc
// elsewhere), so that a program that runs the library inside a process
// with more to do (its tests, the row benchmark, the fuzzers) links the
// one that does nothing in its place.
void confine_to_open_files();

}  // namespace lumrex

#endif  // LUMREX_CONFINE_CONFINE_H_
