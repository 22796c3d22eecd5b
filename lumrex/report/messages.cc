// The program's name, and the messages: the error that ends a run, and the
// note that does not.

#include "report/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "lumrex/lumrex.h"
#include "report/end_run.h"

namespace lumrex {

namespace {

// A copy: the caller's argument vector need not outlive the library's use.
std::string name = "lumrex";

// "<program>: <message>" and a line feed on standard error, the form of
// every message but the usage.
__attribute__((format(printf, 1, 0))) void print_message(const char* format, va_list args) {
  std::fprintf(stderr, "%s: ", name.c_str());
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

}  // namespace

const char* program_name() { return name.c_str(); }

void set_program_name(std::string program) { name = std::move(program); }

}  // namespace lumrex

using namespace lumrex;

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
