// The plain blocks with SSE2: sixteen bytes a comparison, four numbers a
// vector, in builds that may take SSE2 for granted (every x86-64 build).

#include "plain/blocks/plain_blocks.h"

#if LUMREX_SSE2_BASELINE

#include <emmintrin.h>

#include <cstdint>

#include "plain/blocks/narrow_block.h"

namespace lumrex {

struct Sse2Parts {
  // A range of bytes is tested with one signed comparison once an addition
  // (which wraps) has moved its first byte to -128: the addition is one to
  // one, so no other byte lands beside it.
  [[gnu::always_inline]] static TextClasses classes(const std::uint8_t* bytes) {
    const auto in_range = [](__m128i x, int least, int most) {
      const __m128i moved = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - least)));
      return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x80 - least + most + 1)));
    };
    const auto bits = [](__m128i mask) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(mask))};
    };
    TextClasses classes{0, 0};
    for (int i = 0; i < 4; ++i) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
      const __m128i digits = in_range(x, '0', '9');
      const __m128i spaces =
          _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), in_range(x, '\t', '\r'));
      classes.digits |= bits(digits) << 16 * i;
      classes.spaces |= bits(spaces) << 16 * i;
    }
    return classes;
  }

  // Digits widened to 16 bits, then added up in pairs, fours and eights by
  // multiply-adds. Every sum stays below 2^31, so the signed instructions
  // and comparisons serve.
  [[gnu::always_inline]] static unsigned group_values(const std::uint64_t* groups,
                                                      std::uint32_t* values, pixval maxval) {
    const __m128i zero = _mm_setzero_si128();
    const auto pairs = [&](std::uint64_t a, std::uint64_t b) {
      const __m128i tens = _mm_set1_epi32(10 | 1 << 16);
      const __m128i digits = _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a));
      return _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens),
                             _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens));
    };
    const __m128i hundreds = _mm_set1_epi32(100 | 1 << 16);
    const __m128i fours = _mm_packs_epi32(_mm_madd_epi16(pairs(groups[0], groups[1]), hundreds),
                                          _mm_madd_epi16(pairs(groups[2], groups[3]), hundreds));
    const __m128i four = _mm_madd_epi16(fours, _mm_set1_epi32(10000 | 1 << 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values), four);
    const __m128i above = _mm_cmpgt_epi32(four, _mm_set1_epi32(static_cast<int>(maxval)));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(above)));
  }

  // The same for numbers of up to four digits in four bytes each: a vector
  // holds all four, and the pairs need one multiply-add less.
  [[gnu::always_inline]] static unsigned group_values(const std::uint32_t* groups,
                                                      std::uint32_t* values, pixval maxval) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tens = _mm_set1_epi32(10 | 1 << 16);
    const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups));
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens));
    const __m128i four = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | 1 << 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values), four);
    const __m128i above = _mm_cmpgt_epi32(four, _mm_set1_epi32(static_cast<int>(maxval)));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(above)));
  }

  // Four values, each three times, as grey samples: three vectors, aaab
  // bbcc cddd.
  [[gnu::always_inline]] static void spread_four(const std::uint32_t* values, pixval* out) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    __m128i* const to = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(to, _mm_shuffle_epi32(four, _MM_SHUFFLE(1, 0, 0, 0)));
    _mm_storeu_si128(to + 1, _mm_shuffle_epi32(four, _MM_SHUFFLE(2, 2, 1, 1)));
    _mm_storeu_si128(to + 2, _mm_shuffle_epi32(four, _MM_SHUFFLE(3, 3, 3, 2)));
  }
};

template struct NarrowKernel<Sse2Parts>;

}  // namespace lumrex

#endif  // LUMREX_SSE2_BASELINE
