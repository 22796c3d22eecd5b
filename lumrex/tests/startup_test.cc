/*
 * Checks how ppm_init edits an argument vector in place, and how what it finds there steers the
 * text, stream and exit status of pm_usage and pm_error. That state outlives the call, so the
 * usage and error tests run init first and then the call that ends the process. EXPECT_EXIT runs
 * that call in a child and matches its pattern against standard error alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "lumrex/lumrex.h"
#include "stream_helpers.h"

namespace {

// Runs ppm_init over a copy of args (program name first) and returns what is left.
std::vector<std::string> init(std::vector<std::string> args) {
  // The pointers lead into this function's own strings, which live until the result has been
  // copied out. argc leaves out the closing null, which must still follow the last argument kept:
  // "dusk", "-plain", "0.5" go in with argc 3 and come out with argc 2 and argv[2] null.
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

// The first "--" is dropped and ends the options, so a "-plain", "-help" or second "--" after it
// stays. Negative numbers, a lone dash and unknown options pass through.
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

TEST(Init, VersionPrintsTheProgramNameAndVersionAndExits) {
  // The child's standard output goes to a file that the test reads after.
  std::FILE* printed = std::tmpfile();
  ASSERT_NE(printed, nullptr);
  // After dup2 the child's standard output shares the temporary file with the parent, which can
  // then read what the child printed; "^$" demands an empty standard error.
  EXPECT_EXIT(
      {
        dup2(fileno(printed), STDOUT_FILENO);
        init({"/usr/bin/dusk", "-version", "0.5"});
      },
      testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(lumrex_testing::contents_of(printed), "dusk " LUMREX_VERSION "\n");
  std::fclose(printed);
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

}  // namespace
