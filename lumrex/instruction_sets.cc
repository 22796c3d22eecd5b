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

// Made on first use, so that other files' start-up (plain_blocks.cc) may
// ask before this file's has run.
Level found_level() {
  static const Level found = find_processor_level();
  return found;
}
Level& level_in_use() {
  static Level level = found_level();
  return level;
}

}  // namespace

Level processor_level() { return level_in_use(); }

void set_processor_level(Level wanted) { level_in_use() = std::min(wanted, found_level()); }

}  // namespace lumrex
