// The plain blocks eight bytes at a time in general-purpose registers: the
// kernel for builds that may take no vector instructions for granted, built
// everywhere so that its tests run everywhere.

#include <cstdint>

#include "plain/blocks/narrow_block.h"

namespace lumrex {

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// The top bit of each byte gathered into the low eight bits, byte i's as
// bit i: the multiplier's partial products land on distinct bits.
[[gnu::always_inline]] inline std::uint64_t top_bits(std::uint64_t eight) {
  return ((eight >> 7) & kEachByte) * 0x0102040810204080 >> 56;
}

// Top bits set in the bytes of `eight` that lie in [least, most]. Each byte's
// low seven bits plus 0x80 - n stay below 0x100, so no sum carries into
// the next byte, and the top bit says whether they reach n; bytes from 0x80
// up are in no range asked for here.
[[gnu::always_inline]] inline std::uint64_t bytes_in_range(std::uint64_t eight, unsigned least,
                                                           unsigned most) {
  const std::uint64_t low = eight & 0x7f * kEachByte;
  const std::uint64_t reaches_least = low + (0x80 - least) * kEachByte;
  const std::uint64_t passes_most = low + (0x80 - most - 1) * kEachByte;
  return reaches_least & ~passes_most & ~eight & 0x80 * kEachByte;
}

}  // namespace

struct SwarParts {
  [[gnu::always_inline]] static TextClasses classes(const std::uint8_t* bytes) {
    TextClasses classes{0, 0};
    for (int i = 0; i < 8; ++i) {
      const std::uint64_t eight = eight_bytes(bytes + 8 * i);
      const std::uint64_t digits = bytes_in_range(eight, '0', '9');
      const std::uint64_t spaces =
          bytes_in_range(eight, ' ', ' ') | bytes_in_range(eight, '\t', '\r');
      classes.digits |= top_bits(digits) << 8 * i;
      classes.spaces |= top_bits(spaces) << 8 * i;
    }
    return classes;
  }

  [[gnu::always_inline]] static unsigned group_values(const std::uint64_t* groups,
                                                      std::uint32_t* values, pixval maxval) {
    unsigned above = 0;
    for (int i = 0; i < 4; ++i) {
      // Digits added up in pairs, fours and eights by multiplication.
      std::uint64_t v = groups[i];
      v = v * 10 + (v >> 8);
      v = ((v & 0x000000ff000000ff) * (100 + (1000000ULL << 32)) +
           ((v >> 16) & 0x000000ff000000ff) * (1 + (10000ULL << 32))) >>
          32;
      values[i] = static_cast<std::uint32_t>(v);
      above |= static_cast<unsigned>(values[i] > maxval) << i;
    }
    return above;
  }

  [[gnu::always_inline]] static unsigned group_values(const std::uint32_t* groups,
                                                      std::uint32_t* values, pixval maxval) {
    unsigned above = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t pairs = groups[i] * 10 + (groups[i] >> 8);
      values[i] = (pairs & 0xff) * 100 + (pairs >> 16 & 0xff);
      above |= static_cast<unsigned>(values[i] > maxval) << i;
    }
    return above;
  }

  [[gnu::always_inline]] static void spread_four(const std::uint32_t* values, pixval* out) {
    for (int i = 0; i < 4; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = values[i];
  }
};

template struct NarrowKernel<SwarParts>;

}  // namespace lumrex
