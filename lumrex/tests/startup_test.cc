#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "lumrex/lumrex.h"
#include "stream_helpers.h"

namespace {

// Runs ppm_init over a copy of args (program name first) and returns what is left.
std::vector<std::string> init(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  ppm_init(&argc, argv.data());
  EXPECT_EQ(argv[argc], nullptr);
  return {argv.begin(), argv.begin() + argc};
}

struct InitCase {
  std::vector<std::string> args;
  std::vector<std::string> left;
  friend void PrintTo(const InitCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) *os << "'" << arg << "' ";
  }
};

class TakesOnlyItsOwnOptions : public testing::TestWithParam<InitCase> {};

TEST_P(TakesOnlyItsOwnOptions, LeavingTheRestInOrder) {
  EXPECT_EQ(init(GetParam().args), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Init, TakesOnlyItsOwnOptions,
    testing::Values(InitCase{{"dusk"}, {"dusk"}},
                    InitCase{{"dusk", "0.5", "f"}, {"dusk", "0.5", "f"}},
                    InitCase{{"dusk", "-plain", "0.5"}, {"dusk", "0.5"}},
                    InitCase{{"dusk", "0.5", "--plain", "f"}, {"dusk", "0.5", "f"}},
                    InitCase{{"dusk", "-0", "-0.5", "-1e3", "-", "-x", "--y"},
                             {"dusk", "-0", "-0.5", "-1e3", "-", "-x", "--y"}},
                    InitCase{{"dusk", "--", "-plain", "--"}, {"dusk", "-plain", "--"}},
                    InitCase{{"dusk", "-plain", "a", "--", "-plain"}, {"dusk", "a", "-plain"}},
                    InitCase{{"dusk", "-pla", "plain"}, {"dusk", "-pla", "plain"}},
                    // A help request leaves nothing, so that usage follows.
                    InitCase{{"dusk", "0.5", "-help", "f"}, {"dusk"}},
                    InitCase{{"dusk", "-h"}, {"dusk"}}, InitCase{{"dusk", "--h"}, {"dusk"}},
                    InitCase{{"dusk", "--", "-help"}, {"dusk", "-help"}}));

TEST(Init, VersionPrintsTheProgramNameAndExits) {
  EXPECT_EXIT(init({"/usr/bin/dusk", "-version", "0.5"});
              std::fflush(stdout), testing::ExitedWithCode(0), "");
}

TEST(Init, AnEmptyArgumentVectorIsRefused) {
  int argc = 0;
  char* argv[] = {nullptr};
  EXPECT_EXIT(ppm_init(&argc, argv), testing::ExitedWithCode(1), "started without a program name");
}

TEST(Usage, GoesToStandardErrorWithStatusOne) {
  init({"/some/where/dusk"});
  EXPECT_EXIT(pm_usage("x [y]\n"), testing::ExitedWithCode(1), "^usage: dusk x \\[y\\]\n$");
}

TEST(Usage, AfterAHelpRequestGoesToStandardOutputWithStatusZero) {
  init({"dusk", "--help"});
  EXPECT_EXIT(pm_usage("x [y]\n"), testing::ExitedWithCode(0), "^$");
}

TEST(Error, NamesTheProgramAndFormatsTheMessage) {
  init({"./tool"});
  EXPECT_EXIT(pm_error("%d %s", 42, "things"), testing::ExitedWithCode(1), "^tool: 42 things\n$");
}

TEST(Streams, DashIsStandardInputAndFailuresAreReported) {
  init({"dusk"});
  EXPECT_EQ(pm_openr("-"), stdin);
  EXPECT_EXIT(pm_openr("/nonexistent"), testing::ExitedWithCode(1),
              "^dusk: cannot open /nonexistent: No such file or directory\n$");
  EXPECT_EXIT(pm_openr("/"), testing::ExitedWithCode(1), "^dusk: cannot open /: Is a directory\n$");
  std::FILE* stream = lumrex_testing::stream_of("x");
  pm_close(stream);
}

TEST(Rows, SizesAreCheckedAndEmptyRowsAllowed) {
  init({"dusk"});
  void* empty = pm_allocrow(0, 12);
  EXPECT_NE(empty, nullptr);
  pm_freerow(empty);
  auto* row = static_cast<pixel*>(pm_allocrow(1000, 12));
  row[999] = {1, 2, 3};
  pm_freerow(row);
  EXPECT_EXIT(pm_allocrow(-1, 12), testing::ExitedWithCode(1),
              "^dusk: cannot allocate a row of -1");
  EXPECT_EXIT(pm_allocrow(1, 0), testing::ExitedWithCode(1), "^dusk: cannot allocate");
  EXPECT_EXIT(pm_allocrow(2147483647, 2147483647), testing::ExitedWithCode(1),
              "^dusk: out of memory");
}

}  // namespace
