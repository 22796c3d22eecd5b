// dim_row at each level of the processor, against the formula
// (dim_row_checks.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dim_row_checks.h"
#include "levels.h"

namespace {

TEST(DimRow, EachLevelAgreesWithTheFormula) {
  for (const lumrex::Level level : lumrex_testing::processor_levels()) {
    const lumrex_testing::AtLevel at(level);
    EXPECT_THAT(dusk_testing::dim_row_faults(), testing::IsEmpty())
        << lumrex_testing::level_name(level);
  }
}

}  // namespace
