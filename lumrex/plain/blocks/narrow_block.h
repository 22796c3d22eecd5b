// What the narrow kernels of the plain blocks share: the whole block made
// of each kernel's own parts (classification, sums and grey spreading).
// Included only by the files of the narrow kernels.

#ifndef LUMREX_PLAIN_BLOCKS_NARROW_BLOCK_H_
#define LUMREX_PLAIN_BLOCKS_NARROW_BLOCK_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "plain/blocks/block_masks.h"
#include "plain/blocks/plain_blocks.h"

// The narrow kernels are built for each level by on_processor: x86-64-v3's
// bit instructions (tzcnt, blsr, shlx) take a branch or a move out of every
// turn of finding a number. Their parts are always inlined, so that each
// build of a block compiles them for its own level, which the compiler does
// not do across instruction sets unless told to.
namespace lumrex {

// Eight bytes as one number, the first in the lowest byte whatever the
// machine's byte order, so that masks and shifts over it mean the same
// everywhere.
[[gnu::always_inline]] inline std::uint64_t eight_bytes(const std::uint8_t* bytes) {
  std::uint64_t number;
  std::memcpy(&number, bytes, sizeof number);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped |= (number >> 8 * i & 0xff) << (56 - 8 * i);
    number = swapped;
  }
  return number;
}

// Each kernel's file has its own copy of the functions below, internal to it,
// so that the compiler weighs them against that kernel's callers alone.
namespace {

// Whether some number in a mask of digits has more than four.
[[gnu::always_inline]] inline bool any_five_digits(std::uint64_t digits) {
  const std::uint64_t two = digits & digits >> 1;
  return (two & two >> 2 & digits >> 4) != 0;
}

// The values of the numbers that end at the bits of lasts and start at
// those of firsts, four at a time without a branch: once the masks run
// out, the bit counts give 64, and what is read from there (inside the 72
// bytes) is dropped, as are the groups from the first digits of numbers
// that are not taken. Each number's digits fill the top bytes of a Group,
// which has a byte for every digit that the longest number may have.
// Returns how many of the found are taken: those before the first above
// maxval. Parts sums the groups and spreads grey values (see NarrowBlock).
template <typename Parts, typename Group, bool kGrey>
[[gnu::always_inline]] inline std::size_t take_values(const std::uint8_t* text,
                                                      std::uint64_t firsts, std::uint64_t lasts,
                                                      std::size_t found, pixval maxval,
                                                      std::uint32_t* out) {
  constexpr int kBits = 8 * sizeof(Group);
  for (std::size_t n = 0; n < found; n += 4) {
    Group groups[4];
    for (Group& group : groups) {
      const int first = std::countr_zero(firsts);
      const int last = std::countr_zero(lasts);
      firsts &= firsts - 1;
      lasts &= lasts - 1;
      // Past the numbers found, first and last need not belong together:
      // the mask keeps the shift defined for what is dropped.
      const int shift = (kBits - 8 - 8 * (last - first)) & (kBits - 1);
      group = static_cast<Group>(eight_bytes(text + first) ^ 0x3030303030303030) << shift;
    }
    std::uint32_t four[4];
    const unsigned above = Parts::group_values(groups, kGrey ? four : out + n, maxval);
    if constexpr (kGrey) Parts::spread_four(four, out + 3 * n);
    if (above != 0) return std::min(found, n + static_cast<std::size_t>(std::countr_zero(above)));
  }
  return found;
}

// Whether a kernel's Parts gather numbers of up to four digits on their own
// (see NarrowBlock).
template <typename Parts, bool kGrey>
concept GathersShortNumbers = requires(const std::uint8_t* text, std::uint64_t digits,
                                       std::size_t take, pixval maxval, std::uint32_t* out) {
  {Parts::template gather_short<kGrey>(text, digits, take, maxval, out)};
};

// A narrow kernel's block, from its Parts, a struct of static functions
// (the kernel's vectors are its own, whatever the level offers):
// classes(bytes) gives the TextClasses of 64 bytes; group_values(groups,
// values, maxval) sums four groups of either width as
// NarrowKernel::four_digit_group_values does; spread_four(values, out)
// writes four grey values three times each. Parts may also have
// gather_short<kGrey>(text, digits, take, maxval, out), which takes the
// first take numbers of a block whose numbers have at most four digits,
// from its mask of digits alone, and returns as take_values does. A number
// of more than eight digits ends the block before the masks are read, one
// above maxval after its group. Grey values go to out three times each, in
// the same pass, rather than through a copy.
template <typename Parts, bool kGrey>
struct NarrowBlock {
  template <std::size_t>
  static PlainBlock apply(const std::uint8_t* text, std::size_t most, pixval maxval,
                          std::uint32_t* out) {
    const auto [digits, spaces] = Parts::classes(text);
    const std::uint64_t lasts = block_lasts(digits, spaces);
    const auto count = static_cast<std::size_t>(std::popcount(lasts));
    const std::size_t take = std::min(count, most);
    const std::uint64_t firsts = digits & ~(digits << 1);
    std::size_t found;
    if (any_five_digits(digits))
      found = take_values<Parts, std::uint64_t, kGrey>(text, firsts, lasts, take, maxval, out);
    else if constexpr (GathersShortNumbers<Parts, kGrey>)
      found = Parts::template gather_short<kGrey>(text, digits, take, maxval, out);
    else
      found = take_values<Parts, std::uint32_t, kGrey>(text, firsts, lasts, take, maxval, out);
    return block_taking(found, count, lasts, spaces);
  }
};

}  // namespace

// The entry points of a narrow kernel, which its file instantiates.
template <typename Parts>
TextClasses NarrowKernel<Parts>::classify_text(const std::uint8_t* bytes) {
  return Parts::classes(bytes);
}

template <typename Parts>
unsigned NarrowKernel<Parts>::four_digit_group_values(const std::uint64_t* groups,
                                                      std::uint32_t* values, pixval maxval) {
  return Parts::group_values(groups, values, maxval);
}

template <typename Parts>
unsigned NarrowKernel<Parts>::four_short_group_values(const std::uint32_t* groups,
                                                      std::uint32_t* values, pixval maxval) {
  return Parts::group_values(groups, values, maxval);
}

template <typename Parts>
void NarrowKernel<Parts>::spread_grey(std::span<const std::uint32_t> values, pixval* out) {
  std::size_t i = 0;
  for (; i + 4 <= values.size(); i += 4) Parts::spread_four(values.data() + i, out + 3 * i);
  for (; i < values.size(); ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = values[i];
}

template <typename Parts>
PlainBlock NarrowKernel<Parts>::parse(const std::uint8_t* text, std::size_t most, pixval maxval,
                                      std::uint32_t* values) {
  return on_processor<NarrowBlock<Parts, false>>(text, most, maxval, values);
}

template <typename Parts>
BlockParsers NarrowKernel<Parts>::built_for([[maybe_unused]] Level level) {
  using Text = const std::uint8_t*;
#if LUMREX_X86_64_LEVELS
  if (level >= Level::kX86_64_V3)
    return {on_x86_64_v3<NarrowBlock<Parts, false>, Text, std::size_t, pixval, std::uint32_t*>,
            on_x86_64_v3<NarrowBlock<Parts, true>, Text, std::size_t, pixval, pixval*>};
#endif
  return {on_baseline<NarrowBlock<Parts, false>, Text, std::size_t, pixval, std::uint32_t*>,
          on_baseline<NarrowBlock<Parts, true>, Text, std::size_t, pixval, pixval*>};
}

template <typename Parts>
PlainBlock NarrowKernel<Parts>::parse_grey(const std::uint8_t* text, std::size_t most,
                                           pixval maxval, pixval* samples) {
  return on_processor<NarrowBlock<Parts, true>>(text, most, maxval, samples);
}

}  // namespace lumrex

#endif  // LUMREX_PLAIN_BLOCKS_NARROW_BLOCK_H_
