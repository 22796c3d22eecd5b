// The bare cost of dusk's design on a raw PPM image: the same three
// whole-row passes that dim_image takes (bytes to 32-bit samples, the 16.16
// scale into a second row, the samples back to bytes), with no checks and
// no stdio: whole rows come in and go out by read(2) and write(2), as many
// as fill a block the size of dusk's stream buffers. Built for the machine
// it runs on, it is what bench/run.sh holds dusk's raw cases to. With
// -fused it scales bytes to bytes in one pass instead, to show what the
// three passes cost.
//
//   reference_dim [-fused] dimfactor file
//
// The file must be a raw PPM (P6) whose header holds no comment; the output
// is byte for byte dusk's.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlockBytes = 1 << 17;

int next_byte(int fd) {
  unsigned char c;
  return read(fd, &c, 1) == 1 ? c : -1;
}

// A header field and the one white-space byte after it.
unsigned read_field(int fd) {
  int c = next_byte(fd);
  while (c == ' ' || (c >= '\t' && c <= '\r')) c = next_byte(fd);
  unsigned value = 0;
  for (; c >= '0' && c <= '9'; c = next_byte(fd)) value = value * 10 + (c - '0');
  return value;
}

void read_fully(int fd, std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t got = read(fd, bytes, count);
    if (got <= 0) std::exit(1);
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
}

void write_fully(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    const ssize_t put = write(STDOUT_FILENO, bytes, count);
    if (put <= 0) std::exit(1);
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

void unpack(const std::uint8_t* bytes, std::uint32_t* samples, std::size_t count, bool words) {
  if (words)
    for (std::size_t i = 0; i < count; ++i) samples[i] = bytes[2 * i] << 8 | bytes[2 * i + 1];
  else
    for (std::size_t i = 0; i < count; ++i) samples[i] = bytes[i];
}

void scale(const std::uint32_t* in, std::uint32_t* out, std::size_t count, std::uint32_t factor) {
  for (std::size_t i = 0; i < count; ++i) out[i] = (factor * in[i]) >> 16;
}

void pack(const std::uint32_t* samples, std::uint8_t* bytes, std::size_t count, bool words) {
  if (words)
    for (std::size_t i = 0; i < count; ++i) {
      bytes[2 * i] = static_cast<std::uint8_t>(samples[i] >> 8);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(samples[i]);
    }
  else
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(samples[i]);
}

void scale_fused(const std::uint8_t* in, std::uint8_t* out, std::size_t count, bool words,
                 std::uint32_t factor) {
  if (words)
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t sample = (factor * (in[2 * i] << 8 | in[2 * i + 1])) >> 16;
      out[2 * i] = static_cast<std::uint8_t>(sample >> 8);
      out[2 * i + 1] = static_cast<std::uint8_t>(sample);
    }
  else
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<std::uint8_t>((factor * in[i]) >> 16);
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool fused = argc == 4 && std::strcmp(argv[1], "-fused") == 0;
  if (argc != (fused ? 4 : 3)) {
    std::fputs("usage: reference_dim [-fused] dimfactor file\n", stderr);
    return 2;
  }
  const double dimfactor = std::atof(argv[fused ? 2 : 1]);
  const int fd = open(argv[fused ? 3 : 2], O_RDONLY);
  next_byte(fd);
  next_byte(fd);
  const unsigned cols = read_field(fd);
  const unsigned rows = read_field(fd);
  const unsigned maxval = read_field(fd);
  const auto factor = static_cast<std::uint32_t>(static_cast<std::int32_t>(dimfactor * 65536.0));

  const bool words = maxval > 255;
  const std::size_t samples = 3 * static_cast<std::size_t>(cols);
  const std::size_t row_bytes = samples * (words ? 2 : 1);
  const std::size_t block_rows = std::max<std::size_t>(1, kBlockBytes / row_bytes);
  // Left as malloc gives them: filling them first would cost what dusk
  // does not pay.
  auto* in = static_cast<std::uint8_t*>(std::malloc(block_rows * row_bytes));
  auto* out = static_cast<std::uint8_t*>(std::malloc(block_rows * row_bytes));
  auto* input_row = static_cast<std::uint32_t*>(std::malloc(samples * sizeof(std::uint32_t)));
  auto* output_row = static_cast<std::uint32_t*>(std::malloc(samples * sizeof(std::uint32_t)));

  // The pipe as large as dusk makes it, so that the two differ only in
  // their passes.
  fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(2 * kBlockBytes));
  char header[64];
  write_fully(header, static_cast<std::size_t>(std::snprintf(
                          header, sizeof header, "P6\n%u %u\n%u\n", cols, rows, maxval)));
  for (std::size_t row = 0; row < rows; row += block_rows) {
    const std::size_t count = std::min<std::size_t>(block_rows, rows - row);
    read_fully(fd, in, count * row_bytes);
    for (std::size_t r = 0; r < count; ++r) {
      const std::uint8_t* from = in + r * row_bytes;
      std::uint8_t* to = out + r * row_bytes;
      if (fused) {
        scale_fused(from, to, samples, words, factor);
      } else {
        unpack(from, input_row, samples, words);
        scale(input_row, output_row, samples, factor);
        pack(output_row, to, samples, words);
      }
    }
    write_fully(out, count * row_bytes);
  }
  return 0;
}
