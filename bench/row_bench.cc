// Throughput of the per-row steps dusk takes: the dim kernel, and reading
// and writing rows of the raw (8- and 16-bit) and plain forms through
// in-memory streams. Bytes per second count the image's encoded bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dim_image.h"
#include "lumrex/lumrex.h"

namespace {

constexpr int kCols = 6000;
// Rows in each in-memory stream before it is rewound.
constexpr int kRows = 64;

// A row of varied samples, all at most maxval.
std::vector<pixel> test_row(pixval maxval) {
  std::vector<pixel> row(kCols);
  std::uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1103515245 + 12345;
    return (state >> 8) % (maxval + 1);
  };
  for (pixel& p : row) p = {next(), next(), next()};
  return row;
}

// A whole image in the given form: a header and kRows copies of row.
std::string encoded_image(const std::vector<pixel>& row, pixval maxval, int forceplain) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  ppm_writeppminit(stream, kCols, kRows, maxval, forceplain);
  for (int r = 0; r < kRows; ++r) ppm_writeppmrow(stream, row.data(), kCols, maxval, forceplain);
  std::fclose(stream);
  std::string bytes(data, size);
  std::free(data);
  return bytes;
}

void BM_DimRow(benchmark::State& state) {
  const std::vector<pixel> input = test_row(65535);
  std::vector<pixel> output(kCols);
  for (auto _ : state) {
    dim_row(input.data(), output.data(), kCols, 32768);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kCols * static_cast<std::int64_t>(sizeof(pixel)));
}
BENCHMARK(BM_DimRow);

// Arguments: maxval, and 1 for the plain form.
void BM_ReadRow(benchmark::State& state) {
  const auto maxval = static_cast<pixval>(state.range(0));
  std::string image = encoded_image(test_row(maxval), maxval, static_cast<int>(state.range(1)));
  std::FILE* stream = fmemopen(image.data(), image.size(), "rb");
  int cols;
  int rows;
  pixval image_maxval;
  int format;
  ppm_readppminit(stream, &cols, &rows, &image_maxval, &format);
  const long data_start = std::ftell(stream);
  const auto row_bytes = static_cast<std::int64_t>(image.size() - data_start) / kRows;

  std::vector<pixel> row(kCols);
  int rows_left = kRows;
  for (auto _ : state) {
    if (rows_left-- == 0) {
      std::fseek(stream, data_start, SEEK_SET);
      rows_left = kRows - 1;
    }
    ppm_readppmrow(stream, row.data(), kCols, maxval, format);
    benchmark::DoNotOptimize(row.data());
  }
  std::fclose(stream);
  state.SetBytesProcessed(state.iterations() * row_bytes);
}
BENCHMARK(BM_ReadRow)
    ->ArgNames({"maxval", "plain"})
    ->Args({255, 0})
    ->Args({65535, 0})
    ->Args({255, 1});

void BM_WriteRow(benchmark::State& state) {
  const auto maxval = static_cast<pixval>(state.range(0));
  const int plain = static_cast<int>(state.range(1));
  const std::vector<pixel> row = test_row(maxval);
  // Room for the image and the null byte that fmemopen adds on a flush.
  std::string image(encoded_image(row, maxval, plain).size() + 1, '\0');
  std::FILE* stream = fmemopen(image.data(), image.size(), "wb");
  ppm_writeppminit(stream, kCols, kRows, maxval, plain);
  const long data_start = std::ftell(stream);
  const auto row_bytes = static_cast<std::int64_t>(image.size() - 1 - data_start) / kRows;

  int rows_left = kRows;
  for (auto _ : state) {
    if (rows_left-- == 0) {
      std::fseek(stream, data_start, SEEK_SET);
      rows_left = kRows - 1;
    }
    ppm_writeppmrow(stream, row.data(), kCols, maxval, plain);
  }
  std::fclose(stream);
  state.SetBytesProcessed(state.iterations() * row_bytes);
}
BENCHMARK(BM_WriteRow)
    ->ArgNames({"maxval", "plain"})
    ->Args({255, 0})
    ->Args({65535, 0})
    ->Args({255, 1});

}  // namespace

BENCHMARK_MAIN();
