// Start-up: what ppm_init does before the program reads or writes, and the
// check at exit on standard output.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "confine/confine.h"
#include "lumrex/lumrex.h"
#include "platform/platform.h"
#include "report/failures.h"
#include "report/messages.h"
#include "startup/options.h"
#include "streams/buffers.h"

namespace lumrex {
namespace {

// Runs at exit: stdio would otherwise drop a failed flush of the last
// buffered bytes silently, and the run would end with status 0.
void close_standard_output() {
  if (std::fclose(stdout) == 0) return;
  if (!standard_output_failure_reported())
    pm_message("error writing standard output: %s", std::strerror(errno));
  _exit(1);
}

}  // namespace
}  // namespace lumrex

using namespace lumrex;

void ppm_init(int* argc, char** argv) {
  static bool started = false;
  if (!started) {
    start_process();
    enlarge_standard_buffers();
    std::atexit(close_standard_output);
    started = true;
  }

  // With no argv[0] there is no room to mark the end of the arguments, and
  // the program would read past the vector.
  if (*argc < 1 || argv[0] == nullptr) pm_error("started without a program name");
  set_program_name(program_name_of(argv[0]));
  // Before any input is read, and with the vector as it came, so that a
  // new start sees what this one saw.
  clear_read_implies_exec(argv);
  take_options(argc, argv);
}
