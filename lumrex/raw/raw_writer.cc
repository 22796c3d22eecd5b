// Writing the raw forms' rows.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>

#include "forms/formats.h"
#include "platform/stdio_access.h"
#include "raw/raw_rows.h"
#include "raw/raw_samples.h"
#include "report/failures.h"
#include "streams/buffers.h"
#include "streams/write_exactly.h"

namespace lumrex {

// Samples are packed straight into the stream's buffer while it has room
// for them, and through the piece where it has not or cannot be seen.
void write_raw_row(std::FILE* stream, std::span<const pixval> samples, pixval maxval) {
  const std::size_t sample_bytes = bytes_per_sample(maxval);
  const auto piece = piece_buffer();
  while (!samples.empty()) {
    std::span<std::uint8_t> bytes = output_room(stream);
    const bool room = bytes.size() >= sample_bytes;
    if (!room) bytes = piece;
    const std::span<const pixval> part =
        samples.first(std::min(bytes.size() / sample_bytes, samples.size()));
    bytes = bytes.first(part.size() * sample_bytes);
    const bool fits =
        sample_bytes == 1 ? pack_bytes(part, bytes, maxval) : pack_words(part, bytes, maxval);
    if (!fits) fail_first_above_maxval(part, maxval);
    if (room)
      fill_output_room(stream, bytes.size());
    else
      write_exactly(stream, bytes.data(), bytes.size());
    samples = samples.subspan(part.size());
  }
}

}  // namespace lumrex
