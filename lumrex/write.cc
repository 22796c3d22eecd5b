// Writing: PPM headers and rows, raw or plain.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "codec.h"
#include "internal.h"

using namespace lumrex;

namespace {

// Lines of the plain form stay within the width that the format asks for.
constexpr std::size_t kPlainLineLimit = 70;

// Either the caller's argument or the program-wide request is enough for plain output; a zero
// forceplain does not override that request.
bool writes_plain(int forceplain) { return forceplain != 0 || plain_output_requested(); }

// Zero columns pass. The upper bound on maxval is what lets the row writers count on two raw bytes
// or five decimal digits a sample.
void check_geometry(int cols, pixval maxval) {
  if (cols < 0) pm_error("cannot write a row of %d pixels", cols);
  if (maxval == 0 || maxval > 65535) pm_error("cannot write an image of maxval %u", maxval);
}

void write_exactly(std::FILE* stream, const std::uint8_t* bytes, std::size_t count) {
  if (std::fwrite(bytes, 1, count, stream) != count) fail_writing(stream);
}

void write_raw_row(std::FILE* stream, std::span<const pixval> samples, pixval maxval) {
  const std::size_t sample_bytes = bytes_per_sample(maxval);
  const auto piece = piece_buffer();
  while (!samples.empty()) {
    // The division rounds down, so a two-byte sample is never split between pieces.
    const std::span<const pixval> part =
        samples.first(std::min(piece.size() / sample_bytes, samples.size()));
    const std::span<std::uint8_t> bytes = piece.first(part.size() * sample_bytes);
    const bool fits =
        sample_bytes == 1 ? pack_bytes(part, bytes, maxval) : pack_words(part, bytes, maxval);
    // Each piece is checked as it is packed and before it is written, but earlier pieces of the
    // same row may already have gone to the stream.
    if (!fits) fail_first_above_maxval(part, maxval);
    write_exactly(stream, bytes.data(), bytes.size());
    samples = samples.subspan(part.size());
  }
}

// Samples separated by blanks, a line feed before a line would pass the
// limit, and every row on lines of its own.
void write_plain_row(std::FILE* stream, std::span<const pixval> samples, pixval maxval) {
  if (samples.empty()) return;
  // The whole row is checked before any of it is written, which also guarantees that to_chars
  // below has room for its digits.
  if (!all_within(samples, maxval)) fail_first_above_maxval(samples, maxval);
  constexpr std::size_t kLongestSample = 5;
  const auto piece = piece_buffer();
  std::uint8_t* const chunk = piece.data();
  std::size_t used = 0;
  std::size_t line_length = 0;
  for (const pixval sample : samples) {
    // Room for a separator, five digits and the line feed that ends the row, so that the last
    // append after the loop needs no check.
    if (used + kLongestSample + 2 > piece.size()) {
      write_exactly(stream, chunk, used);
      used = 0;
    }
    char digits[kLongestSample];
    const std::size_t length = static_cast<std::size_t>(
        std::to_chars(digits, digits + kLongestSample, sample).ptr - digits);
    // With samples of 255, seventeen fill 67 characters; another would make 71, so it starts a new
    // line.
    if (line_length > 0 && line_length + 1 + length > kPlainLineLimit) {
      chunk[used++] = '\n';
      line_length = 0;
    } else if (line_length > 0) {
      chunk[used++] = ' ';
      ++line_length;
    }
    std::copy(digits, digits + length, chunk + used);
    used += length;
    line_length += length;
  }
  chunk[used++] = '\n';
  write_exactly(stream, chunk, used);
}

}  // namespace

void ppm_writeppminit(std::FILE* stream, int cols, int rows, pixval maxval, int forceplain) {
  check_geometry(cols, maxval);
  if (rows < 0) pm_error("cannot write an image of %d rows", rows);
  // The header and the rows choose their form separately, so a caller must pass the same
  // forceplain to both.
  if (std::fprintf(stream, "%s\n%d %d\n%u\n", writes_plain(forceplain) ? "P3" : "P6", cols, rows,
                   maxval) < 0)
    fail_writing(stream);
}

void ppm_writeppmrow(std::FILE* stream, const pixel* row, int cols, pixval maxval, int forceplain) {
  check_geometry(cols, maxval);
  const std::span<const pixval> samples = samples_of(row, cols);
  if (writes_plain(forceplain))
    write_plain_row(stream, samples, maxval);
  else
    write_raw_row(stream, samples, maxval);
}
