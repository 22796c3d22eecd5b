// Arbitrary bytes through lumrex's header and row readers. Every sample read
// must be at most maxval, and every image that reads completely is written
// back (plain if it came plain, raw otherwise) and must read back the same.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "harness.h"
#include "internal.h"

namespace {

// Zero-width rows hold no bytes, so reading more than a few of them tells
// nothing; the filter target covers a height of that many.
constexpr int kZeroWidthRows = 3;

struct Image {
  int cols = 0;
  int rows = 0;
  pixval maxval = 0;
  int format = 0;
  std::vector<pixel> pixels;
};

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_codec: %s\n", what);
  std::abort();
}

int rows_to_read(const Image& image) {
  return image.cols == 0 && image.rows > kZeroWidthRows ? kZeroWidthRows : image.rows;
}

// Reads a whole image; a reader that ends the run throws fuzz::RunEnded.
// Returns false for a width whose rows would pass the memory limit.
bool read_image(std::FILE* stream, Image& image) {
  ppm_readppminit(stream, &image.cols, &image.rows, &image.maxval, &image.format);
  check(image.cols >= 0 && image.rows >= 0, "negative width or height");
  check(image.maxval >= 1 && image.maxval <= 65535, "maxval out of range");
  if (static_cast<std::size_t>(image.cols) > fuzz::kRowByteLimit / sizeof(pixel)) return false;
  std::vector<pixel> row(static_cast<std::size_t>(image.cols));
  for (int r = 0; r < rows_to_read(image); ++r) {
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

void check_round_trip(const Image& image) {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&bytes, &size);
  check(out != nullptr, "open_memstream failed");
  const int plain = is_plain(image.format);
  const auto cols = static_cast<std::size_t>(image.cols);
  try {
    ppm_writeppminit(out, image.cols, image.rows, image.maxval, plain);
    for (int r = 0; r < rows_to_read(image); ++r)
      ppm_writeppmrow(out, image.pixels.data() + r * cols, image.cols, image.maxval, plain);
  } catch (const fuzz::RunEnded&) {
    check(false, "writing an image that was read ended the run");
  }
  check(std::fclose(out) == 0, "closing the memory stream failed");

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
  std::FILE* stream = std::fopen(input->name(), "rb");
  check(stream != nullptr, "cannot open the input file");
  Image image;
  bool complete = false;
  try {
    complete = read_image(stream, image);
  } catch (const fuzz::RunEnded& end) {
    check(end.status == 1, "a reader ended the run with a status other than 1");
  }
  std::fclose(stream);
  if (complete) check_round_trip(image);
  return 0;
}
