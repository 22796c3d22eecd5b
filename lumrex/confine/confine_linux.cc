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

namespace lumrex {
namespace {

// The calling convention whose numbers the filter holds. A call made
// through another (a 32-bit call of a 64-bit process on x86-64) means
// another call by the same number, and is refused whole. On a processor
// not named here the process is left as it is.
#if defined(__x86_64__) && !defined(__ILP32__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr std::uint32_t kArch = AUDIT_ARCH_I386;
#elif defined(__aarch64__) && !defined(__AARCH64EB__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && defined(__ARM_EABI__) && !defined(__ARMEB__)
constexpr std::uint32_t kArch = AUDIT_ARCH_ARM;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint32_t kArch = AUDIT_ARCH_RISCV64;
#elif defined(__s390x__)
constexpr std::uint32_t kArch = AUDIT_ARCH_S390X;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::uint32_t kArch = AUDIT_ARCH_PPC64LE;
#else
constexpr std::uint32_t kArch = 0;
#pragma message("lumrex: no seccomp filter for this processor; the process is not confined")
#endif

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t kAbsent = SECCOMP_RET_ERRNO | ENOSYS;
constexpr std::uint32_t kRefused = SECCOMP_RET_ERRNO | EPERM;

// The calls allowed whatever their arguments.
constexpr long kAllowedCalls[] = {
    // Reading, writing, seeking, inspecting and closing the open
    // descriptors: the image, standard output, and the messages on standard
    // error. fstat and fstat64 name a descriptor alone; fstatat and statx,
    // which the C library's fstat makes, take a path too, which lies in
    // memory out of the filter's sight, and so are refused whole: the
    // library takes every status it needs before it confines the process.
    __NR_read,
    __NR_write,
    __NR_readv,
    __NR_writev,
    __NR_pread64,
    __NR_lseek,
#ifdef __NR__llseek
    __NR__llseek,
#endif
    __NR_close,
#ifdef __NR_fstat
    __NR_fstat,
#endif
#ifdef __NR_fstat64
    __NR_fstat64,
#endif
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
// below is one whose low bits alone decide: an int, or flags whose bit the
// Linux kernel tests.
constexpr std::uint32_t low_half(int index) {
  return offsetof(seccomp_data, args) + 8 * index +
         (std::endian::native == std::endian::big ? 4 : 0);
}

sock_filter statement(std::uint16_t code, std::uint32_t k) { return {code, 0, 0, k}; }
sock_filter load(std::uint32_t offset) { return statement(BPF_LD | BPF_W | BPF_ABS, offset); }
sock_filter give(std::uint32_t action) { return statement(BPF_RET | BPF_K, action); }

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

  // Allows call when argument `index` has `bit` clear.
  void allow_without(long call, int index, std::uint32_t bit) {
    rules_.push_back(
        {call, {load(low_half(index)), test(BPF_JSET, bit, 0, 1), give(kRefused), give(kAllow)}});
  }

  // Allows call when argument `index` is one of `values`.
  void allow_one_of(long call, int index, std::initializer_list<std::uint32_t> values) {
    std::vector<sock_filter> code = {load(low_half(index))};
    auto left = static_cast<std::uint8_t>(values.size());
    for (const std::uint32_t value : values) code.push_back(test(BPF_JEQ, value, left--, 0));
    code.push_back(give(kRefused));
    code.push_back(give(kAllow));
    rules_.push_back({call, std::move(code)});
  }

  // The program; empty where a jump would reach further than a classic BPF
  // jump can, which the rules of no build come near.
  std::vector<sock_filter> program() {
    std::vector<sock_filter> program = {
      load(offsetof(seccomp_data, arch)),
      test(BPF_JEQ, kArch, 1, 0),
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

}  // namespace

void confine_to_open_files() {
  if constexpr (kArch == 0) return;
  Filter filter;
  for (const long call : kAllowedCalls) filter.allow(call);

  // Memory that can run is how injected code would start: mappings and
  // changes of protection are allowed without PROT_EXEC (and the process
  // runs without READ_IMPLIES_EXEC, which would add it: see
  // clear_read_implies_exec). s390x's mmap takes its arguments through
  // memory, where a filter cannot see them, and that processor has no
  // other mmap, so it is allowed whole there. i386's old mmap takes them so
  // too, and is refused: its C library maps through mmap2.
  filter.allow_without(__NR_mprotect, 2, PROT_EXEC);
#if defined(__NR_mmap2)
  filter.allow_without(__NR_mmap2, 2, PROT_EXEC);
#elif defined(__s390x__)
  filter.allow(__NR_mmap);
#else
  filter.allow_without(__NR_mmap, 2, PROT_EXEC);
#endif

  // A descriptor's flags and a pipe's size; not duplicating descriptors,
  // locks, or signals sent to others.
  const auto fcntl_commands = {std::uint32_t{F_GETFD}, std::uint32_t{F_GETFL},
                               std::uint32_t{F_GETPIPE_SZ}, std::uint32_t{F_SETPIPE_SZ}};
  filter.allow_one_of(__NR_fcntl, 1, fcntl_commands);
#ifdef __NR_fcntl64
  filter.allow_one_of(__NR_fcntl64, 1, fcntl_commands);
#endif
  // Whether a descriptor is a terminal; not faking a terminal's input
  // (TIOCSTI) or any other request.
  filter.allow_one_of(__NR_ioctl, 1, {static_cast<std::uint32_t>(TCGETS)});
  // Signals to the process itself: to its first thread, whose id is the
  // process's, for tkill.
  const auto self = static_cast<std::uint32_t>(getpid());
  filter.allow_one_of(__NR_kill, 0, {self});
  filter.allow_one_of(__NR_tkill, 0, {self});
  filter.allow_one_of(__NR_tgkill, 0, {self});

  std::vector<sock_filter> code = filter.program();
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
