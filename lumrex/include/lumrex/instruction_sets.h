// The instruction sets that loops over whole rows are built for, and the
// choice among them. A row loop is written once, as the static function
// apply<kVectorBytes>(...) of a struct; on_processor builds it for each level
// that the build offers and calls the newest that the processor has. A
// loop either leaves the vectors to the compiler, which GCC and clang both
// make of a plain loop over contiguous data, or takes vectors of
// kVectorBytes through lumrex's vectors.h where the compilers' own would
// be slow (0: none, and the loop's plain form alone). The library's row
// loops and a program's own (dusk's dim_row) take this one choice. x86-64
// builds by GCC or clang offer the baseline and x86-64-v3, chosen from what
// the processor has when the program starts; every other build offers its
// baseline alone, with 16-byte vectors where the compiler may take them for
// granted on a little-endian processor, and none elsewhere.
// docs/platforms.md ("Fast paths") lists what each processor gets.
//
// A row loop copies bytes with __builtin_memcpy, never memcpy: with
// _FORTIFY_SOURCE (the release's hardening), glibc's memcpy is a checked
// call that clang resolves only after it has vectorised loops, and clang
// vectorises no loop that makes a call.

#ifndef LUMREX_INSTRUCTION_SETS_H_
#define LUMREX_INSTRUCTION_SETS_H_

#if defined(__x86_64__) && defined(__GNUC__)
#define LUMREX_X86_64_LEVELS 1
#else
#define LUMREX_X86_64_LEVELS 0
#endif
// Whether every processor of the build has SSE2, as every x86-64 one does.
#if defined(__SSE2__)
#define LUMREX_SSE2_BASELINE 1
#else
#define LUMREX_SSE2_BASELINE 0
#endif

// Whether the build may take WebAssembly's 128-bit vectors for granted.
#if defined(__wasm_simd128__)
#define LUMREX_WASM_SIMD128 1
#else
#define LUMREX_WASM_SIMD128 0
#endif

// x86-64-v3 as far as both compilers can test a processor for it; the rest
// of the level (LZCNT, MOVBE, F16C) comes with these on every processor.
#define LUMREX_X86_64_V3_FEATURES "avx2,bmi,bmi2,fma,popcnt"

#include <bit>
#include <cstddef>
#include <optional>

namespace lumrex {

// The width of the vectors that a loop may take at each level, in bytes.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__wasm_simd128__) || defined(__VSX__)
constexpr std::size_t kBaselineVectorBytes = std::endian::native == std::endian::little ? 16 : 0;
#else
constexpr std::size_t kBaselineVectorBytes = 0;
#endif
constexpr std::size_t kX86_64_V3VectorBytes = 32;

// In order: a processor with one level has those before it.
enum class Level {
  kBaseline,
  kX86_64_V3,
  kAvx512Vbmi2,  // x86-64-v3 with AVX-512 BW, VL, VBMI and VBMI2
};

// The newest level that both the build and the processor have, as the
// processor was read once when the program started.
Level processor_level_found();

// The level that on_processor builds loops for: empty until the first call
// of processor_level(), which row loops make on every row, and changed only
// by set_processor_level. Its first value is fixed when the program is
// compiled, not set by start-up code, so that the start-up code of any
// file may ask.
inline std::optional<Level> level_in_use;

// The level in use: the one found, unless set_processor_level said another.
inline Level processor_level() {
  if (!level_in_use) level_in_use = processor_level_found();
  return *level_in_use;
}

// Makes processor_level() say `level`, or the processor's own where that is
// older, from now on: for tests that hold each build of a loop to the same
// results.
void set_processor_level(Level level);

// Calls Loop::apply(args...) built for the baseline, or for x86-64-v3, which
// the processor must have. Each is a function of its own, never inlined
// into its caller: a WebAssembly engine optimises a function once it has
// been called a while, and a loop inlined into a caller that runs the
// whole image would stay in the engine's first, unoptimised code.
template <typename Loop, typename... Args>
[[gnu::noinline]] auto on_baseline(Args... args) {
  return Loop::template apply<kBaselineVectorBytes>(args...);
}
#if LUMREX_X86_64_LEVELS
template <typename Loop, typename... Args>
[[gnu::noinline, gnu::target(LUMREX_X86_64_V3_FEATURES)]] auto on_x86_64_v3(Args... args) {
  return Loop::template apply<kX86_64_V3VectorBytes>(args...);
}
#endif

// Calls Loop::apply(args...) built for the newest level of the processor.
// apply is inline, so that each build of it is compiled for its level.
template <typename Loop, typename... Args>
auto on_processor(Args... args) {
#if LUMREX_X86_64_LEVELS
  if (processor_level() >= Level::kX86_64_V3) return on_x86_64_v3<Loop>(args...);
#endif
  return on_baseline<Loop>(args...);
}

}  // namespace lumrex

#endif  // LUMREX_INSTRUCTION_SETS_H_
