// The raw forms' conversions.

// The loops pass vectors only to and from the operations of vectors.h,
// which are inlined into them: the change in how 32-byte vectors are passed
// to and returned from calls outside AVX functions, which both compilers
// warn of at each operation that returns one, never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "raw/raw_samples.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

#include "instruction_sets/vectors.h"
#include "lumrex/instruction_sets.h"

namespace lumrex {

namespace {

// The raw forms' loops, each written once and built for each level by
// on_processor. Each takes vectors of kVectorBytes where it has them (see
// in_steps), and its plain loop for a row shorter than one vector, or for
// everything where it has none:
// clang vectorises the plain loops of the conversions, but widens and
// narrows a lane at a time for WebAssembly and in shuffles of half its
// vector width for x86-64. Bytes are copied with __builtin_memcpy, as
// instruction_sets.h says why.

// Takes step(at) over a row of `count` samples, `width` at a time, and
// returns how many it covered: all of them when the row holds at least one
// step, its last step then taken again where the one before ended short,
// over samples already done. Converting a sample twice gives the same
// result, and a row's ragged end costs one vector, not a sample at a time.
// The rows converted never overlap the rows they are converted into.
template <typename Step>
inline std::size_t in_steps(std::size_t count, std::size_t width, const Step& step) {
  if (count < width) return 0;
  std::size_t at = 0;
  for (; at + width < count; at += width) step(at);
  step(count - width);
  return count;
}

inline std::uint16_t swap_to_big_endian(std::uint16_t word) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::uint16_t>(word << 8 | word >> 8);
  return word;
}

struct UnpackBytes {
  template <std::size_t kVectorBytes>
  static void apply(std::span<const std::uint8_t> in, std::span<pixval> out) {
    std::size_t i = 0;
    if constexpr (kVectorBytes > 0) {
      using V = Vectors<kVectorBytes>;
      const auto step = [&](std::size_t at) {
        const auto bytes = V::template load<typename V::Bytes>(&in[at]);
        const auto low = V::widen_low(bytes);
        const auto high = V::widen_high(bytes);
        V::store(&out[at], V::widen_low(low));
        V::store(&out[at + V::kSamples], V::widen_high(low));
        V::store(&out[at + 2 * V::kSamples], V::widen_low(high));
        V::store(&out[at + 3 * V::kSamples], V::widen_high(high));
      };
      i = in_steps(out.size(), kVectorBytes, step);
    }
    for (; i < out.size(); ++i) out[i] = in[i];
  }
};

struct UnpackWords {
  template <std::size_t kVectorBytes>
  static void apply(std::span<const std::uint8_t> in, std::span<pixval> out) {
    std::size_t i = 0;
    if constexpr (kVectorBytes > 0) {
      using V = Vectors<kVectorBytes>;
      const auto step = [&](std::size_t at) {
        const auto words = V::swap_bytes(V::template load<typename V::Words>(&in[2 * at]));
        V::store(&out[at], V::widen_low(words));
        V::store(&out[at + V::kSamples], V::widen_high(words));
      };
      i = in_steps(out.size(), V::kWords, step);
    }
    for (; i < out.size(); ++i) {
      std::uint16_t word;
      __builtin_memcpy(&word, &in[2 * i], sizeof word);
      out[i] = swap_to_big_endian(word);
    }
  }
};

// The packs check against maxval by keeping the largest sample rather than
// a flag for one above: a maximum is one vector instruction on every
// instruction set but SSE2, a comparison of unsigned numbers is several on
// most.
struct PackBytes {
  template <std::size_t kVectorBytes>
  static bool apply(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
    std::size_t i = 0;
    pixval top = 0;
    if constexpr (kVectorBytes > 0) {
      using V = Vectors<kVectorBytes>;
      typename V::Samples tops{};
      const auto step = [&](std::size_t at) {
        const auto a = V::template load<typename V::Samples>(&in[at]);
        const auto b = V::template load<typename V::Samples>(&in[at + V::kSamples]);
        const auto c = V::template load<typename V::Samples>(&in[at + 2 * V::kSamples]);
        const auto d = V::template load<typename V::Samples>(&in[at + 3 * V::kSamples]);
        // One maximum a turn carried to the next, not four in a chain.
        tops = V::max(tops, V::max(V::max(a, b), V::max(c, d)));
        V::store(&out[at], V::narrow(V::narrow(a, b), V::narrow(c, d)));
      };
      i = in_steps(in.size(), kVectorBytes, step);
      top = V::largest_lane(tops);
    }
    for (; i < in.size(); ++i) {
      top = std::max(top, in[i]);
      out[i] = static_cast<std::uint8_t>(in[i]);
    }
    return top <= maxval;
  }
};

struct PackWords {
  template <std::size_t kVectorBytes>
  static bool apply(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
    std::size_t i = 0;
    pixval top = 0;
    if constexpr (kVectorBytes > 0) {
      using V = Vectors<kVectorBytes>;
      typename V::Samples tops{};
      const auto step = [&](std::size_t at) {
        const auto low = V::template load<typename V::Samples>(&in[at]);
        const auto high = V::template load<typename V::Samples>(&in[at + V::kSamples]);
        tops = V::max(tops, V::max(low, high));
        V::store(&out[2 * at], V::swap_bytes(V::narrow(low, high)));
      };
      i = in_steps(in.size(), V::kWords, step);
      top = V::largest_lane(tops);
    }
    for (; i < in.size(); ++i) {
      top = std::max(top, in[i]);
      const std::uint16_t word = swap_to_big_endian(static_cast<std::uint16_t>(in[i]));
      __builtin_memcpy(&out[2 * i], &word, sizeof word);
    }
    return top <= maxval;
  }
};

// PAM's pixels without their alpha: kChannels raw samples of kSampleBytes
// each a pixel, the last of them its alpha, which is left out. A step
// widens four vectors of raw samples as they lie and gathers the samples
// kept, each vector of them from the two raw vectors that hold it.
template <std::size_t kChannels, std::size_t kSampleBytes>
struct UnpackWithoutAlpha {
  // The raw sample that out[j] is: the red, green and blue of each pixel,
  // or its grey three times.
  static constexpr std::size_t source(std::size_t j) {
    return kChannels == 4 ? j + j / 3 : 2 * (j / 3);
  }

  static pixval raw_sample(std::span<const std::uint8_t> in, std::size_t k) {
    if constexpr (kSampleBytes == 1) return in[k];
    return static_cast<pixval>(in[2 * k] << 8 | in[2 * k + 1]);
  }

  template <typename V, std::size_t kVector, std::size_t... kLane>
  [[gnu::always_inline]] static void store_kept(const typename V::Samples (&raw)[4], pixval* out,
                                                std::index_sequence<kLane...>) {
    constexpr std::size_t kLanes = sizeof...(kLane);
    constexpr std::size_t kFirst = std::min<std::size_t>(source(kVector * kLanes) / kLanes, 2);
    static_assert(((source(kVector * kLanes + kLane) - kFirst * kLanes < 2 * kLanes) && ...));
    V::store(out + kVector * kLanes,
             __builtin_shufflevector(raw[kFirst], raw[kFirst + 1],
                                     (source(kVector * kLanes + kLane) - kFirst * kLanes)...));
  }

  template <std::size_t kVectorBytes>
  static void apply(std::span<const std::uint8_t> in, std::span<pixval> out) {
    std::size_t i = 0;
    if constexpr (kVectorBytes > 0) {
      using V = Vectors<kVectorBytes>;
      // The vectors of samples kept from four of raw samples.
      constexpr std::size_t kKept = 12 / kChannels;
      const auto step = [&](std::size_t at) {
        const std::uint8_t* from = &in[at / 3 * kChannels * kSampleBytes];
        typename V::Samples raw[4];
        if constexpr (kSampleBytes == 1) {
          const auto bytes = V::template load<typename V::Bytes>(from);
          const auto low = V::widen_low(bytes);
          const auto high = V::widen_high(bytes);
          raw[0] = V::widen_low(low);
          raw[1] = V::widen_high(low);
          raw[2] = V::widen_low(high);
          raw[3] = V::widen_high(high);
        } else {
          const auto first = V::swap_bytes(V::template load<typename V::Words>(from));
          const auto second =
              V::swap_bytes(V::template load<typename V::Words>(from + kVectorBytes));
          raw[0] = V::widen_low(first);
          raw[1] = V::widen_high(first);
          raw[2] = V::widen_low(second);
          raw[3] = V::widen_high(second);
        }
        [&]<std::size_t... kVector>(std::index_sequence<kVector...>) {
          (store_kept<V, kVector>(raw, &out[at], std::make_index_sequence<V::kSamples>()), ...);
        }
        (std::make_index_sequence<kKept>());
      };
      i = in_steps(out.size(), kKept * V::kSamples, step);
    }
    for (; i < out.size(); ++i) out[i] = raw_sample(in, source(i));
  }
};

// A plain loop, as for a row's largest sample (forms/largest.cc); one byte a
// sample is compared as bytes.
struct LargestRaw {
  template <std::size_t>
  static pixval apply(std::span<const std::uint8_t> bytes, std::size_t sample_bytes) {
    if (sample_bytes == 1) {
      std::uint8_t top = 0;
      for (const std::uint8_t b : bytes) top = std::max(top, b);
      return top;
    }
    pixval top = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      top = std::max(top, static_cast<pixval>(bytes[i] << 8 | bytes[i + 1]));
    return top;
  }
};

}  // namespace

void unpack_rgba_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  on_processor<UnpackWithoutAlpha<4, 1>>(in, out);
}

void unpack_rgba_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  on_processor<UnpackWithoutAlpha<4, 2>>(in, out);
}

void unpack_grey_alpha_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  on_processor<UnpackWithoutAlpha<2, 1>>(in, out);
}

void unpack_grey_alpha_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  on_processor<UnpackWithoutAlpha<2, 2>>(in, out);
}

pixval largest_raw(std::span<const std::uint8_t> bytes, std::size_t sample_bytes) {
  return on_processor<LargestRaw>(bytes, sample_bytes);
}

void unpack_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  on_processor<UnpackBytes>(in, out);
}

void unpack_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  on_processor<UnpackWords>(in, out);
}

bool pack_bytes(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  return on_processor<PackBytes>(in, out, maxval);
}

bool pack_words(std::span<const pixval> in, std::span<std::uint8_t> out, pixval maxval) {
  return on_processor<PackWords>(in, out, maxval);
}

void unpack_grey_bytes(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size() / 3; ++i)
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
}

void unpack_grey_words(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size() / 3; ++i)
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] =
        static_cast<pixval>(in[2 * i] << 8 | in[2 * i + 1]);
}

void unpack_bits(std::span<const std::uint8_t> in, std::span<pixval> out) {
  for (std::size_t i = 0; i < out.size() / 3; ++i) {
    const pixval white = ((in[i / 8] >> (7 - i % 8)) & 1) ^ 1;
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = white;
  }
}

}  // namespace lumrex
