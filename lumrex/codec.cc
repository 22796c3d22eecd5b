#include "codec.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "lumrex/instruction_sets.h"

namespace lumrex {

namespace {

// The raw forms' loops, each written once as a plain loop over contiguous
// data that GCC and clang both make into vector code for every instruction
// set of the builds, and built for each level by on_processor. A 16-bit
// sample is moved as one 16-bit word, its bytes swapped where the machine
// is little-endian: a load, a byte shuffle and a widening in vectors, where
// two byte loads put together were left scalar by clang.
namespace loops {

inline std::uint16_t swap_to_big_endian(std::uint16_t word) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::uint16_t>(word << 8 | word >> 8);
  return word;
}

// The checks against maxval keep the largest sample rather than a flag for
// one above: a maximum is one vector instruction on every instruction set
// but SSE2, a comparison of unsigned numbers is several on most.
inline pixval largest(std::span<const pixval> samples) {
  pixval top = 0;
  for (const pixval s : samples) top = std::max(top, s);
  return top;
}

inline void unpack_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = in[i];
}

inline void unpack_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint16_t word;
    std::memcpy(&word, &in[2 * i], sizeof word);
    out[i] = swap_to_big_endian(word);
  }
}

inline bool pack_bytes(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  pixval top = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    top = std::max(top, in[i]);
    out[i] = static_cast<std::uint8_t>(in[i]);
  }
  return top <= maxval;
}

inline bool pack_words(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  pixval top = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    top = std::max(top, in[i]);
    const std::uint16_t word = swap_to_big_endian(static_cast<std::uint16_t>(in[i]));
    std::memcpy(&out[2 * i], &word, sizeof word);
  }
  return top <= maxval;
}

}  // namespace loops

}  // namespace

pixval largest(std::span<const pixval> samples) { return on_processor<loops::largest>(samples); }

void unpack_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  on_processor<loops::unpack_bytes>(in, out);
}

void unpack_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  on_processor<loops::unpack_words>(in, out);
}

bool pack_bytes(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  return on_processor<loops::pack_bytes>(in, out, maxval);
}

bool pack_words(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  return on_processor<loops::pack_words>(in, out, maxval);
}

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

}  // namespace lumrex
