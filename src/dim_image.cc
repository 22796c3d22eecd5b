#include "dim_image.h"

#include <cstddef>
#include <cstdlib>

#include "lumrex/instruction_sets.h"

namespace {

// The row's samples one after another, each scaled on its own: a plain
// loop, which GCC and clang both make into vector code for every
// instruction set, built by on_processor for each that the processor may
// have. The rows are taken as bytes, each sample copied out and back, which
// may reach any byte of the pixels where a pixval* may not step past its
// field; a row's samples lie one after another, with no padding (lumrex.h
// checks). The copies are __builtin_memcpy, as lumrex/instruction_sets.h
// says why.
struct DimSamples {
  template <std::size_t>
  static void apply(const unsigned char* in, unsigned char* out, std::size_t samples,
                    std::uint32_t factor) {
    for (std::size_t i = 0; i < samples; ++i) {
      pixval sample;
      __builtin_memcpy(&sample, in + i * sizeof sample, sizeof sample);
      sample = (factor * sample) >> 16;
      __builtin_memcpy(out + i * sizeof sample, &sample, sizeof sample);
    }
  }
};

}  // namespace

void dim_row(const pixel* input_row, pixel* output_row, int cols, std::int32_t fixed_factor) {
  lumrex::on_processor<DimSamples>(reinterpret_cast<const unsigned char*>(input_row),
                                   reinterpret_cast<unsigned char*>(output_row),
                                   static_cast<std::size_t>(cols) * 3,
                                   static_cast<std::uint32_t>(fixed_factor));
}

void dim_image(std::FILE* ifp, double dimfactor) {
  int cols;
  int rows;
  pixval maxval;
  int format;

  ppm_readppminit(ifp, &cols, &rows, &maxval, &format);
  pixel* input_row = static_cast<pixel*>(pm_allocrow(cols, sizeof(pixel)));
  // Truncation toward zero: the factor is never negative, so this is the
  // floor of dimfactor * 65536, exact because 65536 is a power of two.
  const auto fixed_factor = static_cast<std::int32_t>(dimfactor * 65536.0);
  pixel* output_row = static_cast<pixel*>(pm_allocrow(cols, sizeof(pixel)));

  ppm_writeppminit(stdout, cols, rows, maxval, 0);
  for (int row = 0; row < rows; ++row) {
    ppm_readppmrow(ifp, input_row, cols, maxval, format);
    dim_row(input_row, output_row, cols, fixed_factor);
    ppm_writeppmrow(stdout, output_row, cols, maxval, 0);
  }

  pm_close(ifp);
  pm_freerow(input_row);
  pm_freerow(output_row);
  exit(0);
}
