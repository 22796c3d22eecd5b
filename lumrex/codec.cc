#include "codec.h"

#include <algorithm>
#include <cstddef>

#include "internal.h"

// The row loops' newer level is AVX2: twice the width, and the unsigned
// comparisons that SSE2 lacks.
#if defined(LUMREX_START_UP_CLONES)
#define ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define ROW_LOOP
#endif

namespace lumrex {

// The checks against maxval keep the largest sample rather than a flag for
// one above: a maximum is one vector instruction, a comparison that the
// instruction sets lack for unsigned numbers is several.
ROW_LOOP pixval largest(std::span<const pixval> samples) {
  pixval top = 0;
  for (pixval s : samples) top = std::max(top, s);
  return top;
}

#if !LUMREX_SIMD128_CODEC
ROW_LOOP void unpack_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = in[i];
}

ROW_LOOP void unpack_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<pixval>(in[2 * i] << 8 | in[2 * i + 1]);
}
#endif

void unpack_grey_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size() / 3; ++i)
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
}

void unpack_grey_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size() / 3; ++i)
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] =
        static_cast<pixval>(in[2 * i] << 8 | in[2 * i + 1]);
}

void unpack_bits(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size() / 3; ++i) {
    const pixval white = ((in[i / 8] >> (7 - i % 8)) & 1) ^ 1;
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = white;
  }
}

#if !LUMREX_SIMD128_CODEC
ROW_LOOP bool pack_bytes(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  pixval largest = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    largest = std::max(largest, in[i]);
    out[i] = static_cast<std::uint8_t>(in[i]);
  }
  return largest <= maxval;
}

ROW_LOOP bool pack_words(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  pixval largest = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    largest = std::max(largest, in[i]);
    out[2 * i] = static_cast<std::uint8_t>(in[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(in[i]);
  }
  return largest <= maxval;
}
#endif

}  // namespace lumrex
