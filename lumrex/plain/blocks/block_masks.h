// What every kernel of the plain blocks shares: finding the numbers that a
// block may take in its masks of digits and white space, and what the
// block then takes. Included only by the files of the kernels.

#ifndef LUMREX_PLAIN_BLOCKS_BLOCK_MASKS_H_
#define LUMREX_PLAIN_BLOCKS_BLOCK_MASKS_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#include "plain/blocks/plain_blocks.h"

namespace lumrex {

// Each kernel's file has its own copy of these, internal to it, so that the
// compiler weighs them against that kernel's callers alone.
namespace {

// The position of the nth (from 0) bit set in mask, which has more.
int nth_bit(std::uint64_t mask, std::size_t n) {
  for (; n > 0; --n) mask &= mask - 1;
  return std::countr_zero(mask);
}

// Bit i set where bytes i to i + 8 are all digits, in a mask of digits.
[[gnu::always_inline]] inline std::uint64_t nine_digits(std::uint64_t digits) {
  const std::uint64_t two = digits & digits >> 1;
  const std::uint64_t four = two & two >> 2;
  return four & four >> 4 & digits >> 8;
}

// The last digits of the numbers that a block may take, from the masks of
// its digits and white space: those that white space follows, before the
// first byte that is neither and before the first of more than eight digits.
[[gnu::always_inline]] inline std::uint64_t block_lasts(std::uint64_t digits,
                                                        std::uint64_t spaces) {
  const std::uint64_t cut = ~(digits | spaces) | nine_digits(digits);
  return digits & (spaces >> 1) & ((cut & (~cut + 1)) - 1);
}

// What a block takes once the first `found` of the `count` numbers in lasts
// are taken.
[[gnu::always_inline]] inline PlainBlock block_taking(std::size_t found, std::size_t count,
                                                      std::uint64_t lasts, std::uint64_t spaces) {
  if (found == 0) return {0, static_cast<std::size_t>(std::countr_one(spaces))};
  const int last = found == count ? 63 - std::countl_zero(lasts) : nth_bit(lasts, found - 1);
  return {found, static_cast<std::size_t>(last) + 2};
}

}  // namespace

}  // namespace lumrex

#endif  // LUMREX_PLAIN_BLOCKS_BLOCK_MASKS_H_
