#include "dim_image.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "lumrex/start_up_clones.h"

// Built for AVX2 as well as the baseline where the library's row loops are;
// AVX2 multiplies eight samples at a time, SSE2 two.
// A WebAssembly engine optimises a function once it has run a while, but a
// call already running stays in the first, unoptimised code: inlined into
// dim_image, whose one call runs the whole image, the loop would never
// leave it, where a call for each row takes the optimised code within the
// first rows.
#if defined(LUMREX_START_UP_CLONES)
#define DIM_ROW_VERSIONS __attribute__((target_clones("avx2", "default")))
#elif defined(__wasm__)
#define DIM_ROW_VERSIONS __attribute__((noinline))
#else
#define DIM_ROW_VERSIONS
#endif

#if defined(__wasm__)
// clang 14 does not vectorise the loop over three fields below for
// WebAssembly, but does one over samples: a row's samples lie one after
// another, with no padding (lumrex.h checks), so the row is taken as 4-byte
// samples, each copied out and back through memcpy, which may reach any
// byte of the pixels where a pixval* may not step past its field. Under
// Node.js 20 dim_row's part of a raw 6000x4000 8-bit image fell from 30 ms
// to 8.
DIM_ROW_VERSIONS void dim_row(const pixel* input_row, pixel* output_row, int cols,
                              std::int32_t fixed_factor) {
  const auto factor = static_cast<std::uint32_t>(fixed_factor);
  const auto* in = reinterpret_cast<const unsigned char*>(input_row);
  auto* out = reinterpret_cast<unsigned char*>(output_row);
  const std::size_t row_bytes = static_cast<std::size_t>(cols) * sizeof(pixel);
  for (std::size_t at = 0; at < row_bytes; at += sizeof(pixval)) {
    pixval sample;
    std::memcpy(&sample, in + at, sizeof sample);
    sample = (factor * sample) >> 16;
    std::memcpy(out + at, &sample, sizeof sample);
  }
}
#else
DIM_ROW_VERSIONS void dim_row(const pixel* input_row, pixel* output_row, int cols,
                              std::int32_t fixed_factor) {
  const auto factor = static_cast<std::uint32_t>(fixed_factor);
  for (int col = 0; col < cols; ++col) {
    output_row[col].r = (factor * input_row[col].r) >> 16;
    output_row[col].g = (factor * input_row[col].g) >> 16;
    output_row[col].b = (factor * input_row[col].b) >> 16;
  }
}
#endif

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
