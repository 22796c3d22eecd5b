// Inputs that the fuzzers (fuzz/) found to go wrong, run through dim_image
// in a child process so that its exit can be checked.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dim_image.h"
#include "support/process.h"

namespace {

using testing_support::TempFile;

// Runs dim_image with a little CPU time, more than a thousand times what any
// of these inputs needs, so that a loop that spins ends the child by SIGXCPU
// instead of stalling the suite.
[[noreturn]] void dim_with_cpu_limit(const std::string& in, const std::string& out, double factor) {
  const rlimit cpu{2, 2};
  setrlimit(RLIMIT_CPU, &cpu);
  if (std::freopen(out.c_str(), "wb", stdout) == nullptr) std::abort();
  dim_image(std::fopen(in.c_str(), "rb"), factor);
}

TEST(FuzzFindings, ZeroWidthImagesOfAHugeHeightAreRefusedAtOnce) {
  // Rows of no pixels hold no bytes, so a filter that read them would spin
  // through all two billion of them under the limit of processor time: the
  // header must be refused before any row.
  for (const std::string header : {"P6\n0 2147483647\n255\n", "P1\n0 2147483647\n"}) {
    const TempFile in(header);
    const TempFile out("");
    EXPECT_EXIT(dim_with_cpu_limit(in.path(), out.path(), 0.5), testing::ExitedWithCode(1),
                ": bad image header: the width is 0\n$")
        << header;
    EXPECT_EQ(testing_support::read_file(out.path()), "") << header;
  }
}

}  // namespace
