#ifndef DUSK_DIM_IMAGE_H_
#define DUSK_DIM_IMAGE_H_

#include <cstdint>
#include <cstdio>

#include "lumrex/lumrex.h"

// Scales every sample of cols pixels by fixed_factor / 65536, rounding down.
void dim_row(const pixel* input_row, pixel* output_row, int cols, std::int32_t fixed_factor);

// Streams the image on ifp to standard output, dimmed by dimfactor (0.0 to
// 1.0), closes ifp and exits with status 0.
[[noreturn]] void dim_image(std::FILE* ifp, double dimfactor);

#endif  // DUSK_DIM_IMAGE_H_
