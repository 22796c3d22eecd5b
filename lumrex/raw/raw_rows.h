// The raw forms' rows, read and written (raw_reader.cc, raw_writer.cc).

#ifndef LUMREX_RAW_RAW_ROWS_H_
#define LUMREX_RAW_RAW_ROWS_H_

#include <cstdio>
#include <span>

#include "lumrex/lumrex.h"

namespace lumrex {

// Reads a raw PPM (channels 3) or PGM (channels 1) row into samples, three
// to a pixel, or a PAM row of colour (channels 4) or grey (channels 2)
// with alpha, leaving the alpha out. A short row or a sample above maxval
// ends the run.
void read_raw_samples(std::FILE* stream, std::span<pixval> samples, pixval maxval, int channels);
// Reads a raw PBM row: each pixel's three samples 1 for white, 0 for black.
void read_raw_bits(std::FILE* stream, std::span<pixval> samples);

// Writes samples as a raw PPM row. A sample above maxval or a failed write
// ends the run.
void write_raw_row(std::FILE* stream, std::span<const pixval> samples, pixval maxval);

}  // namespace lumrex

#endif  // LUMREX_RAW_RAW_ROWS_H_
