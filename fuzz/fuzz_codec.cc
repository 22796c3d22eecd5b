// Arbitrary bytes through lumrex's header and row readers. Every sample read
// must be at most maxval, and every image that reads completely is written
// back (plain if it came plain, raw otherwise) and must read back the same.
// Plain data, which the library parses several bytes at a time, must give
// what a plain one-character-at-a-time reading here gives, or fail as it does.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forms/formats.h"
#include "harness.h"
#include "tests/plain_reference.h"

namespace {

struct Image {
  int cols = 0;
  int rows = 0;
  pixval maxval = 0;
  int format = 0;
  long data_start = -1;  // offset of the first byte after the header
  std::vector<pixel> pixels;
};

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_codec: %s\n", what);
  std::abort();
}

// Reads a whole image; a reader that ends the run throws fuzz::RunEnded.
// Returns false for a width whose rows would pass the memory limit.
bool read_image(std::FILE* stream, Image& image) {
  ppm_readppminit(stream, &image.cols, &image.rows, &image.maxval, &image.format);
  check(image.cols >= 1 && image.rows >= 1, "a width or height below 1");
  check(image.maxval >= 1 && image.maxval <= 65535, "maxval out of range");
  image.data_start = std::ftell(stream);
  if (static_cast<std::size_t>(image.cols) > fuzz::kRowByteLimit / sizeof(pixel)) return false;
  std::vector<pixel> row(static_cast<std::size_t>(image.cols));
  for (int r = 0; r < image.rows; ++r) {
    ppm_readppmrow(stream, row.data(), image.cols, image.maxval, image.format);
    for (const pixel& p : row)
      check(p.r <= image.maxval && p.g <= image.maxval && p.b <= image.maxval,
            "a sample read is above maxval");
    image.pixels.insert(image.pixels.end(), row.begin(), row.end());
  }
  return true;
}

bool is_plain(int format) {
  return format == lumrex::kPlainPbm || format == lumrex::kPlainPgm || format == lumrex::kPlainPpm;
}

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The samples of a plain image's data, in order, or nothing when the data
// is bad: white space and comments before each sample, then a number no
// larger than maxval (PGM, PPM) or a single 0 or 1 (PBM, where 1 is black).
std::optional<std::vector<pixval>> reference_plain_samples(std::span<const std::uint8_t> data,
                                                           const Image& image) {
  const bool bits = image.format == lumrex::kPlainPbm;
  const std::size_t per_pixel = image.format == lumrex::kPlainPpm ? 3 : 1;
  // Three samples for each pixel, grey ones repeated.
  const std::size_t count =
      3 * static_cast<std::size_t>(image.cols) * static_cast<std::size_t>(image.rows);
  std::vector<pixval> samples;
  std::size_t i = 0;
  while (samples.size() < count) {
    while (i < data.size() && (is_space(data[i]) || data[i] == '#')) {
      if (data[i] == '#')
        while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
      else
        ++i;
    }
    if (i == data.size() || !is_digit(data[i])) return std::nullopt;
    std::uint64_t value = 0;
    do {
      value = value * 10 + (data[i++] - '0');
      if (value > image.maxval) return std::nullopt;
    } while (!bits && i < data.size() && is_digit(data[i]));
    const pixval sample = bits ? 1 - static_cast<pixval>(value) : static_cast<pixval>(value);
    for (std::size_t k = 0; k < 4 - per_pixel; ++k) samples.push_back(sample);
  }
  return samples;
}

// Holds the library's reading of plain data (complete, or ended by an error)
// to the reference.
void check_plain_reading(std::span<const std::uint8_t> data, const Image& image, bool complete) {
  if (!is_plain(image.format) || image.data_start < 0) return;
  if (static_cast<std::size_t>(image.cols) > fuzz::kRowByteLimit / sizeof(pixel)) return;
  const auto expected = reference_plain_samples(data.subspan(image.data_start), image);
  check(complete == expected.has_value(), "plain data: read and refused differently");
  if (!complete) return;
  check(expected->size() == 3 * image.pixels.size(), "plain data: another number of samples");
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const pixel& p = image.pixels[i];
    check(
        p.r == (*expected)[3 * i] && p.g == (*expected)[3 * i + 1] && p.b == (*expected)[3 * i + 2],
        "plain data: a sample read differs");
  }
}

void check_round_trip(const Image& image) {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&bytes, &size);
  check(out != nullptr, "open_memstream failed");
  const int plain = is_plain(image.format);
  const auto cols = static_cast<std::size_t>(image.cols);
  try {
    ppm_writeppminit(out, image.cols, image.rows, image.maxval, plain);
    for (int r = 0; r < image.rows; ++r)
      ppm_writeppmrow(out, image.pixels.data() + r * cols, image.cols, image.maxval, plain);
  } catch (const fuzz::RunEnded&) {
    check(false, "writing an image that was read ended the run");
  }
  check(std::fclose(out) == 0, "closing the memory stream failed");
  if (plain) {
    const std::string header = "P3\n" + std::to_string(image.cols) + " " +
                               std::to_string(image.rows) + "\n" + std::to_string(image.maxval) +
                               "\n";
    const std::string rows = lumrex_testing::plain_rows_one_number_at_a_time(
        lumrex::samples_of(image.pixels.data(), static_cast<int>(image.pixels.size())),
        3 * static_cast<std::size_t>(image.cols));
    check(std::string_view(bytes, size) == header + rows,
          "the plain form differs from one written a number at a time");
  }

  std::FILE* in = fmemopen(bytes, size, "rb");
  check(in != nullptr, "fmemopen failed");
  Image again;
  try {
    check(read_image(in, again), "the image written back is too wide to read");
  } catch (const fuzz::RunEnded&) {
    check(false, "reading an image written back ended the run");
  }
  std::fclose(in);
  std::free(bytes);
  check(again.cols == image.cols && again.rows == image.rows && again.maxval == image.maxval,
        "the header written back differs");
  check(again.format == (plain ? lumrex::kPlainPpm : lumrex::kRawPpm),
        "the image written back is not a PPM of the chosen form");
  check(again.pixels.size() == image.pixels.size(), "the image written back has other rows");
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const pixel& a = image.pixels[i];
    const pixel& b = again.pixels[i];
    check(a.r == b.r && a.g == b.g && a.b == b.b, "a pixel written back differs");
  }
}

fuzz::InputFile* input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  input = new fuzz::InputFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  input->replace({data, size});
  // Opened as the filter opens its file, so that reads go through the
  // library's own (in this build, tiny) stream buffer.
  std::FILE* stream = pm_openr(input->name());
  Image image;
  bool complete = false;
  try {
    complete = read_image(stream, image);
  } catch (const fuzz::RunEnded& end) {
    check(end.status == 1, "a reader ended the run with a status other than 1");
  }
  pm_close(stream);
  check_plain_reading({data, size}, image, complete);
  if (complete) check_round_trip(image);
  return 0;
}
