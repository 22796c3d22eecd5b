// The choice among the kernels of the plain blocks, made once as the
// library starts: a block is short work, which a choice on every call
// would weigh on, so each is a single call through a pointer to the
// kernel built for the processor's level.

#include "plain/blocks/plain_blocks.h"

namespace lumrex {

namespace {

BlockParsers processor_parsers() {
  const Level level = processor_level();
#if LUMREX_X86_64_LEVELS
  if (level >= Level::kAvx512Vbmi2)
    return {Avx512Vbmi2Kernel::parse, Avx512Vbmi2Kernel::parse_grey};
#endif
  return BuildKernel::built_for(level);
}

const BlockParsers kParsers = processor_parsers();

}  // namespace

PlainBlock parse_plain_block(const std::uint8_t* text, std::size_t most, pixval maxval,
                             std::uint32_t* values) {
  return kParsers.colour(text, most, maxval, values);
}

PlainBlock parse_plain_grey_block(const std::uint8_t* text, std::size_t most, pixval maxval,
                                  pixval* samples) {
  return kParsers.grey(text, most, maxval, samples);
}

}  // namespace lumrex
