// Throughput of the per-row work dusk does: the dimming row loop, and reading
// and writing rows of the raw (8- and 16-bit) and plain forms through
// in-memory streams, alone and together as dusk's loop takes them, with the
// row loops built for each instruction-set level of the processor (the
// plain reader's kernel is the processor's own, chosen as it starts). Rows
// of 6000 pixels show the cost per byte, rows of 200 what each call costs
// too. Bytes per second count the encoded bytes read or written; for the
// loop, those read.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dim_image.h"
#include "lumrex/instruction_sets.h"
#include "lumrex/lumrex.h"

namespace {

// Rows in each in-memory stream before it is rewound.
constexpr int kRows = 64;

// The levels of the processor that the row loops are built for, as
// benchmark arguments: 0 for the baseline, 1 for x86-64-v3.
std::vector<std::int64_t> processor_levels() {
  std::vector<std::int64_t> levels = {0};
  if (lumrex::processor_level() >= lumrex::Level::kX86_64_V3) levels.push_back(1);
  return levels;
}

// Holds the row loops at the level of argument `arg` while it lives.
class AtLevel {
 public:
  AtLevel(const benchmark::State& state, int arg) : found_(lumrex::processor_level()) {
    lumrex::set_processor_level(state.range(arg) == 0 ? lumrex::Level::kBaseline
                                                      : lumrex::Level::kX86_64_V3);
  }
  ~AtLevel() { lumrex::set_processor_level(found_); }
  AtLevel(const AtLevel&) = delete;
  AtLevel& operator=(const AtLevel&) = delete;

 private:
  lumrex::Level found_;
};

// A row of varied samples, all at most maxval.
std::vector<pixel> test_row(int cols, pixval maxval) {
  std::vector<pixel> row(static_cast<std::size_t>(cols));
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
  const int cols = static_cast<int>(row.size());
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  ppm_writeppminit(stream, cols, kRows, maxval, forceplain);
  for (int r = 0; r < kRows; ++r) ppm_writeppmrow(stream, row.data(), cols, maxval, forceplain);
  std::fclose(stream);
  std::string bytes(data, size);
  std::free(data);
  return bytes;
}

// A memory stream over bytes with a buffer of the size dusk gives standard
// input and output, rewound to the first row after every kRows rows.
class RowStream {
 public:
  RowStream(std::string& bytes, const char* mode)
      : stream_(fmemopen(bytes.data(), bytes.size(), mode)), buffer_(new char[kBufferBytes]) {
    std::setvbuf(stream_, buffer_.get(), _IOFBF, kBufferBytes);
  }
  ~RowStream() { std::fclose(stream_); }
  std::FILE* get() const { return stream_; }
  void mark_first_row() { first_row_ = std::ftell(stream_); }
  void next_row() {
    if (++rows_ % kRows == 0) std::fseek(stream_, first_row_, SEEK_SET);
  }

 private:
  static constexpr std::size_t kBufferBytes = 1 << 17;
  std::FILE* stream_;
  std::unique_ptr<char[]> buffer_;
  long first_row_ = 0;
  long rows_ = 0;
};

void BM_DimRow(benchmark::State& state) {
  const AtLevel at(state, 0);
  constexpr int kCols = 6000;
  const std::vector<pixel> input = test_row(kCols, 65535);
  std::vector<pixel> output(kCols);
  for (auto _ : state) {
    dim_row(input.data(), output.data(), kCols, 32768);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kCols * static_cast<std::int64_t>(sizeof(pixel)));
}
BENCHMARK(BM_DimRow)->ArgName("level")->ArgsProduct({processor_levels()});

// The cases of the row benchmarks: maxval, 1 for the plain form, the
// row's width and the level.
void row_cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"maxval", "plain", "cols", "level"});
  for (const std::int64_t level : processor_levels()) {
    for (const int cols : {6000, 200}) {
      b->Args({255, 0, cols, level});
      b->Args({65535, 0, cols, level});
      b->Args({255, 1, cols, level});
      b->Args({65535, 1, cols, level});
    }
  }
}

struct RowCase {
  explicit RowCase(const benchmark::State& state)
      : maxval(static_cast<pixval>(state.range(0))),
        plain(static_cast<int>(state.range(1))),
        cols(static_cast<int>(state.range(2))),
        row(test_row(cols, maxval)),
        image(encoded_image(row, maxval, plain)),
        row_bytes(image.size() / kRows) {}
  pixval maxval;
  int plain;
  int cols;
  std::vector<pixel> row;
  std::string image;
  std::size_t row_bytes;  // the header's share is too small to matter
};

void BM_ReadRow(benchmark::State& state) {
  const AtLevel at(state, 3);
  RowCase c(state);
  RowStream in(c.image, "rb");
  int cols, rows, format;
  pixval maxval;
  ppm_readppminit(in.get(), &cols, &rows, &maxval, &format);
  in.mark_first_row();
  for (auto _ : state) {
    ppm_readppmrow(in.get(), c.row.data(), cols, maxval, format);
    benchmark::DoNotOptimize(c.row.data());
    in.next_row();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.row_bytes));
}
BENCHMARK(BM_ReadRow)->Apply(row_cases);

void BM_WriteRow(benchmark::State& state) {
  const AtLevel at(state, 3);
  RowCase c(state);
  // Room for the image and the null byte that fmemopen adds on a flush.
  std::string image(c.image.size() + 1, '\0');
  RowStream out(image, "wb");
  ppm_writeppminit(out.get(), c.cols, kRows, c.maxval, c.plain);
  out.mark_first_row();
  for (auto _ : state) {
    ppm_writeppmrow(out.get(), c.row.data(), c.cols, c.maxval, c.plain);
    out.next_row();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.row_bytes));
}
BENCHMARK(BM_WriteRow)->Apply(row_cases);

// A row read, dimmed and written, as in dusk's loop: raw 8-bit in, the
// chosen form out.
void BM_DimImageRow(benchmark::State& state) {
  const AtLevel at(state, 3);
  RowCase c(state);
  std::string raw = encoded_image(c.row, c.maxval, 0);
  std::string image(c.image.size() + 1, '\0');
  RowStream in(raw, "rb");
  RowStream out(image, "wb");
  int cols, rows, format;
  pixval maxval;
  ppm_readppminit(in.get(), &cols, &rows, &maxval, &format);
  ppm_writeppminit(out.get(), cols, kRows, maxval, c.plain);
  in.mark_first_row();
  out.mark_first_row();
  std::vector<pixel> dimmed(c.row.size());
  for (auto _ : state) {
    ppm_readppmrow(in.get(), c.row.data(), cols, maxval, format);
    dim_row(c.row.data(), dimmed.data(), cols, 32768);
    ppm_writeppmrow(out.get(), dimmed.data(), cols, maxval, c.plain);
    in.next_row();
    out.next_row();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(raw.size() / kRows));
}
BENCHMARK(BM_DimImageRow)->Apply(row_cases);

}  // namespace

BENCHMARK_MAIN();
