/*
 * Ends a run by throwing instead of exiting, and keeps one in-memory file that each input
 * overwrites, for code that opens its input by path.
 */
#include "harness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "report/end_run.h"

// The library's only way out of a run.
void lumrex::end_run(int status) { throw fuzz::RunEnded{status}; }

namespace fuzz {

namespace {

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

}  // namespace

InputFile::InputFile() : fd_(memfd_create("fuzz-input", 0)) {
  if (fd_ < 0) die("memfd_create");
  // This path resolves only while fd_ stays open.
  name_ = "/proc/self/fd/" + std::to_string(fd_);
}

void InputFile::replace(std::span<const std::uint8_t> data) {
  // Emptied first, so that 4 bytes after an input of 10 leave a file of 4, with no old tail.
  if (ftruncate(fd_, 0) != 0) die("ftruncate");
  std::size_t done = 0;
  while (done < data.size()) {
    // A write may be short, so each pass resumes at done; a count of 0 is fatal too, or the loop
    // would never end.
    const ssize_t n = pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n <= 0) die("pwrite");
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace fuzz
