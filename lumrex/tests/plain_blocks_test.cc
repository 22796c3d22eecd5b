// The plain reader's blocks and their parts, in every kernel that the build
// has and the processor runs, against the C library's character classes
// and number reading (plain_block_checks.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plain_block_checks.h"

namespace {

using testing::IsEmpty;

TEST(ClassifyText, EveryByteValueAtEveryPosition) {
  EXPECT_THAT(lumrex_testing::classify_text_faults(), IsEmpty());
}

TEST(DigitGroupValues, OneToEightDigitsAndTheSamplesAboveMaxval) {
  EXPECT_THAT(lumrex_testing::digit_group_value_faults(), IsEmpty());
}

TEST(ShortGroupValues, OneToFourDigitsAndTheSamplesAboveMaxval) {
  EXPECT_THAT(lumrex_testing::short_group_value_faults(), IsEmpty());
}

TEST(SpreadGrey, EachValueThreeTimesAndNothingBeyond) {
  EXPECT_THAT(lumrex_testing::spread_grey_faults(), IsEmpty());
}

TEST(PlainBlock, EachKernelTakesWhatAReadingByCharactersTakes) {
  EXPECT_THAT(lumrex_testing::random_block_faults(), IsEmpty());
}

TEST(PlainBlock, EveryByteValueAtEveryPositionInEachKernel) {
  EXPECT_THAT(lumrex_testing::byte_value_block_faults(), IsEmpty());
}

TEST(PlainBlock, EveryPatternOfDigitsAndBlanksInEachKernel) {
  EXPECT_THAT(lumrex_testing::digit_pattern_block_faults(), IsEmpty());
}

}  // namespace
