// The rows of every PNM form: each call handed to the reader or the writer
// of the image's form.

#include <cstdio>
#include <span>

#include "forms/formats.h"
#include "lumrex/lumrex.h"
#include "plain/plain_rows.h"
#include "raw/raw_rows.h"
#include "startup/options.h"

using namespace lumrex;

// Nothing is kept between calls, so cols, maxval and format must be those that ppm_readppminit
// gave for this stream. Both checks come before any byte is read.
void ppm_readppmrow(std::FILE* stream, pixel* row, int cols, pixval maxval, int format) {
  if (!row_fits(cols)) pm_error("cannot read a row of %d pixels", cols);
  if (!maxval_fits(maxval)) pm_error("cannot read samples of maxval %u", maxval);
  const std::span<pixval> samples = samples_of(row, cols);
  switch (format) {
    case kRawPpm:
      return read_raw_samples(stream, samples, maxval, 3);
    case kRawPgm:
      return read_raw_samples(stream, samples, maxval, 1);
    // The last argument is the file's samples per pixel, alpha included: 10 pixels of RGB_ALPHA
    // take 40 samples in the file, though a pixel has room for only three.
    case kPamRgbAlpha:
      return read_raw_samples(stream, samples, maxval, 4);
    case kPamGreyAlpha:
      return read_raw_samples(stream, samples, maxval, 2);
    // The bitmap readers take no maxval, which the header reader sets to 1 for PBM.
    case kRawPbm:
      return read_raw_bits(stream, samples);
    case kPlainPpm:
      return read_plain_samples(stream, samples, maxval, 3);
    case kPlainPgm:
      return read_plain_samples(stream, samples, maxval, 1);
    case kPlainPbm:
      return read_plain_bits(stream, samples);
  }
  pm_error("unknown image format code %d", format);
}

// The form is chosen anew on each call, so forceplain must match the one given to
// ppm_writeppminit, or raw rows could follow a P3 header.
void ppm_writeppmrow(std::FILE* stream, const pixel* row, int cols, pixval maxval, int forceplain) {
  check_written_geometry(cols, maxval);
  const std::span<const pixval> samples = samples_of(row, cols);
  if (writes_plain(forceplain))
    write_plain_row(stream, samples, maxval);
  else
    write_raw_row(stream, samples, maxval);
}
