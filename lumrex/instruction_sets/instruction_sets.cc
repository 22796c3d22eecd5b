// The choice among the instruction sets, made once, on the first call.

#include "lumrex/instruction_sets.h"

#include <algorithm>

namespace lumrex {

namespace {

Level find_processor_level() {
#if LUMREX_X86_64_LEVELS
  __builtin_cpu_init();
  const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                  __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") &&
                  __builtin_cpu_supports("popcnt");
  if (!v3) return Level::kBaseline;
  const bool vbmi2 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                     __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
  return vbmi2 ? Level::kAvx512Vbmi2 : Level::kX86_64_V3;
#else
  return Level::kBaseline;
#endif
}

}  // namespace

Level processor_level_found() {
  static const Level found = find_processor_level();
  return found;
}

void set_processor_level(Level wanted) { level_in_use = std::min(wanted, processor_level_found()); }

}  // namespace lumrex
