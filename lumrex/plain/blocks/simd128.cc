// The plain blocks with WebAssembly's 128-bit vectors (SIMD128): sixteen
// bytes a comparison, four numbers a vector, in builds that may take them
// for granted, and numbers of up to four digits gathered by a byte shuffle
// a window of text at a time. Each operation (bitmask, dot product, narrowing,
// swizzle) is one that Node.js's engine makes into one or two of SSE's or
// NEON's instructions.

#include "plain/blocks/plain_blocks.h"

#if LUMREX_WASM_SIMD128

#include <wasm_simd128.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "plain/blocks/narrow_block.h"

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

// Numbers of up to four digits are gathered a window of text at a time:
// the window's mask of digits picks, from a table, the byte shuffle that
// puts each of its first four numbers in a 32-bit lane (its digits in the
// top bytes, zeros below, as the short groups hold them), how many numbers
// that is, and where the next window starts. A few vector operations then
// take up to four numbers with none for each number, where finding each
// number in the masks takes several scalar ones, which the engine makes slower than
// a native compiler.
constexpr int kWindowBytes = 12;
constexpr std::size_t kWindowKeys = std::size_t{1} << kWindowBytes;

struct ShortWindows {
  // Byte i of a lane: the window's byte at picks[key][i], or zero where it
  // is 0x80, which swizzling takes for no byte.
  alignas(16) std::uint8_t picks[kWindowKeys][16];
  // The numbers found, in the low three bits, and above them where the next
  // window starts: the byte after the last number's white space, or, where
  // the window ends no number, its first digit, where a number starts or
  // white space does. A window of no digits, or of a number that no mask of
  // numbers of up to four digits gives, moves on by the whole window.
  std::uint8_t moves[kWindowKeys];
};

// A window starts where no number goes on from the byte before it: its
// numbers are the runs of digits that a byte which is no digit ends inside
// it.
constexpr ShortWindows short_windows() {
  ShortWindows windows{};
  for (std::size_t key = 0; key < kWindowKeys; ++key) {
    const auto digit = [key](int i) { return i < kWindowBytes && (key >> i & 1) != 0; };
    for (std::uint8_t& pick : windows.picks[key]) pick = 0x80;
    int numbers = 0;
    int next = kWindowBytes;
    for (int i = 0; i < kWindowBytes && numbers < 4;) {
      if (!digit(i)) {
        ++i;
        continue;
      }
      int end = i;
      while (digit(end)) ++end;
      if (end == kWindowBytes || end - i > 4) {
        if (numbers == 0 && i > 0) next = i;
        break;
      }
      for (int d = i; d < end; ++d)
        windows.picks[key][4 * numbers + 4 - (end - d)] = static_cast<std::uint8_t>(d);
      ++numbers;
      next = end + 1;
      i = end + 1;
    }
    windows.moves[key] = static_cast<std::uint8_t>(numbers | next << 3);
  }
  return windows;
}

constexpr ShortWindows kShortWindows = short_windows();

}  // namespace

struct Simd128Parts {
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
    spread(wasm_v128_load(values), out);
  }
  [[gnu::always_inline]] static void spread(v128_t four, pixval* out) {
    wasm_v128_store(out, wasm_i32x4_shuffle(four, four, 0, 0, 0, 1));
    wasm_v128_store(out + 4, wasm_i32x4_shuffle(four, four, 1, 1, 2, 2));
    wasm_v128_store(out + 8, wasm_i32x4_shuffle(four, four, 2, 3, 3, 3));
  }

  // The block's numbers by windows (see ShortWindows). A window's 16 bytes
  // are loaded from its start while they lie inside the 72 that a block
  // reads, and from the last 16 of them after that, the shuffle moved by
  // as many bytes. Each window stores four lanes, the numbers it found and
  // zeros after them, straight to out while they fit in its room, and the
  // last ones through a copy. Samples above maxval are looked for once, in
  // the largest of all the lanes: in a valid image there are none.
  template <bool kGrey>
  [[gnu::always_inline]] static std::size_t gather_short(const std::uint8_t* text,
                                                         std::uint64_t digits, std::size_t take,
                                                         pixval maxval, std::uint32_t* out) {
    constexpr std::size_t kLastLoad = 72 - 16;
    constexpr std::size_t kSpread = kGrey ? 3 : 1;
    constexpr std::size_t kRoom = 32 - 4;
    v128_t tops = wasm_i32x4_splat(0);
    std::size_t found = 0;
    std::size_t at = 0;
    const auto window = [&]<bool kNearEnd>(std::uint32_t* to) {
      const std::size_t key = digits >> at & (kWindowKeys - 1);
      v128_t picks = wasm_v128_load(kShortWindows.picks[key]);
      const std::size_t from = kNearEnd ? std::min(at, kLastLoad) : at;
      if constexpr (kNearEnd)
        picks = wasm_i8x16_add(picks, wasm_i8x16_splat(static_cast<std::int8_t>(at - from)));
      const v128_t bytes = wasm_i8x16_sub(wasm_v128_load(text + from), wasm_i8x16_splat('0'));
      const v128_t four = scaled_pairs(digit_pairs(wasm_i8x16_swizzle(bytes, picks)), 100);
      tops = wasm_i32x4_max(tops, four);
      if constexpr (kGrey)
        spread(four, to);
      else
        wasm_v128_store(to, four);
      const std::uint8_t move = kShortWindows.moves[key];
      at += move >> 3;
      return std::size_t{move & 7u};
    };
    while (found < take && found <= kRoom && at <= kLastLoad)
      found += window.template operator()<false>(out + kSpread * found);
    while (found < take && found <= kRoom && at < 64)
      found += window.template operator()<true>(out + kSpread * found);
    while (found < take && at < 64) {
      alignas(16) std::uint32_t spare[4 * kSpread];
      const std::size_t numbers = window.template operator()<true>(spare);
      for (std::size_t i = 0; i < 4 * kSpread; ++i)
        if (i < kSpread * (take - found)) out[kSpread * found + i] = spare[i];
      found += numbers;
    }
    found = std::min(found, take);
    const v128_t above = wasm_i32x4_gt(tops, wasm_i32x4_splat(static_cast<std::int32_t>(maxval)));
    if (wasm_v128_any_true(above))
      for (std::size_t i = 0; i < found; ++i)
        if (out[kSpread * i] > maxval) return i;
    return found;
  }
};

// The blocks take the short numbers by windows, not by the generic groups.
static_assert(GathersShortNumbers<Simd128Parts, false> && GathersShortNumbers<Simd128Parts, true>);
template struct NarrowKernel<Simd128Parts>;

}  // namespace lumrex

#endif  // LUMREX_WASM_SIMD128
