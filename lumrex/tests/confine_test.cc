// The filter that confine_to_open_files installs, held to what a run needs
// and to what it must refuse: in a child, confined, each call is made with
// arguments that the Linux kernel itself rejects or that do no harm, and
// the filter must have let the call through to the Linux kernel (which
// then answers anything but ENOSYS and EPERM) or refused it (ENOSYS for a
// call off the list, EPERM for arguments beyond a run's).

#include "confine/confine.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "seccomp_refusal.h"

namespace {

struct Call {
  const char* what;
  long (*make)();
  int refusal;  // 0 where the call must reach the Linux kernel
};

const Call kCalls[] = {
    {"read", [] { return syscall(__NR_read, -1, nullptr, 0); }, 0},
    {"write", [] { return syscall(__NR_write, -1, nullptr, 0); }, 0},
    {"readv", [] { return syscall(__NR_readv, -1, nullptr, 0); }, 0},
    {"writev", [] { return syscall(__NR_writev, -1, nullptr, 0); }, 0},
    {"pread64", [] { return syscall(__NR_pread64, -1, nullptr, 0, 0); }, 0},
    {"lseek", [] { return syscall(__NR_lseek, -1, 0, SEEK_SET); }, 0},
    {"close", [] { return syscall(__NR_close, -1); }, 0},
    {"brk", [] { return syscall(__NR_brk, 0); }, 0},
    {"munmap", [] { return syscall(__NR_munmap, nullptr, 0); }, 0},
    {"mremap", [] { return syscall(__NR_mremap, nullptr, 0, 0, 0); }, 0},
    {"madvise", [] { return syscall(__NR_madvise, nullptr, 0, MADV_NORMAL); }, 0},
    {"mmap", [] { return syscall(__NR_mmap, nullptr, 0, PROT_READ, MAP_PRIVATE, -1, 0); }, 0},
    {"mprotect", [] { return syscall(__NR_mprotect, nullptr, 0, PROT_READ); }, 0},
#ifdef __NR_fstat
    {"fstat", [] { return syscall(__NR_fstat, -1, nullptr); }, 0},
#endif
    {"fcntl F_GETFL", [] { return syscall(__NR_fcntl, -1, F_GETFL); }, 0},
    {"fcntl F_GETPIPE_SZ", [] { return syscall(__NR_fcntl, -1, F_GETPIPE_SZ); }, 0},
    {"ioctl TCGETS", [] { return syscall(__NR_ioctl, -1, TCGETS, nullptr); }, 0},
    {"rt_sigprocmask", [] { return syscall(__NR_rt_sigprocmask, SIG_BLOCK, nullptr, nullptr, 8); },
     0},
    {"getpid", [] { return syscall(__NR_getpid); }, 0},
    {"gettid", [] { return syscall(__NR_gettid); }, 0},
    {"kill of itself", [] { return syscall(__NR_kill, getpid(), 0); }, 0},
    {"tgkill of itself", [] { return syscall(__NR_tgkill, getpid(), syscall(__NR_gettid), 0); }, 0},
    {"futex",
     [] {
       int word = 0;
       return syscall(__NR_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
     },
     0},
    {"getppid", [] { return syscall(__NR_getppid); }, ENOSYS},
    {"openat", [] { return syscall(__NR_openat, AT_FDCWD, "/", O_RDONLY); }, ENOSYS},
    {"socket", [] { return syscall(__NR_socket, AF_UNIX, SOCK_STREAM, 0); }, ENOSYS},
    {"execve", [] { return syscall(__NR_execve, "/bin/true", nullptr, nullptr); }, ENOSYS},
    {"ptrace", [] { return syscall(__NR_ptrace, 0, 0, 0, 0); }, ENOSYS},
    {"dup", [] { return syscall(__NR_dup, 0); }, ENOSYS},
    {"mmap that runs",
     [] {
       return syscall(__NR_mmap, nullptr, 4096, PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
     },
     EPERM},
    {"mprotect that runs", [] { return syscall(__NR_mprotect, nullptr, 0, PROT_EXEC); }, EPERM},
    // Whatever the path: the filter cannot read it, and the C library's fstat
    // names "" with AT_EMPTY_PATH, which a captured process could follow
    // with any path.
    {"newfstatat of a path", [] { return syscall(__NR_newfstatat, AT_FDCWD, "/", nullptr, 0); },
     ENOSYS},
    {"newfstatat of a descriptor",
     [] { return syscall(__NR_newfstatat, -1, "", nullptr, AT_EMPTY_PATH); }, ENOSYS},
    {"statx of a descriptor", [] { return syscall(__NR_statx, -1, "", AT_EMPTY_PATH, 0, nullptr); },
     ENOSYS},
    {"fcntl F_DUPFD", [] { return syscall(__NR_fcntl, 0, F_DUPFD, 0); }, EPERM},
    {"ioctl TIOCSTI", [] { return syscall(__NR_ioctl, 0, TIOCSTI, "x"); }, EPERM},
    {"kill of another", [] { return syscall(__NR_kill, 1, 0); }, EPERM},
};

// What went wrong, as a child confined by the filter finds; empty when
// every call fares as it must. Written to a pipe, which the filter lets
// the child write.
std::string confined_faults() {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    lumrex::confine_to_open_files();
    for (const Call& call : kCalls) {
      errno = 0;
      const long result = call.make();
      const int error = result == -1 ? errno : 0;
      const bool refused = error == ENOSYS || error == EPERM;
      if (call.refusal == 0 ? refused : error != call.refusal) {
        const std::string fault =
            std::string(call.what) + ": " + (error == 0 ? "done" : std::strerror(error)) + "\n";
        if (write(pipe_ends[1], fault.data(), fault.size()) < 0) _exit(2);
      }
    }
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string faults;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    faults.append(buffer, static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) faults += "the child did not end well\n";
  return faults;
}

TEST(Confinement, LetsThroughWhatARunMakesAndRefusesTheRest) {
  if (const std::string refusal = lumrex_testing::seccomp_refusal(); !refusal.empty())
    GTEST_SKIP() << "the Linux kernel refuses seccomp filters here: " << refusal;
  EXPECT_EQ(confined_faults(), "");
}

// What a thread started before the process is confined gets from openat,
// asked once the filter is in: errno, or 0 when the call went through.
int earlier_threads_open_error() {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    int go[2];
    int ready[2];
    if (pipe(go) != 0 || pipe(ready) != 0) _exit(1);
    // The thread says it runs before the filter goes in: one still starting
    // would be refused the calls the C library makes as a thread starts.
    std::thread earlier([&go, &ready, &pipe_ends] {
      char word = 'x';
      if (write(ready[1], &word, 1) != 1 || read(go[0], &word, 1) != 1) _exit(1);
      const long result = syscall(__NR_openat, AT_FDCWD, "/", O_RDONLY);
      const int error = result == -1 ? errno : 0;
      if (write(pipe_ends[1], &error, sizeof error) != sizeof error) _exit(1);
    });
    char word;
    if (read(ready[0], &word, 1) != 1) _exit(1);
    lumrex::confine_to_open_files();
    if (write(go[1], &word, 1) != 1) _exit(1);
    earlier.join();
    _exit(0);
  }
  close(pipe_ends[1]);
  int error = -1;
  if (read(pipe_ends[0], &error, sizeof error) != sizeof error) error = -1;
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
  return error;
}

TEST(Confinement, BindsAThreadStartedBefore) {
  if (const std::string refusal = lumrex_testing::seccomp_refusal(); !refusal.empty())
    GTEST_SKIP() << "the Linux kernel refuses seccomp filters here: " << refusal;
  EXPECT_EQ(earlier_threads_open_error(), ENOSYS);
}

}  // namespace
