// The largest sample of a row, which both forms' writers and the raw reader
// hold against maxval (largest.cc).

#ifndef LUMREX_FORMS_LARGEST_H_
#define LUMREX_FORMS_LARGEST_H_

#include <span>

#include "lumrex/lumrex.h"

namespace lumrex {

// The largest sample in the span; 0 for none.
pixval largest(std::span<const pixval> samples);

}  // namespace lumrex

#endif  // LUMREX_FORMS_LARGEST_H_
