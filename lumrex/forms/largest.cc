// The largest sample, built for each instruction-set level.

#include "forms/largest.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "lumrex/instruction_sets.h"

namespace lumrex {

namespace {

// A maximum is one vector instruction on every instruction set but SSE2,
// and both compilers vectorise this plain loop well, so it serves every
// level.
struct Largest {
  template <std::size_t>
  static pixval apply(std::span<const pixval> samples) {
    pixval top = 0;
    for (const pixval s : samples) top = std::max(top, s);
    return top;
  }
};

}  // namespace

pixval largest(std::span<const pixval> samples) { return on_processor<Largest>(samples); }

}  // namespace lumrex
