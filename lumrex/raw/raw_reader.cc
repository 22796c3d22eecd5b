// Reading the raw forms' rows.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "forms/formats.h"
#include "forms/largest.h"
#include "platform/stdio_access.h"
#include "raw/raw_rows.h"
#include "raw/raw_samples.h"
#include "report/failures.h"
#include "streams/buffers.h"

namespace lumrex {

namespace {

void read_exactly(std::FILE* stream, std::uint8_t* bytes, std::size_t count) {
  if (read_bytes(bytes, count, stream) == count) return;
  if (std::ferror(stream)) fail_reading(stream);
  fail_truncated();
}

// The first raw sample above maxval in bytes, which has one.
[[noreturn]] void fail_first_raw_above_maxval(std::span<const std::uint8_t> bytes,
                                              std::size_t sample_bytes, pixval maxval) {
  for (std::size_t k = 0;; k += sample_bytes) {
    const pixval sample = sample_bytes == 1 ? bytes[k] : bytes[k] << 8 | bytes[k + 1];
    if (sample > maxval) fail_above_maxval(std::to_string(sample), maxval);
  }
}

}  // namespace

// Raw rows of samples: `channels` is 3 for PPM and 1 for PGM, and 4 and 2
// for PAM's pixels of colour or grey with alpha, which is left out of the
// samples and so checked against maxval in the bytes. Whole pixels are
// converted where the stream holds them already; the rest, a pixel split
// at the end of the stream's buffer or every pixel where its buffer cannot
// be seen, is read into the piece.
void read_raw_samples(std::FILE* stream, std::span<pixval> samples, pixval maxval, int channels) {
  const std::size_t sample_bytes = bytes_per_sample(maxval);
  const std::size_t pixel_bytes = sample_bytes * static_cast<std::size_t>(channels);
  // Only these maxvals leave room for a sample above them.
  const bool check = maxval != 255 && maxval != 65535;
  const auto piece = piece_buffer();
  while (!samples.empty()) {
    std::span<const std::uint8_t> bytes = read_ahead(stream);
    const bool ahead = bytes.size() >= pixel_bytes;
    if (!ahead) bytes = piece;
    const std::size_t pixels = std::min(bytes.size() / pixel_bytes, samples.size() / 3);
    bytes = bytes.first(pixels * pixel_bytes);
    if (ahead)
      take_read_ahead(stream, bytes.size());
    else
      read_exactly(stream, piece.data(), bytes.size());
    const std::span<pixval> out = samples.first(pixels * 3);
    if (channels == 3 && sample_bytes == 1) unpack_bytes(bytes, out);
    if (channels == 3 && sample_bytes == 2) unpack_words(bytes, out);
    if (channels == 1 && sample_bytes == 1) unpack_grey_bytes(bytes, out);
    if (channels == 1 && sample_bytes == 2) unpack_grey_words(bytes, out);
    if (channels == 4 && sample_bytes == 1) unpack_rgba_bytes(bytes, out);
    if (channels == 4 && sample_bytes == 2) unpack_rgba_words(bytes, out);
    if (channels == 2 && sample_bytes == 1) unpack_grey_alpha_bytes(bytes, out);
    if (channels == 2 && sample_bytes == 2) unpack_grey_alpha_words(bytes, out);
    const bool alpha = channels == 4 || channels == 2;
    if (check && !alpha && largest(out) > maxval) fail_first_above_maxval(out, maxval);
    if (check && alpha && largest_raw(bytes, sample_bytes) > maxval)
      fail_first_raw_above_maxval(bytes, sample_bytes, maxval);
    samples = samples.subspan(out.size());
  }
}

void read_raw_bits(std::FILE* stream, std::span<pixval> samples) {
  const auto piece = piece_buffer();
  while (!samples.empty()) {
    const std::size_t pixels = std::min(piece.size() * 8, samples.size() / 3);
    const std::span<const std::uint8_t> bytes = piece.first((pixels + 7) / 8);
    read_exactly(stream, piece.data(), bytes.size());
    unpack_bits(bytes, samples.first(pixels * 3));
    samples = samples.subspan(pixels * 3);
  }
}

}  // namespace lumrex
