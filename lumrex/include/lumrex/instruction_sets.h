// The instruction sets that loops over whole rows are built for, and the
// choice among them. A row loop is written once, as an inline function, and
// on_processor builds it for each level that the build offers and calls the
// newest that the processor has. The library's row loops and a program's
// own (dusk's dim_row) take this one choice.
//
// What each build offers:
//   x86-64, built by GCC or clang with any C library: the baseline (SSE2)
//     and x86-64-v3 (AVX2, BMI2, FMA), chosen from what the processor has
//     when the program starts; the plain reader takes a form of its own
//     for AVX-512 VBMI2 (plain_avx512_vbmi2.cc) on processors with it.
//   every other build: its target's baseline alone, with whatever vector
//     instructions the compiler may take for granted there: NEON on
//     aarch64, SIMD128 on WebAssembly (the project builds it with
//     -msimd128), VSX on POWER8, none on i686, armhf, riscv64 and s390x.

#ifndef LUMREX_INSTRUCTION_SETS_H_
#define LUMREX_INSTRUCTION_SETS_H_

#if defined(__x86_64__) && defined(__GNUC__)
#define LUMREX_X86_64_LEVELS 1
#else
#define LUMREX_X86_64_LEVELS 0
#endif

// x86-64-v3 as far as both compilers can test a processor for it; the rest
// of the level (LZCNT, MOVBE, F16C) comes with these on every processor.
#define LUMREX_X86_64_V3_FEATURES "avx2,bmi,bmi2,fma,popcnt"

namespace lumrex {

// In order: a processor with one level has those before it.
enum class Level {
  kBaseline,
  kX86_64_V3,
  kAvx512Vbmi2,  // x86-64-v3 with AVX-512 BW, VL, VBMI and VBMI2
};

// The newest level that both the build and the processor have, found once,
// as the program starts.
Level processor_level();

// Makes processor_level() say `level`, or the processor's own where that is
// older, from now on: for tests that hold each build of a loop to the same
// results.
void set_processor_level(Level level);

// Calls loop(args...) built for the baseline, or for x86-64-v3, which the
// processor must have. Each is a function of its own, never inlined into
// its caller: a WebAssembly engine optimises a function once it has been
// called a while, and a loop inlined into a caller that runs the whole
// image would stay in the engine's first, unoptimised code.
template <auto loop, typename... Args>
[[gnu::noinline]] auto on_baseline(Args... args) {
  return loop(args...);
}
#if LUMREX_X86_64_LEVELS
template <auto loop, typename... Args>
[[gnu::noinline, gnu::target(LUMREX_X86_64_V3_FEATURES)]] auto on_x86_64_v3(Args... args) {
  return loop(args...);
}
#endif

// Calls loop(args...) built for the newest level of the processor. loop
// is an inline function, so that each build of it is compiled for its
// level.
template <auto loop, typename... Args>
auto on_processor(Args... args) {
#if LUMREX_X86_64_LEVELS
  if (processor_level() >= Level::kX86_64_V3) return on_x86_64_v3<loop>(args...);
#endif
  return on_baseline<loop>(args...);
}

}  // namespace lumrex

#endif  // LUMREX_INSTRUCTION_SETS_H_
