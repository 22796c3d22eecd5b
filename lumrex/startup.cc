// Start-up, the library's options, and the messages that end a run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "buffers.h"
#include "confine.h"
#include "end_run.h"
#include "failures.h"
#include "lumrex/lumrex.h"
#include "options.h"
#ifdef _WIN32
#include "windows/startup.h"
#endif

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
// its line-buffered output. One fstat serves both questions: only a
// character device can be a terminal, and every call is a trip into the
// kernel on each of many short runs. Both streams are given their buffers
// here, since stdio that made its own would ask for the descriptor's status
// at the first read or write, when a confined process can no longer learn
// it (confine.h).
void enlarge_standard_buffers() {
  static char input_buffer[kStreamBufferBytes];
  static char output_buffer[kStreamBufferBytes];
  std::setvbuf(stdin, input_buffer, _IOFBF, kStreamBufferBytes);
  struct stat status;
  const bool known = fstat(STDOUT_FILENO, &status) == 0;
  const bool terminal = known && S_ISCHR(status.st_mode) && isatty(STDOUT_FILENO);
  std::setvbuf(stdout, output_buffer, terminal ? _IOLBF : _IOFBF, kStreamBufferBytes);
#if defined(F_SETPIPE_SZ)
  // A pipe holds 64 KiB by default, half a buffer, so each flush would wait
  // for the reader twice. Growing it is a wish: a user's pipes have a limit.
  constexpr int kPipeBytes = 2 * kStreamBufferBytes;
  if (known && S_ISFIFO(status.st_mode) && fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < kPipeBytes)
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeBytes);
#endif
}

enum class Action { kPlain, kVersion, kHelp };

// The library's options. Each may also be spelt with two dashes.
struct Option {
  std::string_view name;
  std::string_view short_name;
  Action action;
  std::string_view help;
};

constexpr Option kOptions[] = {
    {"plain", "", Action::kPlain, "write the plain (text) form of the image"},
    {"version", "", Action::kVersion, "print the program's name and version, then exit"},
    {"help", "h", Action::kHelp, "print this help, then exit"},
};

const Option* find_option(std::string_view arg) {
  if (arg.starts_with("--"))
    arg.remove_prefix(2);
  else if (arg.starts_with("-"))
    arg.remove_prefix(1);
  else
    return nullptr;
  for (const Option& option : kOptions)
    if (arg == option.name || (!option.short_name.empty() && arg == option.short_name))
      return &option;
  return nullptr;
}

// One line an option: its spellings, then what it does from column 16.
void print_options(std::FILE* out) {
  constexpr int kHelpColumn = 16;
  std::fputs("options (each may also be spelt with two dashes):\n", out);
  for (const Option& option : kOptions) {
    int used =
        std::fprintf(out, "  -%.*s", static_cast<int>(option.name.size()), option.name.data());
    if (!option.short_name.empty())
      used += std::fprintf(out, ", -%.*s", static_cast<int>(option.short_name.size()),
                           option.short_name.data());
    std::fprintf(out, "%*s%.*s\n", kHelpColumn - used, "", static_cast<int>(option.help.size()),
                 option.help.data());
  }
  std::fprintf(out, "  --%*s%s\n", kHelpColumn - 4, "",
               "end the options: every later argument is an operand");
}

// "<program>: <message>" and a line feed on standard error, the form of
// every message but the usage.
__attribute__((format(printf, 1, 0))) void print_message(const char* format, va_list args) {
  std::fprintf(stderr, "%s: ", program_name.c_str());
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

[[noreturn]] void print_version() {
  std::printf("%s %s\n", program_name.c_str(), LUMREX_VERSION);
  end_run(0);
}

}  // namespace

bool plain_output_requested() { return plain_output; }

void fail_reading(std::FILE* stream) {
  if (stream == stdin) pm_error("error reading standard input: %s", std::strerror(errno));
  pm_error("error reading input: %s", std::strerror(errno));
}

void fail_above_maxval(std::string_view sample, pixval maxval) {
  pm_error("sample value %.*s is above maxval %u", static_cast<int>(sample.size()), sample.data(),
           maxval);
}

void fail_first_above_maxval(std::span<const pixval> samples, pixval maxval) {
  const auto above =
      std::find_if(samples.begin(), samples.end(), [maxval](pixval s) { return s > maxval; });
  fail_above_maxval(std::to_string(*above), maxval);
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
#ifdef _WIN32
    start_windows_process();
#endif
    enlarge_standard_buffers();
    std::atexit(close_standard_output);
    started = true;
  }

  // With no argv[0] there is no room to mark the end of the arguments, and
  // the program would read past the vector.
  if (*argc < 1 || argv[0] == nullptr) pm_error("started without a program name");
#ifdef _WIN32
  program_name = windows_program_name(argv[0]);
#else
  const char* slash = std::strrchr(argv[0], '/');
  program_name = slash != nullptr ? slash + 1 : argv[0];
#endif
  // Before any input is read, and with the vector as it came, so that a
  // new start sees what this one saw.
  lumrex::clear_read_implies_exec(argv);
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
    const Option* option = find_option(text);
    if (option == nullptr) {
      argv[kept++] = argv[arg];
      continue;
    }
    switch (option->action) {
      case Action::kPlain:
        plain_output = true;
        break;
      case Action::kVersion:
        print_version();
      case Action::kHelp:
        help_requested = true;
        break;
    }
  }
  for (; arg < *argc; ++arg) argv[kept++] = argv[arg];
  // A help request leaves no arguments, so that the program asks for usage.
  if (help_requested) kept = 1;
  argv[kept] = nullptr;
  *argc = kept;
}

void pm_usage(const char* synopsis) {
  if (!help_requested) {
    std::fprintf(stderr, "usage: %s %s", program_name.c_str(), synopsis);
    end_run(1);
  }
  std::printf("usage: %s %s", program_name.c_str(), synopsis);
  print_options(stdout);
  end_run(0);
}

void pm_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_message(format, args);
  va_end(args);
  end_run(1);
}

void pm_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_message(format, args);
  va_end(args);
}
