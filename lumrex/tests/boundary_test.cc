// Rows that end just before, on and just after the edge of the piece through
// which the library converts rows, and of two pieces, in every format it reads
// and writes. The images and the expected samples and bytes are made here
// from a random generator, independently of the library.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "forms/formats.h"
#include "lumrex/lumrex.h"
#include "plain_reference.h"
#include "stream_helpers.h"
#include "streams/buffers.h"

namespace {

using lumrex::kPieceBytes;
using lumrex_testing::contents_of;
using lumrex_testing::flatten;

// A row's size: this many pieces, and then this many units from there. The
// unit is a pixel, so that a row ends one pixel short of the edge, on it, or
// one pixel past it, but for plain writing, where it is a byte of the text.
struct Reach {
  int pieces;
  int units;
};

const Reach kReaches[] = {{1, -1}, {1, 0}, {1, 1}, {2, -1}, {2, 0}, {2, 1}};

std::string reach_name(const Reach& r) {
  const std::string name = std::to_string(r.pieces) + "Piece";
  if (r.units == 0) return name;
  return name + (r.units < 0 ? "Less" : "Plus") + std::to_string(std::abs(r.units));
}

// The first difference of two long sequences, instead of both in full.
template <typename Sequence>
testing::AssertionResult same(const Sequence& actual, const Sequence& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << actual.size() << " elements where " << expected.size()
         << " were expected, the first difference at " << (a - actual.begin());
}

// A file of the given bytes opened by the library, so that it has the
// library's own stream buffer; the name is gone once it is open.
std::FILE* open_bytes(const std::string& bytes) {
  char name[] = "/tmp/lumrex-boundary-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  close(fd);
  std::FILE* stream = pm_openr(name);
  unlink(name);
  return stream;
}

// Reads an image's header and rows, checks the geometry, and returns the
// samples and, in *rest, everything the stream still holds after them.
std::vector<pixval> read_all(const std::string& bytes, int cols, int rows, pixval maxval,
                             std::string* rest = nullptr) {
  std::FILE* stream = open_bytes(bytes);
  int read_cols = -1, read_rows = -1, format = 0;
  pixval read_maxval = 0;
  ppm_readppminit(stream, &read_cols, &read_rows, &read_maxval, &format);
  EXPECT_EQ(read_cols, cols);
  EXPECT_EQ(read_rows, rows);
  EXPECT_EQ(read_maxval, maxval);
  std::vector<pixval> samples;
  std::vector<pixel> row(cols);
  for (int r = 0; r < rows; ++r) {
    ppm_readppmrow(stream, row.data(), cols, maxval, format);
    const std::vector<pixval> flat = flatten(row);
    samples.insert(samples.end(), flat.begin(), flat.end());
  }
  if (rest != nullptr)
    for (int c; (c = std::getc(stream)) != EOF;) *rest += static_cast<char>(c);
  pm_close(stream);
  return samples;
}

// --- Reading -------------------------------------------------------------

struct ReadFormat {
  const char* name;
  char magic;
  pixval maxval;
};

// Raw formats are read a piece of whole pixels at a time, PBM a piece of
// eight pixels a byte. Plain rows are parsed where the stream's buffer
// holds them, 64 bytes at a time and a byte at a time near its end, whose
// edges fall anywhere in these rows. Where the buffer cannot be seen they
// come as pieces of text, each no longer than the fewest bytes that the
// samples still to come can take (a digit and a separator), so that their
// edges move with the count of samples.
const ReadFormat kReadFormats[] = {
    {"P6Maxval255", '6', 255},
    {"P6Maxval65535", '6', 65535},
    {"P5Maxval200", '5', 200},
    {"P5Maxval1000", '5', 1000},
    {"P4", '4', 1},
    {"P3Maxval9", '3', 9},
    {"P2Maxval9", '2', 9},
    {"P3Maxval65535", '3', 65535},
    {"P2Maxval65535", '2', 65535},
};

int channels_of(char magic) { return magic == '3' || magic == '6' ? 3 : 1; }

int read_cols(const ReadFormat& format, const Reach& reach) {
  const std::size_t span = reach.pieces * kPieceBytes;
  const std::size_t channels = channels_of(format.magic);
  const std::size_t cols = format.magic == '4' ? 8 * span
                           : format.magic <= '3'
                               ? span / (2 * channels)
                               : span / (lumrex::bytes_per_sample(format.maxval) * channels);
  return static_cast<int>(cols) + reach.units;
}

// An image of two random rows in the format, with its samples (grey ones three
// times, a PBM 1 bit as 0) in *samples. Plain rows mix white space, comments
// and leading zeros when maxval allows numbers of several digits.
std::string random_image(const ReadFormat& format, int cols, std::vector<pixval>* samples) {
  const int channels = channels_of(format.magic);
  const bool raw = format.magic >= '4';
  std::mt19937 rng(cols * 131 + format.magic);
  std::string out = std::string("P") + format.magic + "\n" + std::to_string(cols) + " 2\n";
  if (format.magic == '4') {
    std::uniform_int_distribution<int> byte(0, 255);
    for (int r = 0; r < 2; ++r) {
      // The bits that pad a row to a whole byte are random too.
      for (int x = 0; x < cols; x += 8) {
        const int bits = byte(rng);
        out += static_cast<char>(bits);
        for (int k = 0; k < 8 && x + k < cols; ++k)
          samples->insert(samples->end(), 3, static_cast<pixval>((bits >> (7 - k) & 1) ^ 1));
      }
    }
    return out;
  }
  // Raw data starts after one white-space character; plain rows start with
  // the separator before their first sample.
  out += std::to_string(format.maxval);
  if (raw) out += '\n';
  std::uniform_int_distribution<pixval> sample(0, format.maxval);
  const std::string separators[] = {" ", " ", " ", "\n", "\t", "\r\n", " # 12 34\n"};
  std::uniform_int_distribution<int> separator(0, format.maxval < 10 ? 0 : 6);
  for (int i = 0; i < 2 * cols * channels; ++i) {
    const pixval s = sample(rng);
    samples->insert(samples->end(), channels == 3 ? 1 : 3, s);
    if (raw) {
      if (format.maxval > 255) out += static_cast<char>(s >> 8);
      out += static_cast<char>(s & 0xff);
      continue;
    }
    out += separators[separator(rng)];
    if (format.maxval >= 10 && i % 13 == 0) out += "00";
    out += std::to_string(s);
  }
  // One white-space character ends the last plain sample.
  if (!raw) out += '\n';
  return out;
}

struct ReadCase {
  ReadFormat format;
  Reach reach;
  friend void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.format.name << " " << reach_name(c.reach);
  }
};

class ReadsRowsAcrossPieces : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsRowsAcrossPieces, AndNothingAfterTheImage) {
  const ReadCase& c = GetParam();
  const int cols = read_cols(c.format, c.reach);
  std::vector<pixval> expected;
  const std::string image = random_image(c.format, cols, &expected);
  const std::string after = "P6 1 1 255\n\x01\x02\x03";
  std::string rest;
  EXPECT_TRUE(same(read_all(image + after, cols, 2, c.format.maxval, &rest), expected));
  EXPECT_EQ(rest, after);
}

std::vector<ReadCase> read_cases() {
  std::vector<ReadCase> cases;
  for (const ReadFormat& format : kReadFormats)
    for (const Reach& reach : kReaches) cases.push_back({format, reach});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ReadsRowsAcrossPieces, testing::ValuesIn(read_cases()),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           return std::string(info.param.format.name) + "_" +
                                  reach_name(info.param.reach);
                         });

// Faults that sit on the edge of a piece or of the stream's buffer: the one
// sample above maxval, the end of the input, a number that the edge cuts in
// two.
struct FaultCase {
  std::string name;
  std::string input;
  int cols;
  pixval maxval;
  std::string message;
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class RefusesFaultsOnPieceEdges : public testing::TestWithParam<FaultCase> {};

TEST_P(RefusesFaultsOnPieceEdges, WithStatusOneAndTheirMessage) {
  const FaultCase& c = GetParam();
  EXPECT_EXIT(read_all(c.input, c.cols, 1, c.maxval), testing::ExitedWithCode(1), c.message);
}

std::vector<FaultCase> fault_cases() {
  const int piece = static_cast<int>(kPieceBytes);
  // A PGM row of cols samples counting up, but for the one at odd_one.
  const auto grey = [](int cols, pixval maxval, int odd_one, pixval odd_value) {
    std::string out = "P5\n" + std::to_string(cols) + " 1\n" + std::to_string(maxval) + "\n";
    for (int i = 0; i < cols; ++i) {
      const pixval s = i == odd_one ? odd_value : static_cast<pixval>(i % (maxval + 1));
      if (maxval > 255) out += static_cast<char>(s >> 8);
      out += static_cast<char>(s & 0xff);
    }
    return out;
  };
  std::string cut_raw = grey(piece + 1, 255, -1, 0);
  cut_raw.pop_back();
  const std::string cut_bits =
      "P4\n" + std::to_string(8 * piece + 1) + " 1\n" + std::string(piece, 'x');

  // More samples than a piece has bytes, so that the first piece is full;
  // its text starts with the blank after maxval, and a number too large
  // starts three bytes before the piece ends.
  std::string data;
  int count = 0;
  for (; data.size() + 2 <= static_cast<std::size_t>(piece) - 4; ++count) data += " 0";
  data += std::string(piece - 3 - data.size(), ' ') + "6553600";
  for (++count; count < piece + 1; ++count) data += " 1";
  const std::string across = "P2\n" + std::to_string(piece + 1) + " 1\n65535" + data;
  std::string cut_plain = "P2\n" + std::to_string(piece + 1) + " 1\n9";
  for (int i = 0; i < piece; ++i) cut_plain += " 7";

  // A number too large whose digits the edge of the stream's buffer cuts
  // after `before` of them: the buffer's first fill holds the file's first
  // kStreamBufferBytes bytes, and a comment fills the row up to the number.
  const std::string too_large = "655360000012345";
  const auto across_buffer = [&](std::size_t before) {
    const std::string head = "P2\n2 1\n65535\n0 #";
    const std::size_t filler = lumrex::kStreamBufferBytes - before - head.size() - 1;
    return FaultCase{"PlainNumberAboveMaxvalAcrossTheStreamBuffer" + std::to_string(before),
                     head + std::string(filler, '.') + "\n" + too_large + " 0\n", 2, 65535,
                     "sample value " + too_large + " is above maxval 65535"};
  };

  const std::string truncated = "unexpected end of input in the image data";
  std::vector<FaultCase> cases = {
      {"RawAboveMaxvalLastInTheFirstPiece", grey(piece + 1, 200, piece - 1, 201), piece + 1, 200,
       "sample value 201 is above maxval 200"},
      {"RawAboveMaxvalFirstInTheSecondPiece", grey(piece + 1, 200, piece, 201), piece + 1, 200,
       "sample value 201 is above maxval 200"},
      {"Raw16AboveMaxvalFirstInTheSecondPiece", grey(piece / 2 + 1, 1000, piece / 2, 1001),
       piece / 2 + 1, 1000, "sample value 1001 is above maxval 1000"},
      {"RawCutAtTheEndOfAPiece", cut_raw, piece + 1, 255, truncated},
      {"PbmCutAtTheEndOfAPiece", cut_bits, 8 * piece + 1, 1, truncated},
      {"PlainNumberAboveMaxvalAcrossTheEdge", across, piece + 1, 65535,
       "sample value 6553600 is above maxval 65535"},
      {"PlainCutAtTheEndOfAPiece", cut_plain, piece + 1, 9, truncated},
  };
  // The digit that passes maxval four after the edge, right after it, right
  // before it and one before it; the edge before the last digit.
  for (const std::size_t before : {1, 4, 5, 6, 14}) cases.push_back(across_buffer(before));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, RefusesFaultsOnPieceEdges, testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return info.param.name;
                         });

// --- Writing -------------------------------------------------------------

struct WriteForm {
  const char* name;
  bool plain;
  pixval maxval;
};

const WriteForm kWriteForms[] = {
    {"Raw8", false, 255}, {"Raw16", false, 65535}, {"Plain", true, 65535}};

struct WriteCase {
  WriteForm form;
  Reach reach;
  friend void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.form.name << " " << reach_name(c.reach);
  }
};

// The plain form of a row, written from the rules of the format.
std::string plain_row(const std::vector<pixval>& samples) {
  return lumrex_testing::plain_rows_one_number_at_a_time(samples, samples.size());
}

// Random samples whose plain row takes exactly `bytes` bytes: every sample
// takes its digits and one blank or line feed, so the digit counts (one to
// five, at random) are evened out to that sum.
std::vector<pixval> samples_of_plain_length(std::size_t bytes, std::mt19937& rng) {
  const std::size_t count = (bytes / 4 + 1) / 3 * 3;
  std::uniform_int_distribution<std::size_t> which(0, count - 1);
  std::uniform_int_distribution<int> digit_count(1, 5);
  std::vector<int> digits(count);
  std::size_t length = 0;
  for (int& d : digits) length += (d = digit_count(rng)) + 1;
  while (length != bytes) {
    int& d = digits[which(rng)];
    if (length < bytes && d < 5) ++d, ++length;
    if (length > bytes && d > 1) --d, --length;
  }
  constexpr pixval kLeast[] = {0, 0, 10, 100, 1000, 10000};
  constexpr pixval kMost[] = {0, 9, 99, 999, 9999, 65535};
  std::vector<pixval> samples;
  for (const int d : digits)
    samples.push_back(std::uniform_int_distribution<pixval>(kLeast[d], kMost[d])(rng));
  return samples;
}

class WritesRowsAcrossPieces : public testing::TestWithParam<WriteCase> {
 protected:
  void SetUp() override { lumrex_testing::start_bare(); }
};

TEST_P(WritesRowsAcrossPieces, WholeAndInOrder) {
  const WriteCase& c = GetParam();
  const std::size_t span = c.reach.pieces * kPieceBytes;
  const bool plain = c.form.plain;
  const pixval maxval = c.form.maxval;
  std::mt19937 rng(static_cast<unsigned>(span + c.reach.units + maxval + plain));
  std::uniform_int_distribution<pixval> sample(0, maxval);

  // Raw rows are a count of pixels from the edge; plain ones a count of
  // bytes, which their digits decide.
  std::vector<std::vector<pixval>> rows(2);
  for (std::vector<pixval>& row : rows) {
    if (plain) {
      row = samples_of_plain_length(span + c.reach.units, rng);
      ASSERT_EQ(plain_row(row).size(), span + c.reach.units);
    } else {
      const std::size_t pixel_bytes = 3 * lumrex::bytes_per_sample(maxval);
      row.resize(3 * (span / pixel_bytes + c.reach.units));
      for (pixval& s : row) s = sample(rng);
    }
  }
  const int cols = static_cast<int>(rows[0].size() / 3);
  ASSERT_EQ(rows[1].size(), rows[0].size());

  std::string expected = std::string(plain ? "P3" : "P6") + "\n" + std::to_string(cols) + " 2\n" +
                         std::to_string(maxval) + "\n";
  for (const std::vector<pixval>& row : rows) {
    if (plain) {
      expected += plain_row(row);
      continue;
    }
    for (const pixval s : row) {
      if (maxval > 255) expected += static_cast<char>(s >> 8);
      expected += static_cast<char>(s & 0xff);
    }
  }

  std::FILE* stream = std::tmpfile();
  ppm_writeppminit(stream, cols, 2, maxval, plain);
  for (const std::vector<pixval>& row : rows) {
    std::vector<pixel> pixels;
    for (std::size_t i = 0; i < row.size(); i += 3)
      pixels.push_back({row[i], row[i + 1], row[i + 2]});
    ppm_writeppmrow(stream, pixels.data(), cols, maxval, plain);
  }
  EXPECT_TRUE(same(contents_of(stream), expected));
  std::fclose(stream);
}

std::vector<WriteCase> write_cases() {
  std::vector<WriteCase> cases;
  for (const WriteForm& form : kWriteForms)
    for (const Reach& reach : kReaches) cases.push_back({form, reach});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, WritesRowsAcrossPieces, testing::ValuesIn(write_cases()),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           return std::string(info.param.form.name) + "_" +
                                  reach_name(info.param.reach);
                         });

}  // namespace
