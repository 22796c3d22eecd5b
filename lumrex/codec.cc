#include "codec.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops that run over every row are built twice, for AVX2 and for the
// baseline instruction set, and the loader picks the one the processor can
// run: twice the width, and the unsigned comparisons that SSE2 lacks.
#if defined(__x86_64__) && defined(__GLIBC__)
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

ROW_LOOP void unpack_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = in[i];
}

ROW_LOOP void unpack_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<pixval>(in[2 * i] << 8 | in[2 * i + 1]);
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

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// Eight bytes as one number, the first in the lowest byte whatever the
// machine's byte order.
std::uint64_t little_endian_word(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word |= std::uint64_t{bytes[i]} << 8 * i;
  return word;
}

// The top bit of each byte gathered into the low eight bits, byte i's as
// bit i: the multiplier's partial products land on distinct bits.
std::uint64_t top_bits(std::uint64_t word) {
  return ((word >> 7) & kEachByte) * 0x0102040810204080 >> 56;
}

// Top bits set in the bytes of word that lie in [least, most]. Each byte's
// low seven bits plus 0x80 - n stay below 0x100, so no sum carries into
// the next byte, and the top bit says whether they reach n; bytes from 0x80
// up are in no range asked for here.
std::uint64_t bytes_in_range(std::uint64_t word, unsigned least, unsigned most) {
  const std::uint64_t low = word & 0x7f * kEachByte;
  const std::uint64_t reaches_least = low + (0x80 - least) * kEachByte;
  const std::uint64_t passes_most = low + (0x80 - most - 1) * kEachByte;
  return reaches_least & ~passes_most & ~word & 0x80 * kEachByte;
}

}  // namespace

TextClasses classify_text_by_words(const std::uint8_t* bytes) {
  TextClasses classes{0, 0};
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t word = little_endian_word(bytes + 8 * i);
    const std::uint64_t digits = bytes_in_range(word, '0', '9');
    const std::uint64_t spaces = bytes_in_range(word, ' ', ' ') | bytes_in_range(word, '\t', '\r');
    classes.digits |= top_bits(digits) << 8 * i;
    classes.spaces |= top_bits(spaces) << 8 * i;
  }
  return classes;
}

#if defined(__SSE2__)
// Sixteen bytes a comparison. The comparisons are signed, which puts the
// bytes from 0x80 up below every class.
TextClasses classify_text(const std::uint8_t* bytes) {
  const auto below = [](__m128i x, char limit) { return _mm_cmplt_epi8(x, _mm_set1_epi8(limit)); };
  const auto above = [](__m128i x, char limit) { return _mm_cmpgt_epi8(x, _mm_set1_epi8(limit)); };
  TextClasses classes{0, 0};
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    const __m128i digits = _mm_and_si128(above(x, '0' - 1), below(x, '9' + 1));
    const __m128i spaces = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                        _mm_and_si128(above(x, '\t' - 1), below(x, '\r' + 1)));
    classes.digits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(digits))}
                      << 16 * i;
    classes.spaces |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(spaces))}
                      << 16 * i;
  }
  return classes;
}
#else
TextClasses classify_text(const std::uint8_t* bytes) { return classify_text_by_words(bytes); }
#endif

}  // namespace lumrex
