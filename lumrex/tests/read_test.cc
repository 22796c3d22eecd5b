/*
 * Feeds images spelled out as strings to ppm_readppminit and ppm_readppmrow and compares the
 * geometry and samples with expected values. The usual path is bytes to a stream, read_header,
 * then read_rows, which needs the Geometry that the header gave and the stream left where the
 * header ended. Samples are compared as one flat list, three to a pixel even for grey forms, with
 * alpha left out. Refused input ends the process with status 1, so those cases run inside
 * EXPECT_EXIT and match the message. Tests on pipes, and one with a trailer, also look at which
 * bytes the reader leaves in the stream.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "lumrex/lumrex.h"
#include "stream_helpers.h"

namespace {

using namespace std::string_literals;
using lumrex_testing::flatten;
using lumrex_testing::stream_of;

// The sizes start at -1, which no accepted header can give, so a field that the reader failed to
// fill shows up in a comparison.
struct Geometry {
  int cols = -1;
  int rows = -1;
  pixval maxval = 0;
  int format = 0;
};

// Leaves the stream at the image data, so read_rows can follow on the same stream; calling it
// twice would take image data for a header.
Geometry read_header(std::FILE* stream) {
  Geometry g;
  ppm_readppminit(stream, &g.cols, &g.rows, &g.maxval, &g.format);
  return g;
}

// Reads every row of an image whose header has been read, and returns the
// samples in order.
std::vector<pixval> read_rows(std::FILE* stream, const Geometry& g) {
  // Grows to rows * cols * 3 samples, row after row from the top.
  std::vector<pixval> samples;
  // One row's buffer serves all the rows, so its samples must be copied out before the next read
  // overwrites them. Its size comes straight from the header, so cols must not be negative.
  std::vector<pixel> row(g.cols);
  for (int r = 0; r < g.rows; ++r) {
    // Width, maxval and format are passed again for each row and must be the header's own: they
    // settle how many bytes or numbers the row takes and how they are read.
    ppm_readppmrow(stream, row.data(), g.cols, g.maxval, g.format);
    const std::vector<pixval> flat = flatten(row);
    samples.insert(samples.end(), flat.begin(), flat.end());
  }
  return samples;
}

// Reads a whole image and returns every row's samples, in order.
std::vector<pixval> read_image(const std::string& bytes, Geometry* geometry = nullptr) {
  // This function owns the stream and closes it below; when the input is refused the process exits
  // inside the reader and the close is not reached.
  std::FILE* stream = stream_of(bytes);
  const Geometry g = read_header(stream);
  // Stored before the rows are read; callers that only want the samples leave the pointer null.
  if (geometry != nullptr) *geometry = g;
  const std::vector<pixval> samples = read_rows(stream, g);
  std::fclose(stream);
  return samples;
}

// Grey pixels: each value three times.
std::vector<pixval> grey(const std::vector<pixval>& values) {
  std::vector<pixval> samples;
  for (pixval v : values) samples.insert(samples.end(), {v, v, v});
  return samples;
}

// The samples are listed as the reader should return them, not as they are stored. The name
// becomes part of the test's name, so it must be unique in its table and made of letters, digits
// or underscores. PrintTo makes GoogleTest show that name instead of dumping the bytes.
struct ReadCase {
  std::string name;
  std::string bytes;
  int cols;
  int rows;
  pixval maxval;
  std::vector<pixval> samples;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ReadsEveryFormat : public testing::TestWithParam<ReadCase> {};

// The geometry is checked as well as the samples because the flat list alone can't tell a 2 by 1
// image from a 1 by 2 one.
TEST_P(ReadsEveryFormat, GeometryAndSamples) {
  const ReadCase& c = GetParam();
  Geometry g;
  const std::vector<pixval> samples = read_image(c.bytes, &g);
  EXPECT_EQ(g.cols, c.cols);
  EXPECT_EQ(g.rows, c.rows);
  EXPECT_EQ(g.maxval, c.maxval);
  EXPECT_EQ(samples, c.samples);
}

// Bytes that contain \x00 need the s suffix, or the string would end at the first zero. A maxval
// above 255 means two bytes a sample, high byte first: \x01\x02 is 1 * 256 + 2 = 258. In RawPbm a
// row of 10 pixels takes two bytes: \xa0 is 10100000, giving 0 1 0 1 1 1 1 1 once inverted, and
// the top two bits of \xc0 give 0 0; its other six bits are padding.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadsEveryFormat,
    testing::Values(
        ReadCase{"RawPpm8",
                 "P6\n2 1\n255\n\x01\x02\x03\xfd\xfe\xff",
                 2,
                 1,
                 255,
                 {1, 2, 3, 253, 254, 255}},
        ReadCase{"RawPpm16BigEndian",
                 "P6 1 1 65535 \x01\x02\xff\xfe\x00\x07"s,
                 1,
                 1,
                 65535,
                 {258, 65534, 7}},
        ReadCase{"RawPpm16SmallMaxval",
                 "P6 1 1 256\n\x01\x00\x00\xff\x00\x00"s,
                 1,
                 1,
                 256,
                 {256, 255, 0}},
        ReadCase{"PlainPpm",
                 "P3\n2 2\n9\n1 2 3 4 5 6\n7 8 9\n0 0 0\n",
                 2,
                 2,
                 9,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
        ReadCase{"PlainPpmCommentsAndNoTrailingSpace",
                 "P3 1 1 # c\n 65535 #x\n00012\t#y\n3 65535",
                 1,
                 1,
                 65535,
                 {12, 3, 65535}},
        ReadCase{"RawPgm8", "P5\n3 1\n200\n\x00\x64\xc8"s, 3, 1, 200, grey({0, 100, 200})},
        ReadCase{"RawPgm16", "P5\n2 1\n1000\n\x03\xe8\x00\x01"s, 2, 1, 1000, grey({1000, 1})},
        ReadCase{"PlainPgm", "P2 2 1 15 15 0", 2, 1, 15, grey({15, 0})},
        // A 1 bit is black, a 0 bit white; rows are padded to whole bytes.
        ReadCase{"RawPbm", "P4\n10 2\n\xa0\xc0\x40\x00"s, 10, 2, 1,
                 grey({0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1})},
        ReadCase{"PlainPbmWithAndWithoutSeparators", "P1\n3 2\n1 0 1\n011", 3, 2, 1,
                 grey({0, 1, 0, 1, 0, 0})},
        // Old Mac files end their lines, and so their comments, with a CR.
        ReadCase{"CommentEndedByCarriageReturn",
                 "P6\n# made by hand\r2 1\n255\n\x01\x02\x03\xfd\xfe\xff",
                 2,
                 1,
                 255,
                 {1, 2, 3, 253, 254, 255}},
        // The row's last number is ended by a comment: the reader must not
        // take the comment's '#' with it, or the next row starts with "c".
        ReadCase{"PlainCommentRightAfterARow", "P2\n4 2\n255\n1 2 34 6#c\n5 6 7 8\n", 4, 2, 255,
                 grey({1, 2, 34, 6, 5, 6, 7, 8})},
        // Inside the data too, a carriage return alone ends a comment.
        ReadCase{"PlainCommentsEndedByCarriageReturn", "P2\n3 2\n9\n1 #a\r2 3\n#b\r4 5 6\n", 3, 2,
                 9, grey({1, 2, 3, 4, 5, 6})},
        ReadCase{"PamRgb",
                 "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"
                 "\x01\x02\x03\xfd\xfe\xff",
                 2,
                 1,
                 255,
                 {1, 2, 3, 253, 254, 255}},
        // Any order, comments, blank lines and blanks around the values.
        ReadCase{"PamRgbAlpha16InAnyOrder",
                 "P7\n# by hand\nTUPLTYPE RGB_ALPHA \n\nMAXVAL\t65535\n#DEPTH 3\nDEPTH 4\n"
                 "HEIGHT 1\n  WIDTH 1\nENDHDR\n\x01\x02\x03\x04\x05\x06\xff\xfe"s,
                 1,
                 1,
                 65535,
                 {258, 772, 1286}},
        ReadCase{"PamRgbAlpha8",
                 "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 200\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                 "\x01\x02\x03\xc8\x04\x05\x06\x00"s,
                 2,
                 1,
                 200,
                 {1, 2, 3, 4, 5, 6}},
        ReadCase{"PamGrayscale16",
                 "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1000\nTUPLTYPE GRAYSCALE\nENDHDR\n"
                 "\x03\xe8\x00\x01"s,
                 2, 1, 1000, grey({1000, 1})},
        ReadCase{"PamGrayscaleAlpha8",
                 "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\n"
                 "ENDHDR\n\x10\xff\x20\x00"s,
                 2, 1, 255, grey({16, 32})},
        // PAM's black and white: 0 is black, 1 white, a byte each.
        ReadCase{"PamBlackAndWhite",
                 "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n"
                 "\x00\x01\x01"s,
                 3, 1, 1, grey({0, 1, 1})},
        ReadCase{"PamBlackAndWhiteAlpha",
                 "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\n"
                 "ENDHDR\n\x01\x00\x00\x01"s,
                 2, 1, 1, grey({1, 0})},
        // Without TUPLTYPE, the depth tells: grey, grey and alpha, colour,
        // colour and alpha.
        ReadCase{"PamDepth1WithoutTupleType",
                 "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x07\x08", 2, 1, 255,
                 grey({7, 8})},
        ReadCase{"PamDepth2WithoutTupleType",
                 "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n\x07\x08\x09\x0a", 2, 1, 255,
                 grey({7, 9})},
        ReadCase{"PamDepth3WithoutTupleType",
                 "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n\x07\x08\x09",
                 1,
                 1,
                 255,
                 {7, 8, 9}},
        ReadCase{"PamDepth4WithoutTupleType",
                 "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nENDHDR\n\x07\x08\x09\x0a",
                 1,
                 1,
                 255,
                 {7, 8, 9}},
        ReadCase{"EveryWhiteSpace", "P6 \t\n\v\f\r1\r1\r255\r\x01\x02\x03", 1, 1, 255, {1, 2, 3}},
        ReadCase{"DataStartsWithHash", "P6\n1 1\n255\n###", 1, 1, 255, {'#', '#', '#'}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ReadRow, RowsWiderThanTheReadBufferStayIntact) {
  // 40000 pixels of 6 bytes are several times the reader's buffer.
  const int cols = 40000;
  // Two rows, so that a reader which loses its place at the end of the first wide row gets the
  // second one wrong.
  std::string bytes = "P6\n" + std::to_string(cols) + " 2\n65535\n";
  std::vector<pixval> expected;
  for (int i = 0; i < cols * 3 * 2; ++i) {
    // 7919 is odd, so any 65536 samples in a row are all different and a lost, repeated or swapped
    // piece shows. The largest product, 239999 * 7919, is about 1.9 billion and still fits an int;
    // more columns or a larger factor could overflow it.
    const pixval sample = static_cast<pixval>((i * 7919) % 65536);
    // High byte first, as the raw form stores it: sample 1 is 7919, written as 0x1e 0xef.
    bytes += static_cast<char>(sample >> 8);
    bytes += static_cast<char>(sample & 0xff);
    expected.push_back(sample);
  }
  EXPECT_EQ(read_image(bytes), expected);
}

// PAM rows of each tuple type, 8- and 16-bit and with a maxval that leaves
// room above it, at every width around the row loops' steps and at one far
// wider than a piece, from a file and, the widest, from a pipe, against
// the samples kept worked out here from the raw ones.
TEST(ReadRow, PamRowsOfEveryTupleTypeAtEveryWidth) {
  // The depth counts the stored samples of a pixel, alpha included, and the maxval decides between
  // one byte and two for each.
  struct Form {
    const char* type;
    int depth;
    pixval maxval;
  };
  // With maxvals 255 and 65535 no stored value can be out of range, while 1, 100 and 1000 leave
  // values that the reader has to refuse, so both kinds of row are covered.
  const Form forms[] = {{"RGB", 3, 255},
                        {"RGB", 3, 65535},
                        {"GRAYSCALE", 1, 1000},
                        {"BLACKANDWHITE", 1, 1},
                        {"RGB_ALPHA", 4, 255},
                        {"RGB_ALPHA", 4, 65535},
                        {"RGB_ALPHA", 4, 1000},
                        {"GRAYSCALE_ALPHA", 2, 255},
                        {"GRAYSCALE_ALPHA", 2, 65535},
                        {"GRAYSCALE_ALPHA", 2, 100},
                        {"BLACKANDWHITE_ALPHA", 2, 1}};
  std::vector<int> widths;
  for (int width = 1; width <= 80; ++width) widths.push_back(width);
  // Wide enough that a row can't come through the pipe below in a single write.
  widths.push_back(20000);
  for (const Form& form : forms) {
    for (const int width : widths) {
      std::string bytes = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT 2\nDEPTH " +
                          std::to_string(form.depth) + "\nMAXVAL " + std::to_string(form.maxval) +
                          "\nTUPLTYPE " + form.type + "\nENDHDR\n";
      std::vector<pixval> expected;
      // Counts stored samples, alpha included, over both rows, so the alpha bytes get varied
      // values too and would be noticed if they leaked into the result.
      for (int i = 0; i < width * 2 * form.depth; ++i) {
        // The product wraps around as an unsigned number, which is harmless here, and the
        // remainder keeps the sample within 0 to maxval. For i = 1 and maxval 255: 2654435761 >> 7
        // is 20737779, and its remainder by 256 is 243.
        const pixval sample = (static_cast<pixval>(i) * 2654435761u >> 7) % (form.maxval + 1);
        // The same switch to two bytes that the format makes: maxval 255 still takes one byte, 256
        // would take two.
        if (form.maxval > 255) bytes += static_cast<char>(sample >> 8);
        bytes += static_cast<char>(sample & 0xff);
        const int channel = i % form.depth;
        // Colour keeps channels 0 to 2 and drops channel 3, the alpha. Grey, in the next test,
        // triples channel 0 and drops channel 1. For RGB_ALPHA, i = 7 is channel 3 and adds
        // nothing.
        if (form.depth >= 3 && channel < 3) expected.push_back(sample);
        if (form.depth <= 2 && channel == 0)
          expected.insert(expected.end(), {sample, sample, sample});
      }
      // Stays in force to the end of the loop body, so a failure in the pipe's check below is
      // labelled as well.
      SCOPED_TRACE(std::string(form.type) + " maxval " + std::to_string(form.maxval) + " width " +
                   std::to_string(width));
      EXPECT_EQ(read_image(bytes), expected);
      if (width < 20000) continue;
      // Writes of 5000 bytes split even the smallest of these rows, 20000 bytes, so the reader has
      // to put a row together from several pieces, and the pieces need not end on a pixel.
      const lumrex_testing::PipeStream pipe(bytes, 5000);
      // The inner call runs first, as its result is an argument, so the header is off the stream
      // before the rows are read.
      EXPECT_EQ(read_rows(pipe.stream(), read_header(pipe.stream())), expected);
    }
  }
}

// The second image's magic number follows the first image's last sample directly, with no
// separator between them. The one row of three bytes must come out as a, b, c with the second
// image right behind it.
TEST(ReadRow, StopsAtTheEndOfTheFirstImage) {
  std::FILE* stream = stream_of("P6\n1 1\n255\nabcP6\n1 1\n255\nxyz");
  const Geometry g = read_header(stream);
  pixel p;
  ppm_readppmrow(stream, &p, g.cols, g.maxval, g.format);
  EXPECT_EQ(flatten({p}), (std::vector<pixval>{'a', 'b', 'c'}));
  std::fclose(stream);
}

TEST(ReadRow, WidePlainRowsInAnyLayoutAndNothingReadBeyondThem) {
  // Numbers of one to five digits, some with leading zeros, separated by
  // every kind of white space and by comments, over rows far wider than
  // any buffer the reader uses.
  const int cols = 20000;
  // Also written out by hand in the header below; the two must stay equal.
  const pixval maxval = 65535;
  std::string bytes = "P3\n" + std::to_string(cols) + " 2\n65535\n";
  std::vector<pixval> expected;
  const std::string separators[] = {" ", "\n", "\t\t", " # note 123\n", "\r\n", "\v\f "};
  for (int i = 0; i < cols * 3 * 2; ++i) {
    // The product's top 16 bits give 0 to 65535, and the shift by 0 to 12 then shrinks many of
    // them, which is what varies the number of digits. For i = 1: 2654435761 >> 16 is 40503, and
    // shifted by 1 that is 20251.
    const pixval sample = static_cast<pixval>((i * 2654435761u) >> 16) % (maxval + 1) >> (i % 13);
    expected.push_back(sample);
    // Seven zeros before a number of five digits make twelve, so the reader can't judge a value by
    // its length. Sample 0 comes out as 00000000.
    bytes += (i % 17 == 0 ? "0000000" : i % 5 == 0 ? "0" : "") + std::to_string(sample);
    // The six separators take turns; each sixth number is followed by a comment with digits in it,
    // which must not be read as samples.
    bytes += separators[i % 6];
  }
  // The one white-space character after the last sample is all it takes.
  bytes.resize(bytes.size() - separators[(cols * 3 * 2 - 1) % 6].size());
  // The last sample is number 119999, and 119999 % 6 is 5, so the three characters cut off above
  // were \v\f and a blank; a single blank replaces them. The trailer starts with '#' on purpose: a
  // reader that looked for the next number after the last sample would swallow it as a comment.
  bytes += " #rest";
  std::FILE* stream = stream_of(bytes);
  const std::vector<pixval> samples = read_rows(stream, read_header(stream));
  EXPECT_EQ(samples, expected);
  // One byte longer than the trailer and filled with zeros, so the text is ended for the
  // comparison whatever fread delivers.
  char rest[6] = {};
  EXPECT_EQ(std::fread(rest, 1, 5, stream), 5u);
  EXPECT_STREQ(rest, "#rest");
  std::fclose(stream);
}

// Plain rows from a pipe that a writer fills a byte or a few at a time,
// where the reader takes the text in pieces as it comes: it must take
// nothing past a row's last digit and the one white-space character after
// it, so that a stray byte right after a row's last sample is still there to
// be refused, and what follows the image is still in the stream.
struct PipedCase {
  // Either samples and rest count, or message does: an empty message means that the image must be
  // read.
  std::string name;
  std::string bytes;
  std::vector<pixval> samples;  // the image's, when it is read
  std::string rest;             // what follows it in the stream
  std::string message;          // when it is refused instead
  friend void PrintTo(const PipedCase& c, std::ostream* os) { *os << c.name; }
};

// Pairs a case with the number of bytes that go into the pipe at a time.
class ReadsPlainRowsFromAPipe : public testing::TestWithParam<std::tuple<PipedCase, std::size_t>> {
};

TEST_P(ReadsPlainRowsFromAPipe, TakingNothingPastTheRow) {
  const PipedCase& c = std::get<0>(GetParam());
  const std::size_t chunk = std::get<1>(GetParam());
  // The pipe is made inside the lambda so that, for a refused case, it belongs to the child
  // process in which EXPECT_EXIT runs the call.
  const auto read = [&] {
    const lumrex_testing::PipeStream pipe(c.bytes, chunk);
    const std::vector<pixval> samples = read_rows(pipe.stream(), read_header(pipe.stream()));
    std::string rest;
    // Reads until the pipe's writing end is closed. ch is an int so that EOF stays distinct from a
    // byte of 0xff.
    for (int ch; (ch = std::getc(pipe.stream())) != EOF;) rest += static_cast<char>(ch);
    EXPECT_EQ(samples, c.samples);
    EXPECT_EQ(rest, c.rest);
  };
  // For a refused case read() must not return at all: the exit has to come from the reader, before
  // the lambda's own comparisons.
  if (c.message.empty())
    read();
  else
    EXPECT_EXIT(read(), testing::ExitedWithCode(1), c.message);
}

// Five cases by two write sizes give ten tests. Writes of one byte split the text at each place it
// can be split; writes of three also let a digit arrive together with the byte after it.
INSTANTIATE_TEST_SUITE_P(
    SmallWrites, ReadsPlainRowsFromAPipe,
    testing::Combine(
        testing::Values(
            PipedCase{"StrayByteAfterARow", "P2\n3 2\n9\n1 2 3x4 5 6\n", {}, "", "'x' where"},
            PipedCase{"StrayByteAfterARowThatStartsWithWhiteSpace",
                      "P2\n3 2\n9\n 1 2 3x4 5 6\n",
                      {},
                      "",
                      "'x' where"},
            PipedCase{"StrayByteAfterLongerNumbers",
                      "P3\n1 2\n65535\n1 22 333x4 5 6\n",
                      {},
                      "",
                      "'x' where"},
            PipedCase{"TrailerRightAfterTheLastDigit", "P2\n3 1\n9\n1 2 3rest", grey({1, 2, 3}),
                      "rest", ""},
            PipedCase{"TrailerAfterTwoWhiteSpaces",
                      "P3\n1 1\n255\n10 200 3\n\nrest",
                      {10, 200, 3},
                      "\nrest",
                      ""}),
        testing::Values(std::size_t{1}, std::size_t{3})),
    [](const testing::TestParamInfo<std::tuple<PipedCase, std::size_t>>& info) {
      // Each case runs once for each write size, so the size has to be in the name to keep names
      // unique, as in StrayByteAfterARow_InWritesOf3.
      return std::get<0>(info.param).name + "_InWritesOf" + std::to_string(std::get<1>(info.param));
    });

// A PAM header of one pixel with the given lines before its ENDHDR.
std::string pam_header(const std::string& lines) {
  // Each line passed in must bring its own line feed, or ENDHDR would join the last one. The
  // result ends right where the image data begins, so callers append the raw bytes to it.
  return "P7\nWIDTH 1\nHEIGHT 1\n" + lines + "ENDHDR\n";
}

// The message is searched for within what the process writes to stderr, so part of the text is
// enough, but characters such as + ? and . need a backslash to stand for themselves.
struct BadCase {
  std::string name;
  std::string bytes;
  std::string message;  // a regular expression
  friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class RefusesBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(RefusesBadInput, WithStatusOneAndAMessage) {
  const BadCase& c = GetParam();
  // Runs in a child process, so the exit doesn't end the test program. A crash, another status or
  // a normal return fails the test even if the message matches.
  EXPECT_EXIT(read_image(c.bytes), testing::ExitedWithCode(1), c.message);
}

// 4294967297 is 2^32 + 1, which would pass for a width of 1 if it wrapped in 32 bits.
// PamAlphaAboveMaxval puts its 0x65 = 101 in the alpha sample: alpha is dropped from the result
// but still checked against maxval. In the 16-bit cases \x01\x2d is 256 + 45 = 301, one above the
// limit. The 99 X's must come back cut to 40 and three dots.
INSTANTIATE_TEST_SUITE_P(
    Errors, RefusesBadInput,
    testing::Values(
        BadCase{"Empty", "", "input is empty"},
        BadCase{"Magic", "P8\n1 1\n1\n", "bad magic number"},
        BadCase{"PamCmyk", pam_header("DEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\n"),
                "PAM images of tuple type CMYK are not read"},
        BadCase{"PamDepthOfAnotherType", pam_header("DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB\n"),
                "tuple type RGB and depth 4 are not read: RGB has depth 3"},
        BadCase{"PamAlphaDepthOfAnotherType",
                pam_header("DEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\n"),
                "tuple type GRAYSCALE_ALPHA and depth 1 are not read"},
        BadCase{"PamBlackAndWhiteOfMaxval255",
                pam_header("DEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\n"),
                "tuple type BLACKANDWHITE and maxval 255 are not read"},
        BadCase{"PamDepth5WithoutTupleType", pam_header("DEPTH 5\nMAXVAL 255\n"),
                "PAM images of depth 5 without a TUPLTYPE are not read"},
        BadCase{"PamDepth0", pam_header("DEPTH 0\nMAXVAL 255\n"), "the DEPTH is 0"},
        BadCase{"PamKeyTwice", pam_header("DEPTH 3\nWIDTH 1\nMAXVAL 255\n"),
                "WIDTH is given twice"},
        BadCase{"PamTupleTypeTwice",
                pam_header("DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nTUPLTYPE RGB\n"),
                "TUPLTYPE is given twice"},
        BadCase{"PamUnknownKey", pam_header("DEPTH 3\nMAXVAL 255\nDEPTHS 3\n"),
                "unknown key DEPTHS\n"},
        BadCase{"PamUnprintableKey", pam_header("DEPTH 3\nMAX\x01VAL 255\n"),
                "unknown key MAX\\?VAL\n"},
        BadCase{"PamLongTupleType",
                pam_header("DEPTH 3\nMAXVAL 255\nTUPLTYPE " + std::string(99, 'X') + "\n"),
                "tuple type X{40}\\.\\.\\. are not read"},
        BadCase{"PamMissingField", "P7\nWIDTH 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n",
                "no HEIGHT before ENDHDR"},
        BadCase{"PamWidthOverflow", "P7\nWIDTH 4294967297\n", "WIDTH is larger than 2147483647"},
        BadCase{"PamZeroHeight", "P7\nWIDTH 1\nHEIGHT 0\nDEPTH 3\nMAXVAL 255\nENDHDR\n",
                "the HEIGHT is 0"},
        BadCase{"PamMaxvalZero", pam_header("DEPTH 3\nMAXVAL 0\n"),
                "MAXVAL is 0, it must be 1 to 65535"},
        BadCase{"PamMaxvalOverflow", pam_header("DEPTH 3\nMAXVAL 65536\n"),
                "MAXVAL is 65536, it must be 1 to 65535"},
        BadCase{"PamNoWhiteSpaceAfterMagic", "P7WIDTH 1\n", "P7 is not followed by white space"},
        BadCase{"PamCutInHeader", "P7\nWIDTH 1\nHEIGHT 1\n",
                "end of input in the PAM header, before ENDHDR"},
        BadCase{"PamCutRaster", pam_header("DEPTH 4\nMAXVAL 255\n") + "abc",
                "unexpected end of input in the image data"},
        BadCase{"PamAlphaAboveMaxval", pam_header("DEPTH 4\nMAXVAL 100\n") + "\x01\x02\x03\x65",
                "sample value 101 is above maxval 100"},
        BadCase{"PamGreyAlpha16AboveMaxval",
                pam_header("DEPTH 2\nMAXVAL 300\n") + "\x01\x2d\x00\x00"s,
                "sample value 301 is above maxval 300"},
        BadCase{"PamBlackAndWhiteAboveMaxval",
                pam_header("DEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\n") + "\x02",
                "sample value 2 is above maxval 1"},
        BadCase{"LowerCaseMagic", "p6\n1 1\n1\n", "bad magic number"},
        BadCase{"MissingField", "P6\n1\n", "end of input in the image header, before the height"},
        BadCase{"SignedField", "P6\n+1 1\n255\n", "the width is not a number"},
        BadCase{"WidthOverflow", "P6\n4294967297 1\n255\n", "width is larger than 2147483647"},
        BadCase{"ZeroWidth", "P6\n0 0\n255\n", "the width is 0"},
        BadCase{"ZeroHeight", "P5\n1 0\n255\n", "the height is 0"},
        BadCase{"MaxvalZero", "P5 1 1 0 x", "maxval is 0"},
        BadCase{"MaxvalOverflow", "P5 1 1 65536 x", "maxval is larger than 65535"},
        BadCase{"CommentAfterMaxval", "P6 1 1 255#\n123", "not followed by white space"},
        BadCase{"ShortRaw", "P6 2 1 255 abcde", "unexpected end of input in the image data"},
        BadCase{"Raw8AboveMaxval", "P5 3 1 9 \x09\x0a\x00"s, "sample value 10 is above maxval 9"},
        BadCase{"Raw16AboveMaxval", "P5 1 1 300 \x01\x2d"s, "sample value 301 is above maxval 300"},
        BadCase{"PlainAboveMaxval", "P2 1 1 9 10", "sample value 10 is above maxval 9"},
        BadCase{"PlainSign", "P2 1 1 9 +1", "'\\+' where a sample should be"},
        BadCase{"PlainShort", "P3 1 1 9 1 2", "unexpected end of input in the image data"},
        BadCase{"PlainCutInComment", "P2 2 1 9\n1 # no end",
                "unexpected end of input in the image data"},
        BadCase{"PlainBitmapLetter", "P1 1 1 a", "'a' where a sample should be"}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// A PAM header's numbers are digits alone, with nothing but blanks after
// them on their line.
TEST(RefusesBadInput, PamValuesThatAreNotDecimalNumbers) {
  // Several of these, such as 3.0, 3# and +3, would pass as 3, a valid depth, with a parser like
  // strtol that accepts a sign and stops at the first other character. The value is added to the
  // failure text, as the loop has no test names.
  for (const std::string value : {"0x3", "+3", "-3", "3 3", "3.0", "", "3#"})
    EXPECT_EXIT(read_image(pam_header("DEPTH " + value + "\nMAXVAL 255\n")),
                testing::ExitedWithCode(1), "the DEPTH is not a decimal number")
        << value;
}

TEST(ReadRow, RefusesNonsenseFromTheCaller) {
  std::FILE* stream = stream_of("P6 1 1 255 abc");
  // One header serves all three calls below: each runs in its own child process, and each spoils a
  // single argument while the others stay valid, so the message shows which one was refused.
  const Geometry g = read_header(stream);
  pixel p;
  EXPECT_EXIT(ppm_readppmrow(stream, &p, -1, g.maxval, g.format), testing::ExitedWithCode(1),
              "row of -1 pixels");
  EXPECT_EXIT(ppm_readppmrow(stream, &p, 1, 70000, g.format), testing::ExitedWithCode(1),
              "maxval 70000");
  EXPECT_EXIT(ppm_readppmrow(stream, &p, 1, g.maxval, 12345), testing::ExitedWithCode(1),
              "unknown image format code 12345");
  std::fclose(stream);
}

}  // namespace
