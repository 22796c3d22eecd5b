// Streams and rows.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "internal.h"

std::FILE* pm_openr(const char* name) {
  if (std::string_view(name) == "-") return stdin;
  std::FILE* stream = std::fopen(name, "rb");
  if (stream == nullptr) pm_error("cannot open %s: %s", name, std::strerror(errno));
  // fopen accepts a directory; the first read would fail with a vaguer message.
  struct stat status;
  if (fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(stream);
    pm_error("cannot open %s: %s", name, std::strerror(EISDIR));
  }
  return stream;
}

void pm_close(std::FILE* stream) {
  const bool standard_input = stream == stdin;
  if (std::fclose(stream) != 0)
    pm_error("error closing %s: %s", standard_input ? "standard input" : "input",
             std::strerror(errno));
}

void* pm_allocrow(int cols, int size) {
  if (cols < 0 || size <= 0)
    pm_error("cannot allocate a row of %d elements of %d bytes", cols, size);
  const auto count = static_cast<std::size_t>(cols);
  const auto element = static_cast<std::size_t>(size);
  if (count > SIZE_MAX / element)
    pm_error("cannot allocate a row of %d elements of %d bytes: too large", cols, size);
  // malloc(0) may return null, which would read as a failure.
  void* row = std::malloc(count == 0 ? 1 : count * element);
  if (row == nullptr)
    pm_error("out of memory allocating a row of %d elements of %d bytes", cols, size);
  return row;
}

void pm_freerow(void* row) { std::free(row); }
