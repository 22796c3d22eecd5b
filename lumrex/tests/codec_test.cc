// The plain reader's steps that have a vector form and a portable one: both
// against the C library's character classes and number reading.

#include "codec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

using lumrex::TextClasses;

TEST(ClassifyText, EveryByteValueAtEveryPosition) {
  // Over the 256 offsets, each of the 64 positions takes every byte value.
  for (int offset = 0; offset < 256; ++offset) {
    std::uint8_t bytes[64];
    TextClasses expected{0, 0};
    for (int i = 0; i < 64; ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * 67 + offset);
      expected.digits |= std::uint64_t{std::isdigit(bytes[i]) != 0} << i;
      expected.spaces |= std::uint64_t{std::isspace(bytes[i]) != 0} << i;
    }
    for (const TextClasses found :
         {lumrex::classify_text(bytes), lumrex::classify_text_by_words(bytes)}) {
      EXPECT_EQ(found.digits, expected.digits) << "offset " << offset;
      EXPECT_EQ(found.spaces, expected.spaces) << "offset " << offset;
    }
  }
}

// A number's text in the form the runs hand over: digit values from the top
// byte down, zeros below.
std::uint64_t group_of(const std::string& text) {
  std::uint64_t group = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    group |= std::uint64_t(text[i] - '0') << 8 * (8 - text.size() + i);
  return group;
}

// Random numbers of one to max_digits digits, four at a time, as groups of
// type Group (the top bytes of group_of), summed by both forms of a step;
// each must give strtoul's values and flag those above maxval.
template <typename Group>
void check_group_values(
    unsigned seed, int max_digits, pixval largest_maxval,
    std::initializer_list<unsigned (*)(const Group*, std::uint32_t*, pixval)> forms) {
  std::mt19937 rng(seed);
  for (int round = 0; round < 2000; ++round) {
    Group groups[4];
    std::uint32_t expected[4];
    for (int k = 0; k < 4; ++k) {
      const int digits = 1 + static_cast<int>(rng() % max_digits);
      std::string text;
      for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + rng() % 10);
      groups[k] = static_cast<Group>(group_of(text) >> (64 - 8 * sizeof(Group)));
      expected[k] = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    }
    const pixval maxval = static_cast<pixval>(1 + rng() % largest_maxval);
    unsigned expected_above = 0;
    for (int k = 0; k < 4; ++k) expected_above |= unsigned{expected[k] > maxval} << k;
    for (const auto values_of : forms) {
      std::uint32_t values[4];
      EXPECT_EQ(values_of(groups, values, maxval), expected_above);
      EXPECT_EQ(std::vector<std::uint32_t>(values, values + 4),
                std::vector<std::uint32_t>(expected, expected + 4));
    }
  }
}

TEST(DigitGroupValues, OneToEightDigitsAndTheSamplesAboveMaxval) {
  check_group_values<std::uint64_t>(
      15, 8, 65535, {lumrex::four_digit_group_values, lumrex::four_digit_group_values_by_words});
}

TEST(ShortGroupValues, OneToFourDigitsAndTheSamplesAboveMaxval) {
  check_group_values<std::uint32_t>(
      16, 4, 10000, {lumrex::four_short_group_values, lumrex::four_short_group_values_by_words});
}

TEST(SpreadGrey, EachValueThreeTimesAndNothingBeyond) {
  for (std::size_t count = 0; count <= 9; ++count) {
    std::vector<std::uint32_t> values(count);
    std::vector<pixval> expected(3 * count + 4, 12345);
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = static_cast<std::uint32_t>(1000 + i);
      expected[3 * i] = expected[3 * i + 1] = expected[3 * i + 2] = values[i];
    }
    std::vector<pixval> out(3 * count + 4, 12345);
    lumrex::spread_grey(values, out.data());
    EXPECT_EQ(out, expected) << count << " values";
  }
}

}  // namespace
