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

}  // namespace
