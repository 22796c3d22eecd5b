// The raw forms' conversions and the largest sample at each level of the
// processor, against plain references (row_loop_checks.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "levels.h"
#include "row_loop_checks.h"

namespace {

TEST(RowLoops, EachLevelAgreesWithThePlainReferences) {
  for (const lumrex::Level level : lumrex_testing::processor_levels()) {
    const lumrex_testing::AtLevel at(level);
    EXPECT_THAT(lumrex_testing::row_loop_faults(), testing::IsEmpty())
        << lumrex_testing::level_name(level);
  }
}

// The level found is the newest that the compiler's own reading of the
// processor allows, which asks the processor itself.
TEST(RowLoops, LevelFoundIsTheOneTheProcessorReports) {
  using lumrex::Level;
  Level expected = Level::kBaseline;
#if LUMREX_X86_64_LEVELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") &&
      __builtin_cpu_supports("popcnt"))
    expected = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                       __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2")
                   ? Level::kAvx512Vbmi2
                   : Level::kX86_64_V3;
#endif
  EXPECT_EQ(lumrex::processor_level_found(), expected);
}

}  // namespace
