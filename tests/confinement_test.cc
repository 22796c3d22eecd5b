// dusk confined: once it waits for its image's first byte, a dusk whose
// code is no longer its own (a probe linked into a test build, woken by a
// signal) can do nothing but read and write what it has open, and the image
// still comes out whole.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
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
const char* const kAttempts[] = {
    "open a file",     "create a file",          "make a socket",        "start a process",
    "start a program", "signal another process", "map memory that runs", "make memory run"};

TEST(Confinement, ACapturedDuskCanOnlyReadAndWriteWhatItHasOpen) {
  if (!DUSK_CONFINED) GTEST_SKIP() << "this build leaves the confinement out (a sanitizer's)";
  if (const std::string refusal = lumrex_testing::seccomp_refusal(); !refusal.empty())
    GTEST_SKIP() << "the kernel refuses seccomp filters here: " << refusal;
  const std::optional<int> inherited = status_number("self", "Seccomp_filters");
  if (!inherited)
    GTEST_SKIP() << "the kernel does not count a process's filters (Seccomp_filters, Linux 5.9), "
                    "so dusk's own cannot be told from those it inherits";

  const TempDirectory files;
  const std::string secret = files.write("secret", "not for dusk\n");
  const std::string created = files.path() + "/created";
  const std::string out = files.path() + "/out";
  const std::string err = files.path() + "/err";
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out_fd, 0);
  ASSERT_GE(err_fd, 0);
  // dusk may end before it has read everything.
  signal(SIGPIPE, SIG_IGN);

  const pid_t dusk = fork();
  ASSERT_GE(dusk, 0);
  if (dusk == 0) {
    dup2(input[0], 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    setenv("DUSK_PROBE_READ", secret.c_str(), 1);
    setenv("DUSK_PROBE_CREATE", created.c_str(), 1);
    execl(DUSK_PROBED, "dusk", "0.5", nullptr);
    _exit(127);
  }
  close(input[0]);
  close(out_fd);
  close(err_fd);

  // No byte of the image has been sent: dusk is confined before it reads.
  const std::string pid = std::to_string(dusk);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (status_number(pid, "Seccomp_filters").value_or(0) <= *inherited &&
         waitpid(dusk, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(status_number(pid, "Seccomp"), 2) << "dusk never confined itself";
  kill(dusk, SIGUSR1);

  // Larger than a pipe holds, so that dusk goes on reading and writing long
  // after the probe.
  const Image image = testing_support::random_image(300, 200, 255, 3, 29);
  testing_support::write_and_close(input[1], testing_support::raw_bytes(image));
  ASSERT_EQ(waitpid(dusk, &status, 0), dusk);

  Image dimmed = image;
  for (unsigned& sample : dimmed.samples) sample /= 2;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(testing_support::read_file(out) == testing_support::raw_bytes(dimmed));
  const std::string report = testing_support::read_file(err);
  for (const std::string attempt : kAttempts) EXPECT_THAT(report, HasSubstr(attempt + ": refused"));
  EXPECT_THAT(report, Not(HasSubstr("allowed")));
  struct stat ignored;
  EXPECT_NE(stat(created.c_str(), &ignored), 0) << "dusk created " << created;
}

}  // namespace
