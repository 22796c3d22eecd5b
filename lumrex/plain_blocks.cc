// The choice among the kernels of the plain blocks.

#include "plain_blocks.h"

namespace lumrex {

// Both entry points pass their arguments on unchanged to one kernel, picked anew at each call from
// processor_level().
PlainBlock parse_plain_block(const std::uint8_t* text, std::size_t most, pixval maxval,
                             std::uint32_t* values) {
#if LUMREX_X86_64_LEVELS
  // Levels are compared by order, so one ranked above kAvx512Vbmi2 takes the wide kernel too;
  // builds without these levels have only the baseline.
  if (processor_level() >= Level::kAvx512Vbmi2)
    return WideKernel::parse(text, most, maxval, values);
#endif
  return BaselineKernel::parse(text, most, maxval, values);
}

PlainBlock parse_plain_grey_block(const std::uint8_t* text, std::size_t most, pixval maxval,
                                  pixval* samples) {
#if LUMREX_X86_64_LEVELS
  if (processor_level() >= Level::kAvx512Vbmi2)
    return WideKernel::parse_grey(text, most, maxval, samples);
#endif
  return BaselineKernel::parse_grey(text, most, maxval, samples);
}

}  // namespace lumrex
