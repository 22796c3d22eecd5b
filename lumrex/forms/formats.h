// What the PNM formats share: the format codes that ppm_readppminit hands
// out, the size of a raw sample, and a row seen as its samples.

#ifndef LUMREX_FORMS_FORMATS_H_
#define LUMREX_FORMS_FORMATS_H_

#include <cstddef>
#include <span>

#include "lumrex/lumrex.h"
#include "streams/sizes.h"

namespace lumrex {

// The format codes: the magic number's two characters, so that a code is
// also readable in a debugger.
constexpr int format_code(char kind) { return ('P' << 8) | kind; }
constexpr int kPlainPbm = format_code('1');
constexpr int kPlainPgm = format_code('2');
constexpr int kPlainPpm = format_code('3');
constexpr int kRawPbm = format_code('4');
constexpr int kRawPgm = format_code('5');
constexpr int kRawPpm = format_code('6');
// PAM images with an alpha sample after each pixel's colour, which the rows
// leave out: red, green, blue and alpha, or grey and alpha. PAM's other
// tuple types are read through the codes above, RGB as P6 and GRAYSCALE
// and BLACKANDWHITE as P5.
constexpr int kPamRgbAlpha = format_code('7') | 4 << 16;
constexpr int kPamGreyAlpha = format_code('7') | 2 << 16;

// Raw samples take one byte up to maxval 255 and two, big-endian, above.
constexpr std::size_t bytes_per_sample(pixval maxval) { return maxval < 256 ? 1 : 2; }

// Whether a row of cols pixels can exist at all, so that its samples can be
// counted in a size_t: cols is not negative and the row is no larger than
// the largest block.
inline bool row_fits(int cols) {
  return cols >= 0 &&
         block_bytes<std::size_t>(static_cast<std::size_t>(cols), sizeof(pixel), 1).has_value();
}

// Whether maxval is one that the PNM forms can hold.
constexpr bool maxval_fits(pixval maxval) { return maxval >= 1 && maxval <= 65535; }

// A row's samples, red, green and blue of each pixel in turn, of a row that
// fits.
inline std::span<pixval> samples_of(pixel* row, int cols) {
  return {reinterpret_cast<pixval*>(row), static_cast<std::size_t>(cols) * 3};
}
inline std::span<const pixval> samples_of(const pixel* row, int cols) {
  return {reinterpret_cast<const pixval*>(row), static_cast<std::size_t>(cols) * 3};
}

// Ends the run where a width or maxval cannot be written.
inline void check_written_geometry(int cols, pixval maxval) {
  if (!row_fits(cols)) pm_error("cannot write a row of %d pixels", cols);
  if (!maxval_fits(maxval)) pm_error("cannot write an image of maxval %u", maxval);
}

}  // namespace lumrex

#endif  // LUMREX_FORMS_FORMATS_H_
