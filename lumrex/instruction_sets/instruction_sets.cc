// The choice among the instruction sets.

#include "lumrex/instruction_sets.h"

#include <algorithm>

// glibc reads the processor as it starts and keeps what it found, for the
// system's OS support of each register set too: asking it costs nothing,
// where the compiler's own reading asks the processor anew, each CPUID a
// trap to the hypervisor on a virtual machine, on every start.
#if LUMREX_X86_64_LEVELS && __has_include(<sys/platform/x86.h>)
// The header is C's, whose _Bool GCC takes in C++ too and clang does not.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define LUMREX_HAS(glibc_name, compiler_name) CPU_FEATURE_ACTIVE(glibc_name)
#elif LUMREX_X86_64_LEVELS
#define LUMREX_HAS(glibc_name, compiler_name) __builtin_cpu_supports(compiler_name)
#endif

namespace lumrex {

Level processor_level_found() {
#if LUMREX_X86_64_LEVELS
  const bool v3 = LUMREX_HAS(AVX2, "avx2") && LUMREX_HAS(BMI1, "bmi") && LUMREX_HAS(BMI2, "bmi2") &&
                  LUMREX_HAS(FMA, "fma") && LUMREX_HAS(POPCNT, "popcnt");
  if (!v3) return Level::kBaseline;
  const bool vbmi2 = LUMREX_HAS(AVX512BW, "avx512bw") && LUMREX_HAS(AVX512VL, "avx512vl") &&
                     LUMREX_HAS(AVX512_VBMI, "avx512vbmi") &&
                     LUMREX_HAS(AVX512_VBMI2, "avx512vbmi2");
  return vbmi2 ? Level::kAvx512Vbmi2 : Level::kX86_64_V3;
#else
  return Level::kBaseline;
#endif
}

void set_processor_level(Level wanted) { level_in_use = std::min(wanted, processor_level_found()); }

}  // namespace lumrex
