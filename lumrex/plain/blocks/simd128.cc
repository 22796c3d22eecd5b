// The plain blocks with WebAssembly's 128-bit vectors (SIMD128): sixteen
// bytes a comparison, four numbers a vector, in builds that may take them
// for granted. Each step (bitmask, dot product, narrowing) is one that
// Node.js's engine makes into one or two of SSE's or NEON's instructions,
// so that the module's parse takes about the steps of the native baseline's.

#include "plain/blocks/plain_blocks.h"

#if LUMREX_WASM_SIMD128

#include <wasm_simd128.h>

#include <cstdint>

#include "plain/blocks/narrow_steps.h"

namespace lumrex {

namespace {

// Four 32-bit lanes, each pair of 16-bit lanes of words summed as
// high + low * scale: the low lane holds the more significant digits.
[[gnu::always_inline]] inline v128_t scaled_pairs(v128_t words, int scale) {
  return wasm_i32x4_dot_i16x8(words, wasm_i32x4_splat(scale | 1 << 16));
}

// The digits of 16 bytes summed in pairs, as eight 16-bit lanes.
[[gnu::always_inline]] inline v128_t digit_pairs(v128_t digits) {
  return wasm_i16x8_narrow_i32x4(scaled_pairs(wasm_u16x8_extend_low_u8x16(digits), 10),
                                 scaled_pairs(wasm_u16x8_extend_high_u8x16(digits), 10));
}

[[gnu::always_inline]] inline unsigned stored_above(v128_t four, std::uint32_t* values,
                                                    pixval maxval) {
  wasm_v128_store(values, four);
  const v128_t above = wasm_i32x4_gt(four, wasm_i32x4_splat(static_cast<std::int32_t>(maxval)));
  return static_cast<unsigned>(wasm_i32x4_bitmask(above));
}

}  // namespace

struct Simd128Steps {
  // A range of bytes is tested with one signed comparison once an addition
  // (which wraps) has moved its first byte to -128: the engines make a
  // signed comparison of bytes into one instruction, an unsigned one into
  // several.
  [[gnu::always_inline]] static TextClasses classes(const std::uint8_t* bytes) {
    const auto in_range = [](v128_t x, int least, int most) {
      const v128_t moved =
          wasm_i8x16_add(x, wasm_i8x16_splat(static_cast<std::int8_t>(0x80 - least)));
      return wasm_i8x16_lt(moved,
                           wasm_i8x16_splat(static_cast<std::int8_t>(0x80 - least + most + 1)));
    };
    const auto bits = [](v128_t mask) {
      return std::uint64_t{static_cast<std::uint16_t>(wasm_i8x16_bitmask(mask))};
    };
    TextClasses classes{0, 0};
    for (int i = 0; i < 4; ++i) {
      const v128_t x = wasm_v128_load(bytes + 16 * i);
      const v128_t digits = in_range(x, '0', '9');
      const v128_t spaces =
          wasm_v128_or(wasm_i8x16_eq(x, wasm_u8x16_splat(' ')), in_range(x, '\t', '\r'));
      classes.digits |= bits(digits) << 16 * i;
      classes.spaces |= bits(spaces) << 16 * i;
    }
    return classes;
  }

  // Digits widened to 16 bits, then summed in pairs, fours and eights by
  // dot products. Every sum stays below 2^31, so the signed narrowing and
  // comparison serve.
  [[gnu::always_inline]] static unsigned group_values(const std::uint64_t* groups,
                                                      std::uint32_t* values, pixval maxval) {
    const v128_t fours = wasm_i16x8_narrow_i32x4(
        scaled_pairs(digit_pairs(wasm_u64x2_make(groups[0], groups[1])), 100),
        scaled_pairs(digit_pairs(wasm_u64x2_make(groups[2], groups[3])), 100));
    return stored_above(scaled_pairs(fours, 10000), values, maxval);
  }

  // The same for numbers of up to four digits in four bytes each: a vector
  // holds all four, and the pairs need one multiply-add less.
  [[gnu::always_inline]] static unsigned group_values(const std::uint32_t* groups,
                                                      std::uint32_t* values, pixval maxval) {
    return stored_above(scaled_pairs(digit_pairs(wasm_v128_load(groups)), 100), values, maxval);
  }

  // Four values, each three times, as grey samples: three vectors, aaab
  // bbcc cddd.
  [[gnu::always_inline]] static void spread_four(const std::uint32_t* values, pixval* out) {
    const v128_t four = wasm_v128_load(values);
    wasm_v128_store(out, wasm_i32x4_shuffle(four, four, 0, 0, 0, 1));
    wasm_v128_store(out + 4, wasm_i32x4_shuffle(four, four, 1, 1, 2, 2));
    wasm_v128_store(out + 8, wasm_i32x4_shuffle(four, four, 2, 3, 3, 3));
  }
};

template struct NarrowKernel<Simd128Steps>;

}  // namespace lumrex

#endif  // LUMREX_WASM_SIMD128
