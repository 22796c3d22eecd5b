// The library's options, as ppm_init found them.

#ifndef LUMREX_OPTIONS_H_
#define LUMREX_OPTIONS_H_

namespace lumrex {

// True once ppm_init has seen -plain.
bool plain_output_requested();

}  // namespace lumrex

#endif  // LUMREX_OPTIONS_H_
