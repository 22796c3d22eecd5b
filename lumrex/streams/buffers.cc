// The piece, and the buffers of the standard streams.

#include "streams/buffers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/platform.h"

namespace lumrex {

std::span<std::uint8_t, kPieceBytes> piece_buffer() {
  alignas(64) static std::uint8_t piece[kPieceBytes];
  return std::span(piece);
}

// A terminal keeps its line-buffered output. One fstat serves both
// questions: only a character device can be a terminal, and every system
// call counts on each of many short runs. Both streams are given their
// buffers here, since stdio that made its own would ask for the
// descriptor's status at the first read or write, when a confined process
// can no longer learn it (confine/confine.h).
void enlarge_standard_buffers() {
  static char input_buffer[kStreamBufferBytes];
  static char output_buffer[kStreamBufferBytes];
  std::setvbuf(stdin, input_buffer, _IOFBF, kStreamBufferBytes);
  struct stat status;
  const bool known = fstat(STDOUT_FILENO, &status) == 0;
  const bool terminal = known && S_ISCHR(status.st_mode) && isatty(STDOUT_FILENO);
  std::setvbuf(stdout, output_buffer, terminal ? _IOLBF : _IOFBF, kStreamBufferBytes);
  // A pipe that holds less than a buffer makes each flush wait for the
  // reader more than once (docs/performance.md gives the default sizes).
  if (known && S_ISFIFO(status.st_mode)) grow_pipe(STDOUT_FILENO, 2 * kStreamBufferBytes);
}

}  // namespace lumrex
