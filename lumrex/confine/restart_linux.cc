// Starting again without READ_IMPLIES_EXEC on Linux, under which the Linux
// kernel makes every readable mapping runnable whatever the confinement
// allows.

#include <link.h>
#include <sys/auxv.h>
#include <sys/personality.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "confine/confine.h"
#include "lumrex/lumrex.h"

namespace lumrex {
namespace {

// Whether the Linux kernel starts this program without READ_IMPLIES_EXEC of its
// own accord: it adds the flag to a program whose stack may run (one with no
// PT_GNU_STACK header, or one that asks for it), and a restart of such a
// program would only start again.
bool started_with_stack_that_cannot_run() {
  const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
  const unsigned long count = getauxval(AT_PHNUM);
  if (headers == nullptr) return false;
  for (unsigned long i = 0; i < count; ++i)
    if (headers[i].p_type == PT_GNU_STACK) return (headers[i].p_flags & PF_X) == 0;
  return false;
}

}  // namespace

void clear_read_implies_exec(char** argv) {
  const int persona = personality(0xffffffff);
  if (persona == -1 || (persona & READ_IMPLIES_EXEC) == 0) return;
  // The flag is read as the program is loaded, and the stack, the data and the
  // heap are runnable from then on; only a new start undoes that. The program
  // as the Linux kernel found it, or else by the name it was started by (the
  // folder has not changed since), which serves where /proc is not mounted.
  int cause = ENOEXEC;
  if (started_with_stack_that_cannot_run() &&
      personality(static_cast<unsigned long>(persona) & ~READ_IMPLIES_EXEC) != -1) {
    execve("/proc/self/exe", argv, environ);
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (name != nullptr) execve(name, argv, environ);
    cause = errno;
  }
  pm_error("cannot start again without READ_IMPLIES_EXEC, under which data could run: %s",
           std::strerror(cause));
}

}  // namespace lumrex
