// The plain blocks in one 64-byte vector, for processors with AVX-512's byte
// permutes and compresses (VBMI2), which the library chooses when it
// starts (plain_blocks.cc).

#include "plain/blocks/plain_blocks.h"

#if LUMREX_X86_64_LEVELS

// GCC 12's own AVX-512 headers start some results from an undefined
// vector, which its -Wmaybe-uninitialized then reports in every caller.
// clang, which has no such warning, reports its name as unknown, and GCC
// in turn clang's name for that report, unless told not to (-Wpragmas).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "plain/blocks/block_masks.h"

#define AVX512_VBMI2                                                             \
  __attribute__((                                                                \
      target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt," \
             "lzcnt")))

namespace lumrex {

namespace {

// Byte k of each table holds what lane k of a vector of eight 8-byte lanes
// needs: 0 to 63 in turn; the lane's number (of eight) for a block; the
// offset of the byte from the lane's last, -7 to 0.
struct WideTables {
  std::int8_t positions[64];
  std::int8_t lane_numbers[64];
  std::int8_t lane_offsets[64];
};
constexpr WideTables kWide = [] {
  WideTables tables{};
  for (int k = 0; k < 64; ++k) {
    tables.positions[k] = static_cast<std::int8_t>(k);
    tables.lane_numbers[k] = static_cast<std::int8_t>(k / 8);
    tables.lane_offsets[k] = static_cast<std::int8_t>(k % 8 - 7);
  }
  return tables;
}();

// The block that the narrow kernels make, with the 64 bytes in one vector: two
// comparisons give the masks of digits and white space, the positions of
// the numbers' first and last digits are compressed into bytes in turn, and
// a permute gathers each number's digits (eight at most, as in NarrowBlock)
// into the top bytes of an 8-byte lane, eight numbers a block, where two
// multiply-adds and a multiplication sum them.
template <bool kGrey>
AVX512_VBMI2 inline PlainBlock parse_block_wide(const std::uint8_t* text, std::size_t most,
                                                pixval maxval, std::uint32_t* out) {
  const __m512i bytes = _mm512_loadu_si512(text);
  const __m512i digit_values = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
  const std::uint64_t digits = _mm512_cmple_epu8_mask(digit_values, _mm512_set1_epi8(9));
  const std::uint64_t spaces =
      _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')) |
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('\t')),
                             _mm512_set1_epi8('\r' - '\t'));
  const std::uint64_t lasts = block_lasts(digits, spaces);
  const auto count = static_cast<std::size_t>(std::popcount(lasts));
  const std::uint64_t firsts = digits & ~(digits << 1);
  std::size_t found = std::min(count, most);
  const __m512i positions = _mm512_loadu_si512(kWide.positions);
  const __m512i last_at = _mm512_maskz_compress_epi8(lasts, positions);
  const __m512i first_at = _mm512_maskz_compress_epi8(firsts, positions);
  const __m512i offsets = _mm512_loadu_si512(kWide.lane_offsets);
  __m512i lane_numbers = _mm512_loadu_si512(kWide.lane_numbers);
  for (std::size_t n = 0; n < found; n += 8) {
    const __m512i at = _mm512_add_epi8(_mm512_permutexvar_epi8(lane_numbers, last_at), offsets);
    const __mmask64 inside =
        _mm512_cmpge_epi8_mask(at, _mm512_permutexvar_epi8(lane_numbers, first_at));
    const __m512i lane_digits = _mm512_maskz_permutexvar_epi8(inside, at, digit_values);
    const __m512i pairs = _mm512_maddubs_epi16(lane_digits, _mm512_set1_epi16(10 | 1 << 8));
    const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(100 | 1 << 16));
    const __m512i numbers = _mm512_add_epi64(_mm512_mul_epu32(fours, _mm512_set1_epi64(10000)),
                                             _mm512_srli_epi64(fours, 32));
    const __mmask8 above = _mm512_cmpgt_epu64_mask(numbers, _mm512_set1_epi64(maxval));
    const __m256i eight = _mm512_cvtepi64_epi32(numbers);
    if constexpr (kGrey) {
      const __m512i first16 = _mm512_permutexvar_epi32(
          _mm512_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
          _mm512_castsi256_si512(eight));
      const __m256i last8 =
          _mm256_permutevar8x32_epi32(eight, _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7));
      _mm512_storeu_si512(out + 3 * n, first16);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * n + 16), last8);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), eight);
    }
    if (above != 0) {
      found = std::min(found, n + static_cast<std::size_t>(std::countr_zero(above)));
      break;
    }
    lane_numbers = _mm512_add_epi8(lane_numbers, _mm512_set1_epi8(8));
  }
  return block_taking(found, count, lasts, spaces);
}

}  // namespace

AVX512_VBMI2 PlainBlock Avx512Vbmi2Kernel::parse(const std::uint8_t* text, std::size_t most,
                                                 pixval maxval, std::uint32_t* values) {
  return parse_block_wide<false>(text, most, maxval, values);
}

AVX512_VBMI2 PlainBlock Avx512Vbmi2Kernel::parse_grey(const std::uint8_t* text, std::size_t most,
                                                      pixval maxval, pixval* samples) {
  return parse_block_wide<true>(text, most, maxval, samples);
}

}  // namespace lumrex

#endif  // LUMREX_X86_64_LEVELS
