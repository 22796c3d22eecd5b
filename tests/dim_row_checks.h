// dim_row held to the formula worked out here, (factor * sample) >> 16 in
// 64-bit arithmetic: at every width from none to past two steps of the
// widest vectors that a build takes, for the factors at the ends of the
// range and between, with each edge sample (0, 1, 255, 256, 65535) at
// every position. What differs comes back as text, one line a fault. Used
// by the tests, and on its own where there is no GoogleTest (WebAssembly).

#ifndef DUSK_TESTS_DIM_ROW_CHECKS_H_
#define DUSK_TESTS_DIM_ROW_CHECKS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dim_image.h"

namespace dusk_testing {

inline std::vector<std::string> dim_row_faults() {
  std::vector<std::string> faults;
  constexpr int kWidestRow = 40;  // pixels: 120 samples
  for (const std::int32_t factor : {0, 1, 19660, 32768, 65535, 65536}) {
    for (int cols = 0; cols <= kWidestRow; ++cols) {
      for (int at = 0; at <= 3 * cols; ++at) {
        for (const pixval edge : {0u, 1u, 255u, 256u, 65535u}) {
          std::vector<pixel> in(static_cast<std::size_t>(cols));
          for (int i = 0; i < cols; ++i)
            in[i] = {static_cast<pixval>(i * 4099 % 65536), static_cast<pixval>(i * 257 % 65536),
                     static_cast<pixval>(65535 - i * 31)};
          if (at < 3 * cols) {
            pixel& p = in[static_cast<std::size_t>(at / 3)];
            (at % 3 == 0 ? p.r : at % 3 == 1 ? p.g : p.b) = edge;
          }
          std::vector<pixel> out(static_cast<std::size_t>(cols) + 1, pixel{7, 7, 7});
          dim_row(in.data(), out.data(), cols, factor);
          bool right = out.back().r == 7 && out.back().g == 7 && out.back().b == 7;
          for (int i = 0; i < cols; ++i) {
            const auto scaled = [factor](pixval s) {
              return static_cast<pixval>(std::uint64_t{static_cast<std::uint32_t>(factor)} * s >>
                                         16);
            };
            right = right && out[i].r == scaled(in[i].r) && out[i].g == scaled(in[i].g) &&
                    out[i].b == scaled(in[i].b);
          }
          if (!right && faults.size() < 20)
            faults.push_back("factor " + std::to_string(factor) + ", " + std::to_string(cols) +
                             " pixels, " + std::to_string(edge) + " at sample " +
                             std::to_string(at));
        }
      }
    }
  }
  return faults;
}

}  // namespace dusk_testing

#endif  // DUSK_TESTS_DIM_ROW_CHECKS_H_
