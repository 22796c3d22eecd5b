#include "codec.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The plain reader's runs have a form for processors with AVX-512's byte
// permutes and compresses, chosen when the library starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(LUMREX_PORTABLE_PATHS)
#define LUMREX_WIDE_RUNS 1
// GCC 12's own AVX-512 headers start some results from an undefined
// vector, which its -Wmaybe-uninitialized then reports in every caller.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#else
#define LUMREX_WIDE_RUNS 0
#endif

// The loops that run over every row are built twice, for AVX2 and for the
// baseline instruction set, and the loader picks the one the processor can
// run: twice the width, and the unsigned comparisons that SSE2 lacks.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(LUMREX_PORTABLE_PATHS)
#define ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define ROW_LOOP
#endif

// The plain reader's runs are built for the x86-64-v3 level too, whose
// bit instructions (tzcnt, blsr, shlx) take a branch or a move out of every
// step of finding a number. What they call is inlined into both builds,
// which the compiler does not do across instruction sets unless told to.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(LUMREX_PORTABLE_PATHS)
#define PLAIN_RUN __attribute__((target_clones("arch=x86-64-v3", "default")))
#define IN_PLAIN_RUN __attribute__((always_inline))
#else
#define PLAIN_RUN
#define IN_PLAIN_RUN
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

// --- Plain text ----------------------------------------------------------

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// The top bit of each byte gathered into the low eight bits, byte i's as
// bit i: the multiplier's partial products land on distinct bits.
IN_PLAIN_RUN inline std::uint64_t top_bits(std::uint64_t word) {
  return ((word >> 7) & kEachByte) * 0x0102040810204080 >> 56;
}

// Top bits set in the bytes of word that lie in [least, most]. Each byte's
// low seven bits plus 0x80 - n stay below 0x100, so no sum carries into
// the next byte, and the top bit says whether they reach n; bytes from 0x80
// up are in no range asked for here.
IN_PLAIN_RUN inline std::uint64_t bytes_in_range(std::uint64_t word, unsigned least,
                                                 unsigned most) {
  const std::uint64_t low = word & 0x7f * kEachByte;
  const std::uint64_t reaches_least = low + (0x80 - least) * kEachByte;
  const std::uint64_t passes_most = low + (0x80 - most - 1) * kEachByte;
  return reaches_least & ~passes_most & ~word & 0x80 * kEachByte;
}

IN_PLAIN_RUN inline TextClasses classes_by_words(const std::uint8_t* bytes) {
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

IN_PLAIN_RUN inline unsigned group_values_by_words(const std::uint64_t* groups,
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

IN_PLAIN_RUN inline unsigned group_values_by_words(const std::uint32_t* groups,
                                                   std::uint32_t* values, pixval maxval) {
  unsigned above = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t pairs = groups[i] * 10 + (groups[i] >> 8);
    values[i] = (pairs & 0xff) * 100 + (pairs >> 16 & 0xff);
    above |= static_cast<unsigned>(values[i] > maxval) << i;
  }
  return above;
}

#if defined(__SSE2__)
// Sixteen bytes a comparison. A range of bytes is tested with one signed
// comparison once an addition (which wraps) has moved its first byte to
// -128: the addition is one to one, so no other byte lands beside it.
IN_PLAIN_RUN inline TextClasses classes(const std::uint8_t* bytes) {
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
IN_PLAIN_RUN inline unsigned group_values(const std::uint64_t* groups, std::uint32_t* values,
                                          pixval maxval) {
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
// holds all four, and the pairs need one step less.
IN_PLAIN_RUN inline unsigned group_values(const std::uint32_t* groups, std::uint32_t* values,
                                          pixval maxval) {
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
#else
IN_PLAIN_RUN inline TextClasses classes(const std::uint8_t* bytes) {
  return classes_by_words(bytes);
}
IN_PLAIN_RUN inline unsigned group_values(const std::uint64_t* groups, std::uint32_t* values,
                                          pixval maxval) {
  return group_values_by_words(groups, values, maxval);
}
IN_PLAIN_RUN inline unsigned group_values(const std::uint32_t* groups, std::uint32_t* values,
                                          pixval maxval) {
  return group_values_by_words(groups, values, maxval);
}
#endif

// Four values, each three times, as grey samples: three vectors, aaab bbcc
// cddd.
IN_PLAIN_RUN inline void spread_four(const std::uint32_t* values, pixval* out) {
#if defined(__SSE2__)
  const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
  __m128i* const to = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(to, _mm_shuffle_epi32(four, _MM_SHUFFLE(1, 0, 0, 0)));
  _mm_storeu_si128(to + 1, _mm_shuffle_epi32(four, _MM_SHUFFLE(2, 2, 1, 1)));
  _mm_storeu_si128(to + 2, _mm_shuffle_epi32(four, _MM_SHUFFLE(3, 3, 3, 2)));
#else
  for (int i = 0; i < 4; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = values[i];
#endif
}

}  // namespace

TextClasses classify_text(const std::uint8_t* bytes) { return classes(bytes); }
TextClasses classify_text_by_words(const std::uint8_t* bytes) { return classes_by_words(bytes); }
void spread_grey(std::span<const std::uint32_t> values, pixval* out) {
  std::size_t i = 0;
  for (; i + 4 <= values.size(); i += 4) spread_four(values.data() + i, out + 3 * i);
  for (; i < values.size(); ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = values[i];
}

unsigned four_digit_group_values(const std::uint64_t* groups, std::uint32_t* values,
                                 pixval maxval) {
  return group_values(groups, values, maxval);
}
unsigned four_digit_group_values_by_words(const std::uint64_t* groups, std::uint32_t* values,
                                          pixval maxval) {
  return group_values_by_words(groups, values, maxval);
}
unsigned four_short_group_values(const std::uint32_t* groups, std::uint32_t* values,
                                 pixval maxval) {
  return group_values(groups, values, maxval);
}
unsigned four_short_group_values_by_words(const std::uint32_t* groups, std::uint32_t* values,
                                          pixval maxval) {
  return group_values_by_words(groups, values, maxval);
}

namespace {

// The position of the nth (from 0) bit set in mask, which has more.
int nth_bit(std::uint64_t mask, std::size_t n) {
  for (; n > 0; --n) mask &= mask - 1;
  return std::countr_zero(mask);
}

// Bit i set where bytes i to i + 8 are all digits, in a mask of digits.
IN_PLAIN_RUN inline std::uint64_t nine_digits(std::uint64_t digits) {
  const std::uint64_t two = digits & digits >> 1;
  const std::uint64_t four = two & two >> 2;
  return four & four >> 4 & digits >> 8;
}

// Whether some number in a mask of digits has more than four.
IN_PLAIN_RUN inline bool any_five_digits(std::uint64_t digits) {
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
// maxval.
template <typename Group, bool kGrey>
IN_PLAIN_RUN inline std::size_t take_values(const std::uint8_t* text, std::uint64_t firsts,
                                            std::uint64_t lasts, std::size_t found, pixval maxval,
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
      group = static_cast<Group>(little_endian_word(text + first) ^ 0x3030303030303030) << shift;
    }
    std::uint32_t four[4];
    const unsigned above = group_values(groups, kGrey ? four : out + n, maxval);
    if constexpr (kGrey) spread_four(four, out + 3 * n);
    if (above != 0) return std::min(found, n + static_cast<std::size_t>(std::countr_zero(above)));
  }
  return found;
}

// The last digits of the numbers that a run may take, from the masks of
// its digits and white space: those that white space follows, before the
// first byte that is neither and before the first of more than eight digits.
IN_PLAIN_RUN inline std::uint64_t run_lasts(std::uint64_t digits, std::uint64_t spaces) {
  const std::uint64_t cut = ~(digits | spaces) | nine_digits(digits);
  return digits & (spaces >> 1) & ((cut & (~cut + 1)) - 1);
}

// What a run takes once the first `found` of the `count` numbers in lasts
// are taken.
IN_PLAIN_RUN inline PlainRun run_taking(std::size_t found, std::size_t count, std::uint64_t lasts,
                                        std::uint64_t spaces) {
  if (found == 0) return {0, static_cast<std::size_t>(std::countr_one(spaces))};
  const int last = found == count ? 63 - std::countl_zero(lasts) : nth_bit(lasts, found - 1);
  return {found, static_cast<std::size_t>(last) + 2};
}

// A number of more than eight digits ends the run before the masks are
// read, one above maxval after its group. Grey values go to out three times
// each, in the same pass, rather than through a copy.
template <bool kGrey>
IN_PLAIN_RUN inline PlainRun parse_run(const std::uint8_t* text, std::size_t most, pixval maxval,
                                       std::uint32_t* out) {
  const auto [digits, spaces] = classes(text);
  const std::uint64_t lasts = run_lasts(digits, spaces);
  const auto count = static_cast<std::size_t>(std::popcount(lasts));
  const std::uint64_t firsts = digits & ~(digits << 1);
  const std::size_t found = any_five_digits(digits)
                                ? take_values<std::uint64_t, kGrey>(
                                      text, firsts, lasts, std::min(count, most), maxval, out)
                                : take_values<std::uint32_t, kGrey>(
                                      text, firsts, lasts, std::min(count, most), maxval, out);
  return run_taking(found, count, lasts, spaces);
}

}  // namespace

PLAIN_RUN PlainRun parse_plain_run_narrow(const std::uint8_t* text, std::size_t most, pixval maxval,
                                          std::uint32_t* values) {
  return parse_run<false>(text, most, maxval, values);
}

PLAIN_RUN PlainRun parse_plain_grey_run_narrow(const std::uint8_t* text, std::size_t most,
                                               pixval maxval, pixval* samples) {
  return parse_run<true>(text, most, maxval, samples);
}

// --- Plain runs in one 64-byte vector --------------------------------------

#if LUMREX_WIDE_RUNS
namespace {

#define WIDE_RUN                                                                 \
  __attribute__((                                                                \
      target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt," \
             "lzcnt")))

const bool kWideRuns = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("bmi2");
}();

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

// The run that parse_run makes, with the 64 bytes in one vector: two
// comparisons give the masks of digits and white space, the positions of
// the numbers' first and last digits are compressed into bytes in turn, and
// a permute gathers each number's digits (eight at most, as in parse_run)
// into the top bytes of an 8-byte lane, eight numbers a block, where two
// multiply-adds and a multiplication sum them.
template <bool kGrey>
WIDE_RUN inline PlainRun parse_run_wide(const std::uint8_t* text, std::size_t most, pixval maxval,
                                        std::uint32_t* out) {
  const __m512i bytes = _mm512_loadu_si512(text);
  const __m512i digit_values = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
  const std::uint64_t digits = _mm512_cmple_epu8_mask(digit_values, _mm512_set1_epi8(9));
  const std::uint64_t spaces =
      _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')) |
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('\t')),
                             _mm512_set1_epi8('\r' - '\t'));
  const std::uint64_t lasts = run_lasts(digits, spaces);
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
  return run_taking(found, count, lasts, spaces);
}

}  // namespace

bool wide_plain_runs() { return kWideRuns; }
WIDE_RUN PlainRun parse_plain_run_wide(const std::uint8_t* text, std::size_t most, pixval maxval,
                                       std::uint32_t* values) {
  return parse_run_wide<false>(text, most, maxval, values);
}
WIDE_RUN PlainRun parse_plain_grey_run_wide(const std::uint8_t* text, std::size_t most,
                                            pixval maxval, pixval* samples) {
  return parse_run_wide<true>(text, most, maxval, samples);
}
#else
// Without the wide form, its names stand for the narrow one.
constexpr bool kWideRuns = false;
bool wide_plain_runs() { return false; }
PlainRun parse_plain_run_wide(const std::uint8_t* text, std::size_t most, pixval maxval,
                              std::uint32_t* values) {
  return parse_plain_run_narrow(text, most, maxval, values);
}
PlainRun parse_plain_grey_run_wide(const std::uint8_t* text, std::size_t most, pixval maxval,
                                   pixval* samples) {
  return parse_plain_grey_run_narrow(text, most, maxval, samples);
}
#endif

PlainRun parse_plain_run(const std::uint8_t* text, std::size_t most, pixval maxval,
                         std::uint32_t* values) {
  if (kWideRuns) return parse_plain_run_wide(text, most, maxval, values);
  return parse_plain_run_narrow(text, most, maxval, values);
}

PlainRun parse_plain_grey_run(const std::uint8_t* text, std::size_t most, pixval maxval,
                              pixval* samples) {
  if (kWideRuns) return parse_plain_grey_run_wide(text, most, maxval, samples);
  return parse_plain_grey_run_narrow(text, most, maxval, samples);
}

}  // namespace lumrex
