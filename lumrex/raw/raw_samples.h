// Whole-span conversions between the bytes of the raw forms and samples,
// each built for every instruction-set level (raw_samples.cc). No
// conversion's input overlaps its output.

#ifndef LUMREX_RAW_RAW_SAMPLES_H_
#define LUMREX_RAW_RAW_SAMPLES_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "lumrex/lumrex.h"

namespace lumrex {

// One byte per sample: out.size() == in.size().
void unpack_bytes(std::span<const std::uint8_t> in, std::span<pixval> out);
// Two bytes per sample, big-endian: in.size() == 2 * out.size().
void unpack_words(std::span<const std::uint8_t> in, std::span<pixval> out);
// Grey samples, one byte each, to three equal samples: out.size() == 3 * in.size().
void unpack_grey_bytes(std::span<const std::uint8_t> in, std::span<pixval> out);
// Grey samples, two bytes each: in.size() == 2 * (out.size() / 3).
void unpack_grey_words(std::span<const std::uint8_t> in, std::span<pixval> out);
// PAM's pixels of red, green, blue and alpha samples, of one byte or two
// bytes (big-endian) each, without their alpha: in.size() is 4 * out.size()
// / 3 times the bytes of a sample.
void unpack_rgba_bytes(std::span<const std::uint8_t> in, std::span<pixval> out);
void unpack_rgba_words(std::span<const std::uint8_t> in, std::span<pixval> out);
// PAM's pixels of a grey and an alpha sample, each grey sample taken three
// times: in.size() is 2 * out.size() / 3 times the bytes of a sample.
void unpack_grey_alpha_bytes(std::span<const std::uint8_t> in, std::span<pixval> out);
void unpack_grey_alpha_words(std::span<const std::uint8_t> in, std::span<pixval> out);
// The largest of the raw samples in bytes, of one byte or two (big-endian)
// each; 0 for none.
pixval largest_raw(std::span<const std::uint8_t> bytes, std::size_t sample_bytes);
// Bits, first pixel in the high bit; a 1 bit is black (0), a 0 bit white (1).
// out.size() / 3 pixels are taken from the leading bits of in.
void unpack_bits(std::span<const std::uint8_t> in, std::span<pixval> out);

// The reverse of unpack_bytes and unpack_words: out.size() is in.size() or
// 2 * in.size(). They check the samples in the same pass and return false
// when one is above maxval, leaving out unspecified.
bool pack_bytes(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval);
bool pack_words(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval);

}  // namespace lumrex

#endif  // LUMREX_RAW_RAW_SAMPLES_H_
