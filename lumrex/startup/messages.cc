// The program's name, and the messages that end a run.

#include "startup/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "lumrex/lumrex.h"
#include "startup/end_run.h"
#include "startup/options.h"

namespace lumrex {

namespace {

// A copy: the caller's argument vector need not outlive the library's use.
std::string name = "lumrex";

}  // namespace

const char* program_name() { return name.c_str(); }

void set_program_name(std::string program) { name = std::move(program); }

}  // namespace lumrex

using namespace lumrex;

void pm_usage(const char* synopsis) {
  if (!help_requested()) {
    std::fprintf(stderr, "usage: %s %s", program_name(), synopsis);
    end_run(1);
  }
  std::printf("usage: %s %s", program_name(), synopsis);
  print_options(stdout);
  end_run(0);
}

void pm_error(const char* format, ...) {
  std::fprintf(stderr, "%s: ", program_name());
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  end_run(1);
}
