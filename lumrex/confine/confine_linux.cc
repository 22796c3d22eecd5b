// Confinement on Linux: a seccomp filter that lets through only the calls
// that the rest of a run makes once its input is open.
//
// A call off the list fails with ENOSYS, as on a Linux kernel that lacks
// it, so that a C library reaching for a newer call falls back to the older
// one (clone3 to clone) or reports an error as it would
// anywhere; a listed call whose arguments go beyond what a run needs fails
// with EPERM. The filter never kills: a good run must not end because a new
// C library or Linux kernel makes a call that the list lacks.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "confine/confine.h"
#include "confine/filter_linux.h"

namespace lumrex {
namespace {

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t kAbsent = SECCOMP_RET_ERRNO | ENOSYS;
constexpr std::uint32_t kRefused = SECCOMP_RET_ERRNO | EPERM;

// The calls allowed whatever their arguments: none takes a descriptor.
constexpr long kAllowedCalls[] = {
    // Memory: rows, buffers and what the C library frees.
    __NR_brk,
    __NR_munmap,
    __NR_mremap,
    __NR_madvise,
    // Ending the run: by exit, or by a signal (SIGPIPE comes from the Linux
    // kernel; abort, after a failed check of a buffer or the stack, blocks and
    // resets signals and sends one to itself, checked below); a signal's
    // handler returns through sigreturn.
    __NR_exit,
    __NR_exit_group,
    __NR_rt_sigprocmask,
    __NR_rt_sigaction,
    __NR_rt_sigreturn,
#ifdef __NR_sigreturn
    __NR_sigreturn,
#endif
    __NR_restart_syscall,
    __NR_getpid,
    __NR_gettid,
    // Locks and clocks, which the C and C++ libraries may use anywhere.
    __NR_futex,
    __NR_clock_gettime,
#ifdef __NR_futex_time64
    __NR_futex_time64,
#endif
#ifdef __NR_clock_gettime64
    __NR_clock_gettime64,
#endif
};

// Where the low 32 bits of argument `index` lie. Every argument checked
// below is one whose low bits alone decide, as the Linux kernel reads it: an
// int or an unsigned int (a descriptor, a command, a process), whose upper
// half in a 64-bit register the Linux kernel drops however it was filled, or
// flags whose bit it tests.
constexpr std::uint32_t low_half(int index) {
  return offsetof(seccomp_data, args) + 8 * index +
         (std::endian::native == std::endian::big ? 4 : 0);
}

sock_filter statement(std::uint16_t code, std::uint32_t k) { return {code, 0, 0, k}; }
sock_filter load(std::uint32_t offset) { return statement(BPF_LD | BPF_W | BPF_ABS, offset); }
sock_filter give(std::uint32_t action) { return statement(BPF_RET | BPF_K, action); }

// What one argument of a call must be for a use of the call to be let
// through.
struct Condition {
  enum Kind { kOneOf, kBitClear, kBitSet };
  int index;
  Kind kind;
  std::vector<std::uint32_t> values;  // one bit, for the bit tests
};

Condition one_of(int index, std::initializer_list<std::uint32_t> values) {
  return {index, Condition::kOneOf, values};
}
Condition bit_clear(int index, std::uint32_t bit) { return {index, Condition::kBitClear, {bit}}; }
Condition bit_set(int index, std::uint32_t bit) { return {index, Condition::kBitSet, {bit}}; }

// The conditions that together make one use of a call.
using Use = std::vector<Condition>;

// A classic BPF program, run by the Linux kernel on each call with the
// call's seccomp_data: the architecture checked, then the call's number
// looked up among the rules, each of which lets its call through or checks
// its arguments first. The lookup halves the rules at each turn: as a
// filter is installed, the Linux kernel runs it on every call number to
// learn which it may let through without running it again, and a list of
// comparisons in turn, which most numbers would run to its end, would make
// that a cost of every start (docs/performance.md).
class Filter {
 public:
  void allow(long call) { rules_.push_back({call, {give(kAllow)}}); }

  // Allows call when every condition of one of `uses` holds, and refuses it
  // otherwise.
  void allow(long call, const std::vector<Use>& uses) {
    std::vector<sock_filter> code = {give(kRefused)};
    // Built from the last use back, so that each condition knows how far it
    // jumps when it fails: to the next use, or to the refusal after the last.
    for (auto use = uses.rbegin(); use != uses.rend(); ++use) {
      std::vector<sock_filter> checks;
      std::size_t failure = 1;  // the use's own allow
      for (auto condition = use->rbegin(); condition != use->rend(); ++condition) {
        std::vector<sock_filter> check = test_argument(*condition, failure);
        failure += check.size();
        checks.insert(checks.begin(), check.begin(), check.end());
      }
      checks.push_back(give(kAllow));
      code.insert(code.begin(), checks.begin(), checks.end());
    }
    rules_.push_back({call, std::move(code)});
  }

  // The program; empty where a jump would reach further than a classic BPF
  // jump can, which the rules of no build come near.
  std::vector<sock_filter> program() {
    std::vector<sock_filter> program = {
      load(offsetof(seccomp_data, arch)),
      test(BPF_JEQ, kConfinedArch, 1, 0),
      give(kAbsent),
      load(offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
      // x32's calls share x86-64's convention, with this bit in the number.
      test(BPF_JSET, 0x40000000, 0, 1),
      give(kAbsent),
#endif
    };
    std::sort(rules_.begin(), rules_.end(),
              [](const Rule& a, const Rule& b) { return a.call < b.call; });
    const std::vector<sock_filter> lookup = look_up(rules_);
    if (!jumps_fit_) return {};
    program.insert(program.end(), lookup.begin(), lookup.end());
    return program;
  }

 private:
  // What the filter does with a call: the code run for it, which ends in a
  // return.
  struct Rule {
    long call;
    std::vector<sock_filter> code;
  };

  sock_filter test(std::uint16_t condition, std::uint32_t k, std::size_t if_true,
                   std::size_t if_false) {
    jumps_fit_ = jumps_fit_ && if_true <= 255 && if_false <= 255;
    return {static_cast<std::uint16_t>(BPF_JMP | condition | BPF_K),
            static_cast<std::uint8_t>(if_true), static_cast<std::uint8_t>(if_false), k};
  }

  // Code that goes on past its end when `condition` holds, and otherwise
  // jumps `failure` instructions further.
  std::vector<sock_filter> test_argument(const Condition& condition, std::size_t failure) {
    std::vector<sock_filter> code = {load(low_half(condition.index))};
    switch (condition.kind) {
      case Condition::kOneOf:
        for (std::size_t i = 0; i < condition.values.size(); ++i) {
          const std::size_t left = condition.values.size() - 1 - i;
          code.push_back(test(BPF_JEQ, condition.values[i], left, left == 0 ? failure : 0));
        }
        break;
      case Condition::kBitClear:
        code.push_back(test(BPF_JSET, condition.values[0], failure, 0));
        break;
      case Condition::kBitSet:
        code.push_back(test(BPF_JSET, condition.values[0], 0, failure));
        break;
    }
    return code;
  }

  // The rules' calls, sorted, with the number of the call loaded: a few at
  // the end of the search are compared in turn, and a call among none of
  // them is refused as absent.
  std::vector<sock_filter> look_up(std::span<const Rule> rules) {
    std::vector<sock_filter> code;
    if (rules.size() <= 4) {
      for (const Rule& rule : rules) {
        code.push_back(test(BPF_JEQ, static_cast<std::uint32_t>(rule.call), 0, rule.code.size()));
        code.insert(code.end(), rule.code.begin(), rule.code.end());
      }
      code.push_back(give(kAbsent));
      return code;
    }
    const std::size_t half = rules.size() / 2;
    const std::vector<sock_filter> high = look_up(rules.subspan(half));
    const std::vector<sock_filter> low = look_up(rules.first(half));
    code.push_back(test(BPF_JGE, static_cast<std::uint32_t>(rules[half].call), 0, high.size()));
    code.insert(code.end(), high.begin(), high.end());
    code.insert(code.end(), low.begin(), low.end());
    return code;
  }

  std::vector<Rule> rules_;
  bool jumps_fit_ = true;
};

// The calls that take a descriptor, each allowed on the run's own for what
// the run does with it: the input is read, sought (to give back what was
// read past the image) and closed, standard output written, its pipe's size
// asked and changed, and closed at exit, and standard error written. Every
// other descriptor, such as one that the parent left open, is refused for
// every use. fstat and fstat64 name a descriptor alone; fstatat and statx,
// which the C library's fstat makes, take a path too, which lies in memory
// out of the filter's sight, and so are refused whole: the library takes
// every status it needs before it confines the process.
void allow_own_descriptors(Filter& filter, std::uint32_t input) {
  const Condition read_one = one_of(0, {input});
  const Condition written_one = one_of(0, {STDOUT_FILENO, STDERR_FILENO});
  const Condition own_one = one_of(0, {input, STDOUT_FILENO, STDERR_FILENO});
  for (const long call : {__NR_read, __NR_readv, __NR_pread64}) filter.allow(call, {{read_one}});
  for (const long call : {__NR_write, __NR_writev}) filter.allow(call, {{written_one}});
  filter.allow(__NR_lseek, {{read_one}});
#ifdef __NR__llseek
  filter.allow(__NR__llseek, {{read_one}});
#endif
  filter.allow(__NR_close, {{one_of(0, {input, STDOUT_FILENO})}});
#ifdef __NR_fstat
  filter.allow(__NR_fstat, {{own_one}});
#endif
#ifdef __NR_fstat64
  filter.allow(__NR_fstat64, {{own_one}});
#endif

  // A descriptor's flags and a pipe's size; not duplicating descriptors,
  // locks, or signals sent to others.
  const std::vector<Use> fcntl_uses = {
      {own_one, one_of(1, {F_GETFD, F_GETFL})},
      {one_of(0, {STDOUT_FILENO}), one_of(1, {F_GETPIPE_SZ, F_SETPIPE_SZ})}};
  filter.allow(__NR_fcntl, fcntl_uses);
#ifdef __NR_fcntl64
  filter.allow(__NR_fcntl64, fcntl_uses);
#endif
  // Whether a descriptor is a terminal; not faking a terminal's input
  // (TIOCSTI) or any other request.
  filter.allow(__NR_ioctl, {{own_one, one_of(1, {static_cast<std::uint32_t>(TCGETS)})}});
}

// Memory that can run is how injected code would start: mappings and
// changes of protection are allowed without PROT_EXEC (and the process runs
// without READ_IMPLIES_EXEC, which would add it: see
// clear_read_implies_exec). A mapping is of memory alone (MAP_ANONYMOUS,
// under which the Linux kernel ignores the descriptor), never of a file.
// s390x's mmap, and i386's old one, take their arguments through memory,
// where a filter cannot see them, and are refused: i386's C library maps
// through mmap2, and on s390x, which has no other mmap, glibc's malloc takes
// its large blocks from brk, as it does whenever a mapping fails.
void allow_memory_that_cannot_run(Filter& filter) {
  filter.allow(__NR_mprotect, {{bit_clear(2, PROT_EXEC)}});
  const std::vector<Use> memory_alone = {{bit_clear(2, PROT_EXEC), bit_set(3, MAP_ANONYMOUS)}};
#if defined(__NR_mmap2)
  filter.allow(__NR_mmap2, memory_alone);
#elif !defined(__s390x__)
  filter.allow(__NR_mmap, memory_alone);
#endif
}

}  // namespace

std::vector<sock_filter> confinement_program(int input) {
  if constexpr (kConfinedArch == 0) return {};
  Filter filter;
  for (const long call : kAllowedCalls) filter.allow(call);
  allow_own_descriptors(filter, static_cast<std::uint32_t>(input));
  allow_memory_that_cannot_run(filter);
  // Signals to the process itself: to its first thread, whose id is the
  // process's, for tkill.
  const auto self = static_cast<std::uint32_t>(getpid());
  for (const long call : {__NR_kill, __NR_tkill, __NR_tgkill})
    filter.allow(call, {{one_of(0, {self})}});
  return filter.program();
}

void confine_to_open_files(std::FILE* input) {
  std::vector<sock_filter> code = confinement_program(fileno(input));
  if (code.empty()) return;
  const sock_fprog program = {static_cast<unsigned short>(code.size()), code.data()};
  // Without no_new_privs only a privileged process may install a filter.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return;
  // TSYNC binds every thread of the process, not the caller alone, or a thread
  // started before (by a library, or by code that ran before the header) would
  // keep every right. Linux kernels before 5.16 turn on a filtered process's
  // defences against speculative reads of its own memory (SSBD), which slow
  // every load and store, unless the filter opts out: they keep a process's
  // memory from code that runs in it, which here could read it anyway. Linux
  // kernels before 4.17 know only TSYNC; those before 3.17 have no seccomp
  // call, and their prctl binds the caller alone, so they are left unconfined
  // as Linux kernels that refuse filters are.
  constexpr unsigned kEveryThread = SECCOMP_FILTER_FLAG_TSYNC;
  if (syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, kEveryThread | SECCOMP_FILTER_FLAG_SPEC_ALLOW,
              &program) != 0 &&
      errno == EINVAL)
    syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, kEveryThread, &program);
}

}  // namespace lumrex
