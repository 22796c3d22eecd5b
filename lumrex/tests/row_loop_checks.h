// The raw forms' conversions and the largest sample, held to plain
// references worked out here: at every width from none to past two steps
// of the widest vectors that a build takes (32 bytes, of samples of one
// byte), and with each edge value (0, maxval, 255, 256, 65535 and one above
// every maxval) at every position of the row. What the loops get wrong
// comes back as text, one line a fault; nothing when all is right. Used by
// the library's tests, and on its own where there is no GoogleTest
// (WebAssembly).

#ifndef LUMREX_TESTS_ROW_LOOP_CHECKS_H_
#define LUMREX_TESTS_ROW_LOOP_CHECKS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/largest.h"
#include "raw/raw_samples.h"

namespace lumrex_testing {

// Past two steps of 32 samples, and the ragged ends after them.
constexpr std::size_t kWidestRow = 80;

// A row of `width` samples, each at most maxval, with `edge` at `at` when
// at < width.
inline std::vector<pixval> edge_row(std::size_t width, pixval maxval, std::size_t at, pixval edge) {
  std::vector<pixval> row(width);
  for (std::size_t i = 0; i < width; ++i) row[i] = static_cast<pixval>(i * 7919 % (maxval + 1));
  if (at < width) row[at] = edge;
  return row;
}

class RowLoopFaults {
 public:
  void add(const std::string& what, std::size_t width, std::size_t at, pixval edge) {
    if (faults_.size() < 20)
      faults_.push_back(what + ": width " + std::to_string(width) + ", " + std::to_string(edge) +
                        " at " + std::to_string(at));
  }
  std::vector<std::string> take() { return std::move(faults_); }

 private:
  std::vector<std::string> faults_;
};

// The raw samples of row in bytes, big-endian words above maxval 255, worked
// out a byte at a time, and a guard byte after them.
inline std::vector<std::uint8_t> raw_bytes(const std::vector<pixval>& row, bool words) {
  std::vector<std::uint8_t> bytes;
  for (const pixval s : row) {
    if (words) bytes.push_back(static_cast<std::uint8_t>(s / 256 % 256));
    bytes.push_back(static_cast<std::uint8_t>(s % 256));
  }
  return bytes;
}

inline void check_unpacking(RowLoopFaults& faults, std::size_t width, std::size_t at, pixval edge,
                            bool words) {
  const std::vector<pixval> row = edge_row(width, 65535, at, edge);
  const std::vector<std::uint8_t> bytes = raw_bytes(row, words);
  constexpr pixval kGuard = 0xdeadbeef;
  std::vector<pixval> out(width + 1, kGuard);
  const std::span<pixval> samples(out.data(), width);
  if (words)
    lumrex::unpack_words(bytes, samples);
  else
    lumrex::unpack_bytes(bytes, samples);
  std::vector<pixval> expected = row;
  if (!words)
    for (pixval& s : expected) s %= 256;
  expected.push_back(kGuard);
  if (out != expected) faults.add(words ? "unpack_words" : "unpack_bytes", width, at, edge);
}

// PAM's pixels of colour or grey with alpha (channels 4 or 2), `width`
// of them from raw samples at most 65535 with edge at `at`, against the
// samples kept worked out a pixel at a time: red, green and blue, or grey
// three times; and the largest raw sample, alpha included.
inline void check_dropping_alpha(RowLoopFaults& faults, std::size_t width, std::size_t at,
                                 pixval edge, std::size_t channels, bool words) {
  std::vector<pixval> row = edge_row(width * channels, 65535, at, edge);
  if (!words)
    for (pixval& s : row) s %= 256;
  const std::vector<std::uint8_t> bytes = raw_bytes(row, words);
  constexpr pixval kGuard = 0xdeadbeef;
  std::vector<pixval> out(3 * width + 1, kGuard);
  const std::span<pixval> samples(out.data(), 3 * width);
  if (channels == 4)
    words ? lumrex::unpack_rgba_words(bytes, samples) : lumrex::unpack_rgba_bytes(bytes, samples);
  else
    words ? lumrex::unpack_grey_alpha_words(bytes, samples)
          : lumrex::unpack_grey_alpha_bytes(bytes, samples);
  std::vector<pixval> expected;
  for (std::size_t p = 0; p < width; ++p)
    for (std::size_t c = 0; c < 3; ++c) expected.push_back(row[p * channels + (channels == 4) * c]);
  expected.push_back(kGuard);
  const std::string name = std::string(channels == 4 ? "unpack_rgba_" : "unpack_grey_alpha_") +
                           (words ? "words" : "bytes");
  if (out != expected) faults.add(name, width, at, edge);
  pixval top = 0;
  for (const pixval s : row) top = s > top ? s : top;
  if (lumrex::largest_raw(bytes, words ? 2 : 1) != top)
    faults.add(std::string("largest_raw of ") + (words ? "words" : "bytes") + " in " +
                   std::to_string(channels) + "s",
               width, at, edge);
}

inline void check_packing(RowLoopFaults& faults, std::size_t width, std::size_t at, pixval edge,
                          pixval maxval) {
  const bool words = maxval > 255;
  const std::vector<pixval> row = edge_row(width, maxval, at, edge);
  constexpr std::uint8_t kGuard = 0xa5;
  const std::size_t size = (words ? 2 : 1) * width;
  std::vector<std::uint8_t> out(size + 1, kGuard);
  const std::span<std::uint8_t> bytes(out.data(), size);
  const bool fits =
      words ? lumrex::pack_words(row, bytes, maxval) : lumrex::pack_bytes(row, bytes, maxval);
  const bool above = at < width && edge > maxval;
  const std::string name = words ? "pack_words" : "pack_bytes";
  if (fits == above) faults.add(name + " at maxval " + std::to_string(maxval), width, at, edge);
  std::vector<std::uint8_t> expected = raw_bytes(row, words);
  expected.push_back(kGuard);
  if (!above && out != expected)
    faults.add(name + "'s bytes at maxval " + std::to_string(maxval), width, at, edge);
  if (out.back() != kGuard)
    faults.add(name + " past the row at maxval " + std::to_string(maxval), width, at, edge);
}

inline void check_largest(RowLoopFaults& faults, std::size_t width, std::size_t at, pixval edge) {
  const std::vector<pixval> row = edge_row(width, 65535, at, edge);
  pixval expected = 0;
  for (const pixval s : row)
    if (s > expected) expected = s;
  if (lumrex::largest(row) != expected) faults.add("largest", width, at, edge);
}

// Every check at every width, position and edge value.
inline std::vector<std::string> row_loop_faults() {
  RowLoopFaults faults;
  const pixval maxvals[] = {1, 100, 255, 256, 65535};
  for (std::size_t width = 0; width <= kWidestRow; ++width) {
    // Past the row, where no edge value lands, as well as at each sample.
    for (std::size_t at = 0; at <= width; ++at) {
      for (const pixval edge : {0u, 255u, 256u, 65535u}) {
        check_unpacking(faults, width, at, edge, false);
        check_unpacking(faults, width, at, edge, true);
        check_largest(faults, width, at, edge);
      }
      check_largest(faults, width, at, 0xffffffff);
      // The alpha forms' pixels, each sample of them in turn at the edge.
      for (const std::size_t channels : {std::size_t{4}, std::size_t{2}})
        for (std::size_t raw = at * channels; raw < (at + 1) * channels; ++raw)
          for (const pixval edge : {0u, 255u, 65535u})
            for (const bool words : {false, true})
              check_dropping_alpha(faults, width, raw, edge, channels, words);
      for (const pixval maxval : maxvals)
        for (const pixval edge : {0u, maxval, maxval + 1, 255u, 256u, 65535u, 65536u, 0xffffffffu})
          check_packing(faults, width, at, edge, maxval);
    }
  }
  return faults.take();
}

}  // namespace lumrex_testing

#endif  // LUMREX_TESTS_ROW_LOOP_CHECKS_H_
