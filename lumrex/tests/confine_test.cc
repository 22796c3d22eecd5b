// The filter that confine_to_open_files installs, held to what a run needs
// and to what it must refuse. In a child, confined, each call is made with
// arguments that the Linux kernel itself rejects or that do no harm, and
// the filter must have let the call through to the Linux kernel (which
// then answers anything but ENOSYS and EPERM) or refused it (ENOSYS for a
// call off the list, EPERM for arguments beyond a run's). And the filter's
// program, run here as the Linux kernel runs it, on calls whose arguments
// are set bit by bit: that part runs on every processor, under an emulator
// too, where a live filter cannot be had.

#include "confine/confine.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "confine/filter_linux.h"
#include "seccomp_refusal.h"

namespace {

// The numbers of the calls that the C library makes where a processor has
// more than one form of them.
#ifdef __NR_newfstatat
constexpr long kFstatat = __NR_newfstatat;
#else
constexpr long kFstatat = __NR_fstatat64;
#endif
#ifdef __NR_mmap2
constexpr long kMmap = __NR_mmap2;
#else
constexpr long kMmap = __NR_mmap;
#endif

// An int as a 64-bit register may hold it: `fd` in the low half, `upper`
// above, which the Linux kernel drops as it reads an int. A 32-bit long
// holds the low half alone.
long with_upper_half(std::uint32_t upper, int fd) {
  return static_cast<long>(std::uint64_t{upper} << 32 | static_cast<std::uint32_t>(fd));
}

// How a live run's calls reach the descriptors: the input the child is
// confined to, and another that it holds.
struct Descriptors {
  int input;
  int other;
};

struct Call {
  const char* what;
  long (*make)(Descriptors);
  int refusal;  // 0 where the call must reach the Linux kernel
};

// What a mapping of memory alone gets, and one of a file or one that can
// run: s390x has no mmap whose arguments a filter can see, and refuses all.
#if defined(__s390x__)
constexpr int kMemoryMapping = ENOSYS;
constexpr int kMappingRefusal = ENOSYS;
#else
constexpr int kMemoryMapping = 0;
constexpr int kMappingRefusal = EPERM;
#endif

const Call kCalls[] = {
    {"read of the input", [](Descriptors d) { return syscall(__NR_read, d.input, nullptr, 0); }, 0},
    {"read of the input, the register's upper half set",
     [](Descriptors d) {
       return syscall(__NR_read, with_upper_half(0xffffffff, d.input), nullptr, 0);
     },
     0},
    {"write of standard output", [](Descriptors) { return syscall(__NR_write, 1, nullptr, 0); }, 0},
    {"write of standard error", [](Descriptors) { return syscall(__NR_write, 2, nullptr, 0); }, 0},
    {"readv of the input", [](Descriptors d) { return syscall(__NR_readv, d.input, nullptr, 0); },
     0},
    {"writev of standard output", [](Descriptors) { return syscall(__NR_writev, 1, nullptr, 0); },
     0},
    {"pread64 of the input",
     [](Descriptors d) { return syscall(__NR_pread64, d.input, nullptr, 0, 0); }, 0},
    {"lseek of the input", [](Descriptors d) { return syscall(__NR_lseek, d.input, 0, SEEK_CUR); },
     0},
    {"brk", [](Descriptors) { return syscall(__NR_brk, 0); }, 0},
    {"munmap", [](Descriptors) { return syscall(__NR_munmap, nullptr, 0); }, 0},
    {"mremap", [](Descriptors) { return syscall(__NR_mremap, nullptr, 0, 0, 0); }, 0},
    {"madvise", [](Descriptors) { return syscall(__NR_madvise, nullptr, 0, MADV_NORMAL); }, 0},
    {"mmap of memory",
     [](Descriptors) {
       return reinterpret_cast<long>(
           mmap(nullptr, 0, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
     },
     kMemoryMapping},
    {"mprotect", [](Descriptors) { return syscall(__NR_mprotect, nullptr, 0, PROT_READ); }, 0},
#ifdef __NR_fstat
    {"fstat of the input", [](Descriptors d) { return syscall(__NR_fstat, d.input, nullptr); }, 0},
#endif
    {"fcntl F_GETFL of the input", [](Descriptors d) { return long{fcntl(d.input, F_GETFL)}; }, 0},
    {"fcntl F_GETPIPE_SZ of standard output",
     [](Descriptors) { return long{fcntl(1, F_GETPIPE_SZ)}; }, 0},
    {"ioctl TCGETS of standard output",
     [](Descriptors) { return syscall(__NR_ioctl, 1, TCGETS, nullptr); }, 0},
    {"rt_sigprocmask",
     [](Descriptors) { return syscall(__NR_rt_sigprocmask, SIG_BLOCK, nullptr, nullptr, 8); }, 0},
    {"getpid", [](Descriptors) { return syscall(__NR_getpid); }, 0},
    {"gettid", [](Descriptors) { return syscall(__NR_gettid); }, 0},
    {"kill of itself", [](Descriptors) { return syscall(__NR_kill, getpid(), 0); }, 0},
    {"tgkill of itself",
     [](Descriptors) { return syscall(__NR_tgkill, getpid(), syscall(__NR_gettid), 0); }, 0},
    {"futex",
     [](Descriptors) {
       int word = 0;
       return syscall(__NR_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
     },
     0},
    {"getppid", [](Descriptors) { return syscall(__NR_getppid); }, ENOSYS},
    {"openat", [](Descriptors) { return syscall(__NR_openat, AT_FDCWD, "/", O_RDONLY); }, ENOSYS},
    {"socket", [](Descriptors) { return syscall(__NR_socket, AF_UNIX, SOCK_STREAM, 0); }, ENOSYS},
    {"execve", [](Descriptors) { return syscall(__NR_execve, "/bin/true", nullptr, nullptr); },
     ENOSYS},
    {"ptrace", [](Descriptors) { return syscall(__NR_ptrace, 0, 0, 0, 0); }, ENOSYS},
    {"dup", [](Descriptors) { return syscall(__NR_dup, 0); }, ENOSYS},
    {"mmap that runs",
     [](Descriptors) {
       return reinterpret_cast<long>(
           mmap(nullptr, 4096, PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
     },
     kMappingRefusal},
    {"mprotect that runs",
     [](Descriptors) { return syscall(__NR_mprotect, nullptr, 0, PROT_EXEC); }, EPERM},
    // Whatever the path: the filter cannot read it, and the C library's fstat
    // names "" with AT_EMPTY_PATH, which a captured process could follow
    // with any path.
    {"fstatat of a path", [](Descriptors) { return syscall(kFstatat, AT_FDCWD, "/", nullptr, 0); },
     ENOSYS},
    {"fstatat of a descriptor",
     [](Descriptors d) { return syscall(kFstatat, d.input, "", nullptr, AT_EMPTY_PATH); }, ENOSYS},
    {"statx of a descriptor",
     [](Descriptors d) { return syscall(__NR_statx, d.input, "", AT_EMPTY_PATH, 0, nullptr); },
     ENOSYS},
    {"fcntl F_DUPFD", [](Descriptors) { return long{fcntl(0, F_DUPFD, 0)}; }, EPERM},
    {"ioctl TIOCSTI", [](Descriptors) { return syscall(__NR_ioctl, 0, TIOCSTI, "x"); }, EPERM},
    {"kill of another", [](Descriptors) { return syscall(__NR_kill, 1, 0); }, EPERM},
    // Each use of another descriptor, or of one of the run's beyond its
    // part.
    {"read of another", [](Descriptors d) { return syscall(__NR_read, d.other, nullptr, 0); },
     EPERM},
    {"read of another, the input's number in the register's upper half",
     [](Descriptors d) {
       return syscall(__NR_read, with_upper_half(d.input, d.other), nullptr, 0);
     },
     EPERM},
    {"read of standard input", [](Descriptors) { return syscall(__NR_read, 0, nullptr, 0); },
     EPERM},
    {"readv of another", [](Descriptors d) { return syscall(__NR_readv, d.other, nullptr, 0); },
     EPERM},
    {"pread64 of another",
     [](Descriptors d) { return syscall(__NR_pread64, d.other, nullptr, 0, 0); }, EPERM},
    {"write of another", [](Descriptors d) { return syscall(__NR_write, d.other, nullptr, 0); },
     EPERM},
    {"write of the input", [](Descriptors d) { return syscall(__NR_write, d.input, nullptr, 0); },
     EPERM},
    {"writev of another", [](Descriptors d) { return syscall(__NR_writev, d.other, nullptr, 0); },
     EPERM},
    {"lseek of another", [](Descriptors d) { return syscall(__NR_lseek, d.other, 0, SEEK_CUR); },
     EPERM},
    {"close of another", [](Descriptors d) { return syscall(__NR_close, d.other); }, EPERM},
#ifdef __NR_fstat
    {"fstat of another", [](Descriptors d) { return syscall(__NR_fstat, d.other, nullptr); },
     EPERM},
#endif
    {"fcntl F_GETFL of another", [](Descriptors d) { return long{fcntl(d.other, F_GETFL)}; },
     EPERM},
    {"fcntl F_SETPIPE_SZ of the input",
     [](Descriptors d) { return long{fcntl(d.input, F_SETPIPE_SZ, 4096)}; }, EPERM},
    {"ioctl TCGETS of another",
     [](Descriptors d) { return syscall(__NR_ioctl, d.other, TCGETS, nullptr); }, EPERM},
    {"mmap of the input",
     [](Descriptors d) {
       return reinterpret_cast<long>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, d.input, 0));
     },
     kMappingRefusal},
    {"mmap of another",
     [](Descriptors d) {
       return reinterpret_cast<long>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, d.other, 0));
     },
     kMappingRefusal},
    // Last, since it closes the input.
    {"close of the input", [](Descriptors d) { return syscall(__NR_close, d.input); }, 0},
};

// What went wrong, as a child confined by the filter finds; empty when
// every call fares as it must. Written to the child's standard output, a
// pipe here, which the filter lets it write.
std::string confined_faults() {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    std::FILE* input = std::tmpfile();
    const int other = open("/dev/null", O_RDONLY);
    if (input == nullptr || other < 0 || dup2(pipe_ends[1], 1) != 1) _exit(1);
    lumrex::confine_to_open_files(input);
    for (const Call& call : kCalls) {
      errno = 0;
      const long result = call.make({fileno(input), other});
      const int error = result == -1 ? errno : 0;
      const bool refused = error == ENOSYS || error == EPERM;
      if (call.refusal == 0 ? refused : error != call.refusal) {
        const std::string fault =
            std::string(call.what) + ": " + (error == 0 ? "done" : std::strerror(error)) + "\n";
        if (write(1, fault.data(), fault.size()) < 0) _exit(2);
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
    if (dup2(pipe_ends[1], 1) != 1) _exit(1);
    // The thread says it runs before the filter goes in (one still starting
    // would be refused the calls the C library makes as a thread starts),
    // and waits for the word that it is in; words that pass through futex,
    // as a thread's descriptors of its own would not.
    std::atomic<int> stage = 0;
    int error = -1;
    std::thread earlier([&stage, &error] {
      stage = 1;
      stage.notify_one();
      stage.wait(1);
      const long result = syscall(__NR_openat, AT_FDCWD, "/", O_RDONLY);
      error = result == -1 ? errno : 0;
    });
    stage.wait(0);
    lumrex::confine_to_open_files(stdin);
    stage = 2;
    stage.notify_one();
    earlier.join();
    if (write(1, &error, sizeof error) != sizeof error) _exit(1);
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

// Runs a classic BPF program as the Linux kernel runs a seccomp filter on
// `data`, for the instructions that a filter of the library may hold;
// returns the action, or nothing for a program that the Linux kernel would
// refuse or that runs off its end.
std::optional<std::uint32_t> run_filter(std::span<const sock_filter> program,
                                        const seccomp_data& data) {
  std::uint32_t accumulator = 0;
  for (std::size_t at = 0; at < program.size(); ++at) {
    const sock_filter& op = program[at];
    switch (op.code) {
      case BPF_LD | BPF_W | BPF_ABS:
        if (op.k % 4 != 0 || op.k + 4 > sizeof data) return std::nullopt;
        std::memcpy(&accumulator, reinterpret_cast<const char*>(&data) + op.k, 4);
        break;
      case BPF_JMP | BPF_JEQ | BPF_K:
        at += accumulator == op.k ? op.jt : op.jf;
        break;
      case BPF_JMP | BPF_JGE | BPF_K:
        at += accumulator >= op.k ? op.jt : op.jf;
        break;
      case BPF_JMP | BPF_JSET | BPF_K:
        at += (accumulator & op.k) != 0 ? op.jt : op.jf;
        break;
      case BPF_RET | BPF_K:
        return op.k;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

constexpr int kInput = 7;
constexpr int kOther = 5;
// A register whose upper half holds garbage, as the Linux kernel drops it.
constexpr std::uint64_t kUpper = 0xdeadbeef00000000;
constexpr std::uint64_t kMinusOne = 0xffffffffffffffff;

struct FilteredCall {
  const char* what;
  long call;
  std::uint64_t args[6];
  int refusal;  // 0 where the call must be let through
};

const FilteredCall kFilteredCalls[] = {
    {"read of the input", __NR_read, {kInput, 0, 1}, 0},
    {"read of the input, upper half set", __NR_read, {kUpper | kInput, 0, 1}, 0},
    {"read of another", __NR_read, {kOther, 0, 1}, EPERM},
    {"read of another, the input's number above",
     __NR_read,
     {std::uint64_t{kInput} << 32 | kOther, 0, 1},
     EPERM},
    {"read of -1", __NR_read, {kMinusOne, 0, 1}, EPERM},
    {"read of standard input", __NR_read, {0, 0, 1}, EPERM},
    {"read of standard output", __NR_read, {1, 0, 1}, EPERM},
    {"readv of another", __NR_readv, {kOther, 0, 1}, EPERM},
    {"pread64 of another", __NR_pread64, {kOther, 0, 1}, EPERM},
    {"write of standard output", __NR_write, {1, 0, 1}, 0},
    {"write of standard error, upper half set", __NR_write, {kUpper | 2, 0, 1}, 0},
    {"write of another, standard output's number above",
     __NR_write,
     {std::uint64_t{1} << 32 | 4, 0, 1},
     EPERM},
    {"write of the input", __NR_write, {kInput, 0, 1}, EPERM},
    {"writev of another", __NR_writev, {4, 0, 1}, EPERM},
    {"seek of the input", __NR_lseek, {kInput}, 0},
    {"seek of another", __NR_lseek, {kOther}, EPERM},
    {"seek of standard output", __NR_lseek, {1}, EPERM},
    {"close of the input", __NR_close, {kInput}, 0},
    {"close of standard output", __NR_close, {kUpper | 1}, 0},
    {"close of another", __NR_close, {kOther}, EPERM},
    {"close of standard error", __NR_close, {2}, EPERM},
    {"fcntl F_GETFL of the input", __NR_fcntl, {kInput, F_GETFL}, 0},
    {"fcntl F_GETFD of standard error, upper halves set",
     __NR_fcntl,
     {kUpper | 2, kUpper | F_GETFD},
     0},
    {"fcntl F_GETFL of another", __NR_fcntl, {kOther, F_GETFL}, EPERM},
    {"fcntl F_SETPIPE_SZ of standard output", __NR_fcntl, {1, F_SETPIPE_SZ, 1 << 20}, 0},
    {"fcntl F_SETPIPE_SZ of another", __NR_fcntl, {4, F_SETPIPE_SZ, 1 << 20}, EPERM},
    {"fcntl F_SETPIPE_SZ of the input", __NR_fcntl, {kInput, F_SETPIPE_SZ, 1 << 20}, EPERM},
    {"fcntl F_DUPFD of standard output", __NR_fcntl, {1, F_DUPFD}, EPERM},
    {"ioctl TCGETS of standard output", __NR_ioctl, {1, TCGETS}, 0},
    {"ioctl TCGETS of another", __NR_ioctl, {kOther, TCGETS}, EPERM},
    {"ioctl TIOCSTI of standard output", __NR_ioctl, {1, TIOCSTI}, EPERM},
    {"mmap of memory",
     kMmap,
     {0, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, kMinusOne},
     kMemoryMapping},
    {"mmap of memory, naming another, which the Linux kernel ignores",
     kMmap,
     {0, 4096, PROT_READ, kUpper | MAP_SHARED | MAP_ANONYMOUS, kOther},
     kMemoryMapping},
    {"mmap of another", kMmap, {0, 4096, PROT_READ, MAP_PRIVATE, kOther}, kMappingRefusal},
    {"mmap of the input", kMmap, {0, 4096, PROT_READ, MAP_SHARED, kInput}, kMappingRefusal},
    {"mmap of memory that runs",
     kMmap,
     {0, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, kMinusOne},
     kMappingRefusal},
    {"mprotect", __NR_mprotect, {0, 4096, PROT_READ}, 0},
    {"mprotect that runs", __NR_mprotect, {0, 4096, PROT_READ | PROT_EXEC}, EPERM},
    {"openat", __NR_openat, {static_cast<std::uint64_t>(AT_FDCWD), 0, O_RDONLY}, ENOSYS},
    {"dup of standard output", __NR_dup, {1}, ENOSYS},
#ifdef __NR_fcntl64
    {"fcntl64 F_GETFL of the input", __NR_fcntl64, {kInput, F_GETFL}, 0},
    {"fcntl64 F_SETPIPE_SZ of another", __NR_fcntl64, {4, F_SETPIPE_SZ, 1 << 20}, EPERM},
#endif
#ifdef __NR__llseek
    {"_llseek of the input", __NR__llseek, {kInput}, 0},
    {"_llseek of another", __NR__llseek, {kOther}, EPERM},
#endif
};

// The action that a refusal with `error` is, or letting a call through.
std::uint32_t action(int error) {
  return error == 0 ? SECCOMP_RET_ALLOW : SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error);
}

seccomp_data call_data(long call, std::span<const std::uint64_t, 6> args) {
  seccomp_data data = {};
  data.nr = static_cast<int>(call);
  data.arch = lumrex::kConfinedArch;
  for (std::size_t i = 0; i < args.size(); ++i) data.args[i] = args[i];
  return data;
}

TEST(ConfinementProgram, ReadsEachArgumentAsTheLinuxKernelDoes) {
  const std::vector<sock_filter> program = lumrex::confinement_program(kInput);
  ASSERT_FALSE(program.empty()) << "no filter for this processor";
  for (const FilteredCall& call : kFilteredCalls)
    EXPECT_EQ(run_filter(program, call_data(call.call, call.args)), action(call.refusal))
        << call.what;
}

TEST(ConfinementProgram, RefusesCallsOfAnotherConvention) {
  const std::vector<sock_filter> program = lumrex::confinement_program(kInput);
  ASSERT_FALSE(program.empty()) << "no filter for this processor";
  seccomp_data data = call_data(__NR_read, std::array<std::uint64_t, 6>{kInput, 0, 1});
  data.arch ^= __AUDIT_ARCH_64BIT;
  EXPECT_EQ(run_filter(program, data), action(ENOSYS));
#if defined(__x86_64__)
  // x32's numbers are x86-64's with a bit set.
  data = call_data(__NR_read | 0x40000000, std::array<std::uint64_t, 6>{kInput, 0, 1});
  EXPECT_EQ(run_filter(program, data), action(ENOSYS));
#endif
}

}  // namespace
