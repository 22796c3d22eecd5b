// The header of a PAM image (pam_header.cc).

#ifndef LUMREX_IMAGE_PAM_HEADER_H_
#define LUMREX_IMAGE_PAM_HEADER_H_

#include <cstdio>

#include "lumrex/lumrex.h"

namespace lumrex {

// Reads a PAM header, from just after its magic number "P7" to the white
// space after ENDHDR, and gives what ppm_readppminit gives: the width, the
// height, the maxval and the format code that ppm_readppmrow reads the rows
// by. A tuple type with alpha, which the rows are read without, is noted
// on standard error. A malformed header, or one of a tuple type, depth or
// maxval that is not read, ends the run.
void read_pam_header(std::FILE* stream, int* cols, int* rows, pixval* maxval, int* format);

}  // namespace lumrex

#endif  // LUMREX_IMAGE_PAM_HEADER_H_
