// Whether this Linux kernel lets a process confine itself with a seccomp
// filter, as a child finds out: some refuse (an emulator's user mode, old
// Linux kernels, containers that forbid it), and there the tests of
// confinement skip.

#ifndef LUMREX_TESTS_SECCOMP_REFUSAL_H_
#define LUMREX_TESTS_SECCOMP_REFUSAL_H_

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace lumrex_testing {

// Why the Linux kernel refuses a filter that allows everything; empty when it
// takes one.
inline std::string seccomp_refusal() {
  const pid_t child = fork();
  if (child == 0) {
    sock_filter allow_all = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const sock_fprog program{1, &allow_all};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(errno);
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) _exit(errno);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return WIFEXITED(status) ? std::strerror(WEXITSTATUS(status)) : "the trial was killed";
}

}  // namespace lumrex_testing

#endif  // LUMREX_TESTS_SECCOMP_REFUSAL_H_
