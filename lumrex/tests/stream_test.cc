#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lumrex/lumrex.h"
#include "stream_helpers.h"

namespace {

class Streams : public testing::Test {
 protected:
  void SetUp() override { lumrex_testing::start_bare(); }
};

TEST_F(Streams, DashIsStandardInputAndFailuresAreReported) {
  EXPECT_EQ(pm_openr("-"), stdin);
  EXPECT_EXIT(pm_openr("/nonexistent"), testing::ExitedWithCode(1),
              "^lumrex-test: cannot open /nonexistent: No such file or directory\n$");
  EXPECT_EXIT(pm_openr("/"), testing::ExitedWithCode(1),
              "^lumrex-test: cannot open /: Is a directory\n$");
  std::FILE* stream = lumrex_testing::stream_of("x");
  pm_close(stream);
}

TEST_F(Streams, RowsStartOnACacheLineAndTheirSizesAreChecked) {
  void* empty = pm_allocrow(0, 12);
  EXPECT_NE(empty, nullptr);
  pm_freerow(empty);
  // Rows of odd sizes kept alive together, so that each starts where the
  // last left the heap.
  std::vector<pixel*> rows;
  for (const int cols : {1, 3, 7, 1000, 5, 6000}) {
    rows.push_back(static_cast<pixel*>(pm_allocrow(cols, 12)));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rows.back()) % 64, 0u) << cols << " pixels";
    rows.back()[cols - 1] = {1, 2, 3};
  }
  for (pixel* row : rows) pm_freerow(row);
  EXPECT_EXIT(pm_allocrow(-1, 12), testing::ExitedWithCode(1),
              "^lumrex-test: cannot allocate a row of -1");
  EXPECT_EXIT(pm_allocrow(1, 0), testing::ExitedWithCode(1), "^lumrex-test: cannot allocate");
  // Under AddressSanitizer a warning line may come first.
  EXPECT_EXIT(pm_allocrow(2147483647, 2147483647), testing::ExitedWithCode(1),
              "(^|\n)lumrex-test: out of memory");
}

TEST_F(Streams, ClosingLeavesASeekableInputJustPastWhatWasRead) {
  // The descriptor is shared, as a shell shares one between the commands
  // that read a file in turn; the next one must find "rest" there.
  const std::string bytes = "P6\n2 1\n255\nabcdefrest";
  std::FILE* file = lumrex_testing::stream_of(bytes);
  const int descriptor = fileno(file);
  std::FILE* stream = fdopen(dup(descriptor), "rb");
  int cols, rows, format;
  pixval maxval;
  ppm_readppminit(stream, &cols, &rows, &maxval, &format);
  std::vector<pixel> row(cols);
  ppm_readppmrow(stream, row.data(), cols, maxval, format);
  pm_close(stream);
  EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), static_cast<off_t>(bytes.size() - 4));
  std::fclose(file);

  // A pipe has no position to go back to, and that is no error.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "xyz", 3), 3);
  close(ends[1]);
  std::FILE* pipe_stream = fdopen(ends[0], "rb");
  EXPECT_EQ(std::getc(pipe_stream), 'x');
  pm_close(pipe_stream);

  // A stream over memory has no descriptor to put back at all.
  char bytes_in_memory[] = "xyz";
  std::FILE* memory_stream = fmemopen(bytes_in_memory, 3, "rb");
  EXPECT_EQ(std::getc(memory_stream), 'x');
  pm_close(memory_stream);
}

}  // namespace
