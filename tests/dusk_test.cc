// End-to-end runs of the built dusk binary.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "plain_reference.h"
#include "support/dusk_program.h"
#include "support/pnm_bytes.h"
#include "support/process.h"

namespace {

using namespace std::string_literals;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::dusk;
using testing_support::dusk_binary;
using testing_support::Image;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDirectory;
using testing_support::TempFile;
using testing_support::testing_node_launcher;
using testing_support::testing_windows_build;

const std::string kSynopsis =
    "dimfactor [ppmfile]\n"
    "        dimfactor: 0.0 = total blackness, 1.0 = original picture\n";
const std::string kRangeMessage = "dim factor must be in the range from 0.0 to 1.0 \n";
const std::string kUsage = "usage: dusk " + kSynopsis;
const std::string kRangeError = "dusk: " + kRangeMessage;

RunResult dusk_on(const std::string& input, const std::vector<std::string>& args) {
  RunOptions options;
  options.input = input;
  return dusk(args, options);
}

// The output that the fixed-point rule gives, worked out here from the
// factor's exact value: floor(factor * 65536), then floor(fixed * s / 65536);
// the plain form in the writer's lines, written a number at a time.
std::string expected_output(const Image& image, double factor, bool plain = false) {
  const auto fixed = static_cast<std::uint64_t>(std::floor(factor * 65536.0));
  Image dimmed = image;
  dimmed.channels = 3;
  dimmed.samples.clear();
  for (unsigned s : testing_support::rgb_samples(image))
    dimmed.samples.push_back(static_cast<unsigned>(fixed * s / 65536));
  if (!plain) return testing_support::raw_bytes(dimmed);
  return testing_support::header(dimmed, '3') +
         lumrex_testing::plain_rows_one_number_at_a_time(dimmed.samples, 3 * dimmed.width);
}

// The dusk under test, copied where another user may run it: its build may
// lie in a folder that only its owner may enter (a clone in a folder made
// by mktemp -d, a home folder of mode 0700), which the user that permission
// tests run as cannot pass through. The npm package's launcher is copied
// with its package, whose files it reads.
class DuskForAnotherUser {
 public:
  DuskForAnotherUser() {
    if (testing_node_launcher()) {
      const std::filesystem::path script = std::filesystem::canonical(dusk_binary());
      const std::filesystem::path package = script.parent_path().parent_path();
      const std::filesystem::path copy = folder_.path() / package.filename();
      std::filesystem::copy(package, copy, std::filesystem::copy_options::recursive);
      program_ = copy / script.parent_path().filename() / script.filename();
    } else {
      program_ = folder_.copy_program(dusk_binary(), "dusk");
    }
    RunOptions options;
    options.as_unprivileged_user = true;
    const RunResult version = testing_support::run_program(program_, {"-version"}, options);
    if (version.exit_status != 0)
      unrunnable_ = "another user cannot run a copy of dusk in " + folder_.path() + " (status " +
                    std::to_string(version.exit_status) +
                    "): TMPDIR must name a folder that every user may pass through";
  }

  // Why another user cannot run the copy, or nothing when it can.
  const std::string& unrunnable() const { return unrunnable_; }

  RunResult run(const std::vector<std::string>& args, RunOptions options) const {
    options.as_unprivileged_user = true;
    return testing_support::run_program(program_, args, options);
  }

 private:
  TempDirectory folder_;
  std::string program_;
  std::string unrunnable_;
};

// A 2x1 8-bit image with the given samples.
std::string two_pixels(std::vector<unsigned> samples) {
  return testing_support::raw_bytes(Image{2, 1, 255, 3, std::move(samples)});
}

const Image kSample{2, 1, 255, 3, {255, 128, 1, 0, 254, 77}};

// --- Arguments -----------------------------------------------------------

struct ArgumentCase {
  std::vector<std::string> args;
  int status;
  std::string err;
  friend void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << "dusk";
    for (const std::string& arg : c.args) *os << " '" << arg << "'";
  }
};

class ArgumentErrors : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentErrors, EndTheRunWithTheirMessageAndNoOutput) {
  const ArgumentCase& c = GetParam();
  const RunResult result = dusk_on(testing_support::raw_bytes(kSample), c.args);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Invocation, ArgumentErrors,
    testing::Values(
        ArgumentCase{{}, 1, kUsage}, ArgumentCase{{"abc"}, 1, kUsage},
        ArgumentCase{{""}, 1, kUsage}, ArgumentCase{{"-0.01"}, 1, kRangeError},
        ArgumentCase{{"1.0000001"}, 1, kRangeError}, ArgumentCase{{"1e999"}, 1, kRangeError},
        ArgumentCase{{"-1e999"}, 1, kRangeError}, ArgumentCase{{"nan"}, 1, kRangeError},
        ArgumentCase{{"-inf"}, 1, kRangeError}, ArgumentCase{{"2", "-plain"}, 1, kRangeError},
        // The factor is checked before any file is opened or arguments counted.
        ArgumentCase{{"5", "/nonexistent/x.ppm", "extra"}, 1, kRangeError},
        ArgumentCase{{"abc", "/nonexistent/x.ppm", "extra"}, 1, kUsage},
        // The file is opened before the count is checked.
        ArgumentCase{{"0.5", "/nonexistent/x.ppm", "extra"},
                     1,
                     "dusk: cannot open /nonexistent/x.ppm: No such file or directory\n"},
        ArgumentCase{{"0.5", "/nonexistent/x.ppm"},
                     1,
                     "dusk: cannot open /nonexistent/x.ppm: No such file or directory\n"},
        ArgumentCase{{"0.5", "/"}, 1, "dusk: cannot open /: Is a directory\n"},
        // A run that fails says nothing of a factor's ignored text.
        ArgumentCase{{"2,5"}, 1, kRangeError}, ArgumentCase{{"0,5", "-", "extra"}, 1, kUsage},
        ArgumentCase{{"0,5", "/nonexistent/x.ppm"},
                     1,
                     "dusk: cannot open /nonexistent/x.ppm: No such file or directory\n"},
        ArgumentCase{{"0.5", "-", "extra"}, 1, kUsage},
        // Options are taken out before the count is tested; after "--"
        // nothing is an option.
        ArgumentCase{{"-plain"}, 1, kUsage}, ArgumentCase{{"--", "-plain"}, 1, kUsage},
        ArgumentCase{{"--", "-0.5"}, 1, kRangeError}, ArgumentCase{{"-unknown"}, 1, kUsage}));

TEST(Invocation, ExtraArgumentAfterAReadableFileIsAUsageError) {
  const TempFile file(testing_support::raw_bytes(kSample));
  const RunResult result = dusk({"0.5", file.path(), "extra"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, kUsage);
  EXPECT_EQ(result.out, "");
}

TEST(Invocation, UnreadableFileIsReportedByName) {
  if (testing_windows_build())
    GTEST_SKIP() << "Windows grants access by ACLs, which wine does not keep, and wine runs only "
                    "as the user who owns its prefix, so the tests cannot take a file away from it";
  const DuskForAnotherUser other;
  if (!other.unrunnable().empty()) GTEST_SKIP() << other.unrunnable();
  const TempFile file(testing_support::raw_bytes(kSample));
  chmod(file.path().c_str(), 0);
  const RunResult result = other.run({"0.5", file.path()}, {});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "dusk: cannot open " + file.path() + ": Permission denied\n");
  EXPECT_EQ(result.out, "");
}

// The number at the start of the factor's argument is the factor. What
// follows it is ignored, and named on standard error with the value read,
// in the fewest digits that read back as it, unless it is only blanks.
TEST(Invocation, AcceptedFactorSpellings) {
  const auto ignored = [](const std::string& rest, const std::string& value) {
    return "dusk: ignored \"" + rest + "\" after the dim factor " + value + "\n";
  };
  struct Spelling {
    std::string text;
    double factor;
    std::string err;
  };
  const std::string input = testing_support::raw_bytes(kSample);
  const std::vector<Spelling> cases = {{"0", 0.0, ""},
                                       {"0.0", 0.0, ""},
                                       {"-0", 0.0, ""},
                                       {"1", 1.0, ""},
                                       {"1.0", 1.0, ""},
                                       {" 0.5", 0.5, ""},
                                       {" 0.5 ", 0.5, ""},
                                       {"0.5\t\n", 0.5, ""},
                                       {"5e-1", 0.5, ""},
                                       {"0.25", 0.25, ""},
                                       {"+0.75", 0.75, ""},
                                       {"0,5", 0.0, ignored(",5", "0")},
                                       {"0.5abc", 0.5, ignored("abc", "0.5")},
                                       {"1e0x", 1.0, ignored("x", "1")},
                                       {"5e-1 %s", 0.5, ignored(" %s", "0.5")},
                                       {"0.3,", 0.3, ignored(",", "0.3")},
                                       {"0.1234567;", 0.1234567, ignored(";", "0.1234567")},
                                       {"-0,5", 0.0, ignored(",5", "-0")}};
  for (const Spelling& c : cases) {
    const RunResult result = dusk_on(input, {c.text});
    EXPECT_EQ(result.exit_status, 0) << c.text;
    EXPECT_EQ(result.err, c.err) << c.text;
    EXPECT_EQ(result.out, expected_output(kSample, c.factor)) << c.text;
  }
}

// An exponent cut short ("0.5e", "0.5e-x") is the C library's to read:
// glibc's reads the number before it, musl's (the npm package's) none.
// Where a number is read, the note names all that follows the longest
// number at the start, the exponent's letter and sign included; the value
// is the text before, which each case writes in the fewest digits.
TEST(Invocation, ACutExponentIsNamedWithTheIgnoredText) {
  struct CutExponent {
    std::string text;
    double factor;
    std::string ignored;
  };
  const std::vector<CutExponent> cases = {{"0.5e", 0.5, "e"},       {"0.5e-x", 0.5, "e-x"},
                                          {"1e", 1.0, "e"},         {"0.5e+", 0.5, "e+"},
                                          {"0.25E-,", 0.25, "E-,"}, {"0.5e 7", 0.5, "e 7"}};
  const std::string input = testing_support::raw_bytes(kSample);
  for (const CutExponent& c : cases) {
    const RunResult result = dusk_on(input, {c.text});
    if (testing_node_launcher()) {
      EXPECT_EQ(result.exit_status, 1) << c.text;
      EXPECT_EQ(result.err, kUsage) << c.text;
      EXPECT_EQ(result.out, "") << c.text;
      continue;
    }
    EXPECT_EQ(result.exit_status, 0) << c.text;
    EXPECT_EQ(result.err, "dusk: ignored \"" + c.ignored + "\" after the dim factor " +
                              std::string(c.text, 0, c.text.size() - c.ignored.size()) + "\n")
        << c.text;
    EXPECT_EQ(result.out, expected_output(kSample, c.factor)) << c.text;
  }
}

TEST(Invocation, HelpShowsTheUsageAndTheOptionsOnStandardOutput) {
  const std::string help = kUsage +
                           "options (each may also be spelt with two dashes):\n"
                           "  -plain        write the plain (text) form of the image\n"
                           "  -version      print the program's name and version, then exit\n"
                           "  -help, -h     print this help, then exit\n"
                           "  --            end the options: every later argument is an operand\n";
  for (const std::string option : {"-help", "--help", "-h", "--h"}) {
    const RunResult result = dusk({option, "0.5"});
    EXPECT_EQ(result.exit_status, 0) << option;
    EXPECT_EQ(result.out, help) << option;
    EXPECT_EQ(result.err, "") << option;
  }
}

TEST(Invocation, VersionNamesTheProgram) {
  for (const std::string option : {"-version", "--version"}) {
    const RunResult result = dusk({option});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "dusk " DUSK_VERSION "\n");
  }
}

// The name a program calls itself when its file has another: a Windows
// program drops the ".exe" in any case and the case of the rest, which
// Windows' file names do not distinguish; elsewhere the name is the file's.
struct ProgramName {
  std::string file;
  std::string on_windows;
  std::string elsewhere;
  friend void PrintTo(const ProgramName& c, std::ostream* os) { *os << c.file; }
};

class ProgramNames : public testing::TestWithParam<ProgramName> {};

TEST_P(ProgramNames, AreTheFilesNameInTheUsageMessagesAndVersion) {
  if (testing_node_launcher())
    GTEST_SKIP() << "the launcher runs the dusk.wasm beside it, which a copy elsewhere lacks, and "
                    "starts it as dusk whatever its own name";
  const ProgramName& c = GetParam();
  const std::string name = testing_windows_build() ? c.on_windows : c.elsewhere;
  const TempDirectory directory;
  const std::string program = directory.copy_program(dusk_binary(), c.file);
  const auto run = [&](const std::vector<std::string>& args) {
    return testing_support::run_program(program, args, {});
  };
  EXPECT_EQ(run({"-version"}).out, name + " " DUSK_VERSION "\n");
  EXPECT_EQ(run({}).err, "usage: " + name + " " + kSynopsis);
  EXPECT_EQ(run({"2"}).err, name + ": " + kRangeMessage);
}

INSTANTIATE_TEST_SUITE_P(Invocation, ProgramNames,
                         testing::Values(ProgramName{"dusk.exe", "dusk", "dusk.exe"},
                                         ProgramName{"DUSK.EXE", "dusk", "DUSK.EXE"},
                                         ProgramName{"Darken.Exe", "darken", "Darken.Exe"}));

TEST(Invocation, ReadsStandardInputOrTheNamedFile) {
  const Image image = testing_support::random_image(5, 3, 255, 3, 7);
  const std::string input = testing_support::raw_bytes(image);
  const TempFile file(input);
  const RunResult from_stdin = dusk_on(input, {"0.5"});
  const RunResult from_dash = dusk_on(input, {"0.5", "-"});
  const RunResult from_file = dusk({"0.5", file.path()});
  for (const RunResult& result : {from_stdin, from_dash, from_file}) {
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expected_output(image, 0.5));
  }
}

// Names in scripts other than Latin, which Windows' narrow calls would
// take through a code page that lacks them; the last needs two UTF-16 code
// units.
class ScriptFileNames : public testing::TestWithParam<std::string> {};

TEST_P(ScriptFileNames, OpenAndAppearInMessagesAsWritten) {
  const std::string name = GetParam();
  const Image image = testing_support::random_image(4, 3, 255, 3, 21);
  const TempFile file(testing_support::raw_bytes(image), name);
  const RunResult found = dusk({"0.5", file.path()});
  EXPECT_EQ(found.exit_status, 0);
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(found.out, expected_output(image, 0.5));

  const TempDirectory empty;
  const std::string missing = empty.path() + "/" + name;
  const RunResult lost = dusk({"0.5", missing});
  EXPECT_EQ(lost.exit_status, 1);
  EXPECT_EQ(lost.err, "dusk: cannot open " + missing + ": No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(Invocation, ScriptFileNames,
                         testing::Values("日本.ppm", "Тёмный.ppm", "σκιά.ppm", "🌒.ppm"));

// A name is the bytes it was given, UTF-8 or not: "img\xff" is not the
// file whose name is U+FFFD, the character that a decoder puts in place of
// a byte it cannot read.
TEST(Invocation, FileNamesAreTheirBytes) {
  if (testing_windows_build())
    GTEST_SKIP() << "Windows' names are UTF-16, into which wine cannot carry a byte that is not "
                    "UTF-8";
  const TempDirectory folder;
  const Image undecodable = testing_support::random_image(2, 2, 255, 3, 31);
  const Image replacement = testing_support::random_image(3, 3, 255, 3, 32);
  const std::string undecodable_name =
      folder.write("img\xff", testing_support::raw_bytes(undecodable));
  const std::string replacement_name =
      folder.write("img\xef\xbf\xbd", testing_support::raw_bytes(replacement));
  for (const auto& [name, image] :
       {std::pair{undecodable_name, undecodable}, std::pair{replacement_name, replacement}}) {
    const RunResult result = dusk({"1.0", name});
    EXPECT_EQ(result.exit_status, 0) << name;
    EXPECT_EQ(result.err, "") << name;
    EXPECT_EQ(result.out, testing_support::raw_bytes(image)) << name;
  }
  const std::string missing = folder.path() + "/gone\xfe.ppm";
  const RunResult lost = dusk({"0.5", missing});
  EXPECT_EQ(lost.exit_status, 1);
  EXPECT_EQ(lost.err, "dusk: cannot open " + missing + ": No such file or directory\n");
}

// Relative paths in the spellings that shells and scripts give, run from
// top/here, which holds in.ppm and deeper/in.ppm, beside top/in.ppm.
TEST(Invocation, RelativePathsLeadFromTheCurrentFolder) {
  const TempDirectory top;
  const std::string here = top.path() + "/here";
  ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((here + "/deeper").c_str(), 0755), 0);
  const Image image = testing_support::random_image(3, 2, 255, 3, 41);
  for (const std::string name : {"in.ppm", "here/in.ppm", "here/deeper/in.ppm"})
    top.write(name, testing_support::raw_bytes(image));
  RunOptions options;
  options.working_directory = here;
  for (const std::string path :
       {"in.ppm", "./in.ppm", "deeper/in.ppm", "./deeper/in.ppm", "deeper//in.ppm",
        "deeper/./in.ppm", "deeper/../in.ppm", "../in.ppm", "./../here/deeper/in.ppm"}) {
    const RunResult result = dusk({"0.5", path}, options);
    EXPECT_EQ(result.exit_status, 0) << path;
    EXPECT_EQ(result.err, "") << path;
    EXPECT_EQ(result.out, expected_output(image, 0.5)) << path;
  }
  for (const std::string path : {"missing.ppm", "./missing.ppm", "deeper/missing.ppm",
                                 "nowhere/in.ppm", "./nowhere/in.ppm", "../nowhere/in.ppm"}) {
    const RunResult result = dusk({"0.5", path}, options);
    EXPECT_EQ(result.exit_status, 1) << path;
    EXPECT_EQ(result.err, "dusk: cannot open " + path + ": No such file or directory\n");
  }
}

// Links are followed wherever they lead, out of the input's folder too, and
// a file in a folder that may be passed through but not listed is read: the
// npm package's launcher opens the input as a native dusk does.
TEST(Invocation, LinksAndUnlistableFoldersLeadToTheFile) {
  const TempDirectory top;
  const std::string folder = top.path() + "/folder";
  const std::string unlisted = top.path() + "/unlisted";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(unlisted.c_str(), 0711), 0);
  const std::string image = testing_support::raw_bytes(kSample);
  top.write("outside.ppm", image);
  top.write("folder/inside.ppm", image);
  top.write("unlisted/hidden.ppm", image);
  ASSERT_EQ(symlink("inside.ppm", (folder + "/near.ppm").c_str()), 0);
  ASSERT_EQ(symlink((top.path() + "/outside.ppm").c_str(), (folder + "/away.ppm").c_str()), 0);
  ASSERT_EQ(symlink("../outside.ppm", (folder + "/up.ppm").c_str()), 0);

  for (const std::string path : {"folder/near.ppm", "folder/away.ppm", "folder/up.ppm"}) {
    const RunResult result = dusk({"0.5", top.path() + "/" + path});
    EXPECT_EQ(result.exit_status, 0) << path;
    EXPECT_EQ(result.err, "") << path;
    EXPECT_EQ(result.out, expected_output(kSample, 0.5)) << path;
  }
  if (testing_windows_build()) return;  // wine keeps no folder permissions, as above
  const DuskForAnotherUser other;
  if (!other.unrunnable().empty()) GTEST_SKIP() << other.unrunnable();
  const RunResult hidden = other.run({"0.5", unlisted + "/hidden.ppm"}, {});
  EXPECT_EQ(hidden.exit_status, 0);
  EXPECT_EQ(hidden.err, "");
  EXPECT_EQ(hidden.out, expected_output(kSample, 0.5));
}

// Writes bytes into a pipe or a FIFO on a thread of its own, as `cat` would
// beside a shell's pipeline, and closes its end when done, or when the
// reader has gone.
class Writer {
 public:
  // Into a new pipe, whose reading end is reading_end().
  explicit Writer(std::string bytes) : bytes_(std::move(bytes)) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    reading_end_ = ends[0];
    // A reader that stops early would otherwise end the tests by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this, end = ends[1]] { testing_support::write_and_close(end, bytes_); });
  }
  // Into the FIFO at `path`, once a reader has opened it; given up after a
  // minute without one.
  Writer(std::string bytes, const std::string& fifo) : bytes_(std::move(bytes)) {
    signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this, fifo] {
      for (int tries = 0; tries < 6000; ++tries) {
        const int end = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (end >= 0) {
          fcntl(end, F_SETFL, 0);
          testing_support::write_and_close(end, bytes_);
          return;
        }
        usleep(10000);
      }
    });
  }
  // The reading end first: a writer that the run left blocked on a full
  // pipe then fails and ends.
  ~Writer() {
    if (reading_end_ >= 0) close(reading_end_);
    thread_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  int reading_end() const { return reading_end_; }

 private:
  std::string bytes_;
  int reading_end_ = -1;
  std::thread thread_;
};

// Inputs that are not files on disk, given by name: the same bytes out as
// from the file, for an image larger than a pipe holds.
class NamedStreams : public testing::Test {
 protected:
  void SetUp() override {
    if (testing_windows_build())
      GTEST_SKIP() << "Windows has no /dev of its own, no FIFOs and no /dev/fd/N for a "
                      "descriptor that a shell passes on; wine's mapping of Unix paths is no "
                      "Windows program's way to them";
  }
  void expect_dimmed(const RunResult& result) {
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == expected_output(image_, 0.5));
  }
  const Image image_ = testing_support::random_image(300, 200, 255, 3, 61);
  const std::string bytes_ = testing_support::raw_bytes(image_);
};

TEST_F(NamedStreams, StandardInputByNameIsAFileOrAPipe) {
  RunOptions from_file;
  from_file.input = bytes_;
  expect_dimmed(dusk({"0.5", "/dev/stdin"}, from_file));
  RunOptions from_pipe = from_file;
  from_pipe.input_through_pipe = true;
  expect_dimmed(dusk({"0.5", "/dev/stdin"}, from_pipe));
}

TEST_F(NamedStreams, AProcessSubstitutionIsReadByItsName) {
  const Writer writer(bytes_);
  RunOptions options;
  options.inherited_descriptor = writer.reading_end();
  expect_dimmed(dusk({"0.5", "/dev/fd/" + std::to_string(writer.reading_end())}, options));
}

TEST_F(NamedStreams, AFifoIsReadByItsName) {
  const TempDirectory directory;
  const std::string fifo = directory.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const Writer writer(bytes_, fifo);
  expect_dimmed(dusk({"0.5", fifo}));
}

TEST_F(NamedStreams, DevicesAreReadAsTheyAre) {
  const RunResult empty = dusk({"0.5", "/dev/null"});
  EXPECT_EQ(empty.exit_status, 1);
  EXPECT_EQ(empty.err, "dusk: the input is empty, not an image\n");
  EXPECT_EQ(empty.out, "");
  const RunResult zeros = dusk({"0.5", "/dev/zero"});
  EXPECT_EQ(zeros.exit_status, 1);
  EXPECT_EQ(zeros.err, "dusk: bad magic number: not a PPM, PGM, PBM or PAM image\n");
  EXPECT_EQ(zeros.out, "");
}

// A descriptor that the caller did not pass is not open, whatever the
// program that runs dusk holds there: each name fails at once.
TEST_F(NamedStreams, ADescriptorNotPassedIsNoFile) {
  for (int fd = 3; fd <= 16; ++fd) {
    // One that these tests' own caller left open reaches dusk too.
    if (fcntl(fd, F_GETFD) != -1) continue;
    for (const std::string folder : {"/dev/fd/", "/proc/self/fd/"}) {
      const std::string name = folder + std::to_string(fd);
      const RunResult result = dusk({"0.5", name});
      EXPECT_EQ(result.exit_status, 1) << name;
      EXPECT_EQ(result.err, "dusk: cannot open " + name + ": No such file or directory\n");
      EXPECT_EQ(result.out, "") << name;
    }
  }
}

// A standard stream that the caller closed is no file by its name either.
TEST_F(NamedStreams, AClosedStandardStreamIsNoFile) {
  for (const std::string name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
    RunOptions options;
    options.input_closed = true;
    const RunResult result = dusk({"0.5", name}, options);
    EXPECT_EQ(result.exit_status, 1) << name;
    EXPECT_EQ(result.err, "dusk: cannot open " + name + ": No such file or directory\n");
    EXPECT_EQ(result.out, "") << name;
  }
  RunOptions options;
  options.input = bytes_;
  options.output_closed = true;
  const RunResult result = dusk({"0.5", "/dev/fd/1"}, options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "dusk: cannot open /dev/fd/1: No such file or directory\n"
            "dusk: error writing standard output: Bad file descriptor\n");
}

// Wildcard patterns among the arguments, in a directory of a1.ppm, b1.ppm
// and b2.ppm. On Windows the program's start-up expands them, as a Unix
// shell would have before it started: a pattern that matches two files
// makes two arguments. One that matches nothing stays as written,
// everywhere.
struct PatternCase {
  std::string name;
  std::string pattern;
  enum { kReadsA1, kUsage, kCannotOpen } expect;
  bool windows_only;
  friend void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.pattern; }
};

class Patterns : public testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, ExpandIntoTheMatchingFiles) {
  const PatternCase& c = GetParam();
  if (c.windows_only && !testing_windows_build())
    GTEST_SKIP() << "a Unix shell expands patterns before the program starts";
  const TempDirectory directory;
  const Image a1 = testing_support::random_image(3, 2, 255, 3, 31);
  directory.write("a1.ppm", testing_support::raw_bytes(a1));
  directory.write("b1.ppm", testing_support::raw_bytes(kSample));
  directory.write("b2.ppm", testing_support::raw_bytes(kSample));
  const std::string pattern = directory.path() + "/" + c.pattern;
  const RunResult result = dusk({"0.5", pattern});
  switch (c.expect) {
    case PatternCase::kReadsA1:
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out, expected_output(a1, 0.5));
      break;
    case PatternCase::kUsage:
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(result.err, kUsage);
      EXPECT_EQ(result.out, "");
      break;
    case PatternCase::kCannotOpen:
      // The cause is the system's: no such file, or on Windows a name that
      // no file may have.
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_THAT(result.err, StartsWith("dusk: cannot open " + pattern + ": "));
      EXPECT_EQ(result.out, "");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Invocation, Patterns,
    testing::Values(PatternCase{"OneMatch", "a*.ppm", PatternCase::kReadsA1, true},
                    PatternCase{"OneMatchOfOneCharacter", "a?.ppm", PatternCase::kReadsA1, true},
                    PatternCase{"TwoMatches", "b*.ppm", PatternCase::kUsage, true},
                    PatternCase{"ThreeMatches", "*", PatternCase::kUsage, true},
                    PatternCase{"NoMatch", "c*.ppm", PatternCase::kCannotOpen, false},
                    PatternCase{"NoPattern", "a1.ppm", PatternCase::kReadsA1, false}),
    [](const testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

TEST(Invocation, PlainOptionWritesThePlainForm) {
  const Image image = testing_support::random_image(40, 3, 65535, 3, 9);
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"-plain", "0.3"}, {"0.3", "--plain"}}) {
    const RunResult result = dusk_on(testing_support::raw_bytes(image), args);
    EXPECT_EQ(result.exit_status, 0);
    ASSERT_THAT(result.out, StartsWith("P3\n40 3\n65535\n"));
    // Lines end in a line feed alone, on Windows too.
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
    // The same numbers as the formula, in lines of at most 70 characters.
    std::vector<unsigned> numbers;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < result.out.size(); ++i) {
      if (result.out[i] != '\n') continue;
      EXPECT_LE(i - line_start, 70u);
      line_start = i + 1;
    }
    std::istringstream text(result.out.substr(3));
    for (unsigned n; text >> n;) numbers.push_back(n);
    const std::string expected = expected_output(image, 0.3, true);
    std::istringstream expected_text(expected.substr(3));
    std::vector<unsigned> expected_numbers;
    for (unsigned n; expected_text >> n;) expected_numbers.push_back(n);
    EXPECT_EQ(numbers, expected_numbers);
  }
}

TEST(Invocation, PlainRowsWiderThanEveryBufferAreWrittenWhole) {
  // Rows of 60000 samples of up to five digits, several times the pieces and
  // buffers that the text goes through, at factor 1 so that the numbers are
  // the input's: each after a blank, or after a line feed where the line
  // would pass 70 characters, and a line feed after each row.
  const Image image = testing_support::random_image(20000, 2, 65535, 3, 3);
  const std::string expected =
      "P3\n20000 2\n65535\n" +
      lumrex_testing::plain_rows_one_number_at_a_time(image.samples, 60000);
  const RunResult result = dusk_on(testing_support::raw_bytes(image), {"-plain", "1"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.size(), expected.size());
  EXPECT_TRUE(result.out == expected);
}

// --- Dimming -------------------------------------------------------------

struct DimCase {
  std::string factor;
  unsigned maxval;
  std::vector<unsigned> in;
  std::vector<unsigned> out;  // worked by hand
  friend void PrintTo(const DimCase& c, std::ostream* os) {
    *os << "factor " << c.factor << " maxval " << c.maxval;
  }
};

class Dimming : public testing::TestWithParam<DimCase> {};

TEST_P(Dimming, ScalesEachSampleByTheFixedPointFactor) {
  const DimCase& c = GetParam();
  const Image in{2, 1, c.maxval, 3, c.in};
  const Image out{2, 1, c.maxval, 3, c.out};
  const RunResult result = dusk_on(testing_support::raw_bytes(in), {c.factor});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, testing_support::raw_bytes(out));
}

INSTANTIATE_TEST_SUITE_P(
    FixedPoint, Dimming,
    testing::Values(
        DimCase{"1.0", 255, {255, 128, 1, 0, 254, 77}, {255, 128, 1, 0, 254, 77}},
        DimCase{"0.0", 255, {255, 128, 1, 0, 254, 77}, {0, 0, 0, 0, 0, 0}},
        // 32768: halves, rounding down.
        DimCase{"0.5", 255, {255, 128, 1, 0, 254, 77}, {127, 64, 0, 0, 127, 38}},
        // 0.3 * 65536 = 19660.8 -> 19660; 19660 * 255 / 65536 = 76.49.
        DimCase{"0.3", 255, {255, 100, 10, 0, 200, 5}, {76, 29, 2, 0, 59, 1}},
        // 65535: just below 1.0 full intensity drops by one.
        DimCase{"0.99999", 255, {255, 1, 128, 0, 254, 2}, {254, 0, 127, 0, 253, 1}},
        // 1/65536 gives 1, anything below it 0.
        DimCase{
            "0.0000152587890625", 65535, {65535, 65536 - 2, 1, 0, 40000, 3}, {0, 0, 0, 0, 0, 0}},
        DimCase{"0.0000152587890624", 65535, {65535, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0}},
        DimCase{"1", 65535, {65535, 65534, 256, 255, 1, 0}, {65535, 65534, 256, 255, 1, 0}},
        DimCase{"0.5", 65535, {65535, 65534, 256, 255, 1, 0}, {32767, 32767, 128, 127, 0, 0}},
        DimCase{"0.5", 1, {1, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0}},
        DimCase{"1", 1, {1, 0, 1, 1, 0, 0}, {1, 0, 1, 1, 0, 0}}));

TEST(Dimming, RandomImagesInEveryInputFormatMatchTheFormula) {
  struct Format {
    int channels;
    unsigned maxval;
    bool plain;
    bool bitmap;
  };
  const std::vector<Format> formats = {
      {3, 255, false, false},  {3, 65535, false, false}, {3, 1000, false, false},
      {3, 255, true, false},   {3, 65535, true, false},  {1, 255, false, false},
      {1, 4095, false, false}, {1, 200, true, false},    {1, 65535, true, false},
      {1, 1, false, true},     {1, 1, true, true},       {3, 7, false, false}};
  const std::vector<std::string> factors = {"0.5", "0.3", "0.123456", "0.999", "1", "0.0001"};
  unsigned seed = 1;
  for (const Format& format : formats) {
    for (const std::string& factor : factors) {
      const Image image =
          testing_support::random_image(37, 5, format.maxval, format.channels, ++seed);
      const std::string input = format.plain ? testing_support::plain_bytes(image, format.bitmap)
                                             : testing_support::raw_bytes(image, format.bitmap);
      const RunResult result = dusk_on(input, {factor});
      SCOPED_TRACE(input.substr(0, 2) + " maxval " + std::to_string(format.maxval) + " factor " +
                   factor);
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out, expected_output(image, std::stod(factor)));
    }
  }
}

// Raw rows of every width from 1 to 20 pixels, 3 to 60 samples: the row
// loops take 4, 8 or 16 samples at a time, so their last full step and the
// samples left after it fall at every place in a row. The maxvals choose
// one byte a sample or two, each with and without the check against maxval.
class RowWidths : public testing::TestWithParam<unsigned> {};

TEST_P(RowWidths, EveryWidthMatchesTheFormula) {
  const unsigned maxval = GetParam();
  for (int width = 1; width <= 20; ++width) {
    const Image image = testing_support::random_image(width, 3, maxval, 3, width);
    const RunResult result = dusk_on(testing_support::raw_bytes(image), {"0.7"});
    SCOPED_TRACE("width " + std::to_string(width));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expected_output(image, 0.7));
  }
}

INSTANTIATE_TEST_SUITE_P(Dimming, RowWidths, testing::Values(1u, 255u, 256u, 65535u));

TEST(Dimming, HeaderCommentsAndAnyWhiteSpaceAreAccepted) {
  const std::string input =
      "P6#c\n2\t#x y\n\v1\f\r255\n" + two_pixels({255, 128, 1, 0, 254, 77}).substr(11);
  const RunResult result = dusk_on(input, {"0.5"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, expected_output(kSample, 0.5));
}

TEST(Dimming, RawDataMayStartWithABlankOrHash) {
  // One white-space character ends the header; the next byte is data.
  const Image image{2, 1, 255, 3, {' ', '#', '\n', 9, 13, 32}};
  const RunResult result = dusk_on(testing_support::raw_bytes(image), {"1"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, testing_support::raw_bytes(image));
}

// Raw data holding every byte value, and the three that a text-mode stream
// alters (line feed and carriage return) or stops at (0x1A) in runs and on
// each side of every row edge, so that a CR LF pair also spans one. Nine
// rows of row_bytes, the first starting right after the header's line feed.
std::string text_mode_traps(std::size_t row_bytes) {
  constexpr int kRows = 9;
  const std::string runs = "\r\n\r\n\n\n\n\r\r\r\x1a\x1a\x1a\r\x1a\n\x1a\r\n";
  std::string pattern;
  for (int value = 0; value < 256; ++value) pattern += static_cast<char>(value);
  pattern += runs;
  std::string data;
  while (data.size() < row_bytes * kRows) data += pattern;
  data.resize(row_bytes * kRows);
  const char edges[] = {'\n', '\r', '\x1a'};
  for (int row = 0; row < kRows; ++row) {
    data[row * row_bytes] = edges[row % 3];
    data[(row + 1) * row_bytes - 1] = edges[row / 3];
  }
  return data;
}

struct ByteRoute {
  std::string name;
  unsigned maxval;
  enum { kPipe, kRedirectedFile, kNamedFile } input;
  bool output_through_pipe;  // else to a file
  friend void PrintTo(const ByteRoute& c, std::ostream* os) { *os << c.name; }
};

class ByteValues : public testing::TestWithParam<ByteRoute> {};

TEST_P(ByteValues, PassUnchangedAtFactorOne) {
  const ByteRoute& c = GetParam();
  constexpr int kWidth = 100;
  const std::size_t sample_bytes = c.maxval > 255 ? 2 : 1;
  const std::string data = text_mode_traps(kWidth * 3 * sample_bytes);
  Image image{kWidth, 9, c.maxval, 3, {}};
  for (std::size_t i = 0; i < data.size(); i += sample_bytes) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(data[k]); };
    image.samples.push_back(sample_bytes == 2 ? byte(i) << 8 | byte(i + 1) : byte(i));
  }
  const std::string input = testing_support::raw_bytes(image);

  RunOptions options;
  options.output_through_pipe = c.output_through_pipe;
  std::vector<std::string> args = {"1"};
  std::optional<TempFile> file;
  if (c.input == ByteRoute::kNamedFile) {
    file.emplace(input);
    args.push_back(file->path());
  } else {
    options.input = input;
    options.input_through_pipe = c.input == ByteRoute::kPipe;
  }
  const RunResult result = dusk(args, options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.size(), input.size());
  EXPECT_TRUE(result.out == input);
}

INSTANTIATE_TEST_SUITE_P(
    Dimming, ByteValues,
    testing::Values(ByteRoute{"PipeToPipe8", 255, ByteRoute::kPipe, true},
                    ByteRoute{"FileToFile8", 255, ByteRoute::kRedirectedFile, false},
                    ByteRoute{"NamedFileToPipe8", 255, ByteRoute::kNamedFile, true},
                    ByteRoute{"PipeToFile16", 65535, ByteRoute::kPipe, false},
                    ByteRoute{"FileToPipe16", 65535, ByteRoute::kRedirectedFile, true},
                    ByteRoute{"NamedFileToFile16", 65535, ByteRoute::kNamedFile, false}),
    [](const testing::TestParamInfo<ByteRoute>& info) { return info.param.name; });

// An output of megabytes into a pipe that the test reads as it goes: it
// takes many writes into a pipe that holds far less, and the WebAssembly
// launcher long enough that its writer starts and goes round its ring of
// output several times. From a pipe, whose size the launcher cannot know,
// the writer starts at the first writes; from a named file of more than
// 16 MiB, with the launcher.
TEST(Dimming, AnOutputOfMegabytesComesWholeThroughPipes) {
  const Image image = testing_support::random_image(3000, 2000, 255, 3, 71);
  const std::string input = testing_support::raw_bytes(image);
  const TempFile file(input);
  RunOptions through_pipe;
  through_pipe.input = input;
  through_pipe.input_through_pipe = true;
  through_pipe.output_through_pipe = true;
  RunOptions from_file;
  from_file.output_through_pipe = true;
  for (const auto& [args, options] :
       {std::pair{std::vector<std::string>{"0.5"}, through_pipe},
        std::pair{std::vector<std::string>{"0.5", file.path()}, from_file}}) {
    const RunResult result = dusk(args, options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == expected_output(image, 0.5))
        << "input " << (args.size() > 1 ? args[1] : "through a pipe");
  }
}

TEST(Dimming, BytesAfterTheImageAreIgnored) {
  const RunResult result =
      dusk_on(testing_support::raw_bytes(kSample) + "P6 trailing junk", {"0.5"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected_output(kSample, 0.5));
}

TEST(Dimming, WideAndTallImagesStreamThrough) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{30000, 2}, {3, 20000}}) {
    const Image image = testing_support::random_image(width, height, 65535, 3, 11);
    const RunResult result = dusk_on(testing_support::raw_bytes(image), {"0.7"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(result.out == expected_output(image, 0.7)) << width << "x" << height;
  }
}

// --- PAM -----------------------------------------------------------------

std::string alpha_note(const std::string& tuple_type) {
  return "dusk: the alpha channel of this " + tuple_type +
         " image is left out, as PPM has none: the transparency recipe in docs/recipes.md "
         "keeps it\n";
}

struct PamType {
  std::string tuple_type;
  int depth;
  unsigned maxval;
  bool alpha;
};

// Every tuple type read, at each width from 1 to 80 pixels where the row
// loops are PAM's own (the alpha types), across their vector steps, and a
// row of 20,000 pixels, wider than a piece: the colour dimmed as the
// fixed-point rule gives, the alpha left out and named in one line.
TEST(Pam, EveryTupleTypeAtEveryWidthIsDimmedExactly) {
  const PamType types[] = {{"RGB", 3, 255, false},
                           {"RGB", 3, 65535, false},
                           {"GRAYSCALE", 1, 255, false},
                           {"GRAYSCALE", 1, 65535, false},
                           {"BLACKANDWHITE", 1, 1, false},
                           {"RGB_ALPHA", 4, 255, true},
                           {"RGB_ALPHA", 4, 65535, true},
                           {"GRAYSCALE_ALPHA", 2, 255, true},
                           {"GRAYSCALE_ALPHA", 2, 65535, true},
                           {"BLACKANDWHITE_ALPHA", 2, 1, true}};
  struct Case {
    const PamType* type;
    Image image;
    RunResult result;
  };
  std::vector<Case> cases;
  for (const PamType& type : types) {
    std::vector<int> widths = {1, 2, 7, 20000};
    if (type.alpha)
      for (int width = 3; width <= 80; ++width) widths.push_back(width);
    for (const int width : widths)
      cases.push_back(
          {&type, testing_support::random_image(width, 2, type.maxval, type.depth, width), {}});
  }
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] {
      for (std::size_t c; (c = next++) < cases.size();)
        cases[c].result =
            dusk_on(testing_support::pam_bytes(cases[c].image, cases[c].type->tuple_type), {"0.7"});
    });
  for (std::thread& worker : workers) worker.join();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->tuple_type + " maxval " + std::to_string(c.type->maxval) + " width " +
                 std::to_string(c.image.width));
    EXPECT_EQ(c.result.exit_status, 0);
    EXPECT_EQ(c.result.err, c.type->alpha ? alpha_note(c.type->tuple_type) : "");
    EXPECT_TRUE(c.result.out == expected_output(c.image, 0.7));
  }
}

// From a named file and through a pipe, in images larger than the stream
// buffers, and to the plain form.
TEST(Pam, ReadFromAFileOrAPipeAndWrittenRawOrPlain) {
  for (const PamType& type : {PamType{"RGB", 3, 255, false}, PamType{"RGB_ALPHA", 4, 65535, true},
                              PamType{"GRAYSCALE_ALPHA", 2, 255, true}}) {
    const Image image = testing_support::random_image(3001, 50, type.maxval, type.depth, 43);
    const TempFile file(testing_support::pam_bytes(image, type.tuple_type));
    RunOptions through_pipe;
    through_pipe.input = testing_support::pam_bytes(image, type.tuple_type);
    through_pipe.input_through_pipe = true;
    through_pipe.output_through_pipe = true;
    for (const bool plain : {false, true}) {
      std::vector<std::string> args = {"0.3"};
      if (plain) args.insert(args.begin(), "-plain");
      const RunResult piped = dusk(args, through_pipe);
      args.push_back(file.path());
      const RunResult named = dusk(args, {});
      for (const RunResult* result : {&piped, &named}) {
        SCOPED_TRACE(type.tuple_type + (plain ? " -plain" : "") +
                     (result == &piped ? " through a pipe" : " from a file"));
        EXPECT_EQ(result->exit_status, 0);
        EXPECT_EQ(result->err, type.alpha ? alpha_note(type.tuple_type) : "");
        EXPECT_TRUE(result->out == expected_output(image, 0.3, plain));
      }
    }
  }
}

TEST(Pam, HeaderLinesInAnyOrderWithComments) {
  const std::string input =
      "P7\n# made by hand\nTUPLTYPE RGB_ALPHA\nMAXVAL 255\n\n  DEPTH 4\t\n#WIDTH 9\n"
      "HEIGHT 1\nWIDTH 2\nENDHDR\n\xff\x80\x01\x09\x00\xfe\x4d\xc8"s;
  const RunResult result = dusk_on(input, {"0.5"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, alpha_note("RGB_ALPHA"));
  EXPECT_EQ(result.out, expected_output(kSample, 0.5));
  EXPECT_EQ(result.out, testing_support::raw_bytes(Image{2, 1, 255, 3, {127, 64, 0, 0, 127, 38}}));
}

// PAM files as ImageMagick writes them from PPM, PGM and PBM images, 8- and
// 16-bit, with and without an alpha channel (opaque, or half transparent):
// each with the tuple type it is known to write, dimmed as the image it
// was made from.
TEST(Pam, FilesThatImageMagickWritesAreDimmedExactly) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no ImageMagick: apt-get install -y imagemagick";
  struct Made {
    Image source;
    bool bitmap;
    std::string options;
    std::string tuple_type;
  };
  const Made made[] = {
      {testing_support::random_image(37, 5, 255, 3, 1), false, "", "RGB"},
      {testing_support::random_image(37, 5, 65535, 3, 2), false, "", "RGB"},
      {testing_support::random_image(37, 5, 255, 1, 3), false, "", "GRAYSCALE"},
      {testing_support::random_image(37, 5, 65535, 1, 4), false, "", "GRAYSCALE"},
      {testing_support::random_image(37, 5, 1, 1, 5), true, "", "BLACKANDWHITE"},
      {testing_support::random_image(37, 5, 255, 3, 6), false, "-alpha set", "RGB_ALPHA"},
      {testing_support::random_image(37, 5, 65535, 3, 7), false,
       "-alpha set -channel A -evaluate set 40% +channel", "RGB_ALPHA"},
      {testing_support::random_image(37, 5, 255, 1, 8), false,
       "-alpha set -channel A -evaluate set 40% +channel", "GRAYSCALE_ALPHA"},
      {testing_support::random_image(37, 5, 65535, 1, 9), false, "-alpha set", "GRAYSCALE_ALPHA"},
      {testing_support::random_image(37, 5, 1, 1, 10), true, "-alpha set", "BLACKANDWHITE_ALPHA"},
  };
  const TempDirectory folder;
  for (const Made& m : made) {
    const std::string source =
        folder.write("source.pnm", testing_support::raw_bytes(m.source, m.bitmap));
    const std::string pam = folder.path() + "/made.pam";
    ASSERT_EQ(std::system(("convert " + source + " " + m.options + " " + pam).c_str()), 0);
    const std::string bytes = testing_support::read_file(pam);
    SCOPED_TRACE(bytes.substr(0, bytes.find("ENDHDR")));
    ASSERT_THAT(bytes, HasSubstr("\nTUPLTYPE " + m.tuple_type + "\n"));
    const RunResult result = dusk({"0.5", pam});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, m.tuple_type.ends_with("_ALPHA") ? alpha_note(m.tuple_type) : "");
    EXPECT_TRUE(result.out == expected_output(m.source, 0.5));
  }
}

// --- Input left for the next reader --------------------------------------

// A file open on one descriptor that runs of dusk take in turn as standard
// input, as the commands of `( dusk 0.5 > a.ppm; dusk 0.3 > b.ppm ) < file`
// do; whatever is left after them is there for the test to read.
class SharedInput {
 public:
  explicit SharedInput(const std::string& bytes)
      : file_(bytes), descriptor_(open(file_.path().c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~SharedInput() { close(descriptor_); }
  SharedInput(const SharedInput&) = delete;
  SharedInput& operator=(const SharedInput&) = delete;

  RunResult dusk(const std::vector<std::string>& args) {
    RunOptions options;
    options.input_descriptor = descriptor_;
    return ::dusk(args, options);
  }

  std::string rest() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor_, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, got);
    return bytes;
  }

 private:
  TempFile file_;
  int descriptor_;
};

// The plain form as writers end it, with one line feed after the last
// sample (plain_bytes puts a blank before it).
std::string plain_ending_in_one_line_feed(const Image& image) {
  std::string bytes = testing_support::plain_bytes(image);
  bytes.erase(bytes.size() - 2, 1);
  return bytes;
}

TEST(SharedInput, TwoImagesInOneFileAreDimmedInTurn) {
  // The first image is larger than the stream buffer of standard input, so
  // that the second one starts in the middle of a buffer.
  const Image first = testing_support::random_image(300, 200, 255, 3, 31);
  const Image second = testing_support::random_image(7, 3, 65535, 3, 32);
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "raw");
    SharedInput input(
        plain ? plain_ending_in_one_line_feed(first) + plain_ending_in_one_line_feed(second)
              : testing_support::raw_bytes(first) + testing_support::raw_bytes(second));
    const RunResult first_run = input.dusk({"0.5"});
    const RunResult second_run = input.dusk({"0.3"});
    EXPECT_EQ(first_run.exit_status, 0);
    EXPECT_EQ(first_run.err, "");
    EXPECT_TRUE(first_run.out == expected_output(first, 0.5));
    EXPECT_EQ(second_run.exit_status, 0);
    EXPECT_EQ(second_run.err, "");
    EXPECT_EQ(second_run.out, expected_output(second, 0.3));
    EXPECT_EQ(input.rest(), "");
  }
}

struct TrailerCase {
  std::string name;
  std::string input;
  Image image;  // what input holds before its trailer
  std::string rest;
  friend void PrintTo(const TrailerCase& c, std::ostream* os) { *os << c.name; }
};

class Trailers : public testing::TestWithParam<TrailerCase> {};

TEST_P(Trailers, AreLeftForTheNextReader) {
  const TrailerCase& c = GetParam();
  SharedInput input(c.input);
  const RunResult result = input.dusk({"0.5"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected_output(c.image, 0.5));
  EXPECT_EQ(input.rest(), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    SharedInput, Trailers,
    testing::Values(
        TrailerCase{"Raw", testing_support::raw_bytes(kSample) + "trailer\n", kSample, "trailer\n"},
        // One white-space character after the last sample is part of the
        // image; a second one is not.
        TrailerCase{"Plain", "P3\n2 1\n255\n255 128 1 0 254 77\n\n#rest", kSample, "\n#rest"},
        // The last digit is followed by the trailer at once; the reader,
        // which takes text a piece at a time, must take none of it.
        TrailerCase{"PlainEndingInADigit", "P2\n4 1\n255\n1 2 34 6x",
                    Image{4, 1, 255, 1, {1, 2, 34, 6}}, "x"},
        TrailerCase{"PlainBitmap", "P1\n3 1\n0 1\n1\nrest\n", Image{3, 1, 1, 1, {1, 0, 0}},
                    "rest\n"}),
    [](const testing::TestParamInfo<TrailerCase>& info) { return info.param.name; });

// Whichever of the six white-space characters follows a plain image's last
// sample is taken with it, and only that one: here it comes twice.
std::vector<TrailerCase> one_white_space_after_plain_images() {
  const std::pair<std::string, char> spaces[] = {{"Blank", ' '},     {"Tab", '\t'},
                                                 {"LineFeed", '\n'}, {"VerticalTab", '\v'},
                                                 {"FormFeed", '\f'}, {"CarriageReturn", '\r'}};
  const Image bitmap{3, 1, 1, 1, {1, 0, 0}};
  const Image grey{3, 1, 255, 1, {1, 20, 255}};
  std::vector<TrailerCase> cases;
  for (const auto& [name, space] : spaces) {
    const std::string rest = space + std::string("rest");
    cases.push_back({"PlainBitmap" + name, "P1\n3 1\n011" + (space + rest), bitmap, rest});
    cases.push_back({"PlainGrey" + name, "P2\n3 1\n255\n1 20 255" + (space + rest), grey, rest});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(OneWhiteSpace, Trailers,
                         testing::ValuesIn(one_white_space_after_plain_images()),
                         [](const testing::TestParamInfo<TrailerCase>& info) {
                           return info.param.name;
                         });

TEST(SharedInput, AnImageFromAPipeIsReadAsFromAFile) {
  // A pipe cannot be put back to the end of the image: what follows it is
  // gone, and that is no error.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string bytes = testing_support::raw_bytes(kSample) + "trailer";
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(ends[1]);
  RunOptions options;
  options.input_descriptor = ends[0];
  const RunResult result = dusk({"0.5"}, options);
  close(ends[0]);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected_output(kSample, 0.5));
}

// --- Bad input -----------------------------------------------------------

struct BadInput {
  std::string name;
  std::string input;
  std::string err;
  std::string out;  // what reached standard output before the error
  friend void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }
};

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, EndTheRunWithAClearMessage) {
  const BadInput& c = GetParam();
  const RunResult result = dusk_on(c.input, {"0.5"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, c.out);
}

const std::string kTruncated = "dusk: unexpected end of input in the image data\n";

INSTANTIATE_TEST_SUITE_P(
    Input, BadInputs,
    testing::Values(
        BadInput{"Empty", "", "dusk: the input is empty, not an image\n", ""},
        BadInput{"UnknownMagic", "P8\n1 1\n255\n",
                 "dusk: bad magic number: not a PPM, PGM, PBM or PAM image\n", ""},
        BadInput{
            "PamCmyk",
            "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\x01\x02\x03\x04",
            "dusk: PAM images of tuple type CMYK are not read: only RGB, GRAYSCALE and "
            "BLACKANDWHITE, each with or without _ALPHA\n",
            ""},
        BadInput{
            "PamDepthOfAnotherType",
            "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x01\x02\x03",
            "dusk: PAM images of tuple type RGB_ALPHA and depth 3 are not read: RGB_ALPHA has "
            "depth 4\n",
            ""},
        BadInput{"PamMaxvalTooLarge", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 65536\nENDHDR\n",
                 "dusk: bad PAM header: MAXVAL is 65536, it must be 1 to 65535\n", ""},
        BadInput{
            "PamCutRaster",
            "P7\nWIDTH 1\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x02\x04\x06\x08",
            kTruncated, std::string("P6\n1 2\n255\n\x01\x02\x03", 14)},
        // The note on the alpha comes with the header, before the fault.
        BadInput{"PamCutRasterWithAlpha",
                 "P7\nWIDTH 1\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                 "\x02\x04\x06\xff\x08",
                 alpha_note("RGB_ALPHA") + kTruncated,
                 std::string("P6\n1 2\n255\n\x01\x02\x03", 14)},
        BadInput{"PamAlphaAboveMaxval",
                 "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 100\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"
                 "\x02\x65",
                 alpha_note("GRAYSCALE_ALPHA") + "dusk: sample value 101 is above maxval 100\n",
                 "P6\n1 1\n100\n"},
        BadInput{"Text", "hello", "dusk: bad magic number: not a PPM, PGM, PBM or PAM image\n", ""},
        BadInput{"CutInMagic", "P", "dusk: bad magic number: not a PPM, PGM, PBM or PAM image\n",
                 ""},
        BadInput{"CutInHeader", "P6\n3 ",
                 "dusk: unexpected end of input in the image header, before the height\n", ""},
        BadInput{"CutInComment", "P6\n3 2 # no end",
                 "dusk: unexpected end of input in the image header, before the maxval\n", ""},
        BadInput{"NonNumericWidth", "P6\nx 2\n255\n",
                 "dusk: bad image header: the width is not a number\n", ""},
        BadInput{"NegativeHeight", "P6\n2 -2\n255\n",
                 "dusk: bad image header: the height is not a number\n", ""},
        BadInput{"WidthBeyondInt", "P6\n2147483648 1\n255\n",
                 "dusk: bad image header: the width is larger than 2147483647\n", ""},
        BadInput{"HeightBeyondInt", "P6\n1 99999999999999999999\n255\n",
                 "dusk: bad image header: the height is larger than 2147483647\n", ""},
        // A field summed in 32 bits wraps: 3000000000 to a negative number,
        // 4294967297 to 1, a valid-looking one-row image; 2^64 + 1 wraps
        // even 64 bits to 1.
        BadInput{"WidthBeyondInt32", "P6\n3000000000 1\n255\n",
                 "dusk: bad image header: the width is larger than 2147483647\n", ""},
        BadInput{"HeightBeyondUint32", "P6\n1 4294967297\n255\n\x01\x02\x03",
                 "dusk: bad image header: the height is larger than 2147483647\n", ""},
        BadInput{"TwentyDigitWidth", "P6\n18446744073709551617 1\n255\n\x01\x02\x03",
                 "dusk: bad image header: the width is larger than 2147483647\n", ""},
        // An image of no pixels is refused, the width first.
        BadInput{"ZeroWidth", "P6\n0 256\n255\n", "dusk: bad image header: the width is 0\n", ""},
        BadInput{"ZeroHeight", "P6\n10 0\n255\n", "dusk: bad image header: the height is 0\n", ""},
        BadInput{"ZeroWidthAndHeight", "P6 0 0 1", "dusk: bad image header: the width is 0\n", ""},
        BadInput{"PlainZeroHeight", "P3\n4 0\n65535\n", "dusk: bad image header: the height is 0\n",
                 ""},
        BadInput{"BitmapZeroWidth", "P4\n0 5\n", "dusk: bad image header: the width is 0\n", ""},
        BadInput{"PlainBitmapZeroWidth", "P1\n0 1\n", "dusk: bad image header: the width is 0\n",
                 ""},
        BadInput{"MaxvalZero", "P6\n1 1\n0\n",
                 "dusk: bad image header: maxval is 0, it must be 1 to 65535\n", ""},
        BadInput{"MaxvalTooLarge", "P6\n1 1\n65536\n",
                 "dusk: bad image header: the maxval is larger than 65535\n", ""},
        BadInput{"NoBlankAfterMaxval", "P6\n1 1\n255#\nabc",
                 "dusk: bad image header: the maxval is not followed by white space\n", ""},
        BadInput{"CutAfterHeader", "P6\n2 2\n255\n", kTruncated, "P6\n2 2\n255\n"},
        BadInput{"CutInLastRow", "P6\n1 2\n255\n\x02\x04\x06\x08\x0a", kTruncated,
                 std::string("P6\n1 2\n255\n\x01\x02\x03", 14)},
        BadInput{"CutIn16BitSample", "P6\n1 1\n65535\n\x01\x02\x03\x04\x05", kTruncated,
                 "P6\n1 1\n65535\n"},
        BadInput{"CutInBitmap", "P4\n9 2\n\xff\x80\xff", kTruncated,
                 std::string("P6\n9 2\n1\n") + std::string(27, '\0')},
        BadInput{"RawSampleAboveMaxval", "P6\n1 1\n100\n\x01\x65\x02",
                 "dusk: sample value 101 is above maxval 100\n", "P6\n1 1\n100\n"},
        BadInput{"Raw16BitSampleAboveMaxval",
                 std::string("P6\n1 1\n1000\n\x00\x01\x03\xe9\x00\x00", 18),
                 "dusk: sample value 1001 is above maxval 1000\n", "P6\n1 1\n1000\n"},
        BadInput{"PlainSampleAboveMaxval", "P3\n1 1\n255\n1 256 3\n",
                 "dusk: sample value 256 is above maxval 255\n", "P6\n1 1\n255\n"},
        // Long enough for the eight-byte reading of short numbers.
        BadInput{"PlainSampleAboveMaxvalInALongRow", "P3\n4 1\n255\n300 0 0 0 0 0 0 0 0 0 0 0\n",
                 "dusk: sample value 300 is above maxval 255\n", "P6\n4 1\n255\n"},
        BadInput{"PlainHugeSample", "P3\n1 1\n65535\n1 99999999999999999999999 3\n",
                 "dusk: sample value 99999999999999999999999 is above maxval 65535\n",
                 "P6\n1 1\n65535\n"},
        BadInput{"PlainNegativeSample", "P3\n1 1\n255\n1 -2 3\n",
                 "dusk: bad plain image data: '-' where a sample should be\n", "P6\n1 1\n255\n"},
        BadInput{"PlainNotANumber", "P3\n1 1\n255\n1 x 3\n",
                 "dusk: bad plain image data: 'x' where a sample should be\n", "P6\n1 1\n255\n"},
        BadInput{"PlainControlByte", std::string("P2\n1 1\n255\n\x01", 12),
                 "dusk: bad plain image data: byte 0x01 where a sample should be\n",
                 "P6\n1 1\n255\n"},
        BadInput{"PlainCutShort", "P3\n2 1\n255\n1 2 3 4", kTruncated, "P6\n2 1\n255\n"},
        BadInput{"PlainBitmapBadDigit", "P1\n2 1\n0 2\n",
                 "dusk: bad plain image data: '2' where a sample should be\n", "P6\n2 1\n1\n"}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

TEST(BadInput, ADirectoryOnStandardInputIsAReadError) {
  RunOptions options;
  options.input_path = "/";
  const RunResult result = dusk({"0.5"}, options);
  EXPECT_EQ(result.exit_status, 1);
  // Windows' shell will not make a directory standard input; wine does,
  // and calls reading it an invalid argument.
  if (testing_windows_build())
    EXPECT_THAT(result.err, StartsWith("dusk: error reading standard input: "));
  else
    EXPECT_EQ(result.err, "dusk: error reading standard input: Is a directory\n");
}

TEST(BadInput, HugeWidthEndsCleanly) {
  // Two rows of width x 12 bytes cannot be had, or the data is missing. With
  // a 32-bit size_t the row's size does not even fit in the type: 357913942
  // x 12 wraps to 8 bytes, which a row of data a quarter of a MiB long
  // would overrun.
  for (const std::string width : {"2147483647", "357913942"}) {
    const RunResult result =
        dusk_on("P6\n" + width + " 1\n255\n" + std::string(1 << 18, '\x07'), {"0.5"});
    EXPECT_EQ(result.exit_status, 1) << width;
    EXPECT_THAT(result.err,
                testing::AnyOf(StartsWith("dusk: out of memory"), testing::Eq(kTruncated),
                               testing::Eq("dusk: cannot allocate a row of " + width +
                                           " elements of 12 bytes: too large\n")))
        << width;
  }
}

// The widths at which a size that the library works out from the width
// passes 2^31 (the largest block on a 32-bit size_t, PTRDIFF_MAX + 1) or
// 2^32 (where a 32-bit size_t wraps), for each number of bytes or samples
// per pixel that it multiplies by: 12 for a row of pixels, 3 samples per
// pixel, and 1, 2, 3, 4, 6 and 8 bytes per raw pixel (PAM's with alpha
// take 2, 4 and 8). With `around`, each is
// swept from the width whose size lies a row's alignment (64 bytes) below,
// where rounding up to it starts to reach the threshold, to just past it;
// without, each threshold's own width alone. A 64-bit size_t meets no such
// point below the header's largest width, 2^31 - 1, which the widths at
// 2^31 reach, one past it included.
std::vector<std::uint64_t> size_threshold_widths(bool around) {
  constexpr std::uint64_t kLargestWidth = 2147483647;
  constexpr std::uint64_t kAlignment = 64;
  std::vector<std::uint64_t> widths;
  for (const std::uint64_t limit : {std::uint64_t{1} << 31, std::uint64_t{1} << 32}) {
    for (const std::uint64_t factor : {1, 2, 3, 4, 6, 8, 12}) {
      const std::uint64_t threshold = limit / factor;
      const std::uint64_t first = around ? (limit - kAlignment) / factor : threshold;
      const std::uint64_t last = std::min(around ? threshold + 2 : threshold, kLargestWidth + 1);
      for (std::uint64_t width = first; width <= last; ++width) widths.push_back(width);
    }
  }
  std::sort(widths.begin(), widths.end());
  widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
  return widths;
}

// Whether the dusk under test runs under valgrind, which needs time,
// memory and descriptors of its own.
bool under_valgrind() {
  const char* wrapper = std::getenv("DUSK_WRAPPER");
  return wrapper != nullptr && std::string_view(wrapper).starts_with("valgrind");
}

// Whether every byte of a row costs the dusk under test time and memory,
// touched or not: under valgrind's memcheck, which records each block, or
// in a build with AddressSanitizer (whose dusk is built as these tests
// are), which keeps a shadow an eighth of each block's size. Rows of
// gigabytes then cost that much each.
bool rows_cost_their_size() {
#ifdef __SANITIZE_ADDRESS__
  return true;
#else
  return under_valgrind();
#endif
}

// One row of the given width in one format, with a quarter of a MiB of data:
// far less than the row, but enough to run well past a block that a
// wrapped size left a few bytes long.
struct SweepFormat {
  std::string magic;
  std::string maxval;  // "" for the bitmaps
  bool plain;
  std::string tuple_type = "";  // PAM's
};

std::string sweep_input(const SweepFormat& format, std::uint64_t width) {
  std::string input = "P" + format.magic + "\n" + std::to_string(width) + " 1\n";
  if (!format.tuple_type.empty())
    input = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT 1\nDEPTH " +
            (format.tuple_type == "RGB_ALPHA" ? "4" : "2") + "\nMAXVAL " + format.maxval +
            "\nTUPLTYPE " + format.tuple_type + "\nENDHDR\n";
  else if (!format.maxval.empty())
    input += format.maxval + "\n";
  constexpr std::size_t kData = 1 << 18;
  if (!format.plain) return input + std::string(kData, '\0');
  for (std::size_t i = 0; i < kData / 2; ++i) input += "0 ";
  return input;
}

// What may end the run on the given width: the header's refusal past its
// largest width; otherwise the data's end, no memory for the row, or, only
// where the row's bytes rounded up to its alignment reach the largest
// block of a 32-bit size_t, the row refused as too large.
bool sweep_message_fits(std::uint64_t width, const std::string& err) {
  const std::string cols = std::to_string(width);
  if (width > 2147483647)
    return err == "dusk: bad image header: the width is larger than 2147483647\n" ||
           err == "dusk: bad PAM header: the WIDTH is larger than 2147483647\n";
  const bool past_32_bit_block = (width * 12 + 63) / 64 * 64 > 2147483647;
  return err == kTruncated ||
         err == "dusk: out of memory allocating a row of " + cols + " elements of 12 bytes\n" ||
         (past_32_bit_block &&
          err == "dusk: cannot allocate a row of " + cols + " elements of 12 bytes: too large\n");
}

// Now and then wine ends a run of this sweep, among others that reserve rows
// of gigabytes beside it, with status 1 before the program has said a word,
// which the same dusk.exe does not do when run again.
bool ended_by_wine(const RunResult& result) {
  return testing_windows_build() && result.exit_status == 1 && result.err.empty();
}

TEST(BadInput, WidthsAtEverySizeThresholdEndWithOneMessage) {
  std::vector<SweepFormat> formats = {{"1", "", true},
                                      {"2", "255", true},
                                      {"2", "65535", true},
                                      {"3", "255", true},
                                      {"3", "65535", true},
                                      {"4", "", false},
                                      {"5", "255", false},
                                      {"5", "65535", false},
                                      {"6", "255", false},
                                      {"6", "65535", false},
                                      {"7", "255", false, "RGB_ALPHA"},
                                      {"7", "65535", false, "RGB_ALPHA"},
                                      {"7", "255", false, "GRAYSCALE_ALPHA"},
                                      {"7", "65535", false, "GRAYSCALE_ALPHA"}};
  // Where rows cost their size, each threshold's own width in one format,
  // one run at a time: the dusk there is a 64-bit build, whose sizes meet
  // none of these thresholds, and the other runs hold the whole sweep.
  const bool whole = !rows_cost_their_size();
  if (!whole) formats.resize(1);
  struct Case {
    const SweepFormat* format;
    std::uint64_t width;
    RunResult result;
  };
  std::vector<Case> cases;
  for (const std::uint64_t width : size_threshold_widths(whole))
    for (const SweepFormat& format : formats) cases.push_back({&format, width, {}});
  // The runs are independent; a few at a time keep the sweep short under
  // an emulator.
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (int i = 0; i < (whole ? 4 : 1); ++i)
    workers.emplace_back([&] {
      for (std::size_t c; (c = next++) < cases.size();) {
        const std::string input = sweep_input(*cases[c].format, cases[c].width);
        RunResult result = dusk_on(input, {"0.5"});
        for (int retry = 0; retry < 2 && ended_by_wine(result); ++retry)
          result = dusk_on(input, {"0.5"});
        cases[c].result = result;
      }
    });
  for (std::thread& worker : workers) worker.join();
  int failures = 0;
  for (const Case& c : cases) {
    // The note on the alpha comes first, with the header.
    const bool noted = !c.format->tuple_type.empty() && c.width <= 2147483647;
    const std::string note = noted ? alpha_note(c.format->tuple_type) : "";
    if (c.result.exit_status == 1 && c.result.err.starts_with(note) &&
        sweep_message_fits(c.width, c.result.err.substr(note.size())))
      continue;
    ADD_FAILURE() << "P" << c.format->magic << " maxval '" << c.format->maxval << "' width "
                  << c.width << ": status " << c.result.exit_status << ", signal "
                  << c.result.signal << ", stderr: " << c.result.err;
    ++failures;
  }
  EXPECT_EQ(failures, 0) << "of " << cases.size() << " runs";
}

// --- Failing output ------------------------------------------------------

TEST(FailingOutput, AFullDiskIsAnErrorForSmallAndLargeImages) {
  for (const int width : {2, 100000}) {
    RunOptions options;
    options.input = testing_support::raw_bytes(testing_support::random_image(width, 3, 255, 3, 5));
    options.output_path = "/dev/full";
    const RunResult result = dusk({"0.5"}, options);
    EXPECT_EQ(result.exit_status, 1) << width;
    EXPECT_EQ(result.err, "dusk: error writing standard output: No space left on device\n")
        << width;
  }
}

TEST(FailingOutput, HelpAndVersionToAFullDiskFailToo) {
  for (const std::string option : {"-help", "-version"}) {
    RunOptions options;
    options.output_path = "/dev/full";
    const RunResult result = dusk({option}, options);
    EXPECT_EQ(result.exit_status, 1) << option;
    EXPECT_EQ(result.err, "dusk: error writing standard output: No space left on device\n");
  }
}

// Windows has no SIGPIPE: there the write fails, and the cause is Windows'
// own (wine says "Invalid argument").
const std::string kWindowsWriteFailure = "dusk: error writing standard output: ";

TEST(FailingOutput, AReaderThatHasGoneEndsTheRunBySigpipe) {
  RunOptions options;
  options.input = testing_support::raw_bytes(testing_support::random_image(500, 200, 255, 3, 5));
  options.output_to_closed_pipe = true;
  const RunResult result = dusk({"0.5"}, options);
  if (testing_windows_build()) {
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.err, StartsWith(kWindowsWriteFailure));
    return;
  }
  EXPECT_EQ(result.signal, SIGPIPE);
  EXPECT_EQ(result.err, "");
}

TEST(FailingOutput, WithSigpipeIgnoredTheBrokenPipeIsAnError) {
  for (const int width : {2, 500}) {
    RunOptions options;
    options.input =
        testing_support::raw_bytes(testing_support::random_image(width, 200, 255, 3, 5));
    options.output_to_closed_pipe = true;
    options.ignore_sigpipe = true;
    const RunResult result = dusk({"0.5"}, options);
    EXPECT_EQ(result.exit_status, 1) << width;
    if (testing_windows_build())
      EXPECT_THAT(result.err, StartsWith(kWindowsWriteFailure)) << width;
    else
      EXPECT_EQ(result.err, "dusk: error writing standard output: Broken pipe\n") << width;
  }
}

// --- Closed standard streams ---------------------------------------------

struct ClosedStreamCase {
  std::string name;
  bool input_closed;
  bool output_closed;
  bool named_file;  // the image is named as ppmfile, not on standard input
  std::vector<std::string> options;
  int status;
  std::string err;
  friend void PrintTo(const ClosedStreamCase& c, std::ostream* os) { *os << c.name; }
};

class ClosedStreams : public testing::TestWithParam<ClosedStreamCase> {};

// A standard stream that the caller closed, as a shell's <&- and >&- leave
// it, fails where the run uses it, as any descriptor that cannot be read or
// written; a file that dusk opens takes the free number, and is no standard
// stream.
TEST_P(ClosedStreams, FailWhereTheRunUsesThem) {
  const ClosedStreamCase& c = GetParam();
  const TempFile file(testing_support::raw_bytes(kSample));
  RunOptions options;
  options.input = testing_support::raw_bytes(kSample);
  options.input_closed = c.input_closed;
  options.output_closed = c.output_closed;
  std::vector<std::string> args = c.options;
  if (c.named_file) args.push_back(file.path());
  const RunResult result = dusk(args, options);
  EXPECT_EQ(result.exit_status, c.status);
  // The cause after the colon is Windows' own there.
  if (testing_windows_build() && !c.err.empty()) {
    EXPECT_THAT(result.err, StartsWith(c.err.substr(0, c.err.rfind(": ") + 2)));
  } else {
    EXPECT_EQ(result.err, c.err);
  }
  if (!c.output_closed) {
    EXPECT_EQ(result.out, c.status == 0 ? expected_output(kSample, 0.5) : "");
  }
}

const std::string kClosedOutput = "dusk: error writing standard output: Bad file descriptor\n";
const std::string kClosedInput = "dusk: error reading standard input: Bad file descriptor\n";

INSTANTIATE_TEST_SUITE_P(
    FailingOutput, ClosedStreams,
    testing::Values(
        ClosedStreamCase{
            "OutputOfAnImageFromStandardInput", false, true, false, {"0.5"}, 1, kClosedOutput},
        ClosedStreamCase{"OutputOfANamedFile", false, true, true, {"0.5"}, 1, kClosedOutput},
        ClosedStreamCase{"OutputOfTheVersion", false, true, false, {"-version"}, 1, kClosedOutput},
        ClosedStreamCase{"Input", true, false, false, {"0.5"}, 1, kClosedInput},
        ClosedStreamCase{"InputByItsDash", true, false, false, {"0.5", "-"}, 1, kClosedInput},
        ClosedStreamCase{"InputBesideANamedFile", true, false, true, {"0.5"}, 0, ""}));

// /dev/null is no closed stream: it takes the image, or gives an empty input.
TEST(FailingOutput, DevNullIsAnOpenStream) {
  const TempFile file(testing_support::raw_bytes(kSample));
  RunOptions to_null;
  to_null.output_path = "/dev/null";
  const RunResult written = dusk({"0.5", file.path()}, to_null);
  EXPECT_EQ(written.exit_status, 0);
  EXPECT_EQ(written.err, "");
  RunOptions from_null;
  from_null.input_path = "/dev/null";
  const RunResult empty = dusk({"0.5"}, from_null);
  EXPECT_EQ(empty.exit_status, 1);
  EXPECT_EQ(empty.err, "dusk: the input is empty, not an image\n");
}

// --- Signals and limits as the caller set them ---------------------------

// A run on an image that comes through a pipe: once dusk has taken its
// first bytes, `sent` is sent, and then the rest of the image.
RunResult signalled_run(const std::string& image, int sent, RunOptions options) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  options.input_descriptor = ends[0];
  options.while_running = [&](pid_t child) {
    // dusk holds its own copy: a write to a dusk that has ended then fails.
    close(ends[0]);
    signal(SIGPIPE, SIG_IGN);
    const std::string_view bytes = image;
    const std::size_t first = 1000;
    if (write(ends[1], bytes.data(), first) != static_cast<ssize_t>(first)) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int unread = 1; unread > 0 && std::chrono::steady_clock::now() < deadline;) {
      if (ioctl(ends[1], FIONREAD, &unread) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, sent);
    testing_support::write_and_close(ends[1], bytes.substr(first));
  };
  return dusk({"0.5"}, options);
}

class Signals : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (testing_windows_build()) GTEST_SKIP() << "Windows has no signals";
  }
  const Image image_ = testing_support::random_image(300, 200, 255, 3, 62);
};

// A signal whose default action ends a process ends dusk by it, with
// nothing said, in the middle of a run; one that its caller ignores is
// ignored, and the run completes.
TEST_P(Signals, EndTheRunOrAreIgnoredAsTheCallerSetThem) {
  const std::string bytes = testing_support::raw_bytes(image_);
  const RunResult ended = signalled_run(bytes, GetParam(), {});
  EXPECT_EQ(ended.signal, GetParam());
  EXPECT_EQ(ended.err, "");
  RunOptions ignoring;
  ignoring.ignored_signals = {GetParam()};
  const RunResult ignored = signalled_run(bytes, GetParam(), ignoring);
  EXPECT_EQ(ignored.exit_status, 0);
  EXPECT_EQ(ignored.err, "");
  EXPECT_TRUE(ignored.out == expected_output(image_, 0.5));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Signals, testing::Values(SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM),
    [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// With few descriptors a native dusk runs. So does the npm package's, under
// a soft limit that it may raise or a hard limit that leaves Node.js what it
// needs; under a lower hard limit it ends with its own one line and no image.
TEST(Limits, FewDescriptorsRunOrEndWithOneMessage) {
  if (under_valgrind()) GTEST_SKIP() << "valgrind keeps descriptors of its own below the limit";
  // wine's server and loader need more descriptors than the limits here, and
  // a wine that cannot start breaks the runs of others that share its server.
  if (testing_windows_build()) GTEST_SKIP() << "Windows has no limit on open descriptors";
  const Image image = testing_support::random_image(300, 200, 255, 3, 63);
  const TempFile file(testing_support::raw_bytes(image));
  rlimit inherited{};
  getrlimit(RLIMIT_NOFILE, &inherited);
  for (const rlim_t count : {8, 12, 16, 32}) {
    for (const bool hard : {false, true}) {
      const rlimit limit{count, hard ? count : inherited.rlim_max};
      RunOptions options;
      options.limits = {{RLIMIT_NOFILE, limit}};
      const RunResult run = dusk({"0.5", file.path()}, options);
      const std::string where = std::to_string(count) + (hard ? " hard" : " soft");
      if (hard && count < 24 && testing_node_launcher()) {
        EXPECT_EQ(run.exit_status, 1) << where;
        EXPECT_EQ(run.err, "dusk: Node.js needs at least 24 open files, and the limit is " +
                               std::to_string(count) + "\n");
        EXPECT_EQ(run.out, "") << where;
        continue;
      }
      EXPECT_EQ(run.exit_status, 0) << where;
      EXPECT_EQ(run.err, "") << where;
      EXPECT_TRUE(run.out == expected_output(image, 0.5)) << where;
    }
  }
}
}  // namespace
