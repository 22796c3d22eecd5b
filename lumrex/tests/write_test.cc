/*
 * Writes small images to temporary files and compares the bytes with literals, with rules of the
 * plain form, or with a simpler reference writer. Most checks go through write_image, which calls
 * the header writer and then the row writer, as a program would. Refusals and failed writes end
 * the process, so they run in the child of an EXPECT_EXIT.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "lumrex/lumrex.h"
#include "plain_reference.h"
#include "stream_helpers.h"

namespace {

using namespace std::string_literals;
using lumrex_testing::contents_of;
using lumrex_testing::plain_rows_one_number_at_a_time;

// Writes the same row `rows` times, so with 0 rows only the header comes out, and a negative count
// is refused by the header call before the loop.
std::string write_image(const std::vector<pixel>& row, int rows, pixval maxval, int forceplain) {
  std::FILE* stream = std::tmpfile();
  const int cols = static_cast<int>(row.size());
  ppm_writeppminit(stream, cols, rows, maxval, forceplain);
  for (int r = 0; r < rows; ++r) ppm_writeppmrow(stream, row.data(), cols, maxval, forceplain);
  std::string bytes = contents_of(stream);
  std::fclose(stream);
  return bytes;
}

class Writing : public testing::Test {
 protected:
  // The plain option set through ppm_init lasts for the whole process; without this reset, a test
  // that passes forceplain 0 could get plain output after one that set it.
  void SetUp() override { lumrex_testing::start_bare(); }
};

TEST_F(Writing, RawEightBitSamplesAreOneByteEach) {
  EXPECT_EQ(write_image({{1, 2, 3}, {253, 254, 255}}, 2, 255, 0),
            "P6\n2 2\n255\n\x01\x02\x03\xfd\xfe\xff\x01\x02\x03\xfd\xfe\xff");
  // The s suffix keeps the zero byte: as a plain C string the expected value would end just before
  // it.
  EXPECT_EQ(write_image({{0, 7, 3}}, 1, 7, 0), "P6\n1 1\n7\n\x00\x07\x03"s);
}

TEST_F(Writing, RawSixteenBitSamplesAreBigEndian) {
  EXPECT_EQ(write_image({{258, 65535, 0}}, 1, 65535, 0),
            "P6\n1 1\n65535\n\x01\x02\xff\xff\x00\x00"s);
  // 256 is the smallest maxval that needs two bytes a sample, so even 255 is written as 00 ff.
  EXPECT_EQ(write_image({{256, 255, 1}}, 1, 256, 0), "P6\n1 1\n256\n\x01\x00\x00\xff\x00\x01"s);
}

TEST_F(Writing, EmptyImagesHaveOnlyAHeader) {
  EXPECT_EQ(write_image({}, 3, 255, 0), "P6\n0 3\n255\n");
  EXPECT_EQ(write_image({}, 3, 255, 1), "P3\n0 3\n255\n");
  EXPECT_EQ(write_image({{1, 2, 3}}, 0, 255, 0), "P6\n1 0\n255\n");
}

TEST_F(Writing, PlainRowsAreNumbersInLinesOfAtMostSeventyCharacters) {
  std::vector<pixel> row;
  std::vector<pixval> expected;
  for (pixval i = 0; i < 100; ++i) {
    // The first sample peaks at 99 * 655 = 64845, within maxval, and the three mix numbers of one
    // to five digits.
    row.push_back({i * 655, 65535 - i, i % 10});
    expected.insert(expected.end(), {i * 655, 65535 - i, i % 10});
  }
  const std::string bytes = write_image(row, 2, 65535, 1);
  ASSERT_EQ(bytes.substr(0, 15), "P3\n100 2\n65535\n");
  std::istringstream lines(bytes.substr(15));
  std::vector<pixval> numbers;
  std::string previous;
  for (std::string line; std::getline(lines, line); previous = line) {
    EXPECT_LE(line.size(), 70u) << line;
    ASSERT_FALSE(line.empty());
    // A line is only broken where the next number would not fit; a row
    // (300 numbers) always starts a line.
    if (numbers.size() % 300 != 0) {
      // find gives the length of this line's first number, and the 1 is the blank it would have
      // needed: after a line of 66 characters, a number of 5 digits would have made 72.
      EXPECT_GT(previous.size() + 1 + line.find(' '), 70u) << previous;
    }
    std::istringstream words(line);
    for (pixval n; words >> n;) numbers.push_back(n);
  }
  expected.insert(expected.end(), expected.begin(), expected.end());
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(bytes.back(), '\n');
}

TEST_F(Writing, PlainRowsAreThoseOfAWriterOfOneNumberAtATime) {
  // Every number width, lines that end on every kind of number, rows of
  // one number up to rows many times the library's piece, and rows whose
  // largest sample is maxval or well below it.
  for (const pixval maxval : {1u, 9u, 10u, 99u, 255u, 1000u, 9999u, 10000u, 65535u}) {
    for (const int cols : {1, 2, 7, 24, 25, 1000, 1001, 40000}) {
      std::vector<pixel> row(static_cast<std::size_t>(cols));
      // The writer sizes its unchecked batches by the row's largest sample, so even widths keep
      // well below maxval: for 65535 that is 9362, one digit shorter. For maxval 1 it is 0, a row
      // of zeros.
      const pixval top = cols % 2 == 1 ? maxval : maxval / 7;
      std::uint32_t state = maxval * 7919u + static_cast<std::uint32_t>(cols);
      const auto next = [&] {
        // Unsigned arithmetic wraps, and the seed depends only on maxval and cols, so a failing
        // row comes back the same on each run. The remainder is taken before the shift by 0 to 15
        // bits, so no sample passes top.
        state = state * 1103515245u + 12345u;
        // Small numbers as often as large ones, and the largest itself.
        const pixval sample = (state >> 8) % (top + 1) >> (state >> 28);
        return state % 11 == 0 ? top : sample;
      };
      for (pixel& p : row) p = {next(), next(), next()};
      const std::string header =
          "P3\n" + std::to_string(cols) + " 2\n" + std::to_string(maxval) + "\n";
      const std::vector<pixval> one = lumrex_testing::flatten(row);
      std::vector<pixval> samples = one;
      samples.insert(samples.end(), one.begin(), one.end());
      ASSERT_EQ(write_image(row, 2, maxval, 1),
                header + plain_rows_one_number_at_a_time(samples, 3 * row.size()))
          << "maxval " << maxval << ", " << cols << " pixels";
    }
  }
}

TEST_F(Writing, PlainOptionOfInitChoosesThePlainForm) {
  int argc = 3;
  char name[] = "prog", plain[] = "-plain", factor[] = "0.5";
  char* argv[] = {name, plain, factor, nullptr};
  ppm_init(&argc, argv);
  // forceplain is 0 here, so the plain form can only come from the option.
  EXPECT_EQ(write_image({{1, 2, 3}}, 1, 255, 0), "P3\n1 1\n255\n1 2 3\n");
}

TEST_F(Writing, RefusesSamplesAboveMaxvalAndBadGeometry) {
  EXPECT_EXIT(write_image({{1, 256, 3}}, 1, 255, 0), testing::ExitedWithCode(1),
              "sample value 256 is above maxval 255");
  // 8 would fit in a byte, but the bound is maxval, in the plain form too.
  EXPECT_EXIT(write_image({{1, 2, 8}}, 1, 7, 1), testing::ExitedWithCode(1), "above maxval 7");
  EXPECT_EXIT(write_image({{1, 2, 3}}, 1, 0, 0), testing::ExitedWithCode(1), "maxval 0");
  EXPECT_EXIT(write_image({{1, 2, 3}}, 1, 65536, 0), testing::ExitedWithCode(1), "maxval 65536");
  EXPECT_EXIT(write_image({{1, 2, 3}}, -1, 255, 0), testing::ExitedWithCode(1), "-1 rows");
}

TEST_F(Writing, AFailedWriteEndsTheRun) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::vector<pixel> row(100000, pixel{1, 2, 3});
  // The row comes to 300000 bytes, far more than a stdio buffer usually holds, so the device's
  // refusal shows up within this call; a short row could wait in the buffer unnoticed.
  EXPECT_EXIT(ppm_writeppmrow(full, row.data(), 100000, 255, 0), testing::ExitedWithCode(1),
              "error writing output: No space left on device");
  std::fclose(full);
}

}  // namespace
