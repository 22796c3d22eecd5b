// Whether loops over whole rows are built in more than one version, one for
// a newer x86-64 level and one for the baseline, for glibc's indirect
// functions to pick from as the program starts. The library's row loops and
// a program's own (dusk's dim_row) take this one switch, so that the two
// never disagree on whether a declaration in a header has clones behind it.

#ifndef LUMREX_START_UP_CLONES_H_
#define LUMREX_START_UP_CLONES_H_

// Any C library header says which C library this is (__GLIBC__).
#include <climits>

// clang 14 builds only the first version of a function that a header
// declares without the attribute, with nothing to pick at start-up, which a
// processor without that level cannot run; a clang build takes the
// baseline's loops alone. LUMREX_PORTABLE_PATHS builds take the paths that
// other C libraries get.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(LUMREX_PORTABLE_PATHS) && \
    !defined(__clang__)
#define LUMREX_START_UP_CLONES
#endif

#endif  // LUMREX_START_UP_CLONES_H_
