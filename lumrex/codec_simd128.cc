// The raw forms' byte conversions in WebAssembly's 128-bit vectors, in
// builds that may take them for granted (-msimd128). clang 14 makes
// codec.cc's loops for WebAssembly into vectors of four samples that it
// fills and empties a byte lane at a time. Under Node.js 20 these took a
// raw 6000x4000 8-bit image from 2.9 to 2.4 times native dusk's time, and a
// 3000x2000 16-bit one from 5.6 to 2.8, Node.js's start left out.

#include "codec.h"

#if LUMREX_SIMD128_CODEC

#include <wasm_simd128.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lumrex {

namespace {

// The largest of a vector's four samples.
pixval largest_lane(v128_t samples) {
  const v128_t halves = wasm_u32x4_max(samples, wasm_i32x4_shuffle(samples, samples, 2, 3, 0, 1));
  const v128_t top = wasm_u32x4_max(halves, wasm_i32x4_shuffle(halves, halves, 1, 0, 3, 2));
  return wasm_u32x4_extract_lane(top, 0);
}

// The two bytes of each 16-bit lane swapped: big-endian words to the
// engine's little-endian ones and back.
v128_t swap_word_bytes(v128_t words) {
  return wasm_i8x16_shuffle(words, words, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
}

}  // namespace

void unpack_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  std::size_t i = 0;
  for (; i + 16 <= out.size(); i += 16) {
    const v128_t bytes = wasm_v128_load(&in[i]);
    const v128_t low = wasm_u16x8_extend_low_u8x16(bytes);
    const v128_t high = wasm_u16x8_extend_high_u8x16(bytes);
    wasm_v128_store(&out[i], wasm_u32x4_extend_low_u16x8(low));
    wasm_v128_store(&out[i + 4], wasm_u32x4_extend_high_u16x8(low));
    wasm_v128_store(&out[i + 8], wasm_u32x4_extend_low_u16x8(high));
    wasm_v128_store(&out[i + 12], wasm_u32x4_extend_high_u16x8(high));
  }
  for (; i < out.size(); ++i) out[i] = in[i];
}

void unpack_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  std::size_t i = 0;
  for (; i + 8 <= out.size(); i += 8) {
    const v128_t words = swap_word_bytes(wasm_v128_load(&in[2 * i]));
    wasm_v128_store(&out[i], wasm_u32x4_extend_low_u16x8(words));
    wasm_v128_store(&out[i + 4], wasm_u32x4_extend_high_u16x8(words));
  }
  for (; i < out.size(); ++i) out[i] = static_cast<pixval>(in[2 * i] << 8 | in[2 * i + 1]);
}

// The narrowing instructions saturate, which leaves every sample up to
// maxval as it is; one above it fails the check, whatever it became.
bool pack_bytes(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  v128_t top = wasm_u32x4_splat(0);
  std::size_t i = 0;
  for (; i + 16 <= in.size(); i += 16) {
    const v128_t a = wasm_v128_load(&in[i]);
    const v128_t b = wasm_v128_load(&in[i + 4]);
    const v128_t c = wasm_v128_load(&in[i + 8]);
    const v128_t d = wasm_v128_load(&in[i + 12]);
    top = wasm_u32x4_max(top, wasm_u32x4_max(wasm_u32x4_max(a, b), wasm_u32x4_max(c, d)));
    const v128_t bytes =
        wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(a, b), wasm_u16x8_narrow_i32x4(c, d));
    wasm_v128_store(&out[i], bytes);
  }
  pixval largest = largest_lane(top);
  for (; i < in.size(); ++i) {
    largest = std::max(largest, in[i]);
    out[i] = static_cast<std::uint8_t>(in[i]);
  }
  return largest <= maxval;
}

bool pack_words(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  v128_t top = wasm_u32x4_splat(0);
  std::size_t i = 0;
  for (; i + 8 <= in.size(); i += 8) {
    const v128_t a = wasm_v128_load(&in[i]);
    const v128_t b = wasm_v128_load(&in[i + 4]);
    top = wasm_u32x4_max(top, wasm_u32x4_max(a, b));
    wasm_v128_store(&out[2 * i], swap_word_bytes(wasm_u16x8_narrow_i32x4(a, b)));
  }
  pixval largest = largest_lane(top);
  for (; i < in.size(); ++i) {
    largest = std::max(largest, in[i]);
    out[2 * i] = static_cast<std::uint8_t>(in[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(in[i]);
  }
  return largest <= maxval;
}

}  // namespace lumrex

#endif  // LUMREX_SIMD128_CODEC
