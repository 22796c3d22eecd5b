// dusk confined: once it waits for its image's first byte, a dusk whose
// code is no longer its own (a probe linked into a test build, woken by a
// signal) can do nothing but read and write what it has open, and the image
// still comes out whole.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "seccomp_refusal.h"
#include "support/dusk_program.h"
#include "support/pnm_bytes.h"
#include "support/process.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::Image;
using testing_support::TempDirectory;

// A number from /proc/PROCESS/status, such as Seccomp_filters.
std::optional<int> status_number(const std::string& process, std::string_view field) {
  std::ifstream status("/proc/" + process + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::atoi(line.c_str() + field.size() + 1);
  return std::nullopt;
}

// What the probe tries, each of which must fail.
const char* const kAttempts[] = {"open a file",
                                 "open a file from a thread started before main",
                                 "learn the status of a path",
                                 "learn the status of a path as of a descriptor (fstatat)",
                                 "learn the status of a path as of a descriptor (statx)",
                                 "create a file",
                                 "make a socket",
                                 "start a process",
                                 "start a program",
                                 "signal another process",
                                 "map memory that runs",
                                 "make memory run",
                                 "write to an inherited descriptor",
                                 "read an inherited descriptor",
                                 "seek an inherited descriptor",
                                 "map an inherited descriptor"};

// Why the confinement cannot be seen here, or empty when it can.
std::string confinement_unseen(std::optional<int>* inherited) {
  if (!DUSK_CONFINED) return "this build leaves the confinement out (a sanitizer's)";
  if (const std::string refusal = lumrex_testing::seccomp_refusal(); !refusal.empty())
    return "the Linux kernel refuses seccomp filters here: " + refusal;
  *inherited = status_number("self", "Seccomp_filters");
  if (!*inherited)
    return "the Linux kernel does not count a process's filters (Seccomp_filters, Linux 5.9), "
           "so dusk's own cannot be told from those it inherits";
  return "";
}

// A dusk started on "0.5", reading the image from a pipe, writing to files,
// and given two more descriptors as a parent may leave them open to it (4,
// a file for writing, and 5, one for reading, as `4>file 5<file` would);
// it is confined before it reads, and so before the image is sent.
class ConfinedRun {
 public:
  // Starts program with the personality flags `persona` added to this
  // process's, and waits until it is confined, has ended, or `wait` has
  // passed.
  ConfinedRun(const std::string& program, int inherited, std::chrono::seconds wait,
              unsigned long persona = 0)
      : out_(files_.path() + "/out"),
        err_(files_.path() + "/err"),
        inherited_out_(files_.path() + "/inherited-out") {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    const int out_fd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Moved above every number that the child sets, so that none is
    // overwritten before it is copied.
    const auto moved_up = [](int fd) {
      const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
      if (fd >= 0) close(fd);
      return high;
    };
    const int inherited_out_fd =
        moved_up(open(inherited_out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const int inherited_in_fd = moved_up(
        open(files_.write("inherited-in", "not for dusk\n").c_str(), O_RDONLY | O_CLOEXEC));
    if (out_fd < 0 || err_fd < 0 || inherited_out_fd < 0 || inherited_in_fd < 0) return;
    // dusk may end before it has read everything.
    signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      dup2(inherited_out_fd, 4);
      dup2(inherited_in_fd, 5);
      if (persona != 0) personality(static_cast<unsigned long>(personality(0xffffffff)) | persona);
      execl(program.c_str(), "dusk", "0.5", nullptr);
      _exit(127);
    }
    close(input[0]);
    close(out_fd);
    close(err_fd);
    close(inherited_out_fd);
    close(inherited_in_fd);
    input_ = input[1];
    const std::string pid = std::to_string(pid_);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (status_number(pid, "Seccomp_filters").value_or(0) <= inherited &&
           waitpid(pid_, &status_, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    confined_ = status_number(pid, "Seccomp") == 2;
  }

  // A run that was not finished reads the end of its input, and is waited
  // for.
  ~ConfinedRun() {
    if (input_ < 0) return;
    close(input_);
    if (pid_ > 0) waitpid(pid_, &status_, 0);
  }
  ConfinedRun(const ConfinedRun&) = delete;
  ConfinedRun& operator=(const ConfinedRun&) = delete;

  pid_t pid() const { return pid_; }
  bool confined() const { return confined_; }
  // What dusk wrote to descriptor 4.
  std::string inherited_out() const { return testing_support::read_file(inherited_out_); }

  // Sends an image larger than a pipe holds, so that dusk goes on reading
  // and writing long after it was confined, and checks its output and
  // status; returns what it wrote on standard error.
  std::string finish() {
    const Image image = testing_support::random_image(300, 200, 255, 3, 29);
    testing_support::write_and_close(input_, testing_support::raw_bytes(image));
    input_ = -1;
    EXPECT_EQ(waitpid(pid_, &status_, 0), pid_);
    Image dimmed = image;
    for (unsigned& sample : dimmed.samples) sample /= 2;
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) << "status " << status_;
    EXPECT_TRUE(testing_support::read_file(out_) == testing_support::raw_bytes(dimmed));
    return testing_support::read_file(err_);
  }

 private:
  TempDirectory files_;
  std::string out_;
  std::string err_;
  std::string inherited_out_;
  int input_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool confined_ = false;
};

TEST(Confinement, ACapturedDuskCanOnlyReadItsInputAndWriteItsOutput) {
  std::optional<int> inherited;
  if (const std::string unseen = confinement_unseen(&inherited); !unseen.empty())
    GTEST_SKIP() << unseen;
  const TempDirectory probed;
  const std::string secret = probed.write("secret", "not for dusk\n");
  const std::string created = probed.path() + "/created";
  setenv("DUSK_PROBE_READ", secret.c_str(), 1);
  setenv("DUSK_PROBE_CREATE", created.c_str(), 1);

  ConfinedRun dusk(DUSK_PROBED, *inherited, std::chrono::minutes(1));
  EXPECT_TRUE(dusk.confined()) << "dusk never confined itself";
  kill(dusk.pid(), SIGUSR1);
  const std::string report = dusk.finish();
  for (const std::string attempt : kAttempts) EXPECT_THAT(report, HasSubstr(attempt + ": refused"));
  EXPECT_THAT(report, Not(HasSubstr("allowed")));
  struct stat ignored;
  EXPECT_NE(stat(created.c_str(), &ignored), 0) << "dusk created " << created;
  EXPECT_EQ(dusk.inherited_out(), "");
}

// The dusk under test (DUSK_BINARY, such as a 32-bit build), run directly
// where this Linux kernel runs it: started with READ_IMPLIES_EXEC, under
// which the Linux kernel makes every readable mapping runnable, it must
// still have no memory that is both writable and runnable once confined.
TEST(ConfinedBuild, NoMemoryIsBothWritableAndRunnable) {
  std::optional<int> inherited;
  if (const std::string unseen = confinement_unseen(&inherited); !unseen.empty())
    GTEST_SKIP() << unseen;
  const std::string& program = testing_support::dusk_binary();

  // Not long: a build that does not confine (one for valgrind) never will.
  ConfinedRun dusk(program, *inherited, std::chrono::seconds(5), READ_IMPLIES_EXEC);
  if (!dusk.confined())
    GTEST_SKIP() << program
                 << " does not run confined here (another processor's, or a build "
                    "without the filter)";
  std::ifstream maps("/proc/" + std::to_string(dusk.pid()) + "/maps");
  std::string runnable_data;
  for (std::string line; std::getline(maps, line);) {
    const std::string mode = line.substr(line.find(' ') + 1, 4);
    if (mode[1] == 'w' && mode[2] == 'x') runnable_data += line + "\n";
  }
  EXPECT_EQ(runnable_data, "");
  EXPECT_EQ(dusk.finish(), "");
}

}  // namespace
