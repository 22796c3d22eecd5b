// Start-up, the library's options, and the messages that end a run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "internal.h"

#ifndef LUMREX_VERSION
#error "the build defines LUMREX_VERSION"
#endif

namespace lumrex {
namespace {

// A copy: the caller's argument vector need not outlive the library's use.
std::string program_name = "lumrex";
bool plain_output = false;
bool help_requested = false;
bool output_failure_reported = false;

// Runs at exit: stdio would otherwise drop a failed flush of the last
// buffered bytes silently, and the run would end with status 0.
void close_standard_output() {
  if (std::fclose(stdout) == 0) return;
  if (!output_failure_reported)
    std::fprintf(stderr, "%s: error writing standard output: %s\n", program_name.c_str(),
                 std::strerror(errno));
  _exit(1);
}

// Done once, before the program reads or writes anything. A terminal keeps
// its line-buffered output.
void enlarge_standard_buffers() {
  static char input_buffer[kStreamBufferBytes];
  static char output_buffer[kStreamBufferBytes];
  std::setvbuf(stdin, input_buffer, _IOFBF, kStreamBufferBytes);
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, output_buffer, _IOFBF, kStreamBufferBytes);
#ifdef F_SETPIPE_SZ
  // A pipe holds 64 KiB by default, half a buffer, so each flush would wait
  // for the reader twice. Growing it is a wish: a user's pipes have a limit.
  constexpr int kPipeBytes = 2 * kStreamBufferBytes;
  struct stat status;
  if (fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode) &&
      fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < kPipeBytes)
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeBytes);
#endif
}

std::string_view option_name(std::string_view arg) {
  if (arg.starts_with("--")) return arg.substr(2);
  if (arg.starts_with("-")) return arg.substr(1);
  return {};
}

void print_version() {
  std::printf("%s %s\n", program_name.c_str(), LUMREX_VERSION);
  end_run(0);
}

}  // namespace

bool plain_output_requested() { return plain_output; }

void fail_reading(std::FILE* stream) {
  if (stream == stdin) pm_error("error reading standard input: %s", std::strerror(errno));
  pm_error("error reading input: %s", std::strerror(errno));
}

void fail_writing(std::FILE* stream) {
  const int cause = errno;
  if (stream == stdout) output_failure_reported = true;
  pm_error("error writing %s: %s", stream == stdout ? "standard output" : "output",
           std::strerror(cause));
}

}  // namespace lumrex

using namespace lumrex;

void ppm_init(int* argc, char** argv) {
  static bool started = false;
  if (!started) {
    enlarge_standard_buffers();
    std::atexit(close_standard_output);
    started = true;
  }

  // With no argv[0] there is no room to mark the end of the arguments, and
  // the program would read past the vector.
  if (*argc < 1 || argv[0] == nullptr) pm_error("started without a program name");
  const char* slash = std::strrchr(argv[0], '/');
  program_name = slash != nullptr ? slash + 1 : argv[0];
  plain_output = false;
  help_requested = false;

  int kept = 1;
  int arg = 1;
  for (; arg < *argc; ++arg) {
    const std::string_view text = argv[arg];
    if (text == "--") {
      ++arg;
      break;
    }
    const std::string_view name = option_name(text);
    if (name == "plain") {
      plain_output = true;
    } else if (name == "version") {
      print_version();
    } else if (name == "help" || name == "h") {
      help_requested = true;
    } else {
      argv[kept++] = argv[arg];
    }
  }
  for (; arg < *argc; ++arg) argv[kept++] = argv[arg];
  // A help request leaves no arguments, so that the program asks for usage.
  if (help_requested) kept = 1;
  argv[kept] = nullptr;
  *argc = kept;
}

void pm_usage(const char* synopsis) {
  std::FILE* out = help_requested ? stdout : stderr;
  std::fprintf(out, "usage: %s %s", program_name.c_str(), synopsis);
  end_run(help_requested ? 0 : 1);
}

void pm_error(const char* format, ...) {
  std::fprintf(stderr, "%s: ", program_name.c_str());
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  end_run(1);
}
