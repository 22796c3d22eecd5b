// The library's options: what ppm_init takes out of the arguments, and
// pm_usage with the help that lists them.

#include "startup/options.h"

#include <cstdio>
#include <string_view>

#include "lumrex/lumrex.h"
#include "report/end_run.h"
#include "report/messages.h"

#ifndef LUMREX_VERSION
#error "the build defines LUMREX_VERSION"
#endif

namespace lumrex {

namespace {

bool plain_output = false;
bool help = false;

enum class Action { kPlain, kVersion, kHelp };

// The library's options. Each may also be spelt with two dashes.
struct Option {
  std::string_view name;
  std::string_view short_name;
  Action action;
  std::string_view help;
};

// Made by the build from startup/options.table, which the npm launcher's
// list of options comes from too.
constexpr Option kOptions[] = {
#include "startup/option_table.inc"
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

[[noreturn]] void print_version() {
  std::printf("%s %s\n", program_name(), LUMREX_VERSION);
  end_run(0);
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

}  // namespace

bool plain_output_requested() { return plain_output; }

void take_options(int* argc, char** argv) {
  plain_output = false;
  help = false;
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
        help = true;
        break;
    }
  }
  for (; arg < *argc; ++arg) argv[kept++] = argv[arg];
  // A help request leaves no arguments, so that the program asks for usage.
  if (help) kept = 1;
  argv[kept] = nullptr;
  *argc = kept;
}

}  // namespace lumrex

using namespace lumrex;

void pm_usage(const char* synopsis) {
  if (!help) {
    std::fprintf(stderr, "usage: %s %s", program_name(), synopsis);
    end_run(1);
  }
  std::printf("usage: %s %s", program_name(), synopsis);
  print_options(stdout);
  end_run(0);
}
