// Vectors of a given width in bytes, through the vector extensions that GCC
// and clang share, and the few operations on them that the raw forms'
// conversions take: each builds for every instruction set with vectors of
// that width. Every operation is inlined into the loop that calls it, and
// takes its vectors by reference, so that no vector is passed to a call and
// no calling convention for them applies. Lanes are numbered as in memory, the
// first in the lowest bytes, which the widening and narrowing below take
// for the low half of a wider lane: they hold on little-endian machines
// only, the only ones that instruction_sets.h gives vectors to. Loads and
// stores are __builtin_memcpy, as instruction_sets.h says why.

#ifndef LUMREX_INSTRUCTION_SETS_VECTORS_H_
#define LUMREX_INSTRUCTION_SETS_VECTORS_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "lumrex/instruction_sets.h"
#if LUMREX_WASM_SIMD128
#include <wasm_simd128.h>
#endif

namespace lumrex {

// The vector types of each width that the builds use. GCC 12 drops the
// vector_size attribute of a typedef whose size depends on a template's
// parameter, so each width is spelt out.
template <std::size_t kBytes>
struct VectorTypes;
template <>
struct VectorTypes<16> {
  typedef std::uint8_t Bytes __attribute__((vector_size(16)));
  typedef std::uint16_t Words __attribute__((vector_size(16)));
  typedef std::uint32_t Samples __attribute__((vector_size(16)));
};
template <>
struct VectorTypes<32> {
  typedef std::uint8_t Bytes __attribute__((vector_size(32)));
  typedef std::uint16_t Words __attribute__((vector_size(32)));
  typedef std::uint32_t Samples __attribute__((vector_size(32)));
};

template <std::size_t kBytes>
struct Vectors {
  using Bytes = typename VectorTypes<kBytes>::Bytes;
  using Words = typename VectorTypes<kBytes>::Words;
  using Samples = typename VectorTypes<kBytes>::Samples;
  static constexpr std::size_t kWords = kBytes / 2;
  static constexpr std::size_t kSamples = kBytes / 4;

  template <typename Vector>
  [[gnu::always_inline]] static Vector load(const void* from) {
    Vector vector;
    __builtin_memcpy(&vector, from, sizeof vector);
    return vector;
  }
  template <typename Vector>
  [[gnu::always_inline]] static void store(void* to, const Vector& vector) {
    __builtin_memcpy(to, &vector, sizeof vector);
  }

  // The lanes of the low or the high half of narrow, each widened to twice
  // its size by a zero lane above it.
  [[gnu::always_inline]] static Words widen_low(const Bytes& narrow) {
    return reinterpret_cast<Words>(zip<false>(narrow));
  }
  [[gnu::always_inline]] static Words widen_high(const Bytes& narrow) {
    return reinterpret_cast<Words>(zip<true>(narrow));
  }
  [[gnu::always_inline]] static Samples widen_low(const Words& narrow) {
    return reinterpret_cast<Samples>(zip<false>(narrow));
  }
  [[gnu::always_inline]] static Samples widen_high(const Words& narrow) {
    return reinterpret_cast<Samples>(zip<true>(narrow));
  }

  // The lanes of low and then of high, each cut to half its size: exact
  // for every lane that fits in half its size, anything for the others.
  // WebAssembly has instructions for it, which saturate; clang makes the
  // byte shuffles of the other form into shuffles that take Node.js's
  // engine several instructions each.
  [[gnu::always_inline]] static Words narrow(const Samples& low, const Samples& high) {
#if LUMREX_WASM_SIMD128
    return reinterpret_cast<Words>(
        wasm_u16x8_narrow_i32x4(reinterpret_cast<v128_t>(low), reinterpret_cast<v128_t>(high)));
#else
    return evens(reinterpret_cast<Words>(low), reinterpret_cast<Words>(high));
#endif
  }
  [[gnu::always_inline]] static Bytes narrow(const Words& low, const Words& high) {
#if LUMREX_WASM_SIMD128
    return reinterpret_cast<Bytes>(
        wasm_u8x16_narrow_i16x8(reinterpret_cast<v128_t>(low), reinterpret_cast<v128_t>(high)));
#else
    return evens(reinterpret_cast<Bytes>(low), reinterpret_cast<Bytes>(high));
#endif
  }

  // The two bytes of each word swapped: big-endian words to little-endian
  // ones and back.
  [[gnu::always_inline]] static Words swap_bytes(const Words& words) {
    return words << 8 | words >> 8;
  }

  [[gnu::always_inline]] static Samples max(const Samples& a, const Samples& b) {
    return a > b ? a : b;
  }
  [[gnu::always_inline]] static std::uint32_t largest_lane(const Samples& samples) {
    std::uint32_t top = 0;
    for (std::size_t i = 0; i < kSamples; ++i) top = top > samples[i] ? top : samples[i];
    return top;
  }

 private:
  // A half of v's lanes interleaved with those of a zero vector.
  template <bool kHigh, typename Vector>
  [[gnu::always_inline]] static Vector zip(const Vector& v) {
    return zip<kHigh>(v, std::make_index_sequence<sizeof v / sizeof v[0]>());
  }
  template <bool kHigh, typename Vector, std::size_t... kLane>
  [[gnu::always_inline]] static Vector zip(const Vector& v, std::index_sequence<kLane...>) {
    constexpr std::size_t kLanes = sizeof...(kLane);
    constexpr std::size_t kFrom = kHigh ? kLanes / 2 : 0;
    return __builtin_shufflevector(v, Vector{}, (kLane % 2 ? kLanes : 0) + kFrom + kLane / 2 ...);
  }

  // The even lanes of low and then of high.
  template <typename Vector>
  [[gnu::always_inline]] static Vector evens(const Vector& low, const Vector& high) {
    return evens(low, high, std::make_index_sequence<sizeof low / sizeof low[0]>());
  }
  template <typename Vector, std::size_t... kLane>
  [[gnu::always_inline]] static Vector evens(const Vector& low, const Vector& high,
                                             std::index_sequence<kLane...>) {
    return __builtin_shufflevector(low, high, (2 * kLane)...);
  }
};

}  // namespace lumrex

#endif  // LUMREX_INSTRUCTION_SETS_VECTORS_H_
