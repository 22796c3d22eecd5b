// Whole-span conversions between the bytes of the raw forms and samples,
// plain loops over contiguous data that the compiler vectorises, and the
// classes of plain text's bytes, found many at a time.

#ifndef LUMREX_CODEC_H_
#define LUMREX_CODEC_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "lumrex/lumrex.h"

namespace lumrex {

// The largest sample in the span; 0 for none.
pixval largest(std::span<const pixval> samples);

// One byte per sample: out.size() == in.size().
void unpack_bytes(std::span<const std::uint8_t> in, std::span<pixval> out);
// Two bytes per sample, big-endian: in.size() == 2 * out.size().
void unpack_words(std::span<const std::uint8_t> in, std::span<pixval> out);
// Grey samples, one byte each, to three equal samples: out.size() == 3 * in.size().
void unpack_grey_bytes(std::span<const std::uint8_t> in, std::span<pixval> out);
// Grey samples, two bytes each: in.size() == 2 * (out.size() / 3).
void unpack_grey_words(std::span<const std::uint8_t> in, std::span<pixval> out);
// Bits, first pixel in the high bit; a 1 bit is black (0), a 0 bit white (1).
// out.size() / 3 pixels are taken from the leading bits of in.
void unpack_bits(std::span<const std::uint8_t> in, std::span<pixval> out);

// The reverse of unpack_bytes and unpack_words: out.size() is in.size() or
// 2 * in.size(). They check the samples in the same pass and return false
// when one is above maxval, leaving out unspecified.
bool pack_bytes(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval);
bool pack_words(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval);

// Eight bytes as one number, the first in the lowest byte whatever the
// machine's byte order, so that masks and shifts over it mean the same
// everywhere.
[[gnu::always_inline]] inline std::uint64_t little_endian_word(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped |= (word >> 8 * i & 0xff) << (56 - 8 * i);
    word = swapped;
  }
  return word;
}

// Which of 64 bytes of plain text are digits and which white space: bit i
// stands for bytes[i]. Reads exactly 64 bytes.
struct TextClasses {
  std::uint64_t digits;
  std::uint64_t spaces;
};
TextClasses classify_text(const std::uint8_t* bytes);
// The same eight bytes at a time in general-purpose registers: what
// classify_text does where it has no vector instructions to use.
TextClasses classify_text_by_words(const std::uint8_t* bytes);

// Grey samples, each value three times: out has room for 3 * values.size().
void spread_grey(std::span<const std::uint32_t> values, pixval* out);

// Four numbers of one to eight digits, one in each word of groups: its
// digits' values (0 to 9) fill the top bytes, the last digit in the top
// one, and zeros the bytes below, so that the word's bytes from the lowest
// up read as the number with leading zeros. Their values go to values;
// returns a mask of those above maxval, bit i for values[i].
unsigned four_digit_group_values(const std::uint64_t* groups, std::uint32_t* values, pixval maxval);
// The same without vector instructions.
unsigned four_digit_group_values_by_words(const std::uint64_t* groups, std::uint32_t* values,
                                          pixval maxval);
// The same for numbers of one to four digits in four bytes each.
unsigned four_short_group_values(const std::uint32_t* groups, std::uint32_t* values, pixval maxval);
unsigned four_short_group_values_by_words(const std::uint32_t* groups, std::uint32_t* values,
                                          pixval maxval);

// The plain samples at the start of 64 bytes of text that white space ends
// inside them, before any byte that is neither a digit nor white space: at
// most `most` of them, and none from the first of more than eight digits
// or above maxval on. Their values go to values, which has room for 32;
// taken counts the bytes through the white space after the last, or, when
// there is none, the leading white space. Reads 72 bytes of text.
struct PlainRun {
  std::size_t numbers;
  std::size_t taken;
};
PlainRun parse_plain_run(const std::uint8_t* text, std::size_t most, pixval maxval,
                         std::uint32_t* values);
// The same for grey samples, each value written three times to samples,
// which has room for 96.
PlainRun parse_plain_grey_run(const std::uint8_t* text, std::size_t most, pixval maxval,
                              pixval* samples);

// The forms that the two choose between: one vector of all 64 bytes, for
// processors with AVX-512's byte permutes and compresses (where
// wide_plain_runs() is true), and 16 or 8 bytes at a time elsewhere. In a
// build without the wide form, its names call the narrow one.
bool wide_plain_runs();
PlainRun parse_plain_run_wide(const std::uint8_t* text, std::size_t most, pixval maxval,
                              std::uint32_t* values);
PlainRun parse_plain_grey_run_wide(const std::uint8_t* text, std::size_t most, pixval maxval,
                                   pixval* samples);
PlainRun parse_plain_run_narrow(const std::uint8_t* text, std::size_t most, pixval maxval,
                                std::uint32_t* values);
PlainRun parse_plain_grey_run_narrow(const std::uint8_t* text, std::size_t most, pixval maxval,
                                     pixval* samples);

}  // namespace lumrex

#endif  // LUMREX_CODEC_H_
