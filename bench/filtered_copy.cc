// A file copied to standard output in blocks of dusk's buffer size, as cat
// would copy it; with -filtered, after a seccomp filter of one instruction
// that lets every call through, installed as dusk installs its own. The
// two differ by what the Linux kernel charges any filtered process
// (compiling and mapping the filter, running it on each call, freeing it
// at exit), which bench/run.sh adds to the references that it holds the
// confined dusk to.
//
//   filtered_copy [-filtered] file

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kBlockBytes = 1 << 17;

bool install_filter() {
  sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  const sock_fprog program = {1, &allow};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER,
                 SECCOMP_FILTER_FLAG_TSYNC | SECCOMP_FILTER_FLAG_SPEC_ALLOW, &program) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool filtered = argc == 3 && std::strcmp(argv[1], "-filtered") == 0;
  if (argc != (filtered ? 3 : 2)) {
    std::fputs("usage: filtered_copy [-filtered] file\n", stderr);
    return 2;
  }
  const int fd = open(argv[filtered ? 2 : 1], O_RDONLY);
  if (fd < 0 || (filtered && !install_filter())) {
    std::perror("filtered_copy");
    return 1;
  }
  static char block[kBlockBytes];
  for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;)
    for (ssize_t put = 0; put < got;) {
      const ssize_t written =
          write(STDOUT_FILENO, block + put, static_cast<std::size_t>(got - put));
      if (written <= 0) return 1;
      put += written;
    }
  return 0;
}
