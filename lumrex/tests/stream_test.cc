#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

TEST_F(Streams, RowSizesAreCheckedAndEmptyRowsAllowed) {
  void* empty = pm_allocrow(0, 12);
  EXPECT_NE(empty, nullptr);
  pm_freerow(empty);
  auto* row = static_cast<pixel*>(pm_allocrow(1000, 12));
  row[999] = {1, 2, 3};
  pm_freerow(row);
  EXPECT_EXIT(pm_allocrow(-1, 12), testing::ExitedWithCode(1),
              "^lumrex-test: cannot allocate a row of -1");
  EXPECT_EXIT(pm_allocrow(1, 0), testing::ExitedWithCode(1), "^lumrex-test: cannot allocate");
  // Under AddressSanitizer a warning line may come first.
  EXPECT_EXIT(pm_allocrow(2147483647, 2147483647), testing::ExitedWithCode(1),
              "(^|\n)lumrex-test: out of memory");
}

}  // namespace
