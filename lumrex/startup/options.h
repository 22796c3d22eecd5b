// The library's options: taken out of the arguments by ppm_init, and what
// it found (options.cc, which also holds pm_usage and the help it prints).

#ifndef LUMREX_STARTUP_OPTIONS_H_
#define LUMREX_STARTUP_OPTIONS_H_

namespace lumrex {

// Takes the library's options out of argv, in place, lowering *argc, as
// ppm_init promises (lumrex.h); -version ends the run here.
void take_options(int* argc, char** argv);

// True once ppm_init has seen -plain.
bool plain_output_requested();

// Whether the writer writes the plain form: asked for by the call or by
// -plain.
inline bool writes_plain(int forceplain) { return forceplain != 0 || plain_output_requested(); }

}  // namespace lumrex

#endif  // LUMREX_STARTUP_OPTIONS_H_
