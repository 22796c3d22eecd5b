// The plain forms' rows, read and written (plain_reader.cc,
// plain_writer.cc).

#ifndef LUMREX_PLAIN_PLAIN_ROWS_H_
#define LUMREX_PLAIN_PLAIN_ROWS_H_

#include <cstdio>
#include <span>

#include "lumrex/lumrex.h"

namespace lumrex {

// Reads a plain PPM (channels 3) or PGM (channels 1) row into samples,
// three to a pixel, taking from the stream no byte past the white-space
// character after the row's last sample. A short row, a sample above
// maxval or a character that is neither a digit, white space nor a comment
// ends the run.
void read_plain_samples(std::FILE* stream, std::span<pixval> samples, pixval maxval, int channels);
// Reads a plain PBM row: each pixel's three samples 1 for white, 0 for black.
void read_plain_bits(std::FILE* stream, std::span<pixval> samples);

// Writes samples as a plain PPM row: numbers separated by blanks, a line
// feed in place of the blank where a line would pass 70 characters, and a
// line feed after the row. A sample above maxval or a failed write ends
// the run.
void write_plain_row(std::FILE* stream, std::span<const pixval> samples, pixval maxval);

}  // namespace lumrex

#endif  // LUMREX_PLAIN_PLAIN_ROWS_H_
