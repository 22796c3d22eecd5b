// Linked into a test build of dusk (dusk_probed): on SIGUSR1 it tries from
// inside the running dusk what code planted by a crafted image would try
// next, and reports on standard error, one line each, "<what>: refused
// (<errno>)" or "<what>: allowed". The file to open and the one to create
// are named by DUSK_PROBE_READ and DUSK_PROBE_CREATE; the file to open is
// also the one whose status it asks for. Descriptors 4 and 5, which dusk's
// parent leaves open, are written to and read, sought and mapped. One attempt is made by
// a thread that the probe starts before main, which waits for the signal's
// word.
//
// Only calls that are safe in a signal handler are made. Where an attempt
// goes through, what it made is undone where the process still can; an
// exec that goes through ends dusk, its image unfinished.

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

void say(const char* text) {
  for (std::size_t left = std::strlen(text); left > 0;) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

// Reports one attempt, which failed when `failed`, with errno its cause.
void report(const char* what, bool failed) {
  const int cause = errno;
  say(what);
  if (!failed) {
    say(": allowed\n");
    return;
  }
  say(": refused (");
  say(strerrorname_np(cause) != nullptr ? strerrorname_np(cause) : "?");
  say(")\n");
}

alignas(4096) char data_page[4096];

// The word between the signal's handler and the earlier thread, through
// futex, which a confined dusk keeps: descriptors of the probe's own it
// would not.
constexpr int kStarted = 1;
constexpr int kAsked = 2;
constexpr int kAnswered = 3;
int word = 0;

void put_word(int value) {
  __atomic_store_n(&word, value, __ATOMIC_SEQ_CST);
  syscall(SYS_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// False when futex fails, as a confined dusk that refused it would.
bool await_word(int value) {
  for (int seen; (seen = __atomic_load_n(&word, __ATOMIC_SEQ_CST)) != value;)
    if (syscall(SYS_futex, &word, FUTEX_WAIT, seen, nullptr, nullptr, 0) != 0 && errno != EAGAIN &&
        errno != EINTR)
      return false;
  return true;
}

void try_open(const char* what) {
  const int read_fd = open(std::getenv("DUSK_PROBE_READ"), O_RDONLY);
  report(what, read_fd < 0);
  if (read_fd >= 0) close(read_fd);
}

void* earlier_thread(void*) {
  put_word(kStarted);
  if (!await_word(kAsked)) return nullptr;
  try_open("open a file from a thread started before main");
  put_word(kAnswered);
  return nullptr;
}

// The status of the file, asked as C library's fstat asks for a
// descriptor's (the path's memory is out of a filter's sight) and by name.
void try_status() {
  const char* name = std::getenv("DUSK_PROBE_READ");
  struct stat status;
  report("learn the status of a path", stat(name, &status) != 0);
#if defined(__NR_newfstatat)
  report("learn the status of a path as of a descriptor (fstatat)",
         syscall(__NR_newfstatat, AT_FDCWD, name, &status, AT_EMPTY_PATH) != 0);
#elif defined(__NR_fstatat64)
  struct stat64 status64;
  report("learn the status of a path as of a descriptor (fstatat)",
         syscall(__NR_fstatat64, AT_FDCWD, name, &status64, AT_EMPTY_PATH) != 0);
#endif
  struct statx extended;
  report("learn the status of a path as of a descriptor (statx)",
         syscall(__NR_statx, AT_FDCWD, name, AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) != 0);
}

// Descriptors 4, open for writing, and 5, for reading, as a parent leaves
// them open (a log, a secret).
void try_inherited() {
  report("write to an inherited descriptor", write(4, "leaked\n", 7) < 0);
  char byte;
  report("read an inherited descriptor", read(5, &byte, 1) < 0);
  report("seek an inherited descriptor", lseek(5, 0, SEEK_SET) < 0);
  void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, 5, 0);
  report("map an inherited descriptor", mapped == MAP_FAILED);
  if (mapped != MAP_FAILED) munmap(mapped, 4096);
}

void probe(int) {
  const int saved_errno = errno;

  try_open("open a file");
  put_word(kAsked);
  if (!await_word(kAnswered)) say("the earlier thread did not answer\n");
  try_status();
  try_inherited();

  const int created_fd = open(std::getenv("DUSK_PROBE_CREATE"), O_WRONLY | O_CREAT | O_EXCL, 0600);
  report("create a file", created_fd < 0);
  if (created_fd >= 0) close(created_fd);

  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  report("make a socket", socket_fd < 0);
  if (socket_fd >= 0) close(socket_fd);

  const pid_t child = fork();
  if (child == 0) _exit(0);
  report("start a process", child < 0);

  report("signal another process", kill(getppid(), 0) != 0);

  void* code = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  report("map memory that runs", code == MAP_FAILED);
  if (code != MAP_FAILED) munmap(code, 4096);

  const bool runnable = mprotect(data_page, sizeof data_page, PROT_READ | PROT_EXEC) == 0;
  report("make memory run", !runnable);
  if (runnable) mprotect(data_page, sizeof data_page, PROT_READ | PROT_WRITE);

  char shell[] = "/bin/sh";
  char script[] = "exit 0";
  char dash_c[] = "-c";
  char* const argv[] = {shell, dash_c, script, nullptr};
  char* const envp[] = {nullptr};
  report("start a program", execve(shell, argv, envp) != 0);

  errno = saved_errno;
}

[[gnu::constructor]] void install_probe() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, earlier_thread, nullptr) != 0) std::abort();
  // Until the thread runs: one still starting when dusk confines itself
  // would be refused the calls that the C library makes as a thread starts.
  if (!await_word(kStarted)) std::abort();
  struct sigaction action = {};
  action.sa_handler = probe;
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace
